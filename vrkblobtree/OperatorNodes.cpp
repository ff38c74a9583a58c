/*
 * Each class wraps one vrkimplicit operator: its constructor passes a kind tag and the operator to
 * CompositionNode, and its typed getter casts m_field back. Parameter setters forward to the
 * operator and then call OnNodeModified, once per setter. The two warp nodes describe their region
 * of influence as a centre and a radius. VariationalWarpNode also lets its warp point set be
 * replaced whole or edited one point at a time.
 */
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/WarpOperators.h"

namespace vrkbt {

SumBlendNode::SumBlendNode(vrkimplicit::SumBlend* op) : CompositionNode(SumBlend, op) {}
// Like every getter here, the cast is unchecked: the kind tag and the operator type given to the
// constructor must match.
vrkimplicit::SumBlend* SumBlendNode::GetSumBlend() const { return static_cast<vrkimplicit::SumBlend*>(m_field); }

MinMaxUnionNode::MinMaxUnionNode(vrkimplicit::MinMaxUnion* op) : CompositionNode(MinMaxUnion, op) {}
vrkimplicit::MinMaxUnion* MinMaxUnionNode::GetMinMaxUnion() const { return static_cast<vrkimplicit::MinMaxUnion*>(m_field); }

MinMaxIntersectionNode::MinMaxIntersectionNode(vrkimplicit::MinMaxIntersection* op) : CompositionNode(MinMaxIntersection, op) {}
vrkimplicit::MinMaxIntersection* MinMaxIntersectionNode::GetMinMaxIntersection() const { return static_cast<vrkimplicit::MinMaxIntersection*>(m_field); }

MinMaxDifferenceNode::MinMaxDifferenceNode(vrkimplicit::MinMaxDifference* op) : CompositionNode(MinMaxDifference, op) {}
vrkimplicit::MinMaxDifference* MinMaxDifferenceNode::GetMinMaxDifference() const { return static_cast<vrkimplicit::MinMaxDifference*>(m_field); }

RicciBlendNode::RicciBlendNode(vrkimplicit::RicciBlend* op) : CompositionNode(RicciBlend, op) {}
vrkimplicit::RicciBlend* RicciBlendNode::GetRicciBlend() const { return static_cast<vrkimplicit::RicciBlend*>(m_field); }

VestrelUnionNode::VestrelUnionNode(vrkimplicit::VestrelUnion* op) : CompositionNode(VestrelUnion, op) {}
vrkimplicit::VestrelUnion* VestrelUnionNode::GetVestrelUnion() const { return static_cast<vrkimplicit::VestrelUnion*>(m_field); }

BartheSharpUnionNode::BartheSharpUnionNode(vrkimplicit::BartheSharpUnion* op) : CompositionNode(BartheSharpUnion, op) {}
vrkimplicit::BartheSharpUnion* BartheSharpUnionNode::GetBartheSharpUnion() const { return static_cast<vrkimplicit::BartheSharpUnion*>(m_field); }

BartheSharpIntersectionNode::BartheSharpIntersectionNode(vrkimplicit::BartheSharpIntersection* op) : CompositionNode(BartheSharpIntersection, op) {}
vrkimplicit::BartheSharpIntersection* BartheSharpIntersectionNode::GetBartheSharpIntersection() const { return static_cast<vrkimplicit::BartheSharpIntersection*>(m_field); }

BartheSharpDifferenceNode::BartheSharpDifferenceNode(vrkimplicit::BartheSharpDifference* op) : CompositionNode(BartheSharpDifference, op) {}
vrkimplicit::BartheSharpDifference* BartheSharpDifferenceNode::GetBartheSharpDifference() const { return static_cast<vrkimplicit::BartheSharpDifference*>(m_field); }

BartheSmoothDifferenceNode::BartheSmoothDifferenceNode(vrkimplicit::BartheSmoothDifference* op) : CompositionNode(BartheSmoothDifference, op) {}
vrkimplicit::BartheSmoothDifference* BartheSmoothDifferenceNode::GetBartheSmoothDifference() const { return static_cast<vrkimplicit::BartheSmoothDifference*>(m_field); }

MultiSweepNode::MultiSweepNode(vrkimplicit::MultiSweep* op) : CompositionNode(MultiSweep, op) {}
vrkimplicit::MultiSweep* MultiSweepNode::GetMultiSweep() const { return static_cast<vrkimplicit::MultiSweep*>(m_field); }

VariationalWarpNode::VariationalWarpNode(vrkimplicit::VariationalWarp* op) : CompositionNode(VariationalWarp, op) {}
vrkimplicit::VariationalWarp* VariationalWarpNode::GetVariationalWarp() const { return static_cast<vrkimplicit::VariationalWarp*>(m_field); }

LinearSweepWarpNode::LinearSweepWarpNode(vrkimplicit::LinearSweepWarp* op) : CompositionNode(LinearSweepWarp, op) {}
vrkimplicit::LinearSweepWarp* LinearSweepWarpNode::GetLinearSweepWarp() const { return static_cast<vrkimplicit::LinearSweepWarp*>(m_field); }

// Built on a SumBlend operator, but it has no typed getter here.
BlackBoxCachingNode::BlackBoxCachingNode(vrkimplicit::SumBlend* blend) : CompositionNode(BlackBoxCaching, blend) {}

float RicciBlendNode::GetPower() const
{
    return GetRicciBlend()->GetBlendPower();
}

void RicciBlendNode::SetPower(float power)
{
    GetRicciBlend()->SetBlendPower(power);
    OnNodeModified();
}

float BartheSmoothDifferenceNode::GetSharpness() const
{
    return GetBartheSmoothDifference()->GetSharpness();
}

void BartheSmoothDifferenceNode::SetSharpness(float sharpness)
{
    GetBartheSmoothDifference()->SetSharpness(sharpness);
    OnNodeModified();
}

// ---- variational warp ----

Wml::Vector3f VariationalWarpNode::GetWarpCenter() const
{
    return GetVariationalWarp()->GetWarpCenter();
}

float VariationalWarpNode::GetWarpRadius() const
{
    return GetVariationalWarp()->GetWarpRadius();
}

void VariationalWarpNode::GetWarpBounds(Wml::Vector3f& center, float& radius) const
{
    center = GetWarpCenter();
    radius = GetWarpRadius();
}

void VariationalWarpNode::SetWarpBounds(const Wml::Vector3f& center, float radius)
{
    // Centre and radius are both written before the single OnNodeModified, so one notification
    // covers both.
    GetVariationalWarp()->SetWarpCenter(center);
    GetVariationalWarp()->SetWarpRadius(radius);
    OnNodeModified();
}

float VariationalWarpNode::GetSmoothing() const
{
    return GetVariationalWarp()->GetSmoothing();
}

void VariationalWarpNode::SetSmoothing(float smoothing)
{
    GetVariationalWarp()->SetSmoothing(smoothing);
    OnNodeModified();
}

const vrkimplicit::WarpPointSet& VariationalWarpNode::GetWarpPointSet() const
{
    // GetVariationalWarp returns a non-const pointer; casting it to const selects the operator's
    // const GetWarpPointSet, which returns a reference that cannot be used to edit the set.
    return static_cast<const vrkimplicit::VariationalWarp*>(GetVariationalWarp())->GetWarpPointSet();
}

void VariationalWarpNode::GetWarpPointSet(vrkimplicit::WarpPointSet& points) const
{
    // Copies the operator's set into the caller's object.
    points = GetWarpPointSet();
}

void VariationalWarpNode::SetWarpPointSet(const vrkimplicit::WarpPointSet& points)
{
    GetVariationalWarp()->SetWarpPointSet(points);
    // The operator is told of the new set only after it has been stored, and before the node
    // reports the change.
    GetVariationalWarp()->WarpPointSetChanged();
    OnNodeModified();
}

void VariationalWarpNode::SetWarpPointSetPoint(unsigned int i, const Wml::Vector3f& from, const Wml::Vector3f& to)
{
    // The point is edited in place through the non-const set, bypassing SetWarpPointSet, so
    // WarpPointSetChanged must be called by hand. The index i goes to SetPoint as given.
    GetVariationalWarp()->GetWarpPointSet().SetPoint(i, from, to);
    GetVariationalWarp()->WarpPointSetChanged();
    OnNodeModified();
}

// ---- linear sweep warp ----

Wml::Vector3f LinearSweepWarpNode::GetWarpCenter() const
{
    // This node's warp centre and radius are the operator's warp-ball centre and radius.
    return GetLinearSweepWarp()->GetWarpBallCenter();
}

float LinearSweepWarpNode::GetWarpRadius() const
{
    return GetLinearSweepWarp()->GetWarpBallRadius();
}

void LinearSweepWarpNode::GetWarpBounds(Wml::Vector3f& center, float& radius) const
{
    center = GetWarpCenter();
    radius = GetWarpRadius();
}

void LinearSweepWarpNode::SetWarpBounds(const Wml::Vector3f& center, float radius)
{
    // Both values are set before the one OnNodeModified, as in VariationalWarpNode.
    GetLinearSweepWarp()->SetWarpBallCenter(center);
    GetLinearSweepWarp()->SetWarpBallRadius(radius);
    OnNodeModified();
}

Wml::Vector3f LinearSweepWarpNode::GetWarpVector() const
{
    return GetLinearSweepWarp()->GetWarpVector();
}

void LinearSweepWarpNode::SetWarpVector(const Wml::Vector3f& v)
{
    GetLinearSweepWarp()->SetWarpVector(v);
    OnNodeModified();
}

}  // namespace vrkbt
