/*
 * Turns a triangle mesh's vertices into particles and measures distances along the surface from a
 * source, then carries a 2D coordinate with each distance. Build copies positions and normals,
 * drops invalid triangles and builds three compact structures: the triangle fan of each particle,
 * the neighbours of each particle, and a bucket grid used by FindNearestParticle. March grows a
 * fast-marching front from seeds placed by SeedsAround, and Accept gives each finished particle a
 * tangent frame and a uv whose length equals its distance. Per-run results live in a Workspace;
 * the non-const methods use the system's own m_own, and the const overloads write to a caller's
 * workspace. The texture, patch, Voronoi and colouring methods read whatever the last run left
 * there.
 */
#include "vrkimplicit/surfacepatch/MeshPointParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/mesh/VFTriangleMesh.h"
#include "vrkimplicit/parallel/ThreadPool.h"
#include "vrkimplicit/surfacepatch/PatchGeometry.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"

namespace vrkimplicit {

using Wml::Vector2f;
using Wml::Vector3f;

namespace {

// True only when all three components are finite; used to screen input positions, normals, frame
// axes, gradients and query points.
bool Finite(const Vector3f& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

// Both mesh kinds take the same path through Build, so they give identical particle systems for
// the same geometry.
bool MeshPointParticleSystem::CreateFromMesh(const TriangleMesh& mesh, float spacing) { return Build(mesh, spacing); }
bool MeshPointParticleSystem::CreateFromMesh(const VFTriangleMesh& mesh, float spacing) { return Build(mesh, spacing); }

// Every array is emptied before anything can fail, so a mesh without vertices leaves an empty
// system, and every query then returns -1, false or zero. The order matters: fans feed the normal
// fallback and the neighbour lists, and the neighbour lists feed the edge statistics that size the
// grid.
bool MeshPointParticleSystem::Build(const IMesh& mesh, float spacing)
{
    m_points.clear();
    m_curvature.clear();
    // Curvature is cached from positions and normals, so the cache must be recomputed lazily for
    // the new mesh.
    m_curvatureReady.Invalidate();
    // Offset arrays start as {0} so that an empty system still has a valid end offset.
    m_nbStart.assign(1, 0);
    m_nb.clear();
    m_triStart.assign(1, 0);
    m_tris.clear();
    m_triangles.clear();
    m_meshTriangle.clear();
    m_cellStart.clear();
    m_cellItems.clear();
    // The own workspace keeps its storage (never shrunk; only touched entries differ from the
    // defaults), so a rebuild on a new mesh of about the same size does not allocate it again.
    ClearDistances(m_own);
    m_own.m_lastSource = -1;
    m_centres.clear();
    m_centreFrames.clear();
    m_gridDims[0] = m_gridDims[1] = m_gridDims[2] = 0;
    m_maxEdge = 0.0f;
    // A non-positive, NaN or infinite spacing falls back to 0.1.
    m_spacing = spacing > 0.0f && std::isfinite(spacing) ? spacing : 0.1f;

    const unsigned int n = mesh.GetNumVertices();
    // Returns false with every array already cleared.
    if (n == 0) return false;
    m_points.resize(n);
    // Vertices, read in parallel (the mesh is only read).
    ParallelFor(0, n, 4096, [&](std::int64_t i0, std::int64_t i1, int) {
        for (std::int64_t i = i0; i < i1; ++i) {
            Vector3f p, nrm;
            mesh.GetVertex(unsigned(i), p, &nrm);
            // A non-finite position becomes the origin so the bounding box and grid stay finite. A
            // non-finite normal becomes zero, so it is rebuilt from the faces below.
            if (!Finite(p)) p = Vector3f::ZERO;
            m_points[std::size_t(i)].position = p;
            m_points[std::size_t(i)].normal = Finite(nrm) ? nrm : Vector3f::ZERO;
        }
    });
    Wml::AxisAlignedBox3f box;
    box.MakeEmpty();
    for (const Point& p : m_points) box.Union(p.position);
    // Triangles with an index out of range or a repeated corner are left out.
    const unsigned int tcount = mesh.GetNumTriangles();
    // The arrays are sized for every triangle and compacted in place. Since kept never exceeds t,
    // no write overtakes an unread triangle. m_meshTriangle maps each kept triangle back to its
    // index in the input mesh.
    m_triangles.resize(std::size_t(tcount) * 3);
    m_meshTriangle.resize(tcount);
    std::size_t kept = 0;
    for (unsigned int t = 0; t < tcount; ++t) {
        unsigned int a, b, c;
        mesh.GetTriangle(t, a, b, c);
        if (a >= n || b >= n || c >= n || a == b || b == c || a == c) continue;
        m_triangles[3 * kept] = a;
        m_triangles[3 * kept + 1] = b;
        m_triangles[3 * kept + 2] = c;
        m_meshTriangle[kept++] = t;
    }
    m_triangles.resize(3 * kept);
    m_meshTriangle.resize(kept);

    // Triangles around each particle, by counting (each fan in ascending triangle order).
    m_triStart.assign(std::size_t(n) + 1, 0);
    // Counting sort: slot v+1 counts the triangles that use v, and after the prefix sum
    // m_triStart[v]..m_triStart[v+1] is v's fan. Example: triangles (0,1,2) and (0,2,3) give
    // {0,2,3,5,6}.
    for (std::uint32_t v : m_triangles) ++m_triStart[v + 1];
    for (unsigned int i = 0; i < n; ++i) m_triStart[i + 1] += m_triStart[i];
    m_tris.resize(m_triangles.size());
    {
        // fill holds the next free slot of each vertex. Corners are scanned in triangle order, so
        // each fan lists ascending triangle indices.
        std::vector<std::uint32_t> fill(m_triStart.begin(), m_triStart.end() - 1);
        for (std::size_t k = 0; k < m_triangles.size(); ++k) m_tris[fill[m_triangles[k]]++] = std::uint32_t(k / 3);
    }

    // Per particle, in parallel: a unit normal (the sum of its fan's face normals where the mesh
    // has none) and its neighbours, the other corners of its fan in the order met, once each.
    // Two passes: count, then fill after the prefix sum. Edge statistics per particle, summed
    // in particle order afterwards, so nothing depends on the thread count.
    auto neighbours = [&](std::uint32_t i, std::uint32_t* out) {
        std::uint32_t count = 0;
        // Without out, the lambda only counts and checks duplicates against local. Past 64 entries
        // it can no longer check, so the count may exceed the true number. With out, it writes
        // into out and checks duplicates against what it has already written there, so that result
        // is exact.
        std::uint32_t local[64];
        for (std::uint32_t f = m_triStart[i]; f < m_triStart[i + 1]; ++f) {
            const std::uint32_t* t = &m_triangles[3 * std::size_t(m_tris[f])];
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t w = t[k];
                if (w == i) continue;
                const std::uint32_t* seen = out ? out : local;
                if (std::find(seen, seen + count, w) != seen + count) continue;
                if (out) out[count++] = w;
                else if (count < 64) local[count++] = w;
                else ++count;  // a fan this large is degenerate: counted, and filled exactly below
            }
        }
        return count;
    };
    m_nbStart.assign(std::size_t(n) + 1, 0);
    std::vector<float> edgeMax(n, 0.0f);
    std::vector<double> edgeSums(n, 0.0);
    std::vector<std::uint32_t> edgeCounts(n, 0);
    ParallelFor(0, n, 2048, [&](std::int64_t i0, std::int64_t i1, int) {
        for (std::int64_t i = i0; i < i1; ++i) {
            Vector3f& nrm = m_points[std::size_t(i)].normal;
            // A given normal shorter than 0.5 (including the zeroed non-finite ones) is replaced
            // by the sum of the fan's unnormalised face normals, which weights each face by its
            // area. If that sum is zero too, +Z is used.
            if (nrm.Normalize() < 0.5f) {
                nrm = Vector3f::ZERO;
                for (std::uint32_t f = m_triStart[i]; f < m_triStart[i + 1]; ++f) {
                    const std::uint32_t* t = &m_triangles[3 * std::size_t(m_tris[f])];
                    const Vector3f& pa = m_points[t[0]].position;
                    nrm += (m_points[t[1]].position - pa).Cross(m_points[t[2]].position - pa);
                }
                if (nrm.Normalize() == 0.0f) nrm = Vector3f::UNIT_Z;
            }
            // The count goes into slot i+1 so that the serial prefix sum below turns counts into
            // offsets.
            m_nbStart[std::size_t(i) + 1] = neighbours(std::uint32_t(i), nullptr);
        }
    });
    // A vertex with more than 64 distinct neighbours may be over-counted above; such fans get
    // their exact count serially (never in a mesh from the polygonizer).
    for (unsigned int i = 0; i < n; ++i)
        if (m_nbStart[i + 1] > 64) {
            // Each triangle adds at most two other corners, so twice the fan size bounds the
            // distinct neighbours.
            std::vector<std::uint32_t> exact(2 * std::size_t(m_triStart[i + 1] - m_triStart[i]));
            m_nbStart[i + 1] = neighbours(i, exact.data());
        }
    for (unsigned int i = 0; i < n; ++i) m_nbStart[i + 1] += m_nbStart[i];
    m_nb.resize(m_nbStart[n]);
    // The fill pass runs the same lambda in the same fan order, so each list fills exactly the
    // range counted for it.
    ParallelFor(0, n, 2048, [&](std::int64_t i0, std::int64_t i1, int) {
        for (std::int64_t i = i0; i < i1; ++i) {
            std::uint32_t* out = m_nb.data() + m_nbStart[std::size_t(i)];
            const std::uint32_t count = neighbours(std::uint32_t(i), out);
            for (std::uint32_t k = 0; k < count; ++k) {
                // Each edge shows up in the lists of both its ends. It is measured only from the
                // lower index, so each edge is counted once.
                if (out[k] <= std::uint32_t(i)) continue;
                const float len = (m_points[out[k]].position - m_points[std::size_t(i)].position).Length();
                edgeMax[std::size_t(i)] = std::max(edgeMax[std::size_t(i)], len);
                edgeSums[std::size_t(i)] += len;
                ++edgeCounts[std::size_t(i)];
            }
        }
    });
    // The reduction runs serially in particle order, so the double sum rounds the same way
    // whatever the thread split.
    double edgeSum = 0.0;
    std::size_t edgeCount = 0;
    for (unsigned int i = 0; i < n; ++i) {
        m_maxEdge = std::max(m_maxEdge, edgeMax[i]);
        edgeSum += edgeSums[i];
        edgeCount += edgeCounts[i];
    }

    // Bucket grid with cells about twice the mean edge, at most about 2 cells per particle.
    const Vector3f extent(box.Max[0] - box.Min[0], box.Max[1] - box.Min[1], box.Max[2] - box.Min[2]);
    // Cell size is twice the mean edge; a mean edge of 0.05 gives 0.1. With no edges it is a
    // sixteenth of the box diagonal, or 1 for a single point.
    float cell = edgeCount ? float(2.0 * edgeSum / double(edgeCount)) : 0.0f;
    const float diag = extent.Length();
    if (!(cell > 0.0f)) cell = diag > 0.0f ? diag / 16.0f : 1.0f;
    // The cell grows by 1.5 until the cell count is at most 2n+64. Example: n = 100 in a unit cube
    // with cell 0.1 needs 11^3 = 1331 cells; 0.15 needs 8^3 = 512; 0.225 needs 6^3 = 216, which
    // passes.
    for (;;) {
        double cells = 1.0;
        for (int a = 0; a < 3; ++a) cells *= std::max(1.0, std::ceil(extent[a] / cell) + 1.0);
        if (cells <= 2.0 * n + 64.0) break;
        cell *= 1.5f;
    }
    m_gridCell = cell;
    m_gridMin = Vector3f(box.Min[0], box.Min[1], box.Min[2]);
    // The same +1 formula as the loop, so the final grid keeps the bound and covers the box's
    // upper faces.
    for (int a = 0; a < 3; ++a) m_gridDims[a] = std::max(1, int(std::ceil(extent[a] / cell)) + 1);
    std::vector<std::uint32_t> cellOf(n);
    m_cellStart.assign(std::size_t(m_gridDims[0]) * m_gridDims[1] * m_gridDims[2] + 1, 0);
    for (unsigned int i = 0; i < n; ++i) {
        int c[3];
        // Clamping keeps points on the upper faces, or off by rounding, inside the grid. Cells are
        // numbered with x varying fastest.
        for (int a = 0; a < 3; ++a)
            c[a] = std::clamp(int((m_points[i].position[a] - m_gridMin[a]) / cell), 0, m_gridDims[a] - 1);
        cellOf[i] = std::uint32_t((std::size_t(c[2]) * m_gridDims[1] + c[1]) * m_gridDims[0] + c[0]);
        ++m_cellStart[cellOf[i] + 1];
    }
    // A second counting sort, this time of particles into cells, the same way as the fans.
    for (std::size_t k = 0; k + 1 < m_cellStart.size(); ++k) m_cellStart[k + 1] += m_cellStart[k];
    m_cellItems.resize(n);
    {
        std::vector<std::uint32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
        for (unsigned int i = 0; i < n; ++i) m_cellItems[fill[cellOf[i]]++] = i;
    }

    // Sizes the own workspace for the new particle count.
    Fit(m_own);
    return true;
}

// Makes the workspace's per-particle arrays at least as long as the system. New tangent entries
// default to the X and Y axes.
void MeshPointParticleSystem::Fit(Workspace& w) const
{
    // Grown only: entries beyond this system's size are never read, and ClearDistances at the
    // start of every run puts back the defaults of whatever the last run touched.
    const std::size_t n = m_points.size();
    if (w.m_s.size() < n) {
        w.m_s.resize(n);
        w.m_state.resize(n, 0);
        w.m_tangentX.resize(n, Vector3f::UNIT_X);
        w.m_tangentY.resize(n, Vector3f::UNIT_Y);
    }
}

// Only the entries listed in m_touched are reset, so the cost follows the last run's reach rather
// than the mesh size. touch() adds a particle only while its distance is unset, so each particle
// appears at most once between clears.
void MeshPointParticleSystem::ClearDistances(Workspace& w)
{
    for (std::uint32_t i : w.m_touched) {
        w.m_s[i] = Workspace::State();
        w.m_state[i] = 0;
    }
    w.m_touched.clear();
    w.m_lastVisited = 0;
    w.m_maxDistance = kUnset;
}

// Drops distances and Voronoi centres but keeps the geometry, adjacency and grid.
void MeshPointParticleSystem::Reset()
{
    ClearDistances(m_own);
    m_centres.clear();
    m_centreFrames.clear();
    m_own.m_lastSource = -1;
}

// Distance, uv, error, region and upwind come from the own workspace only when it is sized;
// otherwise the Particle keeps its defaults.
MeshPointParticleSystem::Particle MeshPointParticleSystem::GetParticle(unsigned int i) const
{
    Particle p;
    p.position = m_points[i].position;
    p.normal = m_points[i].normal;
    if (i < m_own.m_s.size()) {
        const Workspace::State& s = m_own.m_s[i];
        p.distance = s.distance;
        p.uv = s.uv;
        p.error = s.error;
        p.region = s.region;
        p.upwind = s.upwind;
    }
    return p;
}

// Searches rings of cells around the query's cell, outward. A query outside the grid is clamped to
// the grid box, and outside is its distance to that box. Returns -1 for an empty system or a
// non-finite query.
int MeshPointParticleSystem::FindNearestParticle(const Vector3f& p) const
{
    if (m_points.empty() || !Finite(p)) return -1;
    int c[3];
    Vector3f clamped;
    for (int a = 0; a < 3; ++a) {
        // min + cell*dims reaches past the box, because each dimension is at least extent/cell +
        // 1.
        const float lo = m_gridMin[a], hi = m_gridMin[a] + m_gridCell * float(m_gridDims[a]);
        clamped[a] = std::clamp(p[a], lo, hi);
        c[a] = std::clamp(int((clamped[a] - lo) / m_gridCell), 0, m_gridDims[a] - 1);
    }
    const float outside = (p - clamped).Length();
    int best = -1;
    float bestD2 = FLT_MAX;
    // The largest dimension as ring limit lets the search reach every cell when no early exit
    // fires.
    const int maxRing = std::max({m_gridDims[0], m_gridDims[1], m_gridDims[2]});
    for (int ring = 0; ring <= maxRing; ++ring) {
        // Cells of this ring are at least (ring - 1) cells from p's cell.
        const float bound = float(ring - 1) * m_gridCell - outside;
        if (best >= 0 && bound > 0.0f && bound * bound >= bestD2) break;
        for (int k = c[2] - ring; k <= c[2] + ring; ++k) {
            if (k < 0 || k >= m_gridDims[2]) continue;
            for (int j = c[1] - ring; j <= c[1] + ring; ++j) {
                if (j < 0 || j >= m_gridDims[1]) continue;
                // Only the shell of the ring's cube is scanned, meaning cells with some axis
                // offset equal to ring; inner cells belong to earlier rings.
                const bool shellJK = std::abs(k - c[2]) == ring || std::abs(j - c[1]) == ring;
                for (int i = c[0] - ring; i <= c[0] + ring; ++i) {
                    if (i < 0 || i >= m_gridDims[0]) continue;
                    if (!shellJK && std::abs(i - c[0]) != ring) continue;
                    const std::size_t cell = (std::size_t(k) * m_gridDims[1] + j) * m_gridDims[0] + i;
                    for (std::uint32_t e = m_cellStart[cell]; e < m_cellStart[cell + 1]; ++e) {
                        const std::uint32_t q = m_cellItems[e];
                        const float d2 = (m_points[q].position - p).SquaredLength();
                        if (d2 < bestD2) {
                            bestD2 = d2;
                            best = int(q);
                        }
                    }
                }
            }
        }
    }
    return best;
}

// Computes once per Build the curvature estimate of each particle: the largest, over its
// neighbours, of the normal difference divided by the edge length. Example: unit normals 90
// degrees apart differ by about 1.414; over an edge of 0.1 that gives about 14.1.
void MeshPointParticleSystem::EnsureCurvature() const
{
    m_curvatureReady.Ensure([this] {
        m_curvature.assign(m_points.size(), 0.0f);
        for (std::size_t p = 0; p < m_points.size(); ++p) {
            float k = 0.0f;
            for (std::uint32_t e = m_nbStart[p]; e < m_nbStart[p + 1]; ++e) {
                const Point& q = m_points[m_nb[e]];
                const float len = (q.position - m_points[p].position).Length();
                if (len > 0.0f) k = std::max(k, (q.normal - m_points[p].normal).Length() / len);
            }
            m_curvature[p] = k;
        }
    });
}

// Reads m_curvature, so EnsureCurvature must have run whenever o.weights is set. The factor never
// drops below 0.05, so a negative weight shortens edges but never to zero. Example: weight 0.1 and
// curvature 14.1 give 2.41.
float MeshPointParticleSystem::EdgeScale(int p, const FrontOptions& o) const
{
    if (!o.weights) return 1.0f;
    return std::max(0.05f, 1.0f + o.weight * m_curvature[p]);
}

// A caller frame is used only if its axes are finite, unit length and orthogonal within 1e-2; Z is
// then rebuilt as X x Y. Otherwise the frame is built around the nearest particle's normal, or
// around the negated normalised field gradient when a field is set and that gradient is usable.
Wml::Frame3f MeshPointParticleSystem::SourceFrame(const Vector3f& source, int nearest, const Wml::Frame3f* frame) const
{
    if (frame) {
        const Vector3f x = frame->X(), y = frame->Y(), z = frame->Z();
        if (Finite(x) && Finite(y) && Finite(z) && std::fabs(x.Length() - 1.0f) < 1e-2f &&
            std::fabs(y.Length() - 1.0f) < 1e-2f && std::fabs(x.Dot(y)) < 1e-2f)
            return Wml::Frame3f(source, x, y, x.Cross(y));
    }
    Vector3f n = m_points[nearest].normal;
    if (m_field) {
        float gx, gy, gz;
        m_field->Gradient(source[0], source[1], source[2], gx, gy, gz);
        Vector3f g(-gx, -gy, -gz);
        if (Finite(g) && g.Normalize() > 0.0f) n = g;
    }
    return Wml::Frame3f(source, n);
}

// Leaves w.m_seeds empty when the system has no particles, so the march that follows does nothing.
void MeshPointParticleSystem::SeedsAround(const Vector3f& sourceIn, float step, const Wml::Frame3f& frame, int region,
                                          Workspace& w) const
{
    std::vector<Seed>& seeds = w.m_seeds;
    seeds.clear();
    const int nearest = FindNearestParticle(sourceIn);
    if (nearest < 0) return;
    // Distances are measured from the source's closest point on the triangles around the
    // nearest particle, so a source off the surface starts on it.
    Vector3f source = m_points[nearest].position;
    // The nearest particle's own position stands unless a triangle of its fan offers a closer
    // point.
    float best = (source - sourceIn).SquaredLength();
    for (std::uint32_t f = m_triStart[nearest]; f < m_triStart[nearest + 1]; ++f) {
        const std::uint32_t* t = &m_triangles[3 * std::size_t(m_tris[f])];
        const Vector3f q = patchgeometry::ClosestOnTriangle(sourceIn, m_points[t[0]].position, m_points[t[1]].position,
                                                            m_points[t[2]].position);
        const float d2 = (q - sourceIn).SquaredLength();
        if (d2 < best) {
            best = d2;
            source = q;
        }
    }
    // The nearest particle, its ring, and whatever connects to them within `step` of the source.
    std::vector<int>& found = w.m_found;
    // The nearest particle and its whole ring are always seeds, even past step.
    found.assign(1, nearest);
    for (std::uint32_t e = m_nbStart[nearest]; e < m_nbStart[nearest + 1]; ++e) found.push_back(int(m_nb[e]));
    // A non-positive or non-finite step turns into 0, which stops any growth beyond the ring.
    const float step2 = step > 0.0f && std::isfinite(step) ? step * step : 0.0f;
    // The growth is breadth-first and tests membership with a linear search. It stops taking new
    // particles once 4096 have been found.
    for (std::size_t k = 0; k < found.size() && step2 > 0.0f && found.size() < 4096; ++k) {
        const int p = found[k];
        for (std::uint32_t e = m_nbStart[p]; e < m_nbStart[p + 1]; ++e) {
            const int q = int(m_nb[e]);
            if ((m_points[q].position - source).SquaredLength() > step2) continue;
            if (std::find(found.begin(), found.end(), q) == found.end()) found.push_back(q);
        }
    }
    for (int p : found) {
        const Vector3f d = m_points[p].position - source;
        const float len = d.Length();
        // The uv direction comes from the frame's in-plane axes, and its length is set to the 3D
        // distance, just as Accept does later. Example: offset (0.3, 0, 0.4) with axes x and y
        // gives (0.3, 0), rescaled to (0.5, 0). An offset along the normal alone keeps uv (0, 0).
        Vector2f uv(frame.X().Dot(d), frame.Y().Dot(d));
        const float l2 = uv.Length();
        if (l2 > 0.0f) uv *= len / l2;
        seeds.push_back(Seed{p, len, uv, region});
    }
}

// Gives c a distance from the segment AB, using the virtual source S that lies at distances da
// from A and db from B. It returns kUnset when AB has zero length, the distances fit no triangle,
// C lies on the line AB, or the path from S misses AB. All lengths are multiplied by scale.
float MeshPointParticleSystem::TriangleUpdate(const Workspace& w, int c, int a, int b, float scale) const
{
    // Unfold the triangle into the plane: A at the origin, B on the x axis, C above; the
    // virtual source S lies below, at distances da and db from A and B.
    const Vector3f& A = m_points[a].position;
    const Vector3f e = m_points[b].position - A, ac = m_points[c].position - A;
    const float L = e.Length() * scale;
    if (!(L > 0.0f)) return kUnset;
    const Vector3f eu = e / e.Length();
    const float cx = ac.Dot(eu) * scale;
    const float cy = (ac - eu * ac.Dot(eu)).Length() * scale;
    const float da = w.m_s[a].distance, db = w.m_s[b].distance;
    // From da^2 = sx^2 + sy^2 and db^2 = (sx - L)^2 + sy^2. Example: L = da = db = 1 gives sx =
    // 0.5 and sy = -0.866; with C at (0.5, 0.866) the result is 1.732.
    const float sx = (da * da - db * db + L * L) / (2.0f * L);
    const float sy2 = da * da - sx * sx;
    if (!(sy2 >= 0.0f) || !(cy > 0.0f)) return kUnset;
    const float sy = -std::sqrt(sy2);
    // The straight path from S to C must cross the edge AB.
    const float t = -sy / (cy - sy);
    const float xc = sx + t * (cx - sx);
    if (xc < 0.0f || xc > L) return kUnset;
    return std::sqrt((cx - sx) * (cx - sx) + (cy - sy) * (cy - sy));
}

// Marks q as accepted (state 2). Every particle except a seed gets a tangent frame, and a uv when
// m_computeUV is set. Only accepted neighbours of the same region take part, so the order of
// acceptance decides which neighbours shape q's coordinates.
void MeshPointParticleSystem::Accept(Workspace& w, int q) const
{
    Workspace::State& sq = w.m_s[q];
    w.m_state[q] = 2;
    if (sq.upwind < 0) return;  // a seed: uv and tangents were set when seeding
    const Point& pq = m_points[q];
    const Vector3f& nq = pq.normal;
    // The source frame turned by the smallest rotation onto this particle's normal (parallel
    // transport along the great circle on a sphere); where the normal has turned past 120
    // degrees that rotation is ill-defined and the upwind particle's basis is carried instead.
    const Vector3f& ns = w.m_frontFrame.Z();
    Vector3f x = w.m_tangentX[sq.upwind];
    // ns.nq > -0.5 means the two normals are less than 120 degrees apart.
    if (ns.Dot(nq) > -0.5f) {
        const Vector3f axis = ns.Cross(nq);
        // c is also the cosine of the angle between the normals, so the 1 + c below stays above
        // 0.5.
        const float c = ns.Dot(nq);
        const Vector3f fx = w.m_frontFrame.X();
        // Rodrigues: v c + (k x v) + k (k . v) / (1 + c), with k = ns x nq unnormalised.
        x = fx * c + axis.Cross(fx) + axis * (axis.Dot(fx) / (1.0f + c));
    }
    // The result is projected into q's tangent plane. If it nearly vanishes, the upwind Y axis
    // crossed with the normal is tried, then any axis of a frame built from the normal.
    x -= nq * nq.Dot(x);
    if (x.Normalize() < 1e-6f) {
        x = w.m_tangentY[sq.upwind].Cross(nq);
        if (x.Normalize() < 1e-6f) x = Wml::Frame3f(pq.position, nq).X();
    }
    w.m_tangentX[q] = x;
    w.m_tangentY[q] = nq.Cross(x);
    if (!w.m_computeUV) return;
    // Upwind average of the neighbours' coordinates continued along their tangent planes.
    Vector2f sum(0.0f, 0.0f);
    // Each neighbour predicts q's uv as its own uv plus the edge vector expressed in its tangent
    // axes. Predictions are weighted by inverse edge length, so closer neighbours count more.
    float wsum = 0.0f;
    for (std::uint32_t e = m_nbStart[q]; e < m_nbStart[q + 1]; ++e) {
        const int p = int(m_nb[e]);
        const Workspace::State& sp = w.m_s[p];
        if (w.m_state[p] != 2 || sp.region != sq.region || sp.distance == kUnset) continue;
        const Vector3f d = pq.position - m_points[p].position;
        const float len = d.Length();
        if (!(len > 0.0f)) continue;
        const float weight = 1.0f / len;
        sum += (sp.uv + Vector2f(w.m_tangentX[p].Dot(d), w.m_tangentY[p].Dot(d))) * weight;
        wsum += weight;
    }
    if (!(wsum > 0.0f)) return;
    Vector2f raw = sum / wsum;
    const float rawLen = raw.Length();
    // error is how far the averaged uv length is from the marched distance. uv is then rescaled to
    // that distance. Example: raw (3, 4), distance 4.8: error 0.2 and uv (2.88, 3.84).
    sq.error = std::fabs(rawLen - sq.distance);
    sq.uv = rawLen > 1e-12f ? raw * (sq.distance / rawLen) : raw;
}

// Fast marching with lazy deletion: an improved particle is pushed again instead of updated in
// place. State 0 is untouched this run, 1 is on the front and 2 is accepted. Distances carry over
// between runs; states do not.
void MeshPointParticleSystem::March(Workspace& w, const Wml::Frame3f& frame, const FrontOptions& o) const
{
    w.m_frontFrame = frame;
    using Entry = std::pair<float, std::uint32_t>;
    // A binary min-heap in the workspace's reused storage.
    std::vector<Entry>& heap = w.m_heap;
    heap.clear();
    // The greater comparator turns std's max-heap into a min-heap on distance, with ties broken by
    // the lower index.
    const std::greater<Entry> later;
    auto push = [&](float d, std::uint32_t i) {
        heap.emplace_back(d, i);
        std::push_heap(heap.begin(), heap.end(), later);
    };
    std::vector<std::uint32_t>& run = w.m_run;
    run.clear();
    std::vector<std::uint8_t>* isTarget = o.targets;
    std::size_t targetsLeft = o.targetCount;
    // touch records each particle once in run (for resetting state) and once, while its distance
    // is unset, in m_touched (for clearing).
    auto touch = [&](std::uint32_t i) {
        if (w.m_state[i] == 0 && w.m_s[i].distance == kUnset) w.m_touched.push_back(i);
        if (w.m_state[i] == 0) run.push_back(i);
        w.m_state[i] = 1;
    };
    for (const Seed& seed : w.m_seeds) {
        Workspace::State& p = w.m_s[seed.particle];
        const float d = seed.distance * EdgeScale(seed.particle, o);
        // With improveOnly, a seed that does not beat its existing distance is skipped, so
        // particles already closer to an earlier Voronoi centre keep their region.
        if (o.improveOnly && !(d < p.distance)) continue;
        touch(std::uint32_t(seed.particle));
        p.distance = d;
        p.uv = seed.uv;
        p.error = 0.0f;
        p.region = seed.region;
        p.upwind = -1;
        // A seed's X axis is the frame's X projected into the seed's tangent plane; Accept keeps
        // it, because seeds have upwind -1.
        Vector3f x = frame.X();
        const Vector3f& n = m_points[seed.particle].normal;
        x -= n * n.Dot(x);
        if (x.Normalize() < 1e-6f) x = Wml::Frame3f(m_points[seed.particle].position, n).X();
        w.m_tangentX[seed.particle] = x;
        w.m_tangentY[seed.particle] = n.Cross(x);
        push(d, std::uint32_t(seed.particle));
    }
    bool stopped = false;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const auto [d, q] = heap.back();
        heap.pop_back();
        // Stale entries are dropped: an accepted particle, or a distance that has since improved.
        if (w.m_state[q] != 1 || d != w.m_s[q].distance) continue;
        // Once stopped, each remaining live entry is still accepted, so it gets a frame and
        // coordinates, but it updates no neighbour.
        if (d > o.reach || stopped) {
            // Beyond the reach: the rest of the front keeps its tentative distances and gets
            // coordinates, but spreads no further.
            Accept(w, int(q));
            stopped = true;
            continue;
        }
        Accept(w, int(q));
        // Duplicate targets were merged by the caller, so the countdown reaches zero exactly when
        // the last distinct target is accepted.
        if (isTarget && (*isTarget)[q] && --targetsLeft == 0) stopped = true;
        // A particle above the curvature threshold is accepted but spreads no further, so the
        // front has to go around sharp features.
        if (o.stop && m_curvature[q] > o.threshold) continue;
        const Vector3f& pq = m_points[q].position;
        for (std::uint32_t e = m_nbStart[q]; e < m_nbStart[q + 1]; ++e) {
            const std::uint32_t c = m_nb[e];
            if (w.m_state[c] == 2) continue;
            const float s = EdgeScale(int(c), o);
            // The estimate along the edge alone, scaled by c's curvature factor; the triangle
            // updates below can only lower it.
            float nd = d + s * (m_points[c].position - pq).Length();
            for (std::uint32_t f = m_triStart[c]; f < m_triStart[c + 1]; ++f) {
                const std::uint32_t* t = &m_triangles[3 * std::size_t(m_tris[f])];
                if (t[0] != q && t[1] != q && t[2] != q) continue;
                // b is the third corner of a triangle shared by q and c.
                const std::uint32_t b = t[0] != q && t[0] != c ? t[0] : (t[1] != q && t[1] != c ? t[1] : t[2]);
                const float db = w.m_s[b].distance;
                if (db == kUnset || db > d) continue;
                // In a normal run b must be accepted in this run. In an improveOnly run, a
                // distance left from an earlier run is enough, as long as it is not above d.
                if (!o.improveOnly && w.m_state[b] != 2) continue;
                nd = std::min(nd, TriangleUpdate(w, int(c), int(q), int(b), s));
            }
            Workspace::State& pc = w.m_s[c];
            // Only a strict improvement moves c, so in improveOnly runs particles that are closer
            // to an earlier centre keep their distance, upwind and region.
            if (nd < pc.distance) {
                touch(c);
                pc.distance = nd;
                pc.upwind = int(q);
                pc.region = w.m_s[q].region;
                push(nd, c);
            }
        }
    }
    // m_lastVisited is the number of particles this run put on the front.
    w.m_lastVisited = static_cast<unsigned int>(run.size());
    // Accepted marks are cleared so the next run, such as the next Voronoi centre, starts from
    // state 0 but keeps the distances.
    for (std::uint32_t i : run) w.m_state[i] = 0;
    // Keep the accepted marks out of the next run: state is per run; distances stay.
    float maxD = 0.0f;
    // m_maxDistance is the largest distance in the whole workspace, not only in this run, or
    // kUnset when nothing was reached.
    bool any = false;
    for (std::uint32_t i : w.m_touched) {
        const float di = w.m_s[i].distance;
        if (di != kUnset) {
            maxD = std::max(maxD, di);
            any = true;
        }
    }
    w.m_maxDistance = any ? maxD : kUnset;
}

// A single-source result replaces any Voronoi segmentation, so the stored centres are dropped, but
// only on success.
bool MeshPointParticleSystem::SetSurfaceDistances_FMM(const Vector3f& source, float step, bool curvatureWeights,
                                                      float curvatureWeight, bool curvatureStop,
                                                      float curvatureThreshold, float reach, const Wml::Frame3f* frame)
{
    if (!SetSurfaceDistances_FMM(source, step, curvatureWeights, curvatureWeight, curvatureStop, curvatureThreshold,
                                 reach, frame, m_own))
        return false;
    m_centres.clear();
    m_centreFrames.clear();
    return true;
}

// Returns false only when no particle exists. Flags with non-finite values are switched off. A
// reach that is non-positive or NaN becomes 0. Curvature is computed before Fit and
// ClearDistances, and the seeds and march then use the resolved frame. All seeds are region 0.
bool MeshPointParticleSystem::SetSurfaceDistances_FMM(const Vector3f& source, float step, bool curvatureWeights,
                                                      float curvatureWeight, bool curvatureStop,
                                                      float curvatureThreshold, float reach, const Wml::Frame3f* frame,
                                                      Workspace& w) const
{
    const int nearest = FindNearestParticle(source);
    if (nearest < 0) return false;
    FrontOptions o;
    o.weights = curvatureWeights && std::isfinite(curvatureWeight);
    o.weight = curvatureWeight;
    o.stop = curvatureStop && std::isfinite(curvatureThreshold);
    o.threshold = curvatureThreshold;
    o.reach = reach > 0.0f && !std::isnan(reach) ? reach : 0.0f;
    if (o.weights || o.stop) EnsureCurvature();
    Fit(w);
    ClearDistances(w);
    w.m_lastFrame = SourceFrame(source, nearest, frame);
    w.m_lastSource = nearest;
    w.m_computeUV = true;
    SeedsAround(source, step, w.m_lastFrame, 0, w);
    March(w, w.m_lastFrame, o);
    return true;
}

// Marches from the source until every distinct target particle is accepted and returns the largest
// distance among them; farthest is set to the caller's target point, not the particle position.
// Returns -1 when there is no particle, targets is empty, or any target maps to no particle.
float MeshPointParticleSystem::FindMaxSurfaceDistance_FMM(const Vector3f& source, float step,
                                                          const std::vector<Vector3f>& targets, Vector3f& farthest)
{
    const int nearest = FindNearestParticle(source);
    if (nearest < 0 || targets.empty()) return -1.0f;
    std::vector<int> particles;
    for (const Vector3f& t : targets) {
        const int p = FindNearestParticle(t);
        if (p < 0) return -1.0f;
        particles.push_back(p);
    }
    std::vector<std::uint8_t> isTarget(m_points.size(), 0);
    std::size_t distinct = 0;
    for (int p : particles)
        if (!isTarget[p]) {
            isTarget[p] = 1;
            ++distinct;
        }
    Workspace& w = m_own;
    ClearDistances(w);
    m_centres.clear();
    m_centreFrames.clear();
    w.m_lastFrame = SourceFrame(source, nearest, nullptr);
    w.m_lastSource = nearest;
    w.m_computeUV = true;
    FrontOptions o;
    o.targets = &isTarget;
    o.targetCount = distinct;
    SeedsAround(source, step, w.m_lastFrame, 0, w);
    March(w, w.m_lastFrame, o);
    float best = -1.0f;
    for (std::size_t k = 0; k < particles.size(); ++k) {
        // A strict > keeps the first of several equally far targets.
        const float d = w.m_s[particles[k]].distance;
        if (d > best) {
            best = d;
            farthest = targets[k];
        }
    }
    return best;
}

// Scans only touched particles in the own workspace; returns the origin when none has a distance.
Vector3f MeshPointParticleSystem::GetMaxDistancePoint() const
{
    int best = -1;
    float bestD = -1.0f;
    for (std::uint32_t i : m_own.m_touched) {
        const float d = m_own.m_s[i].distance;
        if (d != kUnset && d > bestD) {
            bestD = d;
            best = int(i);
        }
    }
    return best >= 0 ? m_points[best].position : Vector3f::ZERO;
}

// Farthest-point sampling: march k seeds region k from the chosen centre. From the second centre
// on, the march only improves, so each particle ends with the distance to, and region of, its
// nearest centre. Returns the number of centres placed, which may fall short of count when the
// farthest search breaks.
int MeshPointParticleSystem::SegmentSurfaceIntoVoronoiPatches_FMM(float spacing, int count, bool storeUV,
                                                              const std::vector<Vector3f>* sites)
{
    if (m_points.empty() || count <= 0) return 0;
    Workspace& w = m_own;
    ClearDistances(w);
    m_centres.clear();
    m_centreFrames.clear();
    w.m_computeUV = storeUV;
    // The given sites first (nearest particles, each once), then farthest points.
    std::vector<int> start;
    if (sites)
        for (const Vector3f& site : *sites) {
            const int p = FindNearestParticle(site);
            if (p >= 0 && std::find(start.begin(), start.end(), p) == start.end()) start.push_back(p);
        }
    if (start.empty()) start.push_back(0);
    // Every given site is used even when count is smaller.
    count = std::max(count, int(start.size()));
    FrontOptions o;
    for (int k = 0; k < count; ++k) {
        int next = -1;
        if (k < int(start.size())) {
            next = start[std::size_t(k)];
        } else {
            // Farthest particle from every centre so far; unreached particles come first.
            float bestD = 0.0f;
            for (std::size_t i = 0; i < m_points.size(); ++i) {
                const float d = w.m_s[i].distance;
                if (d > bestD) {
                    bestD = d;
                    next = int(i);
                }
            }
            // Stops early when no particle has a positive distance left.
            if (next < 0) break;
        }
        const Point& c = m_points[next];
        const Wml::Frame3f frame(c.position, c.normal);
        SeedsAround(c.position, spacing, frame, k, w);
        o.improveOnly = k > 0;
        m_centres.push_back(c.position);
        m_centreFrames.push_back(frame);
        March(w, frame, o);
    }
    // UV is switched back on for later single-source runs. m_lastSource -1 makes InitializePatch
    // refuse this multi-centre result.
    w.m_computeUV = true;
    w.m_lastSource = -1;
    return int(m_centres.size());
}

void MeshPointParticleSystem::GetVoronoiPatchCenters(std::vector<Vector3f>& centres) const { centres = m_centres; }

// Only the vertex count is compared, so a different mesh with as many vertices also passes.
bool MeshPointParticleSystem::IsSystemMesh(const IMesh& mesh) const
{
    return !m_points.empty() && mesh.GetNumVertices() == m_points.size();
}

// u = offset + uv[0]/width, and the same for v. Example: offset 0.5, width 2 and uv (1, -0.5) give
// (1.0, 0.25). Unreached particles get (offset, offset).
bool MeshPointParticleSystem::AssignTextureParams_Vtx(TriangleMesh& mesh, float offset, float width, bool clampToSquare)
{
    if (!IsSystemMesh(mesh) || !(width > 0.0f) || !std::isfinite(offset)) return false;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const Workspace::State& p = m_own.m_s[i];
        float u = offset, v = offset;
        if (p.distance != kUnset) {
            u += p.uv[0] / width;
            v += p.uv[1] / width;
        }
        if (clampToSquare) {
            u = std::clamp(u, 0.0f, 1.0f);
            v = std::clamp(v, 0.0f, 1.0f);
        }
        mesh.SetTextureCoords(unsigned(i), u, v);
    }
    return true;
}

