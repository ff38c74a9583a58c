/*
 * Keeps the child list of a combining field together with a parallel list of each child's stored
 * bounds and their running union. It answers which children's boxes hold a point, either by a
 * linear scan or, at 12 or more children, by a median-split box hierarchy that is built lazily
 * under a lock. Every change to the children or their bounds marks the hierarchy stale, and the
 * next FindChildrenAt rebuilds it. ChildQuery and ScratchLease hand out per-thread buffers indexed
 * by nesting depth, so they must be destroyed in reverse order of creation. Seed points and colour
 * are derived from the children.
 */
#include "vrkimplicit/CompositionOperator.h"

#include <algorithm>
#include <memory>

#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {

namespace {
// Children per leaf of the bounding-volume hierarchy; below this count a linear scan is used.
constexpr int kLeafSize = 4;
// At 12 or more children the hierarchy is built; with fewer, FindChildrenAt scans the stored boxes
// linearly.
constexpr unsigned int kHierarchyThreshold = 12;

// One buffer per nesting depth: a child evaluated inside a query may open its own query, which
// takes the next slot. Each buffer is boxed so its address holds when the pool grows.
thread_local std::vector<std::unique_ptr<std::vector<unsigned int>>> t_queryPool;
thread_local unsigned int t_queryDepth = 0;
thread_local std::vector<std::unique_ptr<CompositionOperator::BatchScratch>> t_scratchPool;
thread_local unsigned int t_scratchDepth = 0;
}  // namespace

CompositionOperator::ChildQuery::ChildQuery(const CompositionOperator& op, const Wml::Vector3f& p)
{
    unsigned int* out = m_inline;
    // Only operators with more than 64 children use a pooled buffer. The depth is raised so that a
    // nested query takes a different slot, and the destructor lowers it again.
    if (op.m_children.size() > kInline) {
        if (t_queryPool.size() <= t_queryDepth) t_queryPool.push_back(std::make_unique<std::vector<unsigned int>>());
        std::vector<unsigned int>& buf = *t_queryPool[t_queryDepth];
        // The buffer only grows, so a warm thread allocates nothing here.
        if (buf.size() < op.m_children.size()) buf.resize(op.m_children.size());
        out = buf.data();
        ++t_queryDepth;
        m_pooled = true;
    }
    count = op.FindChildrenAt(p, out);
    indices = out;
}

CompositionOperator::ChildQuery::~ChildQuery()
{
    if (m_pooled) --t_queryDepth;
}

static CompositionOperator::BatchScratch& LeaseScratch()
{
    // Boxing each scratch set keeps the returned reference valid when a deeper lease makes the
    // pool grow.
    if (t_scratchPool.size() <= t_scratchDepth) t_scratchPool.push_back(std::make_unique<CompositionOperator::BatchScratch>());
    return *t_scratchPool[t_scratchDepth++];
}

CompositionOperator::ScratchLease::ScratchLease() : scratch(LeaseScratch()) {}
CompositionOperator::ScratchLease::~ScratchLease() { --t_scratchDepth; }

bool CompositionOperator::Reaches(const ScalarField* target) const
{
    // Depth-first search with no visited set; it ends because AddChild refuses any child that
    // would close a cycle.
    for (ScalarField* c : m_children) {
        if (c == target) return true;
        if (auto* op = dynamic_cast<const CompositionOperator*>(c); op && op->Reaches(target)) return true;
    }
    return false;
}

void CompositionOperator::AddChild(ScalarField* child, int index)
{
    if (!child || child == this) return;
    // A child that already holds this operator would close a cycle.
    if (auto* op = dynamic_cast<const CompositionOperator*>(child); op && op->Reaches(this)) return;
    // The box is read once here and stored at the same position as the child, keeping both vectors
    // parallel.
    Wml::AxisAlignedBox3f box;
    child->FieldBounds(box);
    if (index < 0 || static_cast<std::size_t>(index) >= m_children.size()) {
        m_children.push_back(child);
        m_childBounds.push_back(box);
    } else {
        m_children.insert(m_children.begin() + index, child);
        m_childBounds.insert(m_childBounds.begin() + index, box);
    }
    // A union is the same in any order, so growing it by the new box sums it exactly.
    m_childUnion.Union(box);
    InvalidateHierarchy();
}

bool CompositionOperator::RemoveChild(ScalarField* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return false;
    // The bounds entry is erased first, while `it` still marks the child's position, because
    // erasing the child afterwards invalidates `it`.
    m_childBounds.erase(m_childBounds.begin() + (it - m_children.begin()));
    m_children.erase(it);
    UniteChildBounds();
    InvalidateHierarchy();
    return true;
}

