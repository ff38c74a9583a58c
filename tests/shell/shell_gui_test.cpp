// Start-up of the program: frame, menus, toolbars, status bar, side panels, the first
// document, developer-menu pruning, resource root lookup, and what the view draws.
#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <GL/gl.h>
#include <QDialog>
#include <QOpenGLContext>
#include <QTimer>
#include <QToolBar>
#include <fstream>

#include "platform/CommandActions.h"
#include "platform/CommandIds.h"
#include "platform/StatusText.h"
#include "shell/CChildFrame.h"
#include "shell/CDravvelDoc.h"
#include "shell/PerViewRegistry.h"
#include "shell_fixture.h"
#include "wml/ExtendedWmlCamera.h"

using shell_test::ShellFixture;
using shell_test::WaitFor;

namespace {

// Collects each top-level menu-bar title in bar order with its ampersand mnemonic kept, so the
// expected lists must spell titles as "&File", "&Edit" and so on.
QStringList MenuTitles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* action : bar->actions()) titles << action->text();
    return titles;
}

// Returns the menu of the first top-level action whose text matches exactly, mnemonic included, or
// null when no title matches.
QMenu* TopMenu(CMainFrame* frame, const QString& title)
{
    for (QAction* action : frame->menuBar()->actions())
        if (action->text() == title) return action->menu();
    return nullptr;
}

// Only actions that carry a menu count, so a plain entry with the same text is passed over; null
// means no such submenu, which tests use to check presence.
QMenu* SubMenu(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == title) return action->menu();
    return nullptr;
}

// Separators are skipped, so the expected lists hold only the labels a user reads and do not
// change when separators move.
QStringList EntryTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    return texts;
}

// Unlike SubMenu, any action matches, including those that open submenus; the first match wins,
// and null means absent.
QAction* Entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// Truncates, so each case replaces what an earlier case wrote; the name is relative, so the file
// lands in the private working directory, and the stream closes at the end of scope, before the
// program reads it.
void WriteFile(const char* name, const std::string& content)
{
    std::ofstream out(name, std::ios::trunc);
    out << content;
}

}  // namespace

