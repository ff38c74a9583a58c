/*
 * Checks the Wml geometric queries against hand-worked answers and against brute force. The
 * queries cover minimum-area oriented boxes around 2D points; point–segment, point–box,
 * line–sphere and line–circle distances; segment–box, plane–ray and ray–sphere intersections; and
 * matrices that turn one direction onto another. Helper lambdas let expected points be written in
 * a box's own coordinates and then mapped to the world. Float tolerances grow with the size of the
 * input, and a final test repeats several queries in double precision.
 */
#include <gtest/gtest.h>
#include <random>
#include "wml/AlignMatrix.h"
#include "wml/ContBox2.h"
#include "wml/DistLine3.h"
#include "wml/DistPointSegment.h"
#include "wml/DistVec2Box2.h"
#include "wml/IntrPlane3Ray3.h"
#include "wml/IntrRay3Sphere3.h"
#include "wml/IntrSegment2Box2.h"

using namespace Wml;

namespace {
void ExpectNear(const Vector2f& a, const Vector2f& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.X(), b.X(), eps);
    EXPECT_NEAR(a.Y(), b.Y(), eps);
}
void ExpectNear(const Vector3f& a, const Vector3f& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.X(), b.X(), eps);
    EXPECT_NEAR(a.Y(), b.Y(), eps);
    EXPECT_NEAR(a.Z(), b.Z(), eps);
}
// Turns p counter-clockwise by a radians about the origin; for example, (1,0) turned by π/2 gives
// (0,1).
Vector2f Rot(const Vector2f& p, float a) { return {std::cos(a) * p.X() - std::sin(a) * p.Y(), std::sin(a) * p.X() + std::cos(a) * p.Y()}; }

// Points on the outline and inside of a w x h rectangle turned by `angle` about `center`.
std::vector<Vector2f> RotatedRectangle(Vector2f center, float w, float h, float angle, int perSide)
{
    std::vector<Vector2f> pts;
    // For each of perSide+1 steps s from 0 to 1, adds one point on each of the four sides plus one
    // interior point on a short diagonal. The corners come in at s = 0 and s = 1, so the hull is
    // the whole rectangle; perSide 17 gives 18 × 5 = 90 points.
    for (int i = 0; i <= perSide; ++i) {
        float s = float(i) / perSide;
        for (Vector2f q : {Vector2f(-w / 2 + s * w, -h / 2), Vector2f(-w / 2 + s * w, h / 2), Vector2f(-w / 2, -h / 2 + s * h),
                           Vector2f(w / 2, -h / 2 + s * h), Vector2f(0.3f * (s - 0.5f) * w, 0.2f * (0.5f - s) * h)})
            pts.push_back(center + Rot(q, angle));
    }
    return pts;
}

// Brute force: the smallest box with a side along some pair of input points' direction.
float BruteMinArea(const std::vector<Vector2f>& pts)
{
    // Every ordered pair of distinct points supplies an axis direction. All points are projected
    // onto that axis and its perpendicular, and the product of the two spans is the area of that
    // box. The smallest such area is exact because a minimum-area enclosing box has a side along a
    // hull edge, and every hull edge joins two input points.
    float best = Mathf::MAX_REAL;
    for (size_t i = 0; i < pts.size(); ++i)
        for (size_t j = 0; j < pts.size(); ++j) {
            Vector2f u = pts[j] - pts[i];
            // Coincident points give a zero-length direction and are skipped.
            if (u.Normalize() == 0.0f) continue;
            Vector2f v(-u.Y(), u.X());
            float a0 = Mathf::MAX_REAL, a1 = -Mathf::MAX_REAL, b0 = Mathf::MAX_REAL, b1 = -Mathf::MAX_REAL;
            for (const auto& p : pts) {
                a0 = std::min(a0, p.Dot(u)); a1 = std::max(a1, p.Dot(u));
                b0 = std::min(b0, p.Dot(v)); b1 = std::max(b1, p.Dot(v));
            }
            // For example, an axis-aligned 4 x 2 rectangle gives a span of 4 along u and 2 along
            // v, so the area is 8.
            best = std::min(best, (a1 - a0) * (b1 - b0));
        }
    return best;
}
}  // namespace

