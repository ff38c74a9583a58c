/*
 * Keeps a piece cut out of a surface mesh, with its texture coordinates, its maps back to the
 * surface's vertices and triangles, and a geodesic distance per vertex. The other methods work on
 * that one mesh. They look up texture coordinates from 3D points by a search over every triangle,
 * and 3D points from texture coordinates by a search in texture space. They transform or warp the
 * coordinates, find triangles whose texture wraps and either drop them or re-texture them on their
 * own vertices, and resample the patch into a regular grid mesh. Whenever vertices or their maps
 * change, m_newVertex must be rebuilt and the cached m_maxEdge (-1 means stale) and m_geodesic
 * must be cleared.
 */
#include "vrkimplicit/surfacepatch/SurfacePatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/ThinPlateSplineDeformer2D.h"
#include "vrkimplicit/surfacepatch/PatchGeometry.h"

namespace vrkimplicit {

using Wml::Vector2f;
using Wml::Vector3f;

namespace {

// Turns the atan2 angle into a fraction of a turn in TransfomToGeodesicSpace.
constexpr float kPi = 3.14159265358979f;

// Barycentric coordinates of q's projection into the plane of (a, b, c); false when degenerate.
bool PlaneBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& q, float w[3])
{
    // Solves the 2x2 Gram system in double for q - a = s * e1 + t * e2. Weights are not clamped,
    // so points outside the triangle get negative ones: a=(0,0,0), b=(1,0,0), c=(0,1,0),
    // q=(0.25,0.5,7) gives g11=g22=1, g12=0, s=0.25, t=0.5 and w=(0.25,0.25,0.5).
    const Vector3f e1 = b - a, e2 = c - a, d = q - a;
    const double g11 = e1.Dot(e1), g12 = e1.Dot(e2), g22 = e2.Dot(e2);
    const double det = g11 * g22 - g12 * g12;
    // A zero Gram determinant (collinear or repeated corners) and NaN both fail this test.
    if (!(det > 1e-30)) return false;
    const double r1 = e1.Dot(d), r2 = e2.Dot(d);
    const double s = (g22 * r1 - g12 * r2) / det, t = (g11 * r2 - g12 * r1) / det;
    w[0] = float(1.0 - s - t);
    w[1] = float(s);
    w[2] = float(t);
    return true;
}

Vector2f TexCoord(const TriangleMesh& m, unsigned int i)
{
    float u, v;
    m.GetTextureCoords(i, u, v);
    return Vector2f(u, v);
}

Vector3f Position(const TriangleMesh& m, unsigned int i)
{
    Vector3f p;
    m.GetVertex(i, p);
    return p;
}

// Kross is the 2D cross product, so the area is positive for counterclockwise corners in texture
// space.
float SignedUVArea(const Vector2f& a, const Vector2f& b, const Vector2f& c) { return 0.5f * (b - a).Kross(c - a); }

}  // namespace

bool SurfacePatch::PullOntoSurface(ScalarField& field, Vector3f& p)
{
    if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) return false;
    float gx, gy, gz, v = 0.0f;
    field.Gradient(p[0], p[1], p[2], gx, gy, gz, &v);
    float err = std::fabs(v - 0.5f), factor = 1.0f;
    // At most 20 tries. The loop stops early at a zero or non-finite gradient, and then the result
    // depends on the error already reached.
    for (int i = 0; i < 20 && err >= 0.001f; ++i) {
        const float g2 = gx * gx + gy * gy + gz * gz;
        if (!(g2 > 0.0f) || !std::isfinite(g2)) break;
        const Vector3f q = p + Vector3f(gx, gy, gz) * (factor * (0.5f - v) / g2);
        float qx, qy, qz, qv = 0.0f;
        field.Gradient(q[0], q[1], q[2], qx, qy, qz, &qv);
        if (std::fabs(qv - 0.5f) < err) {
            p = q;
            v = qv;
            gx = qx;
            gy = qy;
            gz = qz;
            err = std::fabs(qv - 0.5f);
        } else {
            factor *= 0.5f;
        }
    }
    return err < 0.001f;
}

// The maps and distances may be shorter than the mesh: they are padded with 0xFFFFFFFF (no surface
// element) and -1 (no distance), and longer ones are truncated. Everything derived from the old
// mesh is dropped, and the reverse vertex map is rebuilt.
void SurfacePatch::SetPatchMesh(TriangleMesh mesh, std::vector<std::uint32_t> oldVertices,
                                std::vector<std::uint32_t> oldTriangles, std::vector<float> distances)
{
    m_mesh = std::move(mesh);
    m_oldVertices = std::move(oldVertices);
    m_oldTriangles = std::move(oldTriangles);
    m_distances = std::move(distances);
    m_oldVertices.resize(m_mesh.GetNumVertices(), 0xFFFFFFFFu);
    m_oldTriangles.resize(m_mesh.GetNumTriangles(), 0xFFFFFFFFu);
    m_distances.resize(m_mesh.GetNumVertices(), -1.0f);
    m_geodesic.clear();
    m_computedTexture.clear();
    m_maxEdge = -1.0f;
    RebuildNewVertexMap();
}

