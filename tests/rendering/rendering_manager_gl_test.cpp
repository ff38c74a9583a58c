// The rendering manager drawing into an off-screen framebuffer: the frame read back and judged
// by region and colour (never exact pixels), the buffers' uploads counted, the GL state after
// a frame, and the commands, dialogs and notifications that change what is drawn.
#include <atomic>
#include <GL/gl.h>

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "platform/CommandIds.h"
#include "platform/StatusText.h"
#include "rendering/CRenderingManager.h"
#include "surface/surface_fixtures.h"
#include "texturing/OffscreenGLContext.h"
#include "wml/ExtendedWmlCamera.h"

using dravvel::CRenderingManager;
using dravvel::CommandUIState;

namespace {

constexpr int kSize = 160;

struct Rgb {
    int r, g, b;
    bool IsWhite() const { return r > 245 && g > 245 && b > 245; }
};

// Two spheres of radius `r` at x = -d and x = +d; the seeds name only the left one, as a
// continuation polygonizer started from one piece would see it.
class TwoPieces : public vrkimplicit::ScalarField {
public:
    TwoPieces(float d, float r) : m_d(d), m_r(r) {}
    float Value(float x, float y, float z) override
    {
        ++evaluations;
        auto ball = [&](float cx) {
            const float s = std::sqrt((x - cx) * (x - cx) + y * y + z * z) / (2.0f * m_r);
            return s >= 1.0f ? 0.0f : (1.0f - s * s) * (1.0f - s * s) * (1.0f - s * s) * 4.0f;
        };
        return std::min(1.0f, std::max(ball(-m_d), ball(m_d)));
    }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override
    {
        ++boundsQueries;
        const float e = 2.0f * m_r;
        box = Wml::AxisAlignedBox3f(-m_d - e, m_d + e, -e, e, -e, e);
    }
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override { seeds.assign(1, Wml::Vector3f(-m_d, 0, 0)); }
    std::atomic<int> evaluations{0};  // the polygonizer evaluates from several threads
    int boundsQueries = 0;

private:
    float m_d, m_r;
};

// A field with no surface anywhere.
class Empty : public vrkimplicit::ScalarField {
public:
    float Value(float, float, float) override { return 0.0f; }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override
    {
        ++boundsQueries;
        box = Wml::AxisAlignedBox3f(-1, 1, -1, 1, -1, 1);
    }
    int boundsQueries = 0;
};

struct RedrawCounter : IChangeListener {
    int redraws = 0;
    void OnRedrawRequested() override { ++redraws; }
};

// A texture manager's command side that takes "Wireframe" itself.
struct TakesWireframe : dravvel::CommandTarget {
    bool OnCommand(unsigned id) override { return id == ID_VIEW_WIREFRAME; }
    bool OnUpdateCommandUI(unsigned id, CommandUIState&) override { return id == ID_VIEW_WIREFRAME; }
};

class RenderingGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Create(kSize, kSize));
        ASSERT_TRUE(gl.MakeCurrent(false));
        scene.AddBlob(Wml::Vector3f(0, 0, 0), 1.0f);
        surface.AddBlobTree(&scene.root);
        camera.SetViewPort(0, 0, kSize, kSize);
        camera.SetFrustum(30.0f, 1.0f, 0.1f, 100.0f);
        rendering = std::make_unique<CRenderingManager>(&surface);
        surface.AddSurfaceListener(rendering.get());
        rendering->SetCamera(&camera);
        rendering->AddChangeListener(&redraws);
    }
    void TearDown() override
    {
        if (gl.MakeCurrent(false)) rendering->ReleaseGL();
        rendering.reset();
        gl.Done(false);
    }

    // Draws a frame and reads it back (rows from the bottom).
    void Frame()
    {
        ASSERT_TRUE(gl.MakeCurrent(false));
        rendering->Render();
        glFinish();
        OffscreenGLContext::ReadCurrentPixels(pixels, kSize, kSize, false);
    }
    // (x, y) in [-1, 1] across the frame, y up.
    Rgb At(float x, float y) const
    {
        const int px = std::clamp(int((x + 1.0f) * 0.5f * kSize), 0, kSize - 1);
        const int py = std::clamp(int((y + 1.0f) * 0.5f * kSize), 0, kSize - 1);
        const std::size_t i = (std::size_t(py) * kSize + px) * 3;
        return Rgb{pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // The last frame as a PNG in the test's working folder, to look at.
    void Save(const char* name) const
    {
        QImage image(pixels.data(), kSize, kSize, kSize * 3, QImage::Format_RGB888);
        image.mirrored().save(QString("rendering_") + name + ".png");
    }
    int Count(const std::function<bool(const Rgb&)>& test) const
    {
        int n = 0;
        for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) n += test(Rgb{pixels[i], pixels[i + 1], pixels[i + 2]});
        return n;
    }

    OffscreenGLContext gl;
    surfacetest::Scene scene;
    dravvel::CSurfaceManager surface;
    Wml::ExtendedWmlCamera camera{kSize, kSize};
    RedrawCounter redraws;
    std::unique_ptr<CRenderingManager> rendering;
    std::vector<uint8_t> pixels;
};

