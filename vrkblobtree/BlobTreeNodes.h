// BlobTree nodes: every node is a scalar field wrapping one field object of the implicit-surface
// library, adds a kind tag, a parent link and a placement frame, and reports each change with
// the world box it touched up to the root, whose listeners refresh only that box.
//
// Ownership: a node never deletes its wrapped field, its children or its parent.
#pragma once
#include <cstdint>
#include <vector>

#include "vrkblobtree/FieldCache.h"
#include "vrkimplicit/InterpolatingLinearSweep.h"
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/parallel/LazyFlag.h"
#include "wml/AxisAlignedBox3.h"
#include "wml/Frame3.h"
#include "wml/Matrix3.h"
#include "wml/Vector3.h"

namespace vrkimplicit {
class CompositionOperator;
class SumBlend;
class MinMaxUnion;
class MinMaxIntersection;
class MinMaxDifference;
class RicciBlend;
class VestrelUnion;
class BartheSharpUnion;
class BartheSharpIntersection;
class BartheSharpDifference;
class BartheSmoothDifference;
class MultiSweep;
class VariationalWarp;
class WarpPointSet;
class LinearSweepWarp;
class Point;
class DiscreteLinearSweep;
class DiscreteRevolution;
class FastQuadricPointSet;
class Cylinder;
class CurveSweep;
class BezierCurve;
class PolyLinePrimitive;
class ScalarField2D;
class Mirror;
}

namespace vrkbt {

class BlobTreeNode : public vrkimplicit::ScalarField {
public:
    // Kind tag of a node, stored as a 32-bit integer. 2 and 24 are unused; only 0 marks a root.
    enum NodeType : std::int32_t {
        Root = 0,
        Point = 1,
        CappedLinearSweep = 3,
        Revolution = 4,
        FastQuadricPointSet = 5,
        Cylinder = 6,
        CurveSweep = 7,
        BezierCurve = 8,
        InterpolatingLinearSweep = 9,
        PolyLine = 10,
        SumBlend = 11,
        MinMaxUnion = 12,
        MinMaxIntersection = 13,
        MinMaxDifference = 14,
        RicciBlend = 15,
        VestrelUnion = 16,
        BartheSharpUnion = 17,
        BartheSharpIntersection = 18,
        BartheSharpDifference = 19,
        BartheSmoothDifference = 20,
        MultiSweep = 21,
        VariationalWarp = 22,
        LinearSweepWarp = 23,
        BlackBoxCaching = 25,
        Mirror = 26,
    };

    BlobTreeNode(NodeType type, vrkimplicit::ScalarField* field);
    BlobTreeNode(const BlobTreeNode&) = default;
    BlobTreeNode& operator=(const BlobTreeNode&) = default;

    NodeType GetType() const { return m_type; }
    vrkimplicit::ScalarField* GetScalarField() const { return m_field; }
    BlobTreeNode* GetParent() const { return m_parent; }
    void SetParent(BlobTreeNode* parent) { m_parent = parent; }

    // Forwarded to the wrapped field (a node without a field is 0 everywhere).
    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void Color(float x, float y, float z, float& r, float& g, float& b) override;
    void FieldBounds(Wml::AxisAlignedBox3f& box) override;
    void SurfaceBounds(float isoValue, Wml::AxisAlignedBox3f& box) override;
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;
    ~BlobTreeNode() override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

    virtual bool IsCompositionNode() const { return false; }
    // Identity axes at the origin; placeable primitives override both.
    virtual void GetFrame(Wml::Frame3f& frame);
    virtual void SetFrame(const Wml::Frame3f& frame);
    // Moves the frame origin by v (relative) or to v.
    virtual void Translate(const Wml::Vector3f& v, bool relative);
    // Turns the frame about its own origin.
    virtual void Rotate(const Wml::Matrix3f& m);
    // Keeps in (node, value) whichever leaf's value at p is nearest the iso-value 0.5.
    virtual void SelectClosestPrimitive(const Wml::Vector3f& p, BlobTreeNode** node, float& value);
    // A change below this node; region is the world box covering the field before and after it.
    virtual void OnChildModified(BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region);
    // This node changed as a whole.
    virtual void OnNodeModified();
    // Bracket an edit made directly on the wrapped field: Before stores the current bounds in
    // region, After reports them united with the new bounds.
    virtual void ChildModifiedHack_BeforeChange(Wml::AxisAlignedBox3f& region);
    virtual void ChildModifiedHack_AfterChange(const Wml::AxisAlignedBox3f& region);

protected:
    void SetScalarField(vrkimplicit::ScalarField* field) { m_field = field; }
    // Reports a leaf edit: bounds before, edit, bounds after, union to the parent.
    template <class Edit>
    void ReportLeafChange(Edit&& edit)
    {
        Wml::AxisAlignedBox3f before, after;
        FieldBounds(before);
        edit();
        FieldBounds(after);
        after.Union(before);
        if (m_parent) m_parent->OnChildModified(this, after);
    }