// Regions are packed into a cols x rows atlas of tiles. Example: 5 regions give 3 columns and 2
// rows, and region 4 sits in column 1, row 1. Inside a tile, uv = range/scale maps to the tile
// edge, values are clamped, and unreached particles land at the centre of tile 0.
bool MeshPointParticleSystem::AssignTextureParams_Voronoi(TriangleMesh& mesh, float range, float scale, bool pack)
{
    if (!IsSystemMesh(mesh) || m_centres.empty() || !(range > 0.0f) || !std::isfinite(scale)) return false;
    const int regions = int(m_centres.size());
    const int cols = pack ? int(std::ceil(std::sqrt(float(regions)))) : 1;
    const int rows = pack ? (regions + cols - 1) / cols : 1;
    const float cw = 1.0f / float(cols), ch = 1.0f / float(rows);
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const Workspace::State& p = m_own.m_s[i];
        float u = 0.5f, v = 0.5f;
        int cell = 0;
        if (p.region >= 0 && p.distance != kUnset) {
            u = std::clamp(0.5f + 0.5f * scale * p.uv[0] / range, 0.0f, 1.0f);
            v = std::clamp(0.5f + 0.5f * scale * p.uv[1] / range, 0.0f, 1.0f);
            cell = pack ? p.region : 0;
        }
        mesh.SetTextureCoords(unsigned(i), (float(cell % cols) + u) * cw, (float(cell / cols) + v) * ch);
    }
    return true;
}