TEST_F(ShellFixture, StartUpShowsDocumentMenusToolbarsStatusBarAndDocks)
{
    EXPECT_EQ(frame->windowTitle().left(7), "Dravvel");
    // Menu 129 is the one shown while a document is open; closing the last document switches to
    // 128, as a later test shows.
    EXPECT_EQ(frame->GetShownMenu(), 129);
    EXPECT_EQ(MenuTitles(frame->menuBar()), QStringList({"&File", "&Edit", "Shapes", "Texture", "&View", "&Window",
                                                          "Statistics", "Animation", "&Help"}));
    QMenu* viewMenu = TopMenu(frame, "&View");
    ASSERT_NE(viewMenu, nullptr);
    QMenu* directions = SubMenu(viewMenu, "View Directions");
    ASSERT_NE(directions, nullptr);
    EXPECT_EQ(EntryTexts(directions), QStringList({"Left", "Right", "Top", "Bottom", "Front", "Back", "ThreeQuarter"}));
    EXPECT_EQ(EntryTexts(TopMenu(frame, "Animation")),
              QStringList({"Play", "Stop", "Rewind", "Play One Frame", "Save Frames", "Set Length", "Reset Animation",
                           "Set Current Frame", "Set Keyframe", "Clear Keyframe"}));
    EXPECT_EQ(EntryTexts(TopMenu(frame, "&Help")), QStringList({"&About Kelmora..."}));
    QMenu* file = TopMenu(frame, "&File");
    EXPECT_NE(SubMenu(file, "Export Mesh"), nullptr);
    EXPECT_NE(SubMenu(file, "Export Texture"), nullptr);
    EXPECT_NE(SubMenu(TopMenu(frame, "&Edit"), "Flip"), nullptr);

    // Enabling follows the route: the view's own entries are live, entries of parts not
    // built yet (and Undo, which has no handler) are visible but disabled.
    frame->GetCommands().RefreshMenu(viewMenu);
    // RefreshMenu above asks the route about every entry of this menu, so the enabled and checked
    // states read here come from whichever target claims each command.
    QAction* showHud = Entry(viewMenu, "Show HUD");
    ASSERT_NE(showHud, nullptr);
    EXPECT_TRUE(showHud->isEnabled());
    EXPECT_TRUE(showHud->isCheckable() && showHud->isChecked());
    QAction* perspective = Entry(viewMenu, "Perspective Camera");
    EXPECT_TRUE(perspective->isEnabled() && perspective->isChecked());
    // Each refresh covers only the menu passed to it, so the Edit menu needs its own before Undo's
    // state is read.
    frame->GetCommands().RefreshMenu(TopMenu(frame, "&Edit"));
    QAction* undo = Entry(TopMenu(frame, "&Edit"), "&Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isVisible());
    EXPECT_FALSE(undo->isEnabled());

    // Toolbars 128, 150, 152 in one row at the top, with their tool tips.
    struct Bar { int resource; int buttons; };
    // Holds the top edge of the first toolbar; every later bar must share it, which is what puts
    // all three in one row.
    int row = -1;
    // Each pair is a toolbar resource and its count of non-separator buttons; 128 has 14, one for
    // each tool tip checked below.
    for (Bar bar : {Bar{128, 14}, Bar{150, 7}, Bar{152, 5}}) {
        QToolBar* toolBar = frame->GetToolBar(bar.resource);
        ASSERT_NE(toolBar, nullptr);
        int buttons = 0;
        for (QAction* action : toolBar->actions())
            if (!action->isSeparator()) ++buttons;
        EXPECT_EQ(buttons, bar.buttons) << bar.resource;
        EXPECT_EQ(frame->toolBarArea(toolBar), Qt::TopToolBarArea);
        // No break before the bar means it continues the current row instead of starting a new
        // one.
        EXPECT_FALSE(frame->toolBarBreak(toolBar));
        if (row < 0) row = toolBar->geometry().top();
        EXPECT_EQ(toolBar->geometry().top(), row) << bar.resource;
    }
    // Tips are gathered in button order with separators skipped, so they line up one to one with
    // toolbar 128's 14 buttons.
    QStringList tips;
    for (QAction* action : frame->GetToolBar(128)->actions())
        if (!action->isSeparator()) tips << action->toolTip();
    EXPECT_EQ(tips, QStringList({"Open", "Save", "Show Gradients /  Normals", "Show Wireframe", "Show Surface",
                                 "Toggle Selected Shape Rendering", "Toggle Silhouette Rendering",
                                 "Increase Mesh Resolution", "Decrease Mesh Resolution", "Cycle Tool",
                                 "Toggle Cutting Plane", "Toggle Caching", "Toggle Perspective Camera",
                                 "Quickly Refine the Mesh"}));

    // Status bar: message pane and the three lock indicators.
    EXPECT_TRUE(frame->statusBar()->isVisible());
    ASSERT_NE(frame->GetMessagePane(), nullptr);
    EXPECT_EQ(frame->GetIndicatorPane(0)->text(), "CAP");
    EXPECT_EQ(frame->GetIndicatorPane(1)->text(), "NUM");
    EXPECT_EQ(frame->GetIndicatorPane(2)->text(), "SCRL");

    // Side panels: both on the right, the BlobTree editor below the parameters.
    QDockWidget* parameters = frame->GetParametersBar();
    QDockWidget* editor = frame->GetBlobTreeEditorBar();
    EXPECT_EQ(frame->dockWidgetArea(parameters), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(editor), Qt::RightDockWidgetArea);
    // Both geometries are in frame coordinates, so the editor's top at or below the parameters'
    // bottom means it sits beneath them in the right dock area.
    EXPECT_GE(editor->geometry().top(), parameters->geometry().bottom());
    EXPECT_EQ(editor->windowTitle(), "BlobTree Editor");

    // One document with one maximised child frame holding the view.
    ASSERT_EQ(app->GetDocuments().size(), 1u);
    ASSERT_EQ(frame->GetMdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(frame->GetActiveChildFrame()->isMaximized());
    EXPECT_EQ(view->GetDocument(), app->GetDocuments().front());
    // The child frame's title carries the viewport size, so it must match the view's current width
    // and height.
    EXPECT_EQ(frame->GetActiveChildFrame()->windowTitle(),
              QString("Model View : %1 x %2").arg(view->GetViewportWidth()).arg(view->GetViewportHeight()));
    // Restoring the frame gives a usable window, not its minimum size hint.
    frame->GetActiveChildFrame()->showNormal();
    // The restored child frame must be at least 400 by 300 pixels, larger than a bare minimum
    // size.
    EXPECT_GE(frame->GetActiveChildFrame()->width(), 400);
    EXPECT_GE(frame->GetActiveChildFrame()->height(), 300);
    // Maximised again so the frame is back in the state checked above.
    frame->GetActiveChildFrame()->showMaximized();
}

TEST_F(ShellFixture, NewDoesNothingNewWindowAddsViewWithItsOwnCamera)
{
    // New is taken (Execute returns true) yet adds nothing; the wait lets any queued work run
    // before the counts are read.
    EXPECT_TRUE(frame->GetCommands().Execute(ID_FILE_NEW));
    QTest::qWait(10);
    EXPECT_EQ(app->GetDocuments().size(), 1u);
    EXPECT_EQ(frame->GetMdiArea()->subWindowList().size(), 1);

    // New Window opens a second child frame on the same document, and that frame becomes the
    // active one.
    ASSERT_TRUE(frame->GetCommands().Execute(ID_WINDOW_NEW));
    ASSERT_EQ(frame->GetMdiArea()->subWindowList().size(), 2);
    CStandard3DView* second = frame->GetActiveView();
    ASSERT_NE(second, view);
    ASSERT_TRUE(WaitFor([&] { return second->GetCamera() != nullptr; }));
    EXPECT_EQ(second->GetDocument(), view->GetDocument());
    EXPECT_EQ(app->GetDocuments().size(), 1u);
    // Each view owns its own camera object, compared here by pointer.
    EXPECT_NE(second->GetCamera(), view->GetCamera());
    EXPECT_EQ(CStandard3DView::GetCurrentView(), second);

    // Closing the document closes both views; the frame falls back to menu 128.
    EXPECT_TRUE(frame->GetCommands().Execute(ID_FILE_CLOSE));
    // Closing finishes through the event loop, so the test waits until the menu has switched and
    // the document list is empty.
    ASSERT_TRUE(WaitFor([&] { return frame->GetShownMenu() == 128 && app->GetDocuments().empty(); }));
    // Menu 128 has only three titles, and its Help entry names the shell itself.
    EXPECT_EQ(MenuTitles(frame->menuBar()), QStringList({"&File", "&View", "&Help"}));
    EXPECT_EQ(EntryTexts(TopMenu(frame, "&Help")), QStringList({"&About Dravvel..."}));
    EXPECT_EQ(CStandard3DView::GetCurrentView(), nullptr);
    // Without a document "Close" has nobody to take it; "Open..." first opens a document.
    EXPECT_FALSE(frame->GetCommands().Execute(ID_FILE_CLOSE));
    // With no document open, Open creates one and the frame goes back to menu 129.
    EXPECT_TRUE(frame->GetCommands().Execute(ID_FILE_OPEN));
    EXPECT_EQ(app->GetDocuments().size(), 1u);
    EXPECT_EQ(frame->GetShownMenu(), 129);
}

TEST_F(ShellFixture, AboutBoxShowsProductName)
{
    QString title, name;
    // The About dialog is modal, so Execute below blocks in its event loop; this timer fires
    // inside that loop, reads the title and the label found by object name, then accepts the
    // dialog so Execute can return.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        if (auto* label = box->findChild<QLabel*>("productName")) name = label->text();
        box->accept();
    });
    EXPECT_TRUE(frame->GetCommands().Execute(ID_APP_ABOUT));
    EXPECT_EQ(title, "About Kelmora");
    EXPECT_EQ(name, "Kelmora");
}

