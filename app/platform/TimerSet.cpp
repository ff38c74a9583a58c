/*
 * Keeps one QTimer per id, created as a child of this object on the first Set and kept after Kill,
 * so a later Set restarts the same timer. Each timer is precise, and its timeout calls the shared
 * handler with the id captured when the timer was made. A negative interval is started as 0.
 */
#include "platform/TimerSet.h"

#include <QTimer>

namespace dravvel {

TimerSet::TimerSet(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler)) {}

void TimerSet::Set(unsigned id, int milliseconds)
{
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id]() {
            if (m_handler) m_handler(id);
        });
    }
    timer->start(milliseconds < 0 ? 0 : milliseconds);
}

void TimerSet::Kill(unsigned id)
{
    auto it = m_timers.find(id);
    if (it != m_timers.end()) it->second->stop();
}

bool TimerSet::IsRunning(unsigned id) const
{
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

int TimerSet::Interval(unsigned id) const
{
    // IsRunning has already proved that the id is in the map, so at() cannot throw here.
    return IsRunning(id) ? m_timers.at(id)->interval() : -1;
}

}  // namespace dravvel
