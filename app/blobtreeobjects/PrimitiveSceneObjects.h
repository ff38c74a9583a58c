// Scene objects of the BlobTree's leaf nodes. Each owns its node and field; the sweeps and the
// revolution also share ownership of their 2D templates (two objects may use one template,
// which lives as long as the last of them).
#pragma once
#include <memory>
#include <vector>

#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "vrkimplicit/BezierCurve.h"
#include "vrkimplicit/CurveSweep.h"
#include "vrkimplicit/Cylinder.h"
#include "vrkimplicit/DiscreteLinearSweep.h"
#include "vrkimplicit/DiscreteRevolution.h"
#include "vrkimplicit/InterpolatingLinearSweep.h"
#include "vrkimplicit/Point.h"
#include "vrkimplicit/PolyLinePrimitive.h"

namespace vrkui_bt {

// A point has no orientation: no "X", "Y", "Z", and Rotate does nothing.
class PointSceneObject : public BlobTreeNodeSceneObject {
public:
    PointSceneObject(vrkbt::PointNode* node, vrkimplicit::Point* point);
    const char* GetTypeName() const override { return "Point"; }
    void InitializeParameters() override;
    void Rotate(const Wml::Matrix3f&) override {}
    vrkbt::PointNode* GetPointNode() const { return NodeAs<vrkbt::PointNode>(); }
};

// Records keep the vertices ("PolyLineNumPoints", "PolyLinePoints", in the node's frame).
class PolyLineSceneObject : public BlobTreeNodeSceneObject {
public:
    PolyLineSceneObject(vrkbt::PolyLineNode* node, vrkimplicit::PolyLinePrimitive* polyLine);
    const char* GetTypeName() const override { return "PolyLine"; }
    void InitializeParameters() override;
    vrkbt::PolyLineNode* GetPolyLineNode() const { return NodeAs<vrkbt::PolyLineNode>(); }
    // Replaces the vertices (frame coordinates); false for a non-finite vertex (nothing changes).
    bool SetVertices(const std::vector<Wml::Vector3f>& vertices);

protected:
    bool StoreShape(Wml::SerializerValues& record, TemplateIO& templates) override;
    bool RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates) override;
};

// The cross-section template is a record of its own ("FieldID", old format "2DFieldID");
// the records also keep "SweepMode", "SweepExtension" and "SweepValue".
class CappedLinearSweepSceneObject : public BlobTreeNodeSceneObject {
public:
    CappedLinearSweepSceneObject(vrkbt::CappedLinearSweepNode* node, vrkimplicit::DiscreteLinearSweep* sweep);
    const char* GetTypeName() const override { return "CappedLinearSweep"; }
    void InitializeParameters() override;
    vrkbt::CappedLinearSweepNode* GetSweepNode() const { return NodeAs<vrkbt::CappedLinearSweepNode>(); }
    vrkimplicit::DiscreteLinearSweep* GetSweep() const { return FieldAs<vrkimplicit::DiscreteLinearSweep>(); }
    void SetSweepTemplate(TemplatePtr field);
    const TemplatePtr& GetSweepTemplate() const { return m_template; }

protected:
    bool StoreShape(Wml::SerializerValues& record, TemplateIO& templates) override;
    bool RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates) override;

private:
    TemplatePtr m_template;
};

// The profile template is a record of its own, as for the capped linear sweep.
class RevolutionSceneObject : public BlobTreeNodeSceneObject {
public:
    RevolutionSceneObject(vrkbt::RevolutionNode* node, vrkimplicit::DiscreteRevolution* revolution);
    const char* GetTypeName() const override { return "Revolution"; }
    void InitializeParameters() override;
    vrkimplicit::DiscreteRevolution* GetRevolution() const { return FieldAs<vrkimplicit::DiscreteRevolution>(); }
    void SetProfile(TemplatePtr field);
    const TemplatePtr& GetProfile() const { return m_template; }

protected:
    bool StoreShape(Wml::SerializerValues& record, TemplateIO& templates) override;
    bool RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates) override;

private:
    TemplatePtr m_template;
};

