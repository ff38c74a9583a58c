/*
 * Checks each BlobTree node class against the implicit field it wraps. The checks cover each
 * class's type, composition flag and accessors. Edits made through a node must reach the root's
 * listeners as one report naming that node and the region that changed. Operator edits must drop
 * cached samples, so later cached evaluations agree with uncached ones. Most tests hang their node
 * under the fixture's sum blend so reports travel up to the root's RecordingListener, and they
 * detach the node again before the fixture clears the tree.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "blobtree/blobtree_test_util.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/BezierCurve.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/CurveSweep.h"
#include "vrkimplicit/Cylinder.h"
#include "vrkimplicit/DiscreteLinearSweep.h"
#include "vrkimplicit/DiscreteRevolution.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrkimplicit/FastQuadricPointSet.h"
#include "vrkimplicit/InterpolatingLinearSweep.h"
#include "vrkimplicit/Point.h"
#include "vrkimplicit/PolyLinePrimitive.h"
#include "vrkimplicit/WarpOperators.h"

using namespace vrkbt;
using blobtree_test::BallNode;
using blobtree_test::BoxEquals;
using blobtree_test::CacheDefaultsGuard;
using blobtree_test::CountingBall;
using blobtree_test::RecordingListener;
using Wml::AxisAlignedBox3f;
using Wml::Frame3f;
using Wml::Matrix3f;
using Wml::Vector3f;

namespace {

// Fills a default box through FieldBounds; the tests use the result as the region a listener
// report must match.
AxisAlignedBox3f BoundsOf(vrkimplicit::ScalarField& f)
{
    AxisAlignedBox3f box;
    f.FieldBounds(box);
    return box;
}

// A root with a sum blend under it, to which each test hangs its node.
struct TreeFixture : ::testing::Test {
    // The operators are declared before the nodes that take their addresses, so each is
    // constructed before its node.
    vrkimplicit::MinMaxUnion unionOp;
    RootNode root{&unionOp};
    vrkimplicit::SumBlend blendOp;
    SumBlendNode blend{&blendOp};
    RecordingListener listener;

    // Any report raised by a node under blend reaches listener through the root.
    void SetUp() override
    {
        root.AddChild(&blend);
        root.AddListener(&listener);
    }
    // Undoes SetUp: the listener is unregistered first, then blend's children are cleared before
    // blend itself is detached from the root.
    void TearDown() override
    {
        root.RemoveListener(&listener);
        blend.ClearChildren();
        root.ClearChildren();
    }
};

}  // namespace

// Builds one node of every class on a fresh default field. Each node must give the right kind,
// composition flag and field back.
TEST(NodeFamily, EveryClassHasItsKindAndAccessor)
{
    struct Case {
        const char* name;
        // Returns the field and its node as two separate shared_ptrs, because the node only points
        // at the field and does not own it.
        std::function<std::pair<std::shared_ptr<vrkimplicit::ScalarField>, std::shared_ptr<BlobTreeNode>>()> make;
        NodeType kind;
        bool composition;
    };
    // Wraps a raw field and the node built on it. In the returned pair the node is the second
    // member, so it is destroyed before the field it points at.
    auto leaf = [](auto* field, auto makeNode) {
        std::shared_ptr<vrkimplicit::ScalarField> f(field);
        std::shared_ptr<BlobTreeNode> n(makeNode(field));
        return std::make_pair(f, n);
    };
// Expands to a lambda that default-constructs the field, wraps it in the node class, and checks
// that the class's own accessor returns that same field.
#define LEAF(Node, Field, Accessor)                                                          \
    [&] {                                                                                    \
        return leaf(new vrkimplicit::Field(), [](vrkimplicit::Field* f) {                     \
            auto* n = new Node(f);                                                           \
            EXPECT_EQ(n->Accessor(), f);                                                     \
            return n;                                                                        \
        });                                                                                  \
    }
    // Composition is expected to be true for the blends, CSG operators, warps, multisweep and
    // black-box caching node, and false for the primitive leaves.
    const Case cases[] = {
        {"point", LEAF(PointNode, Point, GetPoint), BlobTreeNode::Point, false},
        {"capped sweep", LEAF(CappedLinearSweepNode, DiscreteLinearSweep, GetSweep), BlobTreeNode::CappedLinearSweep, false},
        {"revolution", LEAF(RevolutionNode, DiscreteRevolution, GetRevolution), BlobTreeNode::Revolution, false},
        {"point set", LEAF(FastQuadricPointSetNode, FastQuadricPointSet, GetPointSet), BlobTreeNode::FastQuadricPointSet, false},
        {"cylinder", LEAF(CylinderNode, Cylinder, GetCylinder), BlobTreeNode::Cylinder, false},
        {"curve sweep", LEAF(CurveSweepNode, CubicBezierSweep, GetSweep), BlobTreeNode::CurveSweep, false},
        {"bezier", LEAF(BezierCurveNode, BezierCurve, GetCurve), BlobTreeNode::BezierCurve, false},
        {"interpolating sweep", LEAF(InterpolatingLinearSweepNode, InterpolatingLinearSweep, GetSweep), BlobTreeNode::InterpolatingLinearSweep, false},
        {"polyline", LEAF(PolyLineNode, PolyLinePrimitive, GetPolyLine), BlobTreeNode::PolyLine, false},
        {"sum", LEAF(SumBlendNode, SumBlend, GetSumBlend), BlobTreeNode::SumBlend, true},
        {"union", LEAF(MinMaxUnionNode, MinMaxUnion, GetMinMaxUnion), BlobTreeNode::MinMaxUnion, true},
        {"intersection", LEAF(MinMaxIntersectionNode, MinMaxIntersection, GetMinMaxIntersection), BlobTreeNode::MinMaxIntersection, true},
        {"difference", LEAF(MinMaxDifferenceNode, MinMaxDifference, GetMinMaxDifference), BlobTreeNode::MinMaxDifference, true},
        {"ricci", LEAF(RicciBlendNode, RicciBlend, GetRicciBlend), BlobTreeNode::RicciBlend, true},
        {"vestrel", LEAF(VestrelUnionNode, VestrelUnion, GetVestrelUnion), BlobTreeNode::VestrelUnion, true},
        {"barthe union", LEAF(BartheSharpUnionNode, BartheSharpUnion, GetBartheSharpUnion), BlobTreeNode::BartheSharpUnion, true},
        {"barthe intersection", LEAF(BartheSharpIntersectionNode, BartheSharpIntersection, GetBartheSharpIntersection), BlobTreeNode::BartheSharpIntersection, true},
        {"barthe difference", LEAF(BartheSharpDifferenceNode, BartheSharpDifference, GetBartheSharpDifference), BlobTreeNode::BartheSharpDifference, true},
        {"barthe smooth difference", LEAF(BartheSmoothDifferenceNode, BartheSmoothDifference, GetBartheSmoothDifference), BlobTreeNode::BartheSmoothDifference, true},
        {"multisweep", LEAF(MultiSweepNode, MultiSweep, GetMultiSweep), BlobTreeNode::MultiSweep, true},
        {"variational warp", LEAF(VariationalWarpNode, VariationalWarp, GetVariationalWarp), BlobTreeNode::VariationalWarp, true},
        {"linear sweep warp", LEAF(LinearSweepWarpNode, LinearSweepWarp, GetLinearSweepWarp), BlobTreeNode::LinearSweepWarp, true},
        {"black box", [&] { return leaf(new vrkimplicit::SumBlend(), [](vrkimplicit::SumBlend* f) { return new BlackBoxCachingNode(f); }); },
         BlobTreeNode::BlackBoxCaching, true},
    };
#undef LEAF
    // Each case is checked by kind, by the kind's value as int32_t, by its composition flag, and
    // by GetScalarField returning the field built for it.
    for (const Case& c : cases) {
        auto made = c.make();
        EXPECT_EQ(made.second->GetType(), c.kind) << c.name;
        EXPECT_EQ(static_cast<std::int32_t>(made.second->GetType()), static_cast<std::int32_t>(c.kind));
        EXPECT_EQ(made.second->IsCompositionNode(), c.composition) << c.name;
        EXPECT_EQ(made.second->GetScalarField(), made.first.get()) << c.name;
        // Drops the node explicitly while made.first still keeps its field alive.
        made.second.reset();
    }
}

// Size 2 must be kept on the Point as inverse size 0.5, while GetSize still returns 2.
TEST_F(TreeFixture, PointSizeIsStoredAsItsReciprocal)
{
    vrkimplicit::Point point(Vector3f(1, 0, 0), 1.0f);
    PointNode node(&point);
    blend.AddChild(&node);
    const AxisAlignedBox3f before = BoundsOf(point);
    // Cleared after AddChild so that only the reports raised by SetSize are counted.
    listener.calls.clear();
    node.SetSize(2.0f);
    EXPECT_FLOAT_EQ(point.GetInverseSize(), 0.5f);
    EXPECT_FLOAT_EQ(node.GetSize(), 2.0f);
    ASSERT_EQ(listener.calls.size(), 1u);
    // The single report must cover the union of the bounds before and after the size change.
    AxisAlignedBox3f expected = BoundsOf(point);
    expected.Union(before);
    EXPECT_TRUE(BoxEquals(listener.calls[0].second, expected));
    blend.RemoveChild(&node);
}

// A rotation by 1 about X must leave the point's centre at (1, 2, 3). It must still raise one
// report from the node, carrying the point's current bounds.
TEST_F(TreeFixture, RotatingAPointReportsItsBoundsAndLeavesItInPlace)
{
    vrkimplicit::Point point(Vector3f(1, 2, 3), 0.5f);
    PointNode node(&point);
    blend.AddChild(&node);
    listener.calls.clear();
    node.Rotate(Matrix3f(Vector3f::UNIT_X, 1.0f));
    EXPECT_EQ(point.GetCenter(), Vector3f(1, 2, 3));
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, &node);
    EXPECT_TRUE(BoxEquals(listener.calls[0].second, BoundsOf(point)));
    blend.RemoveChild(&node);
}

// Translates three kinds of leaf by (0, 3, 0). Each must report once with the union of its old and
// new bounds, and end with its frame origin at y = 3.
TEST_F(TreeFixture, LeafMovesReportOldAndNewBounds)
{
    struct Case {
        const char* name;
        // Fills both out-parameters: the node and the field it wraps.
        std::function<void(BlobTreeNode*&, std::unique_ptr<vrkimplicit::ScalarField>&)> make;
    };
    const Case cases[] = {
        {"cylinder", [](BlobTreeNode*& n, auto& f) { auto* c = new vrkimplicit::Cylinder(2, 0.5f); f.reset(c); n = new CylinderNode(c); }},
        {"polyline",
         [](BlobTreeNode*& n, auto& f) {
             auto* p = new vrkimplicit::PolyLinePrimitive(0.3f);
             p->AppendVertex(Vector3f(0, 0, 0));
             p->AppendVertex(Vector3f(1, 0, 0));
             f.reset(p);
             n = new PolyLineNode(p);
         }},
        {"point set",
         [](BlobTreeNode*& n, auto& f) {
             auto* p = new vrkimplicit::FastQuadricPointSet();
             p->AddPoint(Vector3f(0, 0, 0), 0.5f);
             p->AddPoint(Vector3f(1, 0, 0), 0.5f);
             f.reset(p);
             n = new FastQuadricPointSetNode(p);
         }},
    };
    for (const Case& c : cases) {
        BlobTreeNode* node = nullptr;
        // Declared before owned, so owned is destroyed first and the node never outlives its
        // field.
        std::unique_ptr<vrkimplicit::ScalarField> field;
        c.make(node, field);
        std::unique_ptr<BlobTreeNode> owned(node);
        blend.AddChild(node);
        // Starts the expected region from the bounds before the move; the bounds after the move
        // are added once Translate has run.
        AxisAlignedBox3f expected = BoundsOf(*field);
        listener.calls.clear();
        node->Translate(Vector3f(0, 3, 0), true);
        expected.Union(BoundsOf(*field));
        ASSERT_EQ(listener.calls.size(), 1u) << c.name;
        EXPECT_EQ(listener.calls[0].first, node) << c.name;
        EXPECT_TRUE(BoxEquals(listener.calls[0].second, expected)) << c.name;
        Frame3f frame;
        node->GetFrame(frame);
        EXPECT_NEAR(frame.Origin().Y(), 3.0f, 1e-5f) << c.name;
        // Detached from the blend before owned deletes the node at the end of the iteration.
        blend.RemoveChild(node);
    }
}

// The point set's frame starts at the centre of its bounds with no rotation. A long run of moves
// that cancel out must bring the points back to where they started.
TEST_F(TreeFixture, PointSetMovesDoNotDrift)
{
    vrkimplicit::FastQuadricPointSet points;
    points.AddPoint(Vector3f(1, 0, 0), 0.5f);
    points.AddPoint(Vector3f(2, 1, 0), 0.5f);
    FastQuadricPointSetNode node(&points);
    Frame3f frame;
    node.GetFrame(frame);
    EXPECT_NEAR((frame.Origin() - BoundsOf(points).Center()).Length(), 0.0f, 1e-6f);
    EXPECT_TRUE(frame.GetRotation() == Matrix3f::IDENTITY);

    // Rotation about the unit axis (0, 0.6, 0.8), since 0.36 + 0.64 = 1, by 0.3. Its transpose is
    // the inverse rotation, so each round of four moves should cancel.
    const Matrix3f turn(Vector3f(0, 0.6f, 0.8f), 0.3f), back = turn.Transpose();
    for (int i = 0; i < 50; ++i) {
        node.Translate(Vector3f(0.1f, 0, 0.2f), true);
        node.Rotate(turn);
        node.Rotate(back);
        node.Translate(Vector3f(-0.1f, 0, -0.2f), true);
    }
    // Only float rounding of the 200 moves remains.
    EXPECT_NEAR((points.GetPoint(0) - Vector3f(1, 0, 0)).Length(), 0.0f, 1e-3f);
    // Each of the 50 rounds makes 4 moves, which gives the 200 moves the comment above refers to.
    EXPECT_NEAR((points.GetPoint(1) - Vector3f(2, 1, 0)).Length(), 0.0f, 1e-3f);
}

// Two copies of one slice, at -1 and 1, make the sweep. Moving the second slice and changing the
// blend mode must each be stored and each report once.
TEST_F(TreeFixture, InterpolatingSweepSliceEditsReport)
{
    // An 8 by 8 grid over [-1, 1] squared, set to 1 on the inner 6 by 6 cells and 0 on the border
    // ring.
    vrkimplicit::DiscreteScalarField2D slice(8, 8);
    slice.SetFieldBounds(Wml::AxisAlignedBox2f(-1, 1, -1, 1));
    for (unsigned i = 0; i < 8; ++i)
        for (unsigned j = 0; j < 8; ++j) slice.SetValue(i, j, (i > 0 && i < 7 && j > 0 && j < 7) ? 1.0f : 0.0f);
    vrkimplicit::InterpolatingLinearSweep sweep;
    sweep.AddSlice(&slice, -1.0f);
    sweep.AddSlice(&slice, 1.0f);
    InterpolatingLinearSweepNode node(&sweep);
    blend.AddChild(&node);

    listener.calls.clear();
    // Moves slice index 1 to position 1.5 and gives it the offset (0.25, -0.5).
    node.SetSlicePosition(1, 1.5f, 0.25f, -0.5f);
    EXPECT_FLOAT_EQ(node.GetSlicePosition(1), 1.5f);
    float x = 0, y = 0;
    node.GetSliceOffset(1, x, y);
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, -0.5f);
    node.SetBlendMode(vrkimplicit::InterpolatingLinearSweep::SmoothStep);
    EXPECT_EQ(node.GetBlendMode(), vrkimplicit::InterpolatingLinearSweep::SmoothStep);
    // Two reports: one for the slice move and one for the blend mode.
    EXPECT_EQ(listener.calls.size(), 2u);
    blend.RemoveChild(&node);
}

// SetRadius and SetTaper each store their value and raise exactly one report.
TEST_F(TreeFixture, PolyLineRadiusAndTaperReport)
{
    vrkimplicit::PolyLinePrimitive line(0.3f);
    line.AppendVertex(Vector3f(0, 0, 0));
    line.AppendVertex(Vector3f(2, 0, 0));
    PolyLineNode node(&line);
    blend.AddChild(&node);
    listener.calls.clear();
    node.SetRadius(0.6f);
    node.SetTaper(0.5f);
    EXPECT_FLOAT_EQ(node.GetRadius(), 0.6f);
    EXPECT_FLOAT_EQ(node.GetTaper(), 0.5f);
    EXPECT_EQ(listener.calls.size(), 2u);
    blend.RemoveChild(&node);
}

// On a Bezier node, SetRadius alone reports nothing. When it is bracketed by the ChildModifiedHack
// pair, Before fills the region with the current bounds and After reports once with that region
// joined to the new bounds.
TEST_F(TreeFixture, BezierRadiusReportsOnlyWhenBracketed)
{
    vrkimplicit::BezierCurve curve;
    BezierCurveNode node(&curve);
    blend.AddChild(&node);
    listener.calls.clear();
    node.SetRadius(0.7f);
    EXPECT_FLOAT_EQ(node.GetRadius(), 0.7f);
    EXPECT_TRUE(listener.calls.empty());

    AxisAlignedBox3f region;
    node.ChildModifiedHack_BeforeChange(region);
    EXPECT_TRUE(region == BoundsOf(curve));
    node.SetRadius(1.4f);
    node.ChildModifiedHack_AfterChange(region);
    ASSERT_EQ(listener.calls.size(), 1u);
    AxisAlignedBox3f expected = BoundsOf(curve);
    expected.Union(region);
    EXPECT_TRUE(listener.calls[0].second == expected);
    blend.RemoveChild(&node);
}

// A Ricci blend over two counting balls. The test shows cached samples are served until SetPower,
// which must report the whole node and force fresh evaluations.
TEST_F(TreeFixture, OperatorParametersReportTheWholeNodeAndDropItsCache)
{
    CacheDefaultsGuard guard;
    FieldCacheManager::Get().EnableCaching(true);
    vrkimplicit::RicciBlend ricciOp(2.0f);
    RicciBlendNode ricci(&ricciOp);
    blend.AddChild(&ricci);
    CountingBall fa(Vector3f(0, 0, 0), 1), fb(Vector3f(0.8f, 0, 0), 1);
    BallNode a(&fa), b(&fb);
    ricci.AddChild(&a);
    ricci.AddChild(&b);

    // The first evaluation fills the caches; a repeat at the same point must not evaluate fa
    // again.
    root.Value(0.4f, 0.1f, 0);
    const long warm = fa.evaluations;
    root.Value(0.4f, 0.1f, 0);
    EXPECT_EQ(fa.evaluations, warm);

    listener.calls.clear();
    ricci.SetPower(6.0f);
    EXPECT_FLOAT_EQ(ricci.GetPower(), 6.0f);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, &ricci);
    EXPECT_TRUE(listener.calls[0].second == BoundsOf(ricci));
    // Caching is still on here, so the growth in fa's evaluation count shows that the old samples
    // were dropped.
    const float cached = root.Value(0.4f, 0.1f, 0);
    EXPECT_GT(fa.evaluations, warm);
    // With caching off, the same point gives the exact value to compare against.
    FieldCacheManager::Get().EnableCaching(false);
    EXPECT_NEAR(cached, root.Value(0.4f, 0.1f, 0), 0.01f);

    vrkimplicit::BartheSmoothDifference diffOp;
    BartheSmoothDifferenceNode diff(&diffOp);
    blend.AddChild(&diff);
    listener.calls.clear();
    diff.SetSharpness(0.8f);
    EXPECT_FLOAT_EQ(diff.GetSharpness(), 0.8f);
    EXPECT_EQ(listener.calls.size(), 1u);
    blend.RemoveChild(&diff);
    // Detaches a and b from ricci before ricci leaves the blend.
    ricci.ClearChildren();
    blend.RemoveChild(&ricci);
}

// SetSmoothing has no effect on a linear sweep warp: GetSmoothing stays 0 and no report is raised.
// SetWarpBounds reaches the operator's warp ball and reports once.
TEST_F(TreeFixture, LinearSweepWarpHasNoSmoothing)
{
    vrkimplicit::LinearSweepWarp warpOp;
    LinearSweepWarpNode warp(&warpOp);
    blend.AddChild(&warp);
    listener.calls.clear();
    warp.SetSmoothing(3.0f);
    EXPECT_EQ(warp.GetSmoothing(), 0.0f);
    EXPECT_TRUE(listener.calls.empty());

    warp.SetWarpBounds(Vector3f(1, 2, 3), 0.5f);
    Vector3f c;
    float r;
    warp.GetWarpBounds(c, r);
    EXPECT_EQ(c, Vector3f(1, 2, 3));
    EXPECT_FLOAT_EQ(r, 0.5f);
    EXPECT_EQ(warpOp.GetWarpBallCenter(), Vector3f(1, 2, 3));
    EXPECT_EQ(listener.calls.size(), 1u);
    blend.RemoveChild(&warp);
}

// A variational warp over one ball, with one warp point that first maps (0.5, 0, 0) to itself.
// Changing where it maps to must report once from the warp and leave no stale cached samples.
TEST_F(TreeFixture, VariationalWarpPointEditDropsParentSamplesAndReachesRoot)
{
    CacheDefaultsGuard guard;
    FieldCacheManager::Get().EnableCaching(true);
    vrkimplicit::VariationalWarp warpOp;
    VariationalWarpNode warp(&warpOp);
    CountingBall f(Vector3f(0, 0, 0), 1.2f);
    BallNode ball(&f);
    warp.AddChild(&ball);
    blend.AddChild(&warp);
    warp.SetWarpBounds(Vector3f(0.5f, 0, 0), 1.0f);
    warp.SetSmoothing(0.01f);
    EXPECT_FLOAT_EQ(warp.GetSmoothing(), 0.01f);
    vrkimplicit::WarpPointSet set;
    set.AddPoint(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 0, 0));
    warp.SetWarpPointSet(set);
    EXPECT_EQ(warp.GetWarpPointSet().GetNumPoints(), 1u);

    const Vector3f p(0.75f, 0.05f, 0);
    // After this call, a stale cached sample at p would differ from the exact value once the warp
    // point moves.
    root.Value(p.X(), p.Y(), p.Z());  // warms the caches of the blend and the warp

    listener.calls.clear();
    // Moves the destination of warp point 0 from (0.5, 0, 0) to (0.8, 0, 0).
    warp.SetWarpPointSetPoint(0, Vector3f(0.5f, 0, 0), Vector3f(0.8f, 0, 0));
    vrkimplicit::WarpPointSet copy;
    warp.GetWarpPointSet(copy);
    EXPECT_EQ(copy.GetToPoint(0), Vector3f(0.8f, 0, 0));
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, &warp);
    // The reported region must fit inside the warp node's bounds.
    EXPECT_TRUE(listener.calls[0].second.Contained(BoundsOf(warp)));

    const float cached = root.Value(p.X(), p.Y(), p.Z());
    FieldCacheManager::Get().EnableCaching(false);
    const float exact = root.Value(p.X(), p.Y(), p.Z());
    // The cached value must be within 0.02 of the exact one, which can only hold if the cached
    // samples were refreshed after the edit.
    EXPECT_NEAR(cached, exact, 0.02f);
    warp.ClearChildren();
    blend.RemoveChild(&warp);
}

// Here the operator is changed directly through SetWarpVector rather than through the node. Only
// the ChildModifiedHack pair around that change makes the node report and refresh the cache.
TEST_F(TreeFixture, DirectOperatorEditBracketedByTheHackPairRefreshesTheCache)
{
    CacheDefaultsGuard guard;
    FieldCacheManager::Get().EnableCaching(true);
    vrkimplicit::LinearSweepWarp warpOp;
    LinearSweepWarpNode warp(&warpOp);
    CountingBall f(Vector3f(0, 0, 0), 1.0f);
    BallNode ball(&f);
    warp.AddChild(&ball);
    blend.AddChild(&warp);
    warp.SetWarpBounds(Vector3f(0, 0, 0), 0.8f);
    const Vector3f p(0.3f, 0.1f, 0);
    root.Value(p.X(), p.Y(), p.Z());

    AxisAlignedBox3f region;
    warp.ChildModifiedHack_BeforeChange(region);
    warpOp.SetWarpVector(Vector3f(0.4f, 0, 0));
    // Cleared after SetWarpVector so the count shows that the report comes from AfterChange.
    listener.calls.clear();
    warp.ChildModifiedHack_AfterChange(region);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, &warp);
    const float cached = root.Value(p.X(), p.Y(), p.Z());
    FieldCacheManager::Get().EnableCaching(false);
    const float exact = root.Value(p.X(), p.Y(), p.Z());
    EXPECT_NEAR(cached, exact, 0.02f);
    warp.ClearChildren();
    blend.RemoveChild(&warp);
}

// A copy of a leaf node points at the same field and has the same parent. Assigning from a node
// replaces the target's field pointer with the source's.
TEST(NodeFamily, LeafCopiesShareTheirFieldAndParent)
{
    vrkimplicit::Point point(Vector3f(0, 0, 0), 1);
    vrkimplicit::SumBlend op;
    SumBlendNode parent(&op);
    PointNode node(&point);
    parent.AddChild(&node);
    PointNode copy(node);
    EXPECT_EQ(copy.GetPoint(), &point);
    EXPECT_EQ(copy.GetParent(), &parent);
    vrkimplicit::Point other;
    PointNode assigned(&other);
    assigned = node;
    EXPECT_EQ(assigned.GetPoint(), &point);
}
