/*
 * Wraps the BlobTree primitive nodes (points, polylines, sweeps, revolutions, cylinders and
 * curves) as scene objects. Each type's InitializeParameters appends its own parameters after the
 * shared and coordinate ones. StoreShape writes the shape into a record, and RestoreShape reads it
 * back through helpers that check each value before any field is edited. Shapes built from 2D
 * templates store a template id through TemplateIO, and on restore they look the id up again. The
 * object holds each TemplatePtr in m_template or m_templates next to the raw pointer handed to the
 * field. Control-point and slice handles are made per index.
 */
#include "blobtreeobjects/PrimitiveSceneObjects.h"

#include <cmath>

#include "blobtreeobjects/NodeHandles.h"
#include "blobtreeobjects/NodeParameters.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "wml/SerializerValues.h"

namespace vrkui_bt {

namespace {

using Wml::Vector3f;

// An empty list counts as finite. Any NaN or infinite coordinate fails.
bool AllFinite(const std::vector<Vector3f>& points)
{
    for (const Vector3f& p : points)
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    return true;
}

// An empty list counts as finite.
bool AllFinite(const std::vector<float>& values)
{
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// The template that a record names. Absent key: true with `field` untouched, unless required.
// A key of the wrong type, or one naming no template, is false.
bool FindNamedTemplate(const Wml::SerializerValues& record, TemplateIO& templates, bool required, TemplatePtr& field)
{
    // `required` decides how a missing key is treated. Revolution and capped linear sweep pass
    // true, so a missing template fails; curve sweeps pass false and keep their template.
    if (!record.HasValue(templates.FieldKey())) return !required;
    unsigned int id = 0;
    // The id defaults to 0, and TemplateIO must then find a template under it. An id that Find
    // does not resolve fails without changing `field`.
    if (!record.GetValue(templates.FieldKey(), id, 0u)) return false;
    TemplatePtr found = templates.Find(id);
    if (!found) return false;
    field = std::move(found);
    return true;
}

bool StoreNamedTemplate(Wml::SerializerValues& record, TemplateIO& templates, vrkimplicit::ScalarField2D* field)
{
    // A shape with no template writes no key and still succeeds. An id of 0 from Store is treated
    // as a failed store.
    if (!field) return true;
    const unsigned int id = templates.Store(field);
    return id != 0 && record.SetValue(templates.FieldKey(), id);
}

// A list of points under `key`, which must hold exactly `count` finite points when present.
// Absent: true with `points` untouched.
bool ReadPoints(const Wml::SerializerValues& record, const char* key, std::size_t count, std::vector<Vector3f>& points)
{
    if (!record.HasValue(key)) return true;
    std::vector<Vector3f> read;
    // The list is read into a local, so a wrong count or a non-finite point leaves `points`
    // unchanged. Worked example: a curve with 4 control points rejects a record that lists 3.
    if (!record.GetValue(key, read) || read.size() != count || !AllFinite(read)) return false;
    points = std::move(read);
    return true;
}

// Sweep mode, extension and value, shared by the sweeps that have them (read with the
// current values as defaults). False for a value the sweep would not take.
struct SweepValues {
    int mode;
    float extension;
    float value;
    bool Read(const Wml::SerializerValues& record)
    {
        // Failed reads are ignored, so each field keeps the value it was built with. Only the
        // final range check can reject the record.
        record.GetValue("SweepMode", mode, mode);
        record.GetValue("SweepExtension", extension, extension);
        record.GetValue("SweepValue", value, value);
        // Worked example: a record with SweepMode 3 fails even if the other values are fine.
        // Extension and value must both be finite.
        return (mode == 1 || mode == 2) && std::isfinite(extension) && std::isfinite(value);
    }
};

}  // namespace

// ---- Point ----

PointSceneObject::PointSceneObject(vrkbt::PointNode* node, vrkimplicit::Point* point)
    : BlobTreeNodeSceneObject(SO_Point, node, point)
{
}

void PointSceneObject::InitializeParameters()
{
    BlobTreeNodeSceneObject::InitializeParameters();
    AddParameter(new PointParameter_Size(this));
}

// ---- PolyLine ----

PolyLineSceneObject::PolyLineSceneObject(vrkbt::PolyLineNode* node, vrkimplicit::PolyLinePrimitive* polyLine)
    : BlobTreeNodeSceneObject(SO_PolyLine, node, polyLine)
{
}

void PolyLineSceneObject::InitializeParameters()
{
    BlobTreeNodeSceneObject::InitializeParameters();
    AddCoordinateParameters();
    AddParameter(new PolyLineParameter_Radius(this));
    AddParameter(new PolyLineParameter_Taper(this));
}

bool PolyLineSceneObject::SetVertices(const std::vector<Vector3f>& vertices)
{
    // The check comes before the edit, so bad input leaves the old vertices in place. An empty
    // list passes and clears the line.
    if (!AllFinite(vertices)) return false;
    EditField([&] {
        vrkimplicit::PolyLinePrimitive* line = GetPolyLineNode()->GetPolyLine();
        line->ClearVertices();
        for (const Vector3f& v : vertices) line->AppendVertex(v);
    });
    return true;
}

bool PolyLineSceneObject::StoreShape(Wml::SerializerValues& record, TemplateIO&)
{
    const std::vector<Vector3f>& vertices = GetPolyLineNode()->GetPolyLine()->GetVertices();
    // The count is stored next to the list so that a restore can check one against the other; both
    // keys are always written.
    bool ok = record.SetValue("PolyLineNumPoints", static_cast<unsigned int>(vertices.size()));
    return record.SetValue("PolyLinePoints", vertices) && ok;
}

bool PolyLineSceneObject::RestoreShape(const Wml::SerializerValues& record, TemplateIO&)
{
    // A record with neither key keeps the current vertices.
    if (!record.HasValue("PolyLinePoints") && !record.HasValue("PolyLineNumPoints")) return true;
    unsigned int count = 0;
    std::size_t listed = 0;
    // The stored count must match the list's length. Worked example: "PolyLineNumPoints" 4 with a
    // 3-point list fails before any points are read.
    if (!record.GetValue("PolyLineNumPoints", count, 0u) || !record.GetListCount("PolyLinePoints", listed) ||
        listed != count)
        return false;
    std::vector<Vector3f> vertices;
    // ReadPoints checks the same count again and that every point is finite; SetVertices then
    // replaces the whole line.
    return ReadPoints(record, "PolyLinePoints", count, vertices) && SetVertices(vertices);
}

// ---- CappedLinearSweep ----

CappedLinearSweepSceneObject::CappedLinearSweepSceneObject(vrkbt::CappedLinearSweepNode* node,
                                                           vrkimplicit::DiscreteLinearSweep* sweep)
    : BlobTreeNodeSceneObject(SO_CappedLinearSweep, node, sweep)
{
}

void CappedLinearSweepSceneObject::InitializeParameters()
{
    BlobTreeNodeSceneObject::InitializeParameters();
    AddCoordinateParameters();
    AddParameter(new LinearSweepParameter_Length(this));
    AddParameter(new LinearSweepParameter_Radius(this));
    AddParameter(new LinearSweepParameter_FalloffLength(this));
    AddParameter(new LinearSweepParameter_CapStyle(this));
    AddParameter(new LinearSweepParameter_EndcapBlendAngle(this));
}

void CappedLinearSweepSceneObject::SetSweepTemplate(TemplatePtr field)
{
    // The template goes to the node inside EditNode, and the object keeps the TemplatePtr after
    // that.
    EditNode([&] { GetSweepNode()->SetSweepTemplate(field.get()); });
    m_template = std::move(field);
}

bool CappedLinearSweepSceneObject::StoreShape(Wml::SerializerValues& record, TemplateIO& templates)
{
    vrkimplicit::DiscreteLinearSweep* sweep = GetSweep();
    // Every key is attempted, and a failed template store makes the result false.
    bool ok = StoreNamedTemplate(record, templates, sweep->GetSweepTemplate());
    ok = record.SetValue("SweepMode", sweep->GetSweepMode()) && ok;
    ok = record.SetValue("SweepExtension", sweep->GetExtension()) && ok;
    return record.SetValue("SweepValue", sweep->GetValue()) && ok;
}

bool CappedLinearSweepSceneObject::RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates)
{
    vrkimplicit::DiscreteLinearSweep* sweep = GetSweep();
    TemplatePtr field;
    // The current mode, extension and value are the defaults for any key the record lacks.
    SweepValues values{sweep->GetSweepMode(), sweep->GetExtension(), sweep->GetValue()};
    // The template is required here. It and all three sweep values are checked before the edit, so
    // a failed restore changes nothing.
    if (!FindNamedTemplate(record, templates, true, field) || !values.Read(record)) return false;
    EditField([&] {
        sweep->SetSweepTemplate(field.get());
        sweep->SetSweepMode(values.mode);
        sweep->SetExtension(values.extension);
        sweep->SetValue(values.value);
    });
    // The stored pointer is replaced only after the field points at the new template.
    m_template = std::move(field);
    return true;
}

// ---- Revolution ----

RevolutionSceneObject::RevolutionSceneObject(vrkbt::RevolutionNode* node, vrkimplicit::DiscreteRevolution* revolution)
    : BlobTreeNodeSceneObject(SO_Revolution, node, revolution)
{
}

void RevolutionSceneObject::InitializeParameters()
{
    BlobTreeNodeSceneObject::InitializeParameters();
    AddCoordinateParameters();
    AddParameter(new RevolutionParameter_EvalMode(this));
    AddParameter(new RevolutionParameter_Radius(this));
}

void RevolutionSceneObject::SetProfile(TemplatePtr field)
{
    EditField([&] { GetRevolution()->SetProfile(field.get()); });
    m_template = std::move(field);
}

bool RevolutionSceneObject::StoreShape(Wml::SerializerValues& record, TemplateIO& templates)
{
    return StoreNamedTemplate(record, templates, GetRevolution()->GetProfile());
}

bool RevolutionSceneObject::RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates)
{
    TemplatePtr field;
    // The profile template is required; without it the revolution is left unchanged.
    if (!FindNamedTemplate(record, templates, true, field)) return false;
    SetProfile(std::move(field));
    return true;
}