    NodeType m_type;
    vrkimplicit::ScalarField* m_field;  // not owned
    BlobTreeNode* m_parent = nullptr;
};

using NodeType = BlobTreeNode::NodeType;

// A node over a composition operator, with the children mirrored in the operator's order and a
// cache of its field that its parent reads through Value and Gradient.
//
// Moves are rigid: Translate and Rotate move every child and the cache frame, so cached samples
// travel with the subtree. An absolute Translate(v, false) shifts the whole subtree by
// v − center, keeping the children's arrangement, so that the center (the GetFrame origin) is v
// afterwards; a node without children has nothing to move and keeps its center at zero.
class CompositionNode : public BlobTreeNode {
public:
    // `op` must be a vrkimplicit::CompositionOperator.
    CompositionNode(NodeType type, vrkimplicit::ScalarField* op);
    // A copy shares the operator and the children but gets a cache of its own (a shared cache
    // would be freed twice and read through the other node's adapter).
    CompositionNode(const CompositionNode& other);
    CompositionNode& operator=(const CompositionNode& other);
    ~CompositionNode() override;

    vrkimplicit::CompositionOperator* GetOperator() const;

    // index -1, or any index outside [0, count], appends; otherwise inserts before index.
    void AddChild(BlobTreeNode* child, int index = -1);
    void RemoveChild(BlobTreeNode* child);
    void ClearChildren();
    unsigned GetNumChildren() const { return static_cast<unsigned>(m_children.size()); }
    BlobTreeNode* GetChild(unsigned i) const { return i < m_children.size() ? m_children[i] : nullptr; }

    FieldCache* GetCache() const { return m_cache; }
    bool IsCachingEnabled() const { return m_cachingEnabled; }
    // Switching changes what this node answers within its bounds, so it is reported upward.
    void EnableCaching(bool enable);
    // The mean of the children's frame origins, summed when first asked after a change (a tree
    // that grows by n children is not summed n times).
    const Wml::Vector3f& GetCenter() const;
    // How far beyond a region where its samples were dropped this node's answers may change:
    // the reach of its interpolation stencil while the parent reads the cache, else 0. A change
    // in a region R alters the root's field up to the sum of these along the path from the
    // changed node to the root beyond R; caches above drop their samples that far out, so
    // every cache answers what a freshly filled one would.
    float CacheReach() const;
    // The largest sum of CacheReach over a path from a child of this node down to a leaf: how
    // far beyond a changed region the children's answers may change when the path is not known
    // (a subtree reports its removal after it was detached).
    float DeepestReachBelow() const;

    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    // The bounds as of the last change, not a fresh query of the operator.
    void FieldBounds(Wml::AxisAlignedBox3f& box) override { box = m_bounds; }
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

    bool IsCompositionNode() const override { return true; }
    // Identity axes at the center.
    void GetFrame(Wml::Frame3f& frame) override;
    void SetFrame(const Wml::Frame3f&) override {}
    void Translate(const Wml::Vector3f& v, bool relative) override;
    void Rotate(const Wml::Matrix3f& m) override;
    void SelectClosestPrimitive(const Wml::Vector3f& p, BlobTreeNode** node, float& value) override;
    void OnChildModified(BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region) override;
    void OnNodeModified() override;
    void ChildModifiedHack_AfterChange(const Wml::AxisAlignedBox3f& region) override;

