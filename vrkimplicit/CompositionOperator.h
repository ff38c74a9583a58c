// Base of every operator that combines child fields. Children are not owned.
#pragma once
#include <atomic>
#include <mutex>
#include <vector>

#include "vrkimplicit/ScalarField.h"

namespace vrkimplicit {

class CompositionOperator : public ScalarField {
public:
    CompositionOperator() = default;
    CompositionOperator(const CompositionOperator&) = default;
    CompositionOperator& operator=(const CompositionOperator&) = default;
    ~CompositionOperator() override = default;

    // index -1 (or any index past the end) appends; otherwise the child is inserted before `index`.
    // Null children, the operator itself and operators that hold it (a cycle) are ignored.
    virtual void AddChild(ScalarField* child, int index = -1);
    // Removes the first occurrence; false when `child` is not a child.
    virtual bool RemoveChild(ScalarField* child);
    virtual void ClearChildren();
    unsigned int GetNumChildren() const { return static_cast<unsigned int>(m_children.size()); }
    // Null when i is out of range.
    ScalarField* GetChild(unsigned int i) const { return i < m_children.size() ? m_children[i] : nullptr; }

    // Re-reads every child's bounds. Evaluation skips children by these stored bounds, so a
    // caller that changes a child directly refreshes them here or through FieldBounds, which
    // refreshes too. The search tree over them is rebuilt by the first query after a change,
    // so building a tree of n children costs one rebuild, not n; their union is kept up to
    // date as children come and grow, and is summed again only when one shrinks or leaves.
    void UpdateChildBounds();
    // Re-reads one child's bounds (every entry of it); false when it is not a child.
    bool UpdateChildBounds(const ScalarField* child);
    const Wml::AxisAlignedBox3f& GetChildBounds(unsigned int i) const { return m_childBounds[i]; }

    // Refreshes the child bounds, then the operator's own bounds.
    void FieldBounds(Wml::AxisAlignedBox3f& box) override;
    // The operator's bounds from the stored child bounds, without asking the children again
    // (for a caller that knows them current, such as after AddChild).
    void StoredFieldBounds(Wml::AxisAlignedBox3f& box) { ComputeBounds(box); }
    // The children's seeds; one that the operator cut away is replaced by an inside point found
    // by marching from it in 26 directions.
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;
    // Value-weighted mix of the children's colours.
    void Color(float x, float y, float z, float& r, float& g, float& b) override;

    // Evaluation helpers for operators (public so that free helper functions can use them).
    // The children at a point, without allocation: an inline buffer for up to 64 children,
    // beyond that a per-thread buffer per nesting depth (kept between calls).
    class ChildQuery {
    public:
        ChildQuery(const CompositionOperator& op, const Wml::Vector3f& p);
        ~ChildQuery();
        ChildQuery(const ChildQuery&) = delete;
        ChildQuery& operator=(const ChildQuery&) = delete;
        unsigned int count = 0;
        const unsigned int* indices = nullptr;

    private:
        static constexpr unsigned int kInline = 64;
        unsigned int m_inline[kInline];
        bool m_pooled = false;
    };

    // Per-thread scratch arrays for batch evaluation, one set per nesting depth (so a tree
    // evaluated from several threads, or an operator reached twice in one tree, is safe).
    // They only grow: a warm batch allocates nothing.
    struct BatchScratch {
        std::vector<Wml::Vector3f> points;   // the subset handed to one child
        std::vector<float> values;           // that child's values
        std::vector<unsigned int> index;     // subset entry -> batch entry
        std::vector<unsigned int> alive;     // batch entries still undecided (intersections)
        std::vector<Wml::Vector3f> warped;   // displaced batch points (warps)
        void Reserve(std::size_t count)
        {
            if (points.size() >= count) return;
            points.resize(count);
            values.resize(count);
            index.resize(count);
            alive.resize(count);
            warped.resize(count);
        }
    };
    class ScratchLease {
    public:
        ScratchLease();
        ~ScratchLease();
        ScratchLease(const ScratchLease&) = delete;
        ScratchLease& operator=(const ScratchLease&) = delete;
        BatchScratch& scratch;
    };

protected:
    // Bounds of the combined field from the stored child bounds; the union unless overridden.
    virtual void ComputeBounds(Wml::AxisAlignedBox3f& box);
    // The union of the stored child bounds (empty without children), kept current.
    const Wml::AxisAlignedBox3f& ChildBoundsUnion() const { return m_childUnion; }

    // Indices (ascending) of the children whose stored bounds contain p; a bounding-volume
    // hierarchy answers this when there are many children. `out` must hold GetNumChildren() entries.
    // Safe from several threads at once (the first query after a change builds the hierarchy
    // under a lock); changing the children is not, as before.
    unsigned int FindChildrenAt(const Wml::Vector3f& p, unsigned int* out) const;
    // Marks the search tree out of date after the stored child bounds changed.
    void InvalidateHierarchy() { m_hierarchy.current.store(false, std::memory_order_release); }


    std::vector<ScalarField*> m_children;
    std::vector<Wml::AxisAlignedBox3f> m_childBounds;

private:
    // True when `target` is a child or a child's descendant.
    bool Reaches(const ScalarField* target) const;
    // Sums the union of the stored child bounds again.
    void UniteChildBounds();
    Wml::AxisAlignedBox3f m_childUnion;
    struct BvhNode {
        Wml::AxisAlignedBox3f box;
        int left = -1, right = -1;     // inner node: child node indices
        int first = 0, count = 0;      // leaf: range in m_bvhOrder
    };
    // Builds the hierarchy if a change left it out of date; readers race here only to the lock.
    void EnsureHierarchy() const;
    void BuildHierarchy();
    int BuildNode(int first, int count);
    // Whether m_bvh matches the stored bounds, and the lock of its rebuild. A copy starts out of
    // date with a lock of its own.
    struct HierarchyState {
        std::atomic<bool> current{true};
        std::mutex rebuild;
        HierarchyState() = default;
        HierarchyState(const HierarchyState&) : current(false) {}
        HierarchyState& operator=(const HierarchyState&)
        {
            current.store(false, std::memory_order_release);
            return *this;
        }
    };
    mutable HierarchyState m_hierarchy;
    std::vector<BvhNode> m_bvh;
    std::vector<int> m_bvhOrder;
};

}  // namespace vrkimplicit
