/*
 * Answers nearest-edge queries on a polyline through a binary tree of oriented boxes. Create gives
 * the root a box around every vertex and then splits the usable edges recursively. Each inner
 * node's box surrounds only the end vertices of its own edges, and Partition divides those edges
 * by the side of the box centre on which each edge's midpoint falls. Splitting stops at small
 * sets, at the depth cap, or when a split leaves one side empty; the node then becomes a leaf that
 * lists edge indices. DistanceSqr walks the tree with an explicit stack, nearest box first, and
 * skips boxes no nearer than the best edge found so far.
 */
#include "vrksketch/CurveBVTree.h"

#include <GL/gl.h>

#include <limits>
#include <memory>

#include "vrksketch/PolyLine.h"
#include "wml/ContBox2.h"
#include "wml/DistPointSegment.h"
#include "wml/DistVec2Box2.h"

namespace vrksketch {

using Vector2f = Wml::Vector2<float>;

namespace {
constexpr float kMaxFloat = std::numeric_limits<float>::max();
// Beyond this depth a set is kept as one leaf; splits that shrink by one edge each are possible
// for pathological input and must not exhaust the stack.
constexpr unsigned int kMaxDepth = 128;
}  // namespace

BVTreeNode::~BVTreeNode() = default;

// Each deleted parent's destructor frees its own subtree. The pointers are then nulled so that
// this node's own destructor, run later by Destroy, does not delete them a second time.
void BVTreeNode::DeleteChildren()
{
    if (IsLeaf()) return;
    BVTreeParent* self = static_cast<BVTreeParent*>(this);
    delete self->m_left;
    delete self->m_right;
    self->m_left = nullptr;
    self->m_right = nullptr;
}

// Outlines parent boxes from this depth down to maxDepth, where the root has depth 0; leaves carry
// no box and are skipped. With onlyIncompleteNodes set, only parents missing a child are drawn,
// though the recursion still visits the rest. Needs a current GL context.
void BVTreeNode::DrawGL(unsigned int depth, unsigned int maxDepth, bool onlyIncompleteNodes)
{
    if (IsLeaf() || depth > maxDepth) return;
    BVTreeNode* left = GetLeft();
    BVTreeNode* right = GetRight();
    if (!(onlyIncompleteNodes && left && right)) {
        Vector2f corners[4];
        GetBox()->ComputeVertices(corners);
        glBegin(GL_LINE_LOOP);
        for (const Vector2f& c : corners) glVertex2f(c.X(), c.Y());
        glEnd();
    }
    if (left) left->DrawGL(depth + 1, maxDepth, onlyIncompleteNodes);
    if (right) right->DrawGL(depth + 1, maxDepth, onlyIncompleteNodes);
}

BVTreeParent::~BVTreeParent()
{
    delete m_left;
    delete m_right;
}

CurveBVTree::CurveBVTree() = default;

CurveBVTree::~CurveBVTree()
{
    Destroy();
}

void CurveBVTree::Destroy()
{
    if (!m_root) return;
    m_root->DeleteChildren();
    delete m_root;
    m_root = nullptr;
}

bool CurveBVTree::Create(PolyLine* polyline)
{
    // Any previous tree is freed first. A null polyline leaves an empty tree, on which DistanceSqr
    // answers kMaxFloat.
    Destroy();
    m_polyline = polyline;
    if (!polyline) return true;

    // Edges naming vertices that do not exist are left out of the tree.
    const unsigned int numVertices = polyline->GetNumVertices();
    std::vector<unsigned int> edges;
    edges.reserve(polyline->GetNumEdges());
    for (unsigned int e = 0; e < polyline->GetNumEdges(); ++e) {
        const PolyLine::Edge& edge = polyline->GetEdge(e);
        if (edge.first < numVertices && edge.second < numVertices) edges.push_back(e);
    }

    // The root is always a parent, even with no usable edges, in which case both children are null
    // and queries find nothing. Its box covers every vertex, including vertices no edge uses, and
    // serves only for the first split and for drawing, since queries never test the root's own
    // key.
    BVTreeParent* root = new BVTreeParent();
    root->SetBox(Wml::ContOrientedBox(int(numVertices), polyline->GetVertices().data()));
    m_root = root;
    std::vector<unsigned int> left, right;
    Partition(*root->GetBox(), edges, left, right);
    root->SetLeft(MakeChild(left, 1));
    root->SetRight(MakeChild(right, 1));
    return true;
}

void CurveBVTree::Partition(const Wml::Box2<float>& box, const std::vector<unsigned int>& edges,
                            std::vector<unsigned int>& left, std::vector<unsigned int>& right) const
{
    // The split axis is the box axis with the larger extent, or the second axis on ties. Example:
    // axis (1, 0) and centre (2, 5) give split 2, so an edge with midpoint x 3 goes left and one
    // with midpoint x 2 goes right, because equality falls right.
    Vector2f axis = box.Axis[box.Extent[0] > box.Extent[1] ? 0 : 1];
    axis.Normalize();
    const float split = axis.Dot(box.Center);
    for (unsigned int e : edges) {
        const PolyLine::Edge& edge = m_polyline->GetEdge(e);
        const Vector2f mid = (m_polyline->GetVertex(edge.first) + m_polyline->GetVertex(edge.second)) * 0.5f;
        (axis.Dot(mid) - split > 0.0f ? left : right).push_back(e);
    }
}

BVTreeNode* CurveBVTree::MakeChild(const std::vector<unsigned int>& edges, unsigned int depth)
{
    // An empty set yields no node, so a parent may have one null child.
    if (edges.empty()) return nullptr;
    auto makeLeaf = [&edges]() {
        BVTreeLeaf* leaf = new BVTreeLeaf();
        for (unsigned int e : edges) leaf->AddEdge(e);
        return leaf;
    };
    if (edges.size() <= m_leafSize || depth >= kMaxDepth) return makeLeaf();

    const unsigned int numVertices = m_polyline->GetNumVertices();
    // Marks the vertices used by these edges, so that the box is fitted to them alone rather than
    // to the whole polyline.
    std::unique_ptr<bool[]> valid(new bool[numVertices]());
    for (unsigned int e : edges) {
        const PolyLine::Edge& edge = m_polyline->GetEdge(e);
        valid[edge.first] = valid[edge.second] = true;
    }
    Wml::Box2<float> box;
    Wml::ContOrientedBox(int(numVertices), m_polyline->GetVertices().data(), valid.get(), box);
    // Freed before recursing, so that no level of the descent keeps its own numVertices-sized mask
    // alive.
    valid.reset();

    std::vector<unsigned int> left, right;
    Partition(box, edges, left, right);
    // A set whose midpoints all fall on one side of the split (coincident edges, say) would
    // never shrink: keep it whole as a leaf.
    if (left.empty() || right.empty()) return makeLeaf();

    BVTreeParent* node = new BVTreeParent();
    node->SetBox(box);
    node->SetLeft(MakeChild(left, depth + 1));
    node->SetRight(MakeChild(right, depth + 1));
    return node;
}

// Leaves have no box and get key 0, so they sort ahead of any parent and pass the filter whenever
// best is above zero. A parent's key is the squared distance from p to its box, which is zero when
// p is inside.
float CurveBVTree::NodeKey(BVTreeNode* node, const Vector2f& p) const
{
    if (node->IsLeaf()) return 0.0f;
    return PolyLineDistanceSqr(static_cast<BVTreeParent*>(node), p);
}

float CurveBVTree::DistanceSqr(const Vector2f& p, Vector2f* closest, float maxDistanceSqr) const
{
    if (!m_root) return kMaxFloat;

    struct Entry {
        BVTreeNode* node;
        float key;
    };
    std::vector<Entry> stack;
    stack.reserve(64);
    // Keys both children and pushes those that pass. The root's children go in unfiltered; all
    // others go in only when their key is below best. Example: a left leaf (key 0) paired with a
    // right parent at key 4 is pushed last, so the leaf is popped first.
    auto pushPair = [&](BVTreeNode* left, BVTreeNode* right, float bound, bool filter) {
        const float kl = left ? NodeKey(left, p) : 0.0f;
        const float kr = right ? NodeKey(right, p) : 0.0f;
        // The nearer child is pushed last so that it is examined first; on ties, left goes first.
        BVTreeNode* first = left;
        BVTreeNode* second = right;
        float kf = kl, ks = kr;
        if (left && right && kr > kl) {
            std::swap(first, second);
            std::swap(kf, ks);
        }
        if (first && (!filter || kf < bound)) stack.push_back({first, kf});
        if (second && (!filter || ks < bound)) stack.push_back({second, ks});
    };

    // best starts at the caller's limit, so only edges strictly nearer than maxDistanceSqr are
    // taken. When none is, that limit is returned unchanged.
    float best = std::min(maxDistanceSqr, kMaxFloat);
    bool found = false;
    unsigned int bestEdge = 0;
    pushPair(m_root->GetLeft(), m_root->GetRight(), best, false);
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        // A leaf's edges are measured directly. A parent is expanded only if the key it was pushed
        // with is still below best, which may have fallen since.
        if (entry.node->IsLeaf()) {
            unsigned int edge = 0;
            const float d = PolyLineDistanceSqr(static_cast<BVTreeLeaf*>(entry.node), p, edge);
            // The strict comparison keeps the first-found edge when two edges are equally near.
            if (d < best) {
                best = d;
                bestEdge = edge;
                found = true;
            }
        } else if (entry.key < best) {
            // Nodes whose box is no nearer than the best edge so far cannot improve on it.
            pushPair(entry.node->GetLeft(), entry.node->GetRight(), best, true);
        }
    }
    if (closest && found) *closest = PolyLineMinDistPoint(bestEdge, p);
    return best;
}

