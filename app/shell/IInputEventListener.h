// A listener of the view's input dispatcher. Its answer decides where the event goes next.
#pragma once
#include "shell/InputEvent.h"

namespace vrkui {

enum InputEventResult : int {
    INPUT_CONSUME = 0,  // taken; later listeners do not see it
    INPUT_PASS = 1,     // not taken; offered to the next listener
    INPUT_CAPTURE = 2,  // taken, and every following event goes to this listener alone
    INPUT_RELEASE = 3,  // taken, and the capture ends
};

class IInputEventListener {
public:
    virtual ~IInputEventListener() = default;
    virtual int OnInputEvent(const InputEvent& event) = 0;
};

}  // namespace vrkui
