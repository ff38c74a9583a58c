// Closed 2D polygon: an ordered ring of vertices, the last joined back to the first (the first
// vertex is not repeated at the end). Orientation is judged with y pointing up.
//
// File format of Load/Save (".poly2d", plain text, whitespace separated):
//     poly2d
//     <vertex count>
//     <x> <y>        one pair per vertex
// Lines starting with '#' are comments. Load is strict: a missing header, a count below 3 or
// above 10 million, a non-finite or missing coordinate, or anything after the last vertex makes
// it fail and leave the polygon unchanged.
//
// Simplify(bCoarse) drops vertices that add nothing to the outline (Douglas-Peucker on the ring)
// and keeps it closed, with at least 3 vertices when it had 3 or more. Tolerances are relative
// to the larger side L of the bounding box:
//   bCoarse = false: deviation up to 0.25% of L, and no edge longer than 5% of L is created, so
//                    the outline stays evenly sampled (what fitting constraint points needs);
//   bCoarse = true:  deviation up to 1% of L and no limit on edge length (fewest vertices).
#pragma once
#include "wml/AxisAlignedBox2.h"
#include <algorithm>
#include <cmath>
#include <charconv>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace Wml {

template <class Real>
class Polygon2 {
public:
    Polygon2() = default;
    explicit Polygon2(const std::vector<Vector2<Real>>& vertices) : m_vertices(vertices) {}
    Polygon2(int quantity, const Vector2<Real>* vertices) : m_vertices(vertices, vertices + (quantity > 0 ? quantity : 0)) {}

    void AppendVertex(const Vector2<Real>& v) { m_vertices.push_back(v); }
    void AppendVertex(Real x, Real y) { m_vertices.emplace_back(x, y); }
    unsigned int VertexCount() const { return static_cast<unsigned int>(m_vertices.size()); }
    // Index unchecked.
    Vector2<Real>& operator[](unsigned int i) { return m_vertices[i]; }
    const Vector2<Real>& operator[](unsigned int i) const { return m_vertices[i]; }
    // Vertex i, taken modulo the count (negative indices wrap too); the polygon must not be empty.
    const Vector2<Real>& Vertex(int i) const
    {
        const int n = static_cast<int>(m_vertices.size());
        return m_vertices[static_cast<size_t>(((i % n) + n) % n)];
    }
    const std::vector<Vector2<Real>>& Vertices() const { return m_vertices; }
    bool IsEmpty() const { return m_vertices.empty(); }
    void Clear() { m_vertices.clear(); }

    // Positive for counter-clockwise with y up.
    Real SignedArea() const
    {
        const size_t n = m_vertices.size();
        if (n < 3) return Real(0);
        Real sum = Real(0);
        for (size_t i = 0, j = n - 1; i < n; j = i++) sum += m_vertices[j].Kross(m_vertices[i]);
        return Real(0.5) * sum;
    }
    Real Area() const { return std::fabs(SignedArea()); }
    bool IsClockwise() const { return SignedArea() < Real(0); }
    // Reverses the direction of travel; the first vertex stays first.
    void FlipOrientation()
    {
        if (m_vertices.size() > 2) std::reverse(m_vertices.begin() + 1, m_vertices.end());
    }
    Real Perimeter() const
    {
        const size_t n = m_vertices.size();
        Real sum = Real(0);
        for (size_t i = 0, j = n - 1; i < n && n > 1; j = i++) sum += (m_vertices[i] - m_vertices[j]).Length();
        return sum;
    }
    void Translate(const Vector2<Real>& d) { for (auto& v : m_vertices) v += d; }