// ---- Cylinder ----

CylinderSceneObject::CylinderSceneObject(vrkbt::CylinderNode* node, vrkimplicit::Cylinder* cylinder)
    : BlobTreeNodeSceneObject(SO_Cylinder, node, cylinder)
{
}

void CylinderSceneObject::InitializeParameters()
{
    BlobTreeNodeSceneObject::InitializeParameters();
    AddCoordinateParameters();
    AddParameter(new CylinderParameter_Length(this));
    AddParameter(new CylinderParameter_Radius(this));
}

// ---- CurveSweep ----

CurveSweepSceneObject::CurveSweepSceneObject(int typeCode, vrkbt::CurveSweepNode* node, vrkimplicit::CurveSweep* sweep)
    : BlobTreeNodeSceneObject(typeCode, node, sweep)
{
    // One handle per control point is made once, at construction. RestoreShape requires the same
    // count, so the handles stay in step.
    for (unsigned int i = 0; i < sweep->GetNumControlPoints(); ++i)
        AddHandle(new CurveSweep_ControlPointTarget(this, i));
}

void CurveSweepSceneObject::InitializeParameters()
{
    BlobTreeNodeSceneObject::InitializeParameters();
    AddCoordinateParameters();
    AddParameter(new CurveSweepParameter_Radius(this));
    AddParameter(new CurveSweepParameter_StartRotation(this));
    AddParameter(new CurveSweepParameter_FalloffLength(this));
    AddParameter(new CurveSweepParameter_CapStyle(this));
    AddParameter(new CurveSweepParameter_EndcapBlendAngle(this));
    AddParameter(new CurveSweepParameter_EvaluationMode(this));
}

