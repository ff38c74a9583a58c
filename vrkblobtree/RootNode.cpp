#include <algorithm>
#include <typeinfo>
#include <vector>

#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/FieldMath.h"

namespace vrkbt {

RootNode::RootNode(vrkimplicit::MinMaxUnion* unionOp) : CompositionNode(Root, unionOp)
{
    // The root is evaluated directly; its cache only keeps its bounds current.
    m_cachingEnabled = false;
}

RootNode::~RootNode()
{
    m_listeners.clear();
}

vrkimplicit::MinMaxUnion* RootNode::GetUnion() const
{
    return dynamic_cast<vrkimplicit::MinMaxUnion*>(m_field);
}

void RootNode::AddListener(RootNodeListener* listener)
{
    if (listener) m_listeners.insert(listener);
}

void RootNode::RemoveListener(RootNodeListener* listener)
{
    m_listeners.erase(listener);
}

float RootNode::PlaneLimit(float d)
{
    const float s = d + 0.45f;
    const float e = 1.0f - s * s;
    return e <= 0.0f ? 0.0f : e * e * e;
}

float RootNode::UnionValue(float x, float y, float z)
{
    // The union's own search for the children at a point costs more than testing the few
    // boxes of a root's children; the result is the same.
    if (ReadsCache() || !m_field || typeid(*m_field) != typeid(vrkimplicit::MinMaxUnion))
        return CompositionNode::Value(x, y, z);
    const auto* u = static_cast<const vrkimplicit::MinMaxUnion*>(m_field);
    float m = 0.0f;
    const Wml::Vector3f p(x, y, z);
    const unsigned n = u->GetNumChildren();
    for (unsigned i = 0; i < n; ++i)
        if (vrkimplicit::fieldmath::InBox(u->GetChildBounds(i), p)) m = std::max(m, u->GetChild(i)->Value(x, y, z));
    return m;
}

float RootNode::Value(float x, float y, float z)
{
    const float v = UnionValue(x, y, z);
    if (!m_cuttingPlaneEnabled) return v;
    const float d = m_cuttingPlane.Z().Dot(Wml::Vector3f(x, y, z) - m_cuttingPlane.Origin());
    if (d <= 0.0f) return v;
    const float limit = PlaneLimit(d);
    return limit <= 0.0f ? 0.0f : std::min(v, limit);
}

void RootNode::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    float v = 0.0f;
    CompositionNode::Gradient(x, y, z, gx, gy, gz, &v);
    if (m_cuttingPlaneEnabled) {
        const Wml::Vector3f n = m_cuttingPlane.Z();
        const float d = n.Dot(Wml::Vector3f(x, y, z) - m_cuttingPlane.Origin());
        if (d > 0.0f) {
            // Where the cap decides the value, the gradient is the cap's own (its slope along the
            // normal), so that Newton steps on the cut face land where the values say.
            const float limit = PlaneLimit(d);
            if (limit <= 0.0f || limit < v) {
                const float s = d + 0.45f, e = 1.0f - s * s;
                const float slope = limit <= 0.0f ? -1.0f : -6.0f * s * e * e;
                v = std::max(limit, 0.0f);
                gx = slope * n.X();
                gy = slope * n.Y();
                gz = slope * n.Z();
            }
        }
    }
    if (value) *value = v;
}

void RootNode::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    CompositionNode::ValueBatch(points, values, count);
    if (!m_cuttingPlaneEnabled) return;
    const Wml::Vector3f n = m_cuttingPlane.Z();
    const Wml::Vector3f o = m_cuttingPlane.Origin();
    for (std::size_t i = 0; i < count; ++i) {
        const float d = n.Dot(points[i] - o);
        if (d <= 0.0f) continue;
        const float limit = PlaneLimit(d);
        values[i] = limit <= 0.0f ? 0.0f : std::min(values[i], limit);
    }
}

void RootNode::SelectClosestPrimitive(const Wml::Vector3f& p, BlobTreeNode** node, float& value)
{
    if (node) *node = nullptr;
    value = 0.0f;
    CompositionNode::SelectClosestPrimitive(p, node, value);
}

void RootNode::OnChildModified(BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region)
{
    if (m_suppressNotification) return;
    UpdateChildDataAfterChange(changed);
    if (m_cache) m_cache->UpdateBounds(&m_bounds);
    if (m_holds > 0) {
        if (!m_heldChange) m_heldRegion = region;
        else m_heldRegion.Union(region);
        m_heldChanged = !m_heldChange || m_heldChanged == changed ? changed : this;
        m_heldChange = true;
        return;
    }
    NotifyChildModified(changed, region);
}

void RootNode::ReleaseNotifications()
{
    if (m_holds == 0 || --m_holds > 0 || !m_heldChange) return;
    m_heldChange = false;
    NotifyChildModified(m_heldChanged, m_heldRegion);
}

void RootNode::NotifyChildModified(BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region)
{
    // A listener may remove itself (or another) while being told; walk a snapshot and skip
    // the ones that are gone.
    const std::vector<RootNodeListener*> snapshot(m_listeners.begin(), m_listeners.end());
    for (RootNodeListener* listener : snapshot)
        if (m_listeners.count(listener)) listener->OnBlobTreeModified(changed, region);
}

}  // namespace vrkbt
