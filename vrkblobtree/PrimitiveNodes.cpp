/*
 * Leaf nodes for the implicit primitives. Each node wraps one vrkimplicit primitive held in
 * m_field and reads its frame and parameters from it. Most edits run as a callback inside
 * ReportLeafChange. Most primitives keep their own frame. FastQuadricPointSetNode instead keeps a
 * frame itself and moves the points when that frame changes. PointNode reduces a frame to its
 * origin.
 */
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkimplicit/BezierCurve.h"
#include "vrkimplicit/CurveSweep.h"
#include "vrkimplicit/Cylinder.h"
#include "vrkimplicit/DiscreteLinearSweep.h"
#include "vrkimplicit/DiscreteRevolution.h"
#include "vrkimplicit/FastQuadricPointSet.h"
#include "vrkimplicit/Point.h"
#include "vrkimplicit/PolyLinePrimitive.h"

namespace vrkbt {

// ---- point ----

PointNode::PointNode(vrkimplicit::Point* point) : BlobTreeNode(Point, point) {}
// Like every typed getter in this file, the cast is unchecked and relies on m_field being the
// primitive passed to the constructor.
vrkimplicit::Point* PointNode::GetPoint() const { return static_cast<vrkimplicit::Point*>(m_field); }

void PointNode::GetFrame(Wml::Frame3f& frame)
{
    // Only the centre is stored, so the frame is rebuilt from it alone.
    frame = Wml::Frame3f(GetPoint()->GetCenter());
}

void PointNode::SetFrame(const Wml::Frame3f& frame)
{
    // Only the origin is passed on; the rest of the frame is dropped.
    ReportLeafChange([&] { GetPoint()->SetCenter(frame.Origin()); });
}

float PointNode::GetSize() const
{
    // The primitive keeps the reciprocal: an inverse size of 0.25 gives a size of 4.
    return 1.0f / GetPoint()->GetInverseSize();
}

void PointNode::SetSize(float size)
{
    ReportLeafChange([&] { GetPoint()->SetSize(size); });
}

// ---- capped linear sweep ----

CappedLinearSweepNode::CappedLinearSweepNode(vrkimplicit::DiscreteLinearSweep* sweep) : BlobTreeNode(CappedLinearSweep, sweep) {}
vrkimplicit::DiscreteLinearSweep* CappedLinearSweepNode::GetSweep() const
{
    return static_cast<vrkimplicit::DiscreteLinearSweep*>(m_field);
}

void CappedLinearSweepNode::GetFrame(Wml::Frame3f& frame)
{
    frame = GetSweep()->GetFrame();
}

void CappedLinearSweepNode::SetFrame(const Wml::Frame3f& frame)
{
    ReportLeafChange([&] { GetSweep()->GetFrame() = frame; });
}

vrkimplicit::ScalarField2D* CappedLinearSweepNode::GetSweepTemplate() const
{
    return GetSweep()->GetSweepTemplate();
}

void CappedLinearSweepNode::SetSweepTemplate(vrkimplicit::ScalarField2D* field)
{
    ReportLeafChange([&] { GetSweep()->SetSweepTemplate(field); });
}

// ---- revolution ----

RevolutionNode::RevolutionNode(vrkimplicit::DiscreteRevolution* revolution) : BlobTreeNode(Revolution, revolution) {}
vrkimplicit::DiscreteRevolution* RevolutionNode::GetRevolution() const
{
    return static_cast<vrkimplicit::DiscreteRevolution*>(m_field);
}

void RevolutionNode::GetFrame(Wml::Frame3f& frame)
{
    frame = GetRevolution()->GetFrame();
}

void RevolutionNode::SetFrame(const Wml::Frame3f& frame)
{
    ReportLeafChange([&] { GetRevolution()->GetFrame() = frame; });
}

// ---- fast quadric point set ----

FastQuadricPointSetNode::FastQuadricPointSetNode(vrkimplicit::FastQuadricPointSet* points)
    : BlobTreeNode(FastQuadricPointSet, points)
{
    Wml::AxisAlignedBox3f box;
    if (points) points->FieldBounds(box);
    // Without a point set, or with empty bounds, the frame starts at the world origin; otherwise
    // it starts at the centre of the field bounds.
    m_frame = Wml::Frame3f(box.IsEmpty() ? Wml::Vector3f::ZERO : box.Center());
}

vrkimplicit::FastQuadricPointSet* FastQuadricPointSetNode::GetPointSet() const
{
    return static_cast<vrkimplicit::FastQuadricPointSet*>(m_field);
}

void FastQuadricPointSetNode::GetFrame(Wml::Frame3f& frame)
{
    // Reads the node's own record, not the point set, which SetFrame transforms instead.
    frame = m_frame;
}

void FastQuadricPointSetNode::SetFrame(const Wml::Frame3f& frame)
{
    ReportLeafChange([&] {
        // The points are first taken back with the inverse of the frame they were placed with and
        // then placed with the new one, so frames do not compound; m_frame is overwritten only
        // after the inverse has used it.
        GetPointSet()->ApplyFrameInverse(m_frame);
        GetPointSet()->ApplyFrame(frame);
        m_frame = frame;
    });
}

// ---- cylinder ----

CylinderNode::CylinderNode(vrkimplicit::Cylinder* cylinder) : BlobTreeNode(Cylinder, cylinder) {}
vrkimplicit::Cylinder* CylinderNode::GetCylinder() const { return static_cast<vrkimplicit::Cylinder*>(m_field); }

void CylinderNode::GetFrame(Wml::Frame3f& frame)
{
    frame = GetCylinder()->GetFrame();
}

void CylinderNode::SetFrame(const Wml::Frame3f& frame)
{
    ReportLeafChange([&] { GetCylinder()->SetFrame(frame); });
}

// ---- curve sweep ----

CurveSweepNode::CurveSweepNode(vrkimplicit::CurveSweep* sweep) : BlobTreeNode(CurveSweep, sweep) {}
vrkimplicit::CurveSweep* CurveSweepNode::GetSweep() const { return static_cast<vrkimplicit::CurveSweep*>(m_field); }

void CurveSweepNode::GetFrame(Wml::Frame3f& frame)
{
    frame = GetSweep()->GetFrame();
}

void CurveSweepNode::SetFrame(const Wml::Frame3f& frame)
{
    ReportLeafChange([&] { GetSweep()->SetFrame(frame); });
}

// ---- Bezier curve ----

BezierCurveNode::BezierCurveNode(vrkimplicit::BezierCurve* curve) : BlobTreeNode(BezierCurve, curve) {}
vrkimplicit::BezierCurve* BezierCurveNode::GetCurve() const { return static_cast<vrkimplicit::BezierCurve*>(m_field); }

void BezierCurveNode::GetFrame(Wml::Frame3f& frame)
{
    frame = GetCurve()->GetFrame();
}

void BezierCurveNode::SetFrame(const Wml::Frame3f& frame)
{
    ReportLeafChange([&] { GetCurve()->SetFrame(frame); });
}

float BezierCurveNode::GetRadius() const
{
    return GetCurve()->GetRadius();
}

void BezierCurveNode::SetRadius(float radius)
{
    GetCurve()->SetRadius(radius);
}

// ---- interpolating linear sweep ----

InterpolatingLinearSweepNode::InterpolatingLinearSweepNode(vrkimplicit::InterpolatingLinearSweep* sweep)
    : BlobTreeNode(InterpolatingLinearSweep, sweep)
{
}

vrkimplicit::InterpolatingLinearSweep* InterpolatingLinearSweepNode::GetSweep() const
{
    return static_cast<vrkimplicit::InterpolatingLinearSweep*>(m_field);
}

void InterpolatingLinearSweepNode::GetFrame(Wml::Frame3f& frame)
{
    frame = GetSweep()->GetFrame();
}

void InterpolatingLinearSweepNode::SetFrame(const Wml::Frame3f& frame)
{
    ReportLeafChange([&] { GetSweep()->GetFrame() = frame; });
}

float InterpolatingLinearSweepNode::GetSlicePosition(unsigned int i) const
{
    return GetSweep()->GetSlicePosition(i);
}

void InterpolatingLinearSweepNode::GetSliceOffset(unsigned int i, float& x, float& y) const
{
    x = GetSweep()->GetSliceXOffset(i);
    y = GetSweep()->GetSliceYOffset(i);
}

void InterpolatingLinearSweepNode::SetSlicePosition(unsigned int i, float position, float xOffset, float yOffset)
{
    // Position and both offsets of slice i change in one edit and one report.
    ReportLeafChange([&] { GetSweep()->SetSlicePosition(i, position, xOffset, yOffset); });
}

vrkimplicit::InterpolatingLinearSweep::BlendMode InterpolatingLinearSweepNode::GetBlendMode() const
{
    return GetSweep()->GetBlendMode();
}

void InterpolatingLinearSweepNode::SetBlendMode(vrkimplicit::InterpolatingLinearSweep::BlendMode mode)
{
    ReportLeafChange([&] { GetSweep()->SetBlendMode(mode); });
}

// ---- polyline ----

PolyLineNode::PolyLineNode(vrkimplicit::PolyLinePrimitive* polyLine) : BlobTreeNode(PolyLine, polyLine) {}
vrkimplicit::PolyLinePrimitive* PolyLineNode::GetPolyLine() const
{
    return static_cast<vrkimplicit::PolyLinePrimitive*>(m_field);
}

void PolyLineNode::GetFrame(Wml::Frame3f& frame)
{
    frame = GetPolyLine()->GetFrame();
}

void PolyLineNode::SetFrame(const Wml::Frame3f& frame)
{
    ReportLeafChange([&] { GetPolyLine()->SetFrame(frame); });
}

float PolyLineNode::GetRadius() const
{
    return GetPolyLine()->GetRadius();
}

void PolyLineNode::SetRadius(float radius)
{
    ReportLeafChange([&] { GetPolyLine()->SetRadius(radius); });
}

float PolyLineNode::GetTaper() const
{
    return GetPolyLine()->GetTaper();
}

void PolyLineNode::SetTaper(float taper)
{
    ReportLeafChange([&] { GetPolyLine()->SetTaper(taper); });
}

}  // namespace vrkbt
