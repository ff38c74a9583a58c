// Shapes from sketches in the program's own window, driven by real mouse events: a closed
// stroke drawn off the view centre becomes a blobby shape when "BlobbySweepButton" is
// crossed, its mesh is closed and its silhouette covers the drawn outline; a loop across it
// then cuts into it through "CutSurfaceButton". Screenshots are saved beside the test.
#include <QImage>

#include <array>
#include <cmath>
#include <tuple>
#include <map>
#include <utility>

#include "assembly/StandardViewAssembly.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"
#include "hud/hud_fixture.h"
#include "platform/CommandIds.h"
#include "scene/CSceneManager.h"
#include "shell/ViewManagers.h"
#include "shell/shell_fixture.h"
#include "sketch/CSketchManager.h"
#include "surface/CSurfaceManager.h"
#include "vrkblobtree/RootNode.h"
#include "wml/ExtendedWmlCamera.h"

using dravvel::CSketchManager;
using vrkui_bt::BlobTreeNodeSceneObject;
using V3 = Wml::Vector3f;

namespace {

class ShapesGuiTest : public shell_test::ShellFixture {
protected:
    std::shared_ptr<dravvel::ViewAssembly> MakeAssembly() override { return dravvel::MakeStandardViewAssembly(); }

    void SetUp() override
    {
        dravvel_test::UseSourceIcons();
        ShellFixture::SetUp();
        sketch = view->Managers().sketch;
        scene = view->Managers().scene;
        surface = view->Managers().surface;
        ASSERT_NE(sketch, nullptr);
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(surface, nullptr);
        sketch->ClearStrokes();
    }

    QPoint WindowPixel(const Wml::Vector2f& p) const { return shell_test::HudPixel(view, p); }
    void Drag(const std::vector<QPoint>& path) { shell_test::DragAlong(view, path); }
    bool Offers(const std::string& name) const
    {
        for (vrkui::HUDItem* item : sketch->GetSuggestionToolbar()->GetItems())
            if (item->GetName() == name) return true;
        return false;
    }
    // A short left-to-right drag through the middle of a suggestion button.
    void CrossButton(int kind) { shell_test::CrossHudBox(view, sketch->GetSuggestionButton(kind)->GetBox()); }
    bool RunCommandOnView(unsigned id)
    {
        dravvel::CommandRoute route;
        view->AppendCommandRoute(route);
        return dravvel::RouteCommand(route, id);
    }
    QImage Frame()
    {
        view->update();
        QTest::qWait(30);
        return view->grabFramebuffer();
    }
    // The scene's mesh, brought up to date.
    vrkimplicit::IMesh* Mesh()
    {
        std::vector<dravvel::TreeSurface*> surfaces;
        surface->GetSurfaces(surfaces);
        return surfaces.empty() ? nullptr : &surfaces.front()->Mesh();
    }
    // Window pixel (x right, y down, fractional) where the camera sees a world point.
    QPointF Project(const V3& p) const
    {
        const Wml::ExtendedWmlCamera& camera = *view->GetCamera();
        float v[16], m[16], e[4], c[4];
        camera.GetViewMatrix(v);
        camera.GetProjectionMatrix(m);
        const float in[4] = {p.X(), p.Y(), p.Z(), 1.0f};
        for (int r = 0; r < 4; ++r) e[r] = v[r] * in[0] + v[4 + r] * in[1] + v[8 + r] * in[2] + v[12 + r] * in[3];
        for (int r = 0; r < 4; ++r) c[r] = m[r] * e[0] + m[4 + r] * e[1] + m[8 + r] * e[2] + m[12 + r] * e[3];
        return QPointF((c[0] / c[3] + 1.0) * 0.5 * view->GetViewportWidth(),
                       (1.0 - c[1] / c[3]) * 0.5 * view->GetViewportHeight());
    }
    // Entry and exit distances of the pick ray through a window pixel with the root's 0.5
    // surface, by marching; false when it misses.
    bool RayDepths(const QPoint& pixel, float& entry, float& exit)
    {
        const Wml::ExtendedWmlCamera& camera = *view->GetCamera();
        V3 origin, direction;
        if (!camera.GetPickRay(pixel.x(), pixel.y(), view->GetViewportWidth(), view->GetViewportHeight(), origin,
                               direction))
            return false;
        vrkbt::RootNode* root = scene->GetRootNode();
        bool inside = false;
        for (float t = 0.0f; t < 40.0f; t += 0.002f) {
            const V3 p = origin + direction * t;
            const bool now = root->Value(p.X(), p.Y(), p.Z()) >= 0.5f;
            if (now && !inside) entry = t;
            if (!now && inside) {
                exit = t;
                return true;
            }
            inside = now;
        }
        return false;
    }

