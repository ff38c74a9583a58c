// Triangle mesh kept as the flat arrays the renderer hands to OpenGL: per vertex a position,
// a normal, an RGBA colour and a texture coordinate; per triangle three indices and, when
// enabled, three texture coordinates of its own (patches that are cut apart in texture space).
#pragma once
#include <cstdint>
#include <vector>

#include "vrkimplicit/mesh/IMesh.h"
#include "wml/AxisAlignedBox3.h"
#include "wml/ColorRGBA.h"

namespace vrkimplicit {

class ScalarField;

class TriangleMesh : public IMesh {
public:
    TriangleMesh() = default;

    // IMesh
    void Clear() override;
    unsigned int GetNumVertices() const override { return static_cast<unsigned int>(m_positions.size() / 3); }
    unsigned int GetNumTriangles() const override { return static_cast<unsigned int>(m_triangles.size() / 3); }
    unsigned int AppendVertex(const Wml::Vector3f& position, const Wml::Vector3f& normal) override;
    unsigned int AppendTriangle(unsigned int a, unsigned int b, unsigned int c) override;
    void SetGeometry(const float* positions, const float* normals, unsigned int vertexCount,
                     const std::uint32_t* triangles, unsigned int triangleCount) override;
    void GetVertex(unsigned int i, Wml::Vector3f& position, Wml::Vector3f* normal = nullptr) const override;
    void GetTriangle(unsigned int t, unsigned int& a, unsigned int& b, unsigned int& c) const override;

    // Flat arrays for glVertexPointer & co. Null when the mesh is empty.
    float* GetVertexPointer() { return m_positions.empty() ? nullptr : m_positions.data(); }
    const float* GetVertexPointer() const { return m_positions.empty() ? nullptr : m_positions.data(); }
    float* GetNormalPointer() { return m_normals.empty() ? nullptr : m_normals.data(); }
    const float* GetNormalPointer() const { return m_normals.empty() ? nullptr : m_normals.data(); }
    // RGBA, 4 floats per vertex; new vertices are white.
    float* GetColorPointer() { return m_colors.empty() ? nullptr : m_colors.data(); }
    const float* GetColorPointer() const { return m_colors.empty() ? nullptr : m_colors.data(); }
    // 2 floats per vertex.
    float* GetTextureCoordsPointer() { return m_texCoords.empty() ? nullptr : m_texCoords.data(); }
    const float* GetTextureCoordsPointer() const { return m_texCoords.empty() ? nullptr : m_texCoords.data(); }
    // 6 floats per triangle (u, v of its three corners); null unless enabled.
    float* GetTriTexCoordPointer() { return m_triTexCoords.empty() ? nullptr : m_triTexCoords.data(); }
    const float* GetTriTexCoordPointer() const { return m_triTexCoords.empty() ? nullptr : m_triTexCoords.data(); }
    bool HasTriangleTextureCoords() const { return m_hasTriTexCoords; }
    // 3 indices per triangle, for glDrawElements(GL_TRIANGLES, 3 * n, GL_UNSIGNED_INT, ...).
    std::uint32_t* GetIndexPointer() { return m_triangles.empty() ? nullptr : m_triangles.data(); }
    const std::uint32_t* GetIndexPointer() const { return m_triangles.empty() ? nullptr : m_triangles.data(); }

    // Sizing for writers that fill every position, normal and triangle right after through the
    // pointers (colours reset to white, texture coordinates to 0).
    void Resize(unsigned int vertexCount, unsigned int triangleCount);
    void SetVertex(unsigned int i, const Wml::Vector3f& position);
    void SetNormal(unsigned int i, const Wml::Vector3f& normal);
    void GetNormal(unsigned int i, Wml::Vector3f& normal) const;
    void SetColor(unsigned int i, const Wml::ColorRGBA& color);
    Wml::ColorRGBA GetColor(unsigned int i) const;
    void SetAllColors(const Wml::ColorRGBA& color);
    void SetTextureCoords(unsigned int i, float u, float v);
    void GetTextureCoords(unsigned int i, float& u, float& v) const;
    void SetTriangle(unsigned int t, unsigned int a, unsigned int b, unsigned int c);
    // Switching per-triangle texture coordinates on allocates them (zero); off drops them.
    void EnableTriangleTextureCoords(bool enable);
    void SetTriangleTextureCoords(unsigned int t, const float uv[6]);

    // Longest triangle edge (0 for an empty mesh).
    float GetMaxEdgeLength() const;
    void GetBounds(Wml::AxisAlignedBox3f& box) const;
    // Unit normals from the field: minus the gradient (the field grows inwards). Vertices are
    // worked on the thread pool, so the field must allow concurrent Gradient calls.
    void ComputeNormalsFromField(ScalarField& field);
    // Area-weighted normals from the triangles (for meshes that did not come from a field).
    void ComputeNormalsFromTriangles();

private:
    std::vector<float> m_positions;
    std::vector<float> m_normals;
    std::vector<float> m_colors;
    std::vector<float> m_texCoords;
    std::vector<std::uint32_t> m_triangles;
    std::vector<float> m_triTexCoords;
    bool m_hasTriTexCoords = false;
};

}  // namespace vrkimplicit
