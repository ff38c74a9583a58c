// The point-set renderer without GL: which points a mesh gets, which stipple samples a camera
// draws, and the limits, skips and resets around them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "rendering/PointSetRenderer.h"
#include "vrkimplicit/Point.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"
#include "wml/ExtendedWmlCamera.h"

using Wml::PointSetRenderer;
using Wml::Vector3f;

namespace {

// One triangle with the given corners and one normal at all three corners.
vrkimplicit::TriangleMesh OneTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& n)
{
    vrkimplicit::TriangleMesh mesh;
    mesh.AppendTriangle(mesh.AppendVertex(a, n), mesh.AppendVertex(b, n), mesh.AppendVertex(c, n));
    return mesh;
}

float Area(const Vector3f& a, const Vector3f& b, const Vector3f& c) { return 0.5f * (b - a).Cross(c - a).Length(); }

// The default camera: eye (0, 0, 5) looking down -z, so the light direction is (-1, -1, 0)/sqrt2.
struct Camera : Wml::ExtendedWmlCamera {
    Camera() : Wml::ExtendedWmlCamera(100, 100) {}
};

TEST(PointSetRenderer, SplitsEachTriangleDownToTheDiscDensityWithOnePointPerLeafCentroid)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), n(0, 0, 1);
    vrkimplicit::TriangleMesh mesh = OneTriangle(a, b, c, n);
    const float area = Area(a, b, c);
    struct Case {
        float density;
        unsigned points;
    } cases[] = {{area * 2.0f, 1}, {area, 1}, {area * 0.9f, 4}, {area / 4.0f, 4}, {area / 5.0f, 16}, {area / 100.0f, 256}};
    Camera camera;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.density);
        PointSetRenderer points;
        points.SetMesh(&mesh, nullptr);
        ASSERT_TRUE(points.SetDiscDensity(k.density));
        points.Update(camera);
        ASSERT_EQ(points.GetPoints().size(), k.points);
        EXPECT_EQ(points.GetTriangleRanges()[0].first, 0u);
        EXPECT_EQ(points.GetTriangleRanges()[0].count, k.points);
        EXPECT_EQ(points.GetDiscVertices().size(), std::size_t(k.points) * 12);
        float leafArea = 0.0f;
        for (std::size_t i = 0; i < points.GetPoints().size(); ++i) {
            const auto& leaf = points.GetLeaves()[i];
            const Vector3f centroid = (leaf.a + leaf.b + leaf.c) / 3.0f;
            EXPECT_LT((points.GetPoints()[i].position - centroid).Length(), 1e-6f);
            EXPECT_LT((points.GetPoints()[i].normal - n).Length(), 1e-6f);
            leafArea += Area(leaf.a, leaf.b, leaf.c);
        }
        EXPECT_NEAR(leafArea, area, 1e-5f);
        // One point: exactly the triangle's centroid.
        if (k.points == 1) {
            EXPECT_LT((points.GetPoints()[0].position - (a + b + c) / 3.0f).Length(), 1e-7f);
        }
    }
}

TEST(PointSetRenderer, ThresholdsChooseSamplesByShade)
{
    // A point facing the light (s = 0) and one at right angles to it (s = 1), both facing the viewer.
    Camera camera;
    const Vector3f l = PointSetRenderer::LightDirection(camera);
    ASSERT_LT((l - Vector3f(-1, -1, 0) / std::sqrt(2.0f)).Length(), 1e-6f);
    const Vector3f a(0, 0, 0), b(0.1f, 0, 0), c(0, 0.1f, 0);
    struct Case {
        Vector3f normal;
        float low, high;
        int drawn;  // -1: every sample whose value is above 0
    } cases[] = {
        {l, 0.0f, 0.0f, -1},
        {Vector3f(0, 0, 1), 0.0f, 0.0f, 0},
        {Vector3f(0, 0, 1), 0.0f, 1.5f, 16},   // s below the high threshold: all of them
        {Vector3f(0, 0, 1), 0.0f, 1.0f, -1},   // the high threshold lowers the bar by its value
        {l, 1.0f, 0.0f, 0},                    // the low threshold raises it
        {Vector3f(0, 0, -1), 0.0f, 1.5f, 0},   // facing away from the viewer
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.normal.X() << " " << k.normal.Y() << " " << k.normal.Z() << " " << k.low << " "
                                        << k.high);
        vrkimplicit::TriangleMesh mesh = OneTriangle(a, b, c, k.normal);
        PointSetRenderer points;
        points.SetMesh(&mesh, nullptr);
        points.SetDiscDensity(1.0f);
        points.SetLowThreshold(k.low);
        points.SetHighThreshold(k.high);
        std::vector<Vector3f> drawn;
        points.CollectDrawnSamples(camera, drawn);
        int expected = k.drawn;
        if (expected < 0) {
            expected = 0;
            for (std::size_t i = 0; i < points.GetSamples().size(); ++i) expected += points.GetSamples()[i].value > 0.0f;
            EXPECT_EQ(points.GetSamples().size(), 16u);
            EXPECT_GT(expected, 8);
        }
        EXPECT_EQ(int(drawn.size()), expected);
    }
}

