/*
 * Puts a mesh into GL buffer objects and draws it from them. Refresh compares vertex and triangle
 * counts, re-uploads stale geometry, and then re-uploads only the colour, texture-coordinate and
 * flat sets that are both asked for and stale. A geometry upload marks every other set stale. A
 * TriangleMesh's own arrays are sent as they are, while any other mesh is copied through scratch
 * vectors. Draw enables only the requested client arrays and disables them again, and Release
 * deletes the names so the next Refresh uploads everything anew.
 */
#include "rendering/MeshBuffers.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/mesh/VFTriangleMesh.h"

namespace dravvel {

namespace {

// Per-vertex colours of either mesh kind (4 floats each).
void GatherColours(const vrkimplicit::IMesh& mesh, std::vector<float>& out)
{
    const unsigned n = mesh.GetNumVertices();
    // Every entry starts as opaque white, and only a VFTriangleMesh overwrites it with its vertex
    // records' colours, so other mesh kinds draw white.
    out.assign(std::size_t(n) * 4, 1.0f);
    if (auto* vf = dynamic_cast<const vrkimplicit::VFTriangleMesh*>(&mesh)) {
        for (unsigned i = 0; i < n; ++i) {
            const Wml::ColorRGBA& c = vf->GetVertexRecord(i).color;
            for (int k = 0; k < 4; ++k) out[4 * std::size_t(i) + k] = c[k];
        }
    }
}

const float* ColourArray(const vrkimplicit::IMesh& mesh, std::vector<float>& scratch)
{
    // A TriangleMesh hands out its own array and scratch is left untouched; otherwise the returned
    // pointer is into scratch and stays valid only until scratch is next resized.
    if (auto* tm = dynamic_cast<const vrkimplicit::TriangleMesh*>(&mesh)) return tm->GetColorPointer();
    GatherColours(mesh, scratch);
    return scratch.data();
}

}  // namespace

void MeshBuffers::Upload(Buffer which, const void* data, std::size_t bytes, bool indices)
{
    // Each buffer kind gets its name on its first upload and keeps it; later uploads replace the
    // contents.
    if (!m_names[which]) glGenBuffers(1, &m_names[which]);
    const GLenum target = indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    glBindBuffer(target, m_names[which]);
    // A zero-byte upload passes no data. The target is unbound afterwards, so later pointers given
    // for client-side arrays are not read as offsets into this buffer.
    glBufferData(target, GLsizeiptr(bytes), bytes ? data : nullptr, GL_STATIC_DRAW);
    glBindBuffer(target, 0);
    m_uploaded += bytes;
}

void MeshBuffers::UploadGeometry(const vrkimplicit::IMesh& mesh)
{
    m_vertices = mesh.GetNumVertices();
    m_triangles = mesh.GetNumTriangles();
    // For example, 100 vertices give 100 × 3 × 4 = 1200 bytes for positions, and the same for
    // normals.
    const std::size_t v3 = std::size_t(m_vertices) * 3 * sizeof(float);
    if (auto* tm = dynamic_cast<const vrkimplicit::TriangleMesh*>(&mesh)) {
        Upload(Positions, tm->GetVertexPointer(), v3);
        Upload(Normals, tm->GetNormalPointer(), v3);
        Upload(Indices, tm->GetIndexPointer(), std::size_t(m_triangles) * 3 * sizeof(std::uint32_t), true);
    } else {
        // Positions and normals share one scratch vector: the first 3n floats are positions and
        // the next 3n are normals.
        m_scratch.resize(std::size_t(m_vertices) * 6);
        float* positions = m_scratch.data();
        float* normals = positions + std::size_t(m_vertices) * 3;
        for (unsigned i = 0; i < m_vertices; ++i) {
            Wml::Vector3f p, n;
            mesh.GetVertex(i, p, &n);
            for (int k = 0; k < 3; ++k) {
                positions[3 * std::size_t(i) + k] = p[k];
                normals[3 * std::size_t(i) + k] = n[k];
            }
        }
        Upload(Positions, positions, v3);
        Upload(Normals, normals, v3);
        m_indexScratch.resize(std::size_t(m_triangles) * 3);
        for (unsigned t = 0; t < m_triangles; ++t)
            mesh.GetTriangle(t, m_indexScratch[3 * t], m_indexScratch[3 * t + 1], m_indexScratch[3 * t + 2]);
        Upload(Indices, m_indexScratch.data(), m_indexScratch.size() * sizeof(std::uint32_t), true);
    }
    m_geometryStale = false;
}

void MeshBuffers::UploadColours(const vrkimplicit::IMesh& mesh)
{
    const float* colours = ColourArray(mesh, m_scratch);
    Upload(Colours, colours, std::size_t(m_vertices) * 4 * sizeof(float));
    m_coloursStale = false;
}

void MeshBuffers::UploadTexCoords(const vrkimplicit::IMesh& mesh)
{
    // With no TriangleMesh, or with no texture coordinates, zeros are uploaded so the buffer still
    // holds one pair per vertex.
    const auto* tm = dynamic_cast<const vrkimplicit::TriangleMesh*>(&mesh);
    const float* uv = tm ? tm->GetTextureCoordsPointer() : nullptr;
    if (!uv) {
        m_scratch.assign(std::size_t(m_vertices) * 2, 0.0f);
        uv = m_scratch.data();
    }
    Upload(TexCoords, uv, std::size_t(m_vertices) * 2 * sizeof(float));
    m_texStale = false;
}

// Every triangle its own three corners and its face normal (the normalised cross product
// of two edges; a degenerate triangle gets a zero normal rather than NaN).
void MeshBuffers::UploadFlat(const vrkimplicit::IMesh& mesh, bool colours)
{
    const std::size_t corners = std::size_t(m_triangles) * 3;
    // Positions and normals are rebuilt only after geometry changes, and rebuilding them forces
    // the flat colours to follow, which keeps the two flat sets in step.
    if (m_flatStale) {
        m_scratch.resize(corners * 6);
        float* positions = m_scratch.data();
        float* normals = positions + corners * 3;
        for (unsigned t = 0; t < m_triangles; ++t) {
            unsigned v[3];
            mesh.GetTriangle(t, v[0], v[1], v[2]);
            Wml::Vector3f p[3];
            for (int k = 0; k < 3; ++k) mesh.GetVertex(v[k], p[k]);
            // For example, with corners (0,0,0), (1,0,0) and (0,1,0) the cross product is (0,0,1),
            // whose length is 1, so the normal is +z for counter-clockwise corners.
            Wml::Vector3f n = (p[1] - p[0]).Cross(p[2] - p[0]);
            const float length = n.Length();
            n = length > 0.0f ? n / length : Wml::Vector3f(0.0f, 0.0f, 0.0f);
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c) {
                    // Corner k of triangle t goes to slot 3t+k; for example, t=2 and k=1 fill
                    // floats 21 to 23.
                    positions[(3 * std::size_t(t) + k) * 3 + c] = p[k][c];
                    normals[(3 * std::size_t(t) + k) * 3 + c] = n[c];
                }
        }
        Upload(FlatPositions, positions, corners * 3 * sizeof(float));
        Upload(FlatNormals, normals, corners * 3 * sizeof(float));
        m_flatStale = false;
        m_flatColoursStale = true;
    }
    if (colours && m_flatColoursStale) {
        // The colour source needs its own vector, because m_scratch is resized below to hold the
        // output.
        std::vector<float> perVertex;
        const float* source = ColourArray(mesh, perVertex);
        m_scratch.resize(corners * 4);
        for (unsigned t = 0; t < m_triangles; ++t) {
            unsigned v[3];
            mesh.GetTriangle(t, v[0], v[1], v[2]);
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 4; ++c)
                    m_scratch[(3 * std::size_t(t) + k) * 4 + c] = source ? source[4 * std::size_t(v[k]) + c] : 1.0f;
        }
        Upload(FlatColours, m_scratch.data(), corners * 4 * sizeof(float));
        m_flatColoursStale = false;
    }
}

