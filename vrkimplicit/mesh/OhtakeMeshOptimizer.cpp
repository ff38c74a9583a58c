/*
 * Moves the vertices of a triangle mesh toward an iso level of a scalar field by repeated steps
 * that combine tangential evening-out (R), a Newton step onto the level (Z) and matching of face
 * normals to the field's normals (N). Flow builds the per-vertex incident faces and one-ring as
 * compressed rows if they are stale, fixes each vertex's move cap from its mean edge, then runs
 * Step. Each Step copies the positions into m_old, fills the normals and values, computes every
 * move from m_old into m_new, reverts moves that turn faces, and writes m_new back. Subdivide
 * replaces the geometry and marks the adjacency stale.
 */
#include "vrkimplicit/mesh/OhtakeMeshOptimizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/parallel/ThreadPool.h"

namespace vrkimplicit {

namespace {

// A NaN or infinity in any coordinate makes the vertex or face count as unusable for the step.
bool Finite(const Wml::Vector3f& v) { return std::isfinite(v.X()) && std::isfinite(v.Y()) && std::isfinite(v.Z()); }

// Indices per chunk of the per-vertex and per-face loops: every result is written per index, so
// the mesh comes out the same for any thread count.
constexpr std::int64_t kGrain = 1024;

// fn(i) for every i in [0, count) on the thread pool.
template <class Fn>
void ForEachIndex(std::size_t count, Fn&& fn)
{
    // ParallelFor hands out half-open chunks [i0, i1); the worker index is not used.
    ParallelFor(0, std::int64_t(count), kGrain, [&fn](std::int64_t i0, std::int64_t i1, int) {
        for (std::int64_t i = i0; i < i1; ++i) fn(std::size_t(i));
    });
}

// Compressed rows by counting: start has rows + 1 entries, entries keep the order of `each`.
template <class Each>
void CountedRows(std::size_t rows, Each&& each, std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& entries)
{
    // Two-pass counting sort, so `each` must produce the same pairs both times. Example: rows 2
    // and pairs (1,a), (0,b), (1,c) give counts [0,1,2], then offsets [0,1,3], and entries
    // [b,a,c].
    start.assign(rows + 1, 0);
    each([&](std::uint32_t row, std::uint32_t) { ++start[row + 1]; });
    for (std::size_t r = 0; r < rows; ++r) start[r + 1] += start[r];
    entries.resize(start[rows]);
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    each([&](std::uint32_t row, std::uint32_t entry) { entries[fill[row]++] = entry; });
}

}  // namespace

OhtakeMeshOptimizer::OhtakeMeshOptimizer(TriangleMesh& mesh, float isoValue)
    : OhtakeMeshOptimizer(mesh, isoValue, Options())
{
}

OhtakeMeshOptimizer::OhtakeMeshOptimizer(TriangleMesh& mesh, float isoValue, const Options& options)
    : m_mesh(mesh), m_iso(isoValue), m_options(options)
{
}

bool OhtakeMeshOptimizer::Subdivide(unsigned levels)
{
    // Each level quadruples the faces, so the face count is shifted by two bits per level: 1000
    // triangles at 2 levels give 16000. The index count (3 per face) and the vertex bound must
    // both fit 32 bits. These limits are checked before the empty-mesh case below.
    if (levels < 1 || levels > 4) return false;
    const std::uint64_t finalFaces = std::uint64_t(m_mesh.GetNumTriangles()) << (2 * levels);
    // Every level adds at most one vertex per face edge (3 per face) to the vertices.
    const std::uint64_t finalVertices = std::uint64_t(m_mesh.GetNumVertices()) + 3 * finalFaces;
    if (finalFaces * 3 > std::numeric_limits<std::uint32_t>::max() ||
        finalVertices > std::numeric_limits<std::uint32_t>::max())
        return false;

    std::vector<float> positions, normals;
    std::vector<std::uint32_t> triangles, next;
    const unsigned vertexCount = m_mesh.GetNumVertices();
    // An empty mesh is accepted with nothing to do.
    if (vertexCount == 0 || m_mesh.GetNumTriangles() == 0) return true;
    positions.assign(m_mesh.GetVertexPointer(), m_mesh.GetVertexPointer() + 3 * vertexCount);
    normals.assign(m_mesh.GetNormalPointer(), m_mesh.GetNormalPointer() + 3 * vertexCount);
    triangles.assign(m_mesh.GetIndexPointer(), m_mesh.GetIndexPointer() + 3 * m_mesh.GetNumTriangles());

    std::unordered_map<std::uint64_t, std::uint32_t> midpoints;
    for (unsigned level = 0; level < levels; ++level) {
        midpoints.clear();
        midpoints.reserve(triangles.size());
        auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
            // The smaller index goes in the high half, so (7,3) and (3,7) give the same key,
            // (3<<32)|7, and neighbouring faces share one midpoint.
            const std::uint64_t key = (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
            // A new midpoint takes the next vertex index; emplace inserts nothing if the edge has
            // already been split at this level.
            auto [it, inserted] = midpoints.emplace(key, std::uint32_t(positions.size() / 3));
            if (inserted) {
                float n[3];
                float length = 0.0f;
                for (int k = 0; k < 3; ++k) {
                    positions.push_back(0.5f * (positions[3 * a + k] + positions[3 * b + k]));
                    n[k] = normals[3 * a + k] + normals[3 * b + k];
                    length += n[k] * n[k];
                }
                length = std::sqrt(length);
                // The midpoint normal is the normalised sum of the end normals. If they cancel to
                // zero length, a's normal is copied instead.
                for (int k = 0; k < 3; ++k) normals.push_back(length > 0.0f ? n[k] / length : normals[3 * a + k]);
            }
            return it->second;
        };
        next.clear();
        next.reserve(triangles.size() * 4);
        for (std::size_t t = 0; t < triangles.size(); t += 3) {
            const std::uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
            const std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            // Three corner triangles and the centre one, each wound in the same order as the
            // parent.
            const std::uint32_t corners[12] = {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca};
            next.insert(next.end(), corners, corners + 12);
        }
        triangles.swap(next);
    }
    m_mesh.SetGeometry(positions.data(), normals.data(), unsigned(positions.size() / 3), triangles.data(),
                       unsigned(triangles.size() / 3));
    // Indices have changed, so the next Flow rebuilds the rings and face lists.
    m_adjacencyValid = false;
    return true;
}

void OhtakeMeshOptimizer::BuildAdjacency()
{
    const std::size_t vertexCount = m_mesh.GetNumVertices();
    const std::uint32_t faceCount = m_mesh.GetNumTriangles();
    const std::uint32_t* tri = m_mesh.GetIndexPointer();
    // Incident faces per vertex, in ascending face order because faces are fed in order; there are
    // 3 entries per face in total.
    CountedRows(
        vertexCount,
        [&](auto&& add) {
            for (std::uint32_t t = 0; t < faceCount; ++t)
                for (int k = 0; k < 3; ++k) add(tri[3 * t + k], t);
        },
        m_faceStart, m_faces);
    // The one-ring: the other corners of the incident faces, each once, in ascending order.
    // Each vertex sorts its ring in a slot of twice its face count, then the slots are packed.
    m_ring.resize(2 * m_faces.size());
    // m_ringStart first holds each ring's size at v + 1; the packing loop below turns it into
    // offsets.
    std::vector<std::uint32_t>& sizes = m_ringStart;
    sizes.assign(vertexCount + 1, 0);
    ForEachIndex(vertexCount, [&](std::size_t v) {
        std::uint32_t* slot = m_ring.data() + 2 * std::size_t(m_faceStart[v]);
        std::uint32_t n = 0;
        for (std::uint32_t i = m_faceStart[v]; i < m_faceStart[v + 1]; ++i)
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t w = tri[3 * m_faces[i] + k];
                if (w != v) slot[n++] = w;
            }
        std::sort(slot, slot + n);
        // Edges shared by adjacent faces list a neighbour twice; sort and unique drop the copies.
        // An inner vertex with 6 faces has 12 candidates and keeps 6.
        sizes[v + 1] = std::uint32_t(std::unique(slot, slot + n) - slot);
    });
    std::uint32_t packed = 0;
    // Packing runs in vertex order so that each row moves only down into space already emptied.
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const std::uint32_t* slot = m_ring.data() + 2 * std::size_t(m_faceStart[v]);
        const std::uint32_t n = sizes[v + 1];
        std::copy(slot, slot + n, m_ring.data() + packed);  // packed never passes the slot
        packed += n;
        sizes[v + 1] = packed;
    }
    // Drops the unused tail of the slots.
    m_ring.resize(packed);
    m_adjacencyValid = true;
}

