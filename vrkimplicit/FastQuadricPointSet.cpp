/*
 * Sums weighted compact kernels w (1 - r^2 / R^2)^2 over a set of balls, capped at 1, and answers
 * value and gradient queries through a uniform grid built over the balls. Centres, radii and
 * weights live in three parallel arrays indexed by point. Every edit invalidates m_gridValid, and
 * Value, Gradient and FieldBounds call UpdateGrid first so they work on a grid built from the
 * current points. For each cell, the grid stores in compressed form the points whose ball overlaps
 * it, so a query reads one cell only.
 */
#include "vrkimplicit/FastQuadricPointSet.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {

bool FastQuadricPointSet::AddPoint(const Wml::Vector3f& center, float radius, float weight)
{
    // A rejected point leaves all three arrays untouched, so they keep the same length.
    if (!fieldmath::IsPositiveFinite(radius) || !fieldmath::IsPositiveFinite(weight) || !fieldmath::IsFinite(center)) return false;
    m_centers.push_back(center);
    m_radii.push_back(radius);
    m_weights.push_back(weight);
    m_gridValid.Invalidate();
    return true;
}

namespace {
// Cell of a grid coordinate, clamped into [0, dims - 1] before the cast (NaN gives 0).
int ClampedCell(float f, int dims)
{
    // Testing f > 0 first sends negatives and NaN to cell 0 and keeps out-of-range floats away
    // from the int cast. A coordinate at or past the last cell's edge lands in dims - 1.
    if (!(f > 0.0f)) return 0;
    return f < static_cast<float>(dims - 1) ? static_cast<int>(f) : dims - 1;
}
}  // namespace

void FastQuadricPointSet::Clear()
{
    m_centers.clear();
    m_radii.clear();
    m_weights.clear();
    m_gridValid.Invalidate();
}

void FastQuadricPointSet::ApplyFrame(const Wml::Frame3f& frame)
{
    for (auto& c : m_centers) c = frame.ToWorld(c);
    m_gridValid.Invalidate();
}

void FastQuadricPointSet::ApplyFrameInverse(const Wml::Frame3f& frame)
{
    for (auto& c : m_centers) c = frame.ToLocal(c);
    m_gridValid.Invalidate();
}

void FastQuadricPointSet::UpdateGrid()
{
    m_gridValid.Ensure([this] { RebuildGrid(); });
}

void FastQuadricPointSet::RebuildGrid()
{
    m_bounds.MakeEmpty();
    float maxR = 0.0f;
    for (std::size_t i = 0; i < m_centers.size(); ++i) {
        m_bounds.Union(Wml::AxisAlignedBox3f(m_centers[i], m_radii[i]));
        maxR = std::max(maxR, m_radii[i]);
    }
    m_cellStart.clear();
    m_cellItems.clear();
    if (m_centers.empty()) {
        m_dims[0] = m_dims[1] = m_dims[2] = 0;
            return;
    }
    // Cells about the size of the largest kernel, at most 64 per side; each point is listed in
    // every cell its ball overlaps, so a query reads one cell.
    float ext = m_bounds.GetMaxDimension();
    // Cells are never smaller than the largest radius, so a ball covers at most three cells per
    // axis, and ext / 64 caps the count. Example: an extent of 10 with radius 0.1 gives cells of
    // 0.15625 and up to 64 per side; with radius 2 it gives 5 per side.
    m_cellSize = std::max(maxR, ext / 64.0f);
    for (int a = 0; a < 3; ++a)
        m_dims[a] = std::max(1, static_cast<int>(std::ceil(m_bounds.GetDimension(a) / m_cellSize)));
    const std::size_t cells = static_cast<std::size_t>(m_dims[0]) * m_dims[1] * m_dims[2];
    // Two passes build the compressed lists. The first counts entries into counts[c + 1] and
    // prefix-sums them, so counts[c] becomes the start of cell c. The second reuses counts[c] as a
    // write cursor, which leaves each cell's points in index order.
    std::vector<unsigned int> counts(cells + 1, 0);
    auto cellRange = [&](std::size_t i, int lo[3], int hi[3]) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = ClampedCell((m_centers[i][a] - m_radii[i] - m_bounds.Min[a]) / m_cellSize, m_dims[a]);
            hi[a] = ClampedCell((m_centers[i][a] + m_radii[i] - m_bounds.Min[a]) / m_cellSize, m_dims[a]);
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < m_centers.size(); ++i) {
            int lo[3], hi[3];
            cellRange(i, lo, hi);
            for (int z = lo[2]; z <= hi[2]; ++z)
                for (int y = lo[1]; y <= hi[1]; ++y)
                    for (int x = lo[0]; x <= hi[0]; ++x) {
                        std::size_t c = (static_cast<std::size_t>(z) * m_dims[1] + y) * m_dims[0] + x;
                        if (pass == 0) ++counts[c + 1];
                        else m_cellItems[counts[c]++] = static_cast<unsigned int>(i);
                    }
        }
        if (pass == 0) {
            for (std::size_t c = 0; c < cells; ++c) counts[c + 1] += counts[c];
            m_cellStart.assign(counts.begin(), counts.end());
            m_cellItems.resize(counts[cells]);
        }
    }
}

