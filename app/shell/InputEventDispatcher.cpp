/*
 * Routes each input event either to the capturing listener alone or along the listener list until
 * one answers with something other than INPUT_PASS, setting and clearing the capture as the
 * answers require.
 */
#include "shell/InputEventDispatcher.h"

#include <algorithm>

namespace vrkui {

void InputEventDispatcher::AddInputListener(IInputEventListener* listener)
{
    if (!listener || std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) return;
    m_listeners.push_back(listener);
}

void InputEventDispatcher::RemoveInputListener(IInputEventListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
    if (m_captured == listener) m_captured = nullptr;
}

int InputEventDispatcher::Dispatch(const InputEvent& event)
{
    if (m_captured) {
        // The listener may remove itself while handling the event.
        IInputEventListener* captured = m_captured;
        const int result = captured->OnInputEvent(event);
        // Cleared only while the capture still belongs to this listener, so a capture changed
        // during the call is kept.
        if (result == INPUT_RELEASE && m_captured == captured) m_captured = nullptr;
        return result;
    }
    // With no listeners the loop never runs and INPUT_PASS is returned.
    int result = INPUT_PASS;
    // Copy: a listener may add or remove listeners while handling the event.
    const std::vector<IInputEventListener*> listeners = m_listeners;
    for (IInputEventListener* listener : listeners) {
        result = listener->OnInputEvent(event);
        if (result == INPUT_PASS) continue;
        if (result == INPUT_CAPTURE) m_captured = listener;
        else if (result == INPUT_RELEASE) m_captured = nullptr;
        break;
    }
    return result;
}

}  // namespace vrkui
