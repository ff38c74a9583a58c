// The scene side of the sketch actions: what they check before touching the sketch, and the
// scene's construction operations that turn a template and a frame into shapes. The scene of
// the bound view provides it (ISketchScene::GetSketchConstruction).
//
// Every operation takes the tree's lock itself, selects its result alone and tells the scene's
// change listeners. Templates are handed over: the scene takes them, or deletes them when the
// operation fails. Results are not owned by the caller; null when nothing was made.
#pragma once
#include <vector>

#include "wml/Frame3.h"
#include "wml/Vector3.h"

namespace vrkimplicit {
class ScalarField2D;
}
namespace vrkui_bt {
class BlobTreeNodeSceneObject;
}

namespace dravvel {

class ISketchConstruction {
public:
    virtual ~ISketchConstruction() = default;

    // Something is selected.
    virtual bool HasSelection() = 0;
    // The object is a shape of this scene: registered with it, and not the tree's root.
    virtual bool IsSceneShape(vrkui_bt::BlobTreeNodeSceneObject* object) = 0;
    // The object is a direct child of the tree's root.
    virtual bool IsRootChild(vrkui_bt::BlobTreeNodeSceneObject* object) = 0;

    // A capped linear sweep under the root: sweep mode 1 with mode1, else 2; extent depth / 2
    // (0.1 when depth is not positive); value member `value`.
    virtual vrkui_bt::BlobTreeNodeSceneObject* CreateSweep(vrkimplicit::ScalarField2D* sweepTemplate,
                                                           const Wml::Frame3f& frame, bool mode1, float depth,
                                                           float value) = 0;
    virtual vrkui_bt::BlobTreeNodeSceneObject* CreateRevolution(vrkimplicit::ScalarField2D* profile,
                                                                const Wml::Frame3f& frame) = 0;
    virtual vrkui_bt::BlobTreeNodeSceneObject* CreateCurveSweep(vrkimplicit::ScalarField2D* sweepTemplate, bool mode2,
                                                                float value) = 0;
    // Moves and stretches the one selected capped linear sweep between the two points.
    virtual bool ResizeSelectedSweep(const Wml::Vector3f& a, const Wml::Vector3f& b) = 0;
    // A Ricci blend of power 6 (smooth) or a Barthe sharp union of two children of the root.
    virtual vrkui_bt::BlobTreeNodeSceneObject* BlendObjects(vrkui_bt::BlobTreeNodeSceneObject* a,
                                                            vrkui_bt::BlobTreeNodeSceneObject* b, bool smooth) = 0;
    // The object under a Barthe smooth difference with a new capped linear sweep, at its place.
    virtual vrkui_bt::BlobTreeNodeSceneObject* CutSweepIntoObject(vrkui_bt::BlobTreeNodeSceneObject* object,
                                                                  vrkimplicit::ScalarField2D* sweepTemplate,
                                                                  const Wml::Frame3f& frame) = 0;
    // The object under a Ricci blend of power 6 with a new capped linear sweep, at its place.
    virtual vrkui_bt::BlobTreeNodeSceneObject* BlendSweepOntoObject(vrkui_bt::BlobTreeNodeSceneObject* object,
                                                                    vrkimplicit::ScalarField2D* sweepTemplate,
                                                                    const Wml::Frame3f& frame, bool mode1,
                                                                    float depth, float value) = 0;
    // A sum blend under the root holding a polyline primitive of the radius through the points.
    virtual vrkui_bt::BlobTreeNodeSceneObject* CreatePolyLine(const std::vector<Wml::Vector3f>& points,
                                                              float radius) = 0;
};

}  // namespace dravvel