void CompositionOperator::ClearChildren()
{
    m_children.clear();
    m_childBounds.clear();
    m_childUnion.MakeEmpty();
    InvalidateHierarchy();
}

void CompositionOperator::UpdateChildBounds()
{
    m_childBounds.resize(m_children.size());
    for (std::size_t i = 0; i < m_children.size(); ++i) m_children[i]->FieldBounds(m_childBounds[i]);
    UniteChildBounds();
    InvalidateHierarchy();
}

namespace {
// Written as a negated conjunction, so a NaN coordinate in either box counts as not covered and
// leads to a full new sum of the union.
bool Covers(const Wml::AxisAlignedBox3f& outer, const Wml::AxisAlignedBox3f& inner)
{
    for (int a = 0; a < 3; ++a)
        if (!(outer.Min[a] <= inner.Min[a] && outer.Max[a] >= inner.Max[a])) return false;
    return true;
}
}  // namespace

bool CompositionOperator::UpdateChildBounds(const ScalarField* child)
{
    // AddChild does not reject duplicates, so every matching entry is refreshed, not only the
    // first.
    bool found = false, shrunk = false;
    for (std::size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i] == child) {
            Wml::AxisAlignedBox3f box;
            m_children[i]->FieldBounds(box);
            // A box that still covers the old one only widens the union; one that gave up
            // space may narrow it, which only a new sum can tell.
            if (Covers(box, m_childBounds[i])) m_childUnion.Union(box);
            else shrunk = true;
            m_childBounds[i] = box;
            found = true;
        }
    if (shrunk) UniteChildBounds();
    if (found) InvalidateHierarchy();
    return found;
}

void CompositionOperator::UniteChildBounds()
{
    m_childUnion.MakeEmpty();
    for (const auto& b : m_childBounds) m_childUnion.Union(b);
}

void CompositionOperator::FieldBounds(Wml::AxisAlignedBox3f& box)
{
    UpdateChildBounds();
    ComputeBounds(box);
}

void CompositionOperator::ComputeBounds(Wml::AxisAlignedBox3f& box) { box = m_childUnion; }

void CompositionOperator::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    std::vector<Wml::Vector3f> own;
    for (ScalarField* c : m_children) c->GetSeedPoints(own);
    if (own.empty()) return;
    Wml::AxisAlignedBox3f box;
    ComputeBounds(box);
    // The search radius is the diagonal of the operator's bounds. For a 2 x 2 x 2 box it is about
    // 3.46, so each of the 64 steps is about 0.054.
    const float reach = Wml::Vector3f(box.GetDimension(0), box.GetDimension(1), box.GetDimension(2)).Length();
    // A child's seed can be cut away (difference, intersection): look around it for a point
    // that is inside the combined surface.
    for (const Wml::Vector3f& s : own) {
        // Seeds already at or above the 0.5 level are kept. A zero or NaN reach leaves nothing to
        // march through, so the seed is also kept as is.
        if (Value(s.X(), s.Y(), s.Z()) >= 0.5f || !(reach > 0.0f)) {
            seeds.push_back(s);
            continue;
        }
        const int steps = 64;
        const float h = reach / steps;
        bool found = false;
        // Marches along all 26 directions toward neighbouring grid cells. A ray stops at the box
        // edge, and the whole search stops at the first inside point.
        for (int dz = -1; dz <= 1 && !found; ++dz)
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    if (!dx && !dy && !dz) continue;
                    Wml::Vector3f d{static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dz)};
                    d.Normalize();
                    for (int k = 1; k <= steps; ++k) {
                        Wml::Vector3f p = s + d * (h * k);
                        if (!box.Contained(p)) break;
                        if (Value(p.X(), p.Y(), p.Z()) >= 0.5f) {
                            seeds.push_back(p);
                            found = true;
                            break;
                        }
                    }
                }
        // With no inside point found, the original seed is still kept so the child's seed is not
        // lost.
        if (!found) seeds.push_back(s);
    }
}

void CompositionOperator::Color(float x, float y, float z, float& r, float& g, float& b)
{
    ChildQuery q(*this, Wml::Vector3f(x, y, z));
    float wsum = 0.0f, rs = 0.0f, gs = 0.0f, bs = 0.0f;
    for (unsigned int k = 0; k < q.count; ++k) {
        ScalarField* c = m_children[q.indices[k]];
        float w = c->Value(x, y, z);
        // Children at or below zero add no weight; when no child has positive weight, the base
        // colour is used instead.
        if (w <= 0.0f) continue;
        float cr, cg, cb;
        c->Color(x, y, z, cr, cg, cb);
        rs += w * cr; gs += w * cg; bs += w * cb;
        wsum += w;
    }
    if (wsum > 0.0f) { r = rs / wsum; g = gs / wsum; b = bs / wsum; }
    else ScalarField::Color(x, y, z, r, g, b);
}

