/*
 * Parses binary STL and little-endian binary PLY byte strings into SimpleMesh, converts an IMesh
 * into the same form, and checks meshes by welding equal positions, matching every directed edge
 * with its reverse, and summing signed volume. Each reader resets the output mesh before filling
 * positions, normals, optional colours and triangles. A false return means the bytes did not fit
 * the expected layout, and the mesh may then hold a partial result. STL output never shares
 * vertices, so it is welded before the closedness check.
 */
#include "mesh_readers.h"

#include <cstring>
#include <map>
#include <sstream>

#include "vrkimplicit/mesh/IMesh.h"

namespace batchtest {

namespace {

// Assembles four bytes least significant first, so bytes 01 02 00 00 give 513 on any host; the
// last byte is widened before the 24-bit shift so the shift cannot overflow a signed int.
std::uint32_t U32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

// memcpy moves the little-endian bit pattern into a float without aliasing the integer as a float.
float F32(const unsigned char* p)
{
    const std::uint32_t bits = U32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

bool ReadBinarySTL(const std::string& bytes, SimpleMesh& mesh, std::string* header)
{
    // 84 is the 80-byte header plus the 4-byte triangle count; anything shorter cannot hold a
    // count.
    if (bytes.size() < 84) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint32_t n = U32(data + 80);
    // Each triangle record is 50 bytes, so the size must match exactly: two triangles need 84 +
    // 100 = 184 bytes. The count is widened first so 50·n cannot wrap in 32 bits.
    if (bytes.size() != 84 + 50 * std::size_t(n)) return false;
    if (header) *header = bytes.substr(0, 80);
    mesh = {};
    for (std::uint32_t t = 0; t < n; ++t) {
        // Record layout: a 12-byte face normal, three 12-byte vertices, then a 2-byte attribute
        // field.
        const unsigned char* rec = data + 84 + 50 * std::size_t(t);
        mesh.normals.push_back({F32(rec), F32(rec + 4), F32(rec + 8)});
        std::array<std::uint32_t, 3> tri;
        for (int k = 0; k < 3; ++k) {
            const unsigned char* v = rec + 12 + 12 * k;
            // Every corner gets a new vertex index, so triangle t uses positions 3t, 3t+1 and
            // 3t+2.
            tri[k] = std::uint32_t(mesh.positions.size());
            mesh.positions.push_back({F32(v), F32(v + 4), F32(v + 8)});
        }
        mesh.triangles.push_back(tri);
        // A nonzero attribute field makes the whole read fail.
        if (rec[48] != 0 || rec[49] != 0) return false;
    }
    return true;
}

bool ReadBinaryPLY(const std::string& bytes, SimpleMesh& mesh)
{
    // The data starts right after the 11 characters of the first end_header line.
    const std::size_t end = bytes.find("end_header\n");
    // rfind at position 0 matches only a prefix, so the bytes must begin with the magic line.
    if (bytes.rfind("ply\n", 0) != 0 || end == std::string::npos) return false;
    std::istringstream head(bytes.substr(0, end));
    std::string line, element;
    std::size_t vertexCount = 0, faceCount = 0;
    std::vector<std::pair<std::string, std::string>> vertexProperties;  // type, name
    bool format = false, faceList = false;
    while (std::getline(head, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "format") {
            std::string kind, version;
            words >> kind >> version;
            // Only binary little-endian 1.0 is accepted; a later format line overrides an earlier
            // one.
            format = kind == "binary_little_endian" && version == "1.0";
        } else if (word == "element") {
            words >> element;
            (element == "vertex" ? vertexCount : faceCount) = 0;
            // The count goes to whichever element this line names; any element other than vertex
            // or face rejects the file.
            if (element == "vertex") words >> vertexCount;
            else if (element == "face") words >> faceCount;
            else return false;
        } else if (word == "property") {
            std::string type, name;
            words >> type;
            if (type == "list") {
                std::string countType, indexType;
                words >> countType >> indexType >> name;
                // Lists are accepted only on faces, with a uchar count and 32-bit indices.
                if (element != "face" || countType != "uchar" || (indexType != "uint" && indexType != "int")) return false;
                faceList = true;
            } else {
                words >> name;
                // Scalar properties are accepted only on vertices, as float or uchar. Their order
                // is kept because each vertex record is laid out in that order.
                if (element != "vertex" || (type != "float" && type != "uchar")) return false;
                vertexProperties.emplace_back(type, name);
            }
        }
    }
    // Faces cannot be parsed without a list property, but a face element with zero faces needs
    // none.
    if (!format || (faceCount > 0 && !faceList)) return false;
    mesh = {};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + end + 11;
    const auto* stop = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size();
    bool colours = false;
    // Colours are stored only when a red property exists; green, blue or alpha missing from the
    // header read as 0 from the map.
    for (const auto& [type, name] : vertexProperties) colours |= name == "red";
    for (std::size_t i = 0; i < vertexCount; ++i) {
        std::map<std::string, float> floats;
        std::map<std::string, std::uint8_t> chars;
        for (const auto& [type, name] : vertexProperties) {
            const std::size_t size = type == "float" ? 4 : 1;
            // Each property is bounds-checked before it is read, so a truncated file returns
            // false.
            if (stop - p < std::ptrdiff_t(size)) return false;
            if (size == 4) floats[name] = F32(p);
            else chars[name] = *p;
            p += size;
        }
        // Properties missing from the header default to 0; for example, a file without normals
        // yields zero normals.
        mesh.positions.push_back({floats["x"], floats["y"], floats["z"]});
        mesh.normals.push_back({floats["nx"], floats["ny"], floats["nz"]});
        if (colours) mesh.colours.push_back({chars["red"], chars["green"], chars["blue"], chars["alpha"]});
    }
    for (std::size_t f = 0; f < faceCount; ++f) {
        // A face record is 13 bytes: one count byte that must be 3, then three 4-byte indices.
        if (stop - p < 13 || *p != 3) return false;
        std::array<std::uint32_t, 3> tri{U32(p + 1), U32(p + 5), U32(p + 9)};
        // Indices are read unsigned, so a negative int index becomes large and fails this range
        // check.
        for (std::uint32_t v : tri)
            if (v >= vertexCount) return false;
        mesh.triangles.push_back(tri);
        p += 13;
    }
    // Trailing bytes after the last face make the read fail.
    return p == stop;
}

// Copies vertices with their normals, then triangles, in index order; no colours are taken.
SimpleMesh FromMesh(const vrkimplicit::IMesh& source)
{
    SimpleMesh mesh;
    Wml::Vector3f p, n;
    for (unsigned i = 0; i < source.GetNumVertices(); ++i) {
        source.GetVertex(i, p, &n);
        mesh.positions.push_back({p[0], p[1], p[2]});
        mesh.normals.push_back({n[0], n[1], n[2]});
    }
    for (unsigned t = 0; t < source.GetNumTriangles(); ++t) {
        unsigned a, b, c;
        source.GetTriangle(t, a, b, c);
        mesh.triangles.push_back({a, b, c});
    }
    return mesh;
}

SimpleMesh WeldByPosition(const SimpleMesh& mesh)
{
    SimpleMesh welded;
    // Positions merge only when every coordinate compares equal; no tolerance is applied.
    std::map<std::array<float, 3>, std::uint32_t> index;
    std::vector<std::uint32_t> map(mesh.positions.size());
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        // emplace keeps the first index for a repeated position, so welded vertices follow first
        // appearance: positions A, B, A give welded A, B and map 0, 1, 0.
        auto [it, fresh] = index.emplace(mesh.positions[i], std::uint32_t(welded.positions.size()));
        if (fresh) welded.positions.push_back(mesh.positions[i]);
        map[i] = it->second;
    }
    // Normals and colours are not carried into the welded mesh.
    for (const auto& t : mesh.triangles) welded.triangles.push_back({map[t[0]], map[t[1]], map[t[2]]});
    return welded;
}

bool ClosedAndOriented(const SimpleMesh& mesh)
{
    // Counts each directed edge a→b. On a closed, consistently wound surface each such edge occurs
    // once, and so does its reverse b→a.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (const auto& t : mesh.triangles)
        for (int e = 0; e < 3; ++e) ++directed[{t[e], t[(e + 1) % 3]}];
    for (const auto& [edge, count] : directed) {
        // The same direction used twice means two faces wound alike, or more than two faces
        // sharing the edge.
        if (count != 1) return false;
        const auto back = directed.find({edge.second, edge.first});
        if (back == directed.end() || back->second != 1) return false;
    }
    // An empty mesh has no edges and passes.
    return true;
}

double SignedVolume(const SimpleMesh& mesh)
{
    // Sums a·(b×c)/6, the signed volume of the tetrahedron from the origin to each triangle. On a
    // closed mesh the choice of origin cancels, and outward counter-clockwise winding gives a
    // positive total. Triangle (1,0,0),(0,1,0),(0,0,1) adds 1/6.
    double volume = 0.0;
    for (const auto& t : mesh.triangles) {
        const auto& a = mesh.positions[t[0]];
        const auto& b = mesh.positions[t[1]];
        const auto& c = mesh.positions[t[2]];
        // Products are taken in double to limit rounding over many triangles.
        volume += (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
                   double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
                   double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) / 6.0;
    }
    return volume;
}

}  // namespace batchtest
