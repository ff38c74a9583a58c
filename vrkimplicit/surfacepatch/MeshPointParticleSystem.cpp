#include "vrkimplicit/surfacepatch/MeshPointParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <utility>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/mesh/VFTriangleMesh.h"
#include "vrkimplicit/surfacepatch/PatchGeometry.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"

namespace vrkimplicit {

using Wml::Vector2f;
using Wml::Vector3f;

namespace {

bool Finite(const Vector3f& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

bool MeshPointParticleSystem::CreateFromMesh(const TriangleMesh& mesh, float spacing) { return Build(mesh, spacing); }
bool MeshPointParticleSystem::CreateFromMesh(const VFTriangleMesh& mesh, float spacing) { return Build(mesh, spacing); }

bool MeshPointParticleSystem::Build(const IMesh& mesh, float spacing)
{
    m_particles.clear();
    m_tangentX.clear();
    m_tangentY.clear();
    m_curvature.clear();
    m_nbStart.assign(1, 0);
    m_nb.clear();
    m_triStart.assign(1, 0);
    m_tris.clear();
    m_triangles.clear();
    m_meshTriangle.clear();
    m_cellStart.clear();
    m_cellItems.clear();
    m_state.clear();
    m_touched.clear();
    m_centres.clear();
    m_centreFrames.clear();
    m_gridDims[0] = m_gridDims[1] = m_gridDims[2] = 0;
    m_lastSource = -1;
    m_maxDistance = kUnset;
    m_maxEdge = 0.0f;
    m_spacing = spacing > 0.0f && std::isfinite(spacing) ? spacing : 0.1f;

    const unsigned int n = mesh.GetNumVertices();
    if (n == 0) return false;
    m_particles.resize(n);
    Wml::AxisAlignedBox3f box;
    box.MakeEmpty();
    for (unsigned int i = 0; i < n; ++i) {
        Vector3f p, nrm;
        mesh.GetVertex(i, p, &nrm);
        if (!Finite(p)) p = Vector3f::ZERO;
        m_particles[i].position = p;
        m_particles[i].normal = Finite(nrm) ? nrm : Vector3f::ZERO;
        box.Union(p);
    }
    // Triangles with an index out of range or a repeated corner are left out.
    std::vector<Vector3f> faceNormals(n, Vector3f::ZERO);
    const unsigned int tcount = mesh.GetNumTriangles();
    m_triangles.reserve(std::size_t(tcount) * 3);
    for (unsigned int t = 0; t < tcount; ++t) {
        unsigned int a, b, c;
        mesh.GetTriangle(t, a, b, c);
        if (a >= n || b >= n || c >= n || a == b || b == c || a == c) continue;
        m_triangles.insert(m_triangles.end(), {a, b, c});
        m_meshTriangle.push_back(t);
        const Vector3f& pa = m_particles[a].position;
        const Vector3f fn = (m_particles[b].position - pa).Cross(m_particles[c].position - pa);
        faceNormals[a] += fn;
        faceNormals[b] += fn;
        faceNormals[c] += fn;
    }
    for (unsigned int i = 0; i < n; ++i) {
        Vector3f& nrm = m_particles[i].normal;
        if (nrm.Normalize() < 0.5f) {
            nrm = faceNormals[i];
            if (nrm.Normalize() == 0.0f) nrm = Vector3f::UNIT_Z;
        }
    }

    // Triangles around each particle, by counting.
    m_triStart.assign(std::size_t(n) + 1, 0);
    for (std::uint32_t v : m_triangles) ++m_triStart[v + 1];
    for (unsigned int i = 0; i < n; ++i) m_triStart[i + 1] += m_triStart[i];
    m_tris.resize(m_triangles.size());
    {
        std::vector<std::uint32_t> fill(m_triStart.begin(), m_triStart.end() - 1);
        for (std::size_t k = 0; k < m_triangles.size(); ++k) m_tris[fill[m_triangles[k]]++] = std::uint32_t(k / 3);
    }
    // Neighbours: the other corners of those triangles, once each.
    m_nbStart.assign(std::size_t(n) + 1, 0);
    m_nb.clear();
    m_nb.reserve(m_triangles.size());
    double edgeSum = 0.0;
    std::size_t edgeCount = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const std::size_t first = m_nb.size();
        for (std::uint32_t f = m_triStart[i]; f < m_triStart[i + 1]; ++f) {
            const std::uint32_t* t = &m_triangles[3 * std::size_t(m_tris[f])];
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t w = t[k];
                if (w == i || std::find(m_nb.begin() + std::ptrdiff_t(first), m_nb.end(), w) != m_nb.end()) continue;
                m_nb.push_back(w);
                if (w > i) {
                    const float len = (m_particles[w].position - m_particles[i].position).Length();
                    m_maxEdge = std::max(m_maxEdge, len);
                    edgeSum += len;
                    ++edgeCount;
                }
            }
        }
        m_nbStart[i + 1] = std::uint32_t(m_nb.size());
    }