void CurveSweepSceneObject::SetSweepTemplate(TemplatePtr field)
{
    EditField([&] { GetSweep()->SetSweepTemplate(field.get()); });
    m_template = std::move(field);
}

Vector3f CurveSweepSceneObject::GetControlPointWorld(unsigned int i)
{
    // Control points are kept in the sweep's local frame and turned into world coordinates here.
    return ReadLocked([&] { return GetSweep()->GetFrame().ToWorld(GetSweep()->GetControlPoint(i)); });
}

void CurveSweepSceneObject::SetControlPointWorld(unsigned int i, const Vector3f& p)
{
    // The world point is moved into the sweep's frame before it is stored, the inverse of
    // GetControlPointWorld.
    EditField([&] { GetSweep()->SetControlPoint(i, GetSweep()->GetFrame().ToLocal(p)); });
}

bool CurveSweepSceneObject::StoreShape(Wml::SerializerValues& record, TemplateIO& templates)
{
    vrkimplicit::CurveSweep* sweep = GetSweep();
    std::vector<Vector3f> points;
    for (unsigned int i = 0; i < sweep->GetNumControlPoints(); ++i) points.push_back(sweep->GetControlPoint(i));
    bool ok = StoreNamedTemplate(record, templates, sweep->GetSweepTemplate());
    ok = record.SetValue("ControlPoints", points) && ok;
    ok = record.SetValue("SweepMode", sweep->GetSweepMode()) && ok;
    return record.SetValue("SweepValue", sweep->GetValue()) && ok;
}