    // The operator's own field, which the cache samples.
    virtual float CacheValue(float x, float y, float z);
    virtual void CacheGradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr);
    void CacheValueBatch(const Wml::Vector3f* points, float* values, std::size_t count);

protected:
    virtual void CalculateChildData();
    // CalculateChildData, optionally from the operator's stored child bounds (when they are
    // known current) instead of asking every child again.
    void UpdateChildData(bool rereadChildBounds);
    // After a change below: re-reads only the bounds of the child on the way up from `changed`
    // (the others are current); everything when `changed` is not below this node.
    void UpdateChildDataAfterChange(BlobTreeNode* changed);
    // True when Value and Gradient read the cache (the node has a parent, and caching is on
    // here and globally).
    bool ReadsCache() const
    {
        return m_cachingEnabled && m_parent && m_cache && FieldCacheManager::Get().IsCachingEnabled();
    }
    // Hands a change of this node upward: to the parent, or, at the root, to the root's listeners.
    void ReportUpward(const Wml::AxisAlignedBox3f& region);
    // The region to report for a change of this node's field in `region`: when the cache took
    // a new lattice it dropped every sample, so the answers changed wherever the node was or is.
    Wml::AxisAlignedBox3f ReportedRegion(const Wml::AxisAlignedBox3f& region);
    // Moves children and cache frame by d without reporting, then reports old ∪ new bounds.
    void MoveRigidly(const Wml::Vector3f& d);
    // Turns children and cache frame by m about `center` without reporting, then reports old ∪ new bounds.
    void RotateRigidly(const Wml::Matrix3f& m, const Wml::Vector3f& center);

    // Forwards what the cache samples to the node.
    class CacheAdapter : public vrkimplicit::ScalarField {
    public:
        explicit CacheAdapter(CompositionNode* node) : m_node(node) {}
        float Value(float x, float y, float z) override { return m_node->CacheValue(x, y, z); }
        void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override
        {
            m_node->CacheGradient(x, y, z, gx, gy, gz, value);
        }
        void Color(float x, float y, float z, float& r, float& g, float& b) override { m_node->Color(x, y, z, r, g, b); }
        void FieldBounds(Wml::AxisAlignedBox3f& box) override { m_node->FieldBounds(box); }
        void SurfaceBounds(float isoValue, Wml::AxisAlignedBox3f& box) override { m_node->SurfaceBounds(isoValue, box); }
        void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override { m_node->GetSeedPoints(seeds); }
        void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override
        {
            m_node->CacheValueBatch(points, values, count);
        }

    private:
        CompositionNode* m_node;
    };

    std::vector<BlobTreeNode*> m_children;  // not owned; same order as the operator's children
    bool m_cachingEnabled = true;
    FieldCache* m_cache = nullptr;  // owned through the cache manager
    AdaptiveGridFieldCache* m_gridCache = nullptr;  // m_cache when it is a grid cache: called without dispatch
    bool m_suppressNotification = false;
    mutable Wml::Vector3f m_center;
    mutable vrkimplicit::LazyFlag m_centerCurrent;
    Wml::AxisAlignedBox3f m_bounds;
    CacheAdapter m_adapter;
    // The cache lattice and the bounds as last reported (see AnsweredRegion).
    float m_reportedCellSize = 0.0f;
    Wml::AxisAlignedBox3f m_reportedBounds;
};

// ---- leaf nodes ----
// Every setter below reports old ∪ new bounds of the field to the parent, unless it says otherwise.

// A point has no orientation: its frame is identity axes at the centre, and setting a frame
// uses only the origin.
class PointNode : public BlobTreeNode {
public:
    explicit PointNode(vrkimplicit::Point* point);
    PointNode(const PointNode&) = default;
    PointNode& operator=(const PointNode&) = default;
    vrkimplicit::Point* GetPoint() const;
    void GetFrame(Wml::Frame3f& frame) override;
    void SetFrame(const Wml::Frame3f& frame) override;
    // The point stores the reciprocal of the size.
    float GetSize() const;
    void SetSize(float size);
};

class CappedLinearSweepNode : public BlobTreeNode {
public:
    explicit CappedLinearSweepNode(vrkimplicit::DiscreteLinearSweep* sweep);
    CappedLinearSweepNode(const CappedLinearSweepNode&) = default;
    CappedLinearSweepNode& operator=(const CappedLinearSweepNode&) = default;
    vrkimplicit::DiscreteLinearSweep* GetSweep() const;
    void GetFrame(Wml::Frame3f& frame) override;
    void SetFrame(const Wml::Frame3f& frame) override;
    // The 2D cross-section field; not owned.
    vrkimplicit::ScalarField2D* GetSweepTemplate() const;
    void SetSweepTemplate(vrkimplicit::ScalarField2D* field);
};