float CurveBVTree::PolyLineDistanceSqr(unsigned int edge, const Vector2f& p) const
{
    const PolyLine::Edge& e = m_polyline->GetEdge(edge);
    return Wml::SqrDistance(p, Wml::Segment2<float>::FromEndPoints(m_polyline->GetVertex(e.first),
                                                                    m_polyline->GetVertex(e.second)));
}

// Returns the smallest squared distance over the leaf's edges and sets edge to the first edge
// reaching it. An empty list returns kMaxFloat and leaves edge as it was.
float CurveBVTree::PolyLineDistanceSqr(BVTreeLeaf* leaf, const Vector2f& p, unsigned int& edge) const
{
    float best = kMaxFloat;
    bool any = false;
    for (unsigned int e : *leaf->GetEdges()) {
        const float d = PolyLineDistanceSqr(e, p);
        if (!any || d < best) {
            best = d;
            edge = e;
            any = true;
        }
    }
    return best;
}

float CurveBVTree::PolyLineDistanceSqr(BVTreeParent* node, const Vector2f& p) const
{
    const Wml::Box2<float>* box = node->GetBox();
    return box ? Wml::SqrDistance(p, *box) : kMaxFloat;
}

// The nearest point is taken at the segment parameter that the distance query reports for p.
Vector2f CurveBVTree::PolyLineMinDistPoint(unsigned int edge, const Vector2f& p) const
{
    const PolyLine::Edge& e = m_polyline->GetEdge(edge);
    const Wml::Segment2<float> s = Wml::Segment2<float>::FromEndPoints(m_polyline->GetVertex(e.first),
                                                                        m_polyline->GetVertex(e.second));
    float t = 0.0f;
    Wml::SqrDistance(p, s, &t);
    return s.PointAt(t);
}

void CurveBVTree::DrawGL(unsigned int maxDepth, bool onlyIncompleteNodes)
{
    if (m_root) m_root->DrawGL(0, maxDepth, onlyIncompleteNodes);
}

}  // namespace vrksketch
