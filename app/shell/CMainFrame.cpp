/*
 * Builds the main window around an MDI area and sends every menu and toolbar action through one
 * CommandActions object, which gets its chain of targets from BuildCommandRoute. The constructor
 * makes only the MDI area and the command object; Create must run next to build both menu sets,
 * the toolbars, the status bar and the docked panels, and it installs an application-wide key
 * filter for the lock indicators and a status-text sink, both removed by the destructor. Menu set
 * 128 is shown while there is no sub-window and 129 otherwise; AddChildFrame and frame destruction
 * switch between them.
 */
#include "shell/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "platform/CommandIds.h"
#include "platform/StatusText.h"
#include "shell/CChildFrame.h"
#include "shell/CDravvelDoc.h"
#include "shell/CStandard3DView.h"
#include "shell/ToolbarIcons.h"

using dravvel::CommandUIState;
using dravvel::MenuEntry;

namespace {
// Texts and object names of the indicator panes: index 0 caps lock, 1 num lock, 2 scroll lock, the
// indices SetIndicator and eventFilter use.
const char* const kIndicatorTexts[3] = {"CAP", "NUM", "SCRL"};
// X11 modifier bits of a key event's native state.
constexpr quint32 kX11LockMask = 0x02, kX11NumLockMask = 0x10;
}  // namespace

CMainFrame::CMainFrame(dravvel::CommandTarget* application, QWidget* parent)
    : QMainWindow(parent), m_application(application)
{
    setObjectName("MainFrame");
    setWindowTitle("Dravvel");
    setWindowIcon(dravvel::ApplicationIcon());
    // The callback is evaluated on demand, so the route follows whichever frame is active when it
    // is asked.
    m_commands = std::make_unique<dravvel::CommandActions>([this]() { return BuildCommandRoute(); });
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName("MdiArea");
    setCentralWidget(m_mdiArea);
    // An activated view frame gives its view keyboard focus; any activation, auxiliary windows
    // included, refreshes every action's state for the new route.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        if (auto* frame = qobject_cast<CChildFrame*>(sub); frame && frame->GetView())
            frame->GetView()->setFocus(Qt::OtherFocusReason);
        m_commands->RefreshAll();
    });
}

CMainFrame::~CMainFrame()
{
    // Removes the filter and status sink set in Create, so neither calls into a destroyed frame.
    qApp->removeEventFilter(this);
    dravvel::SetStatusTextSink(nullptr);
}

