// Nearest-point queries against a polyline: a binary tree of oriented boxes over its edges,
// searched nearest-first with box-distance pruning.
#pragma once
#include <vector>

#include "wml/Box2.h"
#include "wml/Vector2.h"

namespace vrksketch {

class PolyLine;

class BVTreeNode {
public:
    virtual ~BVTreeNode();
    virtual BVTreeNode* GetLeft() = 0;
    virtual BVTreeNode* GetRight() = 0;
    virtual Wml::Box2<float>* GetBox() = 0;
    virtual std::vector<unsigned int>* GetEdges() = 0;

    bool IsLeaf() { return GetEdges() != nullptr; }
    // Deletes the whole subtree below this node (not the node itself).
    void DeleteChildren();
    void DrawGL(unsigned int depth, unsigned int maxDepth, bool onlyIncompleteNodes);
};

class BVTreeParent : public BVTreeNode {
public:
    BVTreeParent() = default;
    ~BVTreeParent() override;
    BVTreeParent(const BVTreeParent&) = delete;
    BVTreeParent& operator=(const BVTreeParent&) = delete;

    BVTreeNode* GetLeft() override { return m_left; }
    BVTreeNode* GetRight() override { return m_right; }
    Wml::Box2<float>* GetBox() override { return &m_box; }
    std::vector<unsigned int>* GetEdges() override { return nullptr; }

    void SetLeft(BVTreeNode* node) { m_left = node; }
    void SetRight(BVTreeNode* node) { m_right = node; }
    void SetBox(const Wml::Box2<float>& box) { m_box = box; }

private:
    friend class BVTreeNode;
    BVTreeNode* m_left = nullptr;   // owned
    BVTreeNode* m_right = nullptr;  // owned
    Wml::Box2<float> m_box;         // around the end vertices of every edge below
};

class BVTreeLeaf : public BVTreeNode {
public:
    BVTreeNode* GetLeft() override { return nullptr; }
    BVTreeNode* GetRight() override { return nullptr; }
    Wml::Box2<float>* GetBox() override { return nullptr; }
    std::vector<unsigned int>* GetEdges() override { return &m_edges; }
    void AddEdge(unsigned int edge) { m_edges.push_back(edge); }

private:
    std::vector<unsigned int> m_edges;  // ascending edge indices
};

class CurveBVTree {
public:
    CurveBVTree();
    ~CurveBVTree();
    CurveBVTree(const CurveBVTree&) = delete;
    CurveBVTree& operator=(const CurveBVTree&) = delete;

    void Destroy();
    // Builds over the polyline, which must outlive the tree and stay unchanged while it is used.
    bool Create(PolyLine* polyline);

    // Squared distance to the nearest edge, at most maxDistanceSqr; closest receives the nearest
    // point when an edge nearer than that was found, and is untouched otherwise.
    float DistanceSqr(const Wml::Vector2<float>& p, Wml::Vector2<float>* closest, float maxDistanceSqr) const;

    void DrawGL(unsigned int maxDepth, bool onlyIncompleteNodes);

    BVTreeNode* GetRoot() const { return m_root; }
    unsigned int GetLeafSize() const { return m_leafSize; }

protected:
    float PolyLineDistanceSqr(unsigned int edge, const Wml::Vector2<float>& p) const;
    float PolyLineDistanceSqr(BVTreeLeaf* leaf, const Wml::Vector2<float>& p, unsigned int& edge) const;
    float PolyLineDistanceSqr(BVTreeParent* node, const Wml::Vector2<float>& p) const;
    Wml::Vector2<float> PolyLineMinDistPoint(unsigned int edge, const Wml::Vector2<float>& p) const;

private:
    BVTreeNode* MakeChild(const std::vector<unsigned int>& edges, unsigned int depth);
    // Edges whose midpoint lies beyond the box centre along its longer axis go left.
    void Partition(const Wml::Box2<float>& box, const std::vector<unsigned int>& edges,
                   std::vector<unsigned int>& left, std::vector<unsigned int>& right) const;
    float NodeKey(BVTreeNode* node, const Wml::Vector2<float>& p) const;

    PolyLine* m_polyline = nullptr;
    BVTreeNode* m_root = nullptr;
    unsigned int m_leafSize = 5;
};

}  // namespace vrksketch
