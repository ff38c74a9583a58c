/*
 * Wraps BlobTree operator nodes (blends, set operations, a mirror, warps and a black-box model) as
 * scene objects. Most types only pass a type code and a name to PlainCompositionSceneObject. The
 * rest append their own parameters after the shared ones, change how the node is moved or drawn,
 * or write their shape into a record with StoreShape and read it back with RestoreShape. Each
 * RestoreShape checks every value it reads before the node is changed, so a rejected record leaves
 * the node as it was. Drawing and handle rebuilding take the recursive tree lock while they read
 * the node.
 */
#include "blobtreeobjects/OperatorSceneObjects.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "blobtreeobjects/NodeHandles.h"
#include "blobtreeobjects/NodeParameters.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "wml/SerializerValues.h"

namespace vrkui_bt {

namespace {

using Wml::Vector3f;

// A coordinate that is NaN or infinite in any of the three axes fails the whole point.
bool IsFinite(const Vector3f& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// A point under `key`; absent keeps `point`; wrong type or not finite is false.
bool ReadPoint(const Wml::SerializerValues& record, const char* key, Vector3f& point)
{
    // A missing key is not an error, so records written without this key still restore and keep
    // the caller's current value.
    if (!record.HasValue(key)) return true;
    Vector3f read;
    // The current point is passed as the default, and the result goes into a local. `point` is
    // only overwritten once the read has succeeded and passed the finite check, so any failure
    // leaves it untouched.
    if (!record.GetValue(key, read, point) || !IsFinite(read)) return false;
    point = read;
    return true;
}

}  // namespace

PlainCompositionSceneObject::PlainCompositionSceneObject(int typeCode, const char* typeName,
                                                         vrkbt::CompositionNode* node, vrkimplicit::ScalarField* op)
    : CompositionNodeSceneObject(typeCode, node, op), m_typeName(typeName)
{
}

// The order is fixed: the base parameters, then "X", "Y", "Z". Subclasses call this first and then
// append their own, so their parameters always come after the coordinates.
void PlainCompositionSceneObject::InitializeParameters()
{
    CompositionNodeSceneObject::InitializeParameters();
    AddCoordinateParameters();
}

SumBlendSceneObject::SumBlendSceneObject(vrkbt::SumBlendNode* node, vrkimplicit::SumBlend* op)
    : PlainCompositionSceneObject(SO_SumBlend, "SumBlend", node, op)
{
}
MinMaxUnionSceneObject::MinMaxUnionSceneObject(vrkbt::MinMaxUnionNode* node, vrkimplicit::MinMaxUnion* op)
    : PlainCompositionSceneObject(SO_MinMaxUnion, "MinMaxUnion", node, op)
{
}
MinMaxIntersectionSceneObject::MinMaxIntersectionSceneObject(vrkbt::MinMaxIntersectionNode* node,
                                                             vrkimplicit::MinMaxIntersection* op)
    : PlainCompositionSceneObject(SO_MinMaxIntersection, "MinMaxIntersection", node, op)
{
}
MinMaxDifferenceSceneObject::MinMaxDifferenceSceneObject(vrkbt::MinMaxDifferenceNode* node,
                                                         vrkimplicit::MinMaxDifference* op)
    : PlainCompositionSceneObject(SO_MinMaxDifference, "MinMaxDifference", node, op)
{
}
BartheSharpUnionSceneObject::BartheSharpUnionSceneObject(vrkbt::BartheSharpUnionNode* node,
                                                         vrkimplicit::BartheSharpUnion* op)
    : PlainCompositionSceneObject(SO_BartheSharpUnion, "BartheSharpUnion", node, op)
{
}
BartheSharpIntersectionSceneObject::BartheSharpIntersectionSceneObject(vrkbt::BartheSharpIntersectionNode* node,
                                                                       vrkimplicit::BartheSharpIntersection* op)
    : PlainCompositionSceneObject(SO_BartheSharpIntersection, "BartheSharpIntersection", node, op)
{
}
BartheSharpDifferenceSceneObject::BartheSharpDifferenceSceneObject(vrkbt::BartheSharpDifferenceNode* node,
                                                                   vrkimplicit::BartheSharpDifference* op)
    : PlainCompositionSceneObject(SO_BartheSharpDifference, "BartheSharpDifference", node, op)
{
}
MultiSweepSceneObject::MultiSweepSceneObject(vrkbt::MultiSweepNode* node, vrkimplicit::MultiSweep* op)
    : PlainCompositionSceneObject(SO_StoredMultiSweep, "MultiSweep", node, op)
{
}

// ---- parameterised operators ----

RicciBlendSceneObject::RicciBlendSceneObject(vrkbt::RicciBlendNode* node, vrkimplicit::RicciBlend* op)
    : PlainCompositionSceneObject(SO_RicciBlend, "RicciBlend", node, op)
{
}

void RicciBlendSceneObject::InitializeParameters()
{
    PlainCompositionSceneObject::InitializeParameters();
    // The power parameter is added after the shared and coordinate parameters.
    AddParameter(new RicciBlendParameter_Power(this));
}

BartheSmoothDifferenceSceneObject::BartheSmoothDifferenceSceneObject(vrkbt::BartheSmoothDifferenceNode* node,
                                                                     vrkimplicit::BartheSmoothDifference* op)
    : PlainCompositionSceneObject(SO_BartheSmoothDifference, "BartheSmoothDifference", node, op)
{
}

void BartheSmoothDifferenceSceneObject::InitializeParameters()
{
    PlainCompositionSceneObject::InitializeParameters();
    AddParameter(new BartheSmoothDiffParameter_Sharpness(this));
}

// ---- mirror ----

MirrorSceneObject::MirrorSceneObject(vrkbt::MirrorNode* node, vrkimplicit::Mirror* op)
    : PlainCompositionSceneObject(SO_Mirror, "Mirror", node, op)
{
}

// Adds "Blend Power" and then "Sharp Union" after the parameters that every operator shares.
void MirrorSceneObject::InitializeParameters()
{
    PlainCompositionSceneObject::InitializeParameters();
    AddParameter(new MirrorParameter_BlendPower(this));
    AddParameter(new MirrorParameter_Sharp(this));
}

// Only the mirror plane's origin moves; the children are not touched. With relative set, v is
// added to the origin, so origin (1,0,0) and v (0,2,0) give (1,2,0). Without it, the origin is set
// to v.
void MirrorSceneObject::Translate(const Vector3f& v, bool relative)
{
    EditNode([&] {
        Wml::Frame3f plane = GetMirrorNode()->GetMirror()->GetPlane();
        plane.SetOrigin(relative ? plane.Origin() + v : v);
        GetMirrorNode()->SetPlane(plane);
    });
}

void MirrorSceneObject::Rotate(const Wml::Matrix3f& m)
{
    EditNode([&] {
        // The plane is read, rotated and written back as a copy inside the edit, so the node only
        // ever receives a complete frame.
        Wml::Frame3f plane = GetMirrorNode()->GetMirror()->GetPlane();
        plane.Rotate(m, true);
        GetMirrorNode()->SetPlane(plane);
    });
}

// The children are drawn first in every case. The plane overlay is drawn only when the object is
// both active and highlighted.
void MirrorSceneObject::Render(bool highlighted)
{
    PlainCompositionSceneObject::Render(highlighted);
    if (IsInactive() || !highlighted) return;
    Wml::Frame3f plane;
    Wml::AxisAlignedBox3f bounds;
    {
        // The plane and the field bounds are copied under one lock, so the square is sized from
        // values that belong together.
        std::lock_guard<boost::recursive_mutex> guard(GetTreeLock());
        plane = GetMirrorNode()->GetMirror()->GetPlane();
        GetMirrorNode()->FieldBounds(bounds);
    }
    // A square as wide as the bounds' diagonal, centred where the plane meets them.
    float half = 1.0f;
    Vector3f center = plane.Origin();
    // Empty bounds leave a square of half-width 1 at the plane's origin. Worked example: bounds
    // (0,0,0)–(2,2,1) have extent (2,2,1) with length 3, so half becomes 1.5 and the square is 3
    // wide. Half is never less than 1, so tiny bounds still get a visible square.
    if (!bounds.IsEmpty()) {
        const Vector3f mid((bounds.Min[0] + bounds.Max[0]) * 0.5f, (bounds.Min[1] + bounds.Max[1]) * 0.5f,
                           (bounds.Min[2] + bounds.Max[2]) * 0.5f);
        const Vector3f extent(bounds.Max[0] - bounds.Min[0], bounds.Max[1] - bounds.Min[1], bounds.Max[2] - bounds.Min[2]);
        half = std::max(half, 0.5f * extent.Length());
        // The bounds' midpoint is moved along the mirror normal by the amount that Side returns
        // for it, which places the square's centre on the plane near the children.
        center = mid - GetMirrorNode()->GetMirror()->Side(mid) * GetMirrorNode()->GetMirror()->GetNormal();
    }
    const Vector3f x = plane.X() * half, y = plane.Y() * half;
    // The attributes changed below (enables, blend function, depth mask and current colour) are
    // saved here and restored by glPopAttrib. The rest of the scene therefore draws with its own
    // state.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With depth writes off, the translucent square does not block geometry drawn after it.
    glDepthMask(GL_FALSE);
    glColor4f(0.3f, 0.6f, 1.0f, 0.25f);
    glBegin(GL_QUADS);
    // The same four corners are used for the fill and the outline, in order around the square.
    for (const Vector3f& c : {center - x - y, center + x - y, center + x + y, center - x + y}) glVertex3f(c.X(), c.Y(), c.Z());
    glEnd();
    glColor4f(0.3f, 0.6f, 1.0f, 0.8f);
    glBegin(GL_LINE_LOOP);
    for (const Vector3f& c : {center - x - y, center + x - y, center + x + y, center - x + y}) glVertex3f(c.X(), c.Y(), c.Z());
    glEnd();
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

bool MirrorSceneObject::StoreShape(Wml::SerializerValues& record, TemplateIO&)
{
    return record.SetValue("MirrorPlane", GetMirrorNode()->GetMirror()->GetPlane());
}

bool MirrorSceneObject::RestoreShape(const Wml::SerializerValues& record, TemplateIO&)
{
    // A record without "MirrorPlane" restores to success and keeps the current plane.
    if (!record.HasValue("MirrorPlane")) return true;
    Wml::Frame3f plane;
    if (!record.GetValue("MirrorPlane", plane, plane)) return false;
    const Vector3f z = plane.Z();
    // The plane is rejected if its origin or normal is not finite, or if the normal has zero
    // length. The `!(> 0)` form also rejects a NaN length.
    if (!IsFinite(plane.Origin()) || !IsFinite(z) || !(z.Length() > 0.0f)) return false;
    EditNode([&] { GetMirrorNode()->SetPlane(plane); });
    return true;
}

// ---- linear sweep warp ----

LinearSweepWarpSceneObject::LinearSweepWarpSceneObject(vrkbt::LinearSweepWarpNode* node,
                                                       vrkimplicit::LinearSweepWarp* op)
    : PlainCompositionSceneObject(SO_LinearSweepWarp, "LinearSweepWarp", node, op)
{
}

void LinearSweepWarpSceneObject::InitializeParameters()
{
    PlainCompositionSceneObject::InitializeParameters();
    AddParameter(new LinearSweepWarpParameter_Radius(this));
    AddParameter(new LinearSweepWarpParameter_Smoothing(this));
}

bool LinearSweepWarpSceneObject::StoreShape(Wml::SerializerValues& record, TemplateIO&)
{
    // Both keys are written even if the first write fails; the result is false if either failed.
    bool ok = record.SetValue("WarpCenter", GetWarpNode()->GetWarpCenter());
    return record.SetValue("WarpVector", GetWarpNode()->GetWarpVector()) && ok;
}

bool LinearSweepWarpSceneObject::RestoreShape(const Wml::SerializerValues& record, TemplateIO&)
{
    vrkbt::LinearSweepWarpNode* node = GetWarpNode();
    // Current values act as defaults, so either key may be absent. Both are checked before the
    // edit, so if one is bad neither is applied.
    Vector3f center = node->GetWarpCenter(), vector = node->GetWarpVector();
    if (!ReadPoint(record, "WarpCenter", center) || !ReadPoint(record, "WarpVector", vector)) return false;
    EditNode([&] {
        // The existing radius is passed back, so a restore moves only the centre and keeps the
        // radius.
        node->SetWarpBounds(center, node->GetWarpRadius());
        node->SetWarpVector(vector);
    });
    return true;
}

// ---- variational warps ----

WarpPointsSceneObject::WarpPointsSceneObject(int typeCode, const char* typeName, vrkbt::VariationalWarpNode* node,
                                             vrkimplicit::VariationalWarp* op)
    : PlainCompositionSceneObject(typeCode, typeName, node, op)
{
}

bool WarpPointsSceneObject::GetWarpPoint(unsigned int i, Vector3f& from, Vector3f& to)
{
    return ReadLocked([&] {
        const vrkimplicit::WarpPointSet& points = GetWarpNode()->GetWarpPointSet();
        // An index past the end returns false without writing either output.
        if (i >= points.GetNumPoints()) return false;
        from = points.GetFromPoint(i);
        to = points.GetToPoint(i);
        return true;
    });
}

void WarpPointsSceneObject::SetWarpPoint(unsigned int i, const Vector3f& from, const Vector3f& to)
{
    // Non-finite input is dropped without any sign to the caller. An index past the end is checked
    // inside the edit and changes nothing.
    if (!IsFinite(from) || !IsFinite(to)) return;
    EditNode([&] {
        if (i < GetWarpNode()->GetWarpPointSet().GetNumPoints()) GetWarpNode()->SetWarpPointSetPoint(i, from, to);
    });
}

bool WarpPointsSceneObject::SetWarpPoints(const std::vector<Vector3f>& from, const std::vector<Vector3f>& to)
{
    // Worked example: 3 from-points and 2 to-points return false at once.
    if (from.size() != to.size()) return false;
    vrkimplicit::WarpPointSet points;
    // The new set is built in full before the node is touched. A non-finite pair part-way through
    // returns false with the node unchanged, and empty lists give an empty set.
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (!IsFinite(from[i]) || !IsFinite(to[i])) return false;
        points.AddPoint(from[i], to[i]);
    }
    EditNode([&] { GetWarpNode()->SetWarpPointSet(points); });
    // Runs only after a successful replacement; VariationalWarpSceneObject rebuilds its handles
    // here.
    OnWarpPointsReplaced();
    return true;
}

bool WarpPointsSceneObject::StoreShape(Wml::SerializerValues& record, TemplateIO&)
{
    const vrkimplicit::WarpPointSet& points = GetWarpNode()->GetWarpPointSet();
    std::vector<Vector3f> from, to;
    // The from and to lists are built index by index, so entry i of "WarpFrom" and of "WarpTo"
    // form pair i.
    for (unsigned int i = 0; i < points.GetNumPoints(); ++i) {
        from.push_back(points.GetFromPoint(i));
        to.push_back(points.GetToPoint(i));
    }
    bool ok = record.SetValue("WarpCenter", GetWarpNode()->GetWarpCenter());
    ok = record.SetValue("WarpFrom", from) && ok;
    return record.SetValue("WarpTo", to) && ok;
}

bool WarpPointsSceneObject::RestoreShape(const Wml::SerializerValues& record, TemplateIO&)
{
    vrkbt::VariationalWarpNode* node = GetWarpNode();
    Vector3f center = node->GetWarpCenter();
    if (!ReadPoint(record, "WarpCenter", center)) return false;
    // If either list key is present, both must read and be the same length. A record with only
    // "WarpFrom" is rejected, and a record with neither keeps the current pairs.
    const bool hasPoints = record.HasValue("WarpFrom") || record.HasValue("WarpTo");
    std::vector<Vector3f> from, to;
    if (hasPoints && (!record.GetValue("WarpFrom", from) || !record.GetValue("WarpTo", to) || from.size() != to.size()))
        return false;
    // When there are no lists, both vectors are empty and this check passes at once.
    for (const std::vector<Vector3f>* list : {&from, &to})
        for (const Vector3f& p : *list)
            if (!IsFinite(p)) return false;
    EditNode([&] { node->SetWarpBounds(center, node->GetWarpRadius()); });
    // SetWarpPoints checks the lists again, but they have already passed here, so it only fails
    // for reasons of its own.
    return !hasPoints || SetWarpPoints(from, to);
}

VariationalWarpSceneObject::VariationalWarpSceneObject(vrkbt::VariationalWarpNode* node,
                                                       vrkimplicit::VariationalWarp* op)
    : WarpPointsSceneObject(SO_VariationalWarp, "VariationalWarp", node, op)
{
}

void VariationalWarpSceneObject::InitializeParameters()
{
    // WarpPointsSceneObject adds no parameters, so the chain goes straight to the shared and
    // coordinate ones.
    PlainCompositionSceneObject::InitializeParameters();
    AddParameter(new VariationalWarpParameter_Radius(this));
    AddParameter(new VariationalWarpParameter_Smoothing(this));
}

void VariationalWarpSceneObject::CreateWarpHandles()
{
    // The lock is held across both the delete and the count, so the handles match the number of
    // pairs in the set. One handle with index i is made per pair.
    std::lock_guard<boost::recursive_mutex> guard(GetTreeLock());
    DeleteHandles();
    for (unsigned int i = 0; i < GetWarpNode()->GetWarpPointSet().GetNumPoints(); ++i)
        AddHandle(new VariationalWarp_ControlPointTarget(this, i));
}

VariationalDisplacementMapSceneObject::VariationalDisplacementMapSceneObject(vrkbt::VariationalWarpNode* node,
                                                                             vrkimplicit::VariationalWarp* op)
    : WarpPointsSceneObject(SO_DisplacementMap, "DisplacementMap", node, op)
{
}

void VariationalDisplacementMapSceneObject::InitializeParameters()
{
    PlainCompositionSceneObject::InitializeParameters();
    AddParameter(new VariationalDisplacementMapParameter_Radius(this));
    AddParameter(new VariationalDisplacementMapParameter_Smoothing(this));
}

// ---- black box ----

BlackBoxSceneObject::BlackBoxSceneObject(vrkbt::BlackBoxCachingNode* node, vrkimplicit::SumBlend* model,
                                         std::vector<vrkbt::FastQuadricPointSetNode*> parts)
    : BlobTreeNodeSceneObject(SO_BlackBox, node, model), m_parts(std::move(parts))
{
}

BlackBoxSceneObject::~BlackBoxSceneObject()
{
    // The node is detached and the parts are freed under the tree lock, so no one else holding the
    // lock sees a half-torn-down model.
    std::lock_guard<boost::recursive_mutex> guard(GetTreeLock());
    DetachNode();
    for (vrkbt::FastQuadricPointSetNode* part : m_parts) {
        // Each part's point set is fetched through the part and deleted before the part itself,
        // since it cannot be reached once the part is gone.
        part->SetParent(nullptr);
        delete part->GetPointSet();
        delete part;
    }
}

void BlackBoxSceneObject::InitializeParameters()
{
    BlobTreeNodeSceneObject::InitializeParameters();
    // Only the shared and coordinate parameters; the black box adds none of its own.
    AddCoordinateParameters();
}

}  // namespace vrkui_bt
