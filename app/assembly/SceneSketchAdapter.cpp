#include "assembly/SceneSketchAdapter.h"

#include <algorithm>

#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "scene/CSceneManager.h"
#include "vrkblobtree/RootNode.h"

namespace dravvel {

SceneSketchAdapter::SceneSketchAdapter(CSceneManager& scene) : m_scene(scene) { m_scene.AddChangeListener(this); }

SceneSketchAdapter::~SceneSketchAdapter() { m_scene.RemoveChangeListener(this); }

boost::recursive_mutex& SceneSketchAdapter::GetTreeLock() { return m_scene.GetBlobTree()->GetLock(); }

vrkbt::RootNode* SceneSketchAdapter::GetRootNode() { return m_scene.GetRootNode(); }

void SceneSketchAdapter::GetSketchCandidates(std::vector<SketchCandidate>& candidates)
{
    auto add = [&candidates](vrkui::SceneObject* object) {
        auto* shape = dynamic_cast<vrkui_bt::BlobTreeNodeSceneObject*>(object);
        if (!shape || !shape->GetNode()) return;
        const bool listed = std::any_of(candidates.begin(), candidates.end(),
                                        [shape](const SketchCandidate& c) { return c.object == shape; });
        if (!listed) candidates.push_back({shape, shape->GetNode()});
    };
    const auto& selection = m_scene.GetSelection();
    for (vrkui::SceneObject* object : selection) add(object);
    if (!candidates.empty()) return;
    if (vrkui_bt::BlobTreeNodeSceneObject* root = m_scene.GetRootSceneObject())
        for (vrkui::SceneObject* child : root->GetChildren()) add(child);
}

void SceneSketchAdapter::SetCuttingPlane(const Wml::Frame3f& plane) { m_scene.SetCuttingPlane(plane); }

bool SceneSketchAdapter::GetCuttingPlane(Wml::Frame3f& plane)
{
    vrkbt::RootNode* root = m_scene.GetRootNode();
    if (!root || !m_planeSet) return false;
    root->GetCuttingPlane(plane);
    return true;
}

}  // namespace dravvel
