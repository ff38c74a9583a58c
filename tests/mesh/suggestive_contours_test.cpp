// Suggestive contours of meshed fields: none on a sphere (its radial curvature never changes
// sign); on a peanut seen from above its waist they lie at the waist, where the radial
// curvature taken independently (principal curvatures and Euler's formula) vanishes, on the
// side facing the eye; zero gradients give nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "TestFields.h"
#include "vrkimplicit/mesh/BruteForceSilhouetteFinder.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"
#include "wml/ExtendedWmlCamera.h"

using Wml::Vector3f;

namespace {

// Two Gaussian blobs: a peanut whose waist (radius about 0.14) is far narrower than its lobes.
class Peanut : public vrkimplicit::ScalarField {
public:
    float Value(float x, float y, float z) override
    {
        const float s2 = 0.16f, yz = y * y + z * z;
        return std::min(1.0f, std::exp(-((x - 0.45f) * (x - 0.45f) + yz) / s2) + std::exp(-((x + 0.45f) * (x + 0.45f) + yz) / s2));
    }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override { box = Wml::AxisAlignedBox3f(-1.2f, 1.2f, -0.8f, 0.8f, -0.8f, 0.8f); }
};

class Flat : public vrkimplicit::ScalarField {
public:
    float Value(float, float, float) override { return 0.5f; }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override { box = Wml::AxisAlignedBox3f(-1, 1, -1, 1, -1, 1); }
};

vrkimplicit::TriangleMesh Mesh(vrkimplicit::ScalarField& field, float cell)
{
    vrkimplicit::TriangleMesh mesh;
    vrkimplicit::GG4CSGPolygonizer3D polygonizer;
    Wml::AxisAlignedBox3f box;
    field.FieldBounds(box);
    polygonizer.SetScalarField(&field);
    polygonizer.SetOutputMesh(&mesh);
    polygonizer.SetIsoValue(0.5f);
    EXPECT_TRUE(polygonizer.SetCellSize(box, cell));
    EXPECT_TRUE(polygonizer.Polygonize(true));
    return mesh;
}

Wml::ExtendedWmlCamera Looking(const Vector3f& eye)
{
    Wml::ExtendedWmlCamera camera(200, 200);
    const Vector3f target(0, 0, 0), direction = (target - eye) / (target - eye).Length();
    Vector3f up = Vector3f(0, 1, 0) - direction * direction.Y();
    up.Normalize();
    camera.SetTargetFrame(eye, up.Cross(direction), up, target);
    return camera;
}

TEST(SuggestiveContours, NoneOnASphereFromAnyEye)
{
    meshtest::BlobField sphere({Vector3f(0, 0, 0)}, 1.0f);
    vrkimplicit::TriangleMesh mesh = Mesh(sphere, 0.04f);
    vrkimplicit::BruteForceSilhouetteFinder finder;
    finder.SetCurrentMesh(&mesh);
    finder.SetCurrentScalarField(&sphere);
    for (const Vector3f eye : {Vector3f(0, 0, 5), Vector3f(3, 2, 1), Vector3f(-0.5f, -4, 0.2f)}) {
        const Wml::ExtendedWmlCamera camera = Looking(eye);
        finder.SetCurrentCamera(&camera);
        finder.ComputeLines(true, true);
        EXPECT_GT(finder.GetLines().size(), 20u);
        EXPECT_TRUE(finder.GetSuggestiveLines().empty());
    }
    // The derivatives were taken once for the mesh; camera moves only recombine them.
    EXPECT_EQ(finder.GetDerivativeVertices(), mesh.GetNumVertices());
}

TEST(SuggestiveContours, APeanutSeenFromAboveItsWaistShowsThemWhereRadialCurvatureVanishes)
{
    Peanut peanut;
    vrkimplicit::TriangleMesh mesh = Mesh(peanut, 0.02f);
    vrkimplicit::BruteForceSilhouetteFinder finder;
    finder.SetCurrentMesh(&mesh);
    finder.SetCurrentScalarField(&peanut);
    const Vector3f eye(0.3f, 2.0f, 3.0f);
    const Wml::ExtendedWmlCamera camera = Looking(eye);
    finder.SetCurrentCamera(&camera);
    finder.ComputeLines(false, true);
    EXPECT_TRUE(finder.GetLines().empty());
    const std::vector<Vector3f>& lines = finder.GetSuggestiveLines();
    ASSERT_GT(lines.size(), 10u);
    for (const Vector3f& p : lines) {
        EXPECT_LT(std::fabs(p.X()), 0.2f);  // at the waist, not on the round lobes
        float gx, gy, gz;
        peanut.Gradient(p.X(), p.Y(), p.Z(), gx, gy, gz);
        Vector3f n(-gx, -gy, -gz);
        n.Normalize();
        const Vector3f v = eye - p;
        EXPECT_GT(n.Dot(v), 0.0f);  // facing the eye
        Vector3f w = v - n * n.Dot(v);
        w.Normalize();
        float k1, k2;
        Vector3f d1, d2;
        ASSERT_TRUE(peanut.PrincipalCurvatures(p.X(), p.Y(), p.Z(), k1, k2, &d1, &d2));
        const float c = w.Dot(d1);
        const float radial = k1 * c * c + k2 * (1.0f - c * c);
        EXPECT_LT(std::fabs(radial), 0.05f * std::max(std::fabs(k1), std::fabs(k2))) << p.X() << " " << p.Y() << " " << p.Z();
    }
    // Straight from the side the waist's radial curvature is the negative one along the axis
    // only where the eye sees it; from the far end of the axis it is positive everywhere seen.
    const Wml::ExtendedWmlCamera end = Looking(Vector3f(5, 0, 0));
    finder.SetCurrentCamera(&end);
    finder.ComputeLines(false, true);
    EXPECT_TRUE(finder.GetSuggestiveLines().empty());
}

TEST(SuggestiveContours, ZeroGradientsGiveNoLines)
{
    Flat flat;
    vrkimplicit::TriangleMesh mesh;
    const Vector3f n(0, 0, 1);
    mesh.AppendTriangle(mesh.AppendVertex(Vector3f(0, 0, 0), n), mesh.AppendVertex(Vector3f(1, 0, 0), n),
                        mesh.AppendVertex(Vector3f(0, 1, 0), n));
    vrkimplicit::BruteForceSilhouetteFinder finder;
    finder.SetCurrentMesh(&mesh);
    finder.SetCurrentScalarField(&flat);
    const Wml::ExtendedWmlCamera camera = Looking(Vector3f(0, 0, 5));
    finder.SetCurrentCamera(&camera);
    finder.ComputeLines(true, true);
    EXPECT_TRUE(finder.GetSuggestiveLines().empty());
    for (const Vector3f& p : finder.GetLines()) EXPECT_TRUE(std::isfinite(p.Length()));
}

}  // namespace
