// Surface patches in the program's own window with real mouse and key events: a short straight
// stroke on a point becomes a checkerboard patch through "CreatePatchButton" (Ctrl+Z takes it
// away, Ctrl+Y brings it back); a tap on it shows its red outline; dragging the move handle
// moves it; a scribble deletes it (Ctrl+Z brings it back, a second Ctrl+Z undoes the move).
// The distance display through its menu switch and the right-button probe; lapped textures
// through the menu with the value dialog answered; "Add Furthest" of the settings dialog.
// A loop cuts a region of the patches into the clipboard, a stroke pastes it, and the composite
// of the patches is exported through the real file dialog. Screenshots are saved beside the
// test (texturing_*.png).
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cmath>

#include "assembly/StandardViewAssembly.h"
#include "dialogs/CSetFloatValueDialog.h"
#include "history/SceneHistory.h"
#include "hud/hud_fixture.h"
#include "platform/CommandIds.h"
#include "scene/CSceneManager.h"
#include "shell/ViewManagers.h"
#include "shell/shell_fixture.h"
#include "shell/CMainFrame.h"
#include "sketch/CSketchManager.h"
#include "platform/FileDialog.h"
#include "scenefiles/file_menu_fixture.h"
#include "texturing/CTextureManager.h"
#include "tools/Tool3DManager.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"
#include "wml/ExtendedWmlCamera.h"

using V3 = Wml::Vector3f;
using vrkui_tex::SurfacePatchSceneObject;

namespace {

class TexturingGuiTest : public shell_test::ShellFixture {
protected:
    std::shared_ptr<dravvel::ViewAssembly> MakeAssembly() override { return dravvel::MakeStandardViewAssembly(); }

    void SetUp() override
    {
        dravvel_test::UseSourceIcons();
        ShellFixture::SetUp();
        sketch = view->Managers().sketch;
        scene = view->Managers().scene;
        texture = view->Managers().texture;
        ASSERT_TRUE(sketch && scene && texture);
        sketch->ClearStrokes();
    }

    QPoint WindowPixel(const Wml::Vector2f& p) const { return shell_test::HudPixel(view, p); }
    void Drag(const std::vector<QPoint>& path) { shell_test::DragAlong(view, path); }
    void Tap(const QPoint& p) { Drag({p, p}); }
    std::vector<QPoint> Line(const QPoint& from, const QPoint& to, int steps)
    {
        std::vector<QPoint> points;
        for (int i = 0; i <= steps; ++i) points.push_back(from + (to - from) * (double(i) / steps));
        return points;
    }
    std::vector<QPoint> Loop(const QPoint& centre, double radius)
    {
        std::vector<QPoint> points;
        for (int i = 0; i <= 24; ++i)
            points.push_back(centre + QPoint(int(std::lround(radius * std::cos(i * M_PI / 12))),
                                             int(std::lround(radius * std::sin(i * M_PI / 12)))));
        return points;
    }
    vrkui::HUDItem* Suggestion(const std::string& name) const
    {
        for (vrkui::HUDItem* item : sketch->GetSuggestionToolbar()->GetItems())
            if (item->GetName() == name) return item;
        return nullptr;
    }
    void Cross(vrkui::HUDItem* item) { shell_test::CrossHudBox(view, item->GetBox()); }
    QImage Frame(const char* name)
    {
        view->update();
        QTest::qWait(30);
        QImage image = view->grabFramebuffer();
        image.save(workingDirectory->Previous() + QString("/texturing_%1.png").arg(name));
        return image;
    }
    QPoint Project(const V3& p) const
    {
        const Wml::ExtendedWmlCamera& camera = *view->GetCamera();
        float v[16], m[16], e[4], c[4];
        camera.GetViewMatrix(v);
        camera.GetProjectionMatrix(m);
        const float in[4] = {p.X(), p.Y(), p.Z(), 1.0f};
        for (int r = 0; r < 4; ++r) e[r] = v[r] * in[0] + v[4 + r] * in[1] + v[8 + r] * in[2] + v[12 + r] * in[3];
        for (int r = 0; r < 4; ++r) c[r] = m[r] * e[0] + m[4 + r] * e[1] + m[8 + r] * e[2] + m[12 + r] * e[3];
        return QPoint(int(std::lround((c[0] / c[3] + 1.0) * 0.5 * view->GetViewportWidth())),
                      int(std::lround((1.0 - c[1] / c[3]) * 0.5 * view->GetViewportHeight())));
    }
    // Pixels in a box round a window point that are grey (no green cast: texture, not bare
    // surface), split into dark and bright, and pixels that are clearly red.
    struct Counts {
        int dark = 0, bright = 0, red = 0;
    };
    static Counts Count(const QImage& image, const QPoint& centre, int half)
    {
        Counts counts;
        for (int y = centre.y() - half; y <= centre.y() + half; ++y)
            for (int x = centre.x() - half; x <= centre.x() + half; ++x) {
                if (!image.valid(x, y)) continue;
                const QColor c = image.pixelColor(x, y);
                const bool grey = std::abs(c.red() - c.green()) < 20 && std::abs(c.green() - c.blue()) < 20;
                if (grey && c.green() < 70) ++counts.dark;
                if (grey && c.green() > 100 && c.green() < 250) ++counts.bright;
                if (c.red() > 180 && c.green() < 80 && c.blue() < 80) ++counts.red;
            }
        return counts;
    }