template <class Fn>
void FastQuadricPointSet::ForPointsNear(const Wml::Vector3f& p, Fn&& fn) const
{
    int c[3];
    for (int a = 0; a < 3; ++a) {
        const float f = (p[a] - m_bounds.Min[a]) / m_cellSize;
        // A point outside the grid visits nothing; the negated test also rejects NaN.
        if (!(f >= 0.0f && f < static_cast<float>(m_dims[a]))) return;  // NaN too
        c[a] = static_cast<int>(f);
    }
    std::size_t cell = (static_cast<std::size_t>(c[2]) * m_dims[1] + c[1]) * m_dims[0] + c[0];
    // The entries of a cell run from m_cellStart[cell] up to m_cellStart[cell + 1].
    for (unsigned int k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) fn(m_cellItems[k]);
}

float FastQuadricPointSet::Value(float x, float y, float z)
{
    UpdateGrid();
    Wml::Vector3f p(x, y, z);
    if (m_centers.empty() || !m_bounds.Contained(p)) return 0.0f;
    float sum = 0.0f;
    ForPointsNear(p, [&](unsigned int i) {
        float r2 = (p - m_centers[i]).SquaredLength() / (m_radii[i] * m_radii[i]);
        // Example: weight 1 at half the radius gives r2 = 0.25 and a contribution of 0.75^2 =
        // 0.5625.
        if (r2 < 1.0f) sum += m_weights[i] * (1.0f - r2) * (1.0f - r2);
    });
    return std::min(1.0f, sum);
}

void FastQuadricPointSet::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    UpdateGrid();
    Wml::Vector3f p(x, y, z), g;
    float sum = 0.0f;
    if (!m_centers.empty() && m_bounds.Contained(p)) {
        ForPointsNear(p, [&](unsigned int i) {
            Wml::Vector3f d = p - m_centers[i];
            float inv = 1.0f / (m_radii[i] * m_radii[i]);
            float r2 = d.SquaredLength() * inv;
            if (r2 >= 1.0f) return;
            float a = 1.0f - r2;
            sum += m_weights[i] * a * a;
            // The gradient of w (1 - |d|^2 / R^2)^2 with respect to p is -4 w (1 - r2) d / R^2.
            g += d * (-4.0f * m_weights[i] * a * inv);
        });
    }
    // Where the sum saturates, Value's min(1, sum) is flat, so the gradient is zeroed to match and
    // the reported value is capped at 1.
    if (sum >= 1.0f) { sum = 1.0f; g = Wml::Vector3f::ZERO; }
    gx = g.X(); gy = g.Y(); gz = g.Z();
    if (value) *value = sum;
}

void FastQuadricPointSet::FieldBounds(Wml::AxisAlignedBox3f& box)
{
    UpdateGrid();
    box = m_bounds;
}

void FastQuadricPointSet::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    // The point of largest weight of each cluster is enough; take every 16th point and the heaviest.
    if (m_centers.empty()) return;
    // Seeds are appended to whatever the caller passed in. On ties the earliest heaviest point is
    // kept, and it may also appear among the every-16th seeds, which start at index 0.
    std::size_t heaviest = 0;
    for (std::size_t i = 0; i < m_centers.size(); ++i) {
        if (m_weights[i] > m_weights[heaviest]) heaviest = i;
        if (i % 16 == 0) seeds.push_back(m_centers[i]);
    }
    seeds.push_back(m_centers[heaviest]);
}

}  // namespace vrkimplicit
