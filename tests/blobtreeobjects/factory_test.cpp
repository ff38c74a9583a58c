// The factory's code table, linking into both trees, the refusals that keep the two trees in
// step, and what deleting objects tells the root listeners.
#include <gtest/gtest.h>

#include "bt_fixtures.h"
#include "debuglog/DebugLog.h"
#include "vrkimplicit/Point.h"

using namespace bt_test;

namespace {

// One row per factory code: the type name the object writes, the scene-object code it stores, and
// its node type. Row 14 stores 40, not its own code. Codes 41 and 42 share the name "CurveSweep"
// and differ only in the stored code. Code 18 uses the VariationalWarp node type.
struct CodeRow {
    int code;
    const char* typeName;
    int stored;
    vrkbt::NodeType nodeType;
};

const CodeRow kTable[] = {
    {1, "Point", 1, vrkbt::BlobTreeNode::Point},
    {2, "CappedLinearSweep", 2, vrkbt::BlobTreeNode::CappedLinearSweep},
    {3, "Revolution", 3, vrkbt::BlobTreeNode::Revolution},
    {4, "Cylinder", 4, vrkbt::BlobTreeNode::Cylinder},
    {6, "BezierCurve", 6, vrkbt::BlobTreeNode::BezierCurve},
    {7, "InterpolatingLinearSweep", 7, vrkbt::BlobTreeNode::InterpolatingLinearSweep},
    {8, "PolyLine", 8, vrkbt::BlobTreeNode::PolyLine},
    {9, "SumBlend", 9, vrkbt::BlobTreeNode::SumBlend},
    {10, "MinMaxUnion", 10, vrkbt::BlobTreeNode::MinMaxUnion},
    {11, "MinMaxDifference", 11, vrkbt::BlobTreeNode::MinMaxDifference},
    {12, "MinMaxIntersection", 12, vrkbt::BlobTreeNode::MinMaxIntersection},
    {13, "RicciBlend", 13, vrkbt::BlobTreeNode::RicciBlend},
    {14, "MultiSweep", 40, vrkbt::BlobTreeNode::MultiSweep},
    {15, "BartheSharpUnion", 15, vrkbt::BlobTreeNode::BartheSharpUnion},
    {16, "BartheSharpIntersection", 16, vrkbt::BlobTreeNode::BartheSharpIntersection},
    {17, "VariationalWarp", 17, vrkbt::BlobTreeNode::VariationalWarp},
    {18, "DisplacementMap", 18, vrkbt::BlobTreeNode::VariationalWarp},
    {41, "CurveSweep", 41, vrkbt::BlobTreeNode::CurveSweep},
    {42, "CurveSweep", 42, vrkbt::BlobTreeNode::CurveSweep},
    {43, "LinearSweepWarp", 43, vrkbt::BlobTreeNode::LinearSweepWarp},
    {44, "BartheSharpDifference", 44, vrkbt::BlobTreeNode::BartheSharpDifference},
    {45, "BartheSmoothDifference", 45, vrkbt::BlobTreeNode::BartheSmoothDifference},
};

// Create must give a detached object: no parent in either tree, but bound to the scene's tree. Its
// name must start with the type name, and both reader lookups must map what it writes back to its
// creation code.
TEST(BlobTreeFactory, EveryCodeMakesItsRow)
{
    Scene scene;
    for (const CodeRow& row : kTable) {
        SCOPED_TRACE(row.code);
        std::unique_ptr<BlobTreeNodeSceneObject> object(scene.factory->Create(row.code));
        ASSERT_TRUE(object);
        EXPECT_STREQ(object->GetTypeName(), row.typeName);
        EXPECT_EQ(object->GetSceneObjectType(), row.stored);
        EXPECT_EQ(object->GetNode()->GetType(), row.nodeType);
        EXPECT_EQ(object->GetBlobTree(), &scene.tree);
        EXPECT_EQ(object->GetName().rfind(row.typeName, 0), 0u) << object->GetName();
        EXPECT_EQ(object->GetParent(), nullptr);
        EXPECT_EQ(object->GetNode()->GetParent(), nullptr);
        // The reader's lookup gives the code back from what the object writes.
        const int fromName = CreationCodeForTypeName(object->GetTypeName(), object->GetSceneObjectType());
        EXPECT_EQ(fromName, row.code);
        EXPECT_EQ(CreationCodeForRecordType(kOldRecordTypeBase + object->GetSceneObjectType()), row.code);
        // The common parameters come first, compositions then add "Caching".
        const vrkui::ParameterList& list = object->GetParameterList();
        ASSERT_GE(list.Size(), 3u);
        EXPECT_EQ(list.Get(0)->GetName(), "Position");
        EXPECT_EQ(list.Get(1)->GetName(), "Orientation");
        EXPECT_EQ(list.Get(2)->GetName(), "Name");
        // "Caching" as the fourth parameter appears exactly for the composition codes.
        EXPECT_EQ(list.Size() > 3 && list.Get(3)->GetName() == "Caching", IsCompositionCode(row.code));
    }
}

TEST(BlobTreeFactory, CodesOutsideTheTableMakeNothing)
{
    Scene scene;
    // Code 40 is MultiSweep's stored code, not a creation code, so it too makes nothing. Neither
    // Create nor CreateNode may link or report anything for these codes.
    for (int code : {0, 5, 26, 39, 40, 47, -1, 1000}) {
        EXPECT_EQ(scene.factory->Create(code), nullptr) << code;
        EXPECT_EQ(scene.factory->CreateNode(nullptr, code, -1), nullptr) << code;
    }
    EXPECT_TRUE(scene.RootObject()->GetChildren().empty());
    EXPECT_TRUE(scene.listener.calls.empty());
}

TEST(BlobTreeFactory, ReadyMadeModelsAreMissingFromThisLibrary)
{
    Scene scene;
    dravvel::DebugLogCapture log;
    for (int code = SO_MedusaNeck; code <= SO_MedusaTete; ++code) EXPECT_EQ(scene.factory->Create(code), nullptr);
    // The capture collects debug-log text written while it lives; the missing model must be logged
    // by its code.
    EXPECT_NE(log.Text().find("no ready-made model for code 22"), std::string::npos) << log.Text();
}

TEST(SceneObjectTypes, ReaderLookupCoversEveryWrittenType)
{
    struct Case {
        const char* name;
        int stored;
        int expected;
    } cases[] = {
        {"MultiSweep", 40, 14}, {"VestrelUnion", -1, 14}, {"LinearSweepWarp", 43, 43}, {"CurveSweep", 42, 42},
        {"CurveSweep", -1, 41}, {"CurveSweep", 4, 41},  {"Point", 2, 1},              {"RootNode", 0, 0},
        {"BlobTreeSO", -1, -1}, {"BlackBox", 39, -1},   {"GenericPoint", -1, -1},      {"PolygonField2D", -1, -1},
        {"Mirror", 46, 46},     {"Mirror", -1, 46},
    };
    // The stored code picks between the CurveSweep variants and is ignored where the name alone
    // decides, as with Point and 2 giving 1. Unknown names and template types give -1, and
    // "RootNode" gives 0.
    for (const Case& c : cases) EXPECT_EQ(CreationCodeForTypeName(c.name, c.stored), c.expected) << c.name;
    // Record types outside the factory's range, and those of codes it does not make, give -1.
    for (auto [type, code] : {std::pair{1006, 6}, {1017, 17}, {1018, 18}, {1040, 14}, {1041, 41}, {1042, 42},
                              {1043, 43}, {1014, 14}, {1046, 46}, {1047, -1}, {1000, 0}, {1005, -1}, {1039, -1}, {999, -1}, {-5, -1}})
        EXPECT_EQ(CreationCodeForRecordType(type), code) << type;
}

TEST(BlobTreeFactory, CreateNodeLinksBothTreesAndTellsTheRootOnce)
{
    Scene scene;
    BlobTreeNodeSceneObject* object = scene.factory->CreateNode(nullptr, SO_MinMaxUnion, -1);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetParent(), scene.RootObject());
    ASSERT_EQ(scene.Root()->GetNumChildren(), 1u);
    EXPECT_EQ(scene.Root()->GetChild(0), object->GetNode());
    // Linking under the root is reported exactly once, naming the new node.
    ASSERT_EQ(scene.listener.calls.size(), 1u);
    EXPECT_EQ(scene.listener.calls[0].first, object->GetNode());

