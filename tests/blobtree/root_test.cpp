/*
 * Checks RootNode on its own. A cutting plane caps Value, Gradient and ValueBatch on its front
 * side, and turning it off restores the union's values. Listeners are de-duplicated, called once
 * per change in pointer order, and may remove themselves during a call. Moving the root gives one
 * report instead of one per child. SelectClosestPrimitive ignores the pair it is given. The
 * fixture hangs a radius-20 counting ball under a min/max union root and clears it after each
 * test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "blobtree/blobtree_test_util.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"

using namespace vrkbt;
using blobtree_test::BallNode;
using blobtree_test::CountingBall;
using blobtree_test::RecordingListener;
using Wml::AxisAlignedBox3f;
using Wml::Vector3f;

namespace {

// A root over one big ball, so the union is close to 1 around the origin.
struct RootFixture : ::testing::Test {
    vrkimplicit::MinMaxUnion unionOp;
    RootNode root{&unionOp};
    CountingBall ballField{Vector3f(0, 0, 0), 20.0f};
    BallNode ball{&ballField};

    void SetUp() override { root.AddChild(&ball); }
    void TearDown() override { root.ClearChildren(); }
};

// Removes itself while being told of a change.
struct SelfRemovingListener : RootNodeListener {
    // Must be set before any change reaches the listener, since the callback uses it to remove
    // itself.
    RootNode* root = nullptr;
    int calls = 0;
    void OnBlobTreeModified(BlobTreeNode*, const AxisAlignedBox3f&) override
    {
        ++calls;
        // Removes itself from inside the notification loop; the
        // ListenerMayRemoveItselfWhileNotified test needs the listener registered after it to
        // still be called.
        root->RemoveListener(this);
    }
};

}  // namespace

// GetCuttingPlane returns false on a fresh root but still overwrites the passed frame, which
// started at (1, 2, 3), with the identity frame at the origin. Caching is off, yet a cache object
// already exists.
TEST_F(RootFixture, NewRootHasNoCuttingPlaneAndNoOwnCaching)
{
    vrkimplicit::MinMaxUnion u;
    RootNode fresh(&u);
    Wml::Frame3f plane(Vector3f(1, 2, 3));
    EXPECT_FALSE(fresh.GetCuttingPlane(plane));
    EXPECT_EQ(plane.Origin(), Vector3f::ZERO);
    EXPECT_TRUE(plane.GetRotation() == Wml::Matrix3f::IDENTITY);
    EXPECT_FALSE(fresh.IsCachingEnabled());
    EXPECT_NE(fresh.GetCache(), nullptr);
    EXPECT_EQ(fresh.GetType(), BlobTreeNode::Root);
    EXPECT_EQ(fresh.GetUnion(), &u);
}

TEST_F(RootFixture, CuttingPlaneLimitsValuesInFrontOfThePlane)
{
    struct Case {
        float z;
        float expected;  // negative: the union's own value
    };
    // 0.55 squared is 0.3025, 1 - 0.3025 = 0.6975, and 0.6975 cubed gives about 0.339.
    const float limitAt01 = std::pow(1.0f - 0.55f * 0.55f, 3.0f);  // ~0.339
    const Case cases[] = {{-1.0f, -1}, {0.0f, -1}, {0.1f, limitAt01}, {0.55f, 0.0f}, {0.7f, 0.0f}, {3.0f, 0.0f}};
    // Uses the default plane, through the origin facing +Z. Points with z <= 0 keep the union's
    // value, and points with z >= 0.55 give 0.
    root.EnableCuttingPlane(true);
    for (const Case& c : cases) {
        const float unionValue = unionOp.Value(0.2f, 0, c.z);
        const float v = root.Value(0.2f, 0, c.z);
        EXPECT_NEAR(v, c.expected < 0 ? unionValue : c.expected, 1e-5f) << "z = " << c.z;

        // gv starts at -1, so a match with v shows Gradient wrote the value through the pointer.
        float gx, gy, gz, gv = -1;
        root.Gradient(0.2f, 0, c.z, gx, gy, gz, &gv);
        EXPECT_NEAR(gv, v, 1e-5f);
        if (c.z > 0) {
            // Along the plane's normal, as steep as the cap's values fall.
            EXPECT_EQ(gx, 0.0f);
            EXPECT_LT(gz, 0.0f);
            // Where the cap is positive, gz must match a central difference with step 1e-3 to
            // within 1e-2.
            if (c.expected > 0.0f) {
                const float h = 1e-3f;
                EXPECT_NEAR(gz, (root.Value(0.2f, 0, c.z + h) - root.Value(0.2f, 0, c.z - h)) / (2 * h), 1e-2f);
            }
        }
        Vector3f p(0.2f, 0, c.z);
        float batch = -1;
        // A batch of one point must give the same value as Value at that point.
        root.ValueBatch(&p, &batch, 1);
        EXPECT_NEAR(batch, v, 1e-6f);
    }
    EXPECT_LT(root.Value(0, 0, 0.1f), 0.34f);
    // The visible surface sits just beyond the plane.
    EXPECT_GT(root.Value(0, 0, 0.004f), 0.5f);
    // So the 0.5 level lies between z = 0.004 and z = 0.0045.
    EXPECT_LT(root.Value(0, 0, 0.0045f), 0.5f);
}

TEST_F(RootFixture, CuttingPlaneFollowsItsFrameAndDisablingRestoresValues)
{
    // The plane through (0, 0, 1) with its Z axis turned to -X: cuts x < 0 there.
    Wml::Frame3f plane(Vector3f(0, 0, 1), Vector3f(-1, 0, 0));
    // The frame is set before the plane is enabled; the value checks below depend only on both
    // having happened.
    root.SetCuttingPlane(plane);
    root.EnableCuttingPlane(true);
    const float before = unionOp.Value(-0.6f, 0, 0);
    // (-0.6, 0, 0) lies on the cut side and must read exactly 0, while (0.6, 0, 5) on the other
    // side keeps the union's exact value.
    EXPECT_EQ(root.Value(-0.6f, 0, 0), 0.0f);
    EXPECT_EQ(root.Value(0.6f, 0, 5), unionOp.Value(0.6f, 0, 5));
    root.EnableCuttingPlane(false);
    EXPECT_EQ(root.Value(-0.6f, 0, 0), before);
    Wml::Frame3f out;
    // While disabled, GetCuttingPlane returns false but still hands back the stored frame.
    EXPECT_FALSE(root.GetCuttingPlane(out));
    EXPECT_EQ(out.Origin(), Vector3f(0, 0, 1));
}

// Adding listeners[1] twice and removing nullptr must change nothing. Each change then reaches
// every listener once with the same region.
TEST_F(RootFixture, ListenersHearEachChangeOnceInPointerOrder)
{
    RecordingListener listeners[2];
    struct OrderListener : RootNodeListener {
        // Each OrderListener pushes its own address into this shared vector, so the vector records
        // the order of calls.
        std::vector<const void*>* order;
        void OnBlobTreeModified(BlobTreeNode*, const AxisAlignedBox3f&) override { order->push_back(this); }
    };
    std::vector<const void*> order;
    OrderListener ordered[3];
    for (auto& l : ordered) {
        l.order = &order;
        root.AddListener(&l);
    }
    root.AddListener(&listeners[0]);
    root.AddListener(&listeners[1]);
    root.AddListener(&listeners[1]);  // twice: no effect
    root.RemoveListener(nullptr);

    ball.Translate(Vector3f(1, 0, 0), true);
    for (auto& l : listeners) {
        ASSERT_EQ(l.calls.size(), 1u);
        EXPECT_EQ(l.calls[0].first, &ball);
        EXPECT_TRUE(l.calls[0].second == listeners[0].calls[0].second);
    }
    ASSERT_EQ(order.size(), 3u);
    // A sorted vector of addresses means the listeners were called in ascending pointer order.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

    for (auto& l : ordered) root.RemoveListener(&l);
    root.RemoveListener(&listeners[0]);
    // Only listeners[1] is still registered, so only its count grows to 2.
    ball.Translate(Vector3f(1, 0, 0), true);
    EXPECT_EQ(listeners[0].calls.size(), 1u);
    EXPECT_EQ(listeners[1].calls.size(), 2u);
    root.RemoveListener(&listeners[1]);
}

// Neither setting the cutting plane nor enabling it raises any listener report.
TEST_F(RootFixture, CuttingPlaneChangesNotifyNobody)
{
    RecordingListener listener;
    root.AddListener(&listener);
    root.SetCuttingPlane(Wml::Frame3f(Vector3f(1, 1, 1)));
    root.EnableCuttingPlane(true);
    EXPECT_TRUE(listener.calls.empty());
    root.RemoveListener(&listener);
}

// Translating the root moves every child; other's centre goes from (3, 0, 0) to (3, 1, 0).
// Listeners get one report, naming the root.
TEST_F(RootFixture, MovingTheRootIsOneChangeNotOnePerChild)
{
    CountingBall otherField(Vector3f(3, 0, 0), 1);
    BallNode other(&otherField);
    root.AddChild(&other);
    RecordingListener listener;
    root.AddListener(&listener);
    // The children's own reports arrive while the root's suppress flag is set.
    root.Translate(Vector3f(0, 1, 0), true);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, &root);
    EXPECT_EQ(otherField.center, Vector3f(3, 1, 0));
    root.RemoveListener(&listener);
    root.RemoveChild(&other);
}

// The self-removing listener hears only the first move, while the listener added after it hears
// both.
TEST_F(RootFixture, ListenerMayRemoveItselfWhileNotified)
{
    SelfRemovingListener self;
    self.root = &root;
    RecordingListener after;
    root.AddListener(&self);
    root.AddListener(&after);
    ball.Translate(Vector3f(0, 0, 1), true);
    ball.Translate(Vector3f(0, 0, 1), true);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(after.calls.size(), 2u);
    root.RemoveListener(&after);
}

TEST_F(RootFixture, SelectClosestPrimitiveIgnoresTheCallersPair)
{
    BlobTreeNode* found = &root;
    float value = 0.5f;  // would beat every leaf if it were kept
    // Whatever found and value hold on entry, the search starts fresh and returns the ball along
    // with its own field value at (0, 0, 10).
    root.SelectClosestPrimitive(Vector3f(0, 0, 10), &found, value);
    EXPECT_EQ(found, &ball);
    EXPECT_NEAR(value, ballField.Value(0, 0, 10), 1e-6f);
    // At the ball's centre its value is exactly 1, no nearer 0.5 than the start value 0.
    root.SelectClosestPrimitive(Vector3f(0, 0, 0), &found, value);
    EXPECT_EQ(found, nullptr);
}
