/*
 * Checks that a Frame3 turned a quarter turn about Z around its own origin converts points between
 * world and local coordinates both ways. It also checks that aligning a frame's Z axis with a
 * target keeps a right-handed basis, and that an empty AxisAlignedBox3 takes on the first point it
 * is united with.
 */
#include <gtest/gtest.h>
#include "wml/Frame3.h"
#include "wml/AxisAlignedBox3.h"

using namespace Wml;

namespace {
void ExpectNear(const Vector3f& a, const Vector3f& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.X(), b.X(), eps);
    EXPECT_NEAR(a.Y(), b.Y(), eps);
    EXPECT_NEAR(a.Z(), b.Z(), eps);
}
}

TEST(Frame3, WorldLocalRoundTripAndRotateAboutOwnOrigin)
{
    Frame3f f(Vector3f(1, 2, 3));
    f.Rotate(Matrix3f(Vector3f::UNIT_Z, Mathf::HALF_PI), true);
    // The origin stays at (1,2,3) while the axes turn: a quarter turn about Z takes X (1,0,0) to
    // (0,1,0) and Y (0,1,0) to (-1,0,0).
    ExpectNear(f.Origin(), Vector3f(1, 2, 3));
    ExpectNear(f.X(), Vector3f(0, 1, 0));
    ExpectNear(f.Y(), Vector3f(-1, 0, 0));
    const Vector3f p(4, -1, 7);
    ExpectNear(f.ToWorld(f.ToLocal(p)), p);
    // A point two units along the frame's X from its origin reads back locally as (2,0,0).
    ExpectNear(f.ToLocal(f.Origin() + f.X() * 2.0f), Vector3f(2, 0, 0));
}

TEST(Frame3, AlignZAxisPointsZAlongTarget)
{
    Frame3f f(Vector3f(0, 0, 0), Vector3f(0, 0, -1));
    ExpectNear(f.Z(), Vector3f(0, 0, -1));
    // X cross Y dotted with Z equal to 1 means the three axes form a right-handed unit basis.
    EXPECT_NEAR(f.X().Cross(f.Y()).Dot(f.Z()), 1.0f, 1e-5f);
}

TEST(AxisAlignedBox3, EmptyBoxUnionsToItsArgument)
{
    AxisAlignedBox3f box;
    EXPECT_TRUE(box.IsEmpty());
    // An empty box starts with Min at MAX_REAL, so the first united point becomes both the minimum
    // and the maximum.
    EXPECT_EQ(box.Min[0], Mathf::MAX_REAL);
    box.Union(Vector3f(1, 2, 3));
    EXPECT_EQ(box.GetMin(), Vector3f(1, 2, 3));
    EXPECT_EQ(box.GetMax(), Vector3f(1, 2, 3));
}
