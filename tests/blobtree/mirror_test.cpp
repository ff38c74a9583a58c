// Mirror nodes: a symmetric field (to the last bit where the reflection is exact), reflected
// gradients, batches equal to point queries, symmetric bounds, edits reported on both sides,
// and caches that answer what fresh ones would after every kind of edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "../mesh/MeshChecks.h"
#include "blobtree_test_util.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/MirrorOperator.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"

using namespace vrkbt;
using blobtree_test::BallNode;
using blobtree_test::CacheDefaultsGuard;
using blobtree_test::CountingBall;
using blobtree_test::RecordingListener;
using Wml::AxisAlignedBox3f;
using Wml::Frame3f;
using Wml::Matrix3f;
using Wml::Vector3f;

namespace {

// root → mirror → {blend → {ball, ball}, ball}: shapes off the plane and one across it.
struct MirroredScene {
    // Nodes keep raw pointers into these fields, so the destructor empties nodes first while the
    // fields still exist.
    std::vector<std::unique_ptr<vrkimplicit::ScalarField>> fields;
    std::vector<std::unique_ptr<BlobTreeNode>> nodes;
    RootNode* root;
    MirrorNode* mirror;
    SumBlendNode* blend;
    BallNode *b1, *b2, *across;

    // When attached is false the mirror stays out of the root, so tests can query the mirror on
    // its own.
    MirroredScene(const Frame3f& plane, bool sharp, bool attached = true)
    {
        auto* unionOp = new vrkimplicit::MinMaxUnion();
        fields.emplace_back(unionOp);
        root = new RootNode(unionOp);
        nodes.emplace_back(root);
        auto* mirrorOp = new vrkimplicit::Mirror(plane, 2.0f, sharp);
        fields.emplace_back(mirrorOp);
        mirror = new MirrorNode(mirrorOp);
        nodes.emplace_back(mirror);
        auto* blendOp = new vrkimplicit::SumBlend();
        fields.emplace_back(blendOp);
        blend = new SumBlendNode(blendOp);
        nodes.emplace_back(blend);
        // Blend goes into the mirror before its balls, so every later AddChild reports to a parent
        // already inside the mirror.
        mirror->AddChild(blend);
        b1 = Ball(blend, Vector3f(1.6f, 0.4f, 0.3f), 1.0f);
        b2 = Ball(blend, Vector3f(2.3f, -0.2f, 0.5f), 0.8f);
        across = Ball(mirror, Vector3f(0.2f, 1.5f, -0.4f), 0.9f);
        // The root is attached last, after the whole subtree is built.
        if (attached) root->AddChild(mirror);
    }
    BallNode* Ball(CompositionNode* parent, const Vector3f& c, float r)
    {
        auto* f = new CountingBall(c, r);
        fields.emplace_back(f);
        auto* n = new BallNode(f);
        nodes.emplace_back(n);
        parent->AddChild(n);
        return n;
    }
    ~MirroredScene()
    {
        while (!nodes.empty()) nodes.pop_back();
    }
};

// The fixed seed makes every run draw the same points; each coordinate is drawn uniformly between
// the box's limits on that axis.
std::vector<Vector3f> RandomPoints(const AxisAlignedBox3f& box, int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<Vector3f> points;
    for (int i = 0; i < count; ++i) {
        Vector3f p;
        for (int k = 0; k < 3; ++k) p[k] = std::uniform_real_distribution<float>(box.Min[k], box.Max[k])(rng);
        points.push_back(p);
    }
    return points;
}

// Each side of inner may stick out by eps, which absorbs float error in reflected boxes.
bool Contains(const AxisAlignedBox3f& outer, const AxisAlignedBox3f& inner, float eps = 1e-5f)
{
    for (int k = 0; k < 3; ++k)
        if (inner.Min[k] < outer.Min[k] - eps || inner.Max[k] > outer.Max[k] + eps) return false;
    return true;
}

const Frame3f kPlaneX(Vector3f::ZERO, Vector3f::UNIT_X);
const Frame3f kPlaneY(Vector3f::ZERO, Vector3f::UNIT_Y);
const Frame3f kPlaneZ(Vector3f::ZERO, Vector3f::UNIT_Z);
// The normal is normalized and the origin is off the world origin, so reflecting across this plane
// is not exact in floats.
const Frame3f kOblique(Vector3f(0.3f, -0.2f, 0.1f), Vector3f(0.8f, 0.5f, -0.33f) / Vector3f(0.8f, 0.5f, -0.33f).Length());

}  // namespace