void OhtakeMeshOptimizer::Flow(ScalarField& field, unsigned steps, unsigned terms)
{
    // Zero steps or no faces leave the mesh untouched.
    if (steps == 0 || m_mesh.GetNumTriangles() == 0) return;
    if (!m_adjacencyValid) BuildAdjacency();
    // Caps come from the positions as the flow starts and stay fixed for all its steps.
    LocalEdges();
    // `first` matters only for Z alone: its first step evaluates gradients, and later steps reuse
    // them.
    for (unsigned s = 0; s < steps; ++s) Step(field, terms, s == 0);
}

void OhtakeMeshOptimizer::LocalEdges()
{
    const std::size_t vertexCount = m_mesh.GetNumVertices();
    const float* p = m_mesh.GetVertexPointer();
    m_localEdge.resize(vertexCount);
    ForEachIndex(vertexCount, [&](std::size_t v) {
        float sum = 0.0f;
        for (std::uint32_t i = m_ringStart[v]; i < m_ringStart[v + 1]; ++i) {
            const std::uint32_t w = m_ring[i];
            const float dx = p[3 * w] - p[3 * v], dy = p[3 * w + 1] - p[3 * v + 1], dz = p[3 * w + 2] - p[3 * v + 2];
            sum += std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        const std::uint32_t n = m_ringStart[v + 1] - m_ringStart[v];
        // A vertex with no neighbours gets a zero cap; Step leaves such vertices in place anyway.
        m_localEdge[v] = n ? sum / float(n) : 0.0f;
    });
}

void OhtakeMeshOptimizer::ChordValues(ScalarField& field)
{
    constexpr std::int64_t kBatch = 256;
    // Values are read 256 vertices per ValueBatch call.
    ParallelFor(0, std::int64_t(m_old.size()), kBatch, [&](std::int64_t v0, std::int64_t v1, int) {
        field.ValueBatch(m_old.data() + v0, m_value.data() + v0, std::size_t(v1 - v0));
        for (std::int64_t v = v0; v < v1; ++v)
            m_movable[v] = m_movable[v] && Finite(m_old[v]) && std::isfinite(m_value[v]);
    });
}

void OhtakeMeshOptimizer::FieldNormals(ScalarField& field)
{
    const float minGradient2 = m_options.minGradient * m_options.minGradient;
    // Face normals from an earlier step no longer apply; the N block sets the flag again if it
    // runs.
    m_faceNormalsCurrent = false;
    ForEachIndex(m_old.size(), [&](std::size_t v) {
        float gx, gy, gz, f = 0.0f;
        field.Gradient(m_old[v].X(), m_old[v].Y(), m_old[v].Z(), gx, gy, gz, &f);
        m_gradient[v] = Wml::Vector3f(gx, gy, gz);
        m_value[v] = f;
        const float g2 = m_gradient[v].SquaredLength();
        // The g2 test also rejects gradients whose components are finite but whose squared length
        // overflows.
        m_movable[v] = Finite(m_old[v]) && Finite(m_gradient[v]) && std::isfinite(f) && g2 >= minGradient2 &&
                       std::isfinite(g2);
        // The normal points against the gradient, the same convention as the N block's face
        // normals.
        m_normal[v] = m_movable[v] ? m_gradient[v] / -std::sqrt(g2) : Wml::Vector3f::ZERO;
    });
}

void OhtakeMeshOptimizer::MeshNormals()
{
    const std::size_t faceCount = m_mesh.GetNumTriangles();
    const std::uint32_t* tri = m_mesh.GetIndexPointer();
    m_faceNormal.resize(faceCount);
    m_faceValid.resize(faceCount);
    m_faceArea.resize(faceCount);
    ForEachIndex(faceCount, [&](std::size_t t) {
        const Wml::Vector3f& a = m_old[tri[3 * t]];
        const Wml::Vector3f n = (m_old[tri[3 * t + 1]] - a).Cross(m_old[tri[3 * t + 2]] - a);
        // The unnormalised cross product has length twice the face area, so the vertex sums below
        // are area-weighted.
        m_faceArea[t] = n;
        const float length = n.Length();
        // Zero-area faces have no normal and give no reference in KeepFacesUnflipped.
        m_faceValid[t] = length > 0.0f && std::isfinite(length);
        m_faceNormal[t] = m_faceValid[t] ? n / length : Wml::Vector3f::ZERO;
    });
    // Each vertex sums its faces' area vectors in ascending face order.
    ForEachIndex(m_old.size(), [&](std::size_t v) {
        Wml::Vector3f sum = Wml::Vector3f::ZERO;
        for (std::uint32_t i = m_faceStart[v]; i < m_faceStart[v + 1]; ++i) sum += m_faceArea[m_faces[i]];
        const float length = sum.Length();
        // A vertex whose face vectors cancel has no normal and does not move.
        m_movable[v] = Finite(m_old[v]) && length > 0.0f && std::isfinite(length);
        m_normal[v] = m_movable[v] ? sum / length : Wml::Vector3f::ZERO;
    });
    m_faceNormalsCurrent = true;
}

void OhtakeMeshOptimizer::Step(ScalarField& field, unsigned terms, bool first)
{
    const std::size_t vertexCount = m_mesh.GetNumVertices();
    const std::size_t faceCount = m_mesh.GetNumTriangles();
    const std::uint32_t* tri = m_mesh.GetIndexPointer();
    float* positions = m_mesh.GetVertexPointer();
    const float minGradient2 = m_options.minGradient * m_options.minGradient;

    m_old.resize(vertexCount);
    m_new.resize(vertexCount);
    m_gradient.resize(vertexCount);
    m_normal.resize(vertexCount);
    m_value.resize(vertexCount);
    m_movable.resize(vertexCount);
    ForEachIndex(vertexCount,
                 [&](std::size_t v) { m_old[v] = Wml::Vector3f(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]); });
    // R alone uses the mesh's own normals and never evaluates the field. Z alone uses chord values
    // after its first step. Every other combination evaluates gradients at each step, so R mixed
    // with other terms slides along field normals.
    if (terms == kR)
        MeshNormals();
    else if (terms == kZ && !first)
        ChordValues(field);
    else
        FieldNormals(field);

    // N: per face the point of the surface nearest its centroid (one Newton step) and the
    // field's outward normal there; vertices move toward the faces' tangent planes.
    if (terms & kN) {
        // m_faceNormal now holds field normals at the face centroids. Faces marked invalid keep
        // stale entries, which KeepFacesUnflipped ignores through m_faceValid.
        m_faceNormalsCurrent = true;
        m_faceTarget.resize(faceCount);
        m_faceNormal.resize(faceCount);
        m_faceValid.resize(faceCount);
        ForEachIndex(faceCount, [&](std::size_t t) {
            const Wml::Vector3f c = (m_old[tri[3 * t]] + m_old[tri[3 * t + 1]] + m_old[tri[3 * t + 2]]) / 3.0f;
            float gx, gy, gz, f = 0.0f;
            field.Gradient(c.X(), c.Y(), c.Z(), gx, gy, gz, &f);
            const Wml::Vector3f g(gx, gy, gz);
            const float g2 = g.SquaredLength();
            m_faceValid[t] = Finite(c) && Finite(g) && std::isfinite(f) && g2 >= minGradient2 && std::isfinite(g2);
            if (!m_faceValid[t]) return;
            // One Newton step from the centroid along the gradient. With f = 0.2, iso 0 and g =
            // (2,0,0) the target is c + (2,0,0)·(−0.2/4) = c − (0.1,0,0).
            m_faceTarget[t] = c + g * ((m_iso - f) / g2);
            m_faceNormal[t] = g / -std::sqrt(g2);
        });
    }

    ForEachIndex(vertexCount, [&](std::size_t v) {
        m_new[v] = m_old[v];
        const std::uint32_t ringBegin = m_ringStart[v], ringEnd = m_ringStart[v + 1];
        // A vertex that can't move, or that has no neighbours, keeps its old position in m_new.
        if (!m_movable[v] || ringBegin == ringEnd) return;
        const Wml::Vector3f& p = m_old[v];
        const Wml::Vector3f& normal = m_normal[v];

        Wml::Vector3f move = Wml::Vector3f::ZERO;
        if (terms & kR) {
            Wml::Vector3f centroid = Wml::Vector3f::ZERO;
            for (std::uint32_t i = ringBegin; i < ringEnd; ++i) centroid += m_old[m_ring[i]];
            centroid /= float(ringEnd - ringBegin);
            Wml::Vector3f t = centroid - p;
            // Removing the component along the unit normal keeps the R move tangential.
            t -= normal * t.Dot(normal);
            // On a crease (with N on) the faces around the vertex see other field normals:
            // evening out then only slides along the crease, so it does not round it off.
            if (terms & kN) {
                Wml::Vector3f across = Wml::Vector3f::ZERO;
                // Starting at creaseCosine means only faces whose normal deviates more than the
                // threshold count, and the one that deviates most wins. With 0.9, a face at cosine
                // 0.5 gives across = faceNormal − normal·0.5.
                float widest = m_options.creaseCosine;
                for (std::uint32_t i = m_faceStart[v]; i < m_faceStart[v + 1]; ++i) {
                    const std::uint32_t f = m_faces[i];
                    if (!m_faceValid[f]) continue;
                    const float c = m_faceNormal[f].Dot(normal);
                    if (c < widest) {
                        widest = c;
                        across = m_faceNormal[f] - normal * c;
                    }
                }
                const float acrossLength = across.Length();
                if (acrossLength > 0.0f) {
                    across /= acrossLength;
                    // Removes the part of t that crosses the crease.
                    t -= across * t.Dot(across);
                }
            }
            move += t * m_options.rWeight;
        }
        if (terms & kZ) {
            const Wml::Vector3f& g = m_gradient[v];
            // A Newton step along the gradient. With value 0.3, iso 0, g = (0,0,3) and zWeight 1,
            // the move is (0,0,3)·(−0.3/9) = (0,0,−0.1).
            move += g * (m_options.zWeight * (m_iso - m_value[v]) / g.SquaredLength());
        }
        if (terms & kN) {
            Wml::Vector3f sum = Wml::Vector3f::ZERO;
            float weights = 0.0f;
            for (std::uint32_t i = m_faceStart[v]; i < m_faceStart[v + 1]; ++i) {
                const std::uint32_t t = m_faces[i];
                if (!m_faceValid[t]) continue;
                const Wml::Vector3f& n = m_faceNormal[t];
                const Wml::Vector3f a = m_old[tri[3 * t]], b = m_old[tri[3 * t + 1]], c = m_old[tri[3 * t + 2]];
                const float area = 0.5f * (b - a).Cross(c - a).Length();
                // Each face pulls the vertex along its normal by the distance from p to the plane
                // through the face's target, weighted by the face's area.
                sum += n * ((m_faceTarget[t] - p).Dot(n) * area);
                weights += area;
            }
            // With no valid incident face the N term adds nothing.
            if (weights > 0.0f) move += sum * (m_options.nWeight / weights);
        }
        const float length = move.Length();
        const float cap = m_options.maxMoveFraction * m_localEdge[v];
        // A non-finite move leaves the vertex in place. Otherwise the cap scales the move down:
        // with maxMoveFraction 0.3 and a mean edge of 2, a move of length 1.2 is halved to 0.6.
        if (!std::isfinite(length)) return;
        if (length > cap) move *= cap / length;
        m_new[v] = p + move;
    });

    // Reverts before the write-back, so the mesh only ever receives positions that have passed the
    // turn test.
    KeepFacesUnflipped();
    // Only positions are written; the mesh's vertex normals are left unchanged.
    ForEachIndex(vertexCount, [&](std::size_t v) {
        positions[3 * v] = m_new[v].X();
        positions[3 * v + 1] = m_new[v].Y();
        positions[3 * v + 2] = m_new[v].Z();
    });
}

