/*
 * Exercises the Wml math and geometry types with GoogleTest: Euler-angle and quaternion round
 * trips through rotation matrices, quaternion composition and slerp, reducing a 3D frame to a 2D
 * one, axis-aligned box algebra, oriented box vertices, circle axes and colour-to-byte conversion.
 * The helpers compare vectors and matrices component by component and compare quaternions as
 * rotations rather than as four numbers. The explicit instantiations make every member of the
 * listed templates compile for double as well as float.
 */
#include <gtest/gtest.h>
#include "wml/AxisAlignedBox3.h"
#include "wml/Box2.h"
#include "wml/Circle3.h"
#include "wml/ColorRGBA.h"
#include <limits>
#include "wml/Frame2.h"
#include "wml/Quaternion.h"
#include "wml/Line3.h"
#include "wml/Plane3.h"
#include "wml/Ray3.h"
#include "wml/Segment2.h"
#include "wml/Segment3.h"
#include "wml/Sphere3.h"

using namespace Wml;

namespace {
// Component-wise comparison with an absolute tolerance, 1e-5 unless given.
void ExpectNear(const Vector3f& a, const Vector3f& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.X(), b.X(), eps);
    EXPECT_NEAR(a.Y(), b.Y(), eps);
    EXPECT_NEAR(a.Z(), b.Z(), eps);
}
void ExpectNear(const Matrix3f& a, const Matrix3f& b, float eps = 1e-5f)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a(r, c), b(r, c), eps) << "at " << r << "," << c;
}
// Same rotation: q and -q are equal.
void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float eps = 1e-5f)
{
    // For unit quaternions the absolute dot product is the cosine of half the angle between the
    // two rotations, so it reaches 1 only for the same rotation; both inputs must be unit length.
    EXPECT_NEAR(std::fabs(a.Dot(b)), 1.0f, eps);
}
}  // namespace

TEST(Matrix3, EulerAnglesXYZRoundTrip)
{
    // Every case keeps y inside (-pi/2, pi/2) and x, z inside (-pi, pi), where the XYZ
    // decomposition is unique, so the same angles must come back.
    const float cases[][3] = {{0.1f, 0.2f, 0.3f}, {-1.2f, 0.7f, 2.9f}, {3.0f, -1.4f, -0.5f}, {0.0f, 0.0f, 0.0f}, {-2.5f, 1.5f, 0.01f}};
    for (const auto& c : cases) {
        Matrix3f m;
        m.FromEulerAnglesXYZ(c[0], c[1], c[2]);
        float x, y, z;
        ASSERT_TRUE(m.ToEulerAnglesXYZ(x, y, z));
        EXPECT_NEAR(x, c[0], 1e-4f);
        EXPECT_NEAR(y, c[1], 1e-4f);
        EXPECT_NEAR(z, c[2], 1e-4f);
    }
    // Gimbal lock: the angles differ but rebuild the same matrix.
    for (float pitch : {Mathf::HALF_PI, -Mathf::HALF_PI}) {
        // At pitch plus or minus pi/2 only a combination of x and z is defined; ToEulerAnglesXYZ
        // must return false, and only the rebuilt matrix is compared.
        Matrix3f m, back;
        m.FromEulerAnglesXYZ(0.4f, pitch, 0.3f);
        float x, y, z;
        EXPECT_FALSE(m.ToEulerAnglesXYZ(x, y, z));
        back.FromEulerAnglesXYZ(x, y, z);
        ExpectNear(back, m, 1e-4f);
    }
}

TEST(Quaternion, MatrixRoundTripIncludingHalfTurns)
{
    // Half turns are included because the matrix trace is then -1, where a quaternion cannot be
    // recovered from the trace alone; zero and negative angles are covered too.
    const struct { Vector3f axis; float angle; } cases[] = {
        {{0, 0, 1}, 0.5f}, {{1, 1, 0}, 2.0f}, {{1, 0, 0}, Mathf::PI}, {{0, 1, 1}, Mathf::PI},
        {{1, -2, 3}, 3.1f}, {{0, 0, 1}, 0.0f}, {{-1, 0.2f, 0.1f}, -1.3f}};
    for (const auto& c : cases) {
        Vector3f axis = c.axis;
        axis.Normalize();
        Matrix3f m(axis, c.angle), back;
        Quaternionf q(m);
        EXPECT_NEAR(q.Length(), 1.0f, 1e-5f);
        q.ToRotationMatrix(back);
        ExpectNear(back, m);
        // The quaternion built from the matrix may be the negation of the axis-angle one, hence a
        // rotation comparison.
        ExpectSameRotation(q, Quaternionf(axis, c.angle));
        const Vector3f v(0.3f, -2.0f, 1.1f);
        ExpectNear(q.Rotate(v), m * v, 1e-4f);
    }
}