TEST_F(RenderingGLTest, DisplayModesDrawTheirColoursByRegion)
{
    struct Case {
        const char* name;
        std::function<void(dravvel::DisplayState&)> set;
        std::function<bool(const Rgb&)> centre;  // the sphere's middle
        bool outsideWhite;
    } cases[] = {
        {"lit mesh colour on white", [](auto&) {}, [](const Rgb& c) { return c.g > 120 && c.g > c.r + 30 && c.g > c.b + 30; }, true},
        {"unlit mode 0 is the mesh colour", [](auto& s) { s.lightingMode = 0; },
         [](const Rgb& c) { return std::abs(c.r - 128) < 3 && c.g > 250 && std::abs(c.b - 128) < 3; }, true},
        {"warm to cool ignores the mesh colour",
         [](auto& s) {
             s.lightingMode = 3;
             s.meshColour = Wml::ColorRGBA(1, 0, 0, 1);
         },
         [](const Rgb& c) { return std::abs(c.r - c.g) < 12 && c.b > 60 && c.r < 200; }, true},
        {"wireframe alone is red lines", [](auto& s) {
             s.showMesh = false;
             s.wireframe = true;
         },
         [](const Rgb&) { return true; }, true},
        {"nothing shown leaves the background", [](auto& s) {
             s.showMesh = false;
             s.coordinateAxes = false;
         },
         [](const Rgb& c) { return c.IsWhite(); }, true},
        {"background colour", [](auto& s) { s.backgroundColour = Wml::ColorRGBA(0, 0, 1, 1); },
         [](const Rgb&) { return true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rendering->GetDisplayState() = dravvel::DisplayState();
        c.set(rendering->GetDisplayState());
        Frame();
        EXPECT_TRUE(c.centre(At(0.0f, 0.1f))) << At(0.0f, 0.1f).r << " " << At(0.0f, 0.1f).g << " " << At(0.0f, 0.1f).b;
        EXPECT_EQ(At(-0.95f, 0.95f).IsWhite(), c.outsideWhite);
    }
    // The wireframe: red lines over the sphere's region, no green surface.
    rendering->GetDisplayState() = dravvel::DisplayState();
    rendering->GetDisplayState().showMesh = false;
    rendering->GetDisplayState().wireframe = true;
    rendering->GetDisplayState().coordinateAxes = false;
    Frame();
    EXPECT_GT(Count([](const Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; }), 200);
    EXPECT_EQ(Count([](const Rgb& c) { return c.g > c.r + 30; }), 0);
}

TEST_F(RenderingGLTest, CuttingPlaneKeepsTheNearSideOpaqueAndTheFarSideBlueGrey)
{
    // The plane x = 0 with normal +x: the side x <= 0 is kept opaque.
    Wml::Frame3f plane;
    plane.SetFrame(Wml::Vector3f(0, 0, 0), Wml::Vector3f(0, 1, 0), Wml::Vector3f(0, 0, 1), Wml::Vector3f(1, 0, 0));
    rendering->OnCuttingPlaneSet(plane);
    EXPECT_TRUE(rendering->IsCuttingPlaneActive());
    rendering->GetDisplayState().coordinateAxes = false;
    Frame();
    const Rgb nearSide = At(-0.15f, 0.0f), farSide = At(0.15f, 0.0f);
    EXPECT_GT(nearSide.g, nearSide.b + 30);
    EXPECT_GT(farSide.b, farSide.g);
    EXPECT_GT(farSide.b, 180);
    EXPECT_FALSE(farSide.IsWhite());
    // Cleared: the whole sphere opaque again, and no frame asked for by the clearing itself.
    const int before = redraws.redraws;
    rendering->OnCuttingPlaneCleared();
    EXPECT_EQ(redraws.redraws, before);
    Frame();
    EXPECT_GT(At(0.15f, 0.0f).g, At(0.15f, 0.0f).b + 30);
}

TEST_F(RenderingGLTest, NoBlendingClipPlaneOffsetOrTextureIsLeftOnAfterAFrame)
{
    TwoPieces node(0.6f, 0.3f);
    rendering->SetSelectionSource([&] { return std::vector<vrkimplicit::ScalarField*>{&node}; });
    Wml::Frame3f plane;
    rendering->OnCuttingPlaneSet(plane);
    auto& s = rendering->GetDisplayState();
    s.wireframe = s.showSelectionSurface = s.showGradients = s.showCSGEdges = true;
    Frame();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderingGLTest, SelectionPreviewShowsEveryPieceOnceAndNothingForTwoObjects)
{
    TwoPieces node(0.6f, 0.3f);
    Empty nothing;
    std::vector<vrkimplicit::ScalarField*> selected{&node};
    rendering->SetSelectionSource([&] { return selected; });
    rendering->GetDisplayState().showMesh = false;
    rendering->GetDisplayState().coordinateAxes = false;
    rendering->OnCommand(ID_VIEW_SHOW_SELECTION_SURFACE);
    Frame();
    ASSERT_TRUE(rendering->IsPreviewPolygonized());
    // Both pieces, though the node's seeds name only the left one.
    float minX = 1e9f, maxX = -1e9f;
    const auto& mesh = rendering->GetPreviewMesh();
    for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
        Wml::Vector3f p;
        mesh.GetVertex(i, p);
        minX = std::min(minX, p.X());
        maxX = std::max(maxX, p.X());
    }
    EXPECT_LT(minX, -0.7f);
    EXPECT_GT(maxX, 0.7f);
    // Drawn translucent on white: darker teal, not the background, on both sides.
    for (float x : {-0.17f, 0.17f}) {
        const Rgb c = At(x, 0.0f);
        EXPECT_FALSE(c.IsWhite()) << x;
        EXPECT_LT(c.r, c.g) << x;
    }
    // Not polygonized again while nothing changed.
    const int evaluations = node.evaluations;
    Frame();
    EXPECT_EQ(node.evaluations, evaluations);

    // A node without a surface shows nothing and is tried once until the selection changes.
    selected = {&nothing};
    rendering->OnSelectionChanged({});
    Frame();
    const int queries = nothing.boundsQueries;
    EXPECT_GT(queries, 0);
    Frame();
    EXPECT_FALSE(rendering->IsPreviewPolygonized());
    EXPECT_EQ(nothing.boundsQueries, queries);
    EXPECT_EQ(Count([](const Rgb& c) { return !c.IsWhite(); }), 0);

    // Two objects selected: nothing.
    selected = {&node, &node};
    rendering->OnSelectionPicked({});
    Frame();
    EXPECT_FALSE(rendering->IsPreviewPolygonized());
    EXPECT_EQ(Count([](const Rgb& c) { return !c.IsWhite(); }), 0);
}

TEST_F(RenderingGLTest, BuffersUploadOnlyTheArraysANoticeChanged)
{
    auto& s = rendering->GetDisplayState();
    Frame();
    const std::size_t first = rendering->GetUploadedBytes();
    const unsigned vertices = surfacetest::Surface(surface)->Mesh().GetNumVertices();
    ASSERT_GT(first, 0u);
    // Unchanged frames (needles on too) send nothing.
    s.showGradients = true;
    Frame();
    Frame();
    EXPECT_EQ(rendering->GetUploadedBytes(), first);
    // Colours changed while constant colouring: nothing; with vertex colours: the colours only.
    rendering->OnSurfaceColorsChanged();
    Frame();
    EXPECT_EQ(rendering->GetUploadedBytes(), first);
    s.colouringMode = 1;
    Frame();
    EXPECT_EQ(rendering->GetUploadedBytes(), first + std::size_t(vertices) * 4 * sizeof(float));
    Frame();
    EXPECT_EQ(rendering->GetUploadedBytes(), first + std::size_t(vertices) * 4 * sizeof(float));
    // A new surface: the geometry again.
    const std::size_t before = rendering->GetUploadedBytes();
    surfacetest::Move(scene.nodes.front().get(), Wml::Vector3f(0.01f, 0, 0));
    Frame();
    EXPECT_GT(rendering->GetUploadedBytes(), before + std::size_t(vertices) * 6 * sizeof(float) / 2);
}

TEST_F(RenderingGLTest, FlatShadingShowsFacetsWhereSmoothShadingBlends)
{
    // Along a row across the sphere, flat shading gives runs of equal colour; smooth almost none.
    auto equalNeighbours = [this] {
        int equal = 0;
        for (int x = kSize / 2 - 30; x < kSize / 2 + 30; ++x) {
            const Rgb a = At(2.0f * x / kSize - 1.0f, 0.05f), b = At(2.0f * (x + 1) / kSize - 1.0f, 0.05f);
            equal += a.r == b.r && a.g == b.g && a.b == b.b;
        }
        return equal;
    };
    rendering->GetDisplayState().coordinateAxes = false;
    Frame();
    const int smooth = equalNeighbours();
    rendering->GetDisplayState().flatShading = true;
    Frame();
    EXPECT_GT(equalNeighbours(), smooth + 10);
}

TEST_F(RenderingGLTest, CommandsToggleWithCheckMarksAndAskForAFrame)
{
    struct Toggle {
        unsigned id;
        bool dravvel::DisplayState::*flag;
    } toggles[] = {{ID_VIEW_SHOW_MESH, &dravvel::DisplayState::showMesh},
                   {ID_VIEW_SHOW_GRADIENTS, &dravvel::DisplayState::showGradients},
                   {ID_VIEW_WIREFRAME, &dravvel::DisplayState::wireframe},
                   {ID_VIEW_SHOW_SILHOUETTE, &dravvel::DisplayState::showSilhouette},
                   {ID_VIEW_SHOW_CSG_EDGES, &dravvel::DisplayState::showCSGEdges},
                   {ID_VIEW_SHOW_SELECTION_SURFACE, &dravvel::DisplayState::showSelectionSurface}};
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.id);
        const bool before = rendering->GetDisplayState().*t.flag;
        const int redrawn = redraws.redraws;
        EXPECT_TRUE(rendering->OnCommand(t.id));
        EXPECT_NE(rendering->GetDisplayState().*t.flag, before);
        EXPECT_EQ(redraws.redraws, redrawn + 1);
        CommandUIState state;
        EXPECT_TRUE(rendering->OnUpdateCommandUI(t.id, state));
        EXPECT_TRUE(state.hasCheck);
        EXPECT_EQ(state.checked, !before);
    }
    // Without the hidden window the dialogs cannot open.
    CommandUIState dialog;
    EXPECT_TRUE(rendering->OnUpdateCommandUI(ID_VIEW_LIGHTING_CONTROL, dialog));
    EXPECT_FALSE(dialog.enabled);

    rendering->GetDisplayState() = dravvel::DisplayState();
    bool sketchShown = false;
    rendering->SetShowSketchWindow([&] { sketchShown = true; });
    EXPECT_TRUE(rendering->OnCommand(ID_VIEW_NPR_MODE));
    const auto& s = rendering->GetDisplayState();
    EXPECT_TRUE(sketchShown);
    EXPECT_FALSE(s.coordinateAxes || s.showMesh || s.meshZFill);
    EXPECT_TRUE(s.lightCulledPoints && s.showSilhouette && s.suggestiveContours && s.discZFill);

    // The texture manager is offered commands first.
    TakesWireframe texture;
    rendering->SetTextureManager(nullptr, &texture);
    dravvel::CommandRoute route;
    rendering->AppendCommandRoute(route);
    const bool wireframe = s.wireframe;
    EXPECT_TRUE(dravvel::RouteCommand(route, ID_VIEW_WIREFRAME));
    EXPECT_EQ(s.wireframe, wireframe);
    EXPECT_TRUE(dravvel::RouteCommand(route, ID_VIEW_SHOW_MESH));
}