TEST(MirrorNode, FieldIsSymmetricWithReflectedGradientsBatchesAndBounds)
{
    CacheDefaultsGuard guard;
    FieldCacheManager::Get().EnableCaching(true);
    struct Case {
        const char* name;
        Frame3f plane;
        bool sharp;
        bool exact;  // the reflection is exact in floats: symmetry to the last bit
    };
    const Case cases[] = {
        {"X plane, smooth", kPlaneX, false, true}, {"Y plane, smooth", kPlaneY, false, true},
        {"Z plane, smooth", kPlaneZ, false, true}, {"X plane, sharp", kPlaneX, true, true},
        {"oblique plane off the origin", kOblique, false, false}, {"oblique plane, sharp", kOblique, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each plane runs uncached and then cached; a new scene for each run means the caches
        // start empty.
        for (bool cached : {false, true}) {
            SCOPED_TRACE(cached ? "cached" : "uncached");
            FieldCacheManager::Get().EnableCaching(cached);
            MirroredScene s(c.plane, c.sharp);
            const vrkimplicit::Mirror* op = s.mirror->GetMirror();

            AxisAlignedBox3f bounds, childBounds;
            s.mirror->FieldBounds(bounds);
            s.blend->FieldBounds(childBounds);
            EXPECT_TRUE(Contains(bounds, childBounds));
            // The bounds must hold the child's box and its reflection across the plane.
            EXPECT_TRUE(Contains(bounds, op->ReflectBox(childBounds)));

            // The reflected blob is there at full strength.
            const Vector3f image = op->Reflect(Vector3f(1.6f, 0.4f, 0.3f));
            EXPECT_GT(s.mirror->Value(image.X(), image.Y(), image.Z()), 0.9f);

            AxisAlignedBox3f probe = bounds;
            std::vector<Vector3f> points = RandomPoints(probe, 2000, 11);
            // Small batches of neighbours too (one side of the plane, or none of the shape),
            // as a polygonizer asks, and points beyond both halves.
            std::sort(points.begin(), points.end(), [&](const Vector3f& a, const Vector3f& b) {
                return op->Side(a) < op->Side(b);
            });
            // Sixteen points beyond the bounds on every axis, where nothing is.
            for (int k = 0; k < 16; ++k) points.emplace_back(bounds.Max[0] + 1.0f + 0.1f * k, bounds.Max[1] + 2.0f, bounds.Max[2] + 0.5f);
            std::vector<float> batch(points.size()), chunked(points.size());
            s.mirror->ValueBatch(points.data(), batch.data(), points.size());
            for (std::size_t i = 0; i < points.size(); i += 16)
                s.mirror->ValueBatch(&points[i], &chunked[i], std::min<std::size_t>(16, points.size() - i));
            // Whole-vector equality compares floats exactly: chunk size must not change a single
            // value.
            ASSERT_EQ(chunked, batch);
            int inside = 0;
            for (std::size_t i = 0; i < points.size(); ++i) {
                const Vector3f& p = points[i];
                const Vector3f q = op->Reflect(p);
                const float fp = s.mirror->Value(p.X(), p.Y(), p.Z());
                const float fq = s.mirror->Value(q.X(), q.Y(), q.Z());
                ASSERT_EQ(batch[i], fp) << "batch differs at point " << i;
                // Axis planes must give bitwise-equal values at p and its reflection; oblique
                // planes only agree within 2e-3.
                if (c.exact) ASSERT_EQ(fp, fq) << "at point " << i;
                else ASSERT_NEAR(fp, fq, 2e-3f) << "at point " << i;
                inside += fp > 0.5f;

                Vector3f gp, gq;
                float vp = -1;
                s.mirror->Gradient(p.X(), p.Y(), p.Z(), gp.X(), gp.Y(), gp.Z(), &vp);
                s.mirror->Gradient(q.X(), q.Y(), q.Z(), gq.X(), gq.Y(), gq.Z());
                // The value returned with the gradient is checked against Value only when caching
                // is off.
                if (!cached) {
                    ASSERT_EQ(vp, fp);
                }
                // The gradient at the reflection, reflected back, must equal the gradient at p;
                // the tolerance grows with that gradient's length, starting from 1.
                const Vector3f back = op->ReflectDirection(gq);
                const float scale = std::max(1.0f, gp.Length());
                const float tolerance = (c.exact ? 1e-5f : 2e-2f) * scale;
                ASSERT_NEAR(back.X(), gp.X(), tolerance) << "at point " << i;
                ASSERT_NEAR(back.Y(), gp.Y(), tolerance) << "at point " << i;
                ASSERT_NEAR(back.Z(), gp.Z(), tolerance) << "at point " << i;
            }
            // More than ten points above 0.5 shows the random points really reach the shapes.
            EXPECT_GT(inside, 10);  // the points reach into the shapes
        }
    }
}

TEST(MirrorNode, UncachedGradientMatchesDifferences)
{
    CacheDefaultsGuard guard;
    FieldCacheManager::Get().EnableCaching(false);
    for (bool sharp : {false, true}) {
        // Detached from the root, so only the mirror's own field is differentiated.
        MirroredScene s(kOblique, sharp, false);
        // Off the plane and off the blend's seams, the gradient is the field's slope.
        for (const Vector3f& p : {Vector3f(1.9f, 0.3f, 0.9f), Vector3f(-1.4f, -1.2f, 0.4f), Vector3f(0.4f, 1.8f, -0.1f)}) {
            Vector3f g;
            s.mirror->Gradient(p.X(), p.Y(), p.Z(), g.X(), g.Y(), g.Z());
            const float h = 1e-3f;
            for (int k = 0; k < 3; ++k) {
                Vector3f a = p, b = p;
                a[k] += h;
                b[k] -= h;
                // A central difference with a step of 1e-3; the tolerance is 2% of the slope, or
                // 0.02 when the slope is under 1.
                const float slope = (s.mirror->Value(a.X(), a.Y(), a.Z()) - s.mirror->Value(b.X(), b.Y(), b.Z())) / (2 * h);
                EXPECT_NEAR(g[k], slope, 2e-2f * std::max(1.0f, std::fabs(slope))) << "axis " << k << (sharp ? " sharp" : "");
            }
        }
    }
}

TEST(MirrorNode, ClosestPrimitiveIsFoundThroughTheReflection)
{
    MirroredScene s(kPlaneX, false);
    // Near the surface of the reflected lone ball, away from everything else.
    const Vector3f p(-2.3f - 0.42f * 0.8f, -0.2f, 0.5f);
    BlobTreeNode* found = nullptr;
    float value = 0.0f;
    s.root->SelectClosestPrimitive(p, &found, value);
    // Either ball of the blend is accepted.
    EXPECT_TRUE(found == s.b2 || found == s.b1);
    EXPECT_GT(value, 0.0f);
}

TEST(MirrorNode, EditsAreReportedOnBothSidesAndCachesStayFresh)
{
    CacheDefaultsGuard guard;
    FieldCacheManager::Get().EnableCaching(true);
    MirroredScene s(kPlaneX, false);
    // This extra ball is small and well inside the blend's bounds, away from the plane.
    BallNode* inner = s.Ball(s.blend, Vector3f(2.0f, 0.1f, 0.4f), 0.3f);
    RecordingListener listener;
    s.root->AddListener(&listener);

    // A leaf far from the plane, inside its parent's bounds: its region and the reflection,
    // not the span between them.
    AxisAlignedBox3f before;
    inner->FieldBounds(before);
    inner->SetRadius(0.25f);
    const AxisAlignedBox3f reflected = s.mirror->GetMirror()->ReflectBox(before);
    bool sawRegion = false, sawReflection = false;
    for (const auto& [changed, region] : listener.calls) {
        EXPECT_EQ(changed, inner);
        sawRegion |= Contains(region, before);
        sawReflection |= Contains(region, reflected);
        // The plane point between the ball and its image must not lie in any reported region.
        EXPECT_FALSE(region.Contained(Vector3f(0.0f, 0.1f, 0.4f))) << "the untouched middle was reported";
    }
    EXPECT_TRUE(sawRegion);
    EXPECT_TRUE(sawReflection);

    const std::vector<Vector3f> points = RandomPoints(AxisAlignedBox3f(-4, 4, -3, 3, -2, 2), 1500, 5);
    // Cached answers equal those of caches filled afresh, and stay close to the exact field.
    auto check = [&](const char* name) {
        std::vector<float> cached;
        for (const Vector3f& p : points) cached.push_back(s.root->Value(p.X(), p.Y(), p.Z()));
        // Both levels are invalidated, so every sample is taken afresh.
        s.mirror->GetCache()->Invalidate();
        s.blend->GetCache()->Invalidate();
        FieldCacheManager::Get().EnableCaching(false);
        float worst = 0.0f;
        for (std::size_t i = 0; i < points.size(); ++i)
            worst = std::max(worst, std::fabs(s.root->Value(points[i].X(), points[i].Y(), points[i].Z()) - cached[i]));
        FieldCacheManager::Get().EnableCaching(true);
        // Two nested grids interpolate, so cached and exact values may differ by up to 0.04.
        EXPECT_LT(worst, 0.04f) << name;  // interpolation error of two nested grids
        for (std::size_t i = 0; i < points.size(); ++i)
            ASSERT_EQ(s.root->Value(points[i].X(), points[i].Y(), points[i].Z()), cached[i]) << name << " point " << i;
    };
    check("start");
    struct Edit {
        const char* name;
        std::function<void()> apply;
    };
    // The edits pile up: each applies to the scene as the earlier ones left it, with no reset in
    // between.
    const Edit edits[] = {
        {"leaf radius", [&] { s.b1->SetRadius(1.2f); }},
        {"leaf moved", [&] { s.b1->Translate(Vector3f(0.3f, -0.2f, 0.1f), true); }},
        {"leaf across the plane", [&] { s.across->Translate(Vector3f(-0.5f, 0.0f, 0.0f), true); }},
        {"blend moved", [&] { s.blend->Translate(Vector3f(0.2f, 0.3f, 0.0f), true); }},
        {"mirror moved", [&] { s.mirror->Translate(Vector3f(0.4f, 0.1f, 0.0f), true); }},
        {"mirror turned", [&] { s.mirror->Rotate(Matrix3f(Vector3f::UNIT_Z, 0.4f)); }},
        {"plane set", [&] { s.mirror->SetPlane(Frame3f(Vector3f(-0.3f, 0, 0), Vector3f(1, 0.2f, 0) / Vector3f(1, 0.2f, 0).Length())); }},
        {"blend power", [&] { s.mirror->SetBlendPower(4.0f); }},
        {"sharp", [&] { s.mirror->SetSharp(true); }},
    };
    for (const Edit& edit : edits) {
        edit.apply();
        // The field stays symmetric about the plane as it is now.
        const vrkimplicit::Mirror* op = s.mirror->GetMirror();
        for (const Vector3f& p : {Vector3f(1.7f, 0.5f, 0.2f), Vector3f(0.3f, 1.4f, -0.3f)}) {
            // Reflected with the current plane, which the last few edits move, turn, and replace.
            const Vector3f q = op->Reflect(p);
            EXPECT_NEAR(s.root->Value(p.X(), p.Y(), p.Z()), s.root->Value(q.X(), q.Y(), q.Z()), 0.03f) << edit.name;
        }
        check(edit.name);
    }
    s.root->RemoveListener(&listener);
}

TEST(MirrorNode, MovesCarryThePlaneWithTheChildren)
{
    MirroredScene s(kPlaneX, false, false);
    const Vector3f p(-1.5f, 0.3f, 0.2f);
    const float before = s.mirror->Value(p.X(), p.Y(), p.Z());
    // The move takes the plane's origin from the world origin to (0.5,0.25,0), and the field moves
    // with it.
    s.mirror->Translate(Vector3f(0.5f, 0.25f, 0.0f), true);
    Frame3f plane;
    s.mirror->GetFrame(plane);
    EXPECT_NEAR((plane.Origin() - Vector3f(0.5f, 0.25f, 0.0f)).Length(), 0.0f, 1e-6f);
    const Vector3f moved = p + Vector3f(0.5f, 0.25f, 0.0f);
    EXPECT_NEAR(s.mirror->Value(moved.X(), moved.Y(), moved.Z()), before, 1e-5f);

    // A half turn about Z through the plane's origin maps the field onto itself turned.
    s.mirror->Rotate(Matrix3f(Vector3f::UNIT_Z, Wml::Mathf::PI));
    // A half turn about Z through (0.5,0.25,0) sends (x,y) to (1-x, 0.5-y).
    const Vector3f turned(1.0f - moved.X(), 0.5f - moved.Y(), moved.Z());
    EXPECT_NEAR(s.mirror->Value(turned.X(), turned.Y(), turned.Z()), before, 1e-4f);
    s.mirror->GetFrame(plane);
    // The frame's Z axis is the plane normal, which starts along +X and points along -X after the
    // half turn.
    EXPECT_NEAR(plane.Z().X(), -1.0f, 1e-5f);

    // Setting the frame moves the plane alone: the first blob stays where it is.
    const float atBlob = s.mirror->Value(2.1f, 0.65f, 0.3f);
    s.mirror->SetFrame(Frame3f(Vector3f(5, 0, 0), Vector3f::UNIT_X));
    EXPECT_NEAR(s.mirror->Value(2.1f, 0.65f, 0.3f), atBlob, 0.05f);
}

namespace {

// Root → mirror (the YZ plane) → one ball, meshed by the full polygonizer on a lattice that is
// itself symmetric about the plane, so mirrored vertices land on mirrored lattice edges.
struct MirroredBallMesh {
    // The constructor builds, meshes and tears down the tree, so only the mesh is kept after it
    // returns.
    std::vector<std::unique_ptr<vrkimplicit::ScalarField>> fields;
    std::vector<std::unique_ptr<BlobTreeNode>> nodes;
    vrkimplicit::TriangleMesh mesh;

    MirroredBallMesh(const Vector3f& centre, bool sharp)
    {
        auto* unionOp = new vrkimplicit::MinMaxUnion();
        fields.emplace_back(unionOp);
        auto* root = new RootNode(unionOp);
        nodes.emplace_back(root);
        auto* mirrorOp = new vrkimplicit::Mirror(kPlaneX, 2.0f, sharp);
        fields.emplace_back(mirrorOp);
        auto* mirror = new MirrorNode(mirrorOp);
        nodes.emplace_back(mirror);
        auto* ball = new CountingBall(centre, 1.0f);
        fields.emplace_back(ball);
        nodes.emplace_back(new BallNode(ball));
        // The ball node is the last one pushed, so back() is that ball.
        mirror->AddChild(nodes.back().get());
        root->AddChild(mirror);

        vrkimplicit::GG4CSGPolygonizer3D polygonizer;
        polygonizer.SetScalarField(root);
        polygonizer.SetOutputMesh(&mesh);
        // x runs from -2.5 to 2.5, symmetric about the YZ plane; at cell size 0.05 that is 100
        // cells across.
        const AxisAlignedBox3f box(-2.5f, 2.5f, -1.5f, 1.5f, -1.5f, 1.5f);
        EXPECT_TRUE(polygonizer.SetCellSize(box, 0.05f));
        EXPECT_TRUE(polygonizer.Polygonize(true));
        while (!nodes.empty()) nodes.pop_back();
    }

    // Largest distance from a vertex's reflection to the nearest vertex.
    float WorstReflectionGap() const
    {
        std::vector<Vector3f> v(mesh.GetNumVertices());
        for (unsigned i = 0; i < v.size(); ++i) mesh.GetVertex(i, v[i]);
        std::vector<Vector3f> sorted = v;
        auto byX = [](const Vector3f& a, const Vector3f& b) { return a[0] < b[0]; };
        std::sort(sorted.begin(), sorted.end(), byX);
        float worst = 0.0f;
        for (const Vector3f& p : v) {
            const Vector3f r(-p[0], p[1], p[2]);
            float best = 1e30f;
            // Only vertices whose x lies within 1e-3 of the reflected x are scanned; a vertex with
            // none in that window keeps a distance of 1e30 and fails the bound.
            auto it = std::lower_bound(sorted.begin(), sorted.end(), Vector3f(r[0] - 1e-3f, 0, 0), byX);
            for (; it != sorted.end() && (*it)[0] <= r[0] + 1e-3f; ++it) best = std::min(best, (*it - r).Length());
            worst = std::max(worst, best);
        }
        return worst;
    }

    // Largest |normal.x| among vertices within `band` of the plane.
    float WorstNormalAcrossThePlane(float band) const
    {
        float worst = 0.0f;
        for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
            Vector3f p, n;
            mesh.GetVertex(i, p, &n);
            // The normal's x is divided by its length, with a floor of 1e-12 so that a zero normal
            // cannot divide by zero.
            if (std::abs(p[0]) < band) worst = std::max(worst, std::abs(n[0]) / std::max(n.Length(), 1e-12f));
        }
        return worst;
    }
};

}  // namespace