class RevolutionNode : public BlobTreeNode {
public:
    explicit RevolutionNode(vrkimplicit::DiscreteRevolution* revolution);
    RevolutionNode(const RevolutionNode&) = default;
    RevolutionNode& operator=(const RevolutionNode&) = default;
    vrkimplicit::DiscreteRevolution* GetRevolution() const;
    void GetFrame(Wml::Frame3f& frame) override;
    void SetFrame(const Wml::Frame3f& frame) override;
};

// The point data lives in world space; the node keeps the frame it was placed with, and a new
// frame moves the data back through the old one first, so repeated moves do not drift.
class FastQuadricPointSetNode : public BlobTreeNode {
public:
    // The frame starts as identity axes at the centre of the point set's bounds.
    explicit FastQuadricPointSetNode(vrkimplicit::FastQuadricPointSet* points);
    FastQuadricPointSetNode(const FastQuadricPointSetNode&) = default;
    FastQuadricPointSetNode& operator=(const FastQuadricPointSetNode&) = default;
    vrkimplicit::FastQuadricPointSet* GetPointSet() const;
    void GetFrame(Wml::Frame3f& frame) override;
    void SetFrame(const Wml::Frame3f& frame) override;

private:
    Wml::Frame3f m_frame;
};

class CylinderNode : public BlobTreeNode {
public:
    explicit CylinderNode(vrkimplicit::Cylinder* cylinder);
    CylinderNode(const CylinderNode&) = default;
    CylinderNode& operator=(const CylinderNode&) = default;
    vrkimplicit::Cylinder* GetCylinder() const;
    void GetFrame(Wml::Frame3f& frame) override;
    void SetFrame(const Wml::Frame3f& frame) override;
};

class CurveSweepNode : public BlobTreeNode {
public:
    explicit CurveSweepNode(vrkimplicit::CurveSweep* sweep);
    CurveSweepNode(const CurveSweepNode&) = default;
    CurveSweepNode& operator=(const CurveSweepNode&) = default;
    vrkimplicit::CurveSweep* GetSweep() const;
    void GetFrame(Wml::Frame3f& frame) override;
    void SetFrame(const Wml::Frame3f& frame) override;
};

class BezierCurveNode : public BlobTreeNode {
public:
    explicit BezierCurveNode(vrkimplicit::BezierCurve* curve);
    BezierCurveNode(const BezierCurveNode&) = default;
    BezierCurveNode& operator=(const BezierCurveNode&) = default;
    vrkimplicit::BezierCurve* GetCurve() const;
    void GetFrame(Wml::Frame3f& frame) override;
    void SetFrame(const Wml::Frame3f& frame) override;
    float GetRadius() const;
    // Reports nothing: callers bracket it with the ChildModifiedHack pair.
    void SetRadius(float radius);
};

class InterpolatingLinearSweepNode : public BlobTreeNode {
public:
    explicit InterpolatingLinearSweepNode(vrkimplicit::InterpolatingLinearSweep* sweep);
    InterpolatingLinearSweepNode(const InterpolatingLinearSweepNode&) = default;
    InterpolatingLinearSweepNode& operator=(const InterpolatingLinearSweepNode&) = default;
    vrkimplicit::InterpolatingLinearSweep* GetSweep() const;
    void GetFrame(Wml::Frame3f& frame) override;
    void SetFrame(const Wml::Frame3f& frame) override;
    float GetSlicePosition(unsigned int i) const;
    void GetSliceOffset(unsigned int i, float& x, float& y) const;
    void SetSlicePosition(unsigned int i, float position, float xOffset, float yOffset);
    vrkimplicit::InterpolatingLinearSweep::BlendMode GetBlendMode() const;
    void SetBlendMode(vrkimplicit::InterpolatingLinearSweep::BlendMode mode);
};

class PolyLineNode : public BlobTreeNode {
public:
    explicit PolyLineNode(vrkimplicit::PolyLinePrimitive* polyLine);
    PolyLineNode(const PolyLineNode&) = default;
    PolyLineNode& operator=(const PolyLineNode&) = default;
    vrkimplicit::PolyLinePrimitive* GetPolyLine() const;
    void GetFrame(Wml::Frame3f& frame) override;
    void SetFrame(const Wml::Frame3f& frame) override;
    float GetRadius() const;
    void SetRadius(float radius);
    float GetTaper() const;
    void SetTaper(float taper);
};

