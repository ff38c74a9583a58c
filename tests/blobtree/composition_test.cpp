/*
 * Tests for composition nodes and the root that holds notifications. Each test builds a small tree
 * in a Scene, whose blends and balls hang below a root over a min/max union. Every node keeps its
 * operator's child list in the same order as its own. A change in a leaf travels up to the root,
 * which passes one node and one region to a RecordingListener. Caching tests switch the global
 * FieldCacheManager and count ball evaluations to see which cached samples survive an edit.
 */
#include <gtest/gtest.h>

#include <memory>

#include "blobtree/blobtree_test_util.h"
#include "debuglog/DebugLog.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"

using namespace vrkbt;
using blobtree_test::BallNode;
using blobtree_test::BoxEquals;
using blobtree_test::CacheDefaultsGuard;
using blobtree_test::CountingBall;
using blobtree_test::RecordingListener;
using Wml::AxisAlignedBox3f;
using Wml::Vector3f;

namespace {

// Owns fields and nodes for one test, as the application's scene objects would.
struct Scene {
    // Nodes hold raw pointers into these fields, so every field must still exist while any node is
    // destroyed; the destructor empties nodes explicitly for that reason.
    std::vector<std::unique_ptr<vrkimplicit::ScalarField>> fields;
    std::vector<std::unique_ptr<BlobTreeNode>> nodes;
    RootNode* root = nullptr;

    Scene()
    {
        // The root's operator is pushed into fields first and the root into nodes first, so the
        // root is the last node popped.
        auto* u = new vrkimplicit::MinMaxUnion();
        fields.emplace_back(u);
        root = new RootNode(u);
        nodes.emplace_back(root);
    }
    ~Scene()
    {
        // Nodes before fields, parents (created first) last.
        while (!nodes.empty()) nodes.pop_back();
    }
    // With no parent the ball stays detached, as the stranger below does; index goes unchanged to
    // AddChild, and -1 appends.
    BallNode* Ball(const Vector3f& c, float r, CompositionNode* parent = nullptr, int index = -1)
    {
        auto* f = new CountingBall(c, r);
        fields.emplace_back(f);
        auto* n = new BallNode(f);
        nodes.emplace_back(n);
        if (parent) parent->AddChild(n, index);
        return n;
    }
    // Always appends, so nested blends come out in the order they are made.
    SumBlendNode* Blend(CompositionNode* parent)
    {
        auto* f = new vrkimplicit::SumBlend();
        fields.emplace_back(f);
        auto* n = new SumBlendNode(f);
        nodes.emplace_back(n);
        if (parent) parent->AddChild(n);
        return n;
    }
};

}  // namespace

// With no children the origin is zero and the bounds are the operator's own; a new node caches by
// default, with an AdaptiveGrid cache.
TEST(CompositionNode, EmptyNodeHasZeroCenterAndOperatorBounds)
{
    vrkimplicit::SumBlend op;
    SumBlendNode node(&op);
    Wml::Frame3f frame;
    node.GetFrame(frame);
    EXPECT_EQ(frame.Origin(), Vector3f::ZERO);
    AxisAlignedBox3f mine, ops;
    node.FieldBounds(mine);
    op.FieldBounds(ops);
    EXPECT_TRUE(mine == ops);
    EXPECT_TRUE(node.IsCachingEnabled());
    ASSERT_NE(node.GetCache(), nullptr);
    EXPECT_EQ(node.GetCache()->GetCacheType(), AdaptiveGrid);
}