TEST_F(ShellFixture, RecentFilesOpenThroughTheSceneFileReader)
{
    std::vector<QString> opened;
    bool readable = true;
    app->SetSceneFileOpener([&](CStandard3DView* target, const QString& path) {
        EXPECT_EQ(target, view);
        opened.push_back(path);
        return readable;
    });
    // Five names, b added twice; the list keeps four, newest first: a; b a; c b a; d c b a; e d c
    // b (a falls off); then b moves to the front without a duplicate, giving b e d c.
    for (const char* name : {"a.xml", "b.xml", "c.xml", "d.xml", "e.xml", "b.xml"})
        app->AddToRecentFileList(QDir::current().absoluteFilePath(name));
    const QStringList recent = app->GetRecentFiles();
    ASSERT_EQ(recent.size(), 4);
    EXPECT_TRUE(recent[0].endsWith("b.xml"));
    EXPECT_TRUE(recent[1].endsWith("e.xml"));
    EXPECT_TRUE(recent[3].endsWith("c.xml"));
    // MRU_FILE1 + 2 is the third entry, d; opening it moves d to the front, giving d b e c.
    EXPECT_TRUE(frame->GetCommands().Execute(ID_FILE_MRU_FILE1 + 2));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].endsWith("d.xml"));
    EXPECT_TRUE(app->GetRecentFiles()[0].endsWith("d.xml"));
    // A file that no longer reads leaves the list.
    readable = false;
    // MRU_FILE1 + 3 is now c; the reader fails, so c leaves the list and three remain (d b e),
    // while the command still counts as taken.
    EXPECT_TRUE(frame->GetCommands().Execute(ID_FILE_MRU_FILE1 + 3));
    EXPECT_EQ(app->GetRecentFiles().size(), 3);
    // With only three entries the fourth slot has no file, nobody takes the command and Execute
    // returns false.
    EXPECT_FALSE(frame->GetCommands().Execute(ID_FILE_MRU_FILE1 + 3));
    // Clears the reader so the lambda, which holds references to this test's locals, is not called
    // after they are gone.
    app->SetSceneFileOpener({});
}

