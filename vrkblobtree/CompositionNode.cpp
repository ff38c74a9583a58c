/*
 * Implements an inner blob-tree node whose field combines its children through a
 * CompositionOperator, answering point, gradient and batch queries either from a per-node field
 * cache or straight from that operator, as ReadsCache decides. The node keeps its field bounds and
 * a lazily computed centre, and must refresh both after every child or operator change. Change
 * notifications climb from child to parent, and each level drops the cache samples in the reported
 * region grown by the reach of the caches along the path. Rigid moves and rotations silence child
 * notifications, move the cache frame, then report the union of the old and new place, and
 * ReportedRegion widens reports whenever the cache cell size has changed.
 */
#include <algorithm>
#include <cmath>

#include "debuglog/DebugLog.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkimplicit/CompositionOperator.h"

namespace vrkbt {

CompositionNode::CompositionNode(NodeType type, vrkimplicit::ScalarField* op) : BlobTreeNode(type, op), m_adapter(this)
{
    // Bounds first: the cache centres its frame on them.
    CalculateChildData();
    m_cache = FieldCacheManager::Get().CreateCache(&m_adapter, AdaptiveGrid);
    // Stays null for a cache that is not an adaptive grid; Value uses it to reach the grid cache's
    // inline lookup instead of the virtual call.
    m_gridCache = dynamic_cast<AdaptiveGridFieldCache*>(m_cache);
    if (m_cache) {
        m_cache->SetOwner(this);
        m_cache->UpdateBounds(&m_bounds);
    }
    // Records the current cell size and bounds as the last reported ones (the returned box is
    // discarded), so later reports widen only after the cell size really changes.
    ReportedRegion(Wml::AxisAlignedBox3f());
}

// Shares the child pointers and copies the state, but gets a fresh empty cache of the other node's
// type (AdaptiveGrid when the other has none) with its sample modes; m_adapter is bound to this
// new node.
CompositionNode::CompositionNode(const CompositionNode& other)
    : BlobTreeNode(other),
      m_children(other.m_children),
      m_cachingEnabled(other.m_cachingEnabled),
      m_center(other.m_center),
      m_centerCurrent(other.m_centerCurrent),
      m_bounds(other.m_bounds),
      m_adapter(this)
{
    m_cache = FieldCacheManager::Get().CreateCache(&m_adapter, other.m_cache ? other.m_cache->GetCacheType() : AdaptiveGrid);
    m_gridCache = dynamic_cast<AdaptiveGridFieldCache*>(m_cache);
    if (m_cache) {
        m_cache->SetOwner(this);
        if (other.m_cache) {
            m_cache->SetValueSampleMode(other.m_cache->GetValueSampleMode());
            m_cache->SetGradientSampleMode(other.m_cache->GetGradientSampleMode());
        }
        m_cache->UpdateBounds(&m_bounds);
    }
}

CompositionNode& CompositionNode::operator=(const CompositionNode& other)
{
    if (this == &other) return *this;
    BlobTreeNode::operator=(other);
    m_children = other.m_children;
    m_cachingEnabled = other.m_cachingEnabled;
    // A copy must not inherit a suppression that belongs to a move running on the source node.
    m_suppressNotification = false;
    m_center = other.m_center;
    m_centerCurrent = other.m_centerCurrent;
    m_bounds = other.m_bounds;
    // The cache stays this node's own; its samples belonged to the old field.
    if (m_cache) {
        if (other.m_cache) {
            m_cache->SetValueSampleMode(other.m_cache->GetValueSampleMode());
            m_cache->SetGradientSampleMode(other.m_cache->GetGradientSampleMode());
        }
        // The cache keeps its own type; only the modes come across, and every old sample is
        // dropped before the cache is resized to the copied bounds.
        m_cache->Invalidate();
        m_cache->UpdateBounds(&m_bounds);
    }
    return *this;
}

CompositionNode::~CompositionNode()
{
    // The manager ignores pointers it did not create.
    if (m_cache) FieldCacheManager::Get().FreeCache(m_cache);
    m_cache = nullptr;
    m_gridCache = nullptr;
}

vrkimplicit::CompositionOperator* CompositionNode::GetOperator() const
{
    return dynamic_cast<vrkimplicit::CompositionOperator*>(m_field);
}

float CompositionNode::Value(float x, float y, float z)
{
    if (ReadsCache()) {
        // Outside the bounds the cached field is taken as 0, so no cache lookup happens there.
        if (!m_bounds.Contained(x, y, z)) return 0.0f;
        return m_gridCache ? m_gridCache->Value(x, y, z) : m_cache->Value(x, y, z);
    }
    return CacheValue(x, y, z);
}

void CompositionNode::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    if (ReadsCache()) {
        if (m_bounds.Contained(x, y, z)) {
            m_cache->Gradient(x, y, z, gx, gy, gz, value);
        } else {
            // Matches Value outside the bounds: a zero field with a zero gradient.
            gx = gy = gz = 0.0f;
            if (value) *value = 0.0f;
        }
        return;
    }
    CacheGradient(x, y, z, gx, gy, gz, value);
}

