// Patch composites drawn off-screen without a window: patches laid out over a layout of the
// surface's vertices (later patches on top, transparent texels left out, triangles across
// charts or off the layout skipped), the context current before given back on every path, and
// the surface's atlas on a real surface.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <QOpenGLContext>
#include <boost/thread/recursive_mutex.hpp>

#include "blobtreeobjects/ThreadSafeScalarField.h"
#include "platform/MessageBox.h"
#include "texturing/GLTexture.h"
#include "texturing/OffscreenGLContext.h"
#include "texturing/PatchComputation.h"
#include "texturing/SurfacePatchSceneObject.h"
#include "texturing/TextureCompositor.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/Point.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"

#ifndef GL_FRAMEBUFFER_BINDING
#define GL_FRAMEBUFFER_BINDING 0x8CA6
#endif

using dravvel::CompositeLayout;
using vrkui_tex::SurfacePatchSceneObject;
using Wml::Vector2f;
using Wml::Vector3f;

namespace {

constexpr int kSize = 64;

struct Rgba {
    int r, g, b, a;
};

Rgba At(const std::vector<uint8_t>& rgba, float u, float v)
{
    const std::size_t i = (std::size_t(v * kSize) * kSize + std::size_t(u * kSize)) * 4;
    return Rgba{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// A 4 x 4 texture of one colour; with `clearLeft` its left half is transparent.
std::unique_ptr<GLTexture> Solid(uint8_t r, uint8_t g, uint8_t b, bool clearLeft = false)
{
    std::vector<uint8_t> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) texels.insert(texels.end(), {r, g, b, uint8_t(clearLeft && x < 2 ? 0 : 255)});
    auto texture = std::make_unique<GLTexture>();
    texture->SetTexels(4, 4, texels, GL_RGBA);
    return texture;
}

// A patch of the given surface triangles, its texture coordinates the unit-square corners
// of the surface vertices 0..3 (any other vertex at the square's middle).
SurfacePatchSceneObject* PatchOver(const std::vector<std::array<uint32_t, 3>>& triangles, GLTexture* texture)
{
    static const Vector2f kCorner[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    vrkimplicit::TriangleMesh mesh;
    std::vector<uint32_t> oldVertices, oldTriangles;
    for (uint32_t t = 0; t < triangles.size(); ++t) {
        unsigned corner[3];
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = triangles[t][k];
            corner[k] = mesh.AppendVertex(Vector3f::ZERO, Vector3f::UNIT_Z);
            const Vector2f uv = v < 4 ? kCorner[v] : Vector2f(0.5f, 0.5f);
            mesh.SetTextureCoords(corner[k], uv.X(), uv.Y());
            oldVertices.push_back(v);
        }
        mesh.AppendTriangle(corner[0], corner[1], corner[2]);
        oldTriangles.push_back(t);
    }
    auto* patch = new vrkimplicit::SurfacePatch();
    patch->SetPatchMesh(std::move(mesh), oldVertices, oldTriangles, {});
    auto* object = new SurfacePatchSceneObject(patch, nullptr);
    object->SetTexture(texture);
    return object;
}

class CompositeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dravvel::SetMessageResponder([this](const dravvel::MessageRequest& r) {
            messages.push_back(r.text.toStdString());
            return dravvel::MessageAnswer::Ok;
        });
        // Surface vertices 0..3 the square's corners, 4 on the bottom edge's middle in chart 0,
        // 5 on the top edge's middle in chart 1, 6 placed nowhere.
        layout.at = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0}, {0.5f, 1}, {0.5f, 0.5f}};
        layout.chart = {0, 0, 0, 0, 0, 1, -1};
    }
    void TearDown() override
    {
        for (SurfacePatchSceneObject* patch : patches) delete patch;
        dravvel::SetMessageResponder({});
    }

    CompositeLayout layout;
    std::vector<SurfacePatchSceneObject*> patches;
    std::vector<std::string> messages;
};

