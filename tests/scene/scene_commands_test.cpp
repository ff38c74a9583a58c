// The scene manager's menu commands: every "Shapes" entry with its code and parent, the
// template question with good, bad and cancelled answers, and the developer entries.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>

#include "blobtreeobjects/OperatorSceneObjects.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "platform/CommandIds.h"
#include "platform/FileDialog.h"
#include "scene/SceneCommands.h"
#include "scene/scene_fixture.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrkimplicit/Polygon2D.h"
#include "wml/PGMImage.h"

using namespace vrkui_bt;
using scenetest::World;

namespace {

// Template files of each kind, and a broken one.
struct TemplateFiles {
    // Writes the template files the tests choose from into a fresh temporary folder: a triangle
    // polygon under a lower-case and an upper-case extension, an 8 by 8 grid, the same grid inside
    // a folder named "old.poly2d", and two broken files. Saves are checked with EXPECT, so a
    // failed save is reported but the fixture is still built.
    TemplateFiles()
    {
        vrkimplicit::Polygon2D polygon(std::vector<Wml::Vector2f>{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0, 0.5f}});
        EXPECT_TRUE(polygon.SaveToFile(Path("tri.poly2d").toStdString()));
        // The upper-case copy lets the template test check that the file kind is read from the
        // extension without regard to case.
        EXPECT_TRUE(polygon.SaveToFile(Path("UPPER.POLY2D").toStdString()));
        vrkimplicit::DiscreteScalarField2D grid(8, 8);
        for (unsigned j = 0; j < 8; ++j)
            for (unsigned i = 0; i < 8; ++i) grid.SetValue(i, j, (i > 1 && i < 6 && j > 1 && j < 6) ? 1.0f : 0.0f);
        // The saved bounds run from 0 to 8, yet the template test expects -1 to 1 after loading,
        // so the loaded field does not keep these bounds.
        grid.SetFieldBounds(Wml::AxisAlignedBox2f(0, 8, 0, 8));
        EXPECT_TRUE(grid.SaveToFile(Path("blob.bsvalue2d").toStdString()));
        // A grid whose folder name mentions ".poly2d": its kind still goes by its extension.
        QDir(dir.path()).mkdir("old.poly2d");
        EXPECT_TRUE(grid.SaveToFile(Path("old.poly2d/blob.bsvalue2d").toStdString()));
        // Text that neither loader accepts; the template tests expect "Error loading file!" for
        // the grid kind and "Error loading poly file" for the polygon kind.
        std::ofstream(Path("broken.bsvalue2d").toStdString()) << "not a field";
        std::ofstream(Path("broken.poly2d").toStdString()) << "3\n1 2\n";
    }
    // The files live only as long as this object, because QTemporaryDir removes its folder when it
    // is destroyed.
    QString Path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

}  // namespace

// Each run uses a fresh World with a cylinder selected. A primitive cannot be a parent, so the new
// node must land directly under the root and become the only selection.
TEST(SceneCommands, EveryPlainShapesEntryCreatesItsCodeUnderTheRoot)
{
    for (const dravvel::ShapeCommand& command : dravvel::ShapeCommands()) {
        if (command.recipe != dravvel::ShapeRecipe::Plain && command.recipe != dravvel::ShapeRecipe::WarpPoints) continue;
        SCOPED_TRACE(command.id);
        World w;
        w.Make(SO_Cylinder);  // a primitive selected: not a parent
        ASSERT_TRUE(dravvel::RouteCommand({&w.scene}, command.id));
        ASSERT_EQ(w.scene.GetSelection().size(), 1u);
        auto* made = dynamic_cast<BlobTreeNodeSceneObject*>(w.scene.GetSelection().front());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetSceneObjectType(), StoredCodeFor(command.code));
        EXPECT_EQ(made->GetParent(), w.Root());
        EXPECT_TRUE(w.tools.IsShown());
    }
}

// Points are read by index until GetWarpPoint fails. Each point is fixed (from equals to), and its
// coordinates are drawn from -0.5, 0 and 0.5, so 3 x 3 x 3 gives 27 points.
TEST(SceneCommands, VariationalWarpHasTwentySevenFixedPoints)
{
    World w;
    ASSERT_TRUE(w.scene.OnCommand(ID_SHAPES_VARIATIONAL_WARP));
    auto* warp = dynamic_cast<WarpPointsSceneObject*>(w.scene.GetSelection().front());
    ASSERT_NE(warp, nullptr);
    Wml::Vector3f from, to;
    unsigned count = 0;
    while (warp->GetWarpPoint(count, from, to)) {
        EXPECT_EQ(from, to);
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(from[k] == -0.5f || from[k] == 0.0f || from[k] == 0.5f);
        ++count;
    }
    EXPECT_EQ(count, 27u);
}