void CompositionNode::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    if (ReadsCache()) {
        // A batch whose box lies in the bounds (the usual case) needs no test per point.
        Wml::AxisAlignedBox3f batchBox;
        // Box of all points; e.g. points (0,0,0) and (1,2,0) give the box from (0,0,0) to (1,2,0).
        for (std::size_t i = 0; i < count; ++i) batchBox.Union(points[i]);
        if (m_bounds.Contained(batchBox)) {
            m_cache->ValueBatch(points, values, count);
            return;
        }
        // Only the points inside the bounds reach the cache; the rest are 0.
        vrkimplicit::CompositionOperator::ScratchLease lease;
        vrkimplicit::CompositionOperator::BatchScratch& s = lease.scratch;
        // Must precede the indexed writes below, which assume room for count entries.
        s.Reserve(count);
        std::size_t m = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Zeroed first, so points outside the bounds keep 0 and only the gathered ones get
            // overwritten.
            values[i] = 0.0f;
            if (m_bounds.Contained(points[i])) {
                s.points[m] = points[i];
                s.index[m++] = static_cast<unsigned int>(i);
            }
        }
        if (m > 0) {
            m_cache->ValueBatch(s.points.data(), s.values.data(), m);
            // s.index[k] is the original position of the k-th gathered point, e.g. points 0 and 3
            // inside give index {0,3}.
            for (std::size_t k = 0; k < m; ++k) values[s.index[k]] = s.values[k];
        }
        return;
    }
    CacheValueBatch(points, values, count);
}

float CompositionNode::CacheValue(float x, float y, float z)
{
    return m_field ? m_field->Value(x, y, z) : 0.0f;
}

void CompositionNode::CacheGradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    BlobTreeNode::Gradient(x, y, z, gx, gy, gz, value);
}

void CompositionNode::CacheValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    BlobTreeNode::ValueBatch(points, values, count);
}

void CompositionNode::CalculateChildData() { UpdateChildData(true); }

// With rereadChildBounds false the operator's stored child bounds are reused; otherwise the field
// recomputes them. The centre is marked stale either way.
void CompositionNode::UpdateChildData(bool rereadChildBounds)
{
    vrkimplicit::CompositionOperator* op = rereadChildBounds ? nullptr : GetOperator();
    if (op) op->StoredFieldBounds(m_bounds);
    else if (m_field) m_field->FieldBounds(m_bounds);
    else m_bounds.MakeEmpty();
    m_centerCurrent.Invalidate();
}

const Wml::Vector3f& CompositionNode::GetCenter() const
{
    m_centerCurrent.Ensure([this] {
        Wml::Vector3f sum = Wml::Vector3f::ZERO;
        for (BlobTreeNode* child : m_children) {
            Wml::Frame3f frame;
            child->GetFrame(frame);
            sum += frame.Origin();
        }
        // Mean of the children's frame origins; a node without children has its centre at the
        // origin.
        m_center = m_children.empty() ? Wml::Vector3f::ZERO : sum / static_cast<float>(m_children.size());
    });
    return m_center;
}