    // Index 0 puts the next one first in both lists.
    BlobTreeNodeSceneObject* first = scene.factory->CreateNode(nullptr, SO_Point, 0);
    EXPECT_EQ(scene.RootObject()->GetChildren().front(), first);
    EXPECT_EQ(scene.Root()->GetChild(0), first->GetNode());
}

TEST(BlobTreeFactory, AParentThatTakesNoChildrenSendsTheChildToTheRoot)
{
    Scene scene;
    BlobTreeNodeSceneObject* point = scene.factory->CreateNode(nullptr, SO_Point, -1);
    BlobTreeNodeSceneObject* child = scene.factory->Create(SO_Cylinder);
    dravvel::DebugLogCapture log;
    // A Point takes no children: the add fails and is logged, and the child ends up last under the
    // root in both trees.
    EXPECT_FALSE(scene.factory->AddChildNode(point, child, 0));
    EXPECT_NE(log.Text().find("takes no children"), std::string::npos);
    EXPECT_EQ(child->GetParent(), scene.RootObject());
    EXPECT_EQ(child->GetNode()->GetParent(), scene.Root());
    EXPECT_EQ(scene.RootObject()->GetChildren().back(), child);
    EXPECT_TRUE(point->GetChildren().empty());
}

TEST(BlobTreeFactory, RefusesLinksThatWouldBreakTheTree)
{
    Scene scene;
    BlobTreeNodeSceneObject* outer = scene.factory->CreateNode(nullptr, SO_SumBlend, -1);
    BlobTreeNodeSceneObject* inner = scene.factory->CreateNode(outer, SO_MinMaxUnion, -1);
    BlobTreeNodeSceneObject* other = scene.factory->CreateNode(nullptr, SO_SumBlend, -1);
    dravvel::DebugLogCapture log;
    // Counts calls so far, so only reports caused below are checked.
    const std::size_t reports = scene.listener.calls.size();

    struct Case {
        BlobTreeNodeSceneObject* parent;
        BlobTreeNodeSceneObject* child;
    } cases[] = {
        {other, inner},            // the child has a parent
        {inner, outer},            // the parent lies inside the child's subtree (outer is linked too)
        {other, scene.RootObject()},  // the root never moves
    };
    // Each refusal must leave the child's parent as it was.
    for (const Case& c : cases) {
        vrkui::SceneObject* parentBefore = c.child->GetParent();
        EXPECT_FALSE(scene.factory->AddChildNode(c.parent, c.child, -1));
        EXPECT_EQ(c.child->GetParent(), parentBefore);
    }
    // A detached subtree still cannot go below itself.
    ASSERT_TRUE(scene.factory->RemoveChildNode(outer));
    EXPECT_FALSE(scene.factory->AddChildNode(inner, outer, -1));
    EXPECT_FALSE(scene.factory->AddChildNode(outer, outer, -1));
    EXPECT_EQ(outer->GetParent(), nullptr);
    EXPECT_EQ(outer->GetNode()->GetParent(), nullptr);
    EXPECT_EQ(inner->GetNode()->GetParent(), outer->GetNode());
    EXPECT_TRUE(other->GetChildren().empty());
    // Only the removal reaches the listener; refusals report nothing.
    EXPECT_EQ(scene.listener.calls.size(), reports + 1);  // the one removal
    EXPECT_NE(log.Text().find("BlobTreeFactory"), std::string::npos);
    // outer is no longer in the scene, so the test deletes it itself.
    delete outer;
}

