// A view's scene as the sketch manager sees it: the tree's lock and root, the shapes a stroke
// is tested against (the selected shapes, else the root's children) and the cutting plane,
// whose state it follows through the scene's notifications.
#pragma once
#include "sceneobjects/IChangeListener.h"
#include "sketch/ISketchScene.h"

namespace dravvel {

class CSceneManager;

class SceneSketchAdapter : public ISketchScene, public IChangeListener {
public:
    // Listens to the scene manager (not owned) until it dies; the scene manager must outlive it.
    explicit SceneSketchAdapter(CSceneManager& scene);
    ~SceneSketchAdapter() override;
    SceneSketchAdapter(const SceneSketchAdapter&) = delete;
    SceneSketchAdapter& operator=(const SceneSketchAdapter&) = delete;

    boost::recursive_mutex& GetTreeLock() override;
    vrkbt::RootNode* GetRootNode() override;
    void GetSketchCandidates(std::vector<SketchCandidate>& candidates) override;
    void SetCuttingPlane(const Wml::Frame3f& plane) override;
    bool GetCuttingPlane(Wml::Frame3f& plane) override;

    void OnCuttingPlaneSet(const Wml::Frame3f& frame) override { m_planeSet = true; }
    void OnCuttingPlaneCleared() override { m_planeSet = false; }

private:
    CSceneManager& m_scene;
    bool m_planeSet = false;
};

}  // namespace dravvel