TEST(CompositionNode, AddChildIndexRulesKeepNodeAndOperatorInStep)
{
    struct Case {
        int index;
        unsigned expectedPosition;
    };
    // Two children exist already.
    const Case cases[] = {{-1, 2}, {2, 2}, {3, 2}, {100, 2}, {-7, 2}, {0, 0}, {1, 1}};
    for (const Case& c : cases) {
        // A fresh scene for each case, so that earlier insertions cannot shift positions.
        Scene s;
        SumBlendNode* blend = s.Blend(s.root);
        s.Ball(Vector3f(0, 0, 0), 1, blend);
        s.Ball(Vector3f(1, 0, 0), 1, blend);
        BallNode* added = s.Ball(Vector3f(2, 0, 0), 1, blend, c.index);
        SCOPED_TRACE(c.index);
        ASSERT_EQ(blend->GetNumChildren(), 3u);
        EXPECT_EQ(blend->GetChild(c.expectedPosition), added);
        EXPECT_EQ(added->GetParent(), blend);
        // After any insertion, the operator's children must sit in the same slots as the node's.
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(blend->GetOperator()->GetChild(i), blend->GetChild(i));
    }
}

// Null, the node itself and any ancestor would each form a broken tree or a cycle, so every one is
// refused without touching the operator or outer's parent, and the refusal is logged.
TEST(CompositionNode, AddChildRefusesNullAndCycles)
{
    Scene s;
    SumBlendNode* outer = s.Blend(s.root);
    SumBlendNode* inner = s.Blend(outer);
    // The capture must exist before the refused calls so that their log text is collected.
    dravvel::DebugLogCapture capture;
    inner->AddChild(nullptr);
    inner->AddChild(inner);
    inner->AddChild(outer);
    inner->AddChild(s.root);
    EXPECT_EQ(inner->GetNumChildren(), 0u);
    EXPECT_EQ(inner->GetOperator()->GetNumChildren(), 0u);
    EXPECT_EQ(outer->GetParent(), s.root);
    EXPECT_NE(capture.Text().find("CompositionNode::AddChild"), std::string::npos);
}

TEST(CompositionNode, CenterIsMeanOfChildOriginsAndBoundsFollowChildren)
{
    Scene s;
    SumBlendNode* blend = s.Blend(s.root);
    s.Ball(Vector3f(0, 0, 0), 1, blend);
    s.Ball(Vector3f(2, 4, 0), 1, blend);
    Wml::Frame3f frame;
    blend->GetFrame(frame);
    // The mean of (0,0,0) and (2,4,0) is (1,2,0).
    EXPECT_EQ(frame.Origin(), Vector3f(1, 2, 0));
    AxisAlignedBox3f box;
    blend->FieldBounds(box);
    // Radius-1 balls at x 0 and 2, y 0 and 4 give x -1..3, y -1..5, z -1..1.
    EXPECT_TRUE(BoxEquals(box, AxisAlignedBox3f(-1, 3, -1, 5, -1, 1)));
}

// The center is summed when asked: it follows children that move, come and go, also when
// nobody asked between two changes.
TEST(CompositionNode, TheCenterFollowsMovesAdditionsAndRemovals)
{
    Scene s;
    SumBlendNode* blend = s.Blend(s.root);
    BallNode* a = s.Ball(Vector3f(0, 0, 0), 1, blend);
    BallNode* b = s.Ball(Vector3f(2, 4, 0), 1, blend);
    const auto center = [blend] {
        Wml::Frame3f frame;
        blend->GetFrame(frame);
        return frame.Origin();
    };
    EXPECT_EQ(center(), Vector3f(1, 2, 0));
    // The true flag makes these moves relative; a goes to (2,0,0) and b to (2,4,6), so the mean is
    // (2,2,3).
    a->Translate(Vector3f(2, 0, 0), true);
    b->Translate(Vector3f(0, 0, 6), true);
    EXPECT_EQ(center(), Vector3f(2, 2, 3));
    BallNode* c = s.Ball(Vector3f(5, -4, 3), 1, blend);
    // Adding (5,-4,3) gives ((2+2+5)/3, (0+4-4)/3, (0+6+3)/3) = (3,0,3).
    EXPECT_EQ(center(), Vector3f(3, 0, 3));
    blend->RemoveChild(c);
    EXPECT_EQ(center(), Vector3f(2, 2, 3));
    // An absolute move puts the center where it is asked to be, from a center not yet summed.
    a->Translate(Vector3f(-2, 0, 0), true);
    // False makes the move absolute; it is made right after a child moved and before any center
    // was read.
    blend->Translate(Vector3f(10, 0, 0), false);
    EXPECT_EQ(center(), Vector3f(10, 0, 0));
}

