/*
 * Implements the drag handles. Each handle reads its point from the scene object it edits and
 * sends moves back through that object's own methods, by index. The slice handle passes a
 * displacement, and the control-point handles pass an absolute world position. The warp handle
 * keeps its pair's source and moves only the target.
 */
#include "blobtreeobjects/NodeHandles.h"

#include <GL/gl.h>

#include "blobtreeobjects/OperatorSceneObjects.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"

namespace vrkui_bt {

using Wml::Vector3f;

InterpolatingLinearSweep_SlicePositionTarget::InterpolatingLinearSweep_SlicePositionTarget(
    InterpolatingLinearSweepSceneObject* sweep, unsigned int index)
    : m_sweep(sweep), m_index(index)
{
}

Vector3f InterpolatingLinearSweep_SlicePositionTarget::GetPointPosition()
{
    return m_sweep->GetSliceHandlePosition(m_index);
}

void InterpolatingLinearSweep_SlicePositionTarget::SetPointPosition(const Vector3f& v, bool relative)
{
    // MoveSliceHandle takes a displacement, so an absolute target is turned into one. For example,
    // current (1,2,5) with target (1,2,7) gives (0,0,2).
    m_sweep->MoveSliceHandle(m_index, relative ? v : v - GetPointPosition());
}

void InterpolatingLinearSweep_SlicePositionTarget::Render(bool highlighted)
{
    glColor3f(0.0f, 0.0f, 1.0f);
    GenericPointSceneObject::Render(highlighted);
}

BezierCurve_ControlPointTarget::BezierCurve_ControlPointTarget(BezierCurveSceneObject* curve, unsigned int index)
    : m_curve(curve), m_index(index)
{
}

Vector3f BezierCurve_ControlPointTarget::GetPointPosition() { return m_curve->GetControlPointWorld(m_index); }

void BezierCurve_ControlPointTarget::SetPointPosition(const Vector3f& v, bool relative)
{
    // SetControlPointWorld takes an absolute world point, so a relative move is added to the
    // current position first.
    m_curve->SetControlPointWorld(m_index, relative ? GetPointPosition() + v : v);
}

CurveSweep_ControlPointTarget::CurveSweep_ControlPointTarget(CurveSweepSceneObject* sweep, unsigned int index)
    : m_sweep(sweep), m_index(index)
{
}

Vector3f CurveSweep_ControlPointTarget::GetPointPosition() { return m_sweep->GetControlPointWorld(m_index); }

void CurveSweep_ControlPointTarget::SetPointPosition(const Vector3f& v, bool relative)
{
    // This works the same way as the Bezier handle: a relative move becomes an absolute world
    // point.
    m_sweep->SetControlPointWorld(m_index, relative ? GetPointPosition() + v : v);
}

VariationalWarp_ControlPointTarget::VariationalWarp_ControlPointTarget(VariationalWarpSceneObject* warp,
                                                                       unsigned int index)
    : m_warp(warp), m_index(index)
{
}

Vector3f VariationalWarp_ControlPointTarget::GetPointPosition()
{
    Vector3f from, to;
    m_warp->GetWarpPoint(m_index, from, to);
    return to;
}

void VariationalWarp_ControlPointTarget::SetPointPosition(const Vector3f& v, bool relative)
{
    Vector3f from, to;
    // When the warp reports no pair at this index, the move is dropped. Otherwise the source is
    // written back unchanged with the new target.
    if (!m_warp->GetWarpPoint(m_index, from, to)) return;
    m_warp->SetWarpPoint(m_index, from, relative ? to + v : v);
}

void VariationalWarp_ControlPointTarget::Render(bool highlighted)
{
    Vector3f from, to;
    // Nothing is drawn for an index the warp does not report.
    if (!m_warp->GetWarpPoint(m_index, from, to)) return;
    glColor3f(0.0f, 0.0f, 1.0f);
    GenericPointSceneObject::Render(highlighted);
    // After the blue point comes a white segment from target to source, which shows the pair's
    // displacement.
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex3f(to[0], to[1], to[2]);
    glVertex3f(from[0], from[1], from[2]);
    glEnd();
}

}  // namespace vrkui_bt
