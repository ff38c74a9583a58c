/*
 * Builds the MDI child window that wraps an auxiliary image view: a client widget holds a menu bar
 * above the view, and every menu item is an action from a CommandActions object that offers its
 * command to the view first and then to this frame. ShowAndActivate adds the window to the main
 * frame's MDI area whenever it is in no area, then shows it, activates it and refreshes the
 * actions. Closing hides the window and removes it from its area, so the next ShowAndActivate adds
 * it again.
 */
#include "auxviews/AuxiliaryFrame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "auxviews/ImageScrollView.h"
#include "shell/CDravvelApp.h"
#include "shell/CMainFrame.h"
#include "shell/ToolbarIcons.h"

namespace dravvel {

AuxiliaryFrame::AuxiliaryFrame(ImageScrollView* view, const std::vector<MenuEntry>& menu, const QString& title,
                               QWidget* parent)
    : QMdiSubWindow(parent), m_view(view)
{
    setWindowTitle(title);
    setWindowIcon(ApplicationIcon());
    // The lambda builds a fresh route each time it is called, using AppendCommandRoute, so the
    // view always comes before the frame.
    m_commands = std::make_unique<CommandActions>([this] {
        CommandRoute route;
        AppendCommandRoute(route);
        return route;
    });
    auto* client = new QWidget;
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menuBar = new QMenuBar(client);
    // Keeps the menu bar inside the subwindow instead of handing it to a platform menu bar.
    m_menuBar->setNativeMenuBar(false);
    for (const MenuEntry& top : menu) FillMenu(m_menuBar->addMenu(QString::fromUtf8(top.text)), top.entries);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_view);
    setWidget(client);
}

AuxiliaryFrame::~AuxiliaryFrame() = default;

// Recursive: an entry with children becomes a submenu, an id of 0 with no children becomes a
// separator, and any other entry becomes an action for its id. Each menu and submenu goes to
// WatchMenu before its items are added.
void AuxiliaryFrame::FillMenu(QMenu* menu, const std::vector<MenuEntry>& entries)
{
    m_commands->WatchMenu(menu);
    for (const MenuEntry& entry : entries) {
        if (!entry.entries.empty()) FillMenu(menu->addMenu(QString::fromUtf8(entry.text)), entry.entries);
        else if (entry.id == 0) menu->addSeparator();
        else menu->addAction(m_commands->Action(entry.id, QString::fromUtf8(entry.text)));
    }
}

void AuxiliaryFrame::ShowAndActivate()
{
    QMdiArea* area = mdiArea();
    // mdiArea() is null on the first showing and after closeEvent; without an application or main
    // frame the window stays out of any area.
    if (!area) {
        CDravvelApp* app = CDravvelApp::GetApp();
        if (CMainFrame* frame = app ? app->GetMainFrame() : nullptr) {
            area = frame->GetMdiArea();
            area->addSubWindow(this);
        }
    }
    if (isMinimized()) showNormal();
    else show();
    if (area) area->setActiveSubWindow(this);
    raise();
    // Refreshed after showing so the enabled states and check marks match the current state.
    m_commands->RefreshAll();
}

void AuxiliaryFrame::AppendCommandRoute(CommandRoute& route)
{
    m_view->AppendCommandRoute(route);
    route.push_back(this);
}

void AuxiliaryFrame::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps Qt from closing the window; it is only hidden.
    event->ignore();
    hide();
    // Out of the MDI area while hidden: its activation order and window list keep open windows
    // only, so closing a view activates another view.
    if (QMdiArea* area = mdiArea()) area->removeSubWindow(this);
}

}  // namespace dravvel