bool CurveSweepSceneObject::RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates)
{
    vrkimplicit::CurveSweep* sweep = GetSweep();
    // Starting from the held template means that a record without a template id keeps the current
    // one, because the template is optional here.
    TemplatePtr field = m_template;
    std::vector<Vector3f> points;
    // A curve sweep has no extension: 0 only has to pass the finite check, and any
    // "SweepExtension" in the record is read but never applied.
    SweepValues values{sweep->GetSweepMode(), 0.0f, sweep->GetValue()};
    if (!FindNamedTemplate(record, templates, false, field) ||
        !ReadPoints(record, "ControlPoints", sweep->GetNumControlPoints(), points) || !values.Read(record))
        return false;
    EditField([&] {
        sweep->SetSweepTemplate(field.get());
        // A record without "ControlPoints" leaves `points` empty, so no control point changes.
        for (unsigned int i = 0; i < points.size(); ++i) sweep->SetControlPoint(i, points[i]);
        sweep->SetSweepMode(values.mode);
        sweep->SetValue(values.value);
    });
    m_template = std::move(field);
    return true;
}

// ---- BezierCurve ----

BezierCurveSceneObject::BezierCurveSceneObject(vrkbt::BezierCurveNode* node, vrkimplicit::BezierCurve* curve)
    : BlobTreeNodeSceneObject(SO_BezierCurve, node, curve)
{
    // The control-point count is fixed when the object is built, and one handle is made per point.
    for (unsigned int i = 0; i < curve->GetNumControlPoints(); ++i)
        AddHandle(new BezierCurve_ControlPointTarget(this, i));
}

void BezierCurveSceneObject::InitializeParameters()
{
    BlobTreeNodeSceneObject::InitializeParameters();
    AddCoordinateParameters();
    AddParameter(new BezierCurveParameter_Radius(this));
    AddParameter(new BezierCurveParameter_BlendAngle(this));
    AddParameter(new BezierCurveParameter_EvalMode(this));
    AddParameter(new BezierCurveParameter_ApproximationLevel(this));
}

Vector3f BezierCurveSceneObject::GetControlPointWorld(unsigned int i)
{
    return ReadLocked([&] { return GetCurve()->GetFrame().ToWorld(GetCurve()->GetControlPoint(i)); });
}

void BezierCurveSceneObject::SetControlPointWorld(unsigned int i, const Vector3f& p)
{
    EditField([&] { GetCurve()->SetControlPoint(i, GetCurve()->GetFrame().ToLocal(p)); });
}