void CompositionOperator::EnsureHierarchy() const
{
    // Double-checked: the acquire load pairs with the release store below, so a reader that sees
    // true also sees the finished tree. The second check under the lock stops a racing thread from
    // building the tree again.
    if (m_hierarchy.current.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(m_hierarchy.rebuild);
    if (m_hierarchy.current.load(std::memory_order_relaxed)) return;
    // The hierarchy is a cache of the stored bounds: rebuilding it changes nothing a reader sees.
    const_cast<CompositionOperator*>(this)->BuildHierarchy();
    m_hierarchy.current.store(true, std::memory_order_release);
}

unsigned int CompositionOperator::FindChildrenAt(const Wml::Vector3f& p, unsigned int* out) const
{
    EnsureHierarchy();
    unsigned int n = 0;
    // Below the threshold the tree is empty. Each index is written and kept only if InBox counts
    // it, so n advances without a branch and never exceeds i.
    if (m_bvh.empty()) {
        for (std::size_t i = 0; i < m_childBounds.size(); ++i) {
            out[n] = static_cast<unsigned int>(i);
            n += fieldmath::InBox(m_childBounds[i], p);
        }
        return n;
    }
    // A fixed stack of 64 suffices because the median split keeps the depth logarithmic in the
    // child count.
    int stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const BvhNode& node = m_bvh[stack[--top]];
        if (!node.box.Contained(p)) continue;
        if (node.left < 0) {
            for (int k = 0; k < node.count; ++k) {
                int c = m_bvhOrder[node.first + k];
                if (m_childBounds[c].Contained(p)) out[n++] = static_cast<unsigned int>(c);
            }
        } else {
            // Right is pushed first so that the left subtree is visited first.
            stack[top++] = node.right;
            stack[top++] = node.left;
        }
    }
    // Tree order is not index order; sorting gives the same ascending indices the linear scan
    // yields.
    std::sort(out, out + n);
    return n;
}

void CompositionOperator::BuildHierarchy()
{
    m_bvh.clear();
    m_bvhOrder.clear();
    if (m_children.size() < kHierarchyThreshold) return;
    // Children with empty bounds never contribute; leave them out.
    for (std::size_t i = 0; i < m_childBounds.size(); ++i)
        if (!m_childBounds[i].IsEmpty()) m_bvhOrder.push_back(static_cast<int>(i));
    if (m_bvhOrder.empty()) {
        BvhNode empty;
        m_bvh.push_back(empty);  // empty box: nothing found
        return;
    }
    // Leaves hold up to four children, so about n/2 nodes suffice; for example, 20 children
    // reserve 12 nodes.
    m_bvh.reserve(2 * m_bvhOrder.size() / kLeafSize + 2);
    BuildNode(0, static_cast<int>(m_bvhOrder.size()));
}

int CompositionOperator::BuildNode(int first, int count)
{
    // The node is pushed before its subtrees and afterwards addressed by index, because the
    // recursive push_back calls may reallocate m_bvh.
    int index = static_cast<int>(m_bvh.size());
    m_bvh.push_back(BvhNode());
    Wml::AxisAlignedBox3f box, centers;
    for (int k = 0; k < count; ++k) {
        const auto& b = m_childBounds[m_bvhOrder[first + k]];
        box.Union(b);
        centers.Union(b.Center());
    }
    m_bvh[index].box = box;
    if (count <= kLeafSize) {
        m_bvh[index].first = first;
        m_bvh[index].count = count;
        return index;
    }
    // Median split along the widest axis of the box centres (depth stays logarithmic).
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (centers.GetDimension(a) > centers.GetDimension(axis)) axis = a;
    // Example: a count of 10 gives halves of 5 and 5, and each of those splits into leaves of 2
    // and 3.
    int mid = first + count / 2;
    // nth_element only partitions around the median centre on the chosen axis, which is enough to
    // split the range without a full sort.
    std::nth_element(m_bvhOrder.begin() + first, m_bvhOrder.begin() + mid, m_bvhOrder.begin() + first + count,
                     [&](int a, int b) {
                         return m_childBounds[a].Center()[axis] < m_childBounds[b].Center()[axis];
                     });
    int left = BuildNode(first, mid - first);
    int right = BuildNode(mid, first + count - mid);
    m_bvh[index].left = left;
    m_bvh[index].right = right;
    return index;
}

}  // namespace vrkimplicit