// Counts the nodes that die, to see that a subtree takes all of them.
int g_deletedNodes = 0;
// The destructor counts, so a test can see how many nodes a deletion destroys.
struct CountedPointNode : vrkbt::PointNode {
    using PointNode::PointNode;
    ~CountedPointNode() override { ++g_deletedNodes; }
};
struct CountedSumBlendNode : vrkbt::SumBlendNode {
    using SumBlendNode::SumBlendNode;
    ~CountedSumBlendNode() override { ++g_deletedNodes; }
};

// Builds a point object around a counted node by hand: binds it to the scene's tree and
// initialises its parameters. It is not linked to any parent.
BlobTreeNodeSceneObject* CountedPoint(Scene& scene, float x)
{
    auto* point = new vrkimplicit::Point(Vector3f(x, 0, 0), 0.5f);
    auto* object = new PointSceneObject(new CountedPointNode(point), point);
    object->SetBlobTree(&scene.tree);
    object->InitializeParameters();
    return object;
}

TEST(BlobTreeNodeSceneObject, DeletingASubtreeFreesEveryNodeAndReportsOnce)
{
    Scene scene;
    auto* op = new vrkimplicit::SumBlend();
    auto* blend = new SumBlendSceneObject(new CountedSumBlendNode(op), op);
    blend->SetBlobTree(&scene.tree);
    blend->InitializeParameters();
    ASSERT_TRUE(scene.factory->AddChildNode(nullptr, blend, -1));
    ASSERT_TRUE(scene.factory->AddChildNode(blend, CountedPoint(scene, 0), -1));
    ASSERT_TRUE(scene.factory->AddChildNode(blend, CountedPoint(scene, 0.6f), -1));
    scene.listener.calls.clear();
    g_deletedNodes = 0;

    // Deleting the blend must destroy its node and both point nodes (3), report once, and leave
    // both trees' root lists empty.
    delete blend;
    EXPECT_EQ(g_deletedNodes, 3);
    ASSERT_EQ(scene.listener.calls.size(), 1u);
    EXPECT_TRUE(scene.RootObject()->GetChildren().empty());
    EXPECT_EQ(scene.Root()->GetNumChildren(), 0u);
}

TEST(BlobTreeSceneObject, TearingDownASceneTellsNoRootListener)
{
    RecordingListener outside;
    {
        Scene scene;
        ASSERT_EQ(scene.tree.GetChildren().size(), 1u);
        EXPECT_EQ(scene.tree.GetChildren()[0], scene.RootObject());
        BuildShape(scene, SO_SumBlend);
        BuildShape(scene, SO_CappedLinearSweep);
        // The extra listener joins just before teardown; destroying the scene must not call it at
        // all.
        scene.Root()->AddListener(&outside);
    }
    EXPECT_TRUE(outside.calls.empty());
}

}  // namespace