bool BezierCurveSceneObject::StoreShape(Wml::SerializerValues& record, TemplateIO&)
{
    std::vector<Vector3f> points;
    for (unsigned int i = 0; i < GetCurve()->GetNumControlPoints(); ++i) points.push_back(GetCurve()->GetControlPoint(i));
    return record.SetValue("ControlPoints", points);
}

bool BezierCurveSceneObject::RestoreShape(const Wml::SerializerValues& record, TemplateIO&)
{
    std::vector<Vector3f> points;
    if (!ReadPoints(record, "ControlPoints", GetCurve()->GetNumControlPoints(), points)) return false;
    // A missing "ControlPoints" key leaves the curve unedited.
    if (points.empty()) return true;
    EditField([&] {
        for (unsigned int i = 0; i < points.size(); ++i) GetCurve()->SetControlPoint(i, points[i]);
    });
    return true;
}

// ---- InterpolatingLinearSweep ----

InterpolatingLinearSweepSceneObject::InterpolatingLinearSweepSceneObject(vrkbt::InterpolatingLinearSweepNode* node,
                                                                         vrkimplicit::InterpolatingLinearSweep* sweep)
    : BlobTreeNodeSceneObject(SO_InterpolatingLinearSweep, node, sweep)
{
}

void InterpolatingLinearSweepSceneObject::InitializeParameters()
{
    BlobTreeNodeSceneObject::InitializeParameters();
    AddCoordinateParameters();
    AddParameter(new InterpolatingLinearSweepParameter_Length(this));
    AddParameter(new InterpolatingLinearSweepParameter_Radius(this));
    AddParameter(new InterpolatingLinearSweepParameter_FalloffLength(this));
    AddParameter(new InterpolatingLinearSweepParameter_CapStyle(this));
    AddParameter(new InterpolatingLinearSweepParameter_EndcapBlendAngle(this));
    AddParameter(new InterpolatingLinearSweepParameter_BlendMode(this));
}

int InterpolatingLinearSweepSceneObject::AddSlice(TemplatePtr field, float position, float xOffset, float yOffset)
{
    // A null template is refused with -1. The template is kept only if the sweep accepts the slice
    // with an index of 0 or more.
    if (!field) return -1;
    int index = -1;
    EditField([&] { index = GetSweep()->AddSlice(field.get(), position, xOffset, yOffset); });
    if (index >= 0) m_templates.push_back(std::move(field));
    return index;
}

void InterpolatingLinearSweepSceneObject::CreateSliceHandles()
{
    // The lock covers the delete and the count, so one handle is made per slice that exists at
    // that moment.
    std::lock_guard<boost::recursive_mutex> guard(GetTreeLock());
    DeleteHandles();
    for (unsigned int i = 0; i < GetSweep()->GetNumSlices(); ++i)
        AddHandle(new InterpolatingLinearSweep_SlicePositionTarget(this, i));
}

Vector3f InterpolatingLinearSweepSceneObject::GetSliceHandlePosition(unsigned int i)
{
    return ReadLocked([&] {
        vrkimplicit::InterpolatingLinearSweep* sweep = GetSweep();
        // An index past the end falls back to the sweep frame's origin.
        if (i >= sweep->GetNumSlices()) return sweep->GetFrame().Origin();
        // The slice's anchor in its template: the first outline vertex, or the template's corner.
        Wml::Vector2f anchor(sweep->GetSlice(i)->GetBounds().Min[0], sweep->GetSlice(i)->GetBounds().Min[1]);
        // A slice with polygons uses the first vertex of its first polygon; otherwise it uses the
        // minimum corner of the template's bounds.
        if (sweep->SliceHasPolygons(i)) anchor = sweep->GetSlicePolygons(i).front().front();
        float x, y;
        GetSweepNode()->GetSliceOffset(i, x, y);
        // Worked example: anchor (0.5,-0.2), radius 2, offset (1,0) and slice position 3 give
        // local (2,-0.4,3), which is then taken to world space.
        const Vector3f local(anchor.X() * sweep->GetRadius() + x, anchor.Y() * sweep->GetRadius() + y,
                             sweep->GetSlicePosition(i));
        return sweep->GetFrame().ToWorld(local);
    });
}