TEST(PointSetRenderer, SamplesAreAGridWithTheSeededGeneratorAndRepeatForTheSameInput)
{
    const Vector3f a(0.3f, -0.2f, 0.0f), b(0.5f, -0.2f, 0.0f), c(0.3f, 0.1f, 0.0f);
    vrkimplicit::TriangleMesh mesh = OneTriangle(a, b, c, Vector3f(0, 0, 1));
    Camera camera;
    auto samples = [&](int k) {
        PointSetRenderer points;
        points.SetMesh(&mesh, nullptr);
        points.SetDiscDensity(1.0f);
        points.SetStippleDensity(k);
        points.SetHighThreshold(2.0f);  // draw them all
        std::vector<Vector3f> drawn;
        points.CollectDrawnSamples(camera, drawn);
        std::vector<float> values;
        for (std::size_t i = 0; i < points.GetSamples().size(); ++i) values.push_back(points.GetSamples()[i].value);
        EXPECT_EQ(drawn.size(), std::size_t(k * k));
        return std::make_pair(drawn, values);
    };
    const auto first = samples(4), again = samples(4);
    EXPECT_EQ(first, again);
    // k x k on the parallelogram of the leaf's edges from a; values from x <- 1664525 x + 1013904223.
    std::uint32_t x;
    const float ax = a.X();
    std::memcpy(&x, &ax, 4);
    x = 1664525u * x + 1013904223u;
    EXPECT_FLOAT_EQ(first.second[0], float(x % 10000u) * 0.0001f);
    EXPECT_LT((first.first[0] - a).Length(), 1e-7f);
    EXPECT_LT((first.first[1] - (a + (c - a) * 0.25f)).Length(), 1e-6f);
    EXPECT_LT((first.first[4] - (a + (b - a) * 0.25f)).Length(), 1e-6f);
    for (float v : first.second) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
    // Another density regenerates: 3 x 3 now.
    EXPECT_EQ(samples(3).first.size(), 9u);

    // A change of density resets; the same value does not.
    PointSetRenderer points;
    points.SetMesh(&mesh, nullptr);
    points.SetDiscDensity(1.0f);
    points.Update(camera);
    ASSERT_EQ(points.GetPoints().size(), 1u);
    EXPECT_TRUE(points.SetDiscSize(points.GetDiscSize()));
    EXPECT_EQ(points.GetPoints().size(), 1u);
    EXPECT_TRUE(points.SetDiscSize(0.5f));
    EXPECT_EQ(points.GetPoints().size(), 0u);
    EXPECT_EQ(points.GetTriangleRanges()[0].first, PointSetRenderer::kNotGenerated);
    // Refused values change nothing.
    EXPECT_FALSE(points.SetDiscDensity(0.0f));
    EXPECT_FALSE(points.SetDiscDensity(std::nanf("")));
    EXPECT_FALSE(points.SetDiscSize(-1.0f));
    EXPECT_FALSE(points.SetStippleDensity(0));
    EXPECT_FLOAT_EQ(points.GetDiscDensity(), 1.0f);
    EXPECT_FLOAT_EQ(points.GetDiscSize(), 0.5f);
    EXPECT_EQ(points.GetStippleDensity(), 4);
}

TEST(PointSetRenderer, AClosedBlobSkipsNoTriangleAndAStaleTriangleOutsideIsSkipped)
{
    vrkimplicit::Point blob(Vector3f(0, 0, 0), 1.0f);
    vrkimplicit::TriangleMesh mesh;
    vrkimplicit::GG4CSGPolygonizer3D polygonizer;
    Wml::AxisAlignedBox3f box;
    blob.FieldBounds(box);
    polygonizer.SetScalarField(&blob);
    polygonizer.SetOutputMesh(&mesh);
    polygonizer.SetIsoValue(0.5f);
    ASSERT_TRUE(polygonizer.SetCellSize(box, 0.1f));
    ASSERT_TRUE(polygonizer.Polygonize(true));
    const unsigned blobTriangles = mesh.GetNumTriangles();
    ASSERT_GT(blobTriangles, 100u);
    // A triangle far outside the blob, as a mesh left over from a moved shape would have.
    const Vector3f n(0, 0, 1);
    mesh.AppendTriangle(mesh.AppendVertex(Vector3f(5, 5, 0), n), mesh.AppendVertex(Vector3f(5.1f, 5, 0), n),
                        mesh.AppendVertex(Vector3f(5, 5.1f, 0), n));
    PointSetRenderer points;
    points.SetMesh(&mesh, &blob);
    points.SetDiscDensity(1.0f);  // one point per triangle
    Camera camera;
    points.Update(camera);
    for (unsigned t = 0; t < blobTriangles; ++t) ASSERT_EQ(points.GetTriangleRanges()[t].count, 1u) << t;
    EXPECT_EQ(points.GetTriangleRanges()[blobTriangles].count, 0u);
    // The field is read once per mesh, not per frame.
    const std::size_t evaluations = points.GetFieldEvaluations();
    EXPECT_EQ(evaluations, mesh.GetNumVertices());
    std::vector<Vector3f> drawn;
    points.CollectDrawnSamples(camera, drawn);
    points.Update(camera);
    EXPECT_EQ(points.GetFieldEvaluations(), evaluations);
}