    // Even-odd rule, so self-overlapping rings and either orientation work. Points exactly on
    // the outline may go either way.
    bool IsInside(const Vector2<Real>& p) const
    {
        const size_t n = m_vertices.size();
        if (n < 3) return false;
        bool inside = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const Vector2<Real>& a = m_vertices[i];
            const Vector2<Real>& b = m_vertices[j];
            if ((a.Y() > p.Y()) != (b.Y() > p.Y())) {
                const Real x = a.X() + (p.Y() - a.Y()) * (b.X() - a.X()) / (b.Y() - a.Y());
                if (p.X() < x) inside = !inside;
            }
        }
        return inside;
    }
    bool IsInside(Real x, Real y) const { return IsInside(Vector2<Real>(x, y)); }

    // Empty box for an empty polygon.
    AxisAlignedBox2<Real> BoundingBox() const
    {
        AxisAlignedBox2<Real> box;
        for (const auto& v : m_vertices) box.Union(v);
        return box;
    }
    void BoundingBox(AxisAlignedBox2<Real>& box) const { box = BoundingBox(); }

    void Simplify(bool bCoarse = false);

    bool Load(const char* path);
    bool Load(const std::string& path) { return Load(path.c_str()); }
    bool Save(const char* path) const;
    bool Save(const std::string& path) const { return Save(path.c_str()); }
    // Parses the file format from text; false leaves the polygon unchanged.
    bool Parse(std::istream& in);

private:
    void SimplifyRange(const std::vector<Vector2<Real>>& v, size_t first, size_t last, Real tol2, Real cap2,
                       std::vector<char>& keep) const;

    std::vector<Vector2<Real>> m_vertices;
};

template <class Real>
void Polygon2<Real>::SimplifyRange(const std::vector<Vector2<Real>>& v, size_t first, size_t last, Real tol2, Real cap2,
                                   std::vector<char>& keep) const
{
    // Iterative, so long rings cannot overflow the stack.
    std::vector<std::pair<size_t, size_t>> stack{{first, last}};
    const size_t n = v.size();
    while (!stack.empty()) {
        auto [a, b] = stack.back();
        stack.pop_back();
        if (b <= a + 1) continue;
        const Vector2<Real>& pa = v[a % n];
        const Vector2<Real> d = v[b % n] - pa;
        const Real len2 = d.SquaredLength();
        size_t far = a;
        Real farDist = Real(-1);
        for (size_t i = a + 1; i < b; ++i) {
            Vector2<Real> q = v[i % n] - pa;
            Real t = len2 > Real(0) ? Math<Real>::Clamp(q.Dot(d) / len2, Real(0), Real(1)) : Real(0);
            Real dist = (q - d * t).SquaredLength();
            if (dist > farDist) { farDist = dist; far = i; }
        }
        size_t split = 0;
        if (farDist > tol2) split = far;
        else if (len2 > cap2) split = (a + b) / 2;
        if (split == 0) continue;
        keep[split % n] = 1;
        stack.push_back({a, split});
        stack.push_back({split, b});
    }
}

