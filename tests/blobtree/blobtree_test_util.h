// Small fixtures for the BlobTree tests: a counting ball field with a leaf node that places
// it, a listener that records what the root tells it, and a guard for the cache defaults.
#pragma once
#include <atomic>
#include <utility>
#include <vector>

#include "vrkblobtree/FieldCache.h"
#include "vrkblobtree/RootNode.h"

namespace blobtree_test {

// (1 − r²/R²)³ inside radius R: 1 at the centre, 0.5 at about 0.454 R.
class CountingBall : public vrkimplicit::ScalarField {
public:
    CountingBall(const Wml::Vector3f& center, float radius) : center(center), radius(radius) {}

    float Value(float x, float y, float z) override
    {
        ++evaluations;
        const float d2 = (Wml::Vector3f(x, y, z) - center).SquaredLength() / (radius * radius);
        if (d2 >= 1.0f) return 0.0f;
        const float t = 1.0f - d2;
        return t * t * t;
    }
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override
    {
        ++evaluations;
        const Wml::Vector3f d = Wml::Vector3f(x, y, z) - center;
        const float d2 = d.SquaredLength() / (radius * radius);
        gx = gy = gz = 0.0f;
        if (value) *value = 0.0f;
        if (d2 >= 1.0f) return;
        const float t = 1.0f - d2;
        const float s = -6.0f * t * t / (radius * radius);
        gx = s * d.X();
        gy = s * d.Y();
        gz = s * d.Z();
        if (value) *value = t * t * t;
    }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override { box = Wml::AxisAlignedBox3f(center, radius); }

    Wml::Vector3f center;
    float radius;
    std::atomic<long> evaluations{0};  // the polygonizers evaluate from several threads
};

// A placeable leaf over a CountingBall; edits report old ∪ new bounds.
class BallNode : public vrkbt::BlobTreeNode {
public:
    explicit BallNode(CountingBall* ball) : BlobTreeNode(Point, ball) {}
    CountingBall* Ball() const { return static_cast<CountingBall*>(m_field); }
    void GetFrame(Wml::Frame3f& frame) override { frame = Wml::Frame3f(Ball()->center); }
    void SetFrame(const Wml::Frame3f& frame) override
    {
        ReportLeafChange([&] { Ball()->center = frame.Origin(); });
    }
    void SetRadius(float r)
    {
        ReportLeafChange([&] { Ball()->radius = r; });
    }
};

struct RecordingListener : vrkbt::RootNodeListener {
    void OnBlobTreeModified(vrkbt::BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region) override
    {
        calls.emplace_back(changed, region);
    }
    std::vector<std::pair<vrkbt::BlobTreeNode*, Wml::AxisAlignedBox3f>> calls;
};

// The cache manager is process-wide: tests that change it put it back.
class CacheDefaultsGuard {
public:
    CacheDefaultsGuard()
    {
        auto& m = vrkbt::FieldCacheManager::Get();
        m_value = m.GetDefaultValueMode();
        m_gradient = m.GetDefaultGradientMode();
        m_resolution = m.GetDefaultCacheResolution();
        m_enabled = m.IsCachingEnabled();
    }
    ~CacheDefaultsGuard()
    {
        auto& m = vrkbt::FieldCacheManager::Get();
        m.SetDefaultValueMode(m_value, false);
        m.SetDefaultGradientMode(m_gradient, false);
        m.SetDefaultCacheResolution(m_resolution, false);
        m.EnableCaching(m_enabled);
    }

private:
    vrkbt::SampleMode m_value, m_gradient;
    unsigned m_resolution;
    bool m_enabled;
};

inline bool BoxEquals(const Wml::AxisAlignedBox3f& a, const Wml::AxisAlignedBox3f& b, float eps = 1e-5f)
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.Min[i] - b.Min[i]) > eps || std::fabs(a.Max[i] - b.Max[i]) > eps) return false;
    return true;
}

}  // namespace blobtree_test
