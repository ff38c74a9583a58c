// Sharp features: a cell whose vertex normals diverge gets a point on the crease or corner (the
// least-squares meeting point of the tangent planes); extended marching cubes fans the cell
// around it and joins neighbouring feature vertices by edge flips, feature lines only join the
// crease points of neighbouring cells.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <Eigen/Eigenvalues>

#include "vrkimplicit/polygonizer/SurfaceGrid.h"
#include "vrkimplicit/polygonizer/SurfaceGridStore.h"

namespace vrkimplicit {
namespace polygonizer {

bool SurfaceGrid::FeaturePoint(const std::uint32_t* loop, int n, const SurfaceCell& sc, float cosSharp,
                               Wml::Vector3f& point) const
{
    const std::vector<Wml::Vector3f>& positions = m_vertices.positions;
    const std::vector<Wml::Vector3f>& normals = m_vertices.normals;
    // A feature where the normals in the cell open wider than the given angle.
    float minDot = 1.0f;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) minDot = std::min(minDot, normals[loop[a]].Dot(normals[loop[b]]));
    if (minDot >= cosSharp) return false;
    double m[3] = {0, 0, 0};
    for (int a = 0; a < n; ++a)
        for (int d = 0; d < 3; ++d) m[d] += positions[loop[a]][d];
    for (double& x : m) x /= n;
    // Least squares over the tangent planes, relative to the centroid; small eigenvalues are
    // dropped so an edge (rank 2) gives the crease point nearest the centroid.
    Eigen::Matrix3d A = Eigen::Matrix3d::Zero();
    Eigen::Vector3d b = Eigen::Vector3d::Zero();
    for (int a = 0; a < n; ++a) {
        const Wml::Vector3f& nv = normals[loop[a]];
        const Wml::Vector3f& pv = positions[loop[a]];
        const double off = nv[0] * (pv[0] - m[0]) + nv[1] * (pv[1] - m[1]) + nv[2] * (pv[2] - m[2]);
        for (int r = 0; r < 3; ++r) {
            b[r] += nv[r] * off;
            for (int c = 0; c < 3; ++c) A(r, c) += double(nv[r]) * nv[c];
        }
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(A);
    const Eigen::Vector3d& values = eigen.eigenvalues();
    const double top = values.maxCoeff();
    Eigen::Vector3d x = Eigen::Vector3d::Zero();
    for (int e = 0; e < 3; ++e) {
        if (values[e] < 0.1 * top) continue;
        x += (eigen.eigenvectors().col(e).dot(b) / values[e]) * eigen.eigenvectors().col(e);
    }
    const int cell[3] = {sc.i, sc.j, sc.k};
    for (int d = 0; d < 3; ++d) {
        point[d] = float(m[d] + x[d]);
        const float lo = float(cell[d]) * m_h, hi = float(cell[d] + 1) * m_h;
        if (!(point[d] >= lo - 0.5f * m_h && point[d] <= hi + 0.5f * m_h)) return false;
    }
    return true;
}

void SurfaceGrid::ConnectFeatures()
{
    std::vector<std::uint32_t>& corners = m_triangles.corners;
    const std::vector<std::uint8_t>& flags = m_vertices.flags;
    m_features.edges.clear();
    const std::size_t nt = corners.size() / 3;
    std::unordered_map<std::uint64_t, std::uint32_t> outer;  // directed outer edge of a fan -> triangle
    for (std::size_t t = 0; t < nt; ++t) {
        const std::uint32_t* v = &corners[3 * t];
        if (v[0] == kNone || !(flags[v[0]] & kFeature)) continue;
        outer[(std::uint64_t(v[1]) << 32) | v[2]] = static_cast<std::uint32_t>(t);
    }
    std::unordered_set<std::uint64_t> joined;
    std::vector<std::uint8_t> flipped(nt, 0);
    for (std::size_t t = 0; t < nt; ++t) {
        if (flipped[t]) continue;
        std::uint32_t* v1 = &corners[3 * t];
        if (v1[0] == kNone || !(flags[v1[0]] & kFeature)) continue;
        const std::uint32_t f1 = v1[0], a = v1[1], b = v1[2];
        auto it = outer.find((std::uint64_t(b) << 32) | a);
        if (it == outer.end() || flipped[it->second]) continue;
        std::uint32_t* v2 = &corners[3 * std::size_t(it->second)];
        const std::uint32_t f2 = v2[0];
        if (f2 == f1) continue;
        const std::uint64_t pair = (std::uint64_t(std::min(f1, f2)) << 32) | std::max(f1, f2);
        if (!joined.insert(pair).second) continue;
        // (f1, a, b) + (f2, b, a) -> (f1, a, f2) + (f2, b, f1)
        v1[0] = f1;
        v1[1] = a;
        v1[2] = f2;
        v2[0] = f2;
        v2[1] = b;
        v2[2] = f1;
        flipped[t] = flipped[it->second] = 1;
        m_features.edges.push_back(m_vertices.positions[f1]);
        m_features.edges.push_back(m_vertices.positions[f2]);
    }
}

void SurfaceGrid::TraceFeatureLines()
{
    const std::unordered_map<std::uint64_t, Wml::Vector3f>& creaseCells = m_features.creaseCells;
    m_features.edges.clear();
    std::vector<std::pair<std::uint64_t, Wml::Vector3f>> cells(creaseCells.begin(), creaseCells.end());
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, point] : cells) {
        const Cell c = Unkey(key);
        for (int axis = 0; axis < 3; ++axis) {
            auto it = creaseCells.find(Key(c.i + (axis == 0), c.j + (axis == 1), c.k + (axis == 2)));
            if (it == creaseCells.end()) continue;
            m_features.edges.push_back(point);
            m_features.edges.push_back(it->second);
        }
    }
}

}  // namespace polygonizer
}  // namespace vrkimplicit