void CompositionNode::UpdateChildDataAfterChange(BlobTreeNode* changed)
{
    BlobTreeNode* child = changed;
    while (child && child->GetParent() != this) child = child->GetParent();
    vrkimplicit::CompositionOperator* op = GetOperator();
    // Walks up from the changed node to this node's direct child; when the operator can refresh
    // that one child's bounds, the stored ones suffice, otherwise (no such child, no operator, or
    // refusal) everything is recomputed.
    if (child && op && op->UpdateChildBounds(child)) UpdateChildData(false);
    else CalculateChildData();
}

void CompositionNode::GetFrame(Wml::Frame3f& frame)
{
    frame = Wml::Frame3f(GetCenter());
}

void CompositionNode::ReportUpward(const Wml::AxisAlignedBox3f& region)
{
    // A parentless root notifies itself, so its own cache and listeners still see the change.
    const Wml::AxisAlignedBox3f reported = ReportedRegion(region);
    if (m_parent) m_parent->OnChildModified(this, reported);
    else if (m_type == Root) OnChildModified(this, reported);
}

Wml::AxisAlignedBox3f CompositionNode::ReportedRegion(const Wml::AxisAlignedBox3f& region)
{
    Wml::AxisAlignedBox3f reported = region;
    const float cell = m_gridCache ? m_gridCache->GetGrid()->GetCellSize() : 0.0f;
    // When the cell size changed, every old sample may differ, so the report covers the old and
    // new bounds as well; e.g. going from no grid (0) to cells of 0.5 adds both boxes.
    if (cell != m_reportedCellSize) {
        reported.Union(m_reportedBounds);
        reported.Union(m_bounds);
    }
    m_reportedCellSize = cell;
    m_reportedBounds = m_bounds;
    return reported;
}

float CompositionNode::CacheReach() const
{
    if (!ReadsCache() || !m_gridCache) return 0.0f;
    // Stencils reach less than 2 cells along each cache axis (the tri-linear gradient's four
    // samples per axis); a turned cache frame may lay those axes diagonally.
    const float reach = 2.0f * m_gridCache->GetGrid()->GetCellSize();
    // E.g. cells of 0.1 give 0.2 for an upright frame and about 0.346 for a rotated one.
    return m_gridCache->FrameIsUpright() ? reach : std::sqrt(3.0f) * reach;
}

namespace {

float ReachOf(const BlobTreeNode* node)
{
    return node->IsCompositionNode() ? static_cast<const CompositionNode*>(node)->CacheReach() : 0.0f;
}

float DeepestOf(const BlobTreeNode* node)
{
    return node->IsCompositionNode() ? static_cast<const CompositionNode*>(node)->DeepestReachBelow() : 0.0f;
}

}  // namespace

float CompositionNode::DeepestReachBelow() const
{
    float deepest = 0.0f;
    // A reach accumulates along a path: a child reaching 0.2 whose deepest descendant path reaches
    // 0.1 contributes 0.3.
    for (const BlobTreeNode* child : m_children) deepest = std::max(deepest, ReachOf(child) + DeepestOf(child));
    return deepest;
}

namespace {

Wml::AxisAlignedBox3f Grown(Wml::AxisAlignedBox3f box, float by)
{
    // Empty boxes and non-positive amounts pass through unchanged, so no empty box is grown into a
    // real one.
    if (box.IsEmpty() || by <= 0.0f) return box;
    for (int a = 0; a < 3; ++a) {
        box.Min[a] -= by;
        box.Max[a] += by;
    }
    return box;
}

}  // namespace

void CompositionNode::EnableCaching(bool enable)
{
    if (enable == m_cachingEnabled) return;
    m_cachingEnabled = enable;
    // The parent's cached samples of this node's area were taken under the old setting.
    if (m_parent) m_parent->OnChildModified(this, m_bounds);
}

