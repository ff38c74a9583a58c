// Listener of the gesture engine. Each recognised gesture is offered to the listeners in
// registration order until one answers true (consumed). Points are view pixels with y
// counted from the bottom, as InputEvent carries them.
#pragma once
#include "wml/Box2.h"
#include "wml/Vector2.h"

namespace vrkui {

class GestureStroke;

class IGestureEventListener {
public:
    virtual ~IGestureEventListener() = default;
    // A press and release that stayed within 10 pixels of the press point.
    virtual bool OnTapGesture(const Wml::Vector2<float>& point) { return false; }
    // A straight drag: ends[0] the start, ends[1] the end.
    virtual bool OnLineGesture(const Wml::Vector2<float> ends[2]) { return false; }
    // A V drawn downward then upward: ends[0] the first point, ends[1] the last.
    virtual bool OnVGesture(const Wml::Vector2<float> ends[2]) { return false; }
    // A zig-zag; box is the oriented box around all of its points.
    virtual bool OnScribbleGesture(const Wml::Box2<float>& box) { return false; }
    // Any drag, offered last. The stroke may be read during the call only; never keep it.
    virtual bool OnStrokeGesture(GestureStroke* stroke) { return false; }
};

}  // namespace vrkui