void SurfacePatch::ClearMesh()
{
    m_mesh.Clear();
    m_oldVertices.clear();
    m_oldTriangles.clear();
    m_newVertex.clear();
    m_distances.clear();
    m_geodesic.clear();
    m_computedTexture.clear();
    m_maxEdge = -1.0f;
}

// Unlike SetPatchMesh, the sizes must match the mesh exactly. The distances are kept.
bool SurfacePatch::SetMaps(std::vector<std::uint32_t> oldVertices, std::vector<std::uint32_t> oldTriangles)
{
    if (oldVertices.size() != m_mesh.GetNumVertices() || oldTriangles.size() != m_mesh.GetNumTriangles()) return false;
    m_oldVertices = std::move(oldVertices);
    m_oldTriangles = std::move(oldTriangles);
    RebuildNewVertexMap();
    return true;
}

// Snapshot of the per-vertex texture coordinates only, two floats per vertex. Per-corner
// coordinates are not kept.
void SurfacePatch::KeepComputedTexture()
{
    const float* t = m_mesh.GetTextureCoordsPointer();
    m_computedTexture.assign(t, t + 2 * std::size_t(m_mesh.GetNumVertices()));
}

bool SurfacePatch::RestoreComputedTexture()
{
    // Refused when the vertex count changed since the snapshot, as after FixWrappingTriangles
    // appends vertices, or when no snapshot was taken.
    if (m_computedTexture.size() != 2 * std::size_t(m_mesh.GetNumVertices()) || m_computedTexture.empty()) return false;
    std::copy(m_computedTexture.begin(), m_computedTexture.end(), m_mesh.GetTextureCoordsPointer());
    return true;
}