TEST_F(RenderingGLTest, NotificationsChangeWhatIsDrawnAndAskForFrames)
{
    struct Case {
        const char* name;
        std::function<void()> send;
        int redraws;
    } cases[] = {
        {"scene", [&] { rendering->OnSceneChanged(); }, 1},
        {"selection modified", [&] { rendering->OnSelectionModified({}); }, 1},
        {"textures", [&] { rendering->TexturesChanged(); }, 1},
        {"mesh colouring", [&] { rendering->MeshColoringChanged(2); }, 1},
        {"mesh colours", [&] { rendering->MeshColorsUpdated(); }, 1},
        {"surface colours", [&] { rendering->OnSurfaceColorsChanged(); }, 1},
        {"cutting plane cleared", [&] { rendering->OnCuttingPlaneCleared(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = redraws.redraws;
        c.send();
        EXPECT_EQ(redraws.redraws, before + c.redraws);
    }
    EXPECT_EQ(rendering->GetDisplayState().textureDisplayMode, 2);
    EXPECT_TRUE(rendering->GetDisplayState().useMeshVertexColours);
    rendering->OnSurfaceChanged();
    EXPECT_EQ(rendering->GetDisplayState().textureDisplayMode, 0);
}

TEST_F(RenderingGLTest, DialogsOpenWithTheStateAndApplyTheirMapping)
{
    QWidget view;
    rendering->CreateHiddenWindow(&view);
    auto& s = rendering->GetDisplayState();
    s.colouringMode = 1;
    s.lightingMode = 3;
    s.meshColour = Wml::ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f);
    ASSERT_TRUE(rendering->OnCommand(ID_VIEW_LIGHTING_CONTROL));
    CLightingControlDialog* lighting = rendering->GetLightingDialog();
    ASSERT_TRUE(lighting && lighting->isVisible());
    EXPECT_EQ(lighting->m_coloringIndex, 2);
    EXPECT_EQ(lighting->m_lightingIndex, 2);
    EXPECT_EQ(lighting->m_meshColor, CLightingControlDialog::MakeColour(255, 128, 0));

    // The user picks "Selection Color" and "Diffuse + Specular" and applies.
    QTest::mouseClick(qobject_cast<QAbstractButton*>(lighting->GetControl(1042)), Qt::LeftButton);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(lighting->GetControl(1022)), Qt::LeftButton);
    s.useMeshVertexColours = true;
    QTest::mouseClick(qobject_cast<QAbstractButton*>(lighting->GetControl(1019)), Qt::LeftButton);
    EXPECT_EQ(s.colouringMode, 3);
    EXPECT_EQ(s.lightingMode, 2);
    EXPECT_FALSE(s.useMeshVertexColours);
    EXPECT_NEAR(s.meshColour[1], 128.0f / 255.0f, 1e-6f);
    EXPECT_TRUE(surface.IsSelectionColoring());

    s.contourWidth = 3.5f;
    ASSERT_TRUE(rendering->OnCommand(ID_VIEW_POINT_SET_CONTROL));
    CPointSetRendererControlDialog* points = rendering->GetPointSetDialog();
    ASSERT_TRUE(points && points->isVisible());
    EXPECT_FLOAT_EQ(points->m_contourWidth, 3.5f);
    EXPECT_TRUE(points->m_meshZFill);
    points->m_silhouetteContours = true;
    points->m_meshZFill = false;
    points->UpdateData(false);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(points->GetControl(1008)), Qt::LeftButton);
    EXPECT_TRUE(s.showSilhouette);
    EXPECT_FALSE(s.meshZFill);
    EXPECT_FLOAT_EQ(s.contourWidth, 3.5f);
}

}  // namespace

