// Runs code against the next modal dialog of a type, from inside its own event loop:
// the test schedules the handler, then does what opens the dialog.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace dravvel_test {

// Returns the watching timer; stop it with CancelWatch when the dialog is not coming.
template <class Dialog>
QPointer<QTimer> OnNextModal(std::function<void(Dialog*)> handle, int timeoutMs = 3000)
{
    auto timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, handle, timeoutMs] {
        if (auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget())) {
            if (!dialog->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            handle(dialog);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            // Do not hang the run: whatever is modal gets closed.
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        }
    });
    timer->start();
    return QPointer<QTimer>(timer);
}

inline void CancelWatch(const QPointer<QTimer>& watch)
{
    if (watch) {
        watch->stop();
        watch->deleteLater();
    }
}

}  // namespace dravvel_test
