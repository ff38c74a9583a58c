// What the sketch manager needs of the scene it sketches over: the tree's lock, the root,
// the shapes a stroke may land on, and the cutting plane. The scene manager of the bound
// view provides it.
#pragma once
#include <boost/thread/recursive_mutex.hpp>
#include <vector>

#include "wml/Frame3.h"

namespace vrkbt {
class BlobTreeNode;
class RootNode;
}  // namespace vrkbt
namespace vrkui_bt {
class BlobTreeNodeSceneObject;
}

namespace dravvel {

// A shape that strokes are tested against: its scene object and its node.
class ISketchConstruction;

struct SketchCandidate {
    vrkui_bt::BlobTreeNodeSceneObject* object = nullptr;
    vrkbt::BlobTreeNode* node = nullptr;
};

class ISketchScene {
public:
    virtual ~ISketchScene() = default;
    // The recursive lock that guards the tree (every evaluation holds it).
    virtual boost::recursive_mutex& GetTreeLock() = 0;
    // Null when the scene has no tree.
    virtual vrkbt::RootNode* GetRootNode() = 0;
    // The selected shapes in selection order when something is selected, otherwise the
    // root's children in child order; without repeats. Called with the tree lock held.
    virtual void GetSketchCandidates(std::vector<SketchCandidate>& candidates) = 0;
    // Sets the scene's cutting plane (its Z axis points into the half that is cut away) and
    // tells the scene's listeners.
    virtual void SetCuttingPlane(const Wml::Frame3f& plane) = 0;
    // Whether a cutting plane is set, and which.
    virtual bool GetCuttingPlane(Wml::Frame3f& plane) = 0;
    // The operations that build shapes from the sketch; null when the scene builds none.
    virtual ISketchConstruction* GetSketchConstruction() { return nullptr; }
};

}  // namespace dravvel
