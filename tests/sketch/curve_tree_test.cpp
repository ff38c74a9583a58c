#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "stroke_fixtures.h"
#include "vrksketch/CurveBVTree.h"
#include "vrksketch/PolyLine.h"
#include "wml/DistPointSegment.h"

using namespace vrksketch;
using namespace sketchfixture;
using Wml::Vector2f;

namespace {

PolyLine Chain(const Path& points, bool closed)
{
    PolyLine p;
    for (const auto& v : points) p.AddVertex(v);
    const unsigned n = unsigned(points.size());
    for (unsigned i = 0; i + 1 < n; ++i) p.AddEdge(PolyLine::Edge(i, i + 1));
    if (closed) p.AddEdge(PolyLine::Edge(n - 1, 0));
    return p;
}

float BruteForce(const PolyLine& p, const Vector2f& q)
{
    float best = std::numeric_limits<float>::max();
    for (const auto& e : p.GetEdges())
        best = std::min(best, Wml::SqrDistance(q, Wml::Segment2<float>::FromEndPoints(p.GetVertex(e.first),
                                                                                      p.GetVertex(e.second))));
    return best;
}

}  // namespace

TEST(CurveBVTree, NearestPointMatchesBruteForce)
{
    PolyLine eight = Chain(FigureEight(), false);
    CurveBVTree tree;
    Vector2f untouched(-1, -1);
    EXPECT_EQ(tree.DistanceSqr(Vector2f(0, 0), &untouched, 10.0f), std::numeric_limits<float>::max());
    EXPECT_EQ(untouched, Vector2f(-1, -1));
    ASSERT_TRUE(tree.Create(&eight));

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(200, 800);
    for (int k = 0; k < 300; ++k) {
        const Vector2f q(u(rng), u(rng) - 100);
        Vector2f closest;
        const float d = tree.DistanceSqr(q, &closest, std::numeric_limits<float>::max());
        const float expect = BruteForce(eight, q);
        EXPECT_NEAR(d, expect, 1e-3f * (1 + expect));
        EXPECT_NEAR((closest - q).SquaredLength(), d, 1e-2f * (1 + d));
    }
    // A point on the curve.
    const Vector2f on = (eight.GetVertex(10) + eight.GetVertex(11)) * 0.5f;
    Vector2f closest;
    EXPECT_NEAR(tree.DistanceSqr(on, &closest, std::numeric_limits<float>::max()), 0.0f, 1e-6f);
    EXPECT_NEAR((closest - on).Length(), 0.0f, 1e-3f);
}

TEST(CurveBVTree, SearchRadiusLimitsTheAnswer)
{
    PolyLine line = Chain(Line({0, 0}, {10, 0}, 10), false);
    CurveBVTree tree;
    tree.Create(&line);
    Vector2f closest(42, 42);
    // Two units away with a search radius of one: the radius comes back, closest untouched.
    EXPECT_EQ(tree.DistanceSqr(Vector2f(5, 2), &closest, 1.0f), 1.0f);
    EXPECT_EQ(closest, Vector2f(42, 42));
    EXPECT_NEAR(tree.DistanceSqr(Vector2f(5, 2), &closest, 5.0f), 4.0f, 1e-5f);
    EXPECT_NEAR(closest.X(), 5.0f, 1e-5f);
    EXPECT_NEAR(closest.Y(), 0.0f, 1e-5f);
    EXPECT_NEAR(tree.DistanceSqr(Vector2f(13, 4), nullptr, 1e30f), 25.0f, 1e-4f);
}

TEST(CurveBVTree, SplitsIntoLeavesAndEndsOnUnsplittableSets)
{
    // Ten edges in a row: five beyond the centre along +x go left, five go right; five edges
    // make a leaf, in ascending order.
    PolyLine ten = Chain(Line({0, 0}, {10, 0}, 10), false);
    CurveBVTree tree;
    tree.Create(&ten);
    BVTreeNode* root = tree.GetRoot();
    ASSERT_TRUE(root && !root->IsLeaf());
    ASSERT_TRUE(root->GetLeft() && root->GetRight());
    ASSERT_TRUE(root->GetLeft()->IsLeaf() && root->GetRight()->IsLeaf());
    EXPECT_EQ(root->GetLeft()->GetBox(), nullptr);
    EXPECT_EQ(*root->GetLeft()->GetEdges(), (std::vector<unsigned>{5, 6, 7, 8, 9}));
    EXPECT_EQ(*root->GetRight()->GetEdges(), (std::vector<unsigned>{0, 1, 2, 3, 4}));
    // Twelve edges: six on a side are more than a leaf holds.
    PolyLine twelve = Chain(Line({0, 0}, {12, 0}, 12), false);
    tree.Create(&twelve);
    root = tree.GetRoot();
    ASSERT_TRUE(root->GetLeft() && root->GetRight());
    EXPECT_FALSE(root->GetLeft()->IsLeaf());
    EXPECT_FALSE(root->GetRight()->IsLeaf());

    // Twelve copies of one edge: every midpoint is on the same side; the builder must stop.
    PolyLine same;
    same.AddVertex({0, 0});
    same.AddVertex({1, 1});
    for (int k = 0; k < 12; ++k) same.AddEdge(PolyLine::Edge(0, 1));
    tree.Create(&same);
    root = tree.GetRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetLeft(), nullptr);
    ASSERT_TRUE(root->GetRight() && root->GetRight()->IsLeaf());
    EXPECT_EQ(root->GetRight()->GetEdges()->size(), 12u);
    Vector2f closest;
    EXPECT_NEAR(tree.DistanceSqr(Vector2f(1, 0), &closest, 1e30f), 0.5f, 1e-6f);

    // Many vertices crowded on one spot among others: still terminates and answers.
    Path crowd = Line({0, 0}, {100, 0}, 50);
    for (int k = 0; k < 40; ++k) crowd.push_back(Vector2f(50, 0));
    PolyLine crowded = Chain(crowd, false);
    tree.Create(&crowded);
    EXPECT_NEAR(tree.DistanceSqr(Vector2f(30, 3), nullptr, 1e30f), 9.0f, 1e-4f);

    tree.Destroy();
    EXPECT_EQ(tree.GetRoot(), nullptr);
}

TEST(CurveBVTree, EqualDistancesKeepTheEdgeFoundFirst)
{
    // Two parallel edges one unit either side of the query point, in separate leaves with
    // equal keys: the left child is pushed first, so the right child's edge is examined first.
    PolyLine two;
    two.AddVertex({0, 1});
    two.AddVertex({1, 1});
    two.AddVertex({0, -1});
    two.AddVertex({1, -1});
    two.AddEdge(PolyLine::Edge(0, 1));
    two.AddEdge(PolyLine::Edge(2, 3));
    CurveBVTree tree;
    tree.Create(&two);
    BVTreeNode* right = tree.GetRoot()->GetRight();
    ASSERT_TRUE(right && right->IsLeaf() && tree.GetRoot()->GetLeft());
    const unsigned expectEdge = right->GetEdges()->front();
    Vector2f closest;
    EXPECT_FLOAT_EQ(tree.DistanceSqr(Vector2f(0.5f, 0), &closest, 1e30f), 1.0f);
    EXPECT_FLOAT_EQ(closest.Y(), expectEdge == 0 ? 1.0f : -1.0f);
}
