// QActions of the command ids, shared by the menus and toolbars that show a command (an id
// may have several actions when menus label it differently, or a toolbar shows an icon).
// Triggering an action sends its id along the current route; Refresh asks the route for
// each action's enabled and check state (the update pass menus and toolbars get before
// they are shown, and on a short timer for toolbars).
#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "platform/CommandTarget.h"

class QAction;
class QMenu;
class QTimer;

namespace dravvel {

class CommandActions : public QObject {
    Q_OBJECT
public:
    using RouteProvider = std::function<CommandRoute()>;

    explicit CommandActions(RouteProvider routeProvider, QObject* parent = nullptr);

    // The action of an id with this text, created on first request ("&Open...\tCtrl+O": the
    // part after a tab becomes the shortcut). Later calls with the same text return it; an
    // empty text returns the id's first action (creating one labelled by the id if none).
    QAction* Action(unsigned id, const QString& text = QString());
    // A further action of the id (a toolbar button), never shared.
    QAction* NewAction(unsigned id, const QString& text);
    QAction* Find(unsigned id) const;
    std::vector<QAction*> FindAll(unsigned id) const;
    unsigned IdOf(const QAction* action) const;

    // Sends the id along the current route; true when a target took it.
    bool Execute(unsigned id);
    // Queued Execute: runs after the current event has been handled.
    void Post(unsigned id);

    // Refreshes the enabled and check state of one action, of the actions of a menu
    // (with its sub-menus), or of every action.
    void Refresh(QAction* action);
    void RefreshMenu(QMenu* menu);
    void RefreshAll();

    // Keeps the actions of this menu current whenever it is about to show.
    void WatchMenu(QMenu* menu);
    // Refreshes every action periodically (toolbar buttons have no show event); 0 stops.
    void StartUpdateTimer(int milliseconds);

private:
    RouteProvider m_routeProvider;
    std::multimap<unsigned, QAction*> m_actions;
    void Apply(QAction* action, const CommandUIState& state);
    QTimer* m_updateTimer = nullptr;
};

}  // namespace dravvel
