// Ray traces of known fields: nothing gives black, a sphere a green disc of its projected size
// lit from the upper left, and any thread count the same image to the last bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "auxviews/CRayTracedView.h"
#include "auxviews/RayTracer.h"
#include "aux_fixtures.h"
#include "debuglog/DebugLog.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/Point.h"
#include "wml/ExtendedWmlCamera.h"

using namespace dravvel;
using Wml::Vector3f;

namespace {

// Eye at (0, 0, 5) looking at the origin, 30 degrees vertically, as a new 3D view's camera.
Wml::ExtendedWmlCamera MakeCamera(int width, int height)
{
    Wml::ExtendedWmlCamera camera(width, height);
    camera.SetViewPort(0, 0, width, height);
    camera.SetFrustum(30.0f, float(width) / float(height), 0.1f, 100.0f);
    camera.SetTargetFrame(Vector3f(0, 0, 5), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 0));
    return camera;
}

using aux_test::ManyThreads;

TEST(RayTraceTest, AnEmptySceneIsBlack)
{
    vrkimplicit::SumBlend empty;  // no children: empty bounds, zero everywhere
    const auto camera = MakeCamera(64, 48);
    RayTraceImage image;
    ASSERT_TRUE(RayTrace(empty, camera, {}, image));
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    for (const Vector3f& c : image.colours) ASSERT_EQ(c, Vector3f::ZERO);
}

TEST(RayTraceTest, ASphereIsAGreenDiscOfItsProjectedSizeLitFromTheUpperLeft)
{
    vrkimplicit::Point sphere(Vector3f::ZERO, 1.0f);
    CRayTracedView view;
    const auto camera = MakeCamera(200, 200);
    ASSERT_TRUE(view.Trace(sphere, camera));
    const QImage bitmap = view.GetBitmap();
    ASSERT_EQ(bitmap.size(), QSize(200, 200));

    // A sphere of radius 1 seen from 5 away fills asin(1/5) of the 15 degree half-angle.
    const double expected = 100.0 * std::tan(std::asin(0.2)) / std::tan(15.0 * M_PI / 180.0);
    int green = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            const QRgb c = bitmap.pixel(x, y);
            ASSERT_EQ(qRed(c), 0);
            ASSERT_EQ(qBlue(c), 0);
            if (qGreen(c) > 0) {
                ++green;
                EXPECT_GE(qGreen(c), 51);  // the ambient 0.2
            }
        }
    }
    EXPECT_NEAR(std::sqrt(green / M_PI), expected, 1.0);
    EXPECT_EQ(bitmap.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_GT(qGreen(bitmap.pixel(70, 70)), qGreen(bitmap.pixel(130, 130)) + 60);

    // A pixel step of 2 halves the image and keeps the picture.
    view.SetPixelStep(2);
    ASSERT_TRUE(view.Trace(sphere, camera));
    EXPECT_EQ(view.GetBitmap().size(), QSize(100, 100));
    EXPECT_EQ(view.GetBitmap().pixel(50, 50), bitmap.pixel(100, 100));
}

TEST(RayTraceTest, OneThreadGivesTheManyThreadImageBitForBitAndProgressIsLogged)
{
    // Three overlapping blobs: rays graze, enter and miss.
    vrkimplicit::Point a(Vector3f(-0.5f, 0.0f, 0.0f), 0.6f), b(Vector3f(0.4f, 0.3f, -0.2f), 0.5f),
        c(Vector3f(0.1f, -0.5f, 0.3f), 0.4f);
    vrkimplicit::SumBlend blend;
    blend.AddChild(&a);
    blend.AddChild(&b);
    blend.AddChild(&c);
    blend.Value(0.0f, 0.0f, 0.0f);
    const auto camera = MakeCamera(160, 120);

    ManyThreads pool;
    RayTraceImage one, many;
    RayTraceOptions serial;
    serial.maxThreads = 1;
    ASSERT_TRUE(RayTrace(blend, camera, serial, one));
    DebugLogCapture log;
    ASSERT_TRUE(RayTrace(blend, camera, {}, many));
    ASSERT_EQ(one.colours.size(), many.colours.size());
    EXPECT_EQ(std::memcmp(one.colours.data(), many.colours.data(), one.colours.size() * sizeof(Vector3f)), 0);
    int hits = 0;
    for (const Vector3f& colour : one.colours) hits += colour[1] > 0.0f;
    EXPECT_GT(hits, 2000);

    // Progress: a line each time more than 1 % more is done, rising to the end.
    const std::string& text = log.Text();
    std::size_t lines = 0, at = 0;
    double previous = 0.0;
    while ((at = text.find("Raytrace: Done ", at)) != std::string::npos) {
        at += 15;
        const double percent = std::stod(text.substr(at));
        EXPECT_GT(percent, previous + 1.0);
        EXPECT_EQ(text.compare(text.find(' ', at), 9, " percent\n"), 0);
        previous = percent;
        ++lines;
    }
    EXPECT_GE(lines, 10u);
    EXPECT_GT(previous, 98.0);
}

TEST(RayTraceTest, AnEmptyViewportKeepsTheOldImage)
{
    vrkimplicit::Point sphere;
    CRayTracedView view;
    ASSERT_TRUE(view.Trace(sphere, MakeCamera(40, 30)));
    const QImage before = view.GetBitmap();
    Wml::ExtendedWmlCamera empty = MakeCamera(40, 30);
    empty.SetViewPort(0, 0, 0, 0);
    EXPECT_FALSE(view.Trace(sphere, empty));
    EXPECT_EQ(view.GetBitmap(), before);
}

// A scene as the program holds it, traced through its root: the caches fill from many threads at
// once, and the image is still the one thread's, bit for bit (two fresh scenes, so neither reads
// caches the other filled).
TEST(RayTraceTest, ASceneRootGivesTheOneThreadImageFromManyThreads)
{
    const auto camera = MakeCamera(120, 90);
    ManyThreads pool;
    aux_test::ThreePointScene first, second;
    RayTraceImage many, one;
    ASSERT_TRUE(RayTrace(*first.root, camera, {}, many));
    RayTraceOptions serial;
    serial.maxThreads = 1;
    ASSERT_TRUE(RayTrace(*second.root, camera, serial, one));
    ASSERT_EQ(one.colours.size(), many.colours.size());
    EXPECT_EQ(std::memcmp(one.colours.data(), many.colours.data(), one.colours.size() * sizeof(Vector3f)), 0);
    int hits = 0;
    for (const Vector3f& colour : one.colours) hits += colour[1] > 0.0f;
    EXPECT_GT(hits, 1000);
}

}  // namespace