    CSketchManager* sketch = nullptr;
    dravvel::CSceneManager* scene = nullptr;
    dravvel::CSurfaceManager* surface = nullptr;
};

// Every edge of the mesh in exactly two triangles, once in each direction. Vertices are
// welded by position first (a polygonizer may repeat a vertex for neighbouring cells).
::testing::AssertionResult IsClosedAndOriented(const vrkimplicit::IMesh& mesh)
{
    if (mesh.GetNumTriangles() == 0) return ::testing::AssertionFailure() << "no triangles";
    std::map<std::tuple<float, float, float>, unsigned> ids;
    std::vector<unsigned> weld(mesh.GetNumVertices());
    for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
        V3 p;
        mesh.GetVertex(i, p);
        weld[i] = ids.emplace(std::make_tuple(p.X(), p.Y(), p.Z()), unsigned(ids.size())).first->second;
    }
    std::map<std::pair<unsigned, unsigned>, int> directed;
    for (unsigned t = 0; t < mesh.GetNumTriangles(); ++t) {
        unsigned v[3];
        mesh.GetTriangle(t, v[0], v[1], v[2]);
        for (int k = 0; k < 3; ++k) ++directed[{weld[v[k]], weld[v[(k + 1) % 3]]}];
    }
    for (const auto& [edge, count] : directed) {
        if (edge.first == edge.second) return ::testing::AssertionFailure() << "degenerate edge";
        if (count != 1) return ::testing::AssertionFailure() << "edge used " << count << " times one way";
        auto back = directed.find({edge.second, edge.first});
        if (back == directed.end() || back->second != 1)
            return ::testing::AssertionFailure() << "edge " << edge.first << "-" << edge.second << " has no twin";
    }
    return ::testing::AssertionSuccess() << directed.size() / 2 << " edges";
}

// Even-odd inside test of a closed polygon.
bool Inside(const std::vector<QPointF>& polygon, const QPointF& p)
{
    bool in = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[j];
        if ((a.y() > p.y()) != (b.y() > p.y()) &&
            p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
            in = !in;
    }
    return in;
}

// Pixels covered by the projected triangles.
std::vector<char> Silhouette(const std::vector<std::array<QPointF, 3>>& triangles, int w, int h)
{
    std::vector<char> mask(size_t(w) * h, 0);
    for (const auto& t : triangles) {
        const double x0 = std::max(0.0, std::floor(std::min({t[0].x(), t[1].x(), t[2].x()})));
        const double x1 = std::min(double(w - 1), std::ceil(std::max({t[0].x(), t[1].x(), t[2].x()})));
        const double y0 = std::max(0.0, std::floor(std::min({t[0].y(), t[1].y(), t[2].y()})));
        const double y1 = std::min(double(h - 1), std::ceil(std::max({t[0].y(), t[1].y(), t[2].y()})));
        auto edge = [](const QPointF& a, const QPointF& b, double x, double y) {
            return (b.x() - a.x()) * (y - a.y()) - (b.y() - a.y()) * (x - a.x());
        };
        const double area = edge(t[0], t[1], t[2].x(), t[2].y());
        if (area == 0.0) continue;
        for (int y = int(y0); y <= int(y1); ++y)
            for (int x = int(x0); x <= int(x1); ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double e0 = edge(t[0], t[1], px, py) / area, e1 = edge(t[1], t[2], px, py) / area,
                             e2 = edge(t[2], t[0], px, py) / area;
                if (e0 >= 0 && e1 >= 0 && e2 >= 0) mask[size_t(y) * w + x] = 1;
            }
    }
    return mask;
}

// A closed, slightly irregular outline of `count` points round a window pixel.
std::vector<QPoint> Outline(const QPoint& centre, double rx, double ry, int count, double phase)
{
    std::vector<QPoint> points;
    for (int i = 0; i <= count; ++i) {
        const double a = 2.0 * M_PI * i / count + phase;
        const double wobble = 1.0 + 0.08 * std::sin(3.0 * a);
        points.emplace_back(centre.x() + int(std::lround(rx * wobble * std::cos(a))),
                            centre.y() + int(std::lround(ry * wobble * std::sin(a))));
    }
    return points;
}

