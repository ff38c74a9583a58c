/*
 * Keeps one sketch manager for the process; it is made on the first Get, deleted by a Qt post
 * routine, and bound to one view's camera and scene at a time. Gestures add strokes to a stroke
 * factory. Each change reanalyses the strokes: a pick ray is cast through every stroke and
 * polyline vertex into the scene's candidate shapes, honouring the cutting plane, and the nearest
 * hit is kept per sample. The analysis then becomes either a new cutting plane or a rebuilt HUD
 * suggestion toolbar, filled by the registered interface components. Change listeners are told
 * after each step, and BindView must come first for rays to exist.
 */
#include "sketch/CSketchManager.h"

#include <GL/gl.h>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "hud/HUDIconDirectory.h"
#include "platform/CommandIds.h"
#include "sketch/GestureStroke.h"
#include "sketch/SketchActions.h"
#include "vrkblobtree/RootNode.h"
#include "wml/ExtendedWmlCamera.h"

using Wml::Vector2;
using Wml::Vector3f;

namespace dravvel {

namespace {

// The index in kButtons is the button kind. The same kind indexes m_buttons and m_handlers and is
// what the handler looks up on activation; kind 0 is always the first toolbar item.
struct ButtonLayout {
    const char* name;
    const char* icon;
    int action;  // the sketch action run on activation; -1 for "Clear Strokes"
};
constexpr ButtonLayout kButtons[CSketchManager::BUTTON_COUNT] = {
    {"ClearSketchButton", "cancel.png", -1},
    {"BlobbySweepButton", "blobbySweep.png", 1},
    {"LinearSweepButton", "linearSweep.png", 0},
    {"BlendBlobbySweepButton", "blendBlobbySweep.png", 4},
    {"CutSurfaceButton", "cutSurface.png", 6},
    {"RevolutionButton", "revolution.png", 3},
    {"SurfacePointsLineButton", "surfacePointsLine.png", 8},
    {"ResizeSweepButton", "sweepResize.png", 9},
    {"JoinUnionButton", "joinUnion.png", 10},
    {"JoinBlendButton", "joinBlend.png", 11},
};
// Suggested actions are offered as buttons in this order (actions 2 and 5 have none).
constexpr int kOfferOrder[] = {4, 6, 8, 1, 0, 3, 9, 10, 11};

// The side of every button's square box, also used as the toolbar's minimum extent.
constexpr float kButtonSize = 0.125f;

// One candidate searched along a pick ray, with the root's cutting-plane rule applied to its
// value so that the cut-away half hides the shape from picking as it does from view.
class CandidateField : public vrkimplicit::ScalarField {
public:
    // m_evaluations refers to a counter owned by the caller, so every field made during one
    // analysis adds to the same total.
    CandidateField(vrkbt::BlobTreeNode* node, const Wml::Frame3f* cut, std::uint64_t& evaluations)
        : m_node(node), m_cut(cut), m_evaluations(evaluations)
    {
    }
    float Value(float x, float y, float z) override
    {
        ++m_evaluations;
        // Each point evaluated on its own is counted once and then cut.
        return Cut(Vector3f(x, y, z), m_node->Value(x, y, z));
    }
    void ValueBatch(const Vector3f* points, float* values, std::size_t count) override
    {
        m_evaluations += count;
        m_node->ValueBatch(points, values, count);
        // The node fills all values first; the cut revisits them only when a plane exists.
        if (m_cut)
            for (std::size_t i = 0; i < count; ++i) values[i] = Cut(points[i], values[i]);
    }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override { m_node->FieldBounds(box); }

private:
    float Cut(const Vector3f& p, float v) const
    {
        if (!m_cut) return v;
        // d is the point's offset from the plane origin along the plane's Z axis. Points with d ≤
        // 0 keep their field value.
        const float d = m_cut->Z().Dot(p - m_cut->Origin());
        if (d <= 0.0f) return v;
        const float limit = vrkbt::RootNode::PlaneLimit(d);
        // On the far side the value is capped by the root's limit, and becomes zero where the
        // limit is not positive. Example: v 0.8 with limit 0.3 gives 0.3; a limit of −0.1 gives 0.
        return limit <= 0.0f ? 0.0f : std::min(v, limit);
    }