// A change reported from below refreshes only the bounds on its path; every other child's
// stored bounds stay right, and the wide union finds the moved leaf at its new place.
TEST(CompositionNode, ALeafMovedDeepInAWideTreeIsFoundAtItsNewPlace)
{
    Scene s;
    std::vector<BallNode*> balls;
    SumBlendNode* blend = s.Blend(s.root);
    // Thirty radius-0.5 balls at x = 0..29; odd indices go under the blend and even ones straight
    // under the root.
    for (int i = 0; i < 30; ++i) balls.push_back(s.Ball(Vector3f(float(i), 0, 0), 0.5f, i % 2 ? static_cast<CompositionNode*>(blend) : s.root));
    BallNode* moved = balls[7];  // under the blend
    moved->Translate(Vector3f(0, 9, 0), true);
    // The stored bounds at both levels must equal bounds computed afresh after the move.
    for (CompositionNode* node : {static_cast<CompositionNode*>(blend), static_cast<CompositionNode*>(s.root)}) {
        AxisAlignedBox3f stored, fresh;
        node->GetOperator()->StoredFieldBounds(stored);
        node->GetOperator()->FieldBounds(fresh);
        EXPECT_TRUE(BoxEquals(stored, fresh));
    }
    EXPECT_GT(s.root->Value(7, 9, 0), 0.5f);
    // The old place reads exactly zero, because the neighbours at x 6 and 8 are a full unit away,
    // past their 0.5 radius.
    EXPECT_EQ(s.root->Value(7, 0, 0), 0.0f);
    EXPECT_GT(s.root->Value(12, 0, 0), 0.5f);  // an untouched leaf of the root
}

TEST(RootNode, HeldNotificationsAreToldOnceAtTheLastRelease)
{
    Scene s;
    RecordingListener listener;
    s.root->AddListener(&listener);
    // Holds nest: two holds here need two releases before anything is told.
    s.root->HoldNotifications();
    BallNode* a = s.Ball(Vector3f(0, 0, 0), 1, s.root);
    s.root->HoldNotifications();
    a->Translate(Vector3f(1, 0, 0), true);
    s.root->ReleaseNotifications();
    EXPECT_TRUE(listener.calls.empty());
    AxisAlignedBox3f bounds;
    s.root->FieldBounds(bounds);
    // The ball moved from the origin to x 1, so x spans 0..2 even while notifications are held.
    EXPECT_TRUE(BoxEquals(bounds, AxisAlignedBox3f(0, 2, -1, 1, -1, 1)));  // kept current meanwhile
    s.root->ReleaseNotifications();
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, a);  // one node changed
    // Only a changed, so a is named; the region joins its start box, x -1..1, with its end box,
    // 0..2.
    EXPECT_TRUE(BoxEquals(listener.calls[0].second, AxisAlignedBox3f(-1, 2, -1, 1, -1, 1)));

    listener.calls.clear();
    s.root->HoldNotifications();
    s.Ball(Vector3f(5, 0, 0), 1, s.root);
    a->Translate(Vector3f(-1, 0, 0), true);
    s.root->ReleaseNotifications();
    s.root->ReleaseNotifications();  // unbalanced: nothing more
    ASSERT_EQ(listener.calls.size(), 1u);
    // Two nodes changed, the new ball at x 5 and a, so the root is named; the region joins a's
    // boxes with the new ball's 4..6, giving -1..6.
    EXPECT_EQ(listener.calls[0].first, s.root);  // several changed
    EXPECT_TRUE(BoxEquals(listener.calls[0].second, AxisAlignedBox3f(-1, 6, -1, 1, -1, 1)));
    s.root->HoldNotifications();
    s.root->ReleaseNotifications();  // nothing changed: nothing told
    EXPECT_EQ(listener.calls.size(), 1u);
    s.root->RemoveListener(&listener);
}

