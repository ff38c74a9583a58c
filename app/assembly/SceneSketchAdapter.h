// A view's scene as the sketch manager sees it: the tree's lock and root, the shapes a stroke
// is tested against (the selected shapes, else the root's children) and the cutting plane,
// whose state it follows through the scene's notifications; and the scene the sketch actions
// build their shapes in (the scene manager's construction operations).
#pragma once
#include "sceneobjects/IChangeListener.h"
#include "sketch/ISketchConstruction.h"
#include "sketch/ISketchScene.h"

namespace dravvel {

class CSceneManager;

class SceneSketchAdapter : public ISketchScene, public ISketchConstruction, public IChangeListener {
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
    ISketchConstruction* GetSketchConstruction() override { return this; }

    // ISketchConstruction: the checks, then the scene manager's operations as they are.
    bool HasSelection() override;
    bool IsSceneShape(vrkui_bt::BlobTreeNodeSceneObject* object) override;
    bool IsRootChild(vrkui_bt::BlobTreeNodeSceneObject* object) override;
    vrkui_bt::BlobTreeNodeSceneObject* CreateSweep(vrkimplicit::ScalarField2D* sweepTemplate,
                                                   const Wml::Frame3f& frame, bool mode1, float depth,
                                                   float value) override;
    vrkui_bt::BlobTreeNodeSceneObject* CreateRevolution(vrkimplicit::ScalarField2D* profile,
                                                        const Wml::Frame3f& frame) override;
    vrkui_bt::BlobTreeNodeSceneObject* CreateCurveSweep(vrkimplicit::ScalarField2D* sweepTemplate, bool mode2,
                                                        float value) override;
    bool ResizeSelectedSweep(const Wml::Vector3f& a, const Wml::Vector3f& b) override;
    vrkui_bt::BlobTreeNodeSceneObject* BlendObjects(vrkui_bt::BlobTreeNodeSceneObject* a,
                                                    vrkui_bt::BlobTreeNodeSceneObject* b, bool smooth) override;
    vrkui_bt::BlobTreeNodeSceneObject* CutSweepIntoObject(vrkui_bt::BlobTreeNodeSceneObject* object,
                                                          vrkimplicit::ScalarField2D* sweepTemplate,
                                                          const Wml::Frame3f& frame) override;
    vrkui_bt::BlobTreeNodeSceneObject* BlendSweepOntoObject(vrkui_bt::BlobTreeNodeSceneObject* object,
                                                            vrkimplicit::ScalarField2D* sweepTemplate,
                                                            const Wml::Frame3f& frame, bool mode1, float depth,
                                                            float value) override;
    vrkui_bt::BlobTreeNodeSceneObject* CreatePolyLine(const std::vector<Wml::Vector3f>& points, float radius) override;

    void OnCuttingPlaneSet(const Wml::Frame3f& frame) override { m_planeSet = true; }
    void OnCuttingPlaneCleared() override { m_planeSet = false; }

private:
    CSceneManager& m_scene;
    bool m_planeSet = false;
};

}  // namespace dravvel