TEST(MirrorNode, MeshesAreClosedAndMirrorImages)
{
    struct Case {
        const char* name;
        Vector3f centre;
        bool sharp;
        std::size_t components;
    } cases[] = {
        {"off the plane", Vector3f(1.2f, 0.1f, -0.2f), false, 2},
        {"across the plane, smooth", Vector3f(0.25f, 0.1f, -0.2f), false, 1},
        {"across the plane, sharp", Vector3f(0.25f, 0.1f, -0.2f), true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MirroredBallMesh m(c.centre, c.sharp);
        const meshtest::Topology t = meshtest::Analyze(m.mesh);
        EXPECT_TRUE(t.ClosedManifold()) << "border " << t.borderEdges << " non-manifold " << t.nonManifoldEdges;
        EXPECT_EQ(t.components, c.components);
        EXPECT_LT(m.WorstReflectionGap(), 1e-4f);
    }
    // The smooth union has no crease where the halves meet; the sharp one does.
    EXPECT_LT(MirroredBallMesh(Vector3f(0.25f, 0.1f, -0.2f), false).WorstNormalAcrossThePlane(0.03f), 0.15f);
    EXPECT_GT(MirroredBallMesh(Vector3f(0.25f, 0.1f, -0.2f), true).WorstNormalAcrossThePlane(0.03f), 0.3f);
}
