/*
 * Reports whether Alt, Control or Shift is held at the time of the call, by asking Qt for the live
 * modifier state.
 */
#include "platform/KeyState.h"

#include <QGuiApplication>

namespace dravvel {

bool IsAltKeyDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier; }
bool IsControlKeyDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }
bool IsShiftKeyDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }

}  // namespace dravvel
