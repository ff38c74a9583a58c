// Offers each input event to an ordered list of listeners until one takes it; a listener
// may capture the events that follow (a drag it started) until it releases them.
#pragma once
#include <vector>

#include "shell/IInputEventListener.h"

namespace vrkui {

class InputEventDispatcher {
public:
    // Appends; a listener already in the list is not added twice.
    void AddInputListener(IInputEventListener* listener);
    // Removes the listener (and its capture), for listeners that die before the view.
    void RemoveInputListener(IInputEventListener* listener);

    // With a captured listener only it sees the event, and INPUT_RELEASE ends the capture.
    // Otherwise listeners are offered the event in order: PASS goes on, CONSUME stops,
    // CAPTURE stops and captures, RELEASE stops and clears the capture. Returns the last
    // answer (INPUT_PASS when nobody listens).
    int Dispatch(const InputEvent& event);

    IInputEventListener* GetCapturedListener() const { return m_captured; }
    void ClearCapture() { m_captured = nullptr; }
    const std::vector<IInputEventListener*>& GetListeners() const { return m_listeners; }

private:
    std::vector<IInputEventListener*> m_listeners;
    IInputEventListener* m_captured = nullptr;
};

}  // namespace vrkui