// Works on the own workspace, so it uses the result of the last SetSurfaceDistances_FMM on this
// system.
bool MeshPointParticleSystem::InitializePatch(const IMesh& mesh, SurfacePatch& patch, float radius, float offset,
                                              float width, std::vector<float>* particleValues, float spacing)
{
    return InitializePatch(mesh, patch, radius, offset, width, particleValues, spacing, m_own);
}

// Needs a single-source result: a workspace sized for this system with distances and m_lastSource
// set. Gathers the triangles around particles within radius whose three corners all have
// distances, and copies them into a new mesh numbered in the order met. That mesh goes to the
// patch, with the maps back to particles and to mesh triangles. spacing is not read.
bool MeshPointParticleSystem::InitializePatch(const IMesh& mesh, SurfacePatch& patch, float radius, float offset,
                                              float width, std::vector<float>* particleValues, float spacing,
                                              Workspace& w) const
{
    if (!IsSystemMesh(mesh) || w.m_s.size() < m_points.size() || !w.HasDistances() || w.m_lastSource < 0 ||
        !(radius > 0.0f) || !(width > 0.0f) || !std::isfinite(radius) || !std::isfinite(offset))
        return false;
    (void)spacing;
    // Triangles around the particles within the radius whose corners were all reached; each
    // taken once (stamped), its corners numbered in the order they are met.
    const std::uint32_t stamp = NextStamp(w);
    std::vector<std::uint32_t>& kept = w.m_kept;
    kept.clear();
    // verts maps each new vertex index to its particle; m_vertexSlot holds the reverse for this
    // stamp.
    std::vector<std::uint32_t> verts;
    for (std::uint32_t p : w.m_touched) {
        if (!(w.m_s[p].distance <= radius)) continue;
        for (std::uint32_t f = m_triStart[p]; f < m_triStart[p + 1]; ++f) {
            const std::uint32_t t = m_tris[f];
            if (w.m_triStamp[t] == stamp) continue;
            w.m_triStamp[t] = stamp;
            const std::uint32_t* v = &m_triangles[3 * std::size_t(t)];
            // The triangle is stamped before its corners are checked, so a rejected triangle is
            // not tested again from another corner.
            if (w.m_s[v[0]].distance == kUnset || w.m_s[v[1]].distance == kUnset || w.m_s[v[2]].distance == kUnset)
                continue;
            kept.push_back(t);
            for (int k = 0; k < 3; ++k)
                if (w.m_vertexStamp[v[k]] != stamp) {
                    w.m_vertexStamp[v[k]] = stamp;
                    w.m_vertexSlot[v[k]] = std::uint32_t(verts.size());
                    verts.push_back(v[k]);
                }
        }
    }
    if (kept.empty()) return false;
    TriangleMesh out;
    out.Resize(unsigned(verts.size()), unsigned(kept.size()));
    std::vector<float> distances(verts.size());
    float* pos = out.GetVertexPointer();
    float* nrm = out.GetNormalPointer();
    float* tex = out.GetTextureCoordsPointer();
    for (std::size_t i = 0; i < verts.size(); ++i) {
        const Point& p = m_points[verts[i]];
        const Workspace::State& s = w.m_s[verts[i]];
        for (int a = 0; a < 3; ++a) {
            pos[3 * i + a] = p.position[a];
            nrm[3 * i + a] = p.normal[a];
        }
        // The same texture mapping as AssignTextureParams_Vtx, but unclamped.
        tex[2 * i] = offset + s.uv[0] / width;
        tex[2 * i + 1] = offset + s.uv[1] / width;
        distances[i] = s.distance;
    }
    std::uint32_t* index = out.GetIndexPointer();
    std::vector<std::uint32_t> oldTriangles(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::uint32_t* v = &m_triangles[3 * std::size_t(kept[k])];
        for (int c = 0; c < 3; ++c) index[3 * k + c] = w.m_vertexSlot[v[c]];
        // The surface triangle's own numbering: its position in the mesh's triangle list.
        oldTriangles[k] = m_meshTriangle[kept[k]];
    }
    if (particleValues) {
        // Each reached particle gets distance / radius, for example 0.25 at distance 0.5 with
        // radius 2; all other particles get -1.
        particleValues->assign(m_points.size(), -1.0f);
        for (std::uint32_t p : w.m_touched)
            if (w.m_s[p].distance != kUnset) (*particleValues)[p] = w.m_s[p].distance / radius;
    }
    patch.SetRadius(radius);
    patch.SetFrame(w.m_lastFrame);
    patch.SetPatchMesh(std::move(out), std::move(verts), std::move(oldTriangles), std::move(distances));
    return true;
}