    // Bucket grid with cells about twice the mean edge, at most about 2 cells per particle.
    const Vector3f extent(box.Max[0] - box.Min[0], box.Max[1] - box.Min[1], box.Max[2] - box.Min[2]);
    float cell = edgeCount ? float(2.0 * edgeSum / double(edgeCount)) : 0.0f;
    const float diag = extent.Length();
    if (!(cell > 0.0f)) cell = diag > 0.0f ? diag / 16.0f : 1.0f;
    for (;;) {
        double cells = 1.0;
        for (int a = 0; a < 3; ++a) cells *= std::max(1.0, std::ceil(extent[a] / cell) + 1.0);
        if (cells <= 2.0 * n + 64.0) break;
        cell *= 1.5f;
    }
    m_gridCell = cell;
    m_gridMin = Vector3f(box.Min[0], box.Min[1], box.Min[2]);
    for (int a = 0; a < 3; ++a) m_gridDims[a] = std::max(1, int(std::ceil(extent[a] / cell)) + 1);
    std::vector<std::uint32_t> cellOf(n);
    m_cellStart.assign(std::size_t(m_gridDims[0]) * m_gridDims[1] * m_gridDims[2] + 1, 0);
    for (unsigned int i = 0; i < n; ++i) {
        int c[3];
        for (int a = 0; a < 3; ++a)
            c[a] = std::clamp(int((m_particles[i].position[a] - m_gridMin[a]) / cell), 0, m_gridDims[a] - 1);
        cellOf[i] = std::uint32_t((std::size_t(c[2]) * m_gridDims[1] + c[1]) * m_gridDims[0] + c[0]);
        ++m_cellStart[cellOf[i] + 1];
    }
    for (std::size_t k = 0; k + 1 < m_cellStart.size(); ++k) m_cellStart[k + 1] += m_cellStart[k];
    m_cellItems.resize(n);
    {
        std::vector<std::uint32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
        for (unsigned int i = 0; i < n; ++i) m_cellItems[fill[cellOf[i]]++] = i;
    }

