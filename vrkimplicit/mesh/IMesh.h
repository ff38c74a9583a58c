// Output interface shared by the library's meshes: what polygonizers write into and what the
// exporters read from. Vertices carry a position and a unit normal; triangles are counter-
// clockwise seen from outside (the normal side).
#pragma once
#include <cstdint>

#include "wml/Vector3.h"

namespace vrkimplicit {

// File formats of IMesh::write and IMesh::read.
enum FileFormat : int {
    FileFormat_OBJ = 0,       // Wavefront OBJ: v, vn and f lines, 1-based indices
    FileFormat_MeshLite = 1,  // the library's own ".m" text format (see MeshFile.cpp)
};

class IMesh {
public:
    virtual ~IMesh() = default;

    virtual void Clear() = 0;
    virtual unsigned int GetNumVertices() const = 0;
    virtual unsigned int GetNumTriangles() const = 0;

    // Appending returns the new element's index.
    virtual unsigned int AppendVertex(const Wml::Vector3f& position, const Wml::Vector3f& normal) = 0;
    virtual unsigned int AppendTriangle(unsigned int a, unsigned int b, unsigned int c) = 0;
    // Replaces the whole mesh in one go (positions and normals: 3 floats per vertex, normals may
    // be null; triangles: 3 indices each). Indices must be below vertexCount.
    virtual void SetGeometry(const float* positions, const float* normals, unsigned int vertexCount,
                             const std::uint32_t* triangles, unsigned int triangleCount);

    // Indices are unchecked, as for every accessor of the library's meshes.
    virtual void GetVertex(unsigned int i, Wml::Vector3f& position, Wml::Vector3f* normal = nullptr) const = 0;
    virtual void GetTriangle(unsigned int t, unsigned int& a, unsigned int& b, unsigned int& c) const = 0;

    // True when the file was written completely.
    bool write(const char* path, FileFormat format) const;
    bool write(const char* path, int format) const { return write(path, static_cast<FileFormat>(format)); }
    // Reads a mesh written by `write` (or any OBJ with v/vn/f lines). On a missing or malformed
    // file it returns false and leaves the mesh as it was.
    bool read(const char* path, FileFormat format);
};

}  // namespace vrkimplicit