TEST(Quaternion, ProductComposesRotations)
{
    Quaternionf a(Vector3f::UNIT_X, 0.7f), b(Vector3f::UNIT_Y, -1.1f);
    // a * b must match Ra * Rb, so with column vectors, as in m * v above, the product applies b
    // first, then a.
    ExpectNear((a * b).ToRotationMatrix(), a.ToRotationMatrix() * b.ToRotationMatrix());
    ExpectSameRotation(a * a.Inverse(), Quaternionf::IDENTITY);
}

TEST(Quaternion, SlerpEndsMiddleAndShortestPath)
{
    const Quaternionf p(Vector3f::UNIT_Z, 0.2f), q(Vector3f::UNIT_Z, 1.8f);
    // On one axis slerp interpolates the angle linearly: t = 0.25 gives 0.2 + 0.25 * (1.8 - 0.2) =
    // 0.6.
    const struct { float t; float angle; } cases[] = {{0.0f, 0.2f}, {0.5f, 1.0f}, {1.0f, 1.8f}, {0.25f, 0.6f}};
    for (const auto& c : cases) ExpectSameRotation(Quaternionf::SlerpOf(c.t, p, q), Quaternionf(Vector3f::UNIT_Z, c.angle));

    // -q is the same rotation as q; the path must still be the short one.
    ExpectSameRotation(Quaternionf::SlerpOf(0.5f, p, -q), Quaternionf(Vector3f::UNIT_Z, 1.0f));

    // Across the 180 degree flip: from 170 to -170 degrees about Z goes through 180, not through 0.
    const float d170 = 170.0f * Mathf::DEG_TO_RAD;
    // 170 and -170 degrees are 20 degrees apart through 180, so the midpoint is the half turn,
    // which sends +x to -x.
    Quaternionf a(Vector3f::UNIT_Z, d170), b(Vector3f::UNIT_Z, -d170);
    Quaternionf mid = Quaternionf::SlerpOf(0.5f, a, b);
    ExpectNear(mid.Rotate(Vector3f::UNIT_X), Vector3f(-1, 0, 0), 1e-4f);
    ExpectSameRotation(Quaternionf::SlerpOf(1.0f, a, b), b);

    // Identical inputs stay put instead of dividing by sin(0).
    ExpectSameRotation(Quaternionf::SlerpOf(0.3f, p, p), p);
}

TEST(Frame2, TakesTheXYPlaneOfAFrame3)
{
    Frame3f f3(Vector3f(1, 2, 3));
    f3.Rotate(Matrix3f(Vector3f::UNIT_Z, 0.5f), true);
    // The 2D frame keeps the x and y of the origin and the XY parts of the rotated axes, so with
    // 0.5 about Z the axes are (cos 0.5, sin 0.5) and (-sin 0.5, cos 0.5).
    Frame2f f2(f3);
    EXPECT_NEAR(f2.Origin().X(), 1.0f, 1e-6f);
    EXPECT_NEAR(f2.Origin().Y(), 2.0f, 1e-6f);
    EXPECT_NEAR(f2.X().X(), std::cos(0.5f), 1e-5f);
    EXPECT_NEAR(f2.X().Y(), std::sin(0.5f), 1e-5f);
    EXPECT_NEAR(f2.Y().X(), -std::sin(0.5f), 1e-5f);
    const Vector2f p(4, -3);
    // ToLocal followed by ToWorld must return the original point.
    Vector2f back = f2.ToWorld(f2.ToLocal(p));
    EXPECT_NEAR(back.X(), 4.0f, 1e-5f);
    EXPECT_NEAR(back.Y(), -3.0f, 1e-5f);

    // X axis pointing straight up: the projected Y axis decides.
    Frame3f up(Vector3f::ZERO, Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));
    // Here the X axis (0,0,1) projects to zero, and the expected 2D X axis (1,0) is the projected
    // Y axis (0,1) turned a quarter clockwise.
    f2.SetFrame(up);
    EXPECT_NEAR(f2.X().X(), 1.0f, 1e-6f);
    EXPECT_NEAR(f2.Y().Y(), 1.0f, 1e-6f);
}

