/*
 * Owns QActions in a multimap keyed by command id, so one id can carry several actions. Each
 * action holds its id in data() and its full text in a "commandText" property. Triggering it calls
 * Execute, which routes the id along the route returned by the provider and then refreshes every
 * action. Enabled and check state come from RouteUpdateCommandUI, pulled when a watched menu
 * opens, on the update timer, or after each command.
 */
#include "platform/CommandActions.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>

namespace dravvel {

CommandActions::CommandActions(RouteProvider routeProvider, QObject* parent)
    : QObject(parent), m_routeProvider(std::move(routeProvider))
{
}

QAction* CommandActions::Find(unsigned id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

std::vector<QAction*> CommandActions::FindAll(unsigned id) const
{
    std::vector<QAction*> found;
    for (auto [it, end] = m_actions.equal_range(id); it != end; ++it) found.push_back(it->second);
    return found;
}

unsigned CommandActions::IdOf(const QAction* action) const
{
    // 0 means no command: a null action, or data that is not an unsigned number, gives 0, and the
    // refresh code skips it.
    if (!action) return 0;
    bool ok = false;
    const unsigned id = action->data().toUInt(&ok);
    return ok ? id : 0;
}

QAction* CommandActions::Action(unsigned id, const QString& text)
{
    // Without text any existing action of the id is reused; a new one is labelled by the id's
    // digits, e.g. 32812 gives "32812".
    if (text.isEmpty()) {
        if (QAction* first = Find(id)) return first;
        return NewAction(id, QString::number(id));
    }
    // The whole original text, tab and shortcut included, is compared, so "&Open..." and
    // "&Open...\tCtrl+O" make two actions.
    for (auto [it, end] = m_actions.equal_range(id); it != end; ++it)
        if (it->second->property("commandText").toString() == text) return it->second;
    return NewAction(id, text);
}

QAction* CommandActions::NewAction(unsigned id, const QString& text)
{
    QString label = text;
    QString shortcut;
    // Only the first tab splits: "&Open...\tCtrl+O" gives the label "&Open..." and the shortcut
    // "Ctrl+O".
    const int tab = label.indexOf('\t');
    if (tab >= 0) {
        shortcut = label.mid(tab + 1);
        label = label.left(tab);
    }
    auto* action = new QAction(label, this);
    action->setData(id);
    action->setProperty("commandText", text);
    if (!shortcut.isEmpty()) {
        action->setShortcut(QKeySequence(shortcut));
        // The shortcut fires whichever window of the application has focus.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    // Starts disabled until a refresh asks the route about it.
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, id]() { Execute(id); });
    m_actions.emplace(id, action);
    return action;
}

bool CommandActions::Execute(unsigned id)
{
    const bool taken = RouteCommand(m_routeProvider(), id);
    // The command may have changed any state (check marks, enabling).
    RefreshAll();
    return taken;
}

void CommandActions::Post(unsigned id)
{
    // With this object as context, the queued call is dropped if CommandActions is destroyed
    // first.
    QTimer::singleShot(0, this, [this, id]() { Execute(id); });
}

void CommandActions::Apply(QAction* action, const CommandUIState& state)
{
    action->setEnabled(state.enabled);
    action->setCheckable(state.hasCheck);
    if (state.hasCheck) action->setChecked(state.checked);
}

void CommandActions::Refresh(QAction* action)
{
    const unsigned id = IdOf(action);
    if (id) Apply(action, RouteUpdateCommandUI(m_routeProvider(), id));
}

void CommandActions::RefreshMenu(QMenu* menu)
{
    if (!menu) return;
    // The route is fetched once for this menu; each sub-menu's recursive call fetches its own.
    const CommandRoute route = m_routeProvider();
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            RefreshMenu(sub);
            continue;
        }
        if (const unsigned id = IdOf(action)) Apply(action, RouteUpdateCommandUI(route, id));
    }
}

void CommandActions::RefreshAll()
{
    const CommandRoute route = m_routeProvider();
    unsigned lastId = 0;
    CommandUIState state;
    for (auto& [id, action] : m_actions) {
        // The multimap keeps equal ids adjacent, so the route is asked once per id and the answer
        // reused for its further actions. Ids 32812, 32812, 32815 make two queries.
        if (id != lastId || !lastId) state = RouteUpdateCommandUI(route, id);
        lastId = id;
        Apply(action, state);
    }
}

void CommandActions::WatchMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu]() { RefreshMenu(menu); });
}

void CommandActions::StartUpdateTimer(int milliseconds)
{
    // Zero or a negative interval only stops the timer.
    if (milliseconds <= 0) {
        if (m_updateTimer) m_updateTimer->stop();
        return;
    }
    // The timer is made once; start on a running timer restarts it with the new interval.
    if (!m_updateTimer) {
        m_updateTimer = new QTimer(this);
        connect(m_updateTimer, &QTimer::timeout, this, &CommandActions::RefreshAll);
    }
    m_updateTimer->start(milliseconds);
}

}  // namespace dravvel
