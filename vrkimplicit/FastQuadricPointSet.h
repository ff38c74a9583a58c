// A surface defined by weighted points, each a cheap compact quadric kernel
// k(r) = (1 - r^2 / R^2)^2 (no square root): f = min(1, sum w_i k_i). A uniform grid over the
// points answers which kernels reach a point.
#pragma once
#include "vrkimplicit/parallel/LazyFlag.h"
#include <vector>

#include "vrkimplicit/ScalarField.h"
#include "wml/Frame3.h"

namespace vrkimplicit {

class FastQuadricPointSet : public ScalarField {
public:
    FastQuadricPointSet() = default;

    // Radius and weight must be positive; others are ignored (returns false).
    bool AddPoint(const Wml::Vector3f& center, float radius, float weight = 1.0f);
    void Clear();
    unsigned int GetNumPoints() const { return static_cast<unsigned int>(m_centers.size()); }
    const Wml::Vector3f& GetPoint(unsigned int i) const { return m_centers[i]; }
    float GetPointRadius(unsigned int i) const { return m_radii[i]; }
    float GetPointWeight(unsigned int i) const { return m_weights[i]; }

    // Moves the points from the frame's coordinates to world (p -> frame.ToWorld(p)), and back.
    void ApplyFrame(const Wml::Frame3f& frame);
    void ApplyFrameInverse(const Wml::Frame3f& frame);

    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void FieldBounds(Wml::AxisAlignedBox3f& box) override;
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;

private:
    void UpdateGrid();
    void RebuildGrid();  // under m_gridValid
    template <class Fn> void ForPointsNear(const Wml::Vector3f& p, Fn&& fn) const;
    std::vector<Wml::Vector3f> m_centers;
    std::vector<float> m_radii, m_weights;
    // Grid: cell lists in CSR form.
    LazyFlag m_gridValid;
    Wml::AxisAlignedBox3f m_bounds;
    float m_cellSize = 1.0f;
    int m_dims[3] = {0, 0, 0};
    std::vector<unsigned int> m_cellStart, m_cellItems;
};

}  // namespace vrkimplicit
