/*
 * Builds the editor's two HUD toolbars and binds selection buttons to float parameters. The
 * constructor makes one button and one drag handler per kSelectionButtons entry. ShowSelection
 * unbinds every handler, then ShowParameters binds each button whose name list holds a parameter's
 * name, after the capped-sweep renaming. Handlers keep the owner's ID and check it on each drag.
 */
#include "sceneobjects/ParameterEditor.h"

#include "hud/HUDIconDirectory.h"
#include "sceneobjects/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace vrkui {
namespace {

constexpr float kButtonSize = 0.125f;

// One selection button: the parameter names it binds to and the base step, gain and falloff of its
// handler.
struct ButtonLayout {
    const char* name;
    const char* icon;
    std::vector<std::string> parameterNames;
    float baseStep, gain, falloff;
};

const ButtonLayout kSelectionButtons[] = {
    {"WidthButton", "sweepResize.png", {"Width", "Length"}, 0.1f, 0.4f, 1.0f},
    {"BlendPowerButton", "blendPower.png", {"Blend Power"}, 0.1f, 1.9f, 1.0f},
    {"TaperButton", "surfacePointsLine.png", {"Taper"}, 0.1f, 0.4f, 1.0f},
    {"RadiusButton", "sphereRadius.png", {"Radius"}, 0.1f, 0.4f, 1.0f},
    {"SharpnessButton", "smoothDiffSharpness.png", {"Sharpness"}, 0.05f, 0.05f, 1.0f},
};

std::unique_ptr<HUDButton> MakeButton(const char* name, const char* icon)
{
    auto button = std::make_unique<HUDButton>(name, new HUDFileIcon(HUDIconPath(icon)), true, false);
    button->SetBox(Wml::AxisAlignedBox2f(0.0f, kButtonSize, 0.0f, kButtonSize));
    return button;
}

// With cap style 1 a capped linear sweep has no straight part to lengthen: the width button
// then drives its falloff length, and its length gets no button.
std::string ButtonParameterName(SceneObject* object, const std::string& name)
{
    static const std::string kCapped = "CappedLinearSweep";
    if (kCapped != object->GetTypeName()) return name;
    IParameter* capStyle = object->GetParameterList().Find("Cap Style");
    if (!capStyle || capStyle->GetType() != PARAMETER_INTEGER || capStyle->GetIntValue() != 1) return name;
    // Falloff Length then matches the button that lists Length, and Length itself maps to a name
    // no button lists.
    if (name == "Falloff Length") return "Length";
    if (name == "Length") return "IgnoreMe";
    return name;
}

}  // namespace

float DraggableFloatParamButtonHandler::StepAt(float distance) const
{
    // Inside the falloff the extra step is gain * (1 - (1 - r²)³): base 0.1, gain 0.4, falloff 1
    // and distance 0.5 give c = 0.75 and step 0.1 + 0.4 * 0.578125 = 0.33125. Because distance is
    // never negative, a zero falloff never enters this branch.
    if (distance < m_falloff) {
        const float r = distance / m_falloff;
        const float c = 1.0f - r * r;
        return m_baseStep + m_gain * (1.0f - c * c * c);
    }
    return m_baseStep + m_gain;
}

GenericFloatParameter* DraggableFloatParamButtonHandler::GetParameter() const
{
    // The pointer is used only while an object with the stored ID is still found live.
    return m_parameter && SceneObject::FindLiveObject(m_ownerID) ? m_parameter : nullptr;
}

void DraggableFloatParamButtonHandler::OnDrag(const Wml::Vector2f& delta)
{
    GenericFloatParameter* parameter = GetParameter();
    // Nothing is bound or the owner is gone: the stale pointer is cleared.
    if (!parameter) {
        SetParameter(nullptr, 0);
        return;
    }
    const float value = parameter->GetFloatValue();
    // With the default minimum (smallest positive float) a value of 0.5 lies about 0.5 from it.
    const float step = StepAt(std::fabs(value - parameter->GetMinimum()));
    parameter->SetFloatValue(value + (delta.X() + delta.Y()) * step);
}

void PolygonizerResolutionButtonHandler::OnDrag(const Wml::Vector2f& delta)
{
    // The components are summed, so a diagonal move (0.5, 0.5) gives s = 0.2.
    float s = (delta.X() + delta.Y()) * kGain;
    if (!m_target || !std::isfinite(s) || s == 0.0f) return;
    s = std::fmax(-kMaxStep, std::fmin(kMaxStep, s));
    // s = 0.3 passes 0.7 to ScaleCellSizeDown and s = -0.3 passes 1.3 to ScaleCellSizeUp; the
    // clamp keeps the factor within [0.5, 1.5].
    if (s > 0.0f)
        m_target->ScaleCellSizeDown(1.0f - s, true);
    else
        m_target->ScaleCellSizeUp(1.0f - s, true);
}