namespace {

// Shapes entries that are present only when the developer marker file holds the accepted content.
const QStringList kDeveloperEntries = {"Interpolating Linear Sweep", "Vestrel Union", "Variational Warp",
                                       "Variational Displacement Map", "Test Linear Sweep Warp",
                                       "Parametric To Implicit Sweep"};

// Counts every action whose text is in the list, so the expected 6 means all the developer entries
// are present.
int CountPresent(QMenu* shapes, const QStringList& texts)
{
    int count = 0;
    for (QAction* action : shapes->actions())
        if (texts.contains(action->text())) ++count;
    return count;
}

}  // namespace

// Its SetUp only enters the private working directory, so the program is not started until each
// case has written or removed its marker; the cases call ShellFixture::SetUp and TearDown
// themselves.
class DeveloperMenuTest : public ShellFixture {
protected:
    void SetUp() override { EnterWorkingDirectory(); }  // each case starts the program after writing its marker
};

TEST_F(DeveloperMenuTest, MarkerKeepsEntriesOtherwisePrunedOncePerView)
{
    struct Case { const char* content; bool developer; };
    // Only the first content keeps the developer entries, with a trailing newline accepted; a
    // different number, other text, an empty file and a missing file all prune.
    const Case cases[] = {{nullptr, false}, {"58264720\n", true}, {"58264721", false}, {"hello", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        // The marker must be in place before SetUp because the program reads it as it starts.
        if (c.content) WriteFile("devbuild.txt", c.content);
        else QFile::remove("devbuild.txt");
        ShellFixture::SetUp();
        QMenu* shapes = TopMenu(frame, "Shapes");
        ASSERT_NE(shapes, nullptr);
        // The flag is set in every case: it reports that the view made its pruning pass, whether
        // or not that pass removed anything.
        EXPECT_TRUE(view->IsDeveloperMenuPruned());
        const int expected = c.developer ? 6 : 0;
        EXPECT_EQ(CountPresent(shapes, kDeveloperEntries), expected);
        EXPECT_EQ(SubMenu(shapes, "VRK Medusa") != nullptr, c.developer);
        EXPECT_EQ(SubMenu(shapes, "Contour Stack") != nullptr, c.developer);
        // The count taken here is compared after the second view's pass, to show later passes
        // remove nothing from the shared menu.
        const int entries = shapes->actions().size();
        EXPECT_NE(Entry(shapes, "Point"), nullptr);

        // A second view prunes for itself; the shared menu loses nothing more.
        ASSERT_TRUE(frame->GetCommands().Execute(ID_WINDOW_NEW));
        CStandard3DView* second = frame->GetActiveView();
        ASSERT_TRUE(WaitFor([&] { return second->IsDeveloperMenuPruned(); }));
        // Pruning again from both views must leave the shared menu unchanged.
        second->PruneDeveloperMenu();
        view->PruneDeveloperMenu();
        EXPECT_EQ(shapes->actions().size(), entries);
        // An ordinary shape entry survives every pass.
        EXPECT_NE(Entry(shapes, "Barthe Smooth Difference"), nullptr);
        // Tearing down inside the loop destroys the program so the next case starts fresh; the
        // working directory stays, since EnterWorkingDirectory creates it only once.
        TearDown();
    }
    QFile::remove("devbuild.txt");
}

TEST(ResourceRoot, FirstWordOfSrcrootEndsInSeparator)
{
    // No fixture runs here, so the test makes its own working directory; srcroot.txt is read from
    // the current directory.
    shell_test::PrivateWorkingDirectory directory;
    struct Case { const char* content; const char* root; };
    // The root is the first whitespace-separated word of the file, backslashes turned into slashes
    // and a slash added when missing; a missing or empty file gives an empty root, so the derived
    // folders become plain "icons/" and "animations/".
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"/opt/kelmora", "/opt/kelmora/"},
        {"/opt/kelmora/", "/opt/kelmora/"},
        {"  ../data/res   second words\n", "../data/res/"},
        {"C:\\Projects\\Dravvel\\", "C:/Projects/Dravvel/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        if (c.content) WriteFile("srcroot.txt", c.content);
        else QFile::remove("srcroot.txt");
        // The lookup caches its result, so it is reset before each case to force a fresh read.
        dravvel::ResetResourceLookup();
        EXPECT_EQ(dravvel::GetResourceRoot(), c.root);
        EXPECT_EQ(dravvel::GetIconDirectory(), std::string(c.root) + "icons/");
        EXPECT_EQ(dravvel::GetAnimationDirectory(), std::string(c.root) + "animations/");
    }
    // Read once: a changed file is not seen until the lookup is reset.
    WriteFile("srcroot.txt", "/elsewhere");
    // Still the last case's root: the lookup was not reset after the file changed.
    EXPECT_EQ(dravvel::GetResourceRoot(), "C:/Projects/Dravvel/");
    QFile::remove("srcroot.txt");
    // Reset so later tests read the file afresh instead of seeing this cached root.
    dravvel::ResetResourceLookup();
}