    // A shortcut once the last edit is a step.
    void Press(unsigned id, int key, Qt::KeyboardModifiers modifiers)
    {
        ASSERT_TRUE(shell_test::WaitFor([this] { return !scene->GetHistory().HasPendingChange(); }));
        shell_test::PressShortcut(frame, view, id, key, modifiers);
    }
    void Undo() { Press(ID_EDIT_UNDO, Qt::Key_Z, Qt::ControlModifier); }
    void Redo() { Press(ID_EDIT_REDO, Qt::Key_Y, Qt::ControlModifier); }

    dravvel::CSketchManager* sketch = nullptr;
    dravvel::CSceneManager* scene = nullptr;
    dravvel::CTextureManager* texture = nullptr;
};

TEST_F(TexturingGuiTest, StrokeMakesACheckerboardPatchThatTapsSelectDragsMoveAndScribblesDelete)
{
    shell_test::ClickMenu(frame, "Shapes", "Point");
    ASSERT_EQ(scene->GetSelection().size(), 1u);
    Tap(QPoint(8, 8));
    ASSERT_TRUE(scene->GetSelection().empty());
    ASSERT_NE(texture->GetCurrentTexture(), nullptr);  // the view's first checkerboard
    const QImage bare = Frame("bare");

    // A short straight stroke across the point's middle.
    const QPoint centre = Project(V3::ZERO);
    Drag(Line(centre - QPoint(30, 0), centre + QPoint(30, 0), 12));
    ASSERT_TRUE(sketch->GetAnalysis().AllStrokeSamplesHit());
    vrkui::HUDItem* create = Suggestion("CreatePatchButton");
    ASSERT_NE(create, nullptr);
    Cross(create);
    ASSERT_EQ(texture->GetPatches().size(), 1u);
    SurfacePatchSceneObject* patch = texture->GetPatches().front();
    EXPECT_EQ(patch->GetTexture(), texture->GetCurrentTexture());
    EXPECT_EQ(sketch->GetStrokeFactory().GetNumStrokes(), 0u);

    // Deselect, then look: checkerboard texels where the bare surface was green.
    Tap(QPoint(8, 8));
    ASSERT_TRUE(scene->GetSelection().empty());
    const QImage patched = Frame("patch");
    EXPECT_FALSE(patch->GetPatch().IsEmpty());
    const Counts before = Count(bare, centre, 40), after = Count(patched, centre, 40);
    EXPECT_GT(after.dark, before.dark + 50);
    EXPECT_GT(after.bright, before.bright + 50);

    // Ctrl+Z takes the new patch away: no checkerboard. Ctrl+Y brings the same patch back.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    Undo();
    ASSERT_TRUE(shell_test::WaitFor([this] { return texture->GetPatches().empty(); }));
    const Counts undone = Count(Frame("undone"), centre, 40);
    EXPECT_LT(undone.dark, before.dark + 10);
    EXPECT_LT(undone.bright, before.bright + 10);
    Redo();
    ASSERT_TRUE(shell_test::WaitFor([this] { return !texture->GetPatches().empty(); }));
    EXPECT_EQ(texture->GetPatches(), std::vector<SurfacePatchSceneObject*>{patch});
    const Counts redone = Count(Frame("redone"), centre, 40);
    EXPECT_GT(redone.dark, before.dark + 50);
    EXPECT_GT(redone.bright, before.bright + 50);
    Tap(QPoint(8, 8));

    // A tap on the patch selects it: the red outline shows.
    Tap(centre + QPoint(5, 5));
    ASSERT_EQ(scene->GetSelection().size(), 1u);
    EXPECT_EQ(scene->GetSelection().front(), patch);
    const QImage outlined = Frame("selected");
    EXPECT_GT(Count(outlined, centre, 80).red, Count(patched, centre, 80).red + 20);

    // The transform tool sits on the patch; dragging its move handle moves the patch.
    vrkui::Tool3DManager* tools = view->Managers().tools;
    ASSERT_TRUE(tools->IsShown());
    ASSERT_EQ(tools->GetActiveTool()->GetName(), "SurfacePatchTransform");
    const V3 start = patch->GetFrame().Origin();
    const QPoint handle = Project(start);
    Drag(Line(handle, handle + QPoint(25, 15), 10));
    const V3 moved = patch->GetFrame().Origin();
    EXPECT_GT((moved - start).Length(), 0.05f);
    const QPoint now = Project(moved);
    EXPECT_LT((now - (handle + QPoint(25, 15))).manhattanLength(), 8);
    Frame("moved");

    // A scribble over the selected patch deletes it (its turns lie outside the tool's handles).
    std::vector<QPoint> scribble;
    for (int i = 0; i < 8; ++i) scribble.push_back(now + QPoint(i % 2 ? 65 : -65, -14 + 4 * i));
    Drag(scribble);
    EXPECT_TRUE(texture->GetPatches().empty());
    EXPECT_TRUE(scene->GetSelection().empty());
    const Counts deleted = Count(Frame("deleted"), now, 30);

    // Ctrl+Z brings the deleted patch back where it was moved, selected; a second Ctrl+Z undoes
    // the move; Ctrl+Y twice deletes it again.
    Undo();
    ASSERT_TRUE(shell_test::WaitFor([this] { return !texture->GetPatches().empty(); }));
    EXPECT_EQ(texture->GetPatches(), std::vector<SurfacePatchSceneObject*>{patch});
    EXPECT_EQ(patch->GetFrame().Origin(), moved);
    ASSERT_EQ(scene->GetSelection().size(), 1u);
    EXPECT_EQ(scene->GetSelection().front(), patch);
    const QImage back = Frame("restored");
    EXPECT_GT(Count(back, now, 30).dark, deleted.dark + 30);
    Undo();
    ASSERT_TRUE(shell_test::WaitFor([&] { return patch->GetFrame().Origin() == start; }));
    Redo();
    Redo();
    ASSERT_TRUE(shell_test::WaitFor([this] { return texture->GetPatches().empty(); }));
    EXPECT_TRUE(scene->GetSelection().empty());
}

// "Show Last Mesh Param" shows the current texture on the whole mesh through the distances from
// the probe point (its check mark follows the switch); a right press on the surface moves the probe
// and the pattern with it; switching it off gives back the plain surface.
TEST_F(TexturingGuiTest, TheDistanceDisplayShowsTheTextureAroundTheProbeAndFollowsItsSwitch)
{
    shell_test::ClickMenu(frame, "Shapes", "Point");
    Tap(QPoint(8, 8));
    ASSERT_TRUE(scene->GetSelection().empty());
    const QImage bare = Frame("display_off");
    const QPoint centre = Project(V3::ZERO);
    QAction* show = frame->GetCommands().Action(ID_TEXTURE_SHOW_LAST_MESH_PARAM);
    ASSERT_NE(show, nullptr);
    EXPECT_FALSE(show->isChecked());

    // The probe on the point's front, then the display on.
    QTest::mousePress(view, Qt::RightButton, {}, centre);
    QTest::mouseRelease(view, Qt::RightButton, {}, centre);
    shell_test::ClickMenu(frame, "Texture", "Show Last Mesh Param");
    EXPECT_TRUE(show->isChecked());
    // The mesh's colour shows through the texture's light squares: count the black ones.
    const QImage shown = Frame("display_on");
    const Counts off = Count(bare, centre, 40), on = Count(shown, centre, 40);
    EXPECT_GT(on.dark, off.dark + 300);

    // The probe moves to the point's left side: the picture changes around the old probe.
    const QPoint side = centre - QPoint(int(0.6 * (centre - Project(V3(1.0f, 0.0f, 0.0f))).manhattanLength()), 0);
    QTest::mousePress(view, Qt::RightButton, {}, side);
    QTest::mouseRelease(view, Qt::RightButton, {}, side);
    const QImage moved = Frame("display_moved");
    int changed = 0;
    for (int y = centre.y() - 20; y <= centre.y() + 20; ++y)
        for (int x = centre.x() - 20; x <= centre.x() + 20; ++x)
            if (shown.pixel(x, y) != moved.pixel(x, y)) ++changed;
    EXPECT_GT(changed, 200);

    shell_test::ClickMenu(frame, "Texture", "Show Last Mesh Param");
    EXPECT_FALSE(show->isChecked());
    EXPECT_LT(Count(Frame("display_off_again"), centre, 40).dark, off.dark + 10);
}

// "Generate Lapped Texture" asks for the count through the value dialog, answered here without
// showing it: Cancel makes nothing, 6 makes six patches that all cover part of the surface, and
// "Remove Last Lapped Texture" takes exactly those away.
TEST_F(TexturingGuiTest, LappedTexturesTakeTheirCountFromTheAnsweredValueDialog)
{
    shell_test::ClickMenu(frame, "Shapes", "Point");
    Tap(QPoint(8, 8));
    const QPoint centre = Project(V3::ZERO);
    const Counts bare = Count(Frame("lapped_bare"), centre, 300);
    std::vector<std::string> asked;
    std::optional<QString> answer;
    CSetFloatValueDialog::SetResponder([&](const CSetFloatValueDialog& d) {
        asked.push_back(QString::asprintf("%s %g %g %g %d", d.GetName(), double(d.GetMinimum()), double(d.GetMaximum()),
                                          double(d.GetCurrentValue()), int(d.IsIntegerMode()))
                            .toStdString());
        return answer;
    });
    shell_test::ClickMenu(frame, "Texture", "Generate Lapped Texture");
    EXPECT_TRUE(texture->GetPatches().empty()) << "cancelled";
    answer = QString("6");
    shell_test::ClickMenu(frame, "Texture", "Generate Lapped Texture");
    CSetFloatValueDialog::SetResponder({});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Texture Patches 1 5000 50 1");
    ASSERT_EQ(texture->GetPatches().size(), 6u);
    // Drawn once, every patch has its mesh (the batch computed them all), and texels show.
    const Counts lapped = Count(Frame("lapped"), centre, 300);
    for (SurfacePatchSceneObject* patch : texture->GetPatches()) EXPECT_FALSE(patch->GetPatch().IsEmpty());
    EXPECT_GT(lapped.dark, bare.dark + 500);
    EXPECT_GT(lapped.bright, bare.bright + 500);

    shell_test::ClickMenu(frame, "Texture", "Remove Last Lapped Texture");
    EXPECT_TRUE(texture->GetPatches().empty());
}

// "Add Furthest" in the texture settings dialog samples the surface farthest point by farthest
// point: on the point's round surface the second sample lies across from the first, and the
// further ones keep clear of all before them.
TEST_F(TexturingGuiTest, AddFurthestSamplesTheSurfaceFarthestPointFirst)
{
    shell_test::ClickMenu(frame, "Shapes", "Point");
    shell_test::ClickMenu(frame, "Texture", "Texture Settings");
    CTextureSettingsDialog* dialog = texture->GetSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    auto* button = qobject_cast<QAbstractButton*>(dialog->GetControl(1071));
    ASSERT_NE(button, nullptr);
    for (int i = 0; i < 4; ++i) QTest::mouseClick(button, Qt::LeftButton);
    const std::vector<V3>& points = texture->GetCollectedPoints();
    ASSERT_EQ(points.size(), 4u);
    const float diameter = (points[0] - points[1]).Length();
    EXPECT_GT(diameter, 1.0f);
    for (std::size_t a = 0; a < points.size(); ++a)
        for (std::size_t b = a + 1; b < points.size(); ++b)
            EXPECT_GT((points[a] - points[b]).Length(), 0.65f * diameter) << a << " " << b;
    dialog->close();
}

TEST_F(TexturingGuiTest, ALoopCutsThePatchesIntoTheClipboardAStrokePastesItAndTheCompositeIsExported)
{
    shell_test::ClickMenu(frame, "Shapes", "Point");
    Tap(QPoint(8, 8));
    const QPoint centre = Project(V3::ZERO);
    Drag(Line(centre - QPoint(30, 0), centre + QPoint(30, 0), 12));
    ASSERT_NE(Suggestion("CreatePatchButton"), nullptr);
    Cross(Suggestion("CreatePatchButton"));
    ASSERT_EQ(texture->GetPatches().size(), 1u);
    Tap(QPoint(8, 8));
    ASSERT_TRUE(scene->GetSelection().empty());

    // A loop inside the patch, nothing selected: the region under it goes to the clipboard.
    Drag(Loop(centre, 18));
    ASSERT_TRUE(sketch->GetAnalysis().IsClosedCurve());
    vrkui::HUDItem* cut = Suggestion("CutRegionButton");
    ASSERT_NE(cut, nullptr);
    Cross(cut);
    GLTexture* clip = texture->GetClipboardTexture();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(sketch->GetStrokeFactory().GetNumStrokes(), 0u);
    ASSERT_EQ(clip->GetWidth(), 1024u);
    // The checkerboard inside the loop, clear outside it.
    int dark = 0, bright = 0, clear = 0;
    for (unsigned y = 0; y < clip->GetHeight(); y += 4)
        for (unsigned x = 0; x < clip->GetWidth(); x += 4) {
            const uint8_t* t = clip->Texel(x, y);
            if (t[3] == 0) ++clear;
            else if (t[0] < 60) ++dark;
            else if (t[0] > 200) ++bright;
        }
    EXPECT_GT(dark, 1000);
    EXPECT_GT(bright, 1000);
    EXPECT_GT(clear, 256 * 256 / 10);
    EXPECT_EQ(clip->Texel(4, 4)[3], 0);
    EXPECT_EQ(clip->Texel(512, 512)[3], 255);
    const QImage cutFrame = Frame("cut");  // the view still draws after the off-screen picture
    EXPECT_GT(Count(cutFrame, centre, 40).dark, 50);

    // A straight stroke pastes the clipboard as a new patch on top.
    Drag(Line(centre - QPoint(20, 10), centre + QPoint(20, 10), 10));
    ASSERT_NE(Suggestion("PasteRegionButton"), nullptr);
    Cross(Suggestion("PasteRegionButton"));
    ASSERT_EQ(texture->GetPatches().size(), 2u);
    EXPECT_EQ(texture->GetPatches().back()->GetTexture(), clip);
    Tap(QPoint(8, 8));
    Frame("pasted");

    // "Composited Texture": the program's own file dialog; Cancel writes nothing.
    bool ownDialog = false;
    auto watch = dravvel_test::OnNextModal<QFileDialog>([&ownDialog](QFileDialog* dialog) {
        ownDialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    ASSERT_TRUE(shell_test::ClickMenuPath(frame, {"File", "Export Texture", "Composited Texture"}));
    dravvel_test::CancelWatch(watch);
    EXPECT_TRUE(ownDialog);
    EXPECT_TRUE(QDir::current().entryList({"*.bmp"}, QDir::Files).isEmpty());

    ASSERT_TRUE(shell_test::ClickMenuIntoFileDialog(frame, {"File", "Export Texture", "Composited Texture"},
                                                    "composite", &ownDialog));
    const QString written = QDir::current().absoluteFilePath("composite.bmp");
    ASSERT_TRUE(QFile::exists(written));
    QFile::remove(workingDirectory->Previous() + "/texturing_composite.bmp");
    QFile::copy(written, workingDirectory->Previous() + "/texturing_composite.bmp");
    const QImage composite(written);
    ASSERT_EQ(composite.size(), QSize(1024, 1024));
    int black = 0, white = 0;
    for (int y = 0; y < composite.height(); y += 2)
        for (int x = 0; x < composite.width(); x += 2) {
            const QColor c = composite.pixelColor(x, y);
            if (c.red() < 40 && c.green() < 40 && c.blue() < 40) ++black;
            else if (c.red() > 215 && c.green() > 215 && c.blue() > 215) ++white;
        }
    EXPECT_GT(black, 100);  // the checkerboard's dark squares, in one cell of the atlas
    EXPECT_GT(white, 512 * 512 / 2);  // white round the patches
    EXPECT_TRUE(messages.empty());

    // A write that fails says so.
    dravvel::SetFileDialogResponder([](const dravvel::FileDialogRequest& request) {
        EXPECT_EQ(request.defaultExtension, "bmp");
        return QStringList{QDir::current().absoluteFilePath("no_such_folder/composite.bmp")};
    });
    ASSERT_TRUE(shell_test::ClickMenuPath(frame, {"File", "Export Texture", "Composited Texture"}));
    dravvel::SetFileDialogResponder({});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Error Saving File");
    messages.clear();
    const QImage after = Frame("exported");
    EXPECT_GT(Count(after, centre, 40).dark, 50);
}

}  // namespace

