/*
 * Implements a vertex and face mesh whose every edit through its methods calls Edited, which draws
 * a fresh stamp from one counter shared by all meshes and marks the adjacency stale. Queries such
 * as GetVertexFaces, GetFaceNeighbour and the edge counts call BuildAdjacency, which rebuilds only
 * when stale: a compressed vertex-to-face table first, then per-edge neighbours and border and
 * non-manifold counts from it. DrawGL sends the interleaved Vertex array and the Face array
 * straight to OpenGL.
 */
#include "vrkimplicit/mesh/VFTriangleMesh.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>

namespace vrkimplicit {

std::uint64_t VFTriangleMesh::NextStamp()
{
    // One counter for the whole process makes stamps unique across meshes; relaxed order suffices
    // because only uniqueness is needed.
    static std::atomic<std::uint64_t> counter{0};
    // Adding one means the first stamp handed out is 1.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The copy gets its own stamp from the member initializer and builds its adjacency again on first
// use instead of copying it.
VFTriangleMesh::VFTriangleMesh(const VFTriangleMesh& o) : m_vertices(o.m_vertices), m_faces(o.m_faces), m_useColors(o.m_useColors) {}

VFTriangleMesh& VFTriangleMesh::operator=(const VFTriangleMesh& o)
{
    // Self-assignment is skipped so it neither copies nor takes a new stamp.
    if (this != &o) {
        m_vertices = o.m_vertices;
        m_faces = o.m_faces;
        m_useColors = o.m_useColors;
        Edited();
    }
    return *this;
}

void VFTriangleMesh::Clear()
{
    m_vertices.clear();
    m_faces.clear();
    m_useColors = false;
    Edited();
}

unsigned int VFTriangleMesh::AppendVertex(const Wml::Vector3f& p, const Wml::Vector3f& n)
{
    m_vertices.push_back(Vertex{p, n, Wml::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)});
    Edited();
    return static_cast<unsigned int>(m_vertices.size() - 1);
}

unsigned int VFTriangleMesh::AppendTriangle(unsigned int a, unsigned int b, unsigned int c)
{
    m_faces.push_back(Face{{a, b, c}});
    Edited();
    return static_cast<unsigned int>(m_faces.size() - 1);
}

void VFTriangleMesh::SetGeometry(const float* positions, const float* normals, unsigned int vertexCount,
                                 const std::uint32_t* triangles, unsigned int triangleCount)
{
    // Every face index in triangles must be below vertexCount for BuildAdjacency to stay in range.
    m_vertices.resize(vertexCount);
    for (unsigned int i = 0; i < vertexCount; ++i) {
        Vertex& v = m_vertices[i];
        v.position = Wml::Vector3f(positions + 3 * std::size_t(i));
        v.normal = normals ? Wml::Vector3f(normals + 3 * std::size_t(i)) : Wml::Vector3f::ZERO;
        v.color = Wml::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    }
    m_faces.resize(triangleCount);
    for (unsigned int t = 0; t < triangleCount; ++t)
        for (int k = 0; k < 3; ++k) m_faces[t].v[k] = triangles[3 * std::size_t(t) + k];
    Edited();
}

void VFTriangleMesh::Resize(unsigned int vertexCount, unsigned int triangleCount)
{
    m_vertices.resize(vertexCount);
    // Kept vertices are also reset to white, unlike ResizeKeeping.
    for (Vertex& v : m_vertices) v.color = Wml::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    m_faces.resize(triangleCount);
    Edited();
}

void VFTriangleMesh::ResizeKeeping(unsigned int vertexCount, unsigned int triangleCount)
{
    // Vertex's colour member starts white.
    m_vertices.resize(vertexCount);
    m_faces.resize(triangleCount);
    Edited();
}

void VFTriangleMesh::GetVertex(unsigned int i, Wml::Vector3f& p, Wml::Vector3f* n) const
{
    p = m_vertices[i].position;
    if (n) *n = m_vertices[i].normal;
}

void VFTriangleMesh::GetTriangle(unsigned int t, unsigned int& a, unsigned int& b, unsigned int& c) const
{
    a = m_faces[t].v[0];
    b = m_faces[t].v[1];
    c = m_faces[t].v[2];
}

void VFTriangleMesh::BuildAdjacency() const
{
    if (m_adjacencyValid) return;
    const std::size_t nv = m_vertices.size(), nf = m_faces.size();
    // Counting sort: each vertex's face count goes into slot v + 1. For faces (0,1,2) and (2,1,3)
    // the counts are 1,2,2,1, and the prefix sums give starts 0,1,3,5,6.
    m_vertexFaceStart.assign(nv + 1, 0);
    for (const Face& f : m_faces)
        for (unsigned int v : f.v) ++m_vertexFaceStart[v + 1];
    for (std::size_t i = 0; i < nv; ++i) m_vertexFaceStart[i + 1] += m_vertexFaceStart[i];
    m_vertexFaces.resize(3 * nf);
    // A per-vertex write cursor starting at each vertex's offset.
    std::vector<unsigned int> fill(m_vertexFaceStart.begin(), m_vertexFaceStart.end() - 1);
    for (std::size_t t = 0; t < nf; ++t)
        for (unsigned int v : m_faces[t].v) m_vertexFaces[fill[v]++] = static_cast<unsigned int>(t);

    // Edge (a, b) of face t: the faces around a that also hold b are the candidates.
    m_neighbours.assign(3 * nf, kInvalid);
    m_borderEdges = 0;
    m_nonManifoldEdges = 0;
    for (std::size_t t = 0; t < nf; ++t) {
        for (int e = 0; e < 3; ++e) {
            unsigned int a = m_faces[t].v[e], b = m_faces[t].v[(e + 1) % 3];
            // lowest starts at t so a face that is itself the lowest holder of the edge counts it.
            unsigned int found = kInvalid, count = 0, lowest = static_cast<unsigned int>(t);
            for (unsigned int k = m_vertexFaceStart[a]; k < m_vertexFaceStart[a + 1]; ++k) {
                unsigned int o = m_vertexFaces[k];
                if (o == t) continue;
                const Face& f = m_faces[o];
                // Any other face holding both a and b counts, whatever its winding.
                if (f.v[0] == b || f.v[1] == b || f.v[2] == b) {
                    found = o;
                    ++count;
                    lowest = std::min(lowest, o);
                }
            }
            // A neighbour is stored only when exactly one other face shares the edge.
            if (count == 1) m_neighbours[3 * t + e] = found;
            // Count each edge once: from the lowest-numbered face that holds it.
            if (count == 0) ++m_borderEdges;
            else if (count > 1 && lowest == t) ++m_nonManifoldEdges;
        }
    }
    // Set last, so an early return on the next call sees a finished table.
    m_adjacencyValid = true;
}

void VFTriangleMesh::GetVertexFaces(unsigned int v, std::vector<unsigned int>& faces) const
{
    BuildAdjacency();
    faces.assign(m_vertexFaces.begin() + m_vertexFaceStart[v], m_vertexFaces.begin() + m_vertexFaceStart[v + 1]);
}

unsigned int VFTriangleMesh::GetFaceNeighbour(unsigned int t, int edge) const
{
    BuildAdjacency();
    return m_neighbours[3 * std::size_t(t) + edge];
}

unsigned int VFTriangleMesh::CountBorderEdges() const
{
    BuildAdjacency();
    return m_borderEdges;
}

unsigned int VFTriangleMesh::CountNonManifoldEdges() const
{
    BuildAdjacency();
    return m_nonManifoldEdges;
}

void VFTriangleMesh::DrawGL(bool shaded) const
{
    // Returning on no faces also keeps m_vertices[0] from being read on an empty mesh.
    if (m_faces.empty()) return;
    // Saves the client array states so those enabled below are restored by glPopClientAttrib.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // The arrays are interleaved: each attribute pointer starts inside the first Vertex and steps
    // by a whole Vertex.
    const GLsizei stride = sizeof(Vertex);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, static_cast<const float*>(m_vertices[0].position));
    if (shaded) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, static_cast<const float*>(m_vertices[0].normal));
        if (m_useColors) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, stride, static_cast<const float*>(m_vertices[0].color));
        }
    }
    static_assert(sizeof(Face) == 3 * sizeof(unsigned int), "faces are drawn as a flat index array");
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(3 * m_faces.size()), GL_UNSIGNED_INT, m_faces.data());
    glPopClientAttrib();
}

}  // namespace vrkimplicit
