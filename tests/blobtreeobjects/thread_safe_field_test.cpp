// The thread-safe root field answers exactly what the root answers, and holds the scene lock
// for the whole of every forwarded call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "blobtreeobjects/ThreadSafeScalarField.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/Cylinder.h"
#include "vrkimplicit/Point.h"

using vrkui_bt::ThreadSafeScalarField;
using Wml::Vector3f;

namespace {

// A root that records, inside each call, whether another thread could take the lock.
class ProbeRoot : public vrkbt::RootNode {
public:
    ProbeRoot(vrkimplicit::MinMaxUnion* u, boost::recursive_mutex& lock) : RootNode(u), m_lock(lock) {}

    float Value(float x, float y, float z) override
    {
        Probe("Value");
        return RootNode::Value(x, y, z);
    }
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* v) override
    {
        Probe("Gradient");
        RootNode::Gradient(x, y, z, gx, gy, gz, v);
    }
    void Color(float x, float y, float z, float& r, float& g, float& b) override
    {
        Probe("Color");
        RootNode::Color(x, y, z, r, g, b);
    }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override
    {
        Probe("FieldBounds");
        RootNode::FieldBounds(box);
    }
    void SurfaceBounds(float iso, Wml::AxisAlignedBox3f& box) override
    {
        Probe("SurfaceBounds");
        RootNode::SurfaceBounds(iso, box);
    }
    void GetSeedPoints(std::vector<Vector3f>& seeds) override
    {
        Probe("GetSeedPoints");
        RootNode::GetSeedPoints(seeds);
    }
    bool PrincipalCurvatures(float x, float y, float z, float& k1, float& k2, Vector3f* d1, Vector3f* d2) override
    {
        Probe("PrincipalCurvatures");
        return RootNode::PrincipalCurvatures(x, y, z, k1, k2, d1, d2);
    }
    void ValueBatch(const Vector3f* p, float* v, std::size_t n) override
    {
        Probe("ValueBatch");
        RootNode::ValueBatch(p, v, n);
    }
    bool FindIntersection(const Vector3f& o, const Vector3f& d, Vector3f& hit, const Wml::AxisAlignedBox3f* clip,
                          float start, float iso, unsigned int maxSteps) override
    {
        Probe("FindIntersection");
        lastMaxSteps = maxSteps;
        return RootNode::FindIntersection(o, d, hit, clip, start, iso, maxSteps);
    }

    // Names of the operations during which another thread took the lock.
    std::vector<std::string> unlockedDuring;
    std::vector<std::string> probed;
    unsigned int lastMaxSteps = 0;
    bool probing = false;  // a thread per call is slow: only where the lock is checked

private:
    void Probe(const char* what)
    {
        if (!probing) return;
        bool taken = false;
        std::thread other([&] {
            taken = m_lock.try_lock();
            if (taken) m_lock.unlock();
        });
        other.join();
        probed.push_back(what);
        if (taken) unlockedDuring.push_back(what);
    }
    boost::recursive_mutex& m_lock;
};

// A point and a turned cylinder under the root.
struct Tree {
    explicit Tree(boost::recursive_mutex& lock) : root(&unionOp, lock)
    {
        cylinder.SetFrame(Wml::Frame3f(Vector3f(0.6f, 0, 0), Vector3f(1, 0.3f, 0.2f)));
        root.AddChild(&pointNode);
        root.AddChild(&cylinderNode);
    }
    vrkimplicit::MinMaxUnion unionOp;
    vrkimplicit::Point point{Vector3f(-0.3f, 0.1f, 0), 0.8f};
    vrkimplicit::Cylinder cylinder{1.0f, 0.3f};
    vrkbt::PointNode pointNode{&point};
    vrkbt::CylinderNode cylinderNode{&cylinder};
    ProbeRoot root;
};

std::vector<Vector3f> SamplePoints()
{
    std::vector<Vector3f> points;
    for (int i = 0; i < 200; ++i)
        points.emplace_back(-1.2f + 0.013f * i, 0.4f * std::sin(0.7f * i), 0.3f * std::cos(1.3f * i));
    return points;
}

TEST(ThreadSafeScalarField, AnswersWhatTheRootAnswers)
{
    boost::recursive_mutex lock;
    Tree t(lock);
    ThreadSafeScalarField field(lock, &t.root);
    const std::vector<Vector3f> points = SamplePoints();
    for (const Vector3f& p : points) {
        EXPECT_EQ(field.Value(p.X(), p.Y(), p.Z()), t.root.Value(p.X(), p.Y(), p.Z()));
        float a[4], b[4];
        field.Gradient(p.X(), p.Y(), p.Z(), a[0], a[1], a[2], &a[3]);
        t.root.Gradient(p.X(), p.Y(), p.Z(), b[0], b[1], b[2], &b[3]);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(a[k], b[k]);
    }
    std::vector<float> batch(points.size()), single(points.size());
    field.ValueBatch(points.data(), batch.data(), points.size());
    t.root.ValueBatch(points.data(), single.data(), points.size());
    EXPECT_EQ(batch, single);

    Wml::AxisAlignedBox3f fb, rb;
    field.FieldBounds(fb);
    t.root.FieldBounds(rb);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(fb.Min[k], rb.Min[k]);
        EXPECT_EQ(fb.Max[k], rb.Max[k]);
    }

    Vector3f viaField, viaRoot;
    ASSERT_TRUE(field.FindRootIntersection(Vector3f(-3, 0.1f, 0), Vector3f(1, 0, 0), viaField));
    ASSERT_TRUE(t.root.FindIntersection(Vector3f(-3, 0.1f, 0), Vector3f(1, 0, 0), viaRoot, nullptr, 0, 0.5f, 10));
    EXPECT_EQ(viaField, viaRoot);
    EXPECT_EQ(t.root.lastMaxSteps, 10u);
}

TEST(ThreadSafeScalarField, HoldsTheLockForEveryForwardedCall)
{
    boost::recursive_mutex lock;
    Tree t(lock);
    ThreadSafeScalarField field(lock, &t.root);
    t.root.probing = true;
    float gx, gy, gz, r, g, b, k1, k2;
    Wml::AxisAlignedBox3f box;
    std::vector<Vector3f> seeds;
    Vector3f hit;
    const std::vector<Vector3f> points = SamplePoints();
    std::vector<float> values(points.size());

    field.Value(0, 0, 0);
    field.Gradient(0, 0, 0, gx, gy, gz);
    field.Color(0, 0, 0, r, g, b);
    field.FieldBounds(box);
    field.SurfaceBounds(0.5f, box);
    field.GetSeedPoints(seeds);
    field.PrincipalCurvatures(-0.3f, 0.1f, 0.35f, k1, k2);
    field.ValueBatch(points.data(), values.data(), points.size());
    field.FindRootIntersection(Vector3f(-3, 0.1f, 0), Vector3f(1, 0, 0), hit);

    for (const char* op : {"Value", "Gradient", "Color", "FieldBounds", "SurfaceBounds", "GetSeedPoints",
                           "PrincipalCurvatures", "ValueBatch", "FindIntersection"})
        EXPECT_NE(std::find(t.root.probed.begin(), t.root.probed.end(), op), t.root.probed.end()) << op;
    EXPECT_TRUE(t.root.unlockedDuring.empty()) << t.root.unlockedDuring.front();
    // And the lock is free again afterwards.
    std::thread other([&] {
        EXPECT_TRUE(lock.try_lock());
        lock.unlock();
    });
    other.join();
}

}  // namespace
