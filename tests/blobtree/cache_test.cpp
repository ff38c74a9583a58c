/*
 * Exercises the process-wide FieldCacheManager and cached BlobTree evaluation: creating and
 * freeing caches, defaults for sample modes and resolution, pass-through and adaptive-grid caches,
 * and the depth rule deciding which composition nodes cache. It also checks that cached and
 * uncached values agree after edits, rotations and batched queries. ThreeLevelTree owns the fields
 * and nodes of a small tree, which tests edit through its raw pointers. ProbePoints supplies fixed
 * query points, and MaxCacheError compares the root's values with caching off and then on. The
 * manager's defaults are shared by all tests, so tests that change them hold a CacheDefaultsGuard,
 * which restores them on destruction.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "blobtree/blobtree_test_util.h"
#include "debuglog/DebugLog.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/AdaptiveUniformGrid3D.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"

using namespace vrkbt;
using blobtree_test::BallNode;
using blobtree_test::CacheDefaultsGuard;
using blobtree_test::CountingBall;
using Wml::AxisAlignedBox3f;
using Wml::Matrix3f;
using Wml::Vector3f;

namespace {

// root → {blend A → {blend B → {ball, ball}, ball}, union C → {blend D → {ball, ball}}, ball}
struct ThreeLevelTree {
    // Owns every operator and ball field. It is declared before nodes, so it is destroyed after
    // them and no node outlives its field.
    std::vector<std::unique_ptr<vrkimplicit::ScalarField>> fields;
    // Owns every node; the named pointers below only refer into it.
    std::vector<std::unique_ptr<BlobTreeNode>> nodes;
    RootNode* root;
    CompositionNode *a, *b, *c, *d;
    BallNode *b1, *b2, *a1, *d1, *d2, *top;

    // Creates an operator field and a node over it, and adds the node to parent when one is given;
    // the root is made with a null parent.
    template <class Op, class Node>
    Node* Composition(CompositionNode* parent)
    {
        auto* op = new Op();
        fields.emplace_back(op);
        auto* n = new Node(op);
        nodes.emplace_back(n);
        if (parent) parent->AddChild(n);
        return n;
    }
    // Adds a CountingBall leaf at centre c with radius r; parent must be non-null here.
    BallNode* Ball(CompositionNode* parent, const Vector3f& c, float r)
    {
        auto* f = new CountingBall(c, r);
        fields.emplace_back(f);
        auto* n = new BallNode(f);
        nodes.emplace_back(n);
        parent->AddChild(n);
        return n;
    }
    ThreeLevelTree()
    {
        // The root unions its children with MinMaxUnion; a, b and d blend by summing, and c is a
        // union with one child.
        root = Composition<vrkimplicit::MinMaxUnion, RootNode>(nullptr);
        a = Composition<vrkimplicit::SumBlend, SumBlendNode>(root);
        b = Composition<vrkimplicit::SumBlend, SumBlendNode>(a);
        b1 = Ball(b, Vector3f(0, 0, 0), 1.0f);
        b2 = Ball(b, Vector3f(1.0f, 0.3f, 0), 0.8f);
        a1 = Ball(a, Vector3f(0.5f, 1.2f, 0.2f), 0.9f);
        c = Composition<vrkimplicit::MinMaxUnion, MinMaxUnionNode>(root);
        d = Composition<vrkimplicit::SumBlend, SumBlendNode>(c);
        d1 = Ball(d, Vector3f(3, 0, 0), 1.0f);
        d2 = Ball(d, Vector3f(3.8f, 0.4f, 0.3f), 0.7f);
        // top hangs directly from the root, giving the root three children: a, c and top.
        top = Ball(root, Vector3f(-2, -1, 0), 0.8f);
    }
    // Nodes are released last-created first. Every node here is created after the parent it is
    // added to, so each child goes before its parent.
    ~ThreeLevelTree()
    {
        while (!nodes.empty()) nodes.pop_back();
    }
};

// Fixed random points around the whole tree: the same points before and after each edit, so
// samples cached before an edit are read again after it.
std::vector<Vector3f> ProbePoints(int count = 1500, unsigned seed = 7)
{
    // Covers every ball: the leftmost reaches x = -2.8 and the rightmost x = 4.5.
    const AxisAlignedBox3f box(-3.5f, 5.5f, -2.5f, 3.0f, -2.0f, 2.0f);
    // A fixed seed, so each call with the same count and seed returns the same points.
    std::mt19937 rng(seed);
    std::vector<Vector3f> points;
    for (int i = 0; i < count; ++i) {
        Vector3f p;
        for (int k = 0; k < 3; ++k) p[k] = std::uniform_real_distribution<float>(box.Min[k], box.Max[k])(rng);
        points.push_back(p);
    }
    return points;
}

// Largest |cached − uncached| of the root over the points.
float MaxCacheError(RootNode* root, const std::vector<Vector3f>& points)
{
    auto& manager = FieldCacheManager::Get();
    // Uncached values are taken first, then the same points cached; caching is left enabled on
    // return.
    manager.EnableCaching(false);
    std::vector<float> exact;
    for (const Vector3f& p : points) exact.push_back(root->Value(p.X(), p.Y(), p.Z()));
    manager.EnableCaching(true);
    float worst = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        worst = std::max(worst, std::fabs(root->Value(points[i].X(), points[i].Y(), points[i].Z()) - exact[i]));
    return worst;
}

}  // namespace

TEST(FieldCacheManager, CreateCacheRejectsUnknownTypesAndFreeCacheIgnoresStrangers)
{
    auto& manager = FieldCacheManager::Get();
    CountingBall ball(Vector3f(0, 0, 0), 1);
    const std::size_t before = manager.GetCaches().size();
    // A type value outside the known ones yields null and registers nothing.
    EXPECT_EQ(manager.CreateCache(&ball, static_cast<CacheType>(2)), nullptr);
    EXPECT_EQ(manager.GetCaches().size(), before);

    PassThroughFieldCache stranger(&ball);
    // A cache the manager did not create and a null pointer are both ignored, and the count stays
    // as before.
    manager.FreeCache(&stranger);
    manager.FreeCache(nullptr);
    EXPECT_EQ(manager.GetCaches().size(), before);

    FieldCache* made = manager.CreateCache(&ball, PassThrough);
    ASSERT_NE(made, nullptr);
    // New caches are appended to the end of the manager's list.
    EXPECT_EQ(manager.GetCaches().back(), made);
    manager.FreeCache(made);
    EXPECT_EQ(manager.GetCaches().size(), before);
}

TEST(FieldCacheManager, PassThroughCacheForwardsAndKeepsNothing)
{
    CountingBall ball(Vector3f(1, 0, 0), 1);
    FieldCache* cache = FieldCacheManager::Get().CreateCache(&ball, PassThrough);
    EXPECT_EQ(cache->GetCacheType(), PassThrough);
    // At x = 1.2 the scaled squared distance is 0.04, so t = 0.96 and the value is about 0.885;
    // the pass-through cache must return exactly this.
    EXPECT_EQ(cache->Value(1.2f, 0, 0), ball.Value(1.2f, 0, 0));
    float gx, gy, gz, v;
    cache->Gradient(1.2f, 0, 0, gx, gy, gz, &v);
    EXPECT_EQ(v, ball.Value(1.2f, 0, 0));
    // The x gradient there is -6·0.96²·0.2 ≈ -1.106, pointing back toward the centre.
    EXPECT_LT(gx, 0.0f);
    cache->SetFrame(Wml::Frame3f(Vector3f(5, 5, 5)));
    // The frame is ignored: the origin stays at zero and there is no grid.
    EXPECT_EQ(cache->GetOrigin(), Vector3f::ZERO);
    EXPECT_EQ(cache->GetGrid(), nullptr);
    FieldCacheManager::Get().FreeCache(cache);
}

TEST(FieldCacheManager, DefaultsApplyToNewCachesOrToAll)
{
    CacheDefaultsGuard guard;
    auto& manager = FieldCacheManager::Get();
    // true applies the mode to existing caches too; false changes only what new caches receive.
    manager.SetDefaultValueMode(TriLinear, true);
    manager.SetDefaultGradientMode(TriQuadratic, true);
    CountingBall ball(Vector3f(0, 0, 0), 2);
    FieldCache* old = manager.CreateCache(&ball, AdaptiveGrid);

    manager.SetDefaultValueMode(TriQuadratic, false);
    manager.SetDefaultGradientMode(TriLinear, false);
    FieldCache* young = manager.CreateCache(&ball, AdaptiveGrid);
    // old keeps the modes it was created with; young takes the later defaults.
    EXPECT_EQ(old->GetValueSampleMode(), TriLinear);
    EXPECT_EQ(old->GetGradientSampleMode(), TriQuadratic);
    EXPECT_EQ(young->GetValueSampleMode(), TriQuadratic);
    EXPECT_EQ(young->GetGradientSampleMode(), TriLinear);

    // Applying to all now overrides old's modes as well.
    manager.SetDefaultValueMode(TriQuadratic, true);
    manager.SetDefaultGradientMode(TriLinear, true);
    EXPECT_EQ(old->GetValueSampleMode(), TriQuadratic);
    EXPECT_EQ(old->GetGradientSampleMode(), TriLinear);

    // Resolution: the longest side of the sampled field's bounds (4) spans n cells.
    manager.SetDefaultCacheResolution(32, false);
    EXPECT_EQ(manager.GetDefaultCacheResolution(), 32u);
    manager.SetDefaultCacheResolution(64, true);
    // Radius 2 gives bounds 4 wide, so 64 cells give 0.0625 per cell. Applying to all resizes both
    // caches.
    EXPECT_FLOAT_EQ(old->GetGrid()->GetCellSize(), 4.0f / 64);
    EXPECT_FLOAT_EQ(young->GetGrid()->GetCellSize(), 4.0f / 64);

    manager.FreeCache(old);
    manager.FreeCache(young);
}

TEST(AdaptiveGridFieldCache, ValueAndGradientFollowTheirOwnSampleModes)
{
    CacheDefaultsGuard guard;
    CountingBall ball(Vector3f(0.3f, -0.2f, 0.1f), 1.5f);
    FieldCache* cache = FieldCacheManager::Get().CreateCache(&ball, AdaptiveGrid);
    cache->UpdateBounds(nullptr);
    // Value and gradient get different modes, so each query path shows which mode it used.
    cache->SetValueSampleMode(TriQuadratic);
    cache->SetGradientSampleMode(TriLinear);

    // The same samples in world coordinates: grid points at the cache frame's origin + h·(i, j, k).
    Wml::Frame3f frame;
    cache->GetFrame(frame);
    EXPECT_NEAR((frame.Origin() - Vector3f(0.3f, -0.2f, 0.1f)).Length(), 0.0f, 1e-6f);
    // A grid with the same cell size and origin samples the same lattice points, so its
    // interpolation is what the cache should return.
    vrkimplicit::AdaptiveUniformGrid3D reference(cache->GetGrid()->GetCellSize(), frame.Origin());

    const Vector3f points[] = {{0.41f, 0.02f, 0.33f}, {-0.7f, 0.5f, -0.1f}, {1.1f, -0.9f, 0.6f}};
    for (const Vector3f& p : points) {
        const float quadratic = reference.SampleTriQuadratic(p.X(), p.Y(), p.Z(), &ball);
        const float linear = reference.SampleTriLinear(p.X(), p.Y(), p.Z(), &ball);
        EXPECT_NEAR(cache->Value(p.X(), p.Y(), p.Z()), quadratic, 1e-5f);
        // Linear and quadratic results must differ at each point, or matching the quadratic value
        // would prove nothing.
        EXPECT_GT(std::fabs(quadratic - linear), 1e-6f);

        float gx, gy, gz, v, rx, ry, rz, rv;
        cache->Gradient(p.X(), p.Y(), p.Z(), gx, gy, gz, &v);
        // The gradient must follow the linear mode even though values use the quadratic one.
        reference.SampleTriLinearGradient(p.X(), p.Y(), p.Z(), &ball, rx, ry, rz, &rv);
        EXPECT_NEAR(gx, rx, 1e-4f);
        EXPECT_NEAR(gy, ry, 1e-4f);
        EXPECT_NEAR(gz, rz, 1e-4f);
        EXPECT_NEAR(v, rv, 1e-5f);
    }
    FieldCacheManager::Get().FreeCache(cache);
}

TEST(AdaptiveGridFieldCache, SetOriginIsRefused)
{
    CountingBall ball(Vector3f(1, 2, 3), 1);
    FieldCache* cache = FieldCacheManager::Get().CreateCache(&ball, AdaptiveGrid);
    dravvel::DebugLogCapture capture;
    cache->SetOrigin(Vector3f(9, 9, 9));
    // The refusal is only logged, and the origin keeps the ball's centre.
    EXPECT_EQ(capture.Text(), "Attempt to set orgin!\n");
    EXPECT_EQ(cache->GetOrigin(), Vector3f(1, 2, 3));
    FieldCacheManager::Get().FreeCache(cache);
}

TEST(AdaptiveGridFieldCache, SetResolutionDropsSamplesAndResizes)
{
    CountingBall ball(Vector3f(0, 0, 0), 1);
    FieldCache* cache = FieldCacheManager::Get().CreateCache(&ball, AdaptiveGrid);
    cache->UpdateBounds(nullptr);
    // The first query fills the grid; the second must not call the ball again.
    cache->Value(0.1f, 0.1f, 0.1f);
    const long before = ball.evaluations;
    cache->Value(0.1f, 0.1f, 0.1f);
    EXPECT_EQ(ball.evaluations, before);
    cache->SetResolution(16);
    // Radius 1 gives bounds 2 wide, so 16 cells give 0.125 per cell.
    EXPECT_FLOAT_EQ(cache->GetGrid()->GetCellSize(), 2.0f / 16);
    cache->Value(0.1f, 0.1f, 0.1f);
    // Resizing dropped the stored samples, so the same query evaluates the ball again.
    EXPECT_GT(ball.evaluations, before);
    FieldCacheManager::Get().FreeCache(cache);
}

TEST(FieldCacheManager, OptimizeCacheTreeFollowsTheDepthRule)
{
    ThreeLevelTree t;
    // Deepen the tree: a → b → e → f → g, each with a ball.
    auto* e = t.Composition<vrkimplicit::SumBlend, SumBlendNode>(t.b);
    auto* f = t.Composition<vrkimplicit::SumBlend, SumBlendNode>(e);
    auto* g = t.Composition<vrkimplicit::SumBlend, SumBlendNode>(f);
    t.Ball(g, Vector3f(0, 0, 0), 0.5f);
    t.root->EnableCaching(true);

    struct Expect {
        CompositionNode* node;
        bool afterFirst, afterSecond;
    };
    // Depths: a, c → 0; b, d → 1; e → 2; f → 3; g → 4.
    const Expect expected[] = {
        {t.root, false, false}, {t.a, false, false}, {t.c, false, false},
        {t.b, false, true},     // depth 1 with a composition child
        {t.d, false, false},    // depth 1, only balls below
        {e, false, true},       // depth 2 with a composition child
        {f, false, false},      // depth 3: too deep
        {g, false, false},
    };
    // After the first pass no node caches. Only the second pass enables b and e, the composition
    // nodes at depth 1 or 2 that have a composition child.
    FieldCacheManager::Get().OptimizeCacheTree(t.root);
    for (const Expect& x : expected) EXPECT_EQ(x.node->IsCachingEnabled(), x.afterFirst) << x.node;
    FieldCacheManager::Get().OptimizeCacheTree(t.root);
    for (const Expect& x : expected) EXPECT_EQ(x.node->IsCachingEnabled(), x.afterSecond) << x.node;
    // A null root is passed too; the test only needs the call to return.
    FieldCacheManager::Get().OptimizeCacheTree(nullptr);
}

TEST(CachedEvaluation, AgreesWithUncachedBeforeAndAfterEdits)
{
    CacheDefaultsGuard guard;
    FieldCacheManager::Get().EnableCaching(true);
    ThreeLevelTree t;
    const float tolerance = 0.02f;  // interpolation error of the nested grids
    const std::vector<Vector3f> points = ProbePoints();
    // The cached tree must agree before any edit, so a later failure points to an edit.
    ASSERT_LT(MaxCacheError(t.root, points), tolerance);

    struct Edit {
        const char* name;
        std::function<void()> apply;
    };
    // A quarter turn about z, and a 0.7-radian turn about the unit diagonal of the xy plane.
    const Matrix3f quarterZ(Vector3f::UNIT_Z, Wml::Mathf::HALF_PI);
    const Matrix3f tilt(Vector3f(1, 1, 0) / std::sqrt(2.0f), 0.7f);
    const Edit edits[] = {
        {"leaf radius", [&] { t.b2->SetRadius(1.1f); }},
        {"leaf move", [&] { t.b1->Translate(Vector3f(0.2f, -0.3f, 0.1f), true); }},
        {"subtree move", [&] { t.b->Translate(Vector3f(0.4f, 0.1f, -0.2f), true); }},
        {"subtree absolute move", [&] { t.d->Translate(Vector3f(2.5f, 1, 0), false); }},
        {"subtree rotation", [&] { t.b->Rotate(quarterZ); }},
        {"nested rotation", [&] { t.a->Rotate(tilt); }},
        {"leaf after rotations", [&] { t.b1->SetRadius(1.3f); }},
        {"child added", [&] { t.Ball(t.d, Vector3f(3.2f, -0.6f, 0), 0.6f); }},
        {"child removed", [&] { t.d->RemoveChild(t.d2); }},
    };
    // Edits are cumulative and the probe points never change. Samples cached before an edit are
    // therefore read after it, and must have been dropped wherever the field changed.
    for (const Edit& edit : edits) {
        edit.apply();
        EXPECT_LT(MaxCacheError(t.root, points), tolerance) << edit.name;
    }
}

TEST(CachedEvaluation, GradientsOfARotatedCacheAreTurnedBackToWorld)
{
    CacheDefaultsGuard guard;
    FieldCacheManager::Get().EnableCaching(true);
    ThreeLevelTree t;
    // Turns d by 1.1 radians about a normalised axis, so its cache frame is no longer
    // axis-aligned.
    t.d->Rotate(Matrix3f(Vector3f(0.3f, 0.5f, 0.8f) / Vector3f(0.3f, 0.5f, 0.8f).Length(), 1.1f));
    Wml::Frame3f leaf;
    t.d1->GetFrame(leaf);
    // Offsets stay within 0.45 of d1's centre, inside its unit radius where the gradient is
    // nonzero.
    const Vector3f offsets[] = {{0.45f, 0, 0}, {0, -0.45f, 0.1f}, {0.2f, 0.3f, -0.3f}};
    for (const Vector3f& o : offsets) {
        const Vector3f p = leaf.Origin() + o;
        FieldCacheManager::Get().EnableCaching(false);
        Vector3f exact;
        // Reference gradient, taken with caching off.
        t.d->Gradient(p.X(), p.Y(), p.Z(), exact.X(), exact.Y(), exact.Z());
        FieldCacheManager::Get().EnableCaching(true);
        Vector3f cached;
        float value = -1;
        t.d->Gradient(p.X(), p.Y(), p.Z(), cached.X(), cached.Y(), cached.Z(), &value);
        // A gradient shorter than 0.1 would make the angle test meaningless.
        ASSERT_GT(exact.Length(), 0.1f);
        // A cosine above 0.99 means the cached gradient, turned back to world axes, lies within
        // about 8 degrees of the exact one.
        EXPECT_GT(cached.Dot(exact) / (cached.Length() * exact.Length()), 0.99f) << o.X() << " " << o.Y();
        EXPECT_NEAR(cached.Length(), exact.Length(), 0.05f * exact.Length());
        // The value returned through the gradient call must match a plain value query.
        EXPECT_NEAR(value, t.d->Value(p.X(), p.Y(), p.Z()), 0.01f);
    }
}

TEST(CachedEvaluation, EditAfterRotatingACachedSubtreeDropsTheRightSamples)
{
    CacheDefaultsGuard guard;
    FieldCacheManager::Get().EnableCaching(true);
    ThreeLevelTree t;
    // Subtree d sits around x = 3.4; its cache frame turns with it.
    t.d->Rotate(Matrix3f(Vector3f::UNIT_Z, Wml::Mathf::HALF_PI));
    Wml::Frame3f frame;
    t.d->GetCache()->GetFrame(frame);
    // Confirms the premise: if the cache frame's x axis still matched world x, the rotation would
    // go untested.
    ASSERT_GT((frame.X() - Vector3f::UNIT_X).Length(), 0.5f) << "the cache frame did not turn";

    // Warm every cache around the leaf that will move.
    Wml::Frame3f leafFrame;
    t.d1->GetFrame(leafFrame);
    const Vector3f p = leafFrame.Origin() + Vector3f(0, -0.3f, 0);
    // This query warms the caches around p before the edit.
    const float before = t.root->Value(p.X(), p.Y(), p.Z());
    const float cellSize = t.d->GetCache()->GetGrid()->GetCellSize();

    t.d1->Translate(Vector3f(0, 0.35f, 0), true);
    // The cell size stayed, so only the named region can have been dropped.
    ASSERT_EQ(t.d->GetCache()->GetGrid()->GetCellSize(), cellSize);
    const float cached = t.root->Value(p.X(), p.Y(), p.Z());
    FieldCacheManager::Get().EnableCaching(false);
    const float exact = t.root->Value(p.X(), p.Y(), p.Z());
    // Without a real change here, a stale sample could still pass the comparison.
    ASSERT_GT(std::fabs(exact - before), 0.1f) << "the edit should change the field here";
    EXPECT_NEAR(cached, exact, 0.02f);
}

TEST(CachedEvaluation, BatchesAgreeWithPointQueriesColdAndWarm)
{
    CacheDefaultsGuard guard;
    FieldCacheManager::Get().EnableCaching(true);
    const std::vector<Vector3f> points = ProbePoints(700, 11);
    for (SampleMode mode : {TriLinear, TriQuadratic}) {
        // Each mode is applied to all caches, and a fresh tree is built for each mode.
        FieldCacheManager::Get().SetDefaultValueMode(mode, true);
        ThreeLevelTree t;
        // One cache frame turned, one moved: both ways into the grid.
        t.d->Rotate(Matrix3f(Vector3f(0.2f, 0.4f, 0.9f) / Vector3f(0.2f, 0.4f, 0.9f).Length(), 0.8f));
        t.b->Translate(Vector3f(0.3f, -0.2f, 0.1f), true);
        // Every cache starts empty, so the first batches compute the samples.
        for (FieldCache* cache : FieldCacheManager::Get().GetCaches()) cache->Invalidate();

        // Cold batches first (the samples they compute are the ones the point queries read),
        // in uneven pieces so that some batches straddle the bounds of the cached nodes.
        for (CompositionNode* node : {static_cast<CompositionNode*>(t.root), t.a, t.c}) {
            std::vector<float> batched(points.size());
            // Pieces of 37: the 700 points make 18 full pieces and a last one of 34.
            for (std::size_t i = 0; i < points.size(); i += 37)
                node->ValueBatch(&points[i], &batched[i], std::min<std::size_t>(37, points.size() - i));
            for (std::size_t i = 0; i < points.size(); ++i)
                ASSERT_EQ(batched[i], node->Value(points[i].X(), points[i].Y(), points[i].Z())) << "mode " << mode << " point " << i;
            std::vector<float> warm(points.size());
            // One warm batch over all points must give the same values bit for bit.
            node->ValueBatch(points.data(), warm.data(), points.size());
            EXPECT_EQ(warm, batched) << "mode " << mode;
        }
    }
}