void InterpolatingLinearSweepSceneObject::MoveSliceHandle(unsigned int i, const Vector3f& d)
{
    EditNode([&] {
        vrkbt::InterpolatingLinearSweepNode* node = GetSweepNode();
        if (i >= GetSweep()->GetNumSlices()) return;
        const Wml::Frame3f& frame = GetSweep()->GetFrame();
        float x, y;
        node->GetSliceOffset(i, x, y);
        // The world move d is split along the frame's axes. Its Z part shifts the slice position,
        // and its X and Y parts add to the slice offsets. With an identity frame, d=(0.5,0,1)
        // moves the slice 1 along the axis and 0.5 in x.
        node->SetSlicePosition(i, node->GetSlicePosition(i) + d.Dot(frame.Z()), x + d.Dot(frame.X()),
                               y + d.Dot(frame.Y()));
    });
}

bool InterpolatingLinearSweepSceneObject::StoreShape(Wml::SerializerValues& record, TemplateIO& templates)
{
    vrkimplicit::InterpolatingLinearSweep* sweep = GetSweep();
    const unsigned int n = sweep->GetNumSlices();
    std::vector<unsigned int> ids;
    std::vector<float> positions, xOffsets, yOffsets;
    bool ok = true;
    for (unsigned int i = 0; i < n; ++i) {
        const unsigned int id = templates.Store(sweep->GetSlice(i));
        // A template that fails to store makes the result false, but its 0 id is still listed so
        // that the lists stay index-aligned.
        ok = ok && id != 0;
        ids.push_back(id);
        positions.push_back(sweep->GetSlicePosition(i));
        xOffsets.push_back(sweep->GetSliceXOffset(i));
        yOffsets.push_back(sweep->GetSliceYOffset(i));
    }
    ok = record.SetValue("NumSlices", n) && ok;
    ok = record.SetValue("SliceIDs", ids) && ok;
    // "SlicePostions" is the key RestoreShape reads, so both must keep this exact spelling.
    ok = record.SetValue("SlicePostions", positions) && ok;
    ok = record.SetValue("SliceXOffsets", xOffsets) && ok;
    return record.SetValue("SliceYOffsets", yOffsets) && ok;
}

bool InterpolatingLinearSweepSceneObject::RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates)
{
    // A record with neither key keeps the current slices.
    if (!record.HasValue("NumSlices") && !record.HasValue("SliceIDs")) return true;
    unsigned int n = 0;
    std::vector<unsigned int> ids;
    std::vector<float> positions;
    // The count, the ids and the positions are required and must all have n entries; positions
    // must be finite.
    if (!record.GetValue("NumSlices", n, 0u) || !record.GetValue("SliceIDs", ids) ||
        !record.GetValue("SlicePostions", positions) || ids.size() != n || positions.size() != n ||
        !AllFinite(positions))
        return false;
    std::vector<float> xOffsets(n, 0.0f), yOffsets(n, 0.0f);
    // The offset lists are optional and default to all zeros. A list that is present must have n
    // finite entries.
    for (auto [key, list] : {std::pair{"SliceXOffsets", &xOffsets}, std::pair{"SliceYOffsets", &yOffsets}}) {
        if (!record.HasValue(key)) continue;
        if (!record.GetValue(key, *list) || list->size() != n || !AllFinite(*list)) return false;
    }
    std::vector<TemplatePtr> fields;
    // Every id is resolved before ClearSlices, so an unknown id fails with the sweep still intact.
    for (unsigned int id : ids) {
        fields.push_back(templates.Find(id));
        if (!fields.back()) return false;
    }
    EditField([&] {
        GetSweep()->ClearSlices();
        for (unsigned int i = 0; i < n; ++i) GetSweep()->AddSlice(fields[i].get(), positions[i], xOffsets[i], yOffsets[i]);
    });
    // The templates are swapped only after the slices point at the new fields, and then the
    // handles are rebuilt for the new slice count.
    m_templates = std::move(fields);
    CreateSliceHandles();
    return true;
}

}  // namespace vrkui_bt
