/*
 * Stores a triangle mesh as parallel flat float and index arrays, three floats per position and
 * normal, four per colour, two per texture coordinate and three indices per triangle, so a
 * renderer can hand them straight to OpenGL. Every vertex operation touches all four per-vertex
 * arrays at the same index, which keeps their lengths in step. Per-triangle texture coordinates,
 * six floats each, are sized only while m_hasTriTexCoords is set, and AppendTriangle, SetGeometry,
 * Resize and EnableTriangleTextureCoords each keep that array at six times the triangle count.
 */
#include "vrkimplicit/mesh/TriangleMesh.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/parallel/ThreadPool.h"

namespace vrkimplicit {

void TriangleMesh::Clear()
{
    m_positions.clear();
    m_normals.clear();
    m_colors.clear();
    m_texCoords.clear();
    m_triangles.clear();
    m_triTexCoords.clear();
}

unsigned int TriangleMesh::AppendVertex(const Wml::Vector3f& p, const Wml::Vector3f& n)
{
    // The new index is the vertex count before the append; colour starts white and texture
    // coordinates at zero so the per-vertex arrays stay the same length.
    unsigned int i = GetNumVertices();
    m_positions.insert(m_positions.end(), {p[0], p[1], p[2]});
    m_normals.insert(m_normals.end(), {n[0], n[1], n[2]});
    m_colors.insert(m_colors.end(), {1.0f, 1.0f, 1.0f, 1.0f});
    m_texCoords.insert(m_texCoords.end(), {0.0f, 0.0f});
    return i;
}

unsigned int TriangleMesh::AppendTriangle(unsigned int a, unsigned int b, unsigned int c)
{
    unsigned int t = GetNumTriangles();
    m_triangles.insert(m_triangles.end(), {a, b, c});
    // Six zeros keep the per-triangle texture array in step with the triangle array while that
    // option is on.
    if (m_hasTriTexCoords) m_triTexCoords.resize(m_triTexCoords.size() + 6, 0.0f);
    return t;
}

void TriangleMesh::SetGeometry(const float* positions, const float* normals, unsigned int vertexCount,
                               const std::uint32_t* triangles, unsigned int triangleCount)
{
    // positions must hold 3 * vertexCount floats and triangles 3 * triangleCount indices; nothing
    // here checks the counts or that indices are below vertexCount.
    m_positions.assign(positions, positions + 3 * std::size_t(vertexCount));
    // A null normals pointer gives zero normals, to be filled later by one of the ComputeNormals
    // methods.
    if (normals)
        m_normals.assign(normals, normals + 3 * std::size_t(vertexCount));
    else
        m_normals.assign(3 * std::size_t(vertexCount), 0.0f);
    m_colors.assign(4 * std::size_t(vertexCount), 1.0f);
    m_texCoords.assign(2 * std::size_t(vertexCount), 0.0f);
    m_triangles.assign(triangles, triangles + 3 * std::size_t(triangleCount));
    if (m_hasTriTexCoords) m_triTexCoords.assign(6 * std::size_t(triangleCount), 0.0f);
    else m_triTexCoords.clear();
}

void TriangleMesh::Resize(unsigned int vertexCount, unsigned int triangleCount)
{
    // resize keeps the first entries of positions, normals and triangles, while colours and
    // texture coordinates are overwritten with white and zero by assign.
    m_positions.resize(3 * std::size_t(vertexCount));
    m_normals.resize(3 * std::size_t(vertexCount));
    m_colors.assign(4 * std::size_t(vertexCount), 1.0f);
    m_texCoords.assign(2 * std::size_t(vertexCount), 0.0f);
    m_triangles.resize(3 * std::size_t(triangleCount));
    if (m_hasTriTexCoords) m_triTexCoords.assign(6 * std::size_t(triangleCount), 0.0f);
}

void TriangleMesh::GetVertex(unsigned int i, Wml::Vector3f& p, Wml::Vector3f* n) const
{
    // No bounds check: i must be below GetNumVertices().
    p = Wml::Vector3f(&m_positions[3 * std::size_t(i)]);
    if (n) *n = Wml::Vector3f(&m_normals[3 * std::size_t(i)]);
}

void TriangleMesh::GetTriangle(unsigned int t, unsigned int& a, unsigned int& b, unsigned int& c) const
{
    const std::uint32_t* v = &m_triangles[3 * std::size_t(t)];
    a = v[0];
    b = v[1];
    c = v[2];
}

void TriangleMesh::SetVertex(unsigned int i, const Wml::Vector3f& p)
{
    const float* q = p;
    std::copy(q, q + 3, &m_positions[3 * std::size_t(i)]);
}

void TriangleMesh::SetNormal(unsigned int i, const Wml::Vector3f& n)
{
    const float* q = n;
    std::copy(q, q + 3, &m_normals[3 * std::size_t(i)]);
}

void TriangleMesh::GetNormal(unsigned int i, Wml::Vector3f& n) const { n = Wml::Vector3f(&m_normals[3 * std::size_t(i)]); }

void TriangleMesh::SetColor(unsigned int i, const Wml::ColorRGBA& c)
{
    // The colour is copied one channel at a time into the four floats of vertex i.
    for (int k = 0; k < 4; ++k) m_colors[4 * std::size_t(i) + k] = c[k];
}

Wml::ColorRGBA TriangleMesh::GetColor(unsigned int i) const
{
    const float* c = &m_colors[4 * std::size_t(i)];
    return {c[0], c[1], c[2], c[3]};
}

void TriangleMesh::SetAllColors(const Wml::ColorRGBA& c)
{
    // Steps four floats at a time, so every vertex gets the same colour.
    for (std::size_t i = 0; i < m_colors.size(); i += 4)
        for (int k = 0; k < 4; ++k) m_colors[i + k] = c[k];
}

void TriangleMesh::SetTextureCoords(unsigned int i, float u, float v)
{
    m_texCoords[2 * std::size_t(i)] = u;
    m_texCoords[2 * std::size_t(i) + 1] = v;
}

void TriangleMesh::GetTextureCoords(unsigned int i, float& u, float& v) const
{
    u = m_texCoords[2 * std::size_t(i)];
    v = m_texCoords[2 * std::size_t(i) + 1];
}

void TriangleMesh::SetTriangle(unsigned int t, unsigned int a, unsigned int b, unsigned int c)
{
    std::uint32_t* v = &m_triangles[3 * std::size_t(t)];
    v[0] = a;
    v[1] = b;
    v[2] = c;
}

void TriangleMesh::EnableTriangleTextureCoords(bool enable)
{
    m_hasTriTexCoords = enable;
    // Enabling always reallocates and zeroes, dropping any coordinates set before.
    if (enable) m_triTexCoords.assign(6 * std::size_t(GetNumTriangles()), 0.0f);
    else m_triTexCoords.clear();
}

void TriangleMesh::SetTriangleTextureCoords(unsigned int t, const float uv[6])
{
    // Silently ignored while per-triangle coordinates are off, because the array is then empty.
    if (!m_hasTriTexCoords) return;
    std::copy(uv, uv + 6, &m_triTexCoords[6 * std::size_t(t)]);
}

float TriangleMesh::GetMaxEdgeLength() const
{
    float best = 0.0f;
    const std::size_t n = m_triangles.size();
    // Squared lengths are compared and a single sqrt is taken at the end; an edge from (0,0,0) to
    // (3,4,0) gives 25 and then 5. Shared edges are visited twice, which does not change a
    // maximum.
    for (std::size_t t = 0; t < n; t += 3) {
        for (int e = 0; e < 3; ++e) {
            const float* a = &m_positions[3 * std::size_t(m_triangles[t + e])];
            const float* b = &m_positions[3 * std::size_t(m_triangles[t + (e + 1) % 3])];
            float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
            best = std::max(best, dx * dx + dy * dy + dz * dz);
        }
    }
    return std::sqrt(best);
}

void TriangleMesh::GetBounds(Wml::AxisAlignedBox3f& box) const
{
    // With no vertices the box stays empty.
    box.MakeEmpty();
    for (std::size_t i = 0; i < m_positions.size(); i += 3) box.Union(Wml::Vector3f(&m_positions[i]));
}

void TriangleMesh::ComputeNormalsFromField(ScalarField& field)
{
    // One vertex per index on the thread pool: the same normals for any thread count.
    ParallelFor(0, std::int64_t(m_positions.size() / 3), 1024, [&](std::int64_t v0, std::int64_t v1, int) {
        // Each chunk writes only the normals of its own vertices, so chunks never touch the same
        // entries.
        for (std::size_t i = 3 * std::size_t(v0); i < 3 * std::size_t(v1); i += 3) {
            float gx, gy, gz;
            field.Gradient(m_positions[i], m_positions[i + 1], m_positions[i + 2], gx, gy, gz);
            Wml::Vector3f n(-gx, -gy, -gz);
            // When Normalize reports zero length the vertex keeps its previous normal.
            if (n.Normalize() > 0.0f) std::copy(&n[0], &n[0] + 3, &m_normals[i]);
        }
    });
}

void TriangleMesh::ComputeNormalsFromTriangles()
{
    // Normals are accumulated below, so they must start at zero.
    std::fill(m_normals.begin(), m_normals.end(), 0.0f);
    for (std::size_t t = 0; t < m_triangles.size(); t += 3) {
        const std::uint32_t* v = &m_triangles[t];
        Wml::Vector3f a(&m_positions[3 * std::size_t(v[0])]), b(&m_positions[3 * std::size_t(v[1])]),
            c(&m_positions[3 * std::size_t(v[2])]);
        // The cross product's length is twice the triangle area, so larger triangles weigh more,
        // and its direction follows the winding a, b, c.
        Wml::Vector3f n = (b - a).Cross(c - a);
        for (int k = 0; k < 3; ++k)
            for (int d = 0; d < 3; ++d) m_normals[3 * std::size_t(v[k]) + d] += n[d];
    }
    // Every summed normal is normalized in place, including vertices used by no triangle.
    for (std::size_t i = 0; i < m_normals.size(); i += 3) {
        Wml::Vector3f n(&m_normals[i]);
        n.Normalize();
        std::copy(&n[0], &n[0] + 3, &m_normals[i]);
    }
}

}  // namespace vrkimplicit