// Marks are compared against a rising counter instead of clearing arrays each time. The arrays are
// rebuilt and zeroed when the mesh sizes change or the counter would wrap, so a new stamp never
// equals an old mark.
std::uint32_t MeshPointParticleSystem::NextStamp(Workspace& w) const
{
    if (w.m_triStamp.size() != m_triangles.size() / 3 || w.m_vertexStamp.size() != m_points.size() ||
        w.m_stamp == 0xFFFFFFFFu) {
        w.m_triStamp.assign(m_triangles.size() / 3, 0);
        w.m_vertexStamp.assign(m_points.size(), 0);
        w.m_vertexSlot.assign(m_points.size(), 0);
        w.m_stamp = 0;
    }
    return ++w.m_stamp;
}

bool MeshPointParticleSystem::RemapPatch(SurfacePatch& patch) { return RemapPatch(patch, m_own); }

// Matches each patch vertex to a particle with exactly equal position and normal, then checks that
// every patch triangle exists on the surface with the same winding. Fails if a vertex has no
// match, a triangle is missing, or a vertex within the radius lacks part of its fan. On success
// the maps are handed to the patch.
bool MeshPointParticleSystem::RemapPatch(SurfacePatch& patch, Workspace& w) const
{
    const TriangleMesh& pm = patch.GetMesh();
    const unsigned int vcount = pm.GetNumVertices(), tcount = pm.GetNumTriangles();
    if (m_points.empty() || tcount == 0) return false;
    const float* pos = pm.GetVertexPointer();
    const float* nrm = pm.GetNormalPointer();
    auto same = [&](unsigned int i, std::uint32_t p) {
        const Point& q = m_points[p];
        return q.position[0] == pos[3 * i] && q.position[1] == pos[3 * i + 1] && q.position[2] == pos[3 * i + 2] &&
               q.normal[0] == nrm[3 * i] && q.normal[1] == nrm[3 * i + 1] && q.normal[2] == nrm[3 * i + 2];
    };
    constexpr std::uint32_t kNoMatch = 0xFFFFFFFFu;
    std::vector<std::uint32_t> match(vcount, kNoMatch);
    auto find = [&](unsigned int i, std::uint32_t near) {
        // Among the neighbours of a matched corner, else anywhere.
        if (near != kNoMatch) {
            // The search tries the neighbours of an already matched corner first and falls back to
            // the grid lookup.
            for (std::uint32_t e = m_nbStart[near]; e < m_nbStart[near + 1]; ++e)
                if (same(i, m_nb[e])) return m_nb[e];
        }
        const int p = FindNearestParticle(Vector3f(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]));
        return p >= 0 && same(i, std::uint32_t(p)) ? std::uint32_t(p) : kNoMatch;
    };
    const std::uint32_t stamp = NextStamp(w);
    std::vector<std::uint32_t> oldTriangles(tcount);
    for (unsigned int t = 0; t < tcount; ++t) {
        unsigned int v[3];
        pm.GetTriangle(t, v[0], v[1], v[2]);
        std::uint32_t near = kNoMatch;
        for (unsigned int c : v)
            if (match[c] != kNoMatch) near = match[c];
        for (unsigned int c : v) {
            if (match[c] != kNoMatch) continue;
            match[c] = find(c, near);
            if (match[c] == kNoMatch) return false;
            near = match[c];
        }
        // The same triangle, same winding, must exist on the surface.
        const std::uint32_t a = match[v[0]], b = match[v[1]], c = match[v[2]];
        // Only the three cyclic rotations of (a, b, c) are accepted, so a reversed triangle fails.
        std::uint32_t found = kNoMatch;
        for (std::uint32_t f = m_triStart[a]; f < m_triStart[a + 1] && found == kNoMatch; ++f) {
            const std::uint32_t* s = &m_triangles[3 * std::size_t(m_tris[f])];
            if ((s[0] == a && s[1] == b && s[2] == c) || (s[1] == a && s[2] == b && s[0] == c) ||
                (s[2] == a && s[0] == b && s[1] == c))
                found = m_tris[f];
        }
        if (found == kNoMatch) return false;
        oldTriangles[t] = m_meshTriangle[found];
        // Fans of the corners, counted per surface particle.
        for (std::uint32_t p : {a, b, c}) {
            // m_vertexSlot serves here as a per-particle count of patch triangles, reset on the
            // first visit under this stamp.
            if (w.m_vertexStamp[p] != stamp) {
                w.m_vertexStamp[p] = stamp;
                w.m_vertexSlot[p] = 0;
            }
            ++w.m_vertexSlot[p];
        }
    }
    // A corner within the radius must keep its whole fan: nothing new joins the patch there.
    for (unsigned int i = 0; i < vcount; ++i) {
        // A negative patch distance skips the fan check; a vertex within the radius must have as
        // many patch triangles as surface triangles.
        if (match[i] == kNoMatch) return false;
        const float d = patch.GetVertexDistance(i);
        if (d >= 0.0f && d <= patch.GetRadius() &&
            w.m_vertexSlot[match[i]] != m_triStart[match[i] + 1] - m_triStart[match[i]])
            return false;
    }
    return patch.SetMaps(std::move(match), std::move(oldTriangles));
}

