/*
 * Base behaviour for blob tree nodes that wrap an optional ScalarField: each field query forwards
 * to it, and with no field returns zero values and gradients, empty bounds or no seeds. The base
 * node reports an identity frame and ignores SetFrame, so Translate and Rotate work as get,
 * modify, set and take effect only in nodes that override that pair. Changes travel up through
 * m_parent with the node's field bounds; the two ChildModifiedHack calls bracket a change so the
 * parent receives the union of old and new bounds.
 */
#include <cassert>
#include <cmath>

#include "vrkblobtree/BlobTreeNodes.h"

namespace vrkbt {

BlobTreeNode::BlobTreeNode(NodeType type, vrkimplicit::ScalarField* field) : m_type(type), m_field(field) {}

BlobTreeNode::~BlobTreeNode() = default;

float BlobTreeNode::Value(float x, float y, float z)
{
    return m_field ? m_field->Value(x, y, z) : 0.0f;
}

void BlobTreeNode::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    if (m_field) {
        m_field->Gradient(x, y, z, gx, gy, gz, value);
        return;
    }
    // With no field the gradient is zero, and value is written only when a pointer is given.
    gx = gy = gz = 0.0f;
    if (value) *value = 0.0f;
}

void BlobTreeNode::Color(float x, float y, float z, float& r, float& g, float& b)
{
    // Without a field the ScalarField default colour is used.
    if (m_field) m_field->Color(x, y, z, r, g, b);
    else vrkimplicit::ScalarField::Color(x, y, z, r, g, b);
}

void BlobTreeNode::FieldBounds(Wml::AxisAlignedBox3f& box)
{
    // MakeEmpty ensures callers never get back whatever box they passed in.
    if (m_field) m_field->FieldBounds(box);
    else box.MakeEmpty();
}

void BlobTreeNode::SurfaceBounds(float isoValue, Wml::AxisAlignedBox3f& box)
{
    if (m_field) m_field->SurfaceBounds(isoValue, box);
    else box.MakeEmpty();
}

void BlobTreeNode::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    if (m_field) m_field->GetSeedPoints(seeds);
}

void BlobTreeNode::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    if (m_field) {
        m_field->ValueBatch(points, values, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) values[i] = 0.0f;
}

void BlobTreeNode::GetFrame(Wml::Frame3f& frame)
{
    frame = Wml::Frame3f();
}

void BlobTreeNode::SetFrame(const Wml::Frame3f&) {}

void BlobTreeNode::Translate(const Wml::Vector3f& v, bool relative)
{
    Wml::Frame3f frame;
    GetFrame(frame);
    // Relative moves add v to the current origin; otherwise v becomes the origin.
    frame.SetOrigin(relative ? frame.Origin() + v : v);
    SetFrame(frame);
}

void BlobTreeNode::Rotate(const Wml::Matrix3f& m)
{
    Wml::Frame3f frame;
    GetFrame(frame);
    frame.Rotate(m, true);
    SetFrame(frame);
}

void BlobTreeNode::SelectClosestPrimitive(const Wml::Vector3f& p, BlobTreeNode** node, float& value)
{
    // A leaf is its own closest primitive; value is the field at p.
    value = Value(p.X(), p.Y(), p.Z());
    if (node) *node = this;
}

void BlobTreeNode::OnChildModified(BlobTreeNode*, const Wml::AxisAlignedBox3f&)
{
    // A leaf has no children: whoever calls this has the tree wrong.
    assert(false && "OnChildModified called on a leaf node");
}

void BlobTreeNode::OnNodeModified()
{
    // The root has no parent to tell.
    if (!m_parent) return;
    Wml::AxisAlignedBox3f box;
    FieldBounds(box);
    m_parent->OnChildModified(this, box);
}

void BlobTreeNode::ChildModifiedHack_BeforeChange(Wml::AxisAlignedBox3f& region)
{
    // Records the bounds before a change so that AfterChange can cover the region the field is
    // leaving.
    if (m_field) m_field->FieldBounds(region);
    else region.MakeEmpty();
}

void BlobTreeNode::ChildModifiedHack_AfterChange(const Wml::AxisAlignedBox3f& region)
{
    Wml::AxisAlignedBox3f box;
    if (m_field) m_field->FieldBounds(box);
    // Union of the old and new bounds, so the region reported up covers both where the field was
    // and where it now is.
    box.Union(region);
    if (m_parent) m_parent->OnChildModified(this, box);
}

}  // namespace vrkbt