void CompositionNode::AddChild(BlobTreeNode* child, int index)
{
    vrkimplicit::CompositionOperator* op = GetOperator();
    bool cycle = false;
    // Walks from this node up through its ancestors, so adding any of them as a child is refused.
    for (BlobTreeNode* n = this; n && !cycle; n = n->GetParent()) cycle = n == child;
    if (!child || cycle || !op) {
        dravvel::DebugLog("CompositionNode::AddChild: %s\n",
                          !op ? "node has no composition operator" : (cycle ? "child is this node or above it" : "null child"));
        return;
    }
    // Negative or past-the-end indices append, and the operator is told -1 in that case.
    const bool append = index < 0 || index >= static_cast<int>(m_children.size());
    if (append) m_children.push_back(child);
    else m_children.insert(m_children.begin() + index, child);
    op->AddChild(child, append ? -1 : index);
    child->SetParent(this);

    // The operator has just read the new child's bounds; the others' are current (their
    // changes refresh them), so a tree of n children is not n times re-read while it grows.
    UpdateChildData(false);
    if (m_cache) m_cache->UpdateBounds(&m_bounds);

    Wml::AxisAlignedBox3f childBounds;
    child->FieldBounds(childBounds);
    OnChildModified(child, childBounds);
}

void CompositionNode::RemoveChild(BlobTreeNode* child)
{
    if (!child) return;
    if (vrkimplicit::CompositionOperator* op = GetOperator()) op->RemoveChild(child);
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) {
        m_children.erase(it);
        // A detached child must not report its later edits into this tree.
        if (child->GetParent() == this && std::find(m_children.begin(), m_children.end(), child) == m_children.end())
            child->SetParent(nullptr);
    }

    CalculateChildData();
    if (m_cache) m_cache->UpdateBounds(&m_bounds);

    Wml::AxisAlignedBox3f childBounds;
    child->FieldBounds(childBounds);
    OnChildModified(child, childBounds);
}

void CompositionNode::ClearChildren()
{
    // After clearing, m_bounds no longer covers where the field was; the cache is sized to, and
    // the report covers, the old box.
    const Wml::AxisAlignedBox3f remembered = m_bounds;
    if (vrkimplicit::CompositionOperator* op = GetOperator()) op->ClearChildren();
    for (BlobTreeNode* child : m_children)
        if (child->GetParent() == this) child->SetParent(nullptr);
    m_children.clear();

    CalculateChildData();
    if (m_cache) {
        m_cache->UpdateBounds(&remembered);
        m_cache->Invalidate();
    }
    ReportUpward(remembered);
}

void CompositionNode::MoveRigidly(const Wml::Vector3f& d)
{
    Wml::AxisAlignedBox3f region = m_bounds;
    const bool wasSuppressed = m_suppressNotification;
    // Children's moves would otherwise each notify this node; the earlier flag is restored
    // afterwards so nested moves leave an outer suppression in place.
    m_suppressNotification = true;
    for (BlobTreeNode* child : m_children) child->Translate(d, true);
    if (m_cache) {
        Wml::Frame3f frame;
        m_cache->GetFrame(frame);
        frame.Translate(d);
        m_cache->SetFrame(frame);
        // The frame moves with the subtree, but the samples go: moved samples differ in the last
        // bits from samples taken at the new place, and a cache must answer what a fresh one would.
        m_cache->Invalidate();
    }
    m_suppressNotification = wasSuppressed;

    // Refreshing the bounds only after every child has moved keeps the intermediate states out of
    // the stored bounds.
    CalculateChildData();
    // Old and new place: the parent's cache and the surface must forget where the subtree was.
    region.Union(m_bounds);
    ReportUpward(region);
}

void CompositionNode::Translate(const Wml::Vector3f& v, bool relative)
{
    // An absolute target moves the centre onto v: centre (1,0,0) and v (3,0,0) give a move of
    // (2,0,0).
    MoveRigidly(relative ? v : v - GetCenter());
}

void CompositionNode::Rotate(const Wml::Matrix3f& m)
{
    RotateRigidly(m, GetCenter());
}

