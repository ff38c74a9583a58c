// Space warps: operators that evaluate their (first) child at a displaced point,
// f(p) = child(p - D(p)), with a displacement D that vanishes outside a warp ball.
#pragma once
#include <vector>

#include "vrkimplicit/CompositionOperator.h"
#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {

// Pairs of points: the child's point `from` is carried to `to`.
class WarpPointSet {
public:
    unsigned int GetNumPoints() const { return static_cast<unsigned int>(m_from.size()); }
    // Returns the new pair's index.
    unsigned int AddPoint(const Wml::Vector3f& from, const Wml::Vector3f& to);
    // Out-of-range indices change nothing and return false.
    bool SetPoint(unsigned int i, const Wml::Vector3f& from, const Wml::Vector3f& to);
    const Wml::Vector3f& GetFromPoint(unsigned int i) const { return m_from[i]; }
    const Wml::Vector3f& GetToPoint(unsigned int i) const { return m_to[i]; }
    void Clear() { m_from.clear(); m_to.clear(); }

private:
    std::vector<Wml::Vector3f> m_from;
    std::vector<Wml::Vector3f> m_to;
};

// Variational warp: D interpolates to_i - from_i at the to_i with a 3D biharmonic spline
// (kernel |r|, affine part, smoothing added to the diagonal) and is faded to 0 at the
// warp ball's surface by w(s) = (1 - s^2)^3, s = |p - center| / radius. Pairs outside the
// ball are ignored. The fit is redone by WarpPointSetChanged (and by the setters).
class VariationalWarp : public CompositionOperator {
public:
    VariationalWarp();

    const Wml::Vector3f& GetWarpCenter() const { return m_center; }
    float GetWarpRadius() const { return m_radius; }
    void SetWarpCenter(const Wml::Vector3f& center);
    // Radii below 1e-4 are raised to it.
    void SetWarpRadius(float radius);
    float GetSmoothing() const { return m_smoothing; }
    void SetSmoothing(float smoothing);

    const WarpPointSet& GetWarpPointSet() const { return m_points; }
    WarpPointSet& GetWarpPointSet() { return m_points; }
    void SetWarpPointSet(const WarpPointSet& points) { m_points = points; }
    // Refits the displacement to the current point set; false (no displacement) when the
    // system is singular.
    bool WarpPointSetChanged();

    // The displacement at p (zero outside the ball).
    Wml::Vector3f Displacement(const Wml::Vector3f& p) const;

    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

protected:
    void ComputeBounds(Wml::AxisAlignedBox3f& box) override;

private:
    Wml::Vector3f m_center;
    float m_radius = 1.0f;
    float m_smoothing = 0.001f;
    WarpPointSet m_points;
    // Fitted spline: sites, weights (x, y, z per site), affine part (4 x 3).
    std::vector<Wml::Vector3f> m_sites;
    std::vector<Wml::Vector3f> m_weights;
    Wml::Vector3f m_affine[4];
    float m_maxDisplacement = 0.0f;
};

// Drags space inside the warp ball by the warp vector: D(p) = w(|p - c| / R) v with
// w(s) = (1 - s^2)^3, so the child's points near the centre move by up to v.
// Warp vectors longer than 0.5 R are shortened so the map stays one-to-one.
class LinearSweepWarp : public CompositionOperator {
public:
    LinearSweepWarp();
    const Wml::Vector3f& GetWarpBallCenter() const { return m_center; }
    float GetWarpBallRadius() const { return m_radius; }
    void SetWarpBallCenter(const Wml::Vector3f& center) { if (fieldmath::IsFinite(center)) m_center = center; }
    void SetWarpBallRadius(float radius);
    const Wml::Vector3f& GetWarpVector() const { return m_vector; }
    void SetWarpVector(const Wml::Vector3f& v) { if (fieldmath::IsFinite(v)) m_vector = v; }

    Wml::Vector3f Displacement(const Wml::Vector3f& p) const;

    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

protected:
    void ComputeBounds(Wml::AxisAlignedBox3f& box) override;

private:
    Wml::Vector3f EffectiveVector() const;
    Wml::Vector3f m_center;
    float m_radius = 1.0f;
    Wml::Vector3f m_vector;
};

}  // namespace vrkimplicit
