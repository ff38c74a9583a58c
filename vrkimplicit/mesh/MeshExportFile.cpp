/*
 * Turns a format name or path into an ExportFormat and encodes a mesh as binary STL or PLY, while
 * OBJ and MeshLite go through IMesh::write. Each encoder sizes its whole output once, zero-filled,
 * then writes fields through the Put helpers, which advance a shared cursor. The precomputed size
 * must match what the loops write, and bytes left unwritten stay zero. WriteExportFile checks the
 * triangle limit, encodes into memory while catching allocation failure, then replaces the file
 * atomically.
 */
#include "vrkimplicit/mesh/MeshExportFile.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "vrkimplicit/mesh/IMesh.h"
#include "wml/SerializerBase.h"

namespace vrkimplicit {

namespace {

// Used in the STL header and PLY comment text.
const char* const kProgram = "Dravvel";

void PutU32(char*& at, std::uint32_t v)
{
    // Lowest byte first, so the output is little-endian on any host: 0x01020304 becomes 04 03 02
    // 01.
    for (int k = 0; k < 4; ++k) *at++ = char((v >> (8 * k)) & 0xFFu);
}

// Writes the float's bit pattern unchanged.
void PutFloat(char*& at, float v) { PutU32(at, std::bit_cast<std::uint32_t>(v)); }

void PutVector(char*& at, const Wml::Vector3f& v)
{
    for (int k = 0; k < 3; ++k) PutFloat(at, v[k]);
}

unsigned char ColourByte(float c)
{
    // Clamps to [0, 1] and rounds: 0.5 gives lround(127.5) = 128.
    if (!(c > 0.0f)) return 0;  // NaN too
    if (c >= 1.0f) return 255;
    return static_cast<unsigned char>(std::lround(c * 255.0f));
}

std::string Extension(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last separator belongs to a directory, so "dir.v2/mesh" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

bool ParseExportFormat(const std::string& name, ExportFormat& format)
{
    // Exact lower-case match; "OBJ" returns false and leaves `format` untouched.
    if (name == "obj") format = ExportFormat::OBJ;
    else if (name == "m") format = ExportFormat::MeshLite;
    else if (name == "stl") format = ExportFormat::STL;
    else if (name == "ply") format = ExportFormat::PLY;
    else return false;
    return true;
}

ExportFormat ExportFormatForPath(const std::string& path)
{
    const std::string ext = Extension(path);
    if (ext == ".m") return ExportFormat::MeshLite;
    if (ext == ".stl") return ExportFormat::STL;
    if (ext == ".ply") return ExportFormat::PLY;
    // No extension or an unknown one falls back to OBJ.
    return ExportFormat::OBJ;
}

bool EncodeBinarySTL(const IMesh& mesh, const std::string& header, std::string& bytes)
{
    const std::uint64_t nt = mesh.GetNumTriangles();
    if (nt > kMaxExportTriangles) return false;
    // 84 bytes = 80 header + 4 count; 50 per triangle = 12 floats + 2 attribute bytes. Two
    // triangles give 184 bytes.
    std::string out(84 + 50 * std::size_t(nt), '\0');
    // A shorter header leaves the rest of the 80 bytes zero from the initial fill.
    std::string title = header.substr(0, 80);
    // "solid..." becomes "Solid...".
    if (title.rfind("solid", 0) == 0) title[0] = 'S';  // readers take "solid" for the text form
    std::memcpy(out.data(), title.data(), title.size());
    char* at = out.data() + 80;
    PutU32(at, std::uint32_t(nt));
    Wml::Vector3f p[3];
    for (std::uint64_t t = 0; t < nt; ++t) {
        unsigned int v[3];
        mesh.GetTriangle(unsigned(t), v[0], v[1], v[2]);
        for (int k = 0; k < 3; ++k) mesh.GetVertex(v[k], p[k]);
        Wml::Vector3f normal = (p[1] - p[0]).Cross(p[2] - p[0]);
        const float length = normal.Length();
        // A zero-length or non-finite normal is written as zero instead of being divided.
        normal = length > 0.0f && std::isfinite(length) ? normal / length : Wml::Vector3f::ZERO;
        PutVector(at, normal);
        for (int k = 0; k < 3; ++k) PutVector(at, p[k]);
        // Skipped, not written; the initial fill already made it zero.
        at += 2;  // attribute byte count, zero
    }
    bytes = std::move(out);
    return true;
}

bool EncodeBinaryPLY(const IMesh& mesh, const float* rgba, const std::string& comment, std::string& bytes)
{
    const std::uint64_t nv = mesh.GetNumVertices(), nt = mesh.GetNumTriangles();
    if (nt > kMaxExportTriangles) return false;
    std::string head = "ply\nformat binary_little_endian 1.0\n";
    if (!comment.empty()) head += "comment " + comment + "\n";
    head += "element vertex " + std::to_string(nv) + "\n";
    for (const char* p : {"x", "y", "z", "nx", "ny", "nz"}) head += std::string("property float ") + p + "\n";
    if (rgba)
        for (const char* p : {"red", "green", "blue", "alpha"}) head += std::string("property uchar ") + p + "\n";
    head += "element face " + std::to_string(nt) + "\nproperty list uchar uint vertex_indices\nend_header\n";
    // 24 bytes = six floats, plus four colour bytes when `rgba` is given.
    const std::size_t vertexBytes = 24 + (rgba ? 4 : 0);
    // 13 bytes per face: the count byte plus three 4-byte indices.
    std::string out(head.size() + vertexBytes * std::size_t(nv) + 13 * std::size_t(nt), '\0');
    std::memcpy(out.data(), head.data(), head.size());
    char* at = out.data() + head.size();
    Wml::Vector3f p, n;
    for (std::uint64_t i = 0; i < nv; ++i) {
        mesh.GetVertex(unsigned(i), p, &n);
        PutVector(at, p);
        PutVector(at, n);
        // Four colour bytes per vertex, read at index 4 * i.
        if (rgba)
            for (int k = 0; k < 4; ++k) *at++ = char(ColourByte(rgba[4 * i + k]));
    }
    for (std::uint64_t t = 0; t < nt; ++t) {
        unsigned int a, b, c;
        mesh.GetTriangle(unsigned(t), a, b, c);
        *at++ = 3;
        PutU32(at, a);
        PutU32(at, b);
        PutU32(at, c);
    }
    bytes = std::move(out);
    return true;
}

bool WriteExportFile(const IMesh& mesh, const float* rgba, const std::string& path, ExportFormat format,
                     std::string* error)
{
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    // Text formats go through IMesh::write and are not subject to the 32-bit triangle limit.
    if (format == ExportFormat::OBJ || format == ExportFormat::MeshLite) {
        if (!mesh.write(path.c_str(), format == ExportFormat::OBJ ? FileFormat_OBJ : FileFormat_MeshLite))
            return fail("the file could not be written");
        return true;
    }
    // Refused before any allocation, so an oversized mesh never starts encoding.
    if (std::uint64_t(mesh.GetNumTriangles()) > kMaxExportTriangles)
        return fail("the mesh has more triangles than the format can hold");
    std::string bytes;
    // Sizing the output string can throw std::bad_alloc on a large mesh; it is reported as an
    // error instead.
    try {
        const std::string title = std::string(kProgram) + " mesh";
        if (format == ExportFormat::STL) EncodeBinarySTL(mesh, title + " (binary STL)", bytes);
        else EncodeBinaryPLY(mesh, rgba, title, bytes);
    } catch (const std::bad_alloc&) {
        return fail("not enough memory for the file");
    }
    // The file at `path` is replaced only by a complete byte string, so any earlier failure leaves
    // it as it was.
    if (!Wml::SerializerFiles::WriteFileAtomically(path, bytes)) return fail("the file could not be written");
    return true;
}

}  // namespace vrkimplicit