void MeshBuffers::Refresh(const vrkimplicit::IMesh& mesh, const Needs& needs)
{
    // A changed vertex or triangle count forces a full upload even if nothing marked the geometry
    // stale.
    if (mesh.GetNumVertices() != m_vertices || mesh.GetNumTriangles() != m_triangles) MarkGeometryStale();
    if (m_geometryStale) {
        UploadGeometry(mesh);
        // Every derived set is indexed by the old vertices or triangles, so all of them must be
        // rebuilt.
        m_flatStale = m_coloursStale = m_flatColoursStale = m_texStale = true;
    }
    if (needs.colours && m_coloursStale) UploadColours(mesh);
    if (needs.texCoords && m_texStale) UploadTexCoords(mesh);
    // The flat set is rebuilt for new geometry, or for colours only when colours are wanted.
    if (needs.flat && (m_flatStale || (needs.colours && m_flatColoursStale))) UploadFlat(mesh, needs.colours);
}

void MeshBuffers::Draw(bool normals, bool colours, bool texCoords, bool flat) const
{
    // An empty mesh enables and binds nothing.
    if (m_triangles == 0) return;
    auto bind = [this](Buffer which) { glBindBuffer(GL_ARRAY_BUFFER, m_names[which]); };
    glEnableClientState(GL_VERTEX_ARRAY);
    bind(flat ? FlatPositions : Positions);
    // With a buffer bound, the null pointer means offset 0 into that buffer.
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    if (normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        bind(flat ? FlatNormals : Normals);
        glNormalPointer(GL_FLOAT, 0, nullptr);
    }
    if (colours) {
        glEnableClientState(GL_COLOR_ARRAY);
        bind(flat ? FlatColours : Colours);
        glColorPointer(4, GL_FLOAT, 0, nullptr);
    }
    // Texture coordinates are per vertex; the flat set has none, so a textured mesh draws smooth.
    const bool textured = texCoords && !flat;
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        bind(TexCoords);
        glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    }
    if (flat) {
        // Flat corners are stored triangle by triangle, so they are drawn in order without
        // indices.
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(m_triangles * 3));
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_names[Indices]);
        // The range tells GL that every index lies in 0 to m_vertices−1.
        glDrawRangeElements(GL_TRIANGLES, 0, m_vertices - 1, GLsizei(m_triangles * 3), GL_UNSIGNED_INT, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // Afterwards no array buffer is bound and every array enabled here is disabled again.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (colours) glDisableClientState(GL_COLOR_ARRAY);
    if (normals) glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void MeshBuffers::Release()
{
    for (unsigned& name : m_names)
        if (name) {
            glDeleteBuffers(1, &name);
            name = 0;
        }
    // Zeroing the sizes and marking the geometry stale makes the next Refresh make new names and
    // upload everything; the names deleted here belong to the current context.
    m_vertices = m_triangles = 0;
    MarkGeometryStale();
}

}  // namespace dravvel
