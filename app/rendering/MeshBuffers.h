// A mesh's arrays in GL buffer objects, uploaded array by array only when marked stale: the
// geometry (positions, normals, triangles) after the surface changed, the colours after they
// were recomputed, the texture coordinates after the textures changed. Flat shading draws
// from a second set where every triangle has its own three vertices and its face normal,
// built from the same data on first use after a change. Both mesh kinds of the library are
// read: the flat arrays of TriangleMesh directly, any other IMesh vertex by vertex.
//
// The GL names belong to the context that was current at the first upload; Release frees
// them (with that context current) and the next Refresh makes new ones.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrkimplicit {
class IMesh;
}

namespace dravvel {

class MeshBuffers {
public:
    struct Needs {
        bool colours = false;
        bool texCoords = false;
        bool flat = false;
    };

    MeshBuffers() = default;
    MeshBuffers(const MeshBuffers&) = delete;
    MeshBuffers& operator=(const MeshBuffers&) = delete;

    void MarkGeometryStale() { m_geometryStale = m_flatStale = m_coloursStale = m_texStale = true; }
    void MarkColoursStale() { m_coloursStale = m_flatColoursStale = true; }
    void MarkTexCoordsStale() { m_texStale = true; }

    // Uploads the stale arrays the frame needs. A mesh whose vertex or triangle count no
    // longer matches the uploaded one counts as changed, so a missed notice never draws past
    // the end of an array.
    void Refresh(const vrkimplicit::IMesh& mesh, const Needs& needs);

    // Draws the triangles with the arrays asked for (each must have been refreshed).
    void Draw(bool normals, bool colours, bool texCoords, bool flat) const;

    unsigned GetTriangleCount() const { return m_triangles; }
    unsigned GetVertexCount() const { return m_vertices; }
    // Bytes sent to GL since this object was made.
    std::size_t GetUploadedBytes() const { return m_uploaded; }

    void Release();

private:
    enum Buffer { Positions, Normals, Colours, TexCoords, Indices, FlatPositions, FlatNormals, FlatColours, Count };
    void Upload(Buffer which, const void* data, std::size_t bytes, bool indices = false);
    void UploadGeometry(const vrkimplicit::IMesh& mesh);
    void UploadColours(const vrkimplicit::IMesh& mesh);
    void UploadTexCoords(const vrkimplicit::IMesh& mesh);
    void UploadFlat(const vrkimplicit::IMesh& mesh, bool colours);

    unsigned m_names[Count] = {};
    bool m_geometryStale = true, m_coloursStale = true, m_texStale = true, m_flatStale = true, m_flatColoursStale = true;
    unsigned m_vertices = 0, m_triangles = 0;
    std::size_t m_uploaded = 0;
    // Scratch for meshes without flat arrays and for the flat set, kept to avoid reallocating.
    std::vector<float> m_scratch;
    std::vector<std::uint32_t> m_indexScratch;
};

}  // namespace dravvel