bool CMainFrame::Create()
{
    // Menus: both sets share the command actions.
    m_menu128 = BuildMenus(dravvel::FrameMenu128());
    // Both menu sets are built now, though only one is on the menu bar at a time; ShowMenu swaps
    // them.
    m_menu129 = BuildMenus(dravvel::DocumentMenu129());
    // Second shortcuts beside the usual ones, each set only when the menus made that action.
    if (QAction* undo = m_commands->Find(ID_EDIT_UNDO))
        undo->setShortcuts({QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")});
    if (QAction* redo = m_commands->Find(ID_EDIT_REDO))
        redo->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
    if (QAction* cut = m_commands->Find(ID_EDIT_CUT))
        cut->setShortcuts({QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")});
    if (QAction* copy = m_commands->Find(ID_EDIT_COPY))
        copy->setShortcuts({QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")});
    if (QAction* paste = m_commands->Find(ID_EDIT_PASTE))
        paste->setShortcuts({QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")});
    // Accelerators without a menu entry.
    m_commands->Action(ID_FILE_PRINT, "&Print...\tCtrl+P");
    m_commands->Action(ID_NEXT_PANE, "Next Pane\tF6");
    m_commands->Action(ID_PREV_PANE, "Previous Pane\tShift+F6");
    // Shortcuts work whichever menu set is on the menu bar.
    for (unsigned id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_PRINT, ID_NEXT_PANE, ID_PREV_PANE,
                        ID_EDIT_UNDO, ID_EDIT_REDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE})
        if (QAction* action = m_commands->Find(id)) addAction(action);
    ShowMenu(128);

    // 1. Toolbars 128, 150 and 152, on one row at the top.
    m_toolBars[0] = BuildToolBar("Toolbar128", "Standard", dravvel::MainToolbar128());
    m_toolBars[1] = BuildToolBar("Toolbar150", "Animation", dravvel::AnimationToolbar150());
    m_toolBars[2] = BuildToolBar("Toolbar152", "Texture Layers", dravvel::TextureLayerToolbar152());
    // A toolbar that failed to build makes Create fail before anything is docked.
    for (QToolBar* bar : m_toolBars)
        if (!bar) return false;
    // Added in the order 128, 152, 150, so the texture-layer bar sits between the standard and
    // animation bars.
    addToolBar(Qt::TopToolBarArea, m_toolBars[0]);
    addToolBar(Qt::TopToolBarArea, m_toolBars[2]);
    addToolBar(Qt::TopToolBarArea, m_toolBars[1]);

    // 2. Status bar: message pane, CAP, NUM, SCRL.
    QStatusBar* status = statusBar();
    m_messagePane = new QLabel("Ready", status);
    m_messagePane->setObjectName("MessagePane");
    status->addWidget(m_messagePane, 1);
    for (int i = 0; i < 3; ++i) {
        m_indicators[i] = new QLabel(kIndicatorTexts[i], status);
        m_indicators[i]->setObjectName(kIndicatorTexts[i]);
        m_indicators[i]->setAlignment(Qt::AlignCenter);
        m_indicators[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Each pane is as wide as the widest text, "SCRL", plus 12 pixels, so all three match.
        m_indicators[i]->setMinimumWidth(m_indicators[i]->fontMetrics().horizontalAdvance("SCRL") + 12);
        // Starts dimmed until a key event reports the real state.
        SetIndicator(i, false);
        status->addPermanentWidget(m_indicators[i]);
    }
    // Status text from elsewhere in the program lands in the message pane.
    dravvel::SetStatusTextSink([this](const QString& text) {
        if (m_messagePane) m_messagePane->setText(text);
    });
    // Installed on the application so key events reach eventFilter whatever widget has focus.
    qApp->installEventFilter(this);

    // 3.-5. The two side panels, docked on the right, the editor below the parameters.
    auto makeBar = [this](const char* name, const char* title) {
        auto* bar = new QDockWidget(title, this);
        bar->setObjectName(name);
        bar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
        auto* body = new QWidget(bar);
        body->setMinimumSize(220, 160);
        bar->setWidget(body);
        return bar;
    };
    m_parametersBar = makeBar("ParametersBar", "Parameters");
    m_blobTreeEditorBar = makeBar("BlobTreeEditorBar", "BlobTree Editor");
    addDockWidget(Qt::RightDockWidgetArea, m_parametersBar);
    // A vertical split puts the editor below the parameters in the same right-hand area.
    splitDockWidget(m_parametersBar, m_blobTreeEditorBar, Qt::Vertical);

    m_commands->StartUpdateTimer(250);
    m_commands->RefreshAll();
    return true;
}

std::vector<QMenu*> CMainFrame::BuildMenus(const std::vector<MenuEntry>& entries)
{
    std::vector<QMenu*> menus;
    for (const MenuEntry& entry : entries) {
        auto* menu = new QMenu(QString::fromUtf8(entry.text), this);
        FillMenu(menu, entry.entries);
        m_commands->WatchMenu(menu);
        // Only the menu titled "&Window" gets its list of open windows rebuilt each time it is
        // about to show.
        if (entry.text == std::string("&Window"))
            connect(menu, &QMenu::aboutToShow, this, [this, menu]() { FillWindowList(menu); });
        menus.push_back(menu);
    }
    return menus;
}

void CMainFrame::FillMenu(QMenu* menu, const std::vector<MenuEntry>& entries)
{
    for (const MenuEntry& entry : entries) {
        // A null text is a separator, an entry with children a submenu, and the first recent-file
        // entry expands into ID_FILE_MRU_COUNT consecutive ids from ID_FILE_MRU_FILE1, which
        // SetRecentFiles later relabels.
        if (!entry.text) {
            menu->addSeparator();
        } else if (!entry.entries.empty()) {
            QMenu* sub = menu->addMenu(QString::fromUtf8(entry.text));
            FillMenu(sub, entry.entries);
        } else if (entry.id == ID_FILE_MRU_FILE1) {
            for (unsigned i = 0; i < ID_FILE_MRU_COUNT; ++i)
                menu->addAction(m_commands->Action(ID_FILE_MRU_FILE1 + i, QString("Recent File %1").arg(i + 1)));
        } else {
            menu->addAction(m_commands->Action(entry.id, QString::fromUtf8(entry.text)));
        }
    }
}

QToolBar* CMainFrame::BuildToolBar(const QString& name, const QString& title, const std::vector<unsigned>& ids)
{
    auto* bar = new QToolBar(title, this);
    bar->setObjectName(name);
    bar->setMovable(true);
    bar->setFloatable(true);
    bar->setIconSize(QSize(22, 22));
    for (unsigned id : ids) {
        // An id of 0 in the list stands for a separator.
        if (!id) {
            bar->addSeparator();
            continue;
        }
        QAction* action = m_commands->NewAction(id, dravvel::CommandLabel(id));
        action->setIcon(dravvel::ToolbarIcon(id));
        action->setToolTip(dravvel::ToolTipFor(id));
        action->setStatusTip(dravvel::ToolTipFor(id));
        bar->addAction(action);
    }
    return bar;
}

// Maps resources 128, 150 and 152 to slots 0, 1 and 2; any other number gives null.
QToolBar* CMainFrame::GetToolBar(int resource) const
{
    switch (resource) {
    case 128: return m_toolBars[0];
    case 150: return m_toolBars[1];
    case 152: return m_toolBars[2];
    default: return nullptr;
    }
}

QLabel* CMainFrame::GetIndicatorPane(int index) const { return index >= 0 && index < 3 ? m_indicators[index] : nullptr; }

void CMainFrame::SetIndicator(int index, bool on)
{
    // Callers pass 0 to 2; a pane not yet created is ignored. On uses the active text colour, off
    // the disabled one, so the label stays visible but greyed.
    if (!m_indicators[index]) return;
    QPalette palette = m_indicators[index]->palette();
    palette.setColor(QPalette::WindowText, on ? palette.color(QPalette::Active, QPalette::Text)
                                              : palette.color(QPalette::Disabled, QPalette::Text));
    m_indicators[index]->setPalette(palette);
}

bool CMainFrame::AskToCloseViews()
{
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList()) {
        auto* frame = qobject_cast<CChildFrame*>(sub);
        // Stops at the first view that refuses; later views are not asked.
        if (frame && frame->GetView() && !frame->GetView()->AskToClose()) return false;
    }
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Only a close from the window system asks; a close from code is taken as already answered.
    if (event->spontaneous() && !AskToCloseViews()) {
        event->ignore();
        return;
    }
    // Answered (or closed by code): the views now close without asking.
    CChildFrame::SetClosingWithoutQuestion(true);
    QMainWindow::closeEvent(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Caps and num lock come from the native X11 state, read only when the event carries
        // native data; a state of 0x12 holds both 0x02 and 0x10 and lights CAP and NUM.
        if (key->nativeModifiers() || key->nativeScanCode()) {
            SetIndicator(0, key->nativeModifiers() & kX11LockMask);
            SetIndicator(1, key->nativeModifiers() & kX11NumLockMask);
        }
        // Scroll lock has no bit here: its state lives in a "locked" property on the pane, flipped
        // on each fresh press and not on auto-repeat.
        if (key->key() == Qt::Key_ScrollLock && event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
            const bool locked = !m_indicators[2]->property("locked").toBool();
            m_indicators[2]->setProperty("locked", locked);
            SetIndicator(2, locked);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ShowMenu(int resource)
{
    // m_shownMenu starts at 0, so the first call always applies; clear() only detaches the menus,
    // which stay children of this frame and are re-added.
    if (m_shownMenu == resource) return;
    m_shownMenu = resource;
    menuBar()->clear();
    for (QMenu* menu : GetMenus(resource)) menuBar()->addMenu(menu);
}

void CMainFrame::UpdateMenuForChildren() { ShowMenu(m_mdiArea->subWindowList().isEmpty() ? 128 : 129); }

void CMainFrame::AddChildFrame(CChildFrame* frame)
{
    ShowMenu(129);
    m_mdiArea->addSubWindow(frame);
    // Closing the last frame, for example, leaves the list empty once the queued call runs, and
    // menu 128 returns.
    connect(frame, &QObject::destroyed, this, [this]() {
        // The sub-window list drops the frame only after this signal.
        QMetaObject::invokeMethod(this, [this]() { UpdateMenuForChildren(); }, Qt::QueuedConnection);
    });
    // Un-maximising returns to this size; without it the frame shrinks to its tiny size hint.
    frame->resize(652, 511);
    frame->showMaximized();
    // Activated after showing, so the activation handler gives this frame's view the focus.
    m_mdiArea->setActiveSubWindow(frame);
}

CChildFrame* CMainFrame::GetActiveChildFrame() const
{
    QMdiSubWindow* sub = m_mdiArea->activeSubWindow();
    // activeSubWindow is null while the main window lacks focus; currentSubWindow still names the
    // last active one.
    if (!sub) sub = m_mdiArea->currentSubWindow();
    if (auto* frame = qobject_cast<CChildFrame*>(sub)) return frame;
    // Another kind of window (a view's field image or ray trace) is active: the view frame
    // activated last. None is active: the view frame made last.
    const QList<QMdiSubWindow*> windows =
        m_mdiArea->subWindowList(sub ? QMdiArea::ActivationHistoryOrder : QMdiArea::CreationOrder);
    // Both lists end with the newest entry, so walking backwards finds the most recently
    // activated, or most recently created, view frame.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (auto* frame = qobject_cast<CChildFrame*>(*it)) return frame;
    return nullptr;
}

CStandard3DView* CMainFrame::GetActiveView() const
{
    CChildFrame* frame = GetActiveChildFrame();
    return frame ? frame->GetView() : nullptr;
}

dravvel::CommandRoute CMainFrame::BuildCommandRoute() const
{
    dravvel::CommandRoute route;
    if (CChildFrame* frame = GetActiveChildFrame()) {
        if (CStandard3DView* view = frame->GetView()) {
            view->AppendCommandRoute(route);
            if (CDravvelDoc* document = view->GetDocument()) document->AppendCommandRoute(route);
        }
        frame->AppendCommandRoute(route);
    }
    // The route holds non-const targets while this method is const.
    route.push_back(const_cast<CMainFrame*>(this));
    if (m_application) m_application->AppendCommandRoute(route);
    return route;
}

void CMainFrame::SetRecentFiles(const QStringList& files)
{
    // Each slot i relabels every action with its id; with two files, slots 1 and 2 read "&1 path"
    // and "&2 path" and the rest are hidden.
    for (unsigned i = 0; i < ID_FILE_MRU_COUNT; ++i) {
        for (QAction* action : m_commands->FindAll(ID_FILE_MRU_FILE1 + i)) {
            if (int(i) < files.size()) {
                action->setText(QString("&%1 %2").arg(i + 1).arg(files[int(i)]));
                action->setVisible(true);
            } else {
                // An empty list shows one disabled placeholder.
                action->setText("Recent File");
                action->setVisible(i == 0 && files.isEmpty());
            }
        }
    }
}

void CMainFrame::FillWindowList(QMenu* windowMenu)
{
    // The separator and window entries added at the last opening go first, so entries never pile
    // up.
    for (QAction* action : m_windowListActions) {
        windowMenu->removeAction(action);
        action->deleteLater();
    }
    m_windowListActions.clear();
    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList();
    if (windows.isEmpty()) return;
    m_windowListActions.push_back(windowMenu->addSeparator());
    // GetActiveChildFrame is used so that an active auxiliary window leaves the last view frame
    // checked.
    QMdiSubWindow* active = GetActiveChildFrame();
    int number = 1;
    for (QMdiSubWindow* window : windows) {
        QAction* action = windowMenu->addAction(QString("&%1 %2").arg(number++).arg(window->windowTitle()));
        action->setCheckable(true);
        action->setChecked(window == active);
        connect(action, &QAction::triggered, this, [this, window]() { m_mdiArea->setActiveSubWindow(window); });
        m_windowListActions.push_back(action);
    }
}

void CMainFrame::ArrangeIcons()
{
    // Minimised windows line up left to right along the viewport's bottom: two 160×30 icons in a
    // 400-high viewport go to (0,370) and (160,370).
    int x = 0;
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
        if (!window->isMinimized()) continue;
        const QSize size = window->size();
        window->move(x, m_mdiArea->viewport()->height() - size.height());
        x += size.width();
    }
}

bool CMainFrame::OnUpdateCommandUI(unsigned id, CommandUIState& state)
{
    switch (id) {
    case ID_FILE_NEW:
        return true;
    case ID_VIEW_TOOLBAR:
        state.SetCheck(m_toolBars[0] && m_toolBars[0]->isVisible());
        return true;
    case ID_VIEW_STATUS_BAR:
        state.SetCheck(statusBar()->isVisible());
        return true;
    case ID_WINDOW_NEW:
    case ID_WINDOW_CASCADE:
    case ID_WINDOW_TILE_HORZ:
    case ID_WINDOW_ARRANGE:
        // The window commands need a view frame; with none they are disabled.
        state.Enable(GetActiveChildFrame() != nullptr);
        return true;
    default:
        return false;
    }
}

bool CMainFrame::OnCommand(unsigned id)
{
    switch (id) {
    case ID_FILE_NEW:
        // The first document comes from start-up; "New" does nothing afterwards.
        return true;
    case ID_VIEW_TOOLBAR:
        // Toggles only the standard toolbar, the one whose check state is reported.
        if (m_toolBars[0]) m_toolBars[0]->setVisible(!m_toolBars[0]->isVisible());
        return true;
    case ID_VIEW_STATUS_BAR:
        statusBar()->setVisible(!statusBar()->isVisible());
        return true;
    case ID_WINDOW_NEW: {
        CChildFrame* frame = GetActiveChildFrame();
        // False reports "New Window" as not taken when there is no view frame, view or opener.
        if (!frame || !frame->GetView() || !m_newWindowOpener) return false;
        return m_newWindowOpener(frame->GetView()->GetDocument());
    }
    case ID_WINDOW_CASCADE:
        m_mdiArea->cascadeSubWindows();
        return true;
    case ID_WINDOW_TILE_HORZ:
        m_mdiArea->tileSubWindows();
        return true;
    case ID_WINDOW_ARRANGE:
        ArrangeIcons();
        return true;
    default:
        return false;
    }
}