TEST(ContOrientedBox, RotatedRectangleRecoversAxesAndExtents)
{
    // Angles are in radians: 0.5236 is about 30 degrees. The cases cover a shifted rectangle, a
    // large thin one, one taller than it is wide, and a square.
    const struct { Vector2f c; float w, h, angle; } cases[] = {
        {{0, 0}, 4, 2, 0.0f}, {{5, -3}, 4, 2, 0.5236f}, {{100, 200}, 300, 40, 2.0f}, {{1, 1}, 2, 6, -0.3f},
        {{0, 0}, 3, 3, 0.7f}};  // square: any side direction is right, extents must match
    for (const auto& c : cases) {
        Box2f box = ContOrientedBox(RotatedRectangle(c.c, c.w, c.h, c.angle, 17));
        const float longSide = std::max(c.w, c.h), shortSide = std::min(c.w, c.h);
        // The tolerance scales with the long side, so the 300 x 40 case is allowed proportionally
        // the same error as the 4 x 2 case.
        float eps = 1e-4f * longSide;
        ExpectNear(box.Center, c.c, eps);
        // Extent[0] is half the long side and Extent[1] is half the short side; a 4 x 2 rectangle
        // gives 2 and 1.
        EXPECT_NEAR(box.Extent[0], longSide / 2, eps);
        EXPECT_NEAR(box.Extent[1], shortSide / 2, eps);
        // The long axis is the rectangle's long side direction (up to sign), unless it is a square.
        Vector2f expected = Rot(c.w >= c.h ? Vector2f(1, 0) : Vector2f(0, 1), c.angle);
        // The sign of an axis is not fixed, so the absolute dot product is compared with 1. For a
        // square, dot times kross is zero exactly when Axis[0] lies along either side.
        if (c.w != c.h) EXPECT_NEAR(std::fabs(box.Axis[0].Dot(expected)), 1.0f, 1e-5f);
        else EXPECT_NEAR(std::fabs(box.Axis[0].Dot(expected) * box.Axis[0].Kross(expected)), 0.0f, 1e-5f);
        // A kross of 1 means Axis[1] is Axis[0] turned a quarter turn counter-clockwise.
        EXPECT_NEAR(box.Axis[0].Kross(box.Axis[1]), 1.0f, 1e-6f);  // right-handed
        // The sign of Axis[0] is expected to give it a non-negative X component.
        EXPECT_GE(box.Axis[0].X(), 0.0f);
    }
}

TEST(ContOrientedBox, MatchesBruteForceAndContainsEveryPoint)
{
    // A fixed seed makes the 40 trials repeat exactly. Each trial uses 3 to 27 points, and y is
    // scaled by 0.3 to make flat clouds.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-10.0f, 10.0f);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<Vector2f> pts(3 + trial % 25);
        for (auto& p : pts) p = Vector2f(dist(rng), 0.3f * dist(rng));
        Box2f box = ContOrientedBox(pts);
        // The tolerance is relative, plus a small absolute term for clouds whose area is near
        // zero.
        EXPECT_NEAR(box.Area(), BruteMinArea(pts), 1e-3f * BruteMinArea(pts) + 1e-4f);
        // The 1e-4 slack lets points on the boundary pass despite rounding.
        for (const auto& p : pts) EXPECT_TRUE(box.Contains(p, 1e-4f));
    }
}

