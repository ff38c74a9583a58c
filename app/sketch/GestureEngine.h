// Turns each left-button drag that reaches it into a gesture: on release the drag is
// classified (tap, straight line, V, scribble, in this order of tests, else a plain stroke)
// and offered to the gesture listeners in registration order until one consumes it. A
// recognised gesture that nobody consumes is offered again as a plain stroke.
#pragma once
#include <memory>
#include <vector>

#include "shell/IInputEventListener.h"
#include "sketch/GestureStroke.h"
#include "sketch/IGestureEventListener.h"

namespace vrkui {

class GestureEngine : public IInputEventListener {
public:
    GestureEngine();
    ~GestureEngine() override;
    GestureEngine(const GestureEngine&) = delete;
    GestureEngine& operator=(const GestureEngine&) = delete;

    // Left press: a new stroke and INPUT_CAPTURE; left drag: a point, INPUT_CONSUME;
    // left release: the last point, recognition and dispatch, INPUT_RELEASE. Everything
    // else (and drags or releases without a stroke) passes.
    int OnInputEvent(const InputEvent& event) override;

    // Listeners are not owned; a listener already registered is not added again.
    void AddGestureListener(IGestureEventListener* listener);
    // For listeners that die before the engine.
    void RemoveGestureListener(IGestureEventListener* listener);
    const std::vector<IGestureEventListener*>& GetGestureListeners() const { return m_listeners; }

    // The stroke of the drag in progress; null outside a drag.
    const GestureStroke* GetCurrentStroke() const { return m_stroke.get(); }

    // Draws the stroke in progress (blue, 4 pixels wide) in a pixel projection of the
    // given viewport size; nothing outside a drag.
    void DrawGL(unsigned int width, unsigned int height) const;

private:
    void Recognise(GestureStroke& stroke);
    template <class Offer>
    bool OfferToListeners(Offer offer);

    std::vector<IGestureEventListener*> m_listeners;
    std::unique_ptr<GestureStroke> m_stroke;
};

}  // namespace vrkui