namespace {
// Dark blue, given to particles that are unreached, outside every region or beyond the colour
// scale.
const Wml::ColorRGBA kBeyond(0.0f, 0.0f, 0.3f, 1.0f);
}

// Particles with a negative region get kBeyond; region r takes the hue r * 0.618034 at full
// strength.
bool MeshPointParticleSystem::ColorMeshByVoronoiRegion(TriangleMesh& mesh) const
{
    if (!IsSystemMesh(mesh)) return false;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const int r = m_own.m_s[i].region;
        if (r < 0) {
            mesh.SetColor(unsigned(i), kBeyond);
            continue;
        }
        // Well-spread hues by the golden ratio.
        mesh.SetColor(unsigned(i), patchgeometry::HueColor(float(r) * 0.618034f, 1.0f));
    }
    return true;
}

// scale is limit when limit is positive and not kUnset, else the own workspace's largest distance,
// else 1. With factor > 0 the grey is 0.5(sin(d*factor) + 1), which makes repeating bands; for
// example d = 0.5 and factor = pi give 1. Otherwise it is the linear ramp d/scale.
bool MeshPointParticleSystem::ColorMeshByDistance(TriangleMesh& mesh, float limit, float factor) const
{
    if (!IsSystemMesh(mesh)) return false;
    const float scale = limit > 0.0f && limit != kUnset ? limit : (HasDistances() && m_own.m_maxDistance > 0.0f ? m_own.m_maxDistance : 1.0f);
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const float d = m_own.m_s[i].distance;
        if (d == kUnset || d > scale) {
            mesh.SetColor(unsigned(i), kBeyond);
            continue;
        }
        const float g = factor > 0.0f ? 0.5f * (std::sin(d * factor) + 1.0f) : d / scale;
        mesh.SetColor(unsigned(i), Wml::ColorRGBA(g, g, g, 1.0f));
    }
    return true;
}