TEST(SceneCommands, ReadyMadeModelsStayDisabledWithoutModels)
{
    World w;
    // This loop assumes the ready-made model ids run contiguously from the neck to the head entry.
    for (unsigned id = ID_SHAPES_MEDUSA_NECK; id <= ID_SHAPES_MEDUSA_TETE; ++id) {
        EXPECT_FALSE(dravvel::RouteUpdateCommandUI({&w.scene}, id).enabled) << id;
        EXPECT_FALSE(dravvel::RouteCommand({&w.scene}, id));
    }
    EXPECT_EQ(w.Root()->GetChildren().size(), 0u);
}

TEST(SceneCommands, TemplateEntriesLoadTheChosenFileOrDoNothing)
{
    TemplateFiles files;
    struct Case {
        unsigned id;
        // A null file answers the question with an empty list, which acts as a cancel.
        const char* file;  // null: cancel
        bool made;
        const char* message;
    } cases[] = {
        {ID_SHAPES_CAPPED_LINEAR_SWEEP, "tri.poly2d", true, nullptr},
        {ID_SHAPES_CAPPED_LINEAR_SWEEP, "UPPER.POLY2D", true, nullptr},
        {ID_SHAPES_REVOLUTION, "blob.bsvalue2d", true, nullptr},
        {ID_SHAPES_REVOLUTION, "old.poly2d/blob.bsvalue2d", true, nullptr},
        {ID_SHAPES_CUBIC_CURVE_SWEEP, "tri.poly2d", true, nullptr},
        {ID_SHAPES_QUADRATIC_CURVE_SWEEP, "blob.bsvalue2d", true, nullptr},
        {ID_SHAPES_CAPPED_LINEAR_SWEEP, "broken.bsvalue2d", false, "Error loading file!"},
        {ID_SHAPES_REVOLUTION, "broken.poly2d", false, "Error loading poly file"},
        {ID_SHAPES_CUBIC_CURVE_SWEEP, "missing.bsvalue2d", false, "Error loading file!"},
        {ID_SHAPES_CAPPED_LINEAR_SWEEP, nullptr, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "cancel");
        World w;
        w.Answer({c.file ? QStringList{files.Path(c.file)} : QStringList()});
        // Cleared so that only calls made by the command itself are counted: three when a shape is
        // made, none otherwise.
        w.recorder.calls.clear();
        ASSERT_TRUE(w.scene.OnCommand(c.id));
        ASSERT_EQ(w.fileQuestions.size(), 1u);
        const dravvel::FileDialogRequest& asked = w.fileQuestions.front();
        EXPECT_EQ(asked.defaultExtension, "bsvalue2d");
        EXPECT_EQ(asked.fileName, "*.bsvalue2d;*.poly2d");
        EXPECT_EQ(asked.filter, dravvel::kTemplateFilter);
        EXPECT_TRUE(asked.mustExist);
        EXPECT_EQ(w.messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(w.Root()->GetChildren().size(), c.made ? 1u : 0u);
        EXPECT_EQ(w.recorder.calls.size(), c.made ? 3u : 0u);
        if (!c.made) continue;
        auto* made = dynamic_cast<BlobTreeNodeSceneObject*>(w.Root()->GetChildren().front());
        TemplatePtr field;
        // At most one of these casts matches the made shape; if none matches, field stays null and
        // the assertion below fails.
        if (auto* sweep = dynamic_cast<CappedLinearSweepSceneObject*>(made)) field = sweep->GetSweepTemplate();
        if (auto* revolution = dynamic_cast<RevolutionSceneObject*>(made)) field = revolution->GetProfile();
        if (auto* curve = dynamic_cast<CurveSweepSceneObject*>(made)) {
            field = curve->GetSweepTemplate();
            ASSERT_NE(field, nullptr);
            // A curve sweep's template comes out spanning -0.2 to 0.2 whatever file kind was
            // loaded.
            EXPECT_EQ(field->GetBounds().Min[0], -0.2f);
            EXPECT_EQ(field->GetBounds().Max[1], 0.2f);
        }
        ASSERT_NE(field, nullptr);
        // The kind is judged by the file's own extension, so "old.poly2d/blob.bsvalue2d" counts as
        // a discrete field.
        const bool polygon = QString(c.file).endsWith(".poly2d", Qt::CaseInsensitive);
        EXPECT_EQ(std::string(field->GetTypeName()), polygon ? "PolygonField2D" : "DiscreteScalarField2D");
        // Discrete templates, except those of the quadratic curve sweep, are expected to span -1
        // to 1 rather than the 0 to 8 they were saved with.
        if (!polygon && made->GetSceneObjectType() != SO_QuadraticCurveSweep) {
            EXPECT_EQ(field->GetBounds().Min[0], -1.0f);
            EXPECT_EQ(field->GetBounds().Max[1], 1.0f);
        }
    }
}

TEST(SceneCommands, AnInterpolatingSweepNeedsTwoTemplates)
{
    TemplateFiles files;
    {
        World w;
        // A single template followed by an empty answer ends the questions, and no shape is made.
        w.Answer({{files.Path("tri.poly2d")}, {}});
        ASSERT_TRUE(w.scene.OnCommand(ID_SHAPES_INTERPOLATING_LINEAR_SWEEP));
        EXPECT_EQ(w.Root()->GetChildren().size(), 0u);
    }
    World w;
    // The broken polygon gives one message and is skipped. The empty answer ends the list, leaving
    // three good templates.
    w.Answer({{files.Path("tri.poly2d")}, {files.Path("broken.poly2d")}, {files.Path("blob.bsvalue2d")},
              {files.Path("tri.poly2d")}, {}});
    ASSERT_TRUE(w.scene.OnCommand(ID_SHAPES_INTERPOLATING_LINEAR_SWEEP));
    EXPECT_EQ(w.messages, std::vector<std::string>{"Error loading poly file"});
    ASSERT_EQ(w.Root()->GetChildren().size(), 1u);
    auto* sweep = dynamic_cast<InterpolatingLinearSweepSceneObject*>(w.Root()->GetChildren().front());
    ASSERT_NE(sweep, nullptr);
    // Three slices placed evenly from 0 to 1: i/(n-1) with n = 3 gives 0, 0.5 and 1.
    ASSERT_EQ(sweep->GetSweep()->GetNumSlices(), 3u);
    EXPECT_EQ(sweep->GetSweep()->GetSlicePosition(0), 0.0f);
    EXPECT_EQ(sweep->GetSweep()->GetSlicePosition(1), 0.5f);
    EXPECT_EQ(sweep->GetSweep()->GetSlicePosition(2), 1.0f);
}

TEST(SceneCommands, DeveloperImageEntriesReportBadImages)
{
    QTemporaryDir dir;
    // A 16 by 16 image whose pixels 4 through 11 on each axis are set to 255, with the rest
    // presumably zero.
    Wml::PGMImage image(16, 16);
    for (unsigned y = 4; y < 12; ++y)
        for (unsigned x = 4; x < 12; ++x) image.SetPixel(x, y, 255);
    const QString good = dir.filePath("slice.pgm"), bad = dir.filePath("bad.pgm");
    ASSERT_TRUE(image.Save(good.toStdString().c_str()));
    std::ofstream(bad.toStdString()) << "P5 nonsense";
    struct Case {
        unsigned id;
        QStringList answer;
        // -1 means no shape is expected; otherwise the value is the expected scene object type.
        int made;
        std::vector<std::string> messages;
    } cases[] = {
        {ID_SHAPES_VARIATIONAL_DISPLACEMENT_MAP, {good}, SO_VariationalWarp, {}},
        {ID_SHAPES_VARIATIONAL_DISPLACEMENT_MAP, {bad}, -1, {"Error loading file!"}},
        {ID_SHAPES_VARIATIONAL_DISPLACEMENT_MAP, {}, -1, {}},
        {ID_SHAPES_PICK_CONTOUR_STACK, {good, good, good}, SO_InterpolatingLinearSweep, {}},
        {ID_SHAPES_PICK_CONTOUR_STACK, {good, bad}, -1, {"Error loading pgm"}},
        {ID_SHAPES_PICK_CONTOUR_STACK, {}, -1, {}},
        {ID_SHAPES_PARAMETRIC_TO_IMPLICIT_SWEEP, {}, SO_CubicCurveSweep, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        World w;
        // The parametric-to-implicit entry asks for no file, yet its empty answer is still queued.
        w.Answer({c.answer});
        ASSERT_TRUE(w.scene.OnCommand(c.id));
        EXPECT_EQ(w.messages, c.messages);
        ASSERT_EQ(w.Root()->GetChildren().size(), c.made < 0 ? 0u : 1u);
        if (c.made >= 0) {
            EXPECT_EQ(dynamic_cast<BlobTreeNodeSceneObject*>(w.Root()->GetChildren().front())->GetSceneObjectType(), c.made);
        }
    }
}

TEST(SceneCommands, FileFiltersBecomeNameFilters)
{
    // The template filter turns into four Qt name filters in this order, and an empty filter gives
    // an empty list.
    EXPECT_EQ(dravvel::ToNameFilters(dravvel::kTemplateFilter),
              (QStringList{"Any Field (*.bsvalue2d *.poly2d)", "Discrete Fields (*.bsvalue2d)", "Polygons (*.poly2d)",
                           "All Files (*.*)"}));
    EXPECT_TRUE(dravvel::ToNameFilters("").isEmpty());
}
