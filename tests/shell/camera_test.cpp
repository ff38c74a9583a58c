#include <gtest/gtest.h>

#include <cmath>

#include "wml/ExtendedWmlCamera.h"
#include "wml/SmoothCameraInterpolator.h"

using Wml::ExtendedWmlCamera;
using Wml::Vector3;
using V = Vector3<float>;

namespace {

void ExpectNear(const V& a, const V& b, float tol = 1e-4f)
{
    EXPECT_NEAR(a.X(), b.X(), tol);
    EXPECT_NEAR(a.Y(), b.Y(), tol);
    EXPECT_NEAR(a.Z(), b.Z(), tol);
}

ExtendedWmlCamera StartCamera()
{
    ExtendedWmlCamera camera(1, 1);
    camera.SetTargetFrame(V(0, 0, 5), V(-1, 0, 0), V(0, 1, 0), V(0, 0, 0));
    camera.SetViewPort(0, 0, 400, 300);
    camera.SetFrustum(30.0f, 400.0f / 300.0f, 0.1f, 100.0f);
    return camera;
}

// World point -> window pixel (y from the top) through the camera's matrices.
void Project(const ExtendedWmlCamera& camera, const V& p, float& wx, float& wy)
{
    float view[16], proj[16];
    camera.GetViewMatrix(view);
    camera.GetProjectionMatrix(proj);
    float e[4], c[4];
    for (int r = 0; r < 4; ++r) e[r] = view[r] * p.X() + view[4 + r] * p.Y() + view[8 + r] * p.Z() + view[12 + r];
    for (int r = 0; r < 4; ++r) c[r] = proj[r] * e[0] + proj[4 + r] * e[1] + proj[8 + r] * e[2] + proj[12 + r] * e[3];
    int x, y, w, h;
    camera.GetViewPort(x, y, w, h);
    wx = (c[0] / c[3] * 0.5f + 0.5f) * w;
    wy = (1.0f - (c[1] / c[3] * 0.5f + 0.5f)) * h;
}

}  // namespace

TEST(ExtendedWmlCamera, FrameIsProperAndDirectionPointsAtTarget)
{
    ExtendedWmlCamera camera = StartCamera();
    ExpectNear(camera.GetDirection(), V(0, 0, -1));
    ExpectNear(camera.GetLeft(), camera.GetUp().Cross(camera.GetDirection()));
    // A sloppy up is made perpendicular; left follows.
    camera.SetTargetFrame(V(0, 0, 5), V(-1, 0, 0), V(0, 1, 1), V(0, 0, 0));
    ExpectNear(camera.GetUp(), V(0, 1, 0));
    ExpectNear(camera.GetLeft(), V(-1, 0, 0));
}

TEST(ExtendedWmlCamera, PickRayInvertsProjectionInBothModes)
{
    for (bool perspective : {true, false}) {
        ExtendedWmlCamera camera = StartCamera();
        camera.SetUsePerspective(perspective);
        const V point(0.4f, -0.3f, 0.2f);
        float wx, wy;
        Project(camera, point, wx, wy);
        V origin, dir;
        ASSERT_TRUE(camera.GetPickRay(int(std::lround(wx)), int(std::lround(wy)), 400, 300, origin, dir));
        // Distance of the point from the ray: within a pixel's worth.
        const V toPoint = point - origin;
        const V off = toPoint - dir * toPoint.Dot(dir);
        EXPECT_LT(off.Length(), 0.01f) << (perspective ? "perspective" : "orthographic");
        EXPECT_NEAR(dir.Length(), 1.0f, 1e-5f);
    }
    // The window's top-left pixel lies up and to the left (y counted from the top).
    ExtendedWmlCamera camera = StartCamera();
    V origin, dir;
    ASSERT_TRUE(camera.GetPickRay(0, 0, 400, 300, origin, dir));
    EXPECT_LT(dir.X(), 0.0f);
    EXPECT_GT(dir.Y(), 0.0f);
    EXPECT_FALSE(camera.GetPickRay(0, 0, 0, 300, origin, dir));
}

