/*
 * Presents a mirror operator as a composition node. Edits go to the Mirror held in m_field and are
 * followed by OnNodeModified. When ReadsCache() holds, a point on the negative side of the plane
 * is reflected before the composition is evaluated, so that side repeats the positive one;
 * otherwise points pass through unchanged. Moving or rotating the node moves the plane and the
 * children together, and a change region is reported with its reflection.
 */
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkimplicit/MirrorOperator.h"

namespace vrkbt {

MirrorNode::MirrorNode(vrkimplicit::Mirror* op) : CompositionNode(Mirror, op) {}

vrkimplicit::Mirror* MirrorNode::GetMirror() const
{
    // Unchecked cast: the methods here rely on m_field being the Mirror given to the constructor.
    return static_cast<vrkimplicit::Mirror*>(m_field);
}

void MirrorNode::SetPlane(const Wml::Frame3f& plane)
{
    GetMirror()->SetPlane(plane);
    OnNodeModified();
}

float MirrorNode::GetBlendPower() const
{
    return GetMirror()->GetBlendPower();
}

void MirrorNode::SetBlendPower(float power)
{
    GetMirror()->SetBlendPower(power);
    OnNodeModified();
}

bool MirrorNode::IsSharp() const
{
    return GetMirror()->IsSharp();
}

void MirrorNode::SetSharp(bool sharp)
{
    GetMirror()->SetSharp(sharp);
    OnNodeModified();
}

float MirrorNode::Value(float x, float y, float z)
{
    const vrkimplicit::Mirror* mirror = GetMirror();
    const Wml::Vector3f p(x, y, z);
    // A point on the plane (Side 0) counts as positive and is evaluated as given.
    if (!ReadsCache() || mirror->Side(p) >= 0.0f) return CompositionNode::Value(x, y, z);
    const Wml::Vector3f q = mirror->Reflect(p);
    return CompositionNode::Value(q.X(), q.Y(), q.Z());
}

void MirrorNode::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    const vrkimplicit::Mirror* mirror = GetMirror();
    const Wml::Vector3f p(x, y, z);
    if (!ReadsCache() || mirror->Side(p) >= 0.0f) {
        CompositionNode::Gradient(x, y, z, gx, gy, gz, value);
        return;
    }
    const Wml::Vector3f q = mirror->Reflect(p);
    Wml::Vector3f g;
    CompositionNode::Gradient(q.X(), q.Y(), q.Z(), g.X(), g.Y(), g.Z(), value);
    // The gradient was taken at the reflected point, so it is reflected back; the value needs no
    // such step.
    g = mirror->ReflectDirection(g);
    gx = g.X();
    gy = g.Y();
    gz = g.Z();
}

void MirrorNode::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    if (!ReadsCache()) {
        CompositionNode::ValueBatch(points, values, count);
        return;
    }
    const vrkimplicit::Mirror* mirror = GetMirror();
    vrkimplicit::CompositionOperator::ScratchLease lease;
    vrkimplicit::CompositionOperator::BatchScratch& s = lease.scratch;
    s.Reserve(count);
    // Uses the same side rule as Value, point by point.
    for (std::size_t i = 0; i < count; ++i)
        s.warped[i] = mirror->Side(points[i]) >= 0.0f ? points[i] : mirror->Reflect(points[i]);
    CompositionNode::ValueBatch(s.warped.data(), values, count);
}

void MirrorNode::GetFrame(Wml::Frame3f& frame)
{
    frame = GetMirror()->GetPlane();
}

void MirrorNode::Translate(const Wml::Vector3f& v, bool relative)
{
    Wml::Frame3f plane = GetMirror()->GetPlane();
    // An absolute v is the new plane origin, turned into an offset: origin (1,0,0) and v = (3,0,0)
    // give d = (2,0,0).
    const Wml::Vector3f d = relative ? v : v - plane.Origin();
    plane.Translate(d);
    GetMirror()->SetPlane(plane);
    // The children shift by the same d, so they keep their place relative to the plane.
    MoveRigidly(d);
}

void MirrorNode::Rotate(const Wml::Matrix3f& m)
{
    Wml::Frame3f plane = GetMirror()->GetPlane();
    plane.Rotate(m, true);
    GetMirror()->SetPlane(plane);
    // Children turn about the plane's origin as it is after the plane's own rotation.
    RotateRigidly(m, plane.Origin());
}

void MirrorNode::SelectClosestPrimitive(const Wml::Vector3f& p, BlobTreeNode** node, float& value)
{
    CompositionNode::SelectClosestPrimitive(p, node, value);
    // Also searches at the mirror image of p; this call starts from the node and value the first
    // call left.
    CompositionNode::SelectClosestPrimitive(GetMirror()->Reflect(p), node, value);
}

void MirrorNode::OnChildModified(BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region)
{
    const Wml::AxisAlignedBox3f reflected = GetMirror()->ReflectBox(region);
    // If the reflection maps x to -x, a region with x in [-1, 2] meets its image [-2, 1], so one
    // box [-2, 2] is reported.
    if (region.IsEmpty() || region.Intersects(reflected)) {
        Wml::AxisAlignedBox3f both = region;
        both.Union(reflected);
        CompositionNode::OnChildModified(changed, both);
        return;
    }
    // Two reports: the span between a far region and its reflection did not change.
    CompositionNode::OnChildModified(changed, region);
    CompositionNode::OnChildModified(changed, reflected);
}

}  // namespace vrkbt
