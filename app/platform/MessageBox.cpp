/*
 * Shows a modal Qt message box, or hands the request to an installed responder without touching Qt
 * at all. The responder lives in one function-local static that every call shares, so
 * SetMessageResponder changes the route for the whole program until an empty function is set
 * again. Without a QApplication, the box is only logged and a fixed answer is returned.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include "debuglog/DebugLog.h"

namespace dravvel {
namespace {

MessageResponder& Responder()
{
    static MessageResponder responder;
    return responder;
}

}  // namespace

void SetMessageResponder(MessageResponder responder) { Responder() = std::move(responder); }

MessageAnswer ShowMessageBox(const QString& text, const QString& title, MessageButtons buttons, MessageIcon icon,
                             QWidget* parent)
{
    const MessageRequest request{text, title, buttons, icon};
    // The responder is asked before any mapping to Qt types, so it sees the program's own enums
    // and its answer is returned unchanged.
    if (Responder()) return Responder()(request);

    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    switch (buttons) {
    case MessageButtons::Ok: standard = QMessageBox::Ok; break;
    case MessageButtons::OkCancel: standard = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MessageButtons::YesNo: standard = QMessageBox::Yes | QMessageBox::No; break;
    case MessageButtons::YesNoCancel: standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::None: qtIcon = QMessageBox::NoIcon; break;
    case MessageIcon::Information: qtIcon = QMessageBox::Information; break;
    case MessageIcon::Warning: qtIcon = QMessageBox::Warning; break;
    case MessageIcon::Error: qtIcon = QMessageBox::Critical; break;
    case MessageIcon::Question: qtIcon = QMessageBox::Question; break;
    }
    if (!qApp) {
        DebugLog("%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        // With no GUI, Ok and OkCancel boxes answer Ok, while YesNo and YesNoCancel boxes answer
        // No.
        return buttons == MessageButtons::Ok || buttons == MessageButtons::OkCancel ? MessageAnswer::Ok : MessageAnswer::No;
    }
    // A null parent falls back to the active window, which can itself be null.
    QMessageBox box(qtIcon, title, text, standard, parent ? parent : QApplication::activeWindow());
    switch (box.exec()) {
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    // Any other result, Ok included, is reported as Ok.
    default: return MessageAnswer::Ok;
    }
}

}  // namespace dravvel