TEST(ResourceRoot, StartedElsewhereTheProgramLooksBesideItsExecutable)
{
    shell_test::PrivateWorkingDirectory directory;
    const QString here = QDir::currentPath();
    // Only kelmora gets an icons folder; bare has none, so it stands for a tree with no resources.
    ASSERT_TRUE(QDir().mkpath("kelmora/icons") && QDir().mkpath("kelmora/build") && QDir().mkpath("bare/build"));
    const std::string root = (here + "/kelmora/").toStdString();
    // The root is the folder holding icons, found either as the executable's own folder or as its
    // parent: kelmora/build/Dravvel gives kelmora, and so does kelmora/Dravvel.
    EXPECT_EQ(dravvel::ResourceRootBeside(root + "build/Dravvel"), root);
    EXPECT_EQ(dravvel::ResourceRootBeside(root + "Dravvel"), root);
    EXPECT_EQ(dravvel::ResourceRootBeside((here + "/bare/build/Dravvel").toStdString()), "");
    EXPECT_EQ(dravvel::ResourceRootBeside(""), "");
}

TEST_F(ShellFixture, ViewDrawsCoordinateAxesAndScreenshotsAreSaved)
{
    // update only schedules a repaint; the wait lets the paint run before the framebuffer is
    // grabbed.
    view->update();
    QTest::qWait(30);
    const QImage image = view->grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), view->GetViewportWidth());
    // Counts strongly red, strongly green and near-white pixels; the colour bounds leave room for
    // blending along line edges.
    int red = 0, green = 0, white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 90 && c.blue() < 90) ++red;
            if (c.green() > 150 && c.red() < 90 && c.blue() < 90) ++green;
            if (c.red() > 240 && c.green() > 240 && c.blue() > 240) ++white;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(green, 20);
    // More than half the pixels white means the background is white, with the axes drawn over it.
    EXPECT_GT(white, image.width() * image.height() / 2);
    // The X axis runs right of the centre, the Y axis above it.
    const int cx = image.width() / 2, cy = image.height() / 2;
    bool redRight = false, greenUp = false;
    // Scans the centre row rightward from five pixels past the centre, skipping the point where
    // the axes meet.
    for (int x = cx + 5; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, cy);
        if (c.red() > 200 && c.green() < 90) redRight = true;
    }
    // Image rows grow downward, so stepping y down from the centre scans upward.
    for (int y = cy - 5; y >= 0; --y) {
        const QColor c = image.pixelColor(cx, y);
        if (c.green() > 150 && c.red() < 90) greenUp = true;
    }
    EXPECT_TRUE(redRight);
    EXPECT_TRUE(greenUp);
    // Each frame reports its rate in the status bar.
    EXPECT_TRUE(dravvel::GetStatusText().endsWith(" FPS\n")) << dravvel::GetStatusText().toStdString();
    // The message pane shows the same status text without the trailing newline.
    EXPECT_TRUE(frame->GetMessagePane()->text().endsWith(" FPS"));
    // For a reviewer: in the test's build folder.
    EXPECT_TRUE(image.save(workingDirectory->Previous() + "/shell_screenshot.png"));
    EXPECT_TRUE(frame->grab().save(workingDirectory->Previous() + "/shell_mainwindow.png"));
}

