// Readers for binary STL and PLY written from the file formats' own descriptions, so that the
// program's writers are checked against something other than themselves.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vrkimplicit {
class IMesh;
}

namespace batchtest {

struct SimpleMesh {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;  // PLY: per vertex; STL: per triangle
    std::vector<std::array<std::uint8_t, 4>> colours;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

// STL: three fresh vertices per triangle. False on any size or count mismatch.
bool ReadBinarySTL(const std::string& bytes, SimpleMesh& mesh, std::string* header = nullptr);
// PLY "binary_little_endian 1.0" with float vertex properties (x y z, nx ny nz), optional uchar
// colour properties and a face list of uchar count and uint/int indices.
bool ReadBinaryPLY(const std::string& bytes, SimpleMesh& mesh);
SimpleMesh FromMesh(const vrkimplicit::IMesh& mesh);

// Vertices with the same position merged.
SimpleMesh WeldByPosition(const SimpleMesh& mesh);
// Every edge used by exactly two triangles, once in each direction.
bool ClosedAndOriented(const SimpleMesh& mesh);
double SignedVolume(const SimpleMesh& mesh);

}  // namespace batchtest