TEST(CompositionNode, RemoveChildDetachesAndReportsEvenForStrangers)
{
    Scene s;
    RecordingListener listener;
    s.root->AddListener(&listener);
    SumBlendNode* blend = s.Blend(s.root);
    BallNode* a = s.Ball(Vector3f(0, 0, 0), 1, blend);
    BallNode* b = s.Ball(Vector3f(3, 0, 0), 1, blend);
    // Created with no parent, so it was never a child of blend.
    BallNode* stranger = s.Ball(Vector3f(9, 0, 0), 1);

    listener.calls.clear();
    blend->RemoveChild(a);
    ASSERT_EQ(blend->GetNumChildren(), 1u);
    EXPECT_EQ(blend->GetChild(0), b);
    EXPECT_EQ(blend->GetOperator()->GetNumChildren(), 1u);
    EXPECT_EQ(a->GetParent(), nullptr);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, a);
    // The blend shrank from 5 to 2 wide, so its cache took a new lattice and dropped every
    // sample: the region is everywhere the blend was, not only the removed child's box.
    EXPECT_TRUE(BoxEquals(listener.calls[0].second, AxisAlignedBox3f(-1, 4, -1, 1, -1, 1)));

    listener.calls.clear();
    // Removing a node that is not a child leaves blend unchanged, yet one notification still names
    // that node.
    blend->RemoveChild(stranger);
    EXPECT_EQ(blend->GetNumChildren(), 1u);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, stranger);

    // Edits of a detached leaf no longer reach the tree.
    listener.calls.clear();
    a->SetRadius(2);
    EXPECT_TRUE(listener.calls.empty());
    // Expected to return quietly on null.
    blend->RemoveChild(nullptr);
    s.root->RemoveListener(&listener);
}

TEST(CompositionNode, ClearChildrenReportsTheBoundsItHad)
{
    Scene s;
    RecordingListener listener;
    s.root->AddListener(&listener);
    SumBlendNode* blend = s.Blend(s.root);
    s.Ball(Vector3f(0, 0, 0), 1, blend);
    s.Ball(Vector3f(4, 0, 0), 1, blend);
    AxisAlignedBox3f before;
    // Balls at x 0 and 4 give -1..5; this is the region the clear must report.
    blend->FieldBounds(before);

    listener.calls.clear();
    blend->ClearChildren();
    EXPECT_EQ(blend->GetNumChildren(), 0u);
    EXPECT_EQ(blend->GetOperator()->GetNumChildren(), 0u);
    ASSERT_EQ(listener.calls.size(), 1u);
    // The cleared node names itself, not any of its former children.
    EXPECT_EQ(listener.calls[0].first, blend);
    EXPECT_TRUE(listener.calls[0].second == before);

    // Clearing the root itself still reaches the listeners.
    listener.calls.clear();
    s.root->ClearChildren();
    EXPECT_EQ(listener.calls.size(), 1u);
    s.root->RemoveListener(&listener);
}

TEST(CompositionNode, LeafChangeReachesRootWithLeafAndUnionOfBounds)
{
    Scene s;
    RecordingListener listener;
    s.root->AddListener(&listener);
    SumBlendNode* a = s.Blend(s.root);
    SumBlendNode* b = s.Blend(a);
    // A chain three blends deep, so the change has to climb through every level.
    SumBlendNode* c = s.Blend(b);
    BallNode* leaf = s.Ball(Vector3f(0, 0, 0), 1, c);
    s.Ball(Vector3f(5, 0, 0), 1, c);

    listener.calls.clear();
    leaf->Translate(Vector3f(0.5f, 0, 0), true);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, leaf);
    // The region joins the leaf's old box, x -1..1, with its new one, -0.5..1.5, and leaves out
    // the sibling at x 5.
    EXPECT_TRUE(BoxEquals(listener.calls[0].second, AxisAlignedBox3f(-1, 1.5f, -1, 1, -1, 1)));
    s.root->RemoveListener(&listener);
}