// Squares have side scale/4 in uv. Example: scale 2 gives side 0.5, and uv (0.7, -0.2) gives a = 1
// and b = -1, an even sum, so white. floor keeps the squares alternating across negative
// coordinates.
bool MeshPointParticleSystem::ColorMeshCheckerboard(TriangleMesh& mesh, float limit) const
{
    if (!IsSystemMesh(mesh)) return false;
    const float scale = limit > 0.0f && limit != kUnset ? limit : (HasDistances() && m_own.m_maxDistance > 0.0f ? m_own.m_maxDistance : 1.0f);
    const float square = scale / 4.0f;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const Workspace::State& p = m_own.m_s[i];
        if (p.distance == kUnset || p.distance > scale) {
            mesh.SetColor(unsigned(i), kBeyond);
            continue;
        }
        const long a = long(std::floor(p.uv[0] / square)), b = long(std::floor(p.uv[1] / square));
        const float g = ((a + b) & 1) ? 0.1f : 1.0f;
        mesh.SetColor(unsigned(i), Wml::ColorRGBA(g, g, g, 1.0f));
    }
    return true;
}

// e is the error measured against 10% of scale and capped at 1: green at 0, red at 10% of scale or
// more. Example: scale 2 and error 0.1 give 0.5, yellow.
bool MeshPointParticleSystem::ColorMeshByError(TriangleMesh& mesh, float limit) const
{
    if (!IsSystemMesh(mesh)) return false;
    const float scale = limit > 0.0f && limit != kUnset ? limit : (HasDistances() && m_own.m_maxDistance > 0.0f ? m_own.m_maxDistance : 1.0f);
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const Workspace::State& p = m_own.m_s[i];
        if (p.distance == kUnset || p.distance > scale) {
            mesh.SetColor(unsigned(i), kBeyond);
            continue;
        }
        const float e = std::min(1.0f, p.error / (0.1f * scale));
        mesh.SetColor(unsigned(i), Wml::ColorRGBA(e, 1.0f - e, 0.0f, 1.0f));
    }
    return true;
}

}  // namespace vrkimplicit
