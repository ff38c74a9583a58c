/*
 * Runs the ray tracer for the view and turns the traced colours into the scroll view's bitmap.
 */
#include "auxviews/CRayTracedView.h"

#include <QApplication>

namespace dravvel {

CRayTracedView::CRayTracedView(QWidget* parent) : ImageScrollView(parent) { setObjectName("RayTracedView"); }

bool CRayTracedView::Trace(vrkimplicit::ScalarField& field, const Wml::ExtendedWmlCamera& camera)
{
    // Tracing into a local means a failed trace leaves m_image and m_bitmap as they were.
    RayTraceImage traced;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = RayTrace(field, camera, m_options, traced);
    // The cursor is restored before either return, so a failure never leaves the wait cursor
    // showing.
    QApplication::restoreOverrideCursor();
    if (!ok) return false;
    m_image = std::move(traced);
    ToBitmap(m_image, m_bitmap);
    BitmapChanged();
    return true;
}

}  // namespace dravvel
