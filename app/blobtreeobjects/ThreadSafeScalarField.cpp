/*
 * Forwards each field query to the BlobTree root node while holding the scene's recursive mutex. A
 * scoped guard takes the mutex and releases it on return or when the root throws. Because the
 * mutex is recursive, a thread that already holds it can evaluate without deadlocking, whether it
 * is editing the tree or running a library default that calls back into these overrides.
 */
#include "blobtreeobjects/ThreadSafeScalarField.h"

#include "blobtreeobjects/BlobTreeSceneObject.h"

namespace vrkui_bt {

ThreadSafeScalarField::ThreadSafeScalarField(BlobTreeSceneObject* tree, vrkbt::RootNode* root)
    : m_lock(tree->GetLock()), m_root(root)
{
}

ThreadSafeScalarField::ThreadSafeScalarField(boost::recursive_mutex& lock, vrkbt::RootNode* root)
    : m_lock(lock), m_root(root)
{
}

float ThreadSafeScalarField::Value(float x, float y, float z)
{
    Guard guard(m_lock);
    return m_root->Value(x, y, z);
}

void ThreadSafeScalarField::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    Guard guard(m_lock);
    // The optional value pointer is handed through unchanged, so a caller gets the value from the
    // same locked evaluation as the gradient.
    m_root->Gradient(x, y, z, gx, gy, gz, value);
}

void ThreadSafeScalarField::Color(float x, float y, float z, float& r, float& g, float& b)
{
    Guard guard(m_lock);
    m_root->Color(x, y, z, r, g, b);
}

void ThreadSafeScalarField::FieldBounds(Wml::AxisAlignedBox3f& box)
{
    Guard guard(m_lock);
    m_root->FieldBounds(box);
}

void ThreadSafeScalarField::SurfaceBounds(float isoValue, Wml::AxisAlignedBox3f& box)
{
    Guard guard(m_lock);
    m_root->SurfaceBounds(isoValue, box);
}

void ThreadSafeScalarField::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    Guard guard(m_lock);
    m_root->GetSeedPoints(seeds);
}

bool ThreadSafeScalarField::PrincipalCurvatures(float x, float y, float z, float& k1, float& k2,
                                                Wml::Vector3f* direction1, Wml::Vector3f* direction2)
{
    Guard guard(m_lock);
    return m_root->PrincipalCurvatures(x, y, z, k1, k2, direction1, direction2);
}

void ThreadSafeScalarField::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    Guard guard(m_lock);
    // One lock covers all count points, where calling Value in a loop would lock once per point.
    m_root->ValueBatch(points, values, count);
}

bool ThreadSafeScalarField::FindRootIntersection(const Wml::Vector3f& rayOrigin, const Wml::Vector3f& rayDirection,
                                                 Wml::Vector3f& hit, const Wml::AxisAlignedBox3f* clip, float rayStart,
                                                 float isoValue)
{
    Guard guard(m_lock);
    // Calls the root's own FindIntersection directly, so the whole ray search runs under this
    // single lock instead of locking once per field evaluation.
    return m_root->FindIntersection(rayOrigin, rayDirection, hit, clip, rayStart, isoValue, 10);
}

}  // namespace vrkui_bt