    m_tangentX.assign(n, Vector3f::UNIT_X);
    m_tangentY.assign(n, Vector3f::UNIT_Y);
    m_state.assign(n, 0);
    return true;
}

void MeshPointParticleSystem::ClearDistances()
{
    for (std::uint32_t i : m_touched) {
        Particle& p = m_particles[i];
        p.distance = kUnset;
        p.uv = Vector2f(0.0f, 0.0f);
        p.error = 0.0f;
        p.region = -1;
        p.upwind = -1;
        m_state[i] = 0;
    }
    m_touched.clear();
    m_lastVisited = 0;
    m_maxDistance = kUnset;
}

void MeshPointParticleSystem::Reset()
{
    ClearDistances();
    m_centres.clear();
    m_centreFrames.clear();
    m_lastSource = -1;
}

int MeshPointParticleSystem::FindNearestParticle(const Vector3f& p) const
{
    if (m_particles.empty() || !Finite(p)) return -1;
    int c[3];
    Vector3f clamped;
    for (int a = 0; a < 3; ++a) {
        const float lo = m_gridMin[a], hi = m_gridMin[a] + m_gridCell * float(m_gridDims[a]);
        clamped[a] = std::clamp(p[a], lo, hi);
        c[a] = std::clamp(int((clamped[a] - lo) / m_gridCell), 0, m_gridDims[a] - 1);
    }
    const float outside = (p - clamped).Length();
    int best = -1;
    float bestD2 = FLT_MAX;
    const int maxRing = std::max({m_gridDims[0], m_gridDims[1], m_gridDims[2]});
    for (int ring = 0; ring <= maxRing; ++ring) {
        // Cells of this ring are at least (ring - 1) cells from p's cell.
        const float bound = float(ring - 1) * m_gridCell - outside;
        if (best >= 0 && bound > 0.0f && bound * bound >= bestD2) break;
        for (int k = c[2] - ring; k <= c[2] + ring; ++k) {
            if (k < 0 || k >= m_gridDims[2]) continue;
            for (int j = c[1] - ring; j <= c[1] + ring; ++j) {
                if (j < 0 || j >= m_gridDims[1]) continue;
                const bool shellJK = std::abs(k - c[2]) == ring || std::abs(j - c[1]) == ring;
                for (int i = c[0] - ring; i <= c[0] + ring; ++i) {
                    if (i < 0 || i >= m_gridDims[0]) continue;
                    if (!shellJK && std::abs(i - c[0]) != ring) continue;
                    const std::size_t cell = (std::size_t(k) * m_gridDims[1] + j) * m_gridDims[0] + i;
                    for (std::uint32_t e = m_cellStart[cell]; e < m_cellStart[cell + 1]; ++e) {
                        const std::uint32_t q = m_cellItems[e];
                        const float d2 = (m_particles[q].position - p).SquaredLength();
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

void MeshPointParticleSystem::EnsureCurvature()
{
    if (m_curvature.size() == m_particles.size()) return;
    m_curvature.assign(m_particles.size(), 0.0f);
    for (std::size_t p = 0; p < m_particles.size(); ++p) {
        float k = 0.0f;
        for (std::uint32_t e = m_nbStart[p]; e < m_nbStart[p + 1]; ++e) {
            const Particle& q = m_particles[m_nb[e]];
            const float len = (q.position - m_particles[p].position).Length();
            if (len > 0.0f) k = std::max(k, (q.normal - m_particles[p].normal).Length() / len);
        }
        m_curvature[p] = k;
    }
}

float MeshPointParticleSystem::EdgeScale(int p, const FrontOptions& o) const
{
    if (!o.weights) return 1.0f;
    return std::max(0.05f, 1.0f + o.weight * m_curvature[p]);
}

Wml::Frame3f MeshPointParticleSystem::SourceFrame(const Vector3f& source, int nearest, const Wml::Frame3f* frame) const
{
    if (frame) {
        const Vector3f x = frame->X(), y = frame->Y(), z = frame->Z();
        if (Finite(x) && Finite(y) && Finite(z) && std::fabs(x.Length() - 1.0f) < 1e-2f &&
            std::fabs(y.Length() - 1.0f) < 1e-2f && std::fabs(x.Dot(y)) < 1e-2f)
            return Wml::Frame3f(source, x, y, x.Cross(y));
    }
    Vector3f n = m_particles[nearest].normal;
    if (m_field) {
        float gx, gy, gz;
        m_field->Gradient(source[0], source[1], source[2], gx, gy, gz);
        Vector3f g(-gx, -gy, -gz);
        if (Finite(g) && g.Normalize() > 0.0f) n = g;
    }
    return Wml::Frame3f(source, n);
}

void MeshPointParticleSystem::SeedsAround(const Vector3f& sourceIn, float step, const Wml::Frame3f& frame, int region,
                                          std::vector<Seed>& seeds) const
{
    const int nearest = FindNearestParticle(sourceIn);
    if (nearest < 0) return;
    // Distances are measured from the source's closest point on the triangles around the
    // nearest particle, so a source off the surface starts on it.
    Vector3f source = m_particles[nearest].position;
    float best = (source - sourceIn).SquaredLength();
    for (std::uint32_t f = m_triStart[nearest]; f < m_triStart[nearest + 1]; ++f) {
        const std::uint32_t* t = &m_triangles[3 * std::size_t(m_tris[f])];
        const Vector3f q = patchgeometry::ClosestOnTriangle(sourceIn, m_particles[t[0]].position, m_particles[t[1]].position,
                                             m_particles[t[2]].position);
        const float d2 = (q - sourceIn).SquaredLength();
        if (d2 < best) {
            best = d2;
            source = q;
        }
    }
    // The nearest particle, its ring, and whatever connects to them within `step` of the source.
    std::vector<int> found{nearest};
    for (std::uint32_t e = m_nbStart[nearest]; e < m_nbStart[nearest + 1]; ++e) found.push_back(int(m_nb[e]));
    const float step2 = step > 0.0f && std::isfinite(step) ? step * step : 0.0f;
    for (std::size_t k = 0; k < found.size() && step2 > 0.0f && found.size() < 4096; ++k) {
        const int p = found[k];
        for (std::uint32_t e = m_nbStart[p]; e < m_nbStart[p + 1]; ++e) {
            const int q = int(m_nb[e]);
            if ((m_particles[q].position - source).SquaredLength() > step2) continue;
            if (std::find(found.begin(), found.end(), q) == found.end()) found.push_back(q);
        }
    }
    for (int p : found) {
        const Vector3f d = m_particles[p].position - source;
        const float len = d.Length();
        Vector2f uv(frame.X().Dot(d), frame.Y().Dot(d));
        const float l2 = uv.Length();
        if (l2 > 0.0f) uv *= len / l2;
        seeds.push_back(Seed{p, len, uv, region});
    }
}

float MeshPointParticleSystem::TriangleUpdate(int c, int a, int b, float scale) const
{
    // Unfold the triangle into the plane: A at the origin, B on the x axis, C above; the
    // virtual source S lies below, at distances da and db from A and B.
    const Vector3f& A = m_particles[a].position;
    const Vector3f e = m_particles[b].position - A, ac = m_particles[c].position - A;
    const float L = e.Length() * scale;
    if (!(L > 0.0f)) return kUnset;
    const Vector3f eu = e / e.Length();
    const float cx = ac.Dot(eu) * scale;
    const float cy = (ac - eu * ac.Dot(eu)).Length() * scale;
    const float da = m_particles[a].distance, db = m_particles[b].distance;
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

void MeshPointParticleSystem::Accept(int q)
{
    Particle& pq = m_particles[q];
    m_state[q] = 2;
    if (pq.upwind < 0) return;  // a seed: uv and tangents were set when seeding
    const Vector3f& nq = pq.normal;
    // The source frame turned by the smallest rotation onto this particle's normal (parallel
    // transport along the great circle on a sphere); where the normal has turned past 120
    // degrees that rotation is ill-defined and the upwind particle's basis is carried instead.
    const Vector3f& ns = m_frontFrame.Z();
    Vector3f x = m_tangentX[pq.upwind];
    if (ns.Dot(nq) > -0.5f) {
        const Vector3f axis = ns.Cross(nq);
        const float c = ns.Dot(nq);
        const Vector3f fx = m_frontFrame.X();
        // Rodrigues: v c + (k x v) + k (k . v) / (1 + c), with k = ns x nq unnormalised.
        x = fx * c + axis.Cross(fx) + axis * (axis.Dot(fx) / (1.0f + c));
    }
    x -= nq * nq.Dot(x);
    if (x.Normalize() < 1e-6f) {
        x = m_tangentY[pq.upwind].Cross(nq);
        if (x.Normalize() < 1e-6f) x = Wml::Frame3f(pq.position, nq).X();
    }
    m_tangentX[q] = x;
    m_tangentY[q] = nq.Cross(x);
    if (!m_computeUV) return;
    // Upwind average of the neighbours' coordinates continued along their tangent planes.
    Vector2f sum(0.0f, 0.0f);
    float wsum = 0.0f;
    for (std::uint32_t e = m_nbStart[q]; e < m_nbStart[q + 1]; ++e) {
        const int p = int(m_nb[e]);
        if (m_state[p] != 2 || m_particles[p].region != pq.region || m_particles[p].distance == kUnset) continue;
        const Vector3f d = pq.position - m_particles[p].position;
        const float len = d.Length();
        if (!(len > 0.0f)) continue;
        const float w = 1.0f / len;
        sum += (m_particles[p].uv + Vector2f(m_tangentX[p].Dot(d), m_tangentY[p].Dot(d))) * w;
        wsum += w;
    }
    if (!(wsum > 0.0f)) return;
    Vector2f raw = sum / wsum;
    const float rawLen = raw.Length();
    pq.error = std::fabs(rawLen - pq.distance);
    pq.uv = rawLen > 1e-12f ? raw * (pq.distance / rawLen) : raw;
}

void MeshPointParticleSystem::March(const std::vector<Seed>& seeds, const Wml::Frame3f& frame, const FrontOptions& o)
{
    m_frontFrame = frame;
    using Entry = std::pair<float, std::uint32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
    std::vector<std::uint32_t> run;
    std::vector<std::uint8_t>* isTarget = o.targets;
    std::size_t targetsLeft = o.targetCount;
    auto touch = [&](std::uint32_t i) {
        if (m_state[i] == 0 && m_particles[i].distance == kUnset) m_touched.push_back(i);
        if (m_state[i] == 0) run.push_back(i);
        m_state[i] = 1;
    };
    for (const Seed& s : seeds) {
        Particle& p = m_particles[s.particle];
        const float d = s.distance * EdgeScale(s.particle, o);
        if (o.improveOnly && !(d < p.distance)) continue;
        touch(std::uint32_t(s.particle));
        p.distance = d;
        p.uv = s.uv;
        p.error = 0.0f;
        p.region = s.region;
        p.upwind = -1;
        Vector3f x = frame.X();
        const Vector3f& n = p.normal;
        x -= n * n.Dot(x);
        if (x.Normalize() < 1e-6f) x = Wml::Frame3f(p.position, n).X();
        m_tangentX[s.particle] = x;
        m_tangentY[s.particle] = n.Cross(x);
        heap.emplace(d, std::uint32_t(s.particle));
    }
    bool stopped = false;
    while (!heap.empty()) {
        const auto [d, q] = heap.top();
        heap.pop();
        if (m_state[q] != 1 || d != m_particles[q].distance) continue;
        if (d > o.reach || stopped) {
            // Beyond the reach: the rest of the front keeps its tentative distances and gets
            // coordinates, but spreads no further.
            Accept(int(q));
            stopped = true;
            continue;
        }
        Accept(int(q));
        if (isTarget && (*isTarget)[q] && --targetsLeft == 0) stopped = true;
        if (o.stop && m_curvature[q] > o.threshold) continue;
        const Vector3f& pq = m_particles[q].position;
        for (std::uint32_t e = m_nbStart[q]; e < m_nbStart[q + 1]; ++e) {
            const std::uint32_t c = m_nb[e];
            if (m_state[c] == 2) continue;
            const float s = EdgeScale(int(c), o);
            float nd = d + s * (m_particles[c].position - pq).Length();
            for (std::uint32_t f = m_triStart[c]; f < m_triStart[c + 1]; ++f) {
                const std::uint32_t* t = &m_triangles[3 * std::size_t(m_tris[f])];
                if (t[0] != q && t[1] != q && t[2] != q) continue;
                const std::uint32_t b = t[0] != q && t[0] != c ? t[0] : (t[1] != q && t[1] != c ? t[1] : t[2]);
                const float db = m_particles[b].distance;
                if (db == kUnset || db > d) continue;
                if (!o.improveOnly && m_state[b] != 2) continue;
                nd = std::min(nd, TriangleUpdate(int(c), int(q), int(b), s));
            }
            Particle& pc = m_particles[c];
            if (nd < pc.distance) {
                touch(c);
                pc.distance = nd;
                pc.upwind = int(q);
                pc.region = m_particles[q].region;
                heap.emplace(nd, c);
            }
        }
    }
    m_lastVisited = static_cast<unsigned int>(run.size());
    for (std::uint32_t i : run) m_state[i] = 0;
    // Keep the accepted marks out of the next run: state is per run; distances stay.
    float maxD = 0.0f;
    bool any = false;
    for (std::uint32_t i : m_touched) {
        const float di = m_particles[i].distance;
        if (di != kUnset) {
            maxD = std::max(maxD, di);
            any = true;
        }
    }
    m_maxDistance = any ? maxD : kUnset;
}

bool MeshPointParticleSystem::SetSurfaceDistances_FMM(const Vector3f& source, float step, bool curvatureWeights,
                                                      float curvatureWeight, bool curvatureStop,
                                                      float curvatureThreshold, float reach, const Wml::Frame3f* frame)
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
    ClearDistances();
    m_centres.clear();
    m_centreFrames.clear();
    m_lastFrame = SourceFrame(source, nearest, frame);
    m_lastSource = nearest;
    m_computeUV = true;
    std::vector<Seed> seeds;
    SeedsAround(source, step, m_lastFrame, 0, seeds);
    March(seeds, m_lastFrame, o);
    return true;
}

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
    std::vector<std::uint8_t> isTarget(m_particles.size(), 0);
    std::size_t distinct = 0;
    for (int p : particles)
        if (!isTarget[p]) {
            isTarget[p] = 1;
            ++distinct;
        }
    ClearDistances();
    m_centres.clear();
    m_centreFrames.clear();
    m_lastFrame = SourceFrame(source, nearest, nullptr);
    m_lastSource = nearest;
    m_computeUV = true;
    FrontOptions o;
    o.targets = &isTarget;
    o.targetCount = distinct;
    std::vector<Seed> seeds;
    SeedsAround(source, step, m_lastFrame, 0, seeds);
    March(seeds, m_lastFrame, o);
    float best = -1.0f;
    for (std::size_t k = 0; k < particles.size(); ++k) {
        const float d = m_particles[particles[k]].distance;
        if (d > best) {
            best = d;
            farthest = targets[k];
        }
    }
    return best;
}

Vector3f MeshPointParticleSystem::GetMaxDistancePoint() const
{
    int best = -1;
    float bestD = -1.0f;
    for (std::uint32_t i : m_touched) {
        const float d = m_particles[i].distance;
        if (d != kUnset && d > bestD) {
            bestD = d;
            best = int(i);
        }
    }
    return best >= 0 ? m_particles[best].position : Vector3f::ZERO;
}

int MeshPointParticleSystem::SegmentSurfaceIntoVoronoiPatches_FMM(float spacing, int count, bool storeUV)
{
    if (m_particles.empty() || count <= 0) return 0;
    ClearDistances();
    m_centres.clear();
    m_centreFrames.clear();
    m_computeUV = storeUV;
    FrontOptions o;
    int next = 0;
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            // Farthest particle from every centre so far; unreached particles come first.
            float bestD = 0.0f;
            next = -1;
            for (std::size_t i = 0; i < m_particles.size(); ++i) {
                const float d = m_particles[i].distance;
                if (d > bestD) {
                    bestD = d;
                    next = int(i);
                }
            }
            if (next < 0) break;
        }
        const Particle& c = m_particles[next];
        const Wml::Frame3f frame(c.position, c.normal);
        std::vector<Seed> seeds;
        SeedsAround(c.position, spacing, frame, k, seeds);
        o.improveOnly = k > 0;
        m_centres.push_back(c.position);
        m_centreFrames.push_back(frame);
        March(seeds, frame, o);
    }
    m_computeUV = true;
    m_lastSource = -1;
    return int(m_centres.size());
}

void MeshPointParticleSystem::GetVoronoiPatchCenters(std::vector<Vector3f>& centres) const { centres = m_centres; }

bool MeshPointParticleSystem::IsSystemMesh(const IMesh& mesh) const
{
    return !m_particles.empty() && mesh.GetNumVertices() == m_particles.size();
}

bool MeshPointParticleSystem::AssignTextureParams_Vtx(TriangleMesh& mesh, float offset, float width, bool clampToSquare)
{
    if (!IsSystemMesh(mesh) || !(width > 0.0f) || !std::isfinite(offset)) return false;
    for (std::size_t i = 0; i < m_particles.size(); ++i) {
        const Particle& p = m_particles[i];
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

bool MeshPointParticleSystem::AssignTextureParams_Voronoi(TriangleMesh& mesh, float range, float scale, bool pack)
{
    if (!IsSystemMesh(mesh) || m_centres.empty() || !(range > 0.0f) || !std::isfinite(scale)) return false;
    const int regions = int(m_centres.size());
    const int cols = pack ? int(std::ceil(std::sqrt(float(regions)))) : 1;
    const int rows = pack ? (regions + cols - 1) / cols : 1;
    const float cw = 1.0f / float(cols), ch = 1.0f / float(rows);
    for (std::size_t i = 0; i < m_particles.size(); ++i) {
        const Particle& p = m_particles[i];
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

bool MeshPointParticleSystem::InitializePatch(const IMesh& mesh, SurfacePatch& patch, float radius, float offset,
                                              float width, std::vector<float>* particleValues, float spacing)
{
    if (!IsSystemMesh(mesh) || !HasDistances() || m_lastSource < 0 || !(radius > 0.0f) || !(width > 0.0f) ||
        !std::isfinite(radius) || !std::isfinite(offset))
        return false;
    (void)spacing;
    // Triangles around the particles within the radius whose corners were all reached; each
    // taken once (stamped), its corners numbered in the order they are met.
    const std::uint32_t stamp = NextStamp();
    std::vector<std::uint32_t> kept, verts;
    for (std::uint32_t p : m_touched) {
        if (!(m_particles[p].distance <= radius)) continue;
        for (std::uint32_t f = m_triStart[p]; f < m_triStart[p + 1]; ++f) {
            const std::uint32_t t = m_tris[f];
            if (m_triStamp[t] == stamp) continue;
            m_triStamp[t] = stamp;
            const std::uint32_t* v = &m_triangles[3 * std::size_t(t)];
            if (m_particles[v[0]].distance == kUnset || m_particles[v[1]].distance == kUnset ||
                m_particles[v[2]].distance == kUnset)
                continue;
            kept.push_back(t);
            for (int k = 0; k < 3; ++k)
                if (m_vertexStamp[v[k]] != stamp) {
                    m_vertexStamp[v[k]] = stamp;
                    m_vertexSlot[v[k]] = std::uint32_t(verts.size());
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
        const Particle& p = m_particles[verts[i]];
        for (int a = 0; a < 3; ++a) {
            pos[3 * i + a] = p.position[a];
            nrm[3 * i + a] = p.normal[a];
        }
        tex[2 * i] = offset + p.uv[0] / width;
        tex[2 * i + 1] = offset + p.uv[1] / width;
        distances[i] = p.distance;
    }
    std::uint32_t* index = out.GetIndexPointer();
    std::vector<std::uint32_t> oldTriangles(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::uint32_t* v = &m_triangles[3 * std::size_t(kept[k])];
        for (int c = 0; c < 3; ++c) index[3 * k + c] = m_vertexSlot[v[c]];
        // The surface triangle's own numbering: its position in the mesh's triangle list.
        oldTriangles[k] = m_meshTriangle[kept[k]];
    }
    if (particleValues) {
        particleValues->assign(m_particles.size(), -1.0f);
        for (std::uint32_t p : m_touched)
            if (m_particles[p].distance != kUnset) (*particleValues)[p] = m_particles[p].distance / radius;
    }
    patch.SetRadius(radius);
    patch.SetFrame(m_lastFrame);
    patch.SetPatchMesh(std::move(out), std::move(verts), std::move(oldTriangles), std::move(distances));
    return true;
}

std::uint32_t MeshPointParticleSystem::NextStamp() const
{
    if (m_triStamp.size() != m_triangles.size() / 3 || m_vertexStamp.size() != m_particles.size() || m_stamp == 0xFFFFFFFFu) {
        m_triStamp.assign(m_triangles.size() / 3, 0);
        m_vertexStamp.assign(m_particles.size(), 0);
        m_vertexSlot.assign(m_particles.size(), 0);
        m_stamp = 0;
    }
    return ++m_stamp;
}

bool MeshPointParticleSystem::RemapPatch(SurfacePatch& patch) const
{
    const TriangleMesh& pm = patch.GetMesh();
    const unsigned int vcount = pm.GetNumVertices(), tcount = pm.GetNumTriangles();
    if (m_particles.empty() || tcount == 0) return false;
    const float* pos = pm.GetVertexPointer();
    const float* nrm = pm.GetNormalPointer();
    auto same = [&](unsigned int i, std::uint32_t p) {
        const Particle& q = m_particles[p];
        return q.position[0] == pos[3 * i] && q.position[1] == pos[3 * i + 1] && q.position[2] == pos[3 * i + 2] &&
               q.normal[0] == nrm[3 * i] && q.normal[1] == nrm[3 * i + 1] && q.normal[2] == nrm[3 * i + 2];
    };
    constexpr std::uint32_t kNoMatch = 0xFFFFFFFFu;
    std::vector<std::uint32_t> match(vcount, kNoMatch);
    auto find = [&](unsigned int i, std::uint32_t near) {
        // Among the neighbours of a matched corner, else anywhere.
        if (near != kNoMatch) {
            for (std::uint32_t e = m_nbStart[near]; e < m_nbStart[near + 1]; ++e)
                if (same(i, m_nb[e])) return m_nb[e];
        }
        const int p = FindNearestParticle(Vector3f(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]));
        return p >= 0 && same(i, std::uint32_t(p)) ? std::uint32_t(p) : kNoMatch;
    };
    const std::uint32_t stamp = NextStamp();
    std::vector<std::uint32_t> oldTriangles(tcount);
    std::vector<std::uint32_t> touched;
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
            if (m_vertexStamp[p] != stamp) {
                m_vertexStamp[p] = stamp;
                m_vertexSlot[p] = 0;
                touched.push_back(p);
            }
            ++m_vertexSlot[p];
        }
    }
    // A corner within the radius must keep its whole fan: nothing new joins the patch there.
    for (unsigned int i = 0; i < vcount; ++i) {
        if (match[i] == kNoMatch) return false;
        const float d = patch.GetVertexDistance(i);
        if (d >= 0.0f && d <= patch.GetRadius() && m_vertexSlot[match[i]] != m_triStart[match[i] + 1] - m_triStart[match[i]])
            return false;
    }
    return patch.SetMaps(std::move(match), std::move(oldTriangles));
}

namespace {
const Wml::ColorRGBA kBeyond(0.0f, 0.0f, 0.3f, 1.0f);
}

bool MeshPointParticleSystem::ColorMeshByVoronoiRegion(TriangleMesh& mesh) const
{
    if (!IsSystemMesh(mesh)) return false;
    for (std::size_t i = 0; i < m_particles.size(); ++i) {
        const int r = m_particles[i].region;
        if (r < 0) {
            mesh.SetColor(unsigned(i), kBeyond);
            continue;
        }
        // Well-spread hues by the golden ratio.
        mesh.SetColor(unsigned(i), patchgeometry::HueColor(float(r) * 0.618034f, 1.0f));
    }
    return true;
}

bool MeshPointParticleSystem::ColorMeshByDistance(TriangleMesh& mesh, float limit, float factor) const
{
    if (!IsSystemMesh(mesh)) return false;
    const float scale = limit > 0.0f && limit != kUnset ? limit : (HasDistances() && m_maxDistance > 0.0f ? m_maxDistance : 1.0f);
    for (std::size_t i = 0; i < m_particles.size(); ++i) {
        const float d = m_particles[i].distance;
        if (d == kUnset || d > scale) {
            mesh.SetColor(unsigned(i), kBeyond);
            continue;
        }
        const float g = factor > 0.0f ? 0.5f * (std::sin(d * factor) + 1.0f) : d / scale;
        mesh.SetColor(unsigned(i), Wml::ColorRGBA(g, g, g, 1.0f));
    }
    return true;
}

bool MeshPointParticleSystem::ColorMeshCheckerboard(TriangleMesh& mesh, float limit) const
{
    if (!IsSystemMesh(mesh)) return false;
    const float scale = limit > 0.0f && limit != kUnset ? limit : (HasDistances() && m_maxDistance > 0.0f ? m_maxDistance : 1.0f);
    const float square = scale / 4.0f;
    for (std::size_t i = 0; i < m_particles.size(); ++i) {
        const Particle& p = m_particles[i];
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

bool MeshPointParticleSystem::ColorMeshByError(TriangleMesh& mesh, float limit) const
{
    if (!IsSystemMesh(mesh)) return false;
    const float scale = limit > 0.0f && limit != kUnset ? limit : (HasDistances() && m_maxDistance > 0.0f ? m_maxDistance : 1.0f);
    for (std::size_t i = 0; i < m_particles.size(); ++i) {
        const Particle& p = m_particles[i];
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
