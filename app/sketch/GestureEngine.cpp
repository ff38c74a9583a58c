/*
 * Turns left-button press, drag and release events into one GestureStroke, then classifies it on
 * release and offers the result to the registered listeners. The listeners are not owned and are
 * kept in registration order. They are offered the gesture one by one until one returns true.
 * m_stroke exists only between press and release, and DrawGL draws it while it exists. A tap,
 * line, V or scribble that no listener takes, and any stroke that matches none of them, is offered
 * as a raw stroke.
 */
#include "sketch/GestureEngine.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

namespace vrkui {

GestureEngine::GestureEngine() = default;
GestureEngine::~GestureEngine() = default;

void GestureEngine::AddGestureListener(IGestureEventListener* listener)
{
    // Null and duplicate registrations are ignored, so each listener is offered a gesture at most
    // once.
    if (!listener || std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) return;
    m_listeners.push_back(listener);
}

void GestureEngine::RemoveGestureListener(IGestureEventListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

int GestureEngine::OnInputEvent(const InputEvent& event)
{
    const Wml::Vector2<float> p(float(event.x), float(event.y));
    if (event.IsLeftPress()) {
        // A new press discards any unfinished stroke and starts a fresh one at the press point.
        m_stroke = std::make_unique<GestureStroke>();
        m_stroke->AddPoint(p, false);
        return INPUT_CAPTURE;
    }
    // Without a press first, drags and releases go on to other handlers.
    if (!m_stroke) return INPUT_PASS;
    if (event.IsLeftDrag()) {
        m_stroke->AddPoint(p, true);
        return INPUT_CONSUME;
    }
    if (event.IsLeftRelease()) {
        // The stroke leaves the engine before dispatch: a listener may start a new drag
        // (a modal dialog pumping events) without touching the one being recognised.
        std::unique_ptr<GestureStroke> stroke = std::move(m_stroke);
        stroke->AddPoint(p, true);
        Recognise(*stroke);
        return INPUT_RELEASE;
    }
    return INPUT_PASS;
}

template <class Offer>
bool GestureEngine::OfferToListeners(Offer offer)
{
    // Copy: a listener may register or remove listeners while it handles the gesture.
    const std::vector<IGestureEventListener*> listeners = m_listeners;
    for (IGestureEventListener* listener : listeners) {
        // Skips listeners that an earlier listener removed during this dispatch. Listeners added
        // during the dispatch are offered only the next gesture.
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) continue;
        if (offer(*listener)) return true;
    }
    return false;
}

void GestureEngine::Recognise(GestureStroke& stroke)
{
    bool consumed = false;
    bool recognised = true;
    Wml::Vector2<float> ends[2];
    Wml::Box2<float> box;
    // Tests run in this order. A stroke whose shape test passes but whose end points or box cannot
    // be read falls through to the next test; for example, a line without end points is tried as a
    // V.
    if (stroke.IsTap()) {
        Wml::Vector2<float> first;
        stroke.GetFirstPoint(&first);
        consumed = OfferToListeners([&](IGestureEventListener& l) { return l.OnTapGesture(first); });
    } else if (stroke.IsLine() && stroke.GetEndPoints(ends)) {
        consumed = OfferToListeners([&](IGestureEventListener& l) { return l.OnLineGesture(ends); });
    } else if (stroke.IsVGesture() && stroke.GetVEndPoints(ends)) {
        consumed = OfferToListeners([&](IGestureEventListener& l) { return l.OnVGesture(ends); });
    } else if (stroke.IsScribble() && stroke.GetBoundingBox(&box)) {
        consumed = OfferToListeners([&](IGestureEventListener& l) { return l.OnScribbleGesture(box); });
    } else {
        recognised = false;
    }
    // A recognised gesture that no listener consumes is still offered as a plain stroke.
    if (!recognised || !consumed)
        OfferToListeners([&](IGestureEventListener& l) { return l.OnStrokeGesture(&stroke); });
}

void GestureEngine::DrawGL(unsigned int width, unsigned int height) const
{
    if (!m_stroke || width == 0 || height == 0) return;
    // The saved attributes and matrices restore lighting, depth testing, texturing, colour and
    // line width for the caller's drawing.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Projects window pixels with the origin at the bottom left.
    gluOrtho2D(0.0, double(width), 0.0, double(height));
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor3f(0.0f, 0.0f, 1.0f);
    glLineWidth(4.0f);
    m_stroke->DrawGL();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

}  // namespace vrkui
