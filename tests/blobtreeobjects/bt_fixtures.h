// Fixtures for the BlobTree scene-object tests: a scene (tree object, factory, recording root
// listener), shapes filled with non-default data for every creatable code, a minimal scene-file
// reader for both formats, and comparisons of two trees.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/OperatorSceneObjects.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"
#include "vrkblobtree/RootNode.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/Serializer.h"

namespace bt_test {

using namespace vrkui_bt;
using Wml::Vector3f;

struct RecordingListener : vrkbt::RootNodeListener {
    void OnBlobTreeModified(vrkbt::BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region) override
    {
        calls.emplace_back(changed, region);
    }
    std::vector<std::pair<vrkbt::BlobTreeNode*, Wml::AxisAlignedBox3f>> calls;
};

// A BlobTree scene object set up as the scene manager does; the listener hears the root.
struct Scene {
    Scene()
    {
        factory = new BlobTreeFactory(&tree);
        tree.SetFactory(factory);
        Root()->AddListener(&listener);
    }
    vrkbt::RootNode* Root() const { return factory->GetRootSceneObject()->GetRootNode(); }
    RootNodeSceneObject* RootObject() const { return factory->GetRootSceneObject(); }

    RecordingListener listener;  // outlives the tree
    BlobTreeSceneObject tree;
    BlobTreeFactory* factory;
};

// Every code the factory makes something for in this build (the ready-made models need data
// the library does not ship).
std::vector<int> CreatableCodes();
bool IsCompositionCode(int code);

// 2D templates: a soft ellipse sampled on a grid, and a polygon outline.
TemplatePtr EllipseTemplate();
TemplatePtr PolygonTemplate();

// Creates `code` under `parent` (the root when null) filled with shape data and parameters
// that differ from a fresh object's, moved, turned and (leaves) mirrored. Compositions get
// two children.
BlobTreeNodeSceneObject* BuildShape(Scene& scene, int code, BlobTreeNodeSceneObject* parent = nullptr);

// Parameters other than the common ones, set to a different valid value each.
void ChangeOwnParameters(vrkui::SceneObject& object);

// Points where the root's exact value lies between 0.1 and 0.9, at most `count`.
std::vector<Vector3f> PointsNearSurface(vrkbt::BlobTreeNode& node, std::size_t count);

// Writes every object of the scene (tree order) as the scene file does, and reads such a
// document into another scene: templates first, then each node under the root, then the
// children moved under their parents. False when any restore fails.
bool WriteXml(Scene& scene, std::string& bytes);
bool ReadXml(Scene& scene, const std::string& bytes);
// The root's old-format record (children recursively) as record 1's tree list.
bool WriteOld(Scene& scene, std::string& bytes);
bool ReadOld(Scene& scene, const std::string& bytes);

// Both scenes have the same tree of type names and codes, the same parameter values (names
// aside), and root values within `tolerance` at the points (exact, uncached). `why` (when
// given) says what differs.
bool SameScene(Scene& a, Scene& b, const std::vector<Vector3f>& points, float tolerance, std::string* why);

// Moves an object to the end of a composition in both trees.
bool MoveNode(Scene& scene, BlobTreeNodeSceneObject* child, BlobTreeNodeSceneObject* parent);

}  // namespace bt_test