class CylinderSceneObject : public BlobTreeNodeSceneObject {
public:
    CylinderSceneObject(vrkbt::CylinderNode* node, vrkimplicit::Cylinder* cylinder);
    const char* GetTypeName() const override { return "Cylinder"; }
    void InitializeParameters() override;
    vrkimplicit::Cylinder* GetCylinder() const { return FieldAs<vrkimplicit::Cylinder>(); }
};

// Cubic (code 41) or quadratic (42). One handle per control point, made at construction.
// Records keep "ControlPoints", "SweepMode", "SweepValue" and the template ("FieldID" /
// "2DFieldID") when there is one.
class CurveSweepSceneObject : public BlobTreeNodeSceneObject {
public:
    CurveSweepSceneObject(int typeCode, vrkbt::CurveSweepNode* node, vrkimplicit::CurveSweep* sweep);
    const char* GetTypeName() const override { return "CurveSweep"; }
    void InitializeParameters() override;
    vrkimplicit::CurveSweep* GetSweep() const { return FieldAs<vrkimplicit::CurveSweep>(); }
    void SetSweepTemplate(TemplatePtr field);
    const TemplatePtr& GetSweepTemplate() const { return m_template; }
    // A control point in world coordinates, and setting one (reported to the tree).
    Wml::Vector3f GetControlPointWorld(unsigned int i);
    void SetControlPointWorld(unsigned int i, const Wml::Vector3f& p);

protected:
    bool StoreShape(Wml::SerializerValues& record, TemplateIO& templates) override;
    bool RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates) override;

private:
    TemplatePtr m_template;
};

// One handle per control point. Records keep "ControlPoints".
class BezierCurveSceneObject : public BlobTreeNodeSceneObject {
public:
    BezierCurveSceneObject(vrkbt::BezierCurveNode* node, vrkimplicit::BezierCurve* curve);
    const char* GetTypeName() const override { return "BezierCurve"; }
    void InitializeParameters() override;
    vrkbt::BezierCurveNode* GetCurveNode() const { return NodeAs<vrkbt::BezierCurveNode>(); }
    vrkimplicit::BezierCurve* GetCurve() const { return FieldAs<vrkimplicit::BezierCurve>(); }
    Wml::Vector3f GetControlPointWorld(unsigned int i);
    void SetControlPointWorld(unsigned int i, const Wml::Vector3f& p);

protected:
    bool StoreShape(Wml::SerializerValues& record, TemplateIO& templates) override;
    bool RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates) override;
};

// Slices of 2D templates along the sweep's Z axis, one handle per slice. Records keep
// "NumSlices", "SliceIDs" (each slice's template record), "SlicePostions", "SliceXOffsets"
// and "SliceYOffsets".
class InterpolatingLinearSweepSceneObject : public BlobTreeNodeSceneObject {
public:
    InterpolatingLinearSweepSceneObject(vrkbt::InterpolatingLinearSweepNode* node,
                                        vrkimplicit::InterpolatingLinearSweep* sweep);
    const char* GetTypeName() const override { return "InterpolatingLinearSweep"; }
    void InitializeParameters() override;
    vrkbt::InterpolatingLinearSweepNode* GetSweepNode() const { return NodeAs<vrkbt::InterpolatingLinearSweepNode>(); }
    vrkimplicit::InterpolatingLinearSweep* GetSweep() const { return FieldAs<vrkimplicit::InterpolatingLinearSweep>(); }
    // Appends a slice (reported to the tree); returns its index, or -1 for a null field.
    int AddSlice(TemplatePtr field, float position, float xOffset = 0.0f, float yOffset = 0.0f);
    // Replaces every handle with one per slice.
    void CreateSliceHandles();
    // Where slice i's handle sits (world).
    Wml::Vector3f GetSliceHandlePosition(unsigned int i);
    // Moves slice i's handle by d (world): the position along the frame's Z axis, the offset
    // along its X and Y axes.
    void MoveSliceHandle(unsigned int i, const Wml::Vector3f& d);

protected:
    bool StoreShape(Wml::SerializerValues& record, TemplateIO& templates) override;
    bool RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates) override;

private:
    std::vector<TemplatePtr> m_templates;  // one per slice, in slice order
};

}  // namespace vrkui_bt