TEST(AxisAlignedBox, EmptyUnionContainedTranslateVolume)
{
    AxisAlignedBox2f b2;
    AxisAlignedBox3f b3;
    EXPECT_TRUE(b2.IsEmpty());
    // A default box is empty with Max at -MAX_REAL; its volume and dimensions read as 0.
    EXPECT_EQ(b2.Max[1], -Mathf::MAX_REAL);
    EXPECT_EQ(b2.Volume(), 0.0f);
    EXPECT_EQ(b3.GetDimension(2), 0.0f);
    b2.Translate(Vector2f(1, 1));  // an empty box stays empty
    EXPECT_TRUE(b2.IsEmpty());
    // Points (1,2) and (4,-1) give x from 1 to 4 and y from -1 to 2: dimensions 3 and 3, volume 9.
    b2.Union(Vector2f(1, 2));
    b2.Union(Vector2f(4, -1));
    EXPECT_EQ(b2.GetDimension(0), 3.0f);
    EXPECT_EQ(b2.GetDimension(1), 3.0f);
    EXPECT_EQ(b2.Volume(), 9.0f);
    EXPECT_TRUE(b2.Contained(Vector2f(4, 2)));  // closed
    EXPECT_FALSE(b2.Contained(Vector2f(4.01f, 2)));
    // An empty box counts as contained in any box.
    EXPECT_TRUE(b2.Contained(AxisAlignedBox2f()));
    b2.Translate(Vector2f(-1, 1));
    EXPECT_EQ(b2.GetMin(), Vector2f(0, 0));
    // Free-function forms: after shifting by (1,0) the minimum is (1,0), which is contained, while
    // x = 0.5 lies outside.
    Translate(b2, 1.0f, 0.0f);
    EXPECT_TRUE(Contained(b2, 1.0f, 0.0f));
    EXPECT_FALSE(Contained(b2, 0.5f, 0.0f));
    EXPECT_EQ(Union(b2, AxisAlignedBox2f(-5, -4, 0, 1)).GetXMin(), -5.0f);
    // Union with an empty box returns the other box unchanged.
    EXPECT_EQ(Union(AxisAlignedBox2f(), b2), b2);

    b3 = AxisAlignedBox3f(0, 1, 0, 2, 0, 3);
    // A cube of half-size 0.5 around (2,2,2) spans 1.5 to 2.5, so after the union the box runs 0
    // to 2.5, 0 to 2.5 and 0 to 3.
    AxisAlignedBox3f other(Vector3f(2, 2, 2), 0.5f);
    EXPECT_FALSE(b3.Contained(other));
    b3.Union(other);
    EXPECT_TRUE(b3.Contained(other));
    EXPECT_EQ(b3.Volume(), 2.5f * 2.5f * 3.0f);
    EXPECT_TRUE(b3.Intersection(AxisAlignedBox3f(5, 6, 5, 6, 5, 6)).IsEmpty());
}

TEST(Box2, VerticesGoRoundTheBox)
{
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    // The extents are half-lengths: the vertex edges must measure 4 and 1, for an area of 4.
    Box2f box(Vector2f(1, 1), Vector2f(c, s), Vector2f(-s, c), 2.0f, 0.5f);
    Vector2f v[4];
    box.ComputeVertices(v);
    float area2 = 0.0f;
    for (int i = 0; i < 4; ++i) {
        // Half the sum of Kross over consecutive vertices is the signed area, which equals Area
        // only when the vertices run counter-clockwise.
        area2 += v[i].Kross(v[(i + 1) % 4]);
        EXPECT_TRUE(box.Contains(v[i], 1e-5f));
    }
    EXPECT_NEAR(0.5f * area2, box.Area(), 1e-4f);  // positive: counter-clockwise
    EXPECT_NEAR((v[1] - v[0]).Length(), 4.0f, 1e-5f);
    EXPECT_NEAR((v[2] - v[1]).Length(), 1.0f, 1e-5f);
}

TEST(Circle3, AxesFollowTheNormal)
{
    // Includes a flipped normal and a non-unit one that the circle must normalise.
    const Vector3f normals[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {1, 2, 3}};
    for (const auto& n : normals) {
        Circle3f c(Vector3f(1, 1, 1), n, 2.0f);
        Vector3f unit = n;
        unit.Normalize();
        ExpectNear(c.N, unit);
        // U, V and N must form a right-handed orthonormal set.
        ExpectNear(c.U.Cross(c.V), c.N);
        EXPECT_NEAR(c.U.Dot(c.N), 0.0f, 1e-6f);
        EXPECT_NEAR((c.PointAt(1.0f) - c.Center).Length(), 2.0f, 1e-5f);
    }
}

// Every member compiles for both precisions.
template class Wml::Quaternion<double>;
template class Wml::Frame2<double>;
template class Wml::Box2<double>;
template class Wml::Circle3<double>;
template class Wml::Line3<double>;
template class Wml::Plane3<double>;
template class Wml::Ray3<double>;
template class Wml::Segment2<double>;
template class Wml::Segment3<double>;
template class Wml::Sphere3<double>;

TEST(ColorRGBA, ToByteClampsRoundsAndMapsNaNToZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.5 maps to 128 because 0.5 * 255 = 127.5 rounds up; values outside 0 to 1 clamp, and NaN
    // maps to 0.
    struct Case { float in; uint8_t out; } cases[] = {
        {-0.5f, 0}, {0.0f, 0}, {0.5f, 128}, {1.0f, 255}, {7.0f, 255}, {nan, 0},
    };
    for (const Case& c : cases) {
        uint8_t bytes[4];
        // The same value goes into all four channels, so each byte is checked.
        Wml::ColorRGBA(c.in, c.in, c.in, c.in).ToByte(bytes);
        for (uint8_t b : bytes) EXPECT_EQ(b, c.out) << c.in;
    }
}