void OhtakeMeshOptimizer::KeepFacesUnflipped()
{
    const std::size_t faceCount = m_mesh.GetNumTriangles();
    const std::uint32_t* tri = m_mesh.GetIndexPointer();
    // Field or mesh face normals are used only if this step produced them. Otherwise the sum of
    // the vertex normals serves; it need not be unit length, since only the sign of a dot product
    // is used.
    const bool faceNormals = m_faceValid.size() == faceCount && m_faceNormalsCurrent;
    auto reference = [&](std::size_t t) {
        if (faceNormals && m_faceValid[t]) return m_faceNormal[t];
        return m_normal[tri[3 * t]] + m_normal[tri[3 * t + 1]] + m_normal[tri[3 * t + 2]];
    };
    auto facing = [&](const std::vector<Wml::Vector3f>& p, std::size_t t, const Wml::Vector3f& n) {
        const Wml::Vector3f& a = p[tri[3 * t]];
        // Positive when the triangle's winding agrees with n.
        return (p[tri[3 * t + 1]] - a).Cross(p[tri[3 * t + 2]] - a).Dot(n);
    };
    auto turned = [&](std::size_t t) {
        const std::uint32_t* v = tri + 3 * t;
        // Faces none of whose vertices moved cannot have turned.
        if (m_new[v[0]] == m_old[v[0]] && m_new[v[1]] == m_old[v[1]] && m_new[v[2]] == m_old[v[2]]) return false;
        const Wml::Vector3f n = reference(t);
        // Only faces that faced n before and no longer do count; faces already facing away are
        // left alone.
        return facing(m_new, t, n) <= 0.0f && facing(m_old, t, n) > 0.0f;
    };
    // Each pass goes through the faces in order and holds back the vertices of every face that
    // is turned, so the loop ends; what is held back depends only on the previous positions.
    // The faces are tested on the pool first; the ordered pass tests again only the faces that
    // a vertex held back earlier in the pass belongs to.
    m_faceTurned.resize(faceCount);
    // m_heldBack marks vertices reset during the current pass. m_heldList records them so that the
    // marks can be cleared in time proportional to their number.
    m_heldBack.assign(m_new.size(), 0);
    std::vector<std::uint32_t>& held = m_heldList;
    bool changed = true;
    while (changed) {
        changed = false;
        // Tests against m_new as the pass starts; resets made later in the pass make these results
        // stale for the faces they touch.
        ForEachIndex(faceCount, [&](std::size_t t) { m_faceTurned[t] = turned(t); });
        held.clear();
        for (std::size_t t = 0; t < faceCount; ++t) {
            const std::uint32_t* v = tri + 3 * t;
            const bool touched = m_heldBack[v[0]] || m_heldBack[v[1]] || m_heldBack[v[2]];
            if (!(touched ? turned(t) : m_faceTurned[t])) continue;
            for (int k = 0; k < 3; ++k) {
                // The whole face goes back to its previous positions; once all three corners are
                // back, the face no longer counts as turned.
                m_new[v[k]] = m_old[v[k]];
                if (!m_heldBack[v[k]]) held.push_back(v[k]);
                m_heldBack[v[k]] = 1;
            }
            changed = true;
        }
        // Marks apply within one pass only.
        for (std::uint32_t v : held) m_heldBack[v] = 0;
    }
}

}  // namespace vrkimplicit
