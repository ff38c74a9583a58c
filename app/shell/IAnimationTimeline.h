// What the view's playback needs of an animation: its length, where it stands, and
// moving it to a frame (the animation manager provides this).
#pragma once

class IAnimationTimeline {
public:
    virtual ~IAnimationTimeline() = default;
    virtual unsigned GetFrameCount() const = 0;
    virtual unsigned GetCurrentFrame() const = 0;
    // Applies the animation at the frame and makes it the current frame.
    virtual void SetFrame(unsigned frame) = 0;
};