ParameterEditor::ParameterEditor()
{
    m_selectionToolbar = std::make_unique<HUDToolbar>("SelectionParameterToolbar", false, HUDToolbar::VERTICAL);
    for (const ButtonLayout& layout : kSelectionButtons) {
        SelectionButton entry;
        entry.button = MakeButton(layout.name, layout.icon);
        entry.handler = std::make_unique<DraggableFloatParamButtonHandler>(layout.baseStep, layout.gain, layout.falloff);
        // The button gets a raw pointer; the entry's unique_ptr owns the handler for the editor's
        // lifetime.
        entry.button->AddEventHandler(entry.handler.get());
        entry.parameterNames = layout.parameterNames;
        m_selectionButtons.push_back(std::move(entry));
    }
    // Left edge, below the middle; empty (and hidden) until one object is selected.
    m_selectionToolbar->SetAnchor(HUDItem::ANCHOR_LEFT);
    m_selectionToolbar->SetPosition(-1.0f, 0.25f, false);
    m_selectionToolbar->SetVisible(false);

    m_meshResButton = MakeButton("MeshResButton", "meshResolution.png");
    m_meshResButton->AddEventHandler(&m_resolutionHandler);
    m_globalToolbar = std::make_unique<HUDToolbar>("GlobalParameterToolbar", false, HUDToolbar::VERTICAL);
    m_globalToolbar->AddItem(m_meshResButton.get());
    m_globalToolbar->SetAnchor(HUDItem::ANCHOR_RIGHT);
    m_globalToolbar->SetPosition(1.0f, 0.25f, false);
}

ParameterEditor::~ParameterEditor()
{
    // The buttons are owned here, so they are removed from the toolbars before anything is
    // destroyed.
    m_selectionToolbar->ClearItems();
    m_globalToolbar->ClearItems();
}

void ParameterEditor::SetExtraObject(SceneObject* object) { m_extraObjectID = object ? object->GetID() : 0; }

HUDButton* ParameterEditor::FindButton(const std::string& name) const
{
    if (m_meshResButton->GetName() == name) return m_meshResButton.get();
    for (const SelectionButton& entry : m_selectionButtons)
        if (entry.button->GetName() == name) return entry.button.get();
    return nullptr;
}

DraggableFloatParamButtonHandler* ParameterEditor::FindHandler(const std::string& buttonName) const
{
    for (const SelectionButton& entry : m_selectionButtons)
        if (entry.button->GetName() == buttonName) return entry.handler.get();
    return nullptr;
}

ParameterEditor::SelectionButton* ParameterEditor::ButtonForParameter(const std::string& name)
{
    for (SelectionButton& entry : m_selectionButtons)
        for (const std::string& parameterName : entry.parameterNames)
            if (parameterName == name) return &entry;
    return nullptr;
}

void ParameterEditor::ShowSelection(const Selection& selection)
{
    m_selectionToolbar->ClearItems();
    // Unbinding first keeps buttons from dragging objects of the previous selection.
    for (SelectionButton& entry : m_selectionButtons) entry.handler->SetParameter(nullptr, 0);
    // An empty or multiple selection shows no object, but the extra object is still shown.
    if (selection.size() == 1) ShowParameters(selection.front());
    if (SceneObject* extra = SceneObject::FindLiveObject(m_extraObjectID)) ShowParameters(extra);
    m_extraObjectID = 0;
    m_selectionToolbar->SetVisible(!m_selectionToolbar->GetItems().empty());
}

void ParameterEditor::ShowParameters(SceneObject* object)
{
    for (IParameter* parameter : object->GetParameterList()) {
        SelectionButton* entry = ButtonForParameter(ButtonParameterName(object, parameter->GetName()));
        if (!entry) continue;
        // A matching name of another type binds null, so the button appears but drags nothing.
        entry->handler->SetParameter(
            parameter->GetType() == PARAMETER_FLOAT ? dynamic_cast<GenericFloatParameter*>(parameter) : nullptr,
            object->GetID());
        // A second parameter for the same button (from the extra object) rebinds it; the
        // toolbar shows each button once.
        const auto& items = m_selectionToolbar->GetItems();
        if (std::find(items.begin(), items.end(), entry->button.get()) == items.end())
            m_selectionToolbar->AddItem(entry->button.get());
    }
}

}  // namespace vrkui