    vrkbt::BlobTreeNode* m_node;
    const Wml::Frame3f* m_cut;
    std::uint64_t& m_evaluations;
};

// Null until the first Get, and null again after DestroySketchManager; Find reports this value.
CSketchManager* g_sketchManager = nullptr;

// Runs at the start of the application object's destruction, while widgets may still die.
void DestroySketchManager()
{
    delete g_sketchManager;
    // Reset so that Find returns null for anything still running during shutdown.
    g_sketchManager = nullptr;
}

}  // namespace

void ISketchInterfaceComponent::AddSuggestionButton(vrkui::HUDItem* item)
{
    // Does nothing while the component is unattached, or for a null item.
    if (m_sketchManager && item) m_sketchManager->GetSuggestionToolbar()->AddItem(item);
}

StrokeAnalysis* ISketchInterfaceComponent::GetStrokeAnalysis()
{
    return m_sketchManager ? &m_sketchManager->GetAnalysis() : nullptr;
}

void SketchActionButtonHandler::OnActivate()
{
    const int action = kButtons[m_kind].action;
    // A negative action marks the clear button, which clears strokes instead of running an action.
    if (action < 0) m_manager.ClearStrokes();
    else m_manager.OnSketchAction(action);
}

CSketchManager& CSketchManager::Get()
{
    if (!g_sketchManager) {
        g_sketchManager = new CSketchManager;
        // Registered only once, because later calls see a non-null pointer.
        qAddPostRoutine(DestroySketchManager);
    }
    return *g_sketchManager;
}

CSketchManager* CSketchManager::Find() { return g_sketchManager; }

CSketchManager::CSketchManager()
{
    m_dialog = std::make_unique<CSketchOptionsDialog>(this);
    // The manager registers itself as a component, so its own OfferSuggestions runs in
    // RebuildSuggestions; RemoveSketchInterfaceComponent refuses to remove it.
    AddSketchInterfaceComponent(this);

    m_toolbar = std::make_unique<vrkui::HUDToolbar>("SuggestionListToolbar", false, vrkui::HUDToolbar::HORIZONTAL);
    for (int kind = 0; kind < BUTTON_COUNT; ++kind) {
        m_buttons[kind] = std::make_unique<vrkui::HUDButton>(
            kButtons[kind].name, new vrkui::HUDFileIcon(vrkui::HUDIconPath(kButtons[kind].icon)), false, true);
        m_buttons[kind]->SetBox(Wml::AxisAlignedBox2f(0.0f, kButtonSize, 0.0f, kButtonSize));
        // Each handler is bound to its kind, so OnActivate can look up the action in kButtons.
        m_handlers[kind] = std::make_unique<SketchActionButtonHandler>(*this, kind);
        m_buttons[kind]->AddEventHandler(m_handlers[kind].get());
    }
    m_toolbar->SetMinimumExtent(kButtonSize);
    m_toolbar->Relayout();
    m_toolbar->SetPosition(-0.2f, -1.0f, false);
    // Needs the toolbar and buttons made above. The toolbar is left with just the clear button
    // unless a component offers more.
    RebuildSuggestions();
}

CSketchManager::~CSketchManager()
{
    // The toolbar goes first: it refers to the buttons.
    m_toolbar.reset();
}

void CSketchManager::BindView(const void* view, Wml::ExtendedWmlCamera* camera, ISketchScene* scene)
{
    // A null view is ignored and keeps the current binding.
    if (!view) return;
    const bool changed = view != m_boundView;
    m_boundView = view;
    m_camera = camera;
    m_scene = scene;
    Wml::Frame3f plane;
    // The flag reflects the new scene's plane at bind time; later changes arrive through
    // OnCuttingPlaneSet and OnCuttingPlaneCleared.
    m_cuttingPlaneActive = scene && scene->GetCuttingPlane(plane);
    if (camera) {
        int x = 0, y = 0, width = 0, height = 0;
        camera->GetViewPort(x, y, width, height);
        // A viewport with no size leaves the factory's drawing area as it was.
        if (width > 0 && height > 0) {
            const unsigned int area[4] = {0, 0, unsigned(width), unsigned(height)};
            SetDrawingAreaSize(area);
        }
    }
    // The strokes were drawn over another view's scene and camera.
    if (changed) ClearStrokes();
}

void CSketchManager::UnbindView(const void* view)
{
    // Only the bound view can unbind, so a late call from another view keeps the current binding.
    if (!IsBoundTo(view)) return;
    m_boundView = nullptr;
    m_camera = nullptr;
    m_scene = nullptr;
    m_cuttingPlaneActive = false;
    ClearStrokes();
}

void CSketchManager::AddChangeListener(IChangeListener* listener)
{
    // Null and duplicate listeners are ignored, so each listener is notified at most once per
    // change.
    if (listener && std::find(m_changeListeners.begin(), m_changeListeners.end(), listener) == m_changeListeners.end())
        m_changeListeners.push_back(listener);
}

void CSketchManager::RemoveChangeListener(IChangeListener* listener)
{
    m_changeListeners.erase(std::remove(m_changeListeners.begin(), m_changeListeners.end(), listener),
                            m_changeListeners.end());
}

void CSketchManager::AddSketchInterfaceComponent(ISketchInterfaceComponent* component)
{
    if (!component || std::find(m_components.begin(), m_components.end(), component) != m_components.end()) return;
    m_components.push_back(component);
    component->m_sketchManager = this;
}

void CSketchManager::RemoveSketchInterfaceComponent(ISketchInterfaceComponent* component)
{
    auto it = std::find(m_components.begin(), m_components.end(), component);
    if (it == m_components.end() || component == this) return;
    m_components.erase(it);
    component->m_sketchManager = nullptr;
    // Its buttons may be on the toolbar.
    RebuildSuggestions();
}

void CSketchManager::SetDrawingAreaSize(const unsigned int area[4]) { m_factory.SetDrawingAreaSize(area); }

void CSketchManager::SetSketchingActive(bool active)
{
    m_sketchingActive = active;
    if (!m_dialog) return;
    if (active) m_dialog->ShowDialog();
    else m_dialog->hide();
}

bool CSketchManager::OnUpdateCommandUI(unsigned id, CommandUIState& state)
{
    // Clear Strokes is claimed but its state is left as the caller set it. Pop Stroke is enabled
    // only while a stroke exists.
    if (id == ID_EDIT_CLEAR_STROKES) return true;
    if (id == ID_EDIT_POP_STROKE) {
        state.Enable(m_factory.GetNumStrokes() > 0);
        return true;
    }
    return false;
}

bool CSketchManager::OnCommand(unsigned id)
{
    if (id == ID_EDIT_CLEAR_STROKES) {
        ClearStrokes();
        return true;
    }
    if (id == ID_EDIT_POP_STROKE) {
        PopStroke();
        return true;
    }
    return false;
}

void CSketchManager::ClearStrokes()
{
    m_factory.ClearStrokes();
    m_analysis.Clear();
    // RebuildSuggestions also notifies the listeners.
    RebuildSuggestions();
}

void CSketchManager::PopStroke()
{
    // Even with no strokes, the analysis still reruns and the listeners are still notified.
    if (m_factory.GetNumStrokes() > 0) m_factory.RemoveLastStroke();
    AfterStrokesChanged();
    NotifySketchChanged();
}

// Analysis, then a cutting plane or the suggestions.
void CSketchManager::AfterStrokesChanged()
{
    AnalyseStrokes();
    Wml::Frame3f plane;
    // The plane is set only when the analysis reads a cutting gesture and a plane can be computed.
    // Otherwise the strokes stay and the suggestions are rebuilt.
    if (m_analysis.IsCuttingPlaneGesture() && ComputeCuttingPlane(plane)) SetCuttingPlaneFromStrokes(plane);
    else RebuildSuggestions();
}

bool CSketchManager::OnStrokeGesture(vrkui::GestureStroke* stroke)
{
    // A stroke with fewer than three points is rejected without touching the factory.
    if (!stroke || stroke->GetNumPoints() < 3) return false;
    const std::vector<Vector2<float>>& points = stroke->GetPoints();
    m_factory.BeginNewStroke();
    m_factory.AddStrokeVertex(points[0]);
    m_inStroke = true;
    // The last point is never added, because the loop stops at index size−2. Example: five points
    // give vertices 0 to 3. m_inStroke also makes OnSceneChanged wait until EndOfStroke.
    for (size_t i = 1; i + 1 < points.size(); ++i) m_factory.AddStrokeVertex(points[i]);
    EndOfStroke();
    return true;
}

bool CSketchManager::OnLineGesture(const Vector2<float> ends[2])
{
    Vector2<float> d = ends[1] - ends[0];
    // Only a right-to-left line counts: its unit direction must have a dot product above 0.9 with
    // (−1, 0), which is within about 26 degrees of leftward. A zero-length line is rejected.
    if (d.Normalize() == 0.0f || d.Dot(Vector2<float>(-1.0f, 0.0f)) <= 0.9f) return false;
    // With nothing to pop, the gesture is not taken.
    if (m_factory.GetNumStrokes() == 0) return false;
    PopStroke();
    return true;
}

void CSketchManager::EndOfStroke()
{
    if (m_inStroke) {
        const vrksketch::StrokeFactory::StrokeType type = m_factory.EndStroke();
        // A scribble or multi-loop stroke acts on the earlier strokes only when there are strokes
        // besides the new one.
        if (type == vrksketch::StrokeFactory::SharpScribbleStroke && m_factory.GetNumStrokes() > 1)
            m_factory.EraseStrokes(true);
        else if (type == vrksketch::StrokeFactory::MultipleLoopsStroke && m_factory.GetNumStrokes() > 1)
            m_factory.SmoothStrokes(true);
        AfterStrokesChanged();
        m_inStroke = false;
        // A valid stroke resets the options dialog's parameter.
        if (type != vrksketch::StrokeFactory::InvalidStroke) m_dialog->SetParameter(0.0f, 1.0f, 0.5f, "No Option");
    }
    // Listeners are notified even when no stroke was in progress.
    NotifySketchChanged();
}

bool CSketchManager::PickRay(const Vector2<float>& position, Vector3f& origin, Vector3f& direction) const
{
    // Returns false when no camera is bound.
    return m_camera && SketchPickRay(*m_camera, position, origin, direction);
}

void CSketchManager::CastSamples(std::vector<SketchSample>& samples, int stroke,
                                 const std::vector<Vector2<float>>& positions,
                                 const std::vector<SketchCandidate>& candidates, const Wml::AxisAlignedBox3f& rootBounds,
                                 const Wml::Frame3f* cut)
{
    // Each candidate's search box: its own bounds within the root's, or the root's.
    std::vector<Wml::AxisAlignedBox3f> boxes(candidates.size(), rootBounds);
    // With the flag off, every candidate searches the whole root box.
    if (m_searchWithinCandidateBounds) {
        for (size_t c = 0; c < candidates.size(); ++c) {
            Wml::AxisAlignedBox3f own;
            candidates[c].node->FieldBounds(own);
            boxes[c] = own.Intersection(rootBounds);
        }
    }
    for (const Vector2<float>& position : positions) {
        SketchSample sample;
        sample.stroke = stroke;
        sample.position = position;
        Vector3f origin, direction;
        // Every position yields a sample, hit or not, so the samples match the vertices one to one
        // and carry the given stroke index.
        if (!candidates.empty() && PickRay(position, origin, direction)) {
            ++m_rays;
            float best = std::numeric_limits<float>::max();
            for (size_t c = 0; c < candidates.size(); ++c) {
                // A candidate whose bounds miss the root box cannot be hit, so it is skipped.
                if (boxes[c].IsEmpty()) continue;
                CandidateField field(candidates[c].node, cut, m_evaluations);
                Vector3f hit;
                if (!field.FindIntersection(origin, direction, hit, &boxes[c], 0.0f, 0.5f, 10)) continue;
                // s is the hit's projection on the ray direction, so across candidates the nearest
                // hit along the ray wins.
                const float s = (hit - origin).Dot(direction);
                if (s < best) {
                    best = s;
                    sample.hitObject = candidates[c].object;
                    sample.hitPoint = hit;
                }
            }
        }
        samples.push_back(sample);
    }
}

void CSketchManager::AnalyseStrokes()
{
    m_analysis.Clear();
    // The default lock holds nothing when no scene is bound. Otherwise the scene's tree lock stays
    // held through all the ray casting below.
    std::unique_lock<boost::recursive_mutex> lock;
    if (m_scene) lock = std::unique_lock<boost::recursive_mutex>(m_scene->GetTreeLock());
    vrkbt::RootNode* root = m_scene ? m_scene->GetRootNode() : nullptr;
    Wml::AxisAlignedBox3f rootBounds;
    std::vector<SketchCandidate> candidates;
    Wml::Frame3f plane;
    const Wml::Frame3f* cut = nullptr;
    if (root) {
        root->FieldBounds(rootBounds);
        m_scene->GetSketchCandidates(candidates);
        // Candidates lacking a node or an object are dropped, so every hit names an object.
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [](const SketchCandidate& c) { return !c.node || !c.object; }),
                         candidates.end());
        // The bound scene's own plane: other views' scenes notify this manager too.
        if (m_scene->GetCuttingPlane(plane)) cut = &plane;
    }
    const std::vector<vrksketch::Stroke*>& strokes = m_factory.GetStrokes();
    for (size_t s = 0; s < strokes.size(); ++s)
        CastSamples(m_analysis.strokeSamples, int(s), strokes[s]->GetVertices(), candidates, rootBounds, cut);
    m_analysis.polyLine = m_factory.GetCurrentPolyLine();
    // The current polyline is sampled with stroke index −1.
    CastSamples(m_analysis.polyLineSamples, -1, m_analysis.polyLine.GetVertices(), candidates, rootBounds, cut);
}