TEST(PointSetRenderer, DegenerateTrianglesAndZeroNormalsGiveNoNaN)
{
    vrkimplicit::TriangleMesh mesh;
    const Vector3f zero(0, 0, 0), up(0, 0, 1);
    // A sliver with no area, a triangle with zero vertex normals, one with a NaN corner.
    mesh.AppendTriangle(mesh.AppendVertex(Vector3f(0, 0, 0), up), mesh.AppendVertex(Vector3f(1, 0, 0), up),
                        mesh.AppendVertex(Vector3f(2, 0, 0), up));
    mesh.AppendTriangle(mesh.AppendVertex(Vector3f(0, 0, 0), zero), mesh.AppendVertex(Vector3f(0.1f, 0, 0), zero),
                        mesh.AppendVertex(Vector3f(0, 0.1f, 0), zero));
    mesh.AppendTriangle(mesh.AppendVertex(Vector3f(0, 0, 0), up), mesh.AppendVertex(Vector3f(std::nanf(""), 0, 0), up),
                        mesh.AppendVertex(Vector3f(0, 0.1f, 0), up));
    PointSetRenderer points;
    points.SetMesh(&mesh, nullptr);
    points.SetDiscDensity(0.001f);
    Camera camera;
    points.Update(camera);
    EXPECT_EQ(points.GetTriangleRanges()[0].count, 0u);
    EXPECT_EQ(points.GetTriangleRanges()[1].count, 16u);  // area 0.005 at 0.001: split twice
    EXPECT_EQ(points.GetTriangleRanges()[2].count, 0u);
    for (std::size_t i = 0; i < points.GetPoints().size(); ++i) {
        const auto& p = points.GetPoints()[i];
        EXPECT_TRUE(std::isfinite(p.normal.Length()) && std::fabs(p.normal.Length() - 1.0f) < 1e-5f);
    }
    for (float v : points.GetDiscVertices()) ASSERT_TRUE(std::isfinite(v));
}

TEST(PointSetRenderer, TheLimitStopsSplittingInsteadOfMakingBillionsOfPoints)
{
    // Two unit triangles at the dialog's smallest density would want 4^10 points each.
    vrkimplicit::TriangleMesh mesh;
    const Vector3f n(0, 0, 1);
    for (float z : {0.0f, 1.0f})
        mesh.AppendTriangle(mesh.AppendVertex(Vector3f(0, 0, z), n), mesh.AppendVertex(Vector3f(1, 0, z), n),
                            mesh.AppendVertex(Vector3f(0, 1, z), n));
    PointSetRenderer points;
    EXPECT_EQ(points.GetPointLimit(), PointSetRenderer::kDefaultPointLimit);
    points.SetMesh(&mesh, nullptr);
    points.SetDiscDensity(1e-6f);
    points.SetLimits(5000, 40);
    Camera camera;
    points.Update(camera);
    EXPECT_TRUE(points.IsLimited());
    // The first triangle is split as far as fits (4^6 = 4096), the second is left only 904:
    // split to 4^4 = 256 points.
    EXPECT_EQ(points.GetTriangleRanges()[0].count, 4096u);
    EXPECT_EQ(points.GetTriangleRanges()[1].count, 256u);
    EXPECT_LE(points.GetPoints().size(), 5000u);
    // Samples stop at their limit too: 40 samples are two points' 16 and no third.
    points.SetHighThreshold(3.0f);
    std::vector<Vector3f> drawn;
    points.CollectDrawnSamples(camera, drawn);
    EXPECT_EQ(points.GetSamples().size(), 32u);
    EXPECT_EQ(drawn.size(), 32u);
    // A reset forgets the limit.
    points.SetDiscDensity(1.0f);
    points.Update(camera);
    EXPECT_FALSE(points.IsLimited());
}

}  // namespace