// ---- operator nodes ----

class SumBlendNode : public CompositionNode {
public:
    explicit SumBlendNode(vrkimplicit::SumBlend* op);
    SumBlendNode(const SumBlendNode&) = default;
    SumBlendNode& operator=(const SumBlendNode&) = default;
    vrkimplicit::SumBlend* GetSumBlend() const;
};

class MinMaxUnionNode : public CompositionNode {
public:
    explicit MinMaxUnionNode(vrkimplicit::MinMaxUnion* op);
    MinMaxUnionNode(const MinMaxUnionNode&) = default;
    MinMaxUnionNode& operator=(const MinMaxUnionNode&) = default;
    vrkimplicit::MinMaxUnion* GetMinMaxUnion() const;
};

class MinMaxIntersectionNode : public CompositionNode {
public:
    explicit MinMaxIntersectionNode(vrkimplicit::MinMaxIntersection* op);
    MinMaxIntersectionNode(const MinMaxIntersectionNode&) = default;
    MinMaxIntersectionNode& operator=(const MinMaxIntersectionNode&) = default;
    vrkimplicit::MinMaxIntersection* GetMinMaxIntersection() const;
};

class MinMaxDifferenceNode : public CompositionNode {
public:
    explicit MinMaxDifferenceNode(vrkimplicit::MinMaxDifference* op);
    MinMaxDifferenceNode(const MinMaxDifferenceNode&) = default;
    MinMaxDifferenceNode& operator=(const MinMaxDifferenceNode&) = default;
    vrkimplicit::MinMaxDifference* GetMinMaxDifference() const;
};

class RicciBlendNode : public CompositionNode {
public:
    explicit RicciBlendNode(vrkimplicit::RicciBlend* op);
    RicciBlendNode(const RicciBlendNode&) = default;
    RicciBlendNode& operator=(const RicciBlendNode&) = default;
    vrkimplicit::RicciBlend* GetRicciBlend() const;
    float GetPower() const;
    // Reports the whole node (its cache is dropped).
    void SetPower(float power);
};

class VestrelUnionNode : public CompositionNode {
public:
    explicit VestrelUnionNode(vrkimplicit::VestrelUnion* op);
    VestrelUnionNode(const VestrelUnionNode&) = default;
    VestrelUnionNode& operator=(const VestrelUnionNode&) = default;
    vrkimplicit::VestrelUnion* GetVestrelUnion() const;
};

class BartheSharpUnionNode : public CompositionNode {
public:
    explicit BartheSharpUnionNode(vrkimplicit::BartheSharpUnion* op);
    BartheSharpUnionNode(const BartheSharpUnionNode&) = default;
    BartheSharpUnionNode& operator=(const BartheSharpUnionNode&) = default;
    vrkimplicit::BartheSharpUnion* GetBartheSharpUnion() const;
};

class BartheSharpIntersectionNode : public CompositionNode {
public:
    explicit BartheSharpIntersectionNode(vrkimplicit::BartheSharpIntersection* op);
    BartheSharpIntersectionNode(const BartheSharpIntersectionNode&) = default;
    BartheSharpIntersectionNode& operator=(const BartheSharpIntersectionNode&) = default;
    vrkimplicit::BartheSharpIntersection* GetBartheSharpIntersection() const;
};

class BartheSharpDifferenceNode : public CompositionNode {
public:
    explicit BartheSharpDifferenceNode(vrkimplicit::BartheSharpDifference* op);
    BartheSharpDifferenceNode(const BartheSharpDifferenceNode&) = default;
    BartheSharpDifferenceNode& operator=(const BartheSharpDifferenceNode&) = default;
    vrkimplicit::BartheSharpDifference* GetBartheSharpDifference() const;
};

class BartheSmoothDifferenceNode : public CompositionNode {
public:
    explicit BartheSmoothDifferenceNode(vrkimplicit::BartheSmoothDifference* op);
    BartheSmoothDifferenceNode(const BartheSmoothDifferenceNode&) = default;
    BartheSmoothDifferenceNode& operator=(const BartheSmoothDifferenceNode&) = default;
    vrkimplicit::BartheSmoothDifference* GetBartheSmoothDifference() const;
    float GetSharpness() const;
    void SetSharpness(float sharpness);
};

