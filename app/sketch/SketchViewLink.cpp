/*
 * Ties one 3D view to the sketch manager. The link registers as the manager's change listener and
 * as the view's event filter. It binds the view, with its camera and this link's scene, to the
 * manager when the view gains focus or a gesture arrives. Drawing and resizing are forwarded only
 * while bound, and each sketch change repaints the view.
 */
#include "sketch/SketchViewLink.h"

#include <QEvent>

#include "shell/CStandard3DView.h"
#include "sketch/CSketchManager.h"
#include "sketch/ISketchScene.h"

namespace dravvel {

SketchViewLink::SketchViewLink(CStandard3DView& view, CSketchManager& sketch) : m_view(view), m_sketch(sketch)
{
    m_sketch.AddChangeListener(this);
    m_view.installEventFilter(this);
}

SketchViewLink::~SketchViewLink()
{
    m_view.removeEventFilter(this);
    // The manager may already be gone when the application ends before its views.
    if (CSketchManager::Find() != &m_sketch) return;
    m_sketch.RemoveChangeListener(this);
    m_sketch.UnbindView(&m_view);
}

void SketchViewLink::SetScene(std::unique_ptr<ISketchScene> scene)
{
    const bool bound = IsBound();
    // Unbinding first keeps the manager from holding the old scene after the move assignment
    // destroys it.
    if (bound) m_sketch.UnbindView(&m_view);
    m_scene = std::move(scene);
    // The link rebinds, now with the new scene, only if it was bound before.
    if (bound) Bind();
}

void SketchViewLink::Bind() { m_sketch.BindView(&m_view, m_view.GetCamera(), m_scene.get()); }

bool SketchViewLink::IsBound() const { return m_sketch.IsBoundTo(&m_view); }

void SketchViewLink::Draw()
{
    if (IsBound()) m_sketch.DrawSketch();
}

void SketchViewLink::Resize(int width, int height)
{
    // A zero or negative size is ignored.
    if (!IsBound() || width <= 0 || height <= 0) return;
    const unsigned int area[4] = {0, 0, unsigned(width), unsigned(height)};
    m_sketch.SetDrawingAreaSize(area);
}

bool SketchViewLink::OnTapGesture(const Wml::Vector2<float>& point)
{
    // Binding first makes the manager act on the view where the drag happened and on that view's
    // scene.
    Bind();
    return m_sketch.OnTapGesture(point);
}

bool SketchViewLink::OnLineGesture(const Wml::Vector2<float> ends[2])
{
    Bind();
    return m_sketch.OnLineGesture(ends);
}

bool SketchViewLink::OnVGesture(const Wml::Vector2<float> ends[2])
{
    Bind();
    return m_sketch.OnVGesture(ends);
}

bool SketchViewLink::OnScribbleGesture(const Wml::Box2<float>& box)
{
    Bind();
    return m_sketch.OnScribbleGesture(box);
}

bool SketchViewLink::OnStrokeGesture(vrkui::GestureStroke* stroke)
{
    Bind();
    return m_sketch.OnStrokeGesture(stroke);
}

void SketchViewLink::OnSketchChanged() { m_view.update(); }

bool SketchViewLink::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_view && event->type() == QEvent::FocusIn) Bind();
    // Returning the base result lets every event, FocusIn included, continue to the view.
    return QObject::eventFilter(watched, event);
}

}  // namespace dravvel