namespace {

// The silhouette of a sphere seen from the camera lies on the circle where the view rays
// graze it: every line point within a cell of that circle.
TEST_F(RenderingGLTest, SilhouetteOfASphereLiesOnTheGrazingCircle)
{
    auto& s = rendering->GetDisplayState();
    s.showMesh = false;
    s.coordinateAxes = false;
    rendering->OnCommand(ID_VIEW_SHOW_SILHOUETTE);
    Frame();
    const auto& lines = rendering->GetSilhouetteFinder().GetLines();
    ASSERT_GT(lines.size(), 20u);
    // The sphere: centre at the origin, radius from the mesh.
    const vrkimplicit::IMesh& mesh = surfacetest::Surface(surface)->Mesh();
    float radius = 0.0f;
    for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
        Wml::Vector3f p;
        mesh.GetVertex(i, p);
        radius += p.Length() / float(mesh.GetNumVertices());
    }
    const float eye = camera.GetEye().Length();
    const float planeZ = radius * radius / eye, circle = radius * std::sqrt(1.0f - planeZ * planeZ / (radius * radius));
    const float cell = surface.GetSettings().cellSize;
    for (const Wml::Vector3f& p : lines) {
        EXPECT_NEAR(p.Z(), planeZ, cell);
        EXPECT_NEAR(std::sqrt(p.X() * p.X() + p.Y() * p.Y()), circle, cell);
    }
    // The outline only: black at the rim, white in the middle (lines behind are hidden).
    EXPECT_GT(Count([](const Rgb& c) { return c.r < 100 && c.g < 100 && c.b < 100; }), 50);
    EXPECT_TRUE(At(0.0f, 0.0f).IsWhite());