// Sorted (surface vertex, patch vertex) pairs, so that GetNewVertex can use a binary search.
// Unmapped patch vertices are left out.
void SurfacePatch::RebuildNewVertexMap()
{
    m_newVertex.clear();
    for (std::size_t i = 0; i < m_oldVertices.size(); ++i)
        if (m_oldVertices[i] != 0xFFFFFFFFu) m_newVertex.emplace_back(m_oldVertices[i], std::uint32_t(i));
    // Stable: a surface vertex that became several patch vertices maps to the first.
    std::stable_sort(m_newVertex.begin(), m_newVertex.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Out-of-range indices and unmapped triangles both give kNone.
int SurfacePatch::GetOldTriangle(unsigned int t) const
{
    return t < m_oldTriangles.size() && m_oldTriangles[t] != 0xFFFFFFFFu ? int(m_oldTriangles[t]) : kNone;
}

int SurfacePatch::GetOldVertex(unsigned int i) const
{
    return i < m_oldVertices.size() && m_oldVertices[i] != 0xFFFFFFFFu ? int(m_oldVertices[i]) : kNone;
}

// lower_bound finds the first pair for v. The stable sort keeps those pairs in patch order, so
// this is the lowest patch vertex of that surface vertex.
int SurfacePatch::GetNewVertex(unsigned int v) const
{
    auto it = std::lower_bound(m_newVertex.begin(), m_newVertex.end(), v,
                               [](const auto& e, std::uint32_t key) { return e.first < key; });
    return it != m_newVertex.end() && it->first == v ? int(it->second) : kNone;
}

// Computed on first use after any change that set m_maxEdge to -1.
float SurfacePatch::MaxEdge() const
{
    if (m_maxEdge < 0.0f) m_maxEdge = m_mesh.GetMaxEdgeLength();
    return m_maxEdge;
}

// Brute force over all triangles. With a non-zero normal, triangles whose summed corner normals do
// not face that normal's side are skipped, so a point can't match the opposite side of a thin
// part. Returns -1, with dist2 left at the float maximum, when no triangle is tried.
int SurfacePatch::NearestTriangle(const Vector3f& p, const Vector3f& normal, float& dist2, float bary[3]) const
{
    const unsigned int tcount = m_mesh.GetNumTriangles();
    const bool facing = normal.SquaredLength() > 0.0f;
    int best = -1;
    dist2 = std::numeric_limits<float>::max();
    for (unsigned int t = 0; t < tcount; ++t) {
        unsigned int a, b, c;
        m_mesh.GetTriangle(t, a, b, c);
        Vector3f pa, pb, pc, na, nb, nc;
        m_mesh.GetVertex(a, pa, &na);
        m_mesh.GetVertex(b, pb, &nb);
        m_mesh.GetVertex(c, pc, &nc);
        // The corner normals are summed unnormalised. A dot product of zero (perpendicular) also
        // skips the triangle.
        if (facing && (na + nb + nc).Dot(normal) <= 0.0f) continue;
        float w[3];
        patchgeometry::ClosestBarycentric(p, pa, pb, pc, w);
        const Vector3f q = pa * w[0] + pb * w[1] + pc * w[2];
        const float d2 = (q - p).SquaredLength();
        if (d2 < dist2) {
            dist2 = d2;
            best = int(t);
            bary[0] = w[0];
            bary[1] = w[1];
            bary[2] = w[2];
        }
    }
    return best;
}

bool SurfacePatch::ParameterizePoint(const Vector3f& p, const Vector3f& normal, Vector2f& uv, float tolerance) const
{
    if (IsEmpty()) return false;
    // A negative or NaN tolerance means one longest patch edge.
    if (!(tolerance >= 0.0f)) tolerance = MaxEdge();
    float d2, w[3];
    const int t = NearestTriangle(p, normal, d2, w);
    // Fails when no facing triangle exists or the closest point is farther than the tolerance.
    // Otherwise the texture coordinates are interpolated with the closest point's barycentrics.
    if (t < 0 || !(d2 <= tolerance * tolerance)) return false;
    unsigned int a, b, c;
    m_mesh.GetTriangle(unsigned(t), a, b, c);
    uv = TexCoord(m_mesh, a) * w[0] + TexCoord(m_mesh, b) * w[1] + TexCoord(m_mesh, c) * w[2];
    return true;
}

Vector2f SurfacePatch::GetProjectedUV(const Vector3f& p, bool extrapolate) const
{
    if (IsEmpty()) return Vector2f(0.5f, 0.5f);
    float d2, w[3];
    // No facing test here, so every triangle is a candidate.
    const int t = NearestTriangle(p, Vector3f::ZERO, d2, w);
    unsigned int a, b, c;
    m_mesh.GetTriangle(unsigned(t), a, b, c);
    // Beyond one longest edge from the patch, the unclamped plane barycentrics of the nearest
    // triangle replace the clamped ones. The coordinates then keep growing linearly past the patch
    // border instead of sticking to it.
    if (extrapolate && d2 > MaxEdge() * MaxEdge()) {
        float e[3];
        if (PlaneBarycentric(Position(m_mesh, a), Position(m_mesh, b), Position(m_mesh, c), p, e))
            std::copy(e, e + 3, w);
    }
    return TexCoord(m_mesh, a) * w[0] + TexCoord(m_mesh, b) * w[1] + TexCoord(m_mesh, c) * w[2];
}

// The inverse of the texture map. It looks for a triangle containing uv in texture space, stopping
// at the first one found. Otherwise it takes the triangle that uv lies least outside, measured by
// the sum of its negative barycentrics. Triangles with near-zero texture area are skipped, and if
// all are skipped the frame origin is returned.
Vector3f SurfacePatch::Get3DProjection(const Vector2f& uv) const
{
    if (IsEmpty()) return m_frame.Origin();
    const unsigned int tcount = m_mesh.GetNumTriangles();
    int best = -1;
    float bestOut = std::numeric_limits<float>::max();
    float bestW[3] = {1, 0, 0};
    for (unsigned int t = 0; t < tcount; ++t) {
        unsigned int a, b, c;
        m_mesh.GetTriangle(t, a, b, c);
        const Vector2f ta = TexCoord(m_mesh, a), tb = TexCoord(m_mesh, b), tc = TexCoord(m_mesh, c);
        const float area = SignedUVArea(ta, tb, tc);
        if (!(std::fabs(area) > 1e-12f)) continue;
        // Each sub-area is divided by the triangle's own signed area, so the weights are right for
        // either winding.
        float w[3] = {SignedUVArea(uv, tb, tc) / area, SignedUVArea(ta, uv, tc) / area, 0.0f};
        w[2] = 1.0f - w[0] - w[1];
        const float out = std::max(0.0f, -w[0]) + std::max(0.0f, -w[1]) + std::max(0.0f, -w[2]);
        if (out < bestOut) {
            bestOut = out;
            best = int(t);
            std::copy(w, w + 3, bestW);
            if (out == 0.0f) break;
        }
    }
    if (best < 0) return m_frame.Origin();
    float sum = 0.0f;
    // Negative weights are clamped and the rest renormalised, so the point lies on the chosen
    // triangle: (1.2,-0.2,0) becomes (1,0,0), which is corner a.
    for (float& w : bestW) sum += (w = std::max(0.0f, w));
    for (float& w : bestW) w /= sum > 0.0f ? sum : 1.0f;
    unsigned int a, b, c;
    m_mesh.GetTriangle(unsigned(best), a, b, c);
    return Position(m_mesh, a) * bestW[0] + Position(m_mesh, b) * bestW[1] + Position(m_mesh, c) * bestW[2];
}

bool SurfacePatch::GetUVPolygon(const std::vector<Vector3f>& points, Wml::Polygon2f& polygon) const
{
    // Needs at least three points. Each point is projected with extrapolation, so points beyond
    // the patch still get coordinates.
    if (points.size() < 3 || IsEmpty()) return false;
    Wml::Polygon2f out;
    for (const Vector3f& p : points) out.AppendVertex(GetProjectedUV(p, true));
    // A result whose Area is not above 1e-12 (or is NaN) leaves polygon unchanged.
    if (!(out.Area() > 1e-12f)) return false;
    polygon = out;
    return true;
}

// Applies the 2x2 matrix m, row by row, about centre. m={0,-1,1,0} turns (1,0.5) about (0.5,0.5)
// to (0.5,1). Per-corner coordinates, when the mesh has them, get the same transform.
void SurfacePatch::TransformUV(const Vector2f& centre, const float m[4])
{
    auto apply = [&](float& u, float& v) {
        const float x = u - centre[0], y = v - centre[1];
        u = centre[0] + m[0] * x + m[1] * y;
        v = centre[1] + m[2] * x + m[3] * y;
    };
    for (unsigned int i = 0; i < m_mesh.GetNumVertices(); ++i) {
        float u, v;
        m_mesh.GetTextureCoords(i, u, v);
        apply(u, v);
        m_mesh.SetTextureCoords(i, u, v);
    }
    if (float* tri = m_mesh.GetTriTexCoordPointer())
        for (unsigned int k = 0; k < 3 * m_mesh.GetNumTriangles(); ++k) apply(tri[2 * k], tri[2 * k + 1]);
}

void SurfacePatch::ApplyDeformer(const ThinPlateSplineDeformer2D& deformer)
{
    // The inverse warp: from the deformed handles back to the initial ones.
    ThinPlateSplineDeformer2D inverse;
    // Swaps each handle pair: the new warp starts at the deformed positions and moves them to the
    // initial ones.
    for (unsigned int i = 0; i < deformer.GetNumHandles(); ++i) {
        const unsigned int h = inverse.AddHandle(deformer.GetDeformedHandle(i));
        inverse.SetDeformedHandle(h, deformer.GetInitialHandle(i));
    }
    for (unsigned int i = 0; i < m_mesh.GetNumVertices(); ++i) {
        const Vector2f t = inverse.Deform(TexCoord(m_mesh, i));
        // Coordinates whose warp is not finite keep their old value. Per-corner coordinates are
        // not touched.
        if (std::isfinite(t[0]) && std::isfinite(t[1])) m_mesh.SetTextureCoords(i, t[0], t[1]);
    }
}

// k is the median texture length per surface length over all edges of positive length; shared
// edges count once per triangle. A triangle is flagged when its texture area has the opposite sign
// to the summed area of all triangles, or when any edge's texture length exceeds k times its
// length by more than tolerance. With k=2, a 0.1 edge and tolerance 0.05, texture lengths above
// 0.25 are flagged.
int SurfacePatch::FindWrappingTriangles(float tolerance, std::vector<std::uint8_t>& wrapped, float* ratio, float* winding)
{
    const unsigned int tcount = m_mesh.GetNumTriangles();
    wrapped.assign(tcount, 0);
    if (tcount == 0) return 0;
    // Texture units per surface unit: the median over the edges.
    std::vector<float> ratios;
    double orientation = 0.0;
    for (unsigned int t = 0; t < tcount; ++t) {
        unsigned int v[3];
        m_mesh.GetTriangle(t, v[0], v[1], v[2]);
        orientation += SignedUVArea(TexCoord(m_mesh, v[0]), TexCoord(m_mesh, v[1]), TexCoord(m_mesh, v[2]));
        for (int k = 0; k < 3; ++k) {
            const float len = (Position(m_mesh, v[k]) - Position(m_mesh, v[(k + 1) % 3])).Length();
            if (len > 0.0f) ratios.push_back((TexCoord(m_mesh, v[k]) - TexCoord(m_mesh, v[(k + 1) % 3])).Length() / len);
        }
    }
    // With only zero-length edges nothing is flagged, and ratio and winding are not written.
    if (ratios.empty()) return 0;
    // The element at size/2: the upper of the two middle values for an even count.
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    const float k = ratios[ratios.size() / 2];
    const float sign = orientation >= 0.0 ? 1.0f : -1.0f;
    if (ratio) *ratio = k;
    if (winding) *winding = sign;
    int found = 0;
    for (unsigned int t = 0; t < tcount; ++t) {
        unsigned int v[3];
        m_mesh.GetTriangle(t, v[0], v[1], v[2]);
        bool bad = sign * SignedUVArea(TexCoord(m_mesh, v[0]), TexCoord(m_mesh, v[1]), TexCoord(m_mesh, v[2])) < 0.0f;
        for (int e = 0; e < 3 && !bad; ++e) {
            const float len = (Position(m_mesh, v[e]) - Position(m_mesh, v[(e + 1) % 3])).Length();
            const float tex = (TexCoord(m_mesh, v[e]) - TexCoord(m_mesh, v[(e + 1) % 3])).Length();
            bad = tex - k * len > tolerance;
        }
        if (!bad) continue;
        wrapped[t] = 1;
        ++found;
        for (int e = 0; e < 3; ++e) {
            // Flagged edges are appended to m_debugLines, which is not cleared here, so they pile
            // up across calls.
            m_debugLines.push_back(Position(m_mesh, v[e]));
            m_debugLines.push_back(Position(m_mesh, v[(e + 1) % 3]));
        }
    }
    return found;
}

// remove needs one entry per triangle. All vertices stay with the same indices, including those no
// triangle uses any more. So the vertex maps, the distances and m_newVertex stay valid, and only
// the triangle map is compacted alongside the kept triangles. Per-corner texture coordinates are
// not copied.
void SurfacePatch::RemoveTriangles(const std::vector<std::uint8_t>& remove)
{
    const unsigned int tcount = m_mesh.GetNumTriangles(), vcount = m_mesh.GetNumVertices();
    std::vector<std::uint32_t> keep;
    for (unsigned int t = 0; t < tcount; ++t)
        if (!remove[t]) keep.push_back(t);
    TriangleMesh out;
    out.Resize(vcount, unsigned(keep.size()));
    for (unsigned int i = 0; i < vcount; ++i) {
        Vector3f p, n;
        m_mesh.GetVertex(i, p, &n);
        out.SetVertex(i, p);
        out.SetNormal(i, n);
        out.SetColor(i, m_mesh.GetColor(i));
        float u, v;
        m_mesh.GetTextureCoords(i, u, v);
        out.SetTextureCoords(i, u, v);
    }
    std::vector<std::uint32_t> oldTriangles;
    for (std::size_t k = 0; k < keep.size(); ++k) {
        unsigned int a, b, c;
        m_mesh.GetTriangle(keep[k], a, b, c);
        out.SetTriangle(unsigned(k), a, b, c);
        oldTriangles.push_back(m_oldTriangles[keep[k]]);
    }
    m_mesh = std::move(out);
    m_oldTriangles = std::move(oldTriangles);
    m_maxEdge = -1.0f;
}

int SurfacePatch::CutWrappingTriangles(float tolerance)
{
    std::vector<std::uint8_t> wrapped;
    const int found = FindWrappingTriangles(tolerance, wrapped, nullptr, nullptr);
    if (found) RemoveTriangles(wrapped);
    return found;
}

// Each flagged triangle gets three new vertices of its own, with locally unfolded texture
// coordinates. Its neighbours keep the old ones, so the wrapped texture no longer stretches across
// them. The new vertices copy the surface map and distance of the vertex they duplicate.
int SurfacePatch::FixWrappingTriangles(float tolerance)
{
    std::vector<std::uint8_t> wrapped;
    float k = 1.0f, sign = 1.0f;
    const int found = FindWrappingTriangles(tolerance, wrapped, &k, &sign);
    if (!found) return 0;
    const unsigned int tcount = m_mesh.GetNumTriangles();
    for (unsigned int t = 0; t < tcount; ++t) {
        if (!wrapped[t]) continue;
        unsigned int v[3];
        m_mesh.GetTriangle(t, v[0], v[1], v[2]);
        // The triangle unfolded flat about its least distant vertex, turned so that the
        // direction in which the distance grows points away from the texture's centre there,
        // and scaled like the rest of the map.
        int base = 0;
        // The base is vertex 0, unless another corner has a non-negative distance smaller than
        // vertex 0's.
        for (int j = 1; j < 3; ++j)
            if (GetVertexDistance(v[j]) >= 0.0f && GetVertexDistance(v[j]) < GetVertexDistance(v[base])) base = j;
        Vector3f p[3], nrm[3];
        for (int j = 0; j < 3; ++j) m_mesh.GetVertex(v[j], p[j], &nrm[j]);
        const Vector3f& p0 = p[base];
        const Vector3f e1 = p[(base + 1) % 3] - p0, e2 = p[(base + 2) % 3] - p0;
        Vector3f n = e1.Cross(e2);
        // A triangle that is degenerate in 3D stays as it was, although it still counts in the
        // result.
        if (n.Normalize() == 0.0f) continue;
        // Gradient of the distance over the triangle.
        const float d0 = GetVertexDistance(v[base]), d1 = GetVertexDistance(v[(base + 1) % 3]) - d0,
                    d2 = GetVertexDistance(v[(base + 2) % 3]) - d0;
        const float g11 = e1.Dot(e1), g12 = e1.Dot(e2), g22 = e2.Dot(e2), det = g11 * g22 - g12 * g12;
        // The distance gradient in the triangle's plane from the same Gram system as
        // PlaneBarycentric. e1=(1,0,0), e2=(0,1,0), d1=0.3, d2=0 gives (0.3,0,0), so X is (1,0,0).
        // A constant distance falls back to e1.
        Vector3f xAxis = det > 0.0f ? e1 * ((g22 * d1 - g12 * d2) / det) + e2 * ((g11 * d2 - g12 * d1) / det) : e1;
        if (xAxis.Normalize() == 0.0f) {
            xAxis = e1;
            xAxis.Normalize();
        }
        const Vector3f yAxis = n.Cross(xAxis);
        const Vector2f t0 = TexCoord(m_mesh, v[base]);
        Vector2f r = t0 - Vector2f(0.5f, 0.5f);
        // A base at the texture centre uses +u as its outward direction.
        if (r.Normalize() == 0.0f) r = Vector2f(1.0f, 0.0f);
        // n = e1 x e2 follows the triangle's corner order, so (X, Y) keeps its winding positive.
        // Turning r by +90° times the map's winding sign gives the new texture triangle the sign
        // of the map's majority winding.
        const Vector2f rPerp(-r[1] * sign, r[0] * sign);
        unsigned int nv[3];
        for (int j = 0; j < 3; ++j) {
            const Vector3f d = p[j] - p0;
            const Vector2f tex = t0 + (r * xAxis.Dot(d) + rPerp * yAxis.Dot(d)) * k;
            nv[j] = m_mesh.AppendVertex(p[j], nrm[j]);
            m_mesh.SetTextureCoords(nv[j], tex[0], tex[1]);
            m_oldVertices.push_back(m_oldVertices[v[j]]);
            m_distances.push_back(m_distances[v[j]]);
        }
        // The appended vertices come after the originals, so after the stable rebuild GetNewVertex
        // still gives the original patch vertex.
        m_mesh.SetTriangle(t, nv[0], nv[1], nv[2]);
    }
    // A texture snapshot is left in place but will be refused, since the vertex count grew.
    m_geodesic.clear();
    m_maxEdge = -1.0f;
    RebuildNewVertexMap();
    return found;
}

// Each vertex gets (radial, angular). Radial is distance / m_radius when both are known, otherwise
// texture distance from (0.5,0.5) times √2, so a corner of the unit square gives 1. Angular maps
// atan2 from [-π, π] to [0, 1]: uv (1,0.5) gives 0.5.
void SurfacePatch::TransfomToGeodesicSpace()
{
    const unsigned int n = m_mesh.GetNumVertices();
    m_geodesic.resize(n);
    for (unsigned int i = 0; i < n; ++i) {
        const Vector2f d = TexCoord(m_mesh, i) - Vector2f(0.5f, 0.5f);
        const float dist = m_radius > 0.0f && GetVertexDistance(i) >= 0.0f ? GetVertexDistance(i) / m_radius
                                                                           : d.Length() * std::sqrt(2.0f);
        m_geodesic[i] = Vector2f(dist, std::atan2(d[1], d[0]) / (2.0f * kPi) + 0.5f);
    }
}

void SurfacePatch::ColorDecal(int mode)
{
    // Recomputed whenever the cache does not match the vertex count, as after SetPatchMesh or
    // FixWrappingTriangles cleared it.
    if (m_geodesic.size() != m_mesh.GetNumVertices()) TransfomToGeodesicSpace();
    for (unsigned int i = 0; i < m_mesh.GetNumVertices(); ++i) {
        // Brightness falls from 1 at the centre to 0.3 at radial 1 and beyond.
        const float value = 1.0f - 0.7f * std::min(1.0f, m_geodesic[i][0]);
        if (mode == 1) {
            m_mesh.SetColor(i, Wml::ColorRGBA(value, value, value, 1.0f));
            continue;
        }
        // Any mode but 1 colours by angle. The clamp keeps the hue below a full turn.
        m_mesh.SetColor(i, patchgeometry::HueColor(std::clamp(m_geodesic[i][1], 0.0f, 0.999f), value));
    }
}

// Samples an R x R grid over the texture bounding box. Nodes inside a triangle take its
// interpolated position and normal. Outside nodes next to an inside one snap to the nearest point
// of the outline. Each grid cell then gives two triangles. Fails for resolution below 2 and for a
// box that is flat in u or v; out is written only on success.
bool SurfacePatch::ReSample(TriangleMesh& out, int resolution) const
{
    if (IsEmpty() || resolution < 2) return false;
    const unsigned int vcount = m_mesh.GetNumVertices(), tcount = m_mesh.GetNumTriangles();
    Vector2f lo(std::numeric_limits<float>::max(), std::numeric_limits<float>::max()), hi = -lo;
    double orientation = 0.0;
    for (unsigned int i = 0; i < vcount; ++i) {
        const Vector2f t = TexCoord(m_mesh, i);
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], t[a]);
            hi[a] = std::max(hi[a], t[a]);
        }
    }
    for (unsigned int t = 0; t < tcount; ++t) {
        unsigned int a, b, c;
        m_mesh.GetTriangle(t, a, b, c);
        orientation += SignedUVArea(TexCoord(m_mesh, a), TexCoord(m_mesh, b), TexCoord(m_mesh, c));
    }
    if (!(hi[0] > lo[0]) || !(hi[1] > lo[1])) return false;
    const int R = resolution;
    // R=5 over [0,1] gives a step of 0.25.
    const Vector2f step((hi[0] - lo[0]) / float(R - 1), (hi[1] - lo[1]) / float(R - 1));
    auto node = [&](int i, int j) { return Vector2f(lo[0] + float(i) * step[0], lo[1] + float(j) * step[1]); };
    struct Node {
        int state = 0;  // 0 outside, 1 inside the patch, 2 moved onto the outline
        Vector2f uv;
        Vector3f position, normal;
    };
    std::vector<Node> nodes(std::size_t(R) * R);
    for (int j = 0; j < R; ++j)
        for (int i = 0; i < R; ++i) nodes[std::size_t(j) * R + i].uv = node(i, j);
    // Nodes inside a patch triangle take its interpolated position.
    for (unsigned int t = 0; t < tcount; ++t) {
        unsigned int v[3];
        m_mesh.GetTriangle(t, v[0], v[1], v[2]);
        const Vector2f ta = TexCoord(m_mesh, v[0]), tb = TexCoord(m_mesh, v[1]), tc = TexCoord(m_mesh, v[2]);
        const float area = SignedUVArea(ta, tb, tc);
        if (!(std::fabs(area) > 1e-14f)) continue;
        // The nodes covering the triangle's texture box, with floor and ceil clamped to the grid.
        const int i0 = std::max(0, int(std::floor((std::min({ta[0], tb[0], tc[0]}) - lo[0]) / step[0])));
        const int i1 = std::min(R - 1, int(std::ceil((std::max({ta[0], tb[0], tc[0]}) - lo[0]) / step[0])));
        const int j0 = std::max(0, int(std::floor((std::min({ta[1], tb[1], tc[1]}) - lo[1]) / step[1])));
        const int j1 = std::min(R - 1, int(std::ceil((std::max({ta[1], tb[1], tc[1]}) - lo[1]) / step[1])));
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                Node& nd = nodes[std::size_t(j) * R + i];
                // The first triangle to cover a node wins.
                if (nd.state == 1) continue;
                float w[3] = {SignedUVArea(nd.uv, tb, tc) / area, SignedUVArea(ta, nd.uv, tc) / area, 0.0f};
                w[2] = 1.0f - w[0] - w[1];
                // The -1e-5 slack keeps nodes on shared edges from falling between triangles.
                if (w[0] < -1e-5f || w[1] < -1e-5f || w[2] < -1e-5f) continue;
                Vector3f p[3], n[3];
                for (int k = 0; k < 3; ++k) m_mesh.GetVertex(v[k], p[k], &n[k]);
                nd.state = 1;
                nd.position = p[0] * w[0] + p[1] * w[1] + p[2] * w[2];
                nd.normal = n[0] * w[0] + n[1] * w[1] + n[2] * w[2];
                nd.normal.Normalize();
            }
    }
    // Outline: edges used by one triangle.
    std::vector<std::pair<std::uint64_t, int>> edges;
    for (unsigned int t = 0; t < tcount; ++t) {
        unsigned int v[3];
        m_mesh.GetTriangle(t, v[0], v[1], v[2]);
        for (int e = 0; e < 3; ++e) {
            // Smaller index high, larger low, so an edge gets one key whichever way a triangle
            // runs along it.
            const std::uint64_t a = std::min(v[e], v[(e + 1) % 3]), b = std::max(v[e], v[(e + 1) % 3]);
            edges.emplace_back((a << 32) | b, 1);
        }
    }
    std::sort(edges.begin(), edges.end());
    std::vector<std::pair<unsigned, unsigned>> outline;
    for (std::size_t k = 0; k < edges.size();) {
        std::size_t e = k;
        while (e < edges.size() && edges[e].first == edges[k].first) ++e;
        // Edges used by exactly one triangle are the outline. Edges used by three or more are left
        // out, like inner ones.
        if (e - k == 1) outline.emplace_back(unsigned(edges[k].first >> 32), unsigned(edges[k].first & 0xFFFFFFFFu));
        k = e;
    }
    // Outside nodes next to an inside one move to the nearest outline point.
    for (int j = 0; j < R; ++j)
        for (int i = 0; i < R; ++i) {
            Node& nd = nodes[std::size_t(j) * R + i];
            if (nd.state != 0) continue;
            bool near = false;
            // An outside node snaps only when one of its eight neighbours is inside.
            for (int dj = -1; dj <= 1 && !near; ++dj)
                for (int di = -1; di <= 1 && !near; ++di) {
                    const int a = i + di, b = j + dj;
                    near = a >= 0 && b >= 0 && a < R && b < R && nodes[std::size_t(b) * R + a].state == 1;
                }
            if (!near) continue;
            float best = std::numeric_limits<float>::max();
            // Brute force over the outline. The node's uv moves to the closest outline point, and
            // position and normal follow along that edge.
            for (const auto& [a, b] : outline) {
                const Vector2f ta = TexCoord(m_mesh, a), tb = TexCoord(m_mesh, b);
                const Vector2f d = tb - ta;
                const float len2 = d.SquaredLength();
                const float s = len2 > 0.0f ? std::clamp((nd.uv - ta).Dot(d) / len2, 0.0f, 1.0f) : 0.0f;
                const Vector2f q = ta + d * s;
                const float dist = (q - nd.uv).SquaredLength();
                if (dist < best) {
                    best = dist;
                    Vector3f pa, pb, na, nb;
                    m_mesh.GetVertex(a, pa, &na);
                    m_mesh.GetVertex(b, pb, &nb);
                    nd.state = 2;
                    nd.uv = q;
                    nd.position = pa + (pb - pa) * s;
                    nd.normal = na + (nb - na) * s;
                    nd.normal.Normalize();
                }
            }
        }
    std::vector<int> index(nodes.size(), -1);
    TriangleMesh result;
    auto vertex = [&](std::size_t k) {
        if (index[k] < 0) {
            index[k] = int(result.AppendVertex(nodes[k].position, nodes[k].normal));
            result.SetTextureCoords(unsigned(index[k]), nodes[k].uv[0], nodes[k].uv[1]);
        }
        return unsigned(index[k]);
    };
    const bool flip = orientation < 0.0;
    auto triangle = [&](std::size_t a, std::size_t b, std::size_t c) {
        // A triangle is dropped if any of its nodes is outside.
        if (!nodes[a].state || !nodes[b].state || !nodes[c].state) return;
        // At least one node must be inside, so a triangle of three snapped nodes is dropped.
        if (nodes[a].state == 2 && nodes[b].state == 2 && nodes[c].state == 2) return;
        const Vector3f n = (nodes[b].position - nodes[a].position).Cross(nodes[c].position - nodes[a].position);
        // Drops triangles that are degenerate in 3D, as when two nodes snapped to the same outline
        // point.
        if (!(n.SquaredLength() > 0.0f)) return;
        // Grid triangles run counterclockwise in texture space, so they are flipped when the
        // patch's summed texture area is negative, to match its winding.
        if (flip) result.AppendTriangle(vertex(a), vertex(c), vertex(b));
        else result.AppendTriangle(vertex(a), vertex(b), vertex(c));
    };
    for (int j = 0; j + 1 < R; ++j)
        for (int i = 0; i + 1 < R; ++i) {
            // b is node (i+1, j), c is (i+1, j+1) and d is (i, j+1).
            const std::size_t a = std::size_t(j) * R + i, b = a + 1, c = a + R + 1, d = a + R;
            triangle(a, b, c);
            triangle(a, c, d);
        }
    // When no triangle survives, out is left unchanged.
    if (result.GetNumTriangles() == 0) return false;
    out = std::move(result);
    return true;
}

}  // namespace vrkimplicit
