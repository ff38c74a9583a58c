// Mesh files for other programs: the text formats of IMesh::write and the binary formats that
// printing and other tools read.
//
// Binary STL: an 80-byte header (the given text, never starting with "solid"), a little-endian
// uint32 triangle count, then per triangle the unit face normal (from the counter-clockwise
// vertex order, so outward on an oriented closed surface; zero for a degenerate triangle), the
// three corners as float32 and a zero uint16.
// Binary PLY ("binary_little_endian 1.0"): vertices with x y z nx ny nz (float), and red green
// blue alpha (uchar) when colours are given; faces as a uchar count 3 and three uint vertex
// indices.
// Both keep 32-bit triangle counts: a mesh with more than 2^32 - 1 triangles is refused, never
// truncated. Writes replace the file only once complete.
#pragma once
#include <cstdint>
#include <string>

namespace vrkimplicit {

class IMesh;

// The numbers are the "Export Mesh" commands' format numbers.
enum class ExportFormat { OBJ = 0, MeshLite = 1, STL = 2, PLY = 3 };

// "obj", "m", "stl", "ply" (lower case).
bool ParseExportFormat(const std::string& name, ExportFormat& format);
// By the path's extension, any case: ".m" MeshLite, ".stl", ".ply", otherwise OBJ.
ExportFormat ExportFormatForPath(const std::string& path);

constexpr std::uint64_t kMaxExportTriangles = 0xFFFFFFFFull;

// `header` is the STL header's text (cut to 80 bytes). False (bytes unchanged) when the mesh
// has too many triangles.
bool EncodeBinarySTL(const IMesh& mesh, const std::string& header, std::string& bytes);
// `rgba`: four floats per vertex in [0, 1], or null for none.
bool EncodeBinaryPLY(const IMesh& mesh, const float* rgba, const std::string& comment, std::string& bytes);

// Writes `mesh` as `format`; `rgba` is used by PLY only. On failure, `error` (when given) says
// why and an existing file at `path` is left as it was.
bool WriteExportFile(const IMesh& mesh, const float* rgba, const std::string& path, ExportFormat format,
                     std::string* error = nullptr);

}  // namespace vrkimplicit
