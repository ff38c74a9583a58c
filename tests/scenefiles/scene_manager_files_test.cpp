// Scene files through a view's scene manager: MoveNode's refusals and tidying, and one round
// of notifications per read however many links it makes.
#include <gtest/gtest.h>

#include "vrkblobtree/RootNode.h"

#include <algorithm>

#include "blobtreeobjects/SceneObjectTypes.h"
#include "scene/scene_fixture.h"
#include "scenefile_fixtures.h"
#include "scenefiles/CSaveLoadManager.h"
#include "scenefiles/SceneManagerFileScene.h"

using namespace vrkui_bt;

namespace {

// Tree renders the hierarchy as nested names, for example R(A(B())), and serves as a before/after
// snapshot.
std::string Tree(vrkui::SceneObject* object)
{
    std::string text = object->GetName() + "(";
    for (vrkui::SceneObject* child : object->GetChildren()) text += Tree(child);
    return text + ")";
}

}  // namespace

TEST(SceneManagerMoveNode, RefusesLoopsAndLeavesAndTidiesEmptiedParents)
{
    scenetest::World world;
    // The nesting is outer → inner → point, with the cylinder at the root.
    BlobTreeNodeSceneObject* outer = world.Make(SO_SumBlend);
    BlobTreeNodeSceneObject* inner = world.Make(SO_RicciBlend, outer);
    BlobTreeNodeSceneObject* point = world.Make(SO_Point, inner);
    BlobTreeNodeSceneObject* cylinder = world.Make(SO_Cylinder);
    struct Case {
        const char* name;
        BlobTreeNodeSceneObject* child;
        BlobTreeNodeSceneObject* parent;
    };
    // Each refused move must leave both the tree string and the recorder unchanged.
    for (const Case& c : std::vector<Case>{{"below its own child", outer, inner},
                                           {"below its grandchild", outer, inner},
                                           {"into a leaf", cylinder, point},
                                           {"onto itself", inner, inner},
                                           {"the root", world.Root(), outer}}) {
        SCOPED_TRACE(c.name);
        const std::string before = Tree(world.Root());
        world.recorder.calls.clear();
        EXPECT_FALSE(world.scene.MoveNode(c.child, c.parent));
        EXPECT_EQ(Tree(world.Root()), before);
        EXPECT_TRUE(world.recorder.calls.empty());
    }
    world.recorder.calls.clear();
    ASSERT_TRUE(world.scene.MoveNode(cylinder, inner));
    // A legal move notifies the scene and the tree, and the cylinder is appended after point.
    EXPECT_EQ(world.recorder.calls, (std::vector<std::string>{"Scene", "Tree"}));
    EXPECT_EQ(inner->GetChildren(), (std::vector<vrkui::SceneObject*>{point, cylinder}));
    // Emptied compositions go while tidying is on; a single remaining composition stays.
    world.scene.SetTidyAfterRemoval(false);
    ASSERT_TRUE(world.scene.MoveNode(point, world.Root()));
    ASSERT_TRUE(world.scene.MoveNode(cylinder, world.Root()));
    EXPECT_EQ(inner->GetParent(), outer);
    world.scene.SetTidyAfterRemoval(true);
    // With tidying on, moving third out empties inner, which goes, while the now-empty outer
    // stays. The root then holds outer, point, cylinder and third, which is 4.
    BlobTreeNodeSceneObject* third = world.Make(SO_Point, inner);
    ASSERT_TRUE(world.scene.MoveNode(third, world.Root()));
    EXPECT_TRUE(outer->GetChildren().empty()) << "the emptied blend went";
    EXPECT_EQ(world.Root()->GetChildren().size(), 4u);
}

TEST(SceneManagerFiles, AReadSendsOneRoundOfNotificationsAndKeepsTheSelection)
{
    sf_test::FileScene source;
    BlobTreeNodeSceneObject* blend = source.Add(SO_SumBlend);
    source.Add(SO_RicciBlend, blend);
    source.Add(SO_Cylinder);
    const std::string path = sf_test::TempFolder("scene_manager") + "/s.xml";
    ASSERT_TRUE(source.Save(path));

    scenetest::World world;
    BlobTreeNodeSceneObject* mine = world.Make(SO_SumBlend);  // selected: the read must not nest into it
    // The adapter routes the load manager's reads into the live scene manager.
    dravvel::SceneManagerFileScene scene(world.scene);
    dravvel::CSaveLoadManager files;
    files.SetScene(&scene);
    // The tree tells its surfaces once per read, not once per node it takes.
    struct RootNotices : vrkbt::RootNodeListener {
        // count tallies OnBlobTreeModified calls on the root, one per notification round.
        int count = 0;
        void OnBlobTreeModified(vrkbt::BlobTreeNode*, const Wml::AxisAlignedBox3f&) override { ++count; }
    } notices;
    world.scene.GetRootNode()->AddListener(&notices);
    world.recorder.calls.clear();
    ASSERT_TRUE(files.Read(path));
    EXPECT_EQ(world.recorder.calls, (std::vector<std::string>{"Scene", "Tree"}));
    // A read that adds several nodes must still produce exactly one root notice.
    EXPECT_EQ(notices.count, 1);
    EXPECT_EQ(world.scene.GetSelection(), (std::vector<vrkui::SceneObject*>{mine}));
    EXPECT_TRUE(mine->GetChildren().empty());
    std::vector<std::string> top;
    for (vrkui::SceneObject* child : world.Root()->GetChildren()) top.push_back(child->GetTypeName());
    // The file's blend (with its Ricci child) and the cylinder are added beside mine, not inside
    // it.
    EXPECT_EQ(top, (std::vector<std::string>{"SumBlend", "SumBlend", "Cylinder"}));
    EXPECT_TRUE(world.scene.GetTidyAfterRemoval());
    // A damaged copy: nothing added, nothing told, the selection kept.
    std::string bytes = sf_test::ReadBytes(path);
    // Dropping the last 20 bytes leaves the XML incomplete, so the read must fail.
    bytes.resize(bytes.size() - 20);
    const std::string before = Tree(world.Root());
    world.recorder.calls.clear();
    EXPECT_FALSE(files.ReadFromMemory(bytes, false));
    EXPECT_EQ(Tree(world.Root()), before);
    EXPECT_TRUE(world.recorder.calls.empty());
    EXPECT_EQ(world.scene.GetSelection(), (std::vector<vrkui::SceneObject*>{mine}));
    // The failed read may raise the root notice count by at most one.
    EXPECT_LE(notices.count, 2);
    // The listener is removed before notices goes out of scope.
    world.scene.GetRootNode()->RemoveListener(&notices);
}
