// The HUD parameter editor of one 3D view: the selection toolbar, whose buttons drag the
// float parameters of the single selected object by name ("Radius", "Length", ...), and the
// global toolbar with the mesh-resolution button. One editor exists per view; it is a change
// listener of that view's scene and rebuilds the selection toolbar when the selection is
// replaced or picked. The editor owns its toolbars, buttons and handlers; the view's HUD
// manager only draws them and routes input to them.
#pragma once
#include "hud/HUDToolbar.h"
#include "sceneobjects/GenericParameter.h"
#include "sceneobjects/IChangeListener.h"
#include "sceneobjects/IPolygonizerResolution.h"

#include <memory>
#include <string>
#include <vector>

namespace vrkui {

class SceneObject;

// Drags a float parameter: a drag (dx, dy) adds (dx + dy) * k, where the step k grows smoothly
// from the base step at the parameter's minimum to base step + gain one falloff distance away
// from it. Values the parameter refuses are dropped, as typed ones are.
class DraggableFloatParamButtonHandler : public HUDButtonEventHandler {
public:
    DraggableFloatParamButtonHandler(float baseStep, float gain, float falloff)
        : m_baseStep(baseStep), m_gain(gain), m_falloff(falloff) {}

    void OnDrag(const Wml::Vector2f& delta) override;

    // Binds a parameter of the object with this ID (null unbinds). A drag after the object was
    // destroyed finds it gone and unbinds instead of touching the parameter.
    void SetParameter(GenericFloatParameter* parameter, unsigned int ownerID)
    {
        m_parameter = parameter;
        m_ownerID = parameter ? ownerID : 0;
    }
    // The bound parameter, or null (also when its object is gone).
    GenericFloatParameter* GetParameter() const;
    // The step for a value at `distance` from the minimum.
    float StepAt(float distance) const;

private:
    float m_baseStep, m_gain, m_falloff;
    GenericFloatParameter* m_parameter = nullptr;
    unsigned int m_ownerID = 0;
};

// Turns a drag (dx, dy) into s = (dx + dy) * 0.2, limited to |s| <= 0.5 so that one quick move
// can at most halve the cell size (an unlimited s reached factors <= 0, which sent the cell
// size to its floor and froze meshing). s > 0 scales the cell size down by 1 - |s|, s < 0 up by
// 1 + |s|; a zero move changes nothing.
class PolygonizerResolutionButtonHandler : public HUDButtonEventHandler {
public:
    static constexpr float kGain = 0.2f;
    static constexpr float kMaxStep = 0.5f;

    explicit PolygonizerResolutionButtonHandler(dravvel::IPolygonizerResolution* target = nullptr) : m_target(target) {}
    void OnDrag(const Wml::Vector2f& delta) override;
    // Not owned; null disables the button.
    void SetTarget(dravvel::IPolygonizerResolution* target) { m_target = target; }

private:
    dravvel::IPolygonizerResolution* m_target;
};

class ParameterEditor : public IChangeListener {
public:
    ParameterEditor();
    ~ParameterEditor() override;
    ParameterEditor(const ParameterEditor&) = delete;
    ParameterEditor& operator=(const ParameterEditor&) = delete;

    // "SelectionParameterToolbar" and "GlobalParameterToolbar", for the view's HUD manager.
    HUDToolbar* GetSelectionToolbar() const { return m_selectionToolbar.get(); }
    HUDToolbar* GetGlobalToolbar() const { return m_globalToolbar.get(); }
    // One of the six buttons by name ("RadiusButton", "MeshResButton", ...), or null.
    HUDButton* FindButton(const std::string& name) const;
    // The handler of a selection button by its button's name, or null.
    DraggableFloatParamButtonHandler* FindHandler(const std::string& buttonName) const;

    // Who changes the mesh resolution (the view's surface manager); not owned.
    void SetResolutionTarget(dravvel::IPolygonizerResolution* target) { m_resolutionHandler.SetTarget(target); }
    // An object whose parameters the next selection change shows as well (then forgotten), as
    // when a new shape's blend is created together with it. Not owned: remembered by ID, so
    // one destroyed in between is skipped.
    void SetExtraObject(SceneObject* object);

    void OnSelectionChanged(const Selection& selection) override { ShowSelection(selection); }
    void OnSelectionPicked(const Selection& selection) override { ShowSelection(selection); }

private:
    struct SelectionButton {
        std::unique_ptr<HUDButton> button;
        std::unique_ptr<DraggableFloatParamButtonHandler> handler;
        std::vector<std::string> parameterNames;
    };

    void ShowSelection(const Selection& selection);
    void ShowParameters(SceneObject* object);
    SelectionButton* ButtonForParameter(const std::string& name);

    std::vector<SelectionButton> m_selectionButtons;
    std::unique_ptr<HUDButton> m_meshResButton;
    PolygonizerResolutionButtonHandler m_resolutionHandler;
    std::unique_ptr<HUDToolbar> m_selectionToolbar;
    std::unique_ptr<HUDToolbar> m_globalToolbar;
    unsigned int m_extraObjectID = 0;
};

}  // namespace vrkui
