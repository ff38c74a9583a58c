/*
 * Presents a CSceneManager through the sketch interfaces. The constructor registers the adapter as
 * the scene's change listener and the destructor removes it. That registration is how m_planeSet
 * follows the OnCuttingPlaneSet and OnCuttingPlaneCleared notifications. GetSketchCandidates
 * collects blob-tree shapes from the selection, or else from the root's children. The construction
 * methods pass their arguments to the scene manager's operations of the same name and return its
 * results unchanged.
 */
#include "assembly/SceneSketchAdapter.h"

#include <algorithm>

#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "scene/CSceneManager.h"
#include "vrkblobtree/RootNode.h"

namespace dravvel {

SceneSketchAdapter::SceneSketchAdapter(CSceneManager& scene) : m_scene(scene) { m_scene.AddChangeListener(this); }

SceneSketchAdapter::~SceneSketchAdapter() { m_scene.RemoveChangeListener(this); }

// This is the recursive mutex of the scene's blob tree, so a thread already holding it may lock it
// again.
boost::recursive_mutex& SceneSketchAdapter::GetTreeLock() { return m_scene.GetBlobTree()->GetLock(); }

vrkbt::RootNode* SceneSketchAdapter::GetRootNode() { return m_scene.GetRootNode(); }

void SceneSketchAdapter::GetSketchCandidates(std::vector<SketchCandidate>& candidates)
{
    // Objects that are not BlobTreeNodeSceneObjects, and those without a node, are skipped.
    // Duplicates are caught by a linear scan of what has been collected so far.
    auto add = [&candidates](vrkui::SceneObject* object) {
        auto* shape = dynamic_cast<vrkui_bt::BlobTreeNodeSceneObject*>(object);
        if (!shape || !shape->GetNode()) return;
        const bool listed = std::any_of(candidates.begin(), candidates.end(),
                                        [shape](const SketchCandidate& c) { return c.object == shape; });
        if (!listed) candidates.push_back({shape, shape->GetNode()});
    };
    const auto& selection = m_scene.GetSelection();
    for (vrkui::SceneObject* object : selection) add(object);
    // The fallback runs only when no selected object qualified. A selection made up only of
    // objects without nodes still falls through to the root's children.
    if (!candidates.empty()) return;
    // Without a root scene object, no candidates are added from it.
    if (vrkui_bt::BlobTreeNodeSceneObject* root = m_scene.GetRootSceneObject())
        for (vrkui::SceneObject* child : root->GetChildren()) add(child);
}

void SceneSketchAdapter::SetCuttingPlane(const Wml::Frame3f& plane) { m_scene.SetCuttingPlane(plane); }

bool SceneSketchAdapter::GetCuttingPlane(Wml::Frame3f& plane)
{
    vrkbt::RootNode* root = m_scene.GetRootNode();
    // Returns false without a root, or when no cutting-plane-set notification has arrived since
    // construction or the last clear. m_planeSet starts false, so a plane set before this adapter
    // existed is not reported.
    if (!root || !m_planeSet) return false;
    root->GetCuttingPlane(plane);
    return true;
}

bool SceneSketchAdapter::HasSelection() { return !m_scene.GetSelection().empty(); }

bool SceneSketchAdapter::IsSceneShape(vrkui_bt::BlobTreeNodeSceneObject* object)
{
    // The root scene object is excluded, and the object must also be listed in the scene's object
    // manager.
    return object && object != m_scene.GetRootSceneObject() && m_scene.GetSceneObjectManager().IsListed(object);
}

bool SceneSketchAdapter::IsRootChild(vrkui_bt::BlobTreeNodeSceneObject* object)
{
    // Only direct children of the root scene object qualify.
    return IsSceneShape(object) && object->GetParent() == m_scene.GetRootSceneObject();
}

vrkui_bt::BlobTreeNodeSceneObject* SceneSketchAdapter::CreateSweep(vrkimplicit::ScalarField2D* sweepTemplate,
                                                                   const Wml::Frame3f& frame, bool mode1, float depth,
                                                                   float value)
{
    // This and the construction methods below add nothing of their own; ownership and failure
    // results are the scene manager's.
    return m_scene.CreateSweep(sweepTemplate, frame, mode1, depth, value);
}

vrkui_bt::BlobTreeNodeSceneObject* SceneSketchAdapter::CreateRevolution(vrkimplicit::ScalarField2D* profile,
                                                                        const Wml::Frame3f& frame)
{
    return m_scene.CreateRevolution(profile, frame);
}

vrkui_bt::BlobTreeNodeSceneObject* SceneSketchAdapter::CreateCurveSweep(vrkimplicit::ScalarField2D* sweepTemplate,
                                                                        bool mode2, float value)
{
    return m_scene.CreateCurveSweep(sweepTemplate, mode2, value);
}

bool SceneSketchAdapter::ResizeSelectedSweep(const Wml::Vector3f& a, const Wml::Vector3f& b)
{
    return m_scene.ResizeSelectedSweep(a, b);
}

vrkui_bt::BlobTreeNodeSceneObject* SceneSketchAdapter::BlendObjects(vrkui_bt::BlobTreeNodeSceneObject* a,
                                                                    vrkui_bt::BlobTreeNodeSceneObject* b, bool smooth)
{
    return m_scene.BlendObjects(a, b, smooth);
}

vrkui_bt::BlobTreeNodeSceneObject* SceneSketchAdapter::CutSweepIntoObject(vrkui_bt::BlobTreeNodeSceneObject* object,
                                                                          vrkimplicit::ScalarField2D* sweepTemplate,
                                                                          const Wml::Frame3f& frame)
{
    return m_scene.CutSweepIntoObject(object, sweepTemplate, frame);
}

vrkui_bt::BlobTreeNodeSceneObject* SceneSketchAdapter::BlendSweepOntoObject(vrkui_bt::BlobTreeNodeSceneObject* object,
                                                                            vrkimplicit::ScalarField2D* sweepTemplate,
                                                                            const Wml::Frame3f& frame, bool mode1,
                                                                            float depth, float value)
{
    return m_scene.BlendSweepOntoObject(object, sweepTemplate, frame, mode1, depth, value);
}

vrkui_bt::BlobTreeNodeSceneObject* SceneSketchAdapter::CreatePolyLine(const std::vector<Wml::Vector3f>& points,
                                                                      float radius)
{
    return m_scene.CreatePolyLine(points, radius);
}

}  // namespace dravvel