TEST(CompositionNode, CachesOnTheWayDropExactlyTheChangedRegion)
{
    CacheDefaultsGuard guard;
    FieldCacheManager::Get().EnableCaching(true);
    Scene s;
    SumBlendNode* a = s.Blend(s.root);
    SumBlendNode* b = s.Blend(a);
    BallNode* edited = s.Ball(Vector3f(0, 0, 0), 1, b);
    BallNode* far = s.Ball(Vector3f(6, 0, 0), 1, b);

    const Vector3f nearPoint(0.2f, 0.1f, 0), farPoint(6.1f, 0.2f, 0);
    // These first queries fill the caches at both points before the edit.
    s.root->Value(nearPoint.X(), nearPoint.Y(), nearPoint.Z());
    s.root->Value(farPoint.X(), farPoint.Y(), farPoint.Z());

    // The old and new radius give a changed region of about x -1.2..1.2, and the far point at x
    // 6.1 lies outside it.
    edited->SetRadius(1.2f);
    // Counts are taken after the edit, so they measure only the queries that follow.
    const long farBefore = far->Ball()->evaluations, nearBefore = edited->Ball()->evaluations;
    const float farValue = s.root->Value(farPoint.X(), farPoint.Y(), farPoint.Z());
    const float nearValue = s.root->Value(nearPoint.X(), nearPoint.Y(), nearPoint.Z());
    EXPECT_EQ(far->Ball()->evaluations, farBefore) << "samples outside the region were dropped";
    EXPECT_GT(edited->Ball()->evaluations, nearBefore) << "samples inside the region were kept";

    FieldCacheManager::Get().EnableCaching(false);
    // With caching off both values are computed directly, and cached answers must agree within
    // 0.01.
    EXPECT_NEAR(nearValue, s.root->Value(nearPoint.X(), nearPoint.Y(), nearPoint.Z()), 0.01f);
    EXPECT_NEAR(farValue, s.root->Value(farPoint.X(), farPoint.Y(), farPoint.Z()), 0.01f);
}

TEST(CompositionNode, TranslatingACompositionSendsOneNotification)
{
    Scene s;
    RecordingListener listener;
    s.root->AddListener(&listener);
    SumBlendNode* outer = s.Blend(s.root);
    SumBlendNode* inner = s.Blend(outer);
    s.Ball(Vector3f(0, 0, 0), 1, inner);
    s.Ball(Vector3f(2, 0, 0), 1, inner);
    s.Ball(Vector3f(0, 3, 0), 1, outer);

    listener.calls.clear();
    // All three leaves move under inner, yet only one notification goes out, naming inner.
    inner->Translate(Vector3f(0, 0, 2), true);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, inner);
    // Where it was and where it is.
    EXPECT_TRUE(BoxEquals(listener.calls[0].second, AxisAlignedBox3f(-1, 3, -1, 1, -1, 3)));
    Wml::Frame3f cacheFrame;
    inner->GetCache()->GetFrame(cacheFrame);
    // Inner's center (1,0,0) moves to (1,0,2), and its cache frame is expected to move with it.
    EXPECT_EQ(cacheFrame.Origin().Z(), 2.0f);
    s.root->RemoveListener(&listener);
}

