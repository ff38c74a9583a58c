// One mouse or pen event as the view hands it to its input listeners. Pixel rows count
// from the bottom of the view, as OpenGL's window coordinates do.
#pragma once

namespace vrkui {

struct InputEvent {
    int kind = 0;              // 0 for every mouse event of the view
    int x = 0;                 // pixel column from the left
    int y = 0;                 // pixel row from the bottom: viewport height - window y - 1
    bool leftDown = false;     // left button is down now
    bool leftWasDown = false;  // left button was down before this event
    bool rightDown = false;
    bool rightWasDown = false;
    bool otherDown = false;    // a further button (pen); the view never sets these two
    bool otherWasDown = false;

    bool IsLeftPress() const { return leftDown && !leftWasDown; }
    bool IsLeftDrag() const { return leftDown && leftWasDown; }
    bool IsLeftRelease() const { return !leftDown && leftWasDown; }
    bool IsRightPress() const { return rightDown && !rightWasDown; }
    bool IsRightDrag() const { return rightDown && rightWasDown; }
    bool IsRightRelease() const { return !rightDown && rightWasDown; }
};

}  // namespace vrkui
