// Open 3D polyline: an ordered list of vertices joined in sequence.
//
// Simplify(tolerance, bRelative) removes vertices by Douglas-Peucker: every removed vertex lies
// within `tolerance` of the simplified line, and both end points stay. With bRelative the
// tolerance is a fraction of the bounding box diagonal instead of a distance in the polyline's
// own units. Repeated points are always merged. A polyline keeps at least its two end points.
#pragma once
#include "wml/AxisAlignedBox3.h"
#include "wml/DistPointSegment.h"
#include <vector>

namespace Wml {

template <class Real>
class PolyLine3 {
public:
    PolyLine3() = default;
    explicit PolyLine3(const std::vector<Vector3<Real>>& vertices) : m_vertices(vertices) {}
    PolyLine3(int quantity, const Vector3<Real>* vertices) : m_vertices(vertices, vertices + (quantity > 0 ? quantity : 0)) {}

    void AppendVertex(const Vector3<Real>& v) { m_vertices.push_back(v); }
    unsigned int VertexCount() const { return static_cast<unsigned int>(m_vertices.size()); }
    // Index unchecked.
    Vector3<Real>& operator[](unsigned int i) { return m_vertices[i]; }
    const Vector3<Real>& operator[](unsigned int i) const { return m_vertices[i]; }
    const std::vector<Vector3<Real>>& Vertices() const { return m_vertices; }
    bool IsEmpty() const { return m_vertices.empty(); }
    void Clear() { m_vertices.clear(); }

    Real Length() const
    {
        Real sum = Real(0);
        for (size_t i = 1; i < m_vertices.size(); ++i) sum += (m_vertices[i] - m_vertices[i - 1]).Length();
        return sum;
    }
    AxisAlignedBox3<Real> BoundingBox() const
    {
        AxisAlignedBox3<Real> box;
        for (const auto& v : m_vertices) box.Union(v);
        return box;
    }

    void Simplify(Real tolerance, bool bRelative = false)
    {
        std::vector<Vector3<Real>> v;
        v.reserve(m_vertices.size());
        for (const auto& p : m_vertices)
            if (v.empty() || p != v.back()) v.push_back(p);
        if (v.size() < 3) { m_vertices.swap(v); return; }
        Real tol = tolerance;
        if (bRelative) {
            AxisAlignedBox3<Real> box;
            for (const auto& p : v) box.Union(p);
            tol *= (box.GetMax() - box.GetMin()).Length();
        }
        if (!(tol > Real(0))) { m_vertices.swap(v); return; }
        const Real tol2 = tol * tol;
        const size_t n = v.size();
        std::vector<char> keep(n, 0);
        keep[0] = keep[n - 1] = 1;
        std::vector<std::pair<size_t, size_t>> stack{{0, n - 1}};
        while (!stack.empty()) {
            auto [a, b] = stack.back();
            stack.pop_back();
            if (b <= a + 1) continue;
            const Segment3<Real> seg(v[a], v[b] - v[a]);
            size_t far = a;
            Real farDist = Real(-1);
            for (size_t i = a + 1; i < b; ++i) {
                Real d = SqrDistance(v[i], seg);
                if (d > farDist) { farDist = d; far = i; }
            }
            if (farDist <= tol2) continue;
            keep[far] = 1;
            stack.push_back({a, far});
            stack.push_back({far, b});
        }
        std::vector<Vector3<Real>> out;
        for (size_t i = 0; i < n; ++i)
            if (keep[i]) out.push_back(v[i]);
        m_vertices.swap(out);
    }

private:
    std::vector<Vector3<Real>> m_vertices;
};

using PolyLine3f = PolyLine3<float>;
using PolyLine3d = PolyLine3<double>;

}  // namespace Wml