template <class Real>
void Polygon2<Real>::Simplify(bool bCoarse)
{
    // Drop repeated points first (including a closing copy of the first vertex).
    std::vector<Vector2<Real>> v;
    v.reserve(m_vertices.size());
    for (const auto& p : m_vertices)
        if (v.empty() || p != v.back()) v.push_back(p);
    while (v.size() > 1 && v.back() == v.front()) v.pop_back();
    if (v.size() < 3) {
        // Too few distinct points to simplify; keep the ring as it was unless it only repeated.
        if (m_vertices.size() < 3) m_vertices = v;
        return;
    }
    AxisAlignedBox2<Real> box;
    for (const auto& p : v) box.Union(p);
    const Real size = std::max(box.GetDimension(0), box.GetDimension(1));
    const Real tol = (bCoarse ? Real(0.01) : Real(0.0025)) * size;
    const Real cap = bCoarse ? Math<Real>::MAX_REAL : Real(0.05) * size;
    const Real cap2 = bCoarse ? Math<Real>::MAX_REAL : cap * cap;

    // Split the ring at vertex 0 and the vertex farthest from it; both are kept.
    const size_t n = v.size();
    size_t far = 1;
    Real farDist = Real(-1);
    for (size_t i = 1; i < n; ++i) {
        Real d = (v[i] - v[0]).SquaredLength();
        if (d > farDist) { farDist = d; far = i; }
    }
    std::vector<char> keep(n, 0);
    keep[0] = keep[far] = 1;
    SimplifyRange(v, 0, far, tol * tol, cap2, keep);
    SimplifyRange(v, far, n, tol * tol, cap2, keep);

    std::vector<Vector2<Real>> out;
    for (size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(v[i]);
    if (out.size() < 3) {
        // A near-flat ring: keep the vertex farthest from the chord so it stays a polygon.
        const Vector2<Real> d = v[far] - v[0];
        size_t best = 1;
        Real bestDist = Real(-1);
        for (size_t i = 1; i < n; ++i) {
            if (i == far) continue;
            Real dist = std::fabs(d.Kross(v[i] - v[0]));
            if (dist > bestDist) { bestDist = dist; best = i; }
        }
        keep[best] = 1;
        out.clear();
        for (size_t i = 0; i < n; ++i)
            if (keep[i]) out.push_back(v[i]);
    }
    m_vertices.swap(out);
}

template <class Real>
bool Polygon2<Real>::Parse(std::istream& in)
{
    // Tokens outside comment lines.
    std::vector<std::string> tokens;
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t\r");
        if (start != std::string::npos && line[start] == '#') continue;
        std::istringstream ls(line);
        std::string tok;
        while (ls >> tok) tokens.push_back(tok);
    }
    if (tokens.size() < 2 || tokens[0] != "poly2d") return false;
    // from_chars ignores the C locale, which a GUI toolkit may have set to decimal commas.
    auto parseReal = [](const std::string& s, double& out) {
        const char* first = s.c_str();
        const char* last = first + s.size();
        if (first != last && *first == '+') ++first;
        auto [ptr, ec] = std::from_chars(first, last, out);
        return ec == std::errc() && ptr == last && std::isfinite(out);
    };
    // Save writes the largest value with max_digits10 digits, which reads back just above it:
    // anything that rounds to it is it.
    auto toReal = [](double& v) {
        const double limit = double(Math<Real>::MAX_REAL);
        if (std::fabs(v) <= limit) return true;
        if (sizeof(Real) < sizeof(double) && std::fabs(v) < limit * (1.0 + std::ldexp(1.0, -25))) {
            v = std::copysign(limit, v);
            return true;
        }
        return false;
    };
    double count = 0;
    if (!parseReal(tokens[1], count) || count != std::floor(count) || count < 3 || count > 1e7) return false;
    const size_t n = static_cast<size_t>(count);
    if (tokens.size() != 2 + 2 * n) return false;
    std::vector<Vector2<Real>> verts(n);
    for (size_t i = 0; i < n; ++i) {
        double x, y;
        if (!parseReal(tokens[2 + 2 * i], x) || !parseReal(tokens[3 + 2 * i], y)) return false;
        if (!toReal(x) || !toReal(y)) return false;
        verts[i] = Vector2<Real>(Real(x), Real(y));
    }
    m_vertices.swap(verts);
    return true;
}

template <class Real>
bool Polygon2<Real>::Load(const char* path)
{
    if (!path) return false;
    std::ifstream in(path);
    if (!in) return false;
    return Parse(in);
}

template <class Real>
bool Polygon2<Real>::Save(const char* path) const
{
    if (!path || m_vertices.size() < 3) return false;
    std::ofstream out(path);
    if (!out) return false;
    out.imbue(std::locale::classic());
    out << "poly2d\n" << m_vertices.size() << "\n";
    out.precision(std::numeric_limits<Real>::max_digits10);
    for (const auto& v : m_vertices) out << v.X() << " " << v.Y() << "\n";
    out.flush();
    return static_cast<bool>(out);
}

using Polygon2f = Polygon2<float>;
using Polygon2d = Polygon2<double>;

}  // namespace Wml