void CompositionNode::RotateRigidly(const Wml::Matrix3f& m, const Wml::Vector3f& center)
{
    Wml::AxisAlignedBox3f region = m_bounds;
    const bool wasSuppressed = m_suppressNotification;
    m_suppressNotification = true;

    const Wml::Vector3f c = center;
    for (BlobTreeNode* child : m_children) {
        Wml::Frame3f frame;
        child->GetFrame(frame);
        // Each child's origin is moved onto the centre, rotated about itself there, then moved to
        // c + m·d; e.g. origin (2,0,0), c at zero, a quarter turn about z ends at (0,2,0).
        const Wml::Vector3f d = frame.Origin() - c;
        child->Translate(-d, true);
        child->Rotate(m);
        child->Translate(m * d, true);
    }
    if (m_cache) {
        Wml::Frame3f frame;
        m_cache->GetFrame(frame);
        frame.Rotate(m, true);
        // The cache origin turns about the same centre as the children, so the frame stays
        // attached to the subtree.
        frame.SetOrigin(m * (frame.Origin() - c) + c);
        m_cache->SetFrame(frame);
        m_cache->Invalidate();  // as for moves
    }
    m_suppressNotification = wasSuppressed;

    CalculateChildData();
    region.Union(m_bounds);
    ReportUpward(region);
}

void CompositionNode::SelectClosestPrimitive(const Wml::Vector3f& p, BlobTreeNode** node, float& value)
{
    for (BlobTreeNode* child : m_children) {
        BlobTreeNode* candidate = nullptr;
        float candidateValue = 0.0f;
        child->SelectClosestPrimitive(p, &candidate, candidateValue);
        // Keeps the candidate whose value lies closest to 0.5; the caller's starting value is the
        // one to beat, and node is written only when non-null.
        if (std::fabs(candidateValue - 0.5f) < std::fabs(value - 0.5f)) {
            if (node) *node = candidate;
            value = candidateValue;
        }
    }
}

void CompositionNode::OnChildModified(BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region)
{
    // Set while this node moves its children rigidly; the move reports once itself.
    if (m_suppressNotification) return;
    UpdateChildDataAfterChange(changed);
    if (m_cache) {
        m_cache->UpdateBounds(&m_bounds);
        // Also without a parent: the samples must be right when this node is attached again.
        // Children below that answer from their caches changed a little beyond the region.
        float reach = 0.0f;
        const BlobTreeNode* n = changed;
        // Sums the reach of every node on the path from the changed node up to, but not including,
        // this one; e.g. 0.2 and 0.173 give 0.373.
        for (; n && n != this; n = n->GetParent()) reach += ReachOf(n);
        // n is null only when the walk never met this node.
        if (!n) reach = DeepestReachBelow();  // the changed node was just detached: path unknown
        m_cache->Invalidate(Grown(region, reach));
    }
    // The original changed node travels up so each ancestor can find its own path from it.
    if (m_parent) m_parent->OnChildModified(changed, ReportedRegion(region));
}

void CompositionNode::OnNodeModified()
{
    // An operator parameter may change the bounds too: report where the field was and is.
    Wml::AxisAlignedBox3f region = m_bounds;
    // Bounds are recomputed from the field, and all samples go, since any operator parameter may
    // alter the whole field.
    CalculateChildData();
    if (m_cache) {
        m_cache->UpdateBounds(&m_bounds);
        m_cache->Invalidate();
    }
    region.Union(m_bounds);
    ReportUpward(region);
}

void CompositionNode::ChildModifiedHack_AfterChange(const Wml::AxisAlignedBox3f& region)
{
    Wml::AxisAlignedBox3f box;
    // The box joins the field's bounds with the given region; it is both dropped from the cache
    // and reported upward.
    if (m_field) m_field->FieldBounds(box);
    box.Union(region);
    CalculateChildData();
    if (m_cache) {
        m_cache->UpdateBounds(&m_bounds);
        m_cache->Invalidate(box);
    }
    ReportUpward(box);
}

}  // namespace vrkbt
