// The scene's root field as rendering and texturing see it: every operation takes the scene
// lock (the BlobTree scene object's recursive mutex) for the whole call, so a tree edit can
// never interleave with an evaluation. A batch takes the lock once.
//
// The field does not own the root or the lock; it must not outlive the BlobTree scene object.
#pragma once
#include <mutex>

#include <boost/thread/recursive_mutex.hpp>

#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/ScalarField.h"

namespace vrkui_bt {

class BlobTreeSceneObject;

class ThreadSafeScalarField : public vrkimplicit::ScalarField {
public:
    ThreadSafeScalarField(BlobTreeSceneObject* tree, vrkbt::RootNode* root);
    // For a tree whose lock lives elsewhere (tools and tests that build a bare tree).
    ThreadSafeScalarField(boost::recursive_mutex& lock, vrkbt::RootNode* root);

    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void Color(float x, float y, float z, float& r, float& g, float& b) override;
    void FieldBounds(Wml::AxisAlignedBox3f& box) override;
    void SurfaceBounds(float isoValue, Wml::AxisAlignedBox3f& box) override;
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;
    // FindIntersection, SecondDerivatives and ThirdDerivatives keep the library's versions,
    // which evaluate through the locked operations above.
    bool PrincipalCurvatures(float x, float y, float z, float& k1, float& k2, Wml::Vector3f* direction1 = nullptr,
                             Wml::Vector3f* direction2 = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

    // The root's own ray query under one lock, refined by at most 10 steps.
    bool FindRootIntersection(const Wml::Vector3f& rayOrigin, const Wml::Vector3f& rayDirection, Wml::Vector3f& hit,
                              const Wml::AxisAlignedBox3f* clip = nullptr, float rayStart = 0.0f,
                              float isoValue = 0.5f);

    vrkbt::RootNode* GetRoot() const { return m_root; }
    boost::recursive_mutex& GetLock() const { return m_lock; }

private:
    using Guard = std::lock_guard<boost::recursive_mutex>;
    boost::recursive_mutex& m_lock;
    vrkbt::RootNode* m_root;  // not owned
};

}  // namespace vrkui_bt
