// Modal message boxes with the button sets and answers the program's dialogs use.
// Tests (and scripted runs) can answer them without showing anything.
#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace dravvel {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    QString text;
    QString title;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
};

// Shows the box over the parent (the application's active window when null) and waits.
MessageAnswer ShowMessageBox(const QString& text, const QString& title = QString(),
                             MessageButtons buttons = MessageButtons::Ok, MessageIcon icon = MessageIcon::None,
                             QWidget* parent = nullptr);

// While set, every box goes to the responder instead of the screen. Pass an empty
// function to show boxes again.
using MessageResponder = std::function<MessageAnswer(const MessageRequest&)>;
void SetMessageResponder(MessageResponder responder);

}  // namespace dravvel