namespace {
// Each instance counts itself in a shared counter while alive, so the test can see when the
// registry destroys one.
struct PerViewThing {
    explicit PerViewThing(int* alive) : alive(alive) { ++*alive; }
    ~PerViewThing() { --*alive; }
    int* alive;
};
}  // namespace

TEST_F(ShellFixture, PerViewObjectsFollowTheCurrentViewAndDieWithIt)
{
    int alive = 0;
    // The factory is called for a view the first time that view's object is asked for, giving each
    // view its own.
    PerViewRegistry<PerViewThing> registry([&](CStandard3DView*) { return std::make_unique<PerViewThing>(&alive); });
    PerViewThing* mine = registry.GetCurrent();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(registry.Get(view), mine);
    // The current input dispatcher follows the current view, just as the registry's current object
    // does.
    EXPECT_EQ(vrkui::GetCurrentInputDispatcher(), &view->GetInputDispatcher());

    ASSERT_TRUE(frame->GetCommands().Execute(ID_WINDOW_NEW));
    CStandard3DView* second = frame->GetActiveView();
    EXPECT_EQ(CStandard3DView::GetCurrentView(), second);
    PerViewThing* theirs = registry.GetCurrent();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(vrkui::GetCurrentInputDispatcher(), &second->GetInputDispatcher());

    // The closed child frame is destroyed through the event loop, hence the wait for the count of
    // live objects to drop to one.
    frame->GetActiveChildFrame()->close();
    ASSERT_TRUE(WaitFor([&] { return alive == 1; }));
    // Find returns the existing object for the first view, the same one made at the start.
    EXPECT_EQ(registry.Find(view), mine);
    EXPECT_EQ(registry.Size(), 1u);
}