TEST(ContOrientedBox, DegenerateInputsAndMask)
{
    // With no points and a null array, the box has zero extent.
    Box2f none = ContOrientedBox<float>(0, nullptr);
    EXPECT_EQ(none.Extent[0], 0.0f);

    const Vector2f one[] = {{3, 4}};
    Box2f point = ContOrientedBox(1, one);
    ExpectNear(point.Center, Vector2f(3, 4));
    EXPECT_EQ(point.Extent[0], 0.0f);

    const Vector2f line[] = {{0, 0}, {1, 1}, {3, 3}, {2, 2}};
    // The points are collinear and unsorted; the box is the segment from (0,0) to (3,3), with
    // centre (1.5,1.5), half length 3√2/2 = 1.5√2 and zero width.
    Box2f seg = ContOrientedBox(4, line);
    ExpectNear(seg.Center, Vector2f(1.5f, 1.5f));
    EXPECT_NEAR(seg.Extent[0], 1.5f * std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(seg.Extent[1], 0.0f, 1e-6f);

    // Masked: only the flagged points count; nothing flagged leaves the box alone.
    const Vector2f pts[] = {{0, 0}, {100, 100}, {2, 0}, {2, 1}, {0, 1}};
    // The point (100,100) is masked out, so the box is the 2 x 1 rectangle with centre (1,0.5) and
    // extents 1 and 0.5.
    const bool mask[] = {true, false, true, true, true};
    Box2f box;
    ASSERT_TRUE(ContOrientedBox(5, pts, mask, box));
    ExpectNear(box.Center, Vector2f(1, 0.5f));
    EXPECT_NEAR(box.Extent[0], 1.0f, 1e-5f);
    EXPECT_NEAR(box.Extent[1], 0.5f, 1e-5f);
    const bool noneSet[] = {false, false, false, false, false};
    Box2f kept = box;
    // With no point flagged, the call returns false and leaves the box it was given unchanged.
    EXPECT_FALSE(ContOrientedBox(5, pts, noneSet, box));
    ExpectNear(box.Center, kept.Center);
}

TEST(PointSegmentDistance, ParameterClampedToTheSegment)
{
    const Segment2f s(Vector2f(1, 1), Vector2f(4, 0));  // (1,1) to (5,1)
    const struct { Vector2f p; float sqr, t; } cases[] = {
        {{3, 3}, 4, 0.5f}, {{0, 1}, 1, 0}, {{-2, 5}, 25, 0}, {{8, 5}, 25, 1}, {{5, 1}, 0, 1}, {{2, 1}, 0, 0.25f}};
    for (const auto& c : cases) {
        float t = -1;
        EXPECT_NEAR(SqrDistance(c.p, s, &t), c.sqr, 1e-5f);
        EXPECT_NEAR(t, c.t, 1e-6f);
    }
    float t = -1;
    // A zero-length segment measures from its origin, giving 3² + 4² = 25 with t 0.
    EXPECT_NEAR(SqrDistance(Vector2f(3, 4), Segment2f(Vector2f(0, 0), Vector2f(0, 0)), &t), 25.0f, 1e-5f);
    EXPECT_EQ(t, 0.0f);

    const Segment3f s3(Vector3f(0, 0, 0), Vector3f(0, 0, 2));
    // (1,1,1) projects to z = 1, halfway along a length of 2, so t = 0.5 and the squared distance
    // is 1 + 1 = 2; (0,0,−3) lies before the start, so t clamps to 0 and the squared distance is
    // 9.
    EXPECT_NEAR(SqrDistance(Vector3f(1, 1, 1), s3, &t), 2.0f, 1e-6f);
    EXPECT_NEAR(t, 0.5f, 1e-6f);
    EXPECT_NEAR(SqrDistance(Vector3f(0, 0, -3), s3, &t), 9.0f, 1e-6f);
    EXPECT_EQ(t, 0.0f);
}

TEST(SegmentBoxIntersection, CrossingsInOrderAlongTheSegment)
{
    // A 4 x 2 box centred at (1, 1), turned by 30 degrees; cases are given in box coordinates.
    const float angle = 0.5235988f;
    // The box is built from a centre, two axes and extents 2 and 1, so it is 4 by 2. world maps
    // box coordinates to the world.
    const Box2f box(Vector2f(1, 1), Rot(Vector2f(1, 0), angle), Rot(Vector2f(0, 1), angle), 2.0f, 1.0f);
    auto world = [&](Vector2f local) { return box.Center + box.Axis[0] * local.X() + box.Axis[1] * local.Y(); };
    // quantity counts boundary crossings in order along the segment; touches says whether the
    // segment and box share any point. A segment wholly inside therefore has no crossings but
    // touches, a touched corner is reported twice, and starting on the boundary going inward
    // counts as no crossing.
    const struct { const char* name; Vector2f a, b; int quantity; Vector2f p0, p1; bool touches; } cases[] = {
        {"entering", {-4, 0}, {0, 0}, 1, {-2, 0}, {}, true},
        {"leaving", {0, 0.5f}, {0, 3}, 1, {0, 1}, {}, true},
        {"passing through", {-3, -0.5f}, {3, -0.5f}, 2, {-2, -0.5f}, {2, -0.5f}, true},
        {"passing through backwards", {3, 0}, {-3, 0}, 2, {2, 0}, {-2, 0}, true},
        {"diagonal through corners", {-3, -1.5f}, {3, 1.5f}, 2, {-2, -1}, {2, 1}, true},
        {"missing", {-4, 2}, {4, 2}, 0, {}, {}, false},
        {"missing short of the box", {-6, 0}, {-3, 0}, 0, {}, {}, false},
        {"wholly inside", {-1, -0.5f}, {1, 0.5f}, 0, {}, {}, true},
        {"touching a corner", {1, 2}, {3, 0}, 2, {2, 1}, {2, 1}, true},
        {"ending on the boundary", {-4, 0}, {-2, 0}, 1, {-2, 0}, {}, true},
        {"starting on the boundary going out", {2, 0}, {4, 0}, 1, {2, 0}, {}, true},
        {"starting on the boundary going in", {2, 0}, {0, 0}, 0, {}, {}, true},
        {"tap inside", {0.5f, 0.5f}, {0.5f, 0.5f}, 0, {}, {}, true},
        {"tap outside", {5, 5}, {5, 5}, 0, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Segment2f seg = Segment2f::FromEndPoints(world(c.a), world(c.b));
        // The outputs are preset so that a quantity the call never sets shows up as −1.
        int quantity = -1;
        Vector2f pts[2];
        float params[2];
        // FindIntersection returns true only when there is at least one crossing.
        EXPECT_EQ(FindIntersection(seg, box, quantity, pts, params), c.quantity > 0);
        ASSERT_EQ(quantity, c.quantity);
        if (quantity > 0) ExpectNear(pts[0], world(c.p0));
        if (quantity > 1) {
            ExpectNear(pts[1], world(c.p1));
            // Parameters come out ascending, so the points are ordered along the segment.
            EXPECT_LE(params[0], params[1]);
        }
        EXPECT_EQ(TestIntersection(seg, box), c.touches);
    }
}

TEST(PointBoxDistance, ZeroInsideAndToTheNearestSideOutside)
{
    const float angle = 1.0f;
    const Box2f box(Vector2f(-2, 3), Rot(Vector2f(1, 0), angle), Rot(Vector2f(0, 1), angle), 1.0f, 0.5f);
    auto world = [&](Vector2f local) { return box.Center + box.Axis[0] * local.X() + box.Axis[1] * local.Y(); };
    // Cases are in box coordinates with extents 1 and 0.5. Local (3,0) is 2 past a side, giving 4;
    // (0,−2.5) is 2 below, giving 4; (4,4.5) is 3 and 4 past a corner, giving 9 + 16. Boundary
    // points such as (1,0.5) count as inside, giving 0.
    const struct { Vector2f local; float sqr; } cases[] = {
        {{0, 0}, 0}, {{0.9f, -0.4f}, 0}, {{1, 0.5f}, 0}, {{3, 0}, 4}, {{0, -2.5f}, 4}, {{4, 4.5f}, 9 + 16}};
    for (const auto& c : cases) EXPECT_NEAR(SqrDistance(world(c.local), box), c.sqr, 1e-4f);
    Vector2f closest;
    // The closest point clamps local x to the extent 1 and keeps y = 0.2, which is already within
    // 0.5.
    SqrDistance(world(Vector2f(3, 0.2f)), box, &closest);
    ExpectNear(closest, world(Vector2f(1, 0.2f)));
}

TEST(PlaneRayIntersection, ParameterAndPoint)
{
    const Plane3f plane(Vector3f(0, 0, 1), 2.0f);  // z = 2
    // t is measured in units of the ray direction, not length. From z = 5 with direction (0,0,−2),
    // the ray reaches z = 2 at t = 1.5. Direction (1,0,1) from the origin reaches it at t = 2, at
    // the point (2,0,2).
    const struct { Ray3f ray; bool hit; float t; Vector3f p; } cases[] = {
        {{{0, 0, 0}, {0, 0, 1}}, true, 2, {0, 0, 2}},
        {{{1, 1, 5}, {0, 0, -2}}, true, 1.5f, {1, 1, 2}},
        {{{0, 0, 0}, {1, 0, 1}}, true, 2, {2, 0, 2}},
        {{{0, 0, 2}, {1, 0, 0.5f}}, true, 0, {0, 0, 2}},     // starts on the plane
        {{{0, 0, 0}, {0, 0, -1}}, false, 0, {}},            // plane behind
        {{{0, 0, 0}, {1, 0, 0}}, false, 0, {}},             // parallel
        {{{0, 0, 2}, {0, 1, 0}}, false, 0, {}},             // lying in the plane
    };
    for (const auto& c : cases) {
        // On a miss, t must keep its preset −7.
        float t = -7;
        Vector3f p(9, 9, 9);
        EXPECT_EQ(FindIntersection(plane, c.ray, t, p), c.hit);
        if (c.hit) {
            EXPECT_NEAR(t, c.t, 1e-6f);
            ExpectNear(p, c.p);
        } else {
            EXPECT_EQ(t, -7.0f);
        }
    }
    // Plane from normal and point, seen by a ray from the camera looking down -Z.
    Vector3f hit;
    // Built from a normal and a point, this is the plane z = 0, so a ray falling straight down
    // from (1,2,10) meets it at (1,2,0).
    EXPECT_TRUE(FindIntersection(Plane3f(Vector3f(0, 0, 3), Vector3f::ZERO), Ray3f(Vector3f(1, 2, 10), Vector3f(0, 0, -1)), hit));
    ExpectNear(hit, Vector3f(1, 2, 0));
}

TEST(LineSphereDistance, GapOrZero)
{
    // The sphere has centre (1,0,0) and radius 2. The line y = 5 along X passes 5 from the centre,
    // giving a gap of 3. The line along Z through (0,5,0) comes √(1 + 25) = √26 from the centre. A
    // line passing 1 from the centre, or a tangent line at exactly 2, gives 0.
    const Sphere3f sphere(Vector3f(1, 0, 0), 2.0f);
    EXPECT_NEAR(Distance(Line3f(Vector3f(0, 5, 0), Vector3f(1, 0, 0)), sphere), 3.0f, 1e-6f);
    EXPECT_NEAR(Distance(Line3f(Vector3f(0, 5, 0), Vector3f(0, 0, 3)), sphere), std::sqrt(26.0f) - 2.0f, 1e-5f);
    EXPECT_EQ(Distance(Line3f(Vector3f(0, 1, 0), Vector3f(1, 0, 0)), sphere), 0.0f);
    EXPECT_EQ(Distance(Line3f(Vector3f(1, 2, 0), Vector3f(0, 0, 1)), sphere), 0.0f);  // tangent
}

TEST(RaySphereIntersection, NearestHitInFront)
{
    // From the origin looking down −Z, the ray enters the unit sphere centred at z = −5 at t = 4
    // and leaves at t = 6.
    const Sphere3f sphere(Vector3f(0, 0, -5), 1.0f);
    int n = 0;
    float t[2];
    ASSERT_TRUE(FindIntersection(Ray3f(Vector3f::ZERO, Vector3f(0, 0, -1)), sphere, n, t));
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(t[0], 4.0f, 1e-5f);
    EXPECT_NEAR(t[1], 6.0f, 1e-5f);
    ASSERT_TRUE(FindIntersection(Ray3f(Vector3f(0, 0, -5), Vector3f(0, 0, -1)), sphere, n, t));
    ASSERT_EQ(n, 1);  // from inside: only the exit
    EXPECT_NEAR(t[0], 1.0f, 1e-5f);
    EXPECT_FALSE(FindIntersection(Ray3f(Vector3f::ZERO, Vector3f(0, 0, 1)), sphere, n, t));
    // Direction (0,1,−1) passes √12.5 from the centre, which is beyond the radius of 1.
    EXPECT_FALSE(FindIntersection(Ray3f(Vector3f::ZERO, Vector3f(0, 1, -1)), sphere, n, t));
}

TEST(LineCircleDistance, AgainstDenseSampling)
{
    const Circle3f circle(Vector3f(1, 2, 3), Vector3f(1, 1, 0), 2.0f);
    const Line3f lines[] = {
        {{1, 2, 3}, {1, 1, 0}},      // the axis: every circle point is at distance 2
        {{0, 0, 0}, {0, 0, 1}},
        {{5, -3, 1}, {1, 2, -0.5f}},
        {{1, 2, 3}, {1, -1, 0}},     // through the centre in the plane: touches
        {{-4, 6, 3}, {0, 0, 1}},
    };
    for (const auto& line : lines) {
        float best = Mathf::MAX_REAL;
        // The reference is the smallest squared distance from 20000 evenly spaced points on the
        // circle, which can only overestimate the true minimum slightly.
        for (int k = 0; k < 20000; ++k) best = std::min(best, SqrDistance(circle.PointAt(k * Mathf::TWO_PI / 20000), line));
        Vector3f cp;
        float t;
        const float d = SqrDistance(line, circle, &t, &cp);
        EXPECT_NEAR(d, best, 1e-3f * (1.0f + best));
        // The returned line parameter t and circle point cp must agree with each other: their
        // squared gap equals the returned distance.
        EXPECT_NEAR((line.PointAt(t) - cp).SquaredLength(), d, 1e-3f * (1.0f + d));
    }
}

TEST(AlignMatrix, TurnsOneDirectionOntoAnother)
{
    // The targets include +Z and −Z, where the turn axis from Z is degenerate, and vectors that
    // are not normalised.
    const Vector3f targets[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {1, 2, 3}, {-0.2f, 0.1f, -1}};
    for (const auto& to : targets) {
        Vector3f unit = to;
        unit.Normalize();
        Matrix3f m = ComputeAlignZAxisMatrix(to);
        ExpectNear(m * Vector3f::UNIT_Z, unit);
        // A determinant of 1 means a proper rotation with no reflection.
        EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);
        Matrix3f a = ComputeAlignAxisMatrix(Vector3f(1, -1, 0.5f), to);
        Vector3f from(1, -1, 0.5f);
        from.Normalize();
        ExpectNear(a * from, unit);

        Vector3f u, v;
        ComputePerpVectors(to, u, v);
        EXPECT_NEAR(u.Length(), 1.0f, 1e-6f);
        EXPECT_NEAR(u.Dot(unit), 0.0f, 1e-6f);
        // u is a unit vector perpendicular to the target, and u × v gives the normalised target,
        // so u, v and the target form a right-handed basis.
        ExpectNear(u.Cross(v), unit);
    }
    ExpectNear(ComputeAlignZAxisMatrix(Vector3f(0, 0, 1)) * Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    // Half turn about X for -Z: Y flips, X stays.
    ExpectNear(ComputeAlignZAxisMatrix(Vector3f(0, 0, -1)) * Vector3f::UNIT_X, Vector3f::UNIT_X);
    ExpectNear(ComputeAlignZAxisMatrix(Vector3f(0, 0, -1)) * Vector3f::UNIT_Y, Vector3f(0, -1, 0));
    // Minimal: the axis of the turn is perpendicular to both directions.
    ExpectNear(ComputeAlignZAxisMatrix(Vector3f(1, 0, 0)) * Vector3f::UNIT_Y, Vector3f::UNIT_Y);
}

TEST(Queries, DoublePrecision)
{
    const Vector2d pts[] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    const Box2d box = ContOrientedBox(4, pts);
    // A 2 x 1 rectangle has half its long side equal to 1.
    EXPECT_NEAR(box.Extent[0], 1.0, 1e-12);
    int n;
    Vector2d cross[2];
    // The segment runs from (−1,0.5) to (3,0.5) and crosses both short sides, x = 0 and x = 2.
    EXPECT_TRUE(FindIntersection(Segment2d(Vector2d(-1, 0.5), Vector2d(4, 0)), box, n, cross));
    EXPECT_EQ(n, 2);
    // (3,0.5) lies 1 to the right of the box, and (1,0.5) is the nearest end of the segment, 2
    // away, giving 4.
    EXPECT_NEAR(SqrDistance(Vector2d(3, 0.5), box), 1.0, 1e-12);
    EXPECT_NEAR(SqrDistance(Vector2d(3, 0.5), Segment2d(Vector2d(0, 0.5), Vector2d(1, 0))), 4.0, 1e-12);
    double t;
    Vector3d p;
    EXPECT_TRUE(FindIntersection(Plane3d(), Ray3d(Vector3d(0, 0, 1), Vector3d(0, 0, -1)), t, p));
    EXPECT_NEAR(Distance(Line3d(Vector3d(0, 3, 0), Vector3d(1, 0, 0)), Sphere3d()), 2.0, 1e-12);
    EXPECT_NEAR(SqrDistance(Line3d(Vector3d(0, 0, 0), Vector3d(0, 0, 1)), Circle3d()), 1.0, 1e-9);
    EXPECT_NEAR((ComputeAlignZAxisMatrix(Vector3d(1, 0, 0)) * Vector3d::UNIT_Z - Vector3d::UNIT_X).Length(), 0.0, 1e-12);
}