    // Frozen across a mesh change: the last lines stay and the freed mesh is never read.
    const std::vector<Wml::Vector3f> frozen = lines;
    s.freezeSilhouette = true;
    surface.RemoveBlobTree(&scene.root);
    camera.OrbitLateral(1.0f);
    Frame();
    EXPECT_EQ(rendering->GetSilhouetteFinder().GetLines(), frozen);
}

}  // namespace

namespace {

// The stipple points: "All Points" with the stipple image and without it, "Light-Culled
// Points" thickening on the side the light direction (camera frame (-1, -1, 0)) faces, and
// "NPR Mode" drawing dots and outline without the green surface.
TEST_F(RenderingGLTest, StipplePointsDrawDotsThickerOnTheLightSide)
{
    auto dark = [](const Rgb& c) { return c.r < 110 && c.g < 110 && c.b < 110; };
    auto darkIn = [&](float x0, float x1, float y0, float y1) {
        int n = 0;
        for (float y = y0; y < y1; y += 2.0f / kSize)
            for (float x = x0; x < x1; x += 2.0f / kSize) n += dark(At(x, y));
        return n;
    };
    const char* source = std::getenv("DRAVVEL_SOURCE_DIR");
    ASSERT_TRUE(source);
    struct Case {
        const char* name;
        std::string image;
        bool all, culled, textured;
    } cases[] = {
        {"all points, stipple image", std::string(source) + "/images/stipple.png", true, false, true},
        {"all points, unreadable image", "/nonexistent/stipple.png", true, false, false},
        {"light-culled points", "", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rendering->ReleaseGL();
        rendering->SetStippleImagePath(c.image);
        auto& s = rendering->GetDisplayState();
        s = dravvel::DisplayState();
        s.showMesh = false;
        s.coordinateAxes = false;
        s.allPoints = c.all;
        s.lightCulledPoints = c.culled;
        Frame();
        EXPECT_EQ(rendering->HasStippleTexture(), c.textured);
        const int lowerLeft = darkIn(-0.3f, 0.0f, -0.3f, 0.0f), upperRight = darkIn(0.0f, 0.3f, 0.0f, 0.3f);
        EXPECT_GT(lowerLeft, 30);
        EXPECT_GT(lowerLeft, 2 * upperRight);
        EXPECT_TRUE(At(-0.95f, 0.95f).IsWhite());
    }
    // Frames without a change reuse the points: nothing generated again.
    const std::size_t samples = rendering->GetPointSetRenderer().GetSamples().size();
    ASSERT_GT(samples, 0u);
    Frame();
    EXPECT_EQ(rendering->GetPointSetRenderer().GetSamples().size(), samples);

    // NPR Mode: dots and outline, no green surface, no axes.
    rendering->GetDisplayState() = dravvel::DisplayState();
    rendering->OnCommand(ID_VIEW_NPR_MODE);
    Frame();
    Save("npr_points");
    EXPECT_EQ(Count([](const Rgb& c) { return c.g > c.r + 30; }), 0);
    EXPECT_GT(darkIn(-0.3f, 0.0f, -0.3f, 0.0f), 30);
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

namespace {

// The three reports of the surface's tree are written and named in the status bar; an unknown
// kind or an unwritable place writes nothing. The surface analyzer's "Apply" changes nothing.
TEST_F(RenderingGLTest, StatisticsReportsAndTheSurfaceAnalyzer)
{
    QTemporaryDir folder;
    for (int kind = 0; kind < 3; ++kind) {
        const std::string path = folder.path().toStdString() + "/" + CRenderingManager::StatisticsFileName(kind);
        ASSERT_TRUE(rendering->WriteStatisticsReport(kind, path)) << kind;
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_GT(file.size(), 0);
        EXPECT_TRUE(dravvel::GetStatusText().contains(QString::fromStdString(path)));
    }
    EXPECT_FALSE(rendering->WriteStatisticsReport(3, folder.path().toStdString() + "/x.txt"));
    EXPECT_FALSE(rendering->WriteStatisticsReport(1, "/nonexistent/folder/report.txt"));
    EXPECT_TRUE(dravvel::GetStatusText().startsWith("Cannot write"));
    EXPECT_FALSE(rendering->WriteStatisticsReport(1, ""));

    QWidget view;
    CommandUIState state;
    EXPECT_FALSE(rendering->OnCommand(ID_VIEW_SURFACE_ANALYSIS_OPTIONS));  // no dialog yet
    rendering->CreateHiddenWindow(&view);
    ASSERT_TRUE(rendering->OnUpdateCommandUI(ID_VIEW_SURFACE_ANALYSIS_OPTIONS, state));
    EXPECT_TRUE(state.enabled);
    ASSERT_TRUE(rendering->OnCommand(ID_VIEW_SURFACE_ANALYSIS_OPTIONS));
    CSurfaceAnalyzerDialog* dialog = rendering->GetSurfaceAnalyzer().GetDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QString("Surface Analyzer Options"));
    const int redrawsBefore = redraws.redraws;
    Frame();
    const std::vector<uint8_t> before = pixels;
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog->GetControl(1050)), Qt::LeftButton);
    EXPECT_EQ(redraws.redraws, redrawsBefore);
    Frame();
    EXPECT_EQ(pixels, before);
}

}  // namespace