TEST_F(CompositeTest, LaterPatchesLieOnTopExceptWhereTheirTexelsAreClearAndCrossChartTrianglesAreSkipped)
{
    const std::vector<std::array<uint32_t, 3>> square{{0, 1, 3}, {0, 3, 2}};
    auto red = Solid(255, 0, 0), halfBlue = Solid(0, 0, 255, true), green = Solid(0, 255, 0);
    patches.push_back(PatchOver(square, red.get()));
    patches.push_back(PatchOver(square, halfBlue.get()));
    // Across charts 0 and 1, and touching an unplaced vertex: neither is drawn.
    patches.push_back(PatchOver({{0, 4, 5}, {4, 1, 6}}, green.get()));

    std::vector<uint8_t> rgba;
    ASSERT_TRUE(dravvel::RenderPatchComposite(patches, layout, kSize, rgba));
    ASSERT_EQ(rgba.size(), std::size_t(kSize) * kSize * 4);
    const Rgba left = At(rgba, 0.25f, 0.5f), right = At(rgba, 0.75f, 0.5f);
    EXPECT_TRUE(left.r > 200 && left.b < 50 && left.a > 200) << left.r << " " << left.b;
    EXPECT_TRUE(right.b > 200 && right.r < 50 && right.a > 200) << right.r << " " << right.b;
    int greenPixels = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4) greenPixels += rgba[i + 1] > rgba[i] + 50;
    EXPECT_EQ(greenPixels, 0);

    // Nothing to draw: white with alpha 0 everywhere.
    ASSERT_TRUE(dravvel::RenderPatchComposite({}, layout, kSize, rgba));
    const Rgba empty = At(rgba, 0.5f, 0.5f);
    EXPECT_TRUE(empty.r == 255 && empty.g == 255 && empty.b == 255 && empty.a == 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CompositeTest, TheContextCurrentBeforeIsCurrentAgainOnEveryPath)
{
    auto red = Solid(255, 0, 0);
    patches.push_back(PatchOver({{0, 1, 3}}, red.get()));
    OffscreenGLContext view;
    ASSERT_TRUE(view.Create(32, 32));
    ASSERT_TRUE(view.MakeCurrent(false));
    QOpenGLContext* viewContext = QOpenGLContext::currentContext();
    GLint viewFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &viewFramebuffer);
    ASSERT_NE(viewFramebuffer, 0);
    auto expectViewCurrent = [&](const char* path) {
        EXPECT_EQ(QOpenGLContext::currentContext(), viewContext) << path;
        GLint framebuffer = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        EXPECT_EQ(framebuffer, viewFramebuffer) << path;
    };

    std::vector<uint8_t> rgba;
    EXPECT_TRUE(dravvel::RenderPatchComposite(patches, layout, kSize, rgba));
    expectViewCurrent("drawn");
    // No off-screen picture of that size can be made: the message, nothing read, the view's context kept.
    rgba.clear();
    EXPECT_FALSE(dravvel::RenderPatchComposite(patches, layout, 1 << 16, rgba));
    expectViewCurrent("no picture");
    EXPECT_TRUE(rgba.empty());
    EXPECT_EQ(messages, std::vector<std::string>{"ChoosePixelFormat failed"});
    EXPECT_FALSE(dravvel::RenderPatchComposite(patches, layout, 0, rgba));
    expectViewCurrent("no size");
    view.Done(false);

    // Without a context before, none after.
    EXPECT_TRUE(dravvel::RenderPatchComposite(patches, layout, kSize, rgba));
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

// A unit point at the origin, polygonized.
struct Sphere {
    vrkimplicit::MinMaxUnion rootOp;
    vrkbt::RootNode root{&rootOp};
    vrkimplicit::Point point{Vector3f::ZERO, 1.0f};
    vrkbt::PointNode node{&point};
    boost::recursive_mutex lock;
    vrkui_bt::ThreadSafeScalarField field{lock, &root};
    vrkimplicit::TriangleMesh mesh;
    dravvel::TextureSettings settings;
    dravvel::PatchComputation computation{settings};

    Sphere()
    {
        root.AddChild(&node);
        vrkimplicit::GG4CSGPolygonizer3D p;
        p.SetScalarField(&field);
        p.SetCellSize(Wml::AxisAlignedBox3f(-2, 2, -2, 2, -2, 2), 0.1f);
        p.SetOutputMesh(&mesh);
        p.Polygonize();
        computation.SetField(&field);
        computation.SetMesh(&mesh);
    }
    ~Sphere() { root.RemoveChild(&node); }
};

TEST_F(CompositeTest, ACheckerboardPatchOnASphereShowsInTheSurfaceAtlasBesideEmptyCells)
{
    Sphere sphere;
    ASSERT_GT(sphere.mesh.GetNumTriangles(), 100u);
    CompositeLayout atlas;
    ASSERT_TRUE(sphere.computation.SurfaceAtlas(20, atlas.at, atlas.chart));
    ASSERT_EQ(atlas.at.size(), sphere.mesh.GetNumVertices());
    // The regions lie side by side in a 5 x 4 grid of cells: no two share a cell.
    for (std::size_t v = 0; v < atlas.at.size(); ++v) {
        const int region = atlas.chart[v];
        ASSERT_TRUE(region >= 0 && region < 20) << v;
        const Vector2f& t = atlas.at[v];
        EXPECT_TRUE(int(t.X() * 5.0f + 1e-4f) == region % 5 || t.X() * 5.0f == float(region % 5 + 1)) << v;
        EXPECT_TRUE(int(t.Y() * 4.0f + 1e-4f) == region / 5 || t.Y() * 4.0f == float(region / 5 + 1)) << v;
    }

    GLTexture checker;
    checker.SetTexels(64, 64, MakeCheckerboardTexels(64, 8, true), GL_RGBA);
    auto* surfacePatch = new vrkimplicit::SurfacePatch();
    Wml::Frame3f frame;
    ASSERT_TRUE(sphere.computation.MakePatchFrame(Vector3f(0, 0, 1), Vector3f::UNIT_X, frame));
    ASSERT_TRUE(sphere.computation.UpdatePatch(*surfacePatch, frame, 0.4f, 0));
    patches.push_back(new SurfacePatchSceneObject(surfacePatch, nullptr));
    patches.back()->SetTexture(&checker);

    std::vector<uint8_t> rgba;
    ASSERT_TRUE(dravvel::RenderPatchComposite(patches, atlas, 256, rgba));
    int black = 0, white = 0, clear = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        if (rgba[i + 3] == 0) ++clear;
        else if (rgba[i] < 40) ++black;
        else if (rgba[i] > 215) ++white;
    }
    // The patch covers a few percent of the sphere; both checker colours show, the rest is clear.
    EXPECT_GT(black, 200);
    EXPECT_GT(white, 200);
    EXPECT_GT(clear, 256 * 256 / 2);
}

}  // namespace