TEST(CompositionNode, AbsoluteTranslationMovesTheCenterToVAndKeepsTheArrangement)
{
    Scene s;
    SumBlendNode* blend = s.Blend(s.root);
    BallNode* a = s.Ball(Vector3f(0, 0, 0), 1, blend);
    BallNode* b = s.Ball(Vector3f(2, 0, 0), 1, blend);
    blend->Translate(Vector3f(5, 5, 5), false);
    Wml::Frame3f frame;
    blend->GetFrame(frame);
    // The center starts at (1,0,0); an absolute move puts it at (5,5,5) while the children keep
    // their (2,0,0) offset.
    EXPECT_NEAR((frame.Origin() - Vector3f(5, 5, 5)).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR((b->Ball()->center - a->Ball()->center - Vector3f(2, 0, 0)).Length(), 0.0f, 1e-5f);
}

TEST(CompositionNode, RotationTurnsChildrenAboutTheCenter)
{
    Scene s;
    RecordingListener listener;
    s.root->AddListener(&listener);
    SumBlendNode* blend = s.Blend(s.root);
    BallNode* a = s.Ball(Vector3f(1, 0, 0), 1, blend);
    BallNode* b = s.Ball(Vector3f(3, 0, 0), 1, blend);
    listener.calls.clear();
    // Turning a quarter about Z maps the offsets (-1,0) and (1,0) around the center (2,0,0) to
    // (0,-1) and (0,1).
    blend->Rotate(Wml::Matrix3f(Vector3f::UNIT_Z, Wml::Mathf::HALF_PI));
    EXPECT_NEAR((a->Ball()->center - Vector3f(2, -1, 0)).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR((b->Ball()->center - Vector3f(2, 1, 0)).Length(), 0.0f, 1e-5f);
    EXPECT_EQ(listener.calls.size(), 1u);
    s.root->RemoveListener(&listener);
}

TEST(CompositionNode, CachedNodeIsZeroJustOutsideItsStoredBounds)
{
    CacheDefaultsGuard guard;
    FieldCacheManager::Get().EnableCaching(true);
    Scene s;
    SumBlendNode* blend = s.Blend(s.root);
    BallNode* ball = s.Ball(Vector3f(0, 0, 0), 1, blend);
    // Changed behind the node's back: the operator's field now reaches past the stored bounds.
    ball->Ball()->radius = 2.0f;
    blend->GetOperator()->UpdateChildBounds();
    const Vector3f p(1.05f, 0, 0);
    // The operator's field now reaches x 1.05, just past the stored box.
    ASSERT_GT(blend->GetOperator()->Value(p.X(), p.Y(), p.Z()), 0.0f);
    EXPECT_EQ(blend->Value(p.X(), p.Y(), p.Z()), 0.0f);
    float gx = 1, gy = 1, gz = 1, v = 1;
    // The outputs start at 1 so the test can see them overwritten with zero.
    blend->Gradient(p.X(), p.Y(), p.Z(), gx, gy, gz, &v);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(gx, 0.0f);
    // With caching off globally the node answers the operator's value.
    FieldCacheManager::Get().EnableCaching(false);
    EXPECT_GT(blend->Value(p.X(), p.Y(), p.Z()), 0.0f);
}

TEST(CompositionNode, SelectClosestPrimitivePicksTheLeafNearestTheIsoValue)
{
    Scene s;
    SumBlendNode* blend = s.Blend(s.root);
    BallNode* a = s.Ball(Vector3f(0, 0, 0), 1, blend);
    BallNode* b = s.Ball(Vector3f(0.5f, 0, 0), 1, s.root);
    struct Case {
        Vector3f p;
        BlobTreeNode* expected;
    };
    // a: 1 at the origin, b: 0.5 about 0.454 from its centre.
    const Case cases[] = {
        {Vector3f(0.05f, 0, 0), b},     // a ~1, b ~0.6
        {Vector3f(-0.45f, 0, 0), a},    // a ~0.5, b ~0.1
        {Vector3f(10, 0, 0), nullptr},  // both 0
        {Vector3f(1.45f, 0, 0), b},     // a 0, b small but above 0
    };
    for (const Case& c : cases) {
        // Non-null seeds that each call must overwrite; the case at x 10 expects null to replace
        // them.
        BlobTreeNode* found = reinterpret_cast<BlobTreeNode*>(0x1);
        float value = 0.3f;
        s.root->SelectClosestPrimitive(c.p, &found, value);
        EXPECT_EQ(found, c.expected) << c.p.X();
    }
    // Ties keep the earlier leaf; a leaf at exactly 1 is never picked from (null, 0).
    BallNode* twin = s.Ball(Vector3f(0, 0, 0), 1, blend);
    BlobTreeNode* found = nullptr;
    float value = 0;
    s.root->SelectClosestPrimitive(Vector3f(-0.45f, 0, 0), &found, value);
    EXPECT_EQ(found, a);
    (void)twin;
    // found and value are carried over from the call above; at the origin a and the twin read 1,
    // and b, at distance 0.5, reads a little under 0.5.
    s.root->SelectClosestPrimitive(Vector3f(0, 0, 0), &found, value);
    EXPECT_EQ(found, b);
}

TEST(CompositionNode, CopySharesChildrenButOwnsItsCache)
{
    Scene s;
    SumBlendNode* blend = s.Blend(s.root);
    s.Ball(Vector3f(0, 0, 0), 1, blend);
    const std::size_t cachesBefore = FieldCacheManager::Get().GetCaches().size();
    {
        // The copy gets its own cache, registered with the manager, and drops it when it goes out
        // of scope.
        SumBlendNode copy(*blend);
        EXPECT_EQ(copy.GetNumChildren(), 1u);
        EXPECT_EQ(copy.GetChild(0), blend->GetChild(0));
        EXPECT_EQ(copy.GetSumBlend(), blend->GetSumBlend());
        EXPECT_NE(copy.GetCache(), blend->GetCache());
        EXPECT_EQ(copy.GetParent(), s.root);
        EXPECT_EQ(FieldCacheManager::Get().GetCaches().size(), cachesBefore + 1);
    }
    EXPECT_EQ(FieldCacheManager::Get().GetCaches().size(), cachesBefore);
    {
        vrkimplicit::SumBlend otherOp;
        SumBlendNode assigned(&otherOp);
        FieldCache* own = assigned.GetCache();
        // Assignment takes the operator and the children but keeps the cache the target already
        // had.
        assigned = *blend;
        EXPECT_EQ(assigned.GetCache(), own);
        EXPECT_EQ(assigned.GetSumBlend(), blend->GetSumBlend());
        EXPECT_EQ(assigned.GetNumChildren(), 1u);
    }
    // The original's cache survived the copies' destruction.
    EXPECT_GT(s.root->Value(0.1f, 0, 0), 0.9f);
}

#ifdef NDEBUG
// Compiled only when NDEBUG is defined; calling the leaf's handler directly must leave it with no
// parent.
TEST(BlobTreeNode, LeafOnChildModifiedDoesNothingInRelease)
{
    CountingBall f(Vector3f(0, 0, 0), 1);
    BallNode leaf(&f);
    leaf.OnChildModified(&leaf, AxisAlignedBox3f(Vector3f(0, 0, 0), 1));
    EXPECT_EQ(leaf.GetParent(), nullptr);
}
#endif

TEST(BlobTreeNode, NodeWithoutFieldIsZeroAndEmpty)
{
    // A Point node with no field must read zero, have empty bounds, and let Translate run without
    // anything to move.
    BlobTreeNode node(BlobTreeNode::Point, nullptr);
    EXPECT_EQ(node.Value(0, 0, 0), 0.0f);
    AxisAlignedBox3f box;
    node.FieldBounds(box);
    EXPECT_TRUE(box.IsEmpty());
    node.Translate(Vector3f(1, 1, 1), true);
}