TEST(ExtendedWmlCamera, FrameMatrixTakesWorldToCameraFrame)
{
    // Lights are given in the camera frame (x right, y up, z toward the viewer) and taken
    // to the world by the frame matrix's inverse: the matrix maps world to camera frame.
    ExtendedWmlCamera camera = StartCamera();
    camera.SetTargetFrame(V(1, 2, 3), V(0, 0, 1), V(0, 1, 0), V(-2, 2, 3));  // looking along -X
    float m[16];
    camera.GetFrameMatrix(m);
    auto apply = [&m](const V& p) {
        return V(m[0] * p.X() + m[4] * p.Y() + m[8] * p.Z() + m[12], m[1] * p.X() + m[5] * p.Y() + m[9] * p.Z() + m[13],
                 m[2] * p.X() + m[6] * p.Y() + m[10] * p.Z() + m[14]);
    };
    const V eye = camera.GetEye();
    ExpectNear(apply(eye), V(0, 0, 0));
    ExpectNear(apply(eye - camera.GetLeft()), V(1, 0, 0));
    ExpectNear(apply(eye + camera.GetUp()), V(0, 1, 0));
    ExpectNear(apply(eye + camera.GetDirection()), V(0, 0, -1));
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
    // The same frame as a Frame3 (rows are the axes, world to local).
    const Wml::Frame3<float> frame = camera.GetFrame();
    ExpectNear(frame.Origin(), eye);
    ExpectNear(frame.X(), -camera.GetLeft());
    ExpectNear(frame.Z(), -camera.GetDirection());
}

TEST(ExtendedWmlCamera, DollyKeepsDirectionAndCancelsOut)
{
    ExtendedWmlCamera camera = StartCamera();
    camera.DollyZoom(3.0f);
    EXPECT_LT(camera.GetTargetDistance(), 5.0f);
    ExpectNear(camera.GetDirection(), V(0, 0, -1));
    camera.DollyZoom(-3.0f);
    ExpectNear(camera.GetEye(), V(0, 0, 5));
    // Never through the target, never beyond the far plane.
    camera.DollyZoom(1e6f);
    EXPECT_GT(camera.GetTargetDistance(), 0.0f);
    ExpectNear(camera.GetDirection(), V(0, 0, -1));
    camera.DollyZoom(-1e6f);
    EXPECT_LE(camera.GetTargetDistance(), 100.0f);
}

TEST(ExtendedWmlCamera, PanMovesEyeAndTargetTogether)
{
    ExtendedWmlCamera camera = StartCamera();
    camera.PanLateral(1.0f);
    camera.PanVertical(2.0f);
    const float unit = ExtendedWmlCamera::PAN_RATE * 5.0f;
    ExpectNear(camera.GetTarget(), V(-unit, 2 * unit, 0));
    ExpectNear(camera.GetEye(), V(-unit, 2 * unit, 5));
}

TEST(ExtendedWmlCamera, OrbitKeepsTargetAndDistance)
{
    ExtendedWmlCamera camera = StartCamera();
    camera.OrbitLateral(0.5f * Wml::Math<float>::PI / ExtendedWmlCamera::ORBIT_RATE);
    // A positive lateral turn about up carries the eye toward the camera's right.
    ExpectNear(camera.GetEye(), V(5, 0, 0));
    ExpectNear(camera.GetTarget(), V(0, 0, 0));
    camera.OrbitVertical(0.3f);
    EXPECT_NEAR(camera.GetTargetDistance(), 5.0f, 1e-4f);
    ExpectNear(camera.GetLeft(), camera.GetUp().Cross(camera.GetDirection()));
}

TEST(SmoothCameraInterpolator, ReachesEndInGivenStepsAndReportsEnd)
{
    ExtendedWmlCamera camera = StartCamera();
    const V eye(-4, -4, 0), target(0.5f, 0, 0);
    Wml::SmoothCameraInterpolator interpolator(&camera, eye, target, 20);
    int moves = 0;
    while (interpolator.RunSlerpStep()) {
        ++moves;
        ASSERT_LT(moves, 100);
        ExpectNear(camera.GetLeft(), camera.GetUp().Cross(camera.GetDirection()));
    }
    EXPECT_EQ(moves, 19);  // the twentieth step reaches the end and reports it
    ExpectNear(camera.GetEye(), eye);
    ExpectNear(camera.GetTarget(), target);
    V dir = target - eye;
    dir.Normalize();
    ExpectNear(camera.GetDirection(), dir);
    EXPECT_FALSE(interpolator.RunSlerpStep());
    ExpectNear(camera.GetEye(), eye);
}
