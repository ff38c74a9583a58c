// Numbered timers of a window: Set (id, interval) starts or restarts the timer of that
// id, Kill stops it, and each tick calls the handler with the id.
#pragma once
#include <QObject>
#include <functional>
#include <map>

class QTimer;

namespace dravvel {

class TimerSet : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(unsigned id)>;

    explicit TimerSet(Handler handler, QObject* parent = nullptr);

    void Set(unsigned id, int milliseconds);
    void Kill(unsigned id);
    bool IsRunning(unsigned id) const;
    int Interval(unsigned id) const;  // -1 when not running

private:
    Handler m_handler;
    std::map<unsigned, QTimer*> m_timers;
};

}  // namespace dravvel
