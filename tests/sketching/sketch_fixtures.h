// Shared pieces of the sketching tests: a stand-in scene of BlobTree balls behind the
// ISketchScene interface, and stroke shapes in view pixels (y up).
#pragma once
#include <boost/thread/recursive_mutex.hpp>
#include <cmath>
#include <memory>
#include <vector>

#include "blobtree/blobtree_test_util.h"
#include "sceneobjects/IChangeListener.h"
#include "sketch/GestureStroke.h"
#include "sketch/ISketchScene.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkblobtree/RootNode.h"

namespace sketch_test {

using V2 = Wml::Vector2<float>;

// Balls under a root; a ball's scene object is stood in for by the address of its node.
class BallScene : public dravvel::ISketchScene {
public:
    BallScene() : root(&unionOp) {}
    ~BallScene() override
    {
        for (auto& ball : balls) root.RemoveChild(ball->node.get());
    }

    struct Ball {
        std::unique_ptr<blobtree_test::CountingBall> field;
        std::unique_ptr<blobtree_test::BallNode> node;
    };

    // Value 0.5 at about 0.454 of the radius.
    vrkbt::BlobTreeNode* AddBall(const Wml::Vector3f& centre, float radius)
    {
        auto ball = std::make_unique<Ball>();
        ball->field = std::make_unique<blobtree_test::CountingBall>(centre, radius);
        ball->node = std::make_unique<blobtree_test::BallNode>(ball->field.get());
        root.AddChild(ball->node.get());
        balls.push_back(std::move(ball));
        return balls.back()->node.get();
    }
    void RemoveBall(vrkbt::BlobTreeNode* node)
    {
        for (size_t i = 0; i < balls.size(); ++i)
            if (balls[i]->node.get() == node) {
                root.RemoveChild(node);
                balls.erase(balls.begin() + long(i));
                return;
            }
    }
    static vrkui_bt::BlobTreeNodeSceneObject* ObjectOf(vrkbt::BlobTreeNode* node)
    {
        return reinterpret_cast<vrkui_bt::BlobTreeNodeSceneObject*>(node);
    }

    boost::recursive_mutex& GetTreeLock() override { return lock; }
    vrkbt::RootNode* GetRootNode() override { return &root; }
    void GetSketchCandidates(std::vector<dravvel::SketchCandidate>& candidates) override
    {
        ++candidateRequests;
        for (auto& ball : balls) candidates.push_back({ObjectOf(ball->node.get()), ball->node.get()});
    }
    void SetCuttingPlane(const Wml::Frame3f& frame) override
    {
        plane = frame;
        planeSet = true;
        for (IChangeListener* l : listeners) l->OnCuttingPlaneSet(frame);
    }
    bool GetCuttingPlane(Wml::Frame3f& frame) override
    {
        frame = plane;
        return planeSet;
    }

    vrkimplicit::MinMaxUnion unionOp;
    vrkbt::RootNode root;
    std::vector<std::unique_ptr<Ball>> balls;
    boost::recursive_mutex lock;
    std::vector<IChangeListener*> listeners;
    Wml::Frame3f plane;
    bool planeSet = false;
    int candidateRequests = 0;
};

// A circle of `count` points, closed (the last point is the first again).
inline std::vector<V2> Circle(const V2& centre, float radius, int count = 64)
{
    std::vector<V2> points;
    for (int i = 0; i <= count; ++i) {
        const float a = 6.2831853f * float(i) / float(count);
        points.emplace_back(centre.X() + radius * std::cos(a), centre.Y() + radius * std::sin(a));
    }
    return points;
}

// Straight legs through the corners, a point every `spacing` pixels.
inline std::vector<V2> Polyline(const std::vector<V2>& corners, float spacing = 4.0f)
{
    std::vector<V2> path{corners.front()};
    for (size_t c = 1; c < corners.size(); ++c) {
        const V2 a = corners[c - 1], b = corners[c];
        const int steps = std::max(1, int((b - a).Length() / spacing));
        for (int s = 1; s <= steps; ++s) path.push_back(a + (b - a) * (float(s) / float(steps)));
    }
    return path;
}

inline vrkui::GestureStroke MakeStroke(const std::vector<V2>& points)
{
    vrkui::GestureStroke stroke;
    for (const V2& p : points) stroke.AddPoint(p, true);
    return stroke;
}

}  // namespace sketch_test