bool CSketchManager::ComputeCuttingPlane(Wml::Frame3f& plane) const
{
    const std::vector<SketchSample>& samples = m_analysis.strokeSamples;
    Vector3f centre(0.0f, 0.0f, 0.0f);
    int hits = 0;
    const SketchSample* first = nullptr;
    const SketchSample* last = nullptr;
    for (const SketchSample& s : samples) {
        if (!s.IsHit()) continue;
        centre += s.hitPoint;
        ++hits;
        if (!first) first = &s;
        last = &s;
    }
    // At least two hits are needed, because the first and last hit samples supply the plane's two
    // rays.
    if (hits < 2 || samples.empty()) return false;
    // centre is the mean of all the hit points.
    centre /= float(hits);
    Vector3f originA, a, originB, b, originC, c;
    if (!PickRay(first->position, originA, a) || !PickRay(last->position, originB, b) ||
        !PickRay(samples.back().position, originC, c))
        return false;
    // The normal is perpendicular to the rays through the first and last hit positions.
    Vector3f n = a.Cross(b);
    // Rays from one pixel, or parallel rays (an orthographic camera), leave the normal open.
    if (!(n.Length() > 1e-6f * a.Length() * b.Length())) return false;
    n.Normalize();
    // The ray through the last sample, hit or not, chooses the side: the normal is flipped so that
    // (c − b)·n is never positive.
    if ((c - b).Dot(n) > 0.0f) n = -n;
    // A non-finite centre or normal rejects the plane.
    if (!std::isfinite(centre.X()) || !std::isfinite(centre.Y()) || !std::isfinite(centre.Z()) ||
        !std::isfinite(n.X()) || !std::isfinite(n.Y()) || !std::isfinite(n.Z()))
        return false;
    plane = Wml::Frame3f(centre, n);
    return true;
}