class MultiSweepNode : public CompositionNode {
public:
    explicit MultiSweepNode(vrkimplicit::MultiSweep* op);
    MultiSweepNode(const MultiSweepNode&) = default;
    MultiSweepNode& operator=(const MultiSweepNode&) = default;
    vrkimplicit::MultiSweep* GetMultiSweep() const;
};

class VariationalWarpNode : public CompositionNode {
public:
    explicit VariationalWarpNode(vrkimplicit::VariationalWarp* op);
    VariationalWarpNode(const VariationalWarpNode&) = default;
    VariationalWarpNode& operator=(const VariationalWarpNode&) = default;
    vrkimplicit::VariationalWarp* GetVariationalWarp() const;
    Wml::Vector3f GetWarpCenter() const;
    float GetWarpRadius() const;
    void GetWarpBounds(Wml::Vector3f& center, float& radius) const;
    void SetWarpBounds(const Wml::Vector3f& center, float radius);
    float GetSmoothing() const;
    void SetSmoothing(float smoothing);
    const vrkimplicit::WarpPointSet& GetWarpPointSet() const;
    void GetWarpPointSet(vrkimplicit::WarpPointSet& points) const;
    // Each setter refits the warp and reports the whole node.
    void SetWarpPointSet(const vrkimplicit::WarpPointSet& points);
    void SetWarpPointSetPoint(unsigned int i, const Wml::Vector3f& from, const Wml::Vector3f& to);
};

class LinearSweepWarpNode : public CompositionNode {
public:
    explicit LinearSweepWarpNode(vrkimplicit::LinearSweepWarp* op);
    LinearSweepWarpNode(const LinearSweepWarpNode&) = default;
    LinearSweepWarpNode& operator=(const LinearSweepWarpNode&) = default;
    vrkimplicit::LinearSweepWarp* GetLinearSweepWarp() const;
    // The warp ball.
    Wml::Vector3f GetWarpCenter() const;
    float GetWarpRadius() const;
    void GetWarpBounds(Wml::Vector3f& center, float& radius) const;
    void SetWarpBounds(const Wml::Vector3f& center, float radius);
    // This warp has no smoothing: always 0, and setting it does nothing.
    float GetSmoothing() const { return 0.0f; }
    void SetSmoothing(float) {}
    Wml::Vector3f GetWarpVector() const;
    void SetWarpVector(const Wml::Vector3f& v);
};

// A ready-made model (a sum blend of parts) cached as a whole.
class BlackBoxCachingNode : public CompositionNode {
public:
    explicit BlackBoxCachingNode(vrkimplicit::SumBlend* blend);
    BlackBoxCachingNode(const BlackBoxCachingNode&) = default;
    BlackBoxCachingNode& operator=(const BlackBoxCachingNode&) = default;
};

// Mirror symmetry: the children's union and its reflection across a plane (see
// vrkimplicit::Mirror). The node's frame is the plane, Z its normal: SetFrame moves the plane
// alone, Translate and Rotate carry plane and children together (turning about the plane's
// origin). A child's edit is reported at its region and at the region's reflection. The cache
// is read on the normal's side only, the other side through the reflection, so cached answers
// are mirror-symmetric too.
class MirrorNode : public CompositionNode {
public:
    explicit MirrorNode(vrkimplicit::Mirror* op);
    MirrorNode(const MirrorNode&) = default;
    MirrorNode& operator=(const MirrorNode&) = default;
    vrkimplicit::Mirror* GetMirror() const;

    // Each setter reports the whole node.
    void SetPlane(const Wml::Frame3f& plane);
    float GetBlendPower() const;
    void SetBlendPower(float power);
    bool IsSharp() const;
    void SetSharp(bool sharp);

    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

    void GetFrame(Wml::Frame3f& frame) override;
    void SetFrame(const Wml::Frame3f& frame) override { SetPlane(frame); }
    void Translate(const Wml::Vector3f& v, bool relative) override;
    void Rotate(const Wml::Matrix3f& m) override;
    // Looks at p and at its reflection.
    void SelectClosestPrimitive(const Wml::Vector3f& p, BlobTreeNode** node, float& value) override;
    void OnChildModified(BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region) override;
};

}  // namespace vrkbt