namespace {
// A GL view that makes a display list and records when it is freed.
class ListView : public CGLView {
public:
    // Takes pointers to the test's counter and flag so the results survive the view's deletion.
    ListView(int* released, bool* hadContext) : CGLView(nullptr), released(released), hadContext(hadContext) {}
    // Release is asked for here, while the object is still a ListView, so the ReleaseGL override
    // is still the one dispatched; the test expects exactly one release in total.
    ~ListView() override { ReleaseGLResources(); }
    GLuint list = 0;

protected:
    void InitGL() override
    {
        CGLView::InitGL();
        // The list is made once a GL context exists; a nonzero id tells the test that InitGL has
        // run.
        list = glGenLists(1);
    }
    // Records whether a context was current and the list still known to GL at release time, then
    // frees the list and counts the call.
    void ReleaseGL() override
    {
        *hadContext = QOpenGLContext::currentContext() != nullptr && glIsList(list);
        glDeleteLists(list, 1);
        ++*released;
    }

private:
    int* released;
    bool* hadContext;
};
}  // namespace

TEST(GLView, ReleaseRunsOnceWithTheContextCurrentBeforeTheViewDies)
{
    int released = 0;
    bool hadContext = false;
    auto* view = new ListView(&released, &hadContext);
    view->resize(64, 48);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    // Waits until the context is valid and InitGL has created the list.
    ASSERT_TRUE(WaitFor([&] { return view->isValid() && view->list != 0; }));
    // Plain delete runs the destructor at once, so the checks below see its effects.
    delete view;
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(hadContext);
}

TEST_F(ShellFixture, FrameworkViewAndWindowCommands)
{
    dravvel::CommandActions& commands = frame->GetCommands();
    // Gets the action for this id with the given text, as a menu entry would have it.
    QAction* toolbar = commands.Action(ID_VIEW_TOOLBAR, "&Toolbar");
    commands.RefreshAll();
    EXPECT_TRUE(toolbar->isChecked());
    // The Toolbar command hides only toolbar 128; toolbar 150 stays visible.
    EXPECT_TRUE(commands.Execute(ID_VIEW_TOOLBAR));
    EXPECT_FALSE(frame->GetToolBar(128)->isVisible());
    EXPECT_FALSE(toolbar->isChecked());
    EXPECT_TRUE(frame->GetToolBar(150)->isVisible());
    EXPECT_TRUE(commands.Execute(ID_VIEW_STATUS_BAR));
    EXPECT_FALSE(frame->statusBar()->isVisible());
    // Running each toggle a second time shows both again.
    EXPECT_TRUE(commands.Execute(ID_VIEW_TOOLBAR));
    EXPECT_TRUE(commands.Execute(ID_VIEW_STATUS_BAR));
    EXPECT_TRUE(frame->GetToolBar(128)->isVisible() && frame->statusBar()->isVisible());

    // The Window menu lists the open views and activates the one chosen.
    ASSERT_TRUE(commands.Execute(ID_WINDOW_NEW));
    EXPECT_TRUE(commands.Execute(ID_WINDOW_TILE_HORZ));
    EXPECT_TRUE(commands.Execute(ID_WINDOW_CASCADE));
    QMenu* window = TopMenu(frame, "&Window");
    // Emitting aboutToShow makes the menu rebuild its list of open views as if it were opened,
    // without showing it.
    emit window->aboutToShow();
    QStringList listed;
    QAction* firstView = nullptr;
    // View entries are numbered "&1 ", "&2 " and so on; the first belongs to the original view.
    for (QAction* action : window->actions())
        if (action->text().startsWith("&1 ") || action->text().startsWith("&2 ")) {
            listed << action->text();
            if (action->text().startsWith("&1 ")) firstView = action;
        }
    EXPECT_EQ(listed.size(), 2);
    ASSERT_NE(firstView, nullptr);
    // Triggering the first entry activates that view's child frame, making it the active view
    // again.
    firstView->trigger();
    EXPECT_EQ(frame->GetActiveView(), view);
}