void CSketchManager::SetCuttingPlaneFromStrokes(const Wml::Frame3f& plane)
{
    if (m_scene) m_scene->SetCuttingPlane(plane);
    // The plane consumes the strokes, so the strokes and the analysis are cleared.
    m_factory.ClearStrokes();
    m_analysis.Clear();
    RebuildSuggestions();
    NotifySketchChanged();
}

void CSketchManager::OfferSuggestions(StrokeAnalysis& analysis)
{
    const std::vector<int> actions = GetSuggestions(analysis);
    for (int action : kOfferOrder) {
        if (std::find(actions.begin(), actions.end(), action) == actions.end()) continue;
        // Kind 0 is skipped because the clear button is already first. Buttons follow kOfferOrder
        // whatever order GetSuggestions returns; for example, suggestions {0, 4} add
        // BlendBlobbySweepButton before LinearSweepButton.
        for (int kind = 1; kind < BUTTON_COUNT; ++kind)
            if (kButtons[kind].action == action) m_toolbar->AddItem(m_buttons[kind].get());
    }
}

void CSketchManager::RebuildSuggestions()
{
    m_toolbar->ClearItems();
    m_toolbar->AddItem(m_buttons[0].get());
    // Copy: a component may register or leave while it offers.
    const std::vector<ISketchInterfaceComponent*> components = m_components;
    ISketchInterfaceComponent* claimer = nullptr;
    // The first component that claims suggestions offers alone; otherwise every component offers,
    // in registration order.
    for (ISketchInterfaceComponent* component : components)
        if (component->ClaimsSuggestions()) {
            claimer = component;
            break;
        }
    if (claimer) {
        claimer->OfferSuggestions(m_analysis);
    } else {
        for (ISketchInterfaceComponent* component : components) component->OfferSuggestions(m_analysis);
    }
    NotifySketchChanged();
}

