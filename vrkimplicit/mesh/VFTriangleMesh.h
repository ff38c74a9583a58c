// Vertex/face mesh with adjacency: vertices (position, normal, colour) and faces (three vertex
// indices, counter-clockwise from outside). Adjacency is built on first use after an edit and
// kept until the next edit, so writers pay nothing for it.
#pragma once
#include <cstdint>
#include <vector>

#include "vrkimplicit/mesh/IMesh.h"
#include "wml/ColorRGBA.h"

namespace vrkimplicit {

class VFTriangleMesh : public IMesh {
public:
    static constexpr unsigned int kInvalid = 0xFFFFFFFFu;

    struct Vertex {
        Wml::Vector3f position;
        Wml::Vector3f normal;
        Wml::ColorRGBA color{1.0f, 1.0f, 1.0f, 1.0f};
    };
    struct Face {
        unsigned int v[3];
    };

    VFTriangleMesh() = default;
    VFTriangleMesh(const VFTriangleMesh& o);
    VFTriangleMesh& operator=(const VFTriangleMesh& o);

    // IMesh
    void Clear() override;
    unsigned int GetNumVertices() const override { return static_cast<unsigned int>(m_vertices.size()); }
    unsigned int GetNumTriangles() const override { return static_cast<unsigned int>(m_faces.size()); }
    unsigned int AppendVertex(const Wml::Vector3f& position, const Wml::Vector3f& normal) override;
    unsigned int AppendTriangle(unsigned int a, unsigned int b, unsigned int c) override;
    void SetGeometry(const float* positions, const float* normals, unsigned int vertexCount,
                     const std::uint32_t* triangles, unsigned int triangleCount) override;
    void GetVertex(unsigned int i, Wml::Vector3f& position, Wml::Vector3f* normal = nullptr) const override;
    void GetTriangle(unsigned int t, unsigned int& a, unsigned int& b, unsigned int& c) const override;

    // Sizing for writers that fill every vertex and face right after (colours reset to white).
    void Resize(unsigned int vertexCount, unsigned int triangleCount);
    // Sizing for writers that rewrite only some entries: existing ones are kept, new ones white.
    void ResizeKeeping(unsigned int vertexCount, unsigned int triangleCount);
    // Raw arrays for such writers, valid until the next resize; writing through them is part of
    // the resize's edit (no new stamp).
    Vertex* WritableVertices() { return m_vertices.data(); }
    Face* WritableFaces() { return m_faces.data(); }
    void SetVertex(unsigned int i, const Wml::Vector3f& position, const Wml::Vector3f& normal)
    {
        m_vertices[i].position = position;
        m_vertices[i].normal = normal;
        Edited();
    }
    void SetFace(unsigned int t, unsigned int a, unsigned int b, unsigned int c)
    {
        m_faces[t] = Face{{a, b, c}};
        Edited();
    }
    // Changes with every edit through this mesh's methods and is never shared by two meshes, so
    // a writer that remembers it knows whether the mesh is still exactly what it wrote.
    std::uint64_t GetEditStamp() const { return m_stamp; }

    const Vertex& GetVertexRecord(unsigned int i) const { return m_vertices[i]; }
    const Face& GetFace(unsigned int t) const { return m_faces[t]; }
    void SetColor(unsigned int i, const Wml::ColorRGBA& c)
    {
        m_vertices[i].color = c;
        Edited();
    }
    void SetNormal(unsigned int i, const Wml::Vector3f& n)
    {
        m_vertices[i].normal = n;
        Edited();
    }
    // Turns per-vertex colours on for DrawGL (off after Clear).
    void SetUseColors(bool use)
    {
        m_useColors = use;
        Edited();
    }

    // Faces around a vertex (any order).
    void GetVertexFaces(unsigned int v, std::vector<unsigned int>& faces) const;
    // Neighbour of face t across its edge i (from v[i] to v[(i + 1) % 3]); kInvalid on a border
    // or where more than two faces share the edge.
    unsigned int GetFaceNeighbour(unsigned int t, int edge) const;
    // Edges used by only one face, and edges used by more than two.
    unsigned int CountBorderEdges() const;
    unsigned int CountNonManifoldEdges() const;

    // Draws the faces with OpenGL vertex arrays. `shaded` adds normals (and colours when in
    // use); without it only positions are sent (wireframe and cap passes).
    void DrawGL(bool shaded) const;

private:
    void BuildAdjacency() const;
    static std::uint64_t NextStamp();
    void Edited()
    {
        m_stamp = NextStamp();
        m_adjacencyValid = false;
    }

    std::vector<Vertex> m_vertices;
    std::vector<Face> m_faces;
    bool m_useColors = false;
    std::uint64_t m_stamp = NextStamp();

    // Lazily built: vertex -> faces (CSR), face -> neighbour per edge, edge statistics.
    mutable bool m_adjacencyValid = false;
    mutable std::vector<unsigned int> m_vertexFaceStart;
    mutable std::vector<unsigned int> m_vertexFaces;
    mutable std::vector<unsigned int> m_neighbours;
    mutable unsigned int m_borderEdges = 0;
    mutable unsigned int m_nonManifoldEdges = 0;
};

}  // namespace vrkimplicit