TEST_F(ShapesGuiTest, ClosedStrokeBecomesABlobbyShapeAndALoopCutsIntoIt)
{
    const int w = view->GetViewportWidth(), h = view->GetViewportHeight();
    ASSERT_GT(w, 400);
    ASSERT_GT(h, 300);
    // Off the view centre, up and to the left, and clear of the suggestion toolbar.
    const QPoint centre(int(w * 0.38), int(h * 0.42));
    const double rx = w * 0.15, ry = h * 0.16;
    const std::vector<QPoint> outline = Outline(centre, rx, ry, 200, 0.0);
    Drag(outline);
    ASSERT_EQ(sketch->GetStrokeFactory().GetNumStrokes(), 1u);
    ASSERT_TRUE(sketch->GetAnalysis().IsClosedCurve());
    ASSERT_TRUE(Offers("BlobbySweepButton"));

    CrossButton(1);
    EXPECT_EQ(sketch->GetStrokeFactory().GetNumStrokes(), 0u);
    BlobTreeNodeSceneObject* root = scene->GetRootSceneObject();
    ASSERT_EQ(root->GetChildren().size(), 1u);
    auto* shape = dynamic_cast<vrkui_bt::CappedLinearSweepSceneObject*>(root->GetChildren().front());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetSweep()->GetSweepMode(), 1);
    ASSERT_EQ(scene->GetSelection().size(), 1u);
    EXPECT_EQ(scene->GetSelection().front(), shape);

    vrkimplicit::IMesh* mesh = Mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(IsClosedAndOriented(*mesh));

    // The silhouette against the drawn outline. At the default cell size (0.1) a cell is about
    // 30 pixels here, and the outline's radius of curvature R is about 120 pixels. Marching
    // cubes puts the silhouette on chords between edge points a cell apart, which stray from
    // the curve by about c^2 / (8 R), 1 pixel, and the interpolated edge points by as much
    // again; the template's 0.5 contour follows the drawn stroke within a few pixels. A band
    // of b pixels round an outline of perimeter P and area A costs about P b / A of the
    // overlap: with P / A near 1/65 here, 0.85 allows a band of about 10 pixels, a third of a
    // cell, so a shape off its outline by that much (or scaled by 8 %) fails.
    std::vector<std::array<QPointF, 3>> triangles;
    for (unsigned t = 0; t < mesh->GetNumTriangles(); ++t) {
        unsigned a, b, c;
        mesh->GetTriangle(t, a, b, c);
        V3 pa, pb, pc;
        mesh->GetVertex(a, pa);
        mesh->GetVertex(b, pb);
        mesh->GetVertex(c, pc);
        triangles.push_back({Project(pa), Project(pb), Project(pc)});
    }
    const std::vector<char> covered = Silhouette(triangles, w, h);
    std::vector<QPointF> polygon(outline.begin(), outline.end());
    long both = 0, either = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool drawn = Inside(polygon, QPointF(x + 0.5, y + 0.5));
            const bool shown = covered[size_t(y) * w + x] != 0;
            both += drawn && shown;
            either += drawn || shown;
        }
    const double iou = double(both) / double(std::max(1L, either));
    const double pixelsPerCell =
        (Project(shape->GetFrame().Origin()) - Project(shape->GetFrame().Origin() + shape->GetFrame().X() * 0.1f))
            .manhattanLength();
    RecordProperty("SilhouetteIoU", std::to_string(iou));
    RecordProperty("PixelsPerCell", std::to_string(pixelsPerCell));
    EXPECT_GE(iou, 0.85) << "cell = " << pixelsPerCell << " pixels";

    const QImage image = Frame();
    image.save(workingDirectory->Previous() + "/shapes_blobby_sweep.png");
    // The shape is drawn inside the outline (clear of the manipulator at its centre), and
    // the background shows beside it.
    const QColor inside(image.pixel(centre + QPoint(-int(rx * 0.5), int(ry * 0.3))));
    EXPECT_GT(inside.green(), inside.red() + 30);
    EXPECT_GT(inside.green(), inside.blue() + 30);
    EXPECT_EQ(QColor(image.pixel(centre + QPoint(-int(rx * 1.3), 0))), QColor(Qt::white));

    // The cut: nothing selected (no manipulator in the way), a loop from beside the shape
    // across it, its centre over the shape.
    RunCommandOnView(ID_EDIT_CLEAR_SELECTION);
    ASSERT_TRUE(scene->GetSelection().empty());
    const QPoint loopCentre(centre.x() + int(rx * 0.45), centre.y());
    float entryBefore = 0, exitBefore = 0;
    ASSERT_TRUE(RayDepths(loopCentre, entryBefore, exitBefore));
    Drag(Outline(loopCentre, rx * 0.8, ry * 0.5, 120, 0.0));
    ASSERT_TRUE(sketch->GetAnalysis().IsClosedCurve());
    ASSERT_TRUE(Offers("CutSurfaceButton"));
    CrossButton(4);

    ASSERT_EQ(root->GetChildren().size(), 1u);
    BlobTreeNodeSceneObject* difference = dynamic_cast<BlobTreeNodeSceneObject*>(root->GetChildren().front());
    ASSERT_NE(difference, nullptr);
    EXPECT_STREQ(difference->GetTypeName(), "BartheSmoothDifference");
    ASSERT_EQ(difference->GetChildren().size(), 2u);
    EXPECT_EQ(difference->GetChildren()[0], shape);
    EXPECT_NE(dynamic_cast<vrkui_bt::CappedLinearSweepSceneObject*>(difference->GetChildren()[1]), nullptr);
    mesh = Mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(IsClosedAndOriented(*mesh));
    float entryAfter = 0, exitAfter = 0;
    if (RayDepths(loopCentre, entryAfter, exitAfter)) {
        EXPECT_GE(entryAfter, entryBefore + 0.25f * (exitBefore - entryBefore));
    }
    Frame().save(workingDirectory->Previous() + "/shapes_cut.png");
}

}  // namespace