void CSketchManager::NotifySketchChanged()
{
    // Works on a copy and checks each listener again, so a listener removed during an earlier
    // callback is not called.
    const std::vector<IChangeListener*> listeners = m_changeListeners;
    for (IChangeListener* listener : listeners)
        if (std::find(m_changeListeners.begin(), m_changeListeners.end(), listener) != m_changeListeners.end())
            listener->OnSketchChanged();
}

void CSketchManager::OnSceneChanged()
{
    // Scene changes during a stroke are ignored; EndOfStroke reanalyses afterwards.
    if (m_inStroke) return;
    AnalyseStrokes();
    RebuildSuggestions();
}

void CSketchManager::OnTreeStructureChanged() { OnSceneChanged(); }

void CSketchManager::OnCuttingPlaneSet(const Wml::Frame3f&) { m_cuttingPlaneActive = true; }

void CSketchManager::OnCuttingPlaneCleared() { m_cuttingPlaneActive = false; }

void CSketchManager::DrawSketch()
{
    // The saved state is restored by glPopAttrib at the end, so the view's depth test, lighting
    // and line settings survive.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(6.0f);
    glColor4f(0.0f, 0.0f, 1.0f, 0.3f);
    m_factory.DrawStrokes();
    glDisable(GL_BLEND);
    // The current polyline is drawn dashed and black only when the analysis reads a closed curve.
    if (m_analysis.IsClosedCurve()) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0xF0F0);
        glLineWidth(3.0f);
        glColor3f(0.0f, 0.0f, 0.0f);
        m_factory.DrawCurrentPolyLine();
        glDisable(GL_LINE_STIPPLE);
    }
    glPopAttrib();
}

}  // namespace dravvel
