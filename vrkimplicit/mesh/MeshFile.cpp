// Mesh files of IMesh::write and IMesh::read.
//
// MeshLite (".m") is a plain text file, whitespace separated, 0-based indices:
//   MeshLite 1
//   vertices <n>
//   <x> <y> <z> <nx> <ny> <nz>        n lines: position and unit normal
//   triangles <m>
//   <a> <b> <c>                      m lines: counter-clockwise seen from outside
// Floats are written in their shortest form that reads back as the same float. Number text is
// written and read without the C locale, so a decimal-comma locale changes nothing. A write
// goes to a temporary file beside the target that replaces it only once complete.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vrkimplicit/mesh/IMesh.h"
#include "wml/SerializerBase.h"

namespace vrkimplicit {

void IMesh::SetGeometry(const float* positions, const float* normals, unsigned int vertexCount,
                        const std::uint32_t* triangles, unsigned int triangleCount)
{
    Clear();
    for (unsigned int i = 0; i < vertexCount; ++i)
        AppendVertex(Wml::Vector3f(positions + 3 * std::size_t(i)),
                     normals ? Wml::Vector3f(normals + 3 * std::size_t(i)) : Wml::Vector3f::ZERO);
    for (unsigned int t = 0; t < triangleCount; ++t)
        AppendTriangle(triangles[3 * std::size_t(t)], triangles[3 * std::size_t(t) + 1], triangles[3 * std::size_t(t) + 2]);
}

namespace {

// Appends number text (never locale-dependent).
class TextOut {
public:
    explicit TextOut(std::string& text) : m_text(text) {}
    TextOut& operator<<(const char* s)
    {
        m_text += s;
        return *this;
    }
    TextOut& operator<<(float v)
    {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof(buf), v);
        m_text.append(buf, r.ptr);
        return *this;
    }
    TextOut& operator<<(unsigned int v)
    {
        char buf[16];
        const auto r = std::to_chars(buf, buf + sizeof(buf), v);
        m_text.append(buf, r.ptr);
        return *this;
    }

private:
    std::string& m_text;
};

void WriteObj(const IMesh& mesh, std::string& text)
{
    const unsigned int nv = mesh.GetNumVertices(), nt = mesh.GetNumTriangles();
    TextOut out(text);
    out << "# " << nv << " vertices, " << nt << " triangles\n";
    Wml::Vector3f p, n;
    for (unsigned int i = 0; i < nv; ++i) {
        mesh.GetVertex(i, p, &n);
        out << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    }
    for (unsigned int i = 0; i < nv; ++i) {
        mesh.GetVertex(i, p, &n);
        out << "vn " << n[0] << " " << n[1] << " " << n[2] << "\n";
    }
    for (unsigned int t = 0; t < nt; ++t) {
        unsigned int a, b, c;
        mesh.GetTriangle(t, a, b, c);
        out << "f " << a + 1 << "//" << a + 1 << " " << b + 1 << "//" << b + 1 << " " << c + 1 << "//" << c + 1 << "\n";
    }
}

void WriteMeshLite(const IMesh& mesh, std::string& text)
{
    const unsigned int nv = mesh.GetNumVertices(), nt = mesh.GetNumTriangles();
    TextOut out(text);
    out << "MeshLite 1\nvertices " << nv << "\n";
    Wml::Vector3f p, n;
    for (unsigned int i = 0; i < nv; ++i) {
        mesh.GetVertex(i, p, &n);
        out << p[0] << " " << p[1] << " " << p[2] << " " << n[0] << " " << n[1] << " " << n[2] << "\n";
    }
    out << "triangles " << nt << "\n";
    for (unsigned int t = 0; t < nt; ++t) {
        unsigned int a, b, c;
        mesh.GetTriangle(t, a, b, c);
        out << a << " " << b << " " << c << "\n";
    }
}

// Parsed mesh, assigned to the target only when the whole file was good.
struct ParsedMesh {
    std::vector<float> positions, normals;
    std::vector<std::uint32_t> triangles;
};

// Leading blanks and a '+' are allowed, as the C library's reader allows them.
bool ParseFloat(const char*& s, float& out)
{
    while (*s == ' ' || *s == '\t') ++s;
    const char* from = *s == '+' ? s + 1 : s;
    const auto r = std::from_chars(from, from + std::strlen(from), out);
    if (r.ec != std::errc() || !std::isfinite(out)) return false;
    s = r.ptr;
    return true;
}

bool ReadWholeFile(const char* path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    text = ss.str();
    return true;
}

bool ParseMeshLite(const std::string& text, ParsedMesh& m)
{
    std::istringstream in(text);
    std::string word;
    int version = 0;
    if (!(in >> word) || word != "MeshLite" || !(in >> version) || version != 1) return false;
    long long nv = -1, nt = -1;
    if (!(in >> word) || word != "vertices" || !(in >> nv) || nv < 0 || nv > 0xFFFFFFF0LL) return false;
    // Never size arrays beyond what the file could hold: a vertex line takes at least 12 bytes
    // ("0 0 0 0 0 0" and a separator), a triangle at least 6.
    if (static_cast<unsigned long long>(nv) > text.size() / 12) return false;
    m.positions.resize(3 * std::size_t(nv));
    m.normals.resize(3 * std::size_t(nv));
    for (long long i = 0; i < nv; ++i) {
        float v[6];
        for (float& x : v) {
            std::string tok;
            if (!(in >> tok)) return false;
            const char* s = tok.c_str();
            if (!ParseFloat(s, x) || *s) return false;
        }
        std::copy(v, v + 3, &m.positions[3 * std::size_t(i)]);
        std::copy(v + 3, v + 6, &m.normals[3 * std::size_t(i)]);
    }
    if (!(in >> word) || word != "triangles" || !(in >> nt) || nt < 0) return false;
    if (static_cast<unsigned long long>(nt) > (text.size() + 1) / 6) return false;
    m.triangles.resize(3 * std::size_t(nt));
    for (long long t = 0; t < 3 * nt; ++t) {
        long long idx;
        if (!(in >> idx) || idx < 0 || idx >= nv) return false;
        m.triangles[std::size_t(t)] = static_cast<std::uint32_t>(idx);
    }
    in >> std::ws;
    return in.eof();
}

// One "a", "a/b", "a//c" or "a/b/c" reference; negative indices count from the end.
bool ParseObjRef(const char*& s, long long count, long long normalCount, long long& v, long long& n)
{
    char* end = nullptr;
    v = std::strtoll(s, &end, 10);
    if (end == s) return false;
    s = end;
    n = 0;
    if (*s == '/') {
        ++s;
        if (*s != '/') {  // texture index, ignored
            std::strtoll(s, &end, 10);
            if (end == s) return false;
            s = end;
        }
        if (*s == '/') {
            ++s;
            n = std::strtoll(s, &end, 10);
            if (end == s) return false;
            s = end;
        }
    }
    if (*s && *s != ' ' && *s != '\t' && *s != '\r') return false;
    v = v < 0 ? count + v : v - 1;
    if (v < 0 || v >= count) return false;
    if (n != 0) {
        n = n < 0 ? normalCount + n : n - 1;
        if (n < 0 || n >= normalCount) return false;
    } else {
        n = -1;
    }
    return true;
}

// Area-weighted face normals summed per vertex, then made unit. Done in double: any finite float
// coordinates give finite (and, unlike float, not underflowing) products there. A vertex whose sum
// has no direction keeps a zero normal, so no file gets a non-finite one.
void ComputeVertexNormals(ParsedMesh& m)
{
    const std::size_t nv = m.positions.size() / 3;
    std::vector<double> sum(3 * nv, 0.0);
    auto at = [&](std::uint32_t v, int d) { return double(m.positions[3 * std::size_t(v) + d]); };
    for (std::size_t t = 0; t < m.triangles.size(); t += 3) {
        const std::uint32_t a = m.triangles[t], b = m.triangles[t + 1], c = m.triangles[t + 2];
        double e1[3], e2[3];
        for (int d = 0; d < 3; ++d) {
            e1[d] = at(b, d) - at(a, d);
            e2[d] = at(c, d) - at(a, d);
        }
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        for (std::uint32_t v : {a, b, c})
            for (int d = 0; d < 3; ++d) sum[3 * std::size_t(v) + d] += n[d];
    }
    for (std::size_t i = 0; i < nv; ++i) {
        const double* s = &sum[3 * i];
        // Scaled by the largest component first, so the squared length cannot overflow.
        const double big = std::max({std::fabs(s[0]), std::fabs(s[1]), std::fabs(s[2])});
        if (!(big > 0.0) || !std::isfinite(big)) continue;
        const double x = s[0] / big, y = s[1] / big, z = s[2] / big;
        const double len = std::sqrt(x * x + y * y + z * z);
        m.normals[3 * i] = float(x / len);
        m.normals[3 * i + 1] = float(y / len);
        m.normals[3 * i + 2] = float(z / len);
    }
}

bool ParseObj(const std::string& text, ParsedMesh& m)
{
    std::vector<float> vn;
    std::vector<long long> vertexNormal;
    std::istringstream in(text);
    std::string line;
    bool anyNormal = false;
    while (std::getline(in, line)) {
        const char* s = line.c_str();
        while (*s == ' ' || *s == '\t') ++s;
        if (*s == '\0' || *s == '#' || *s == '\r') continue;
        if (s[0] == 'v' && (s[1] == ' ' || s[1] == '\t')) {
            s += 2;
            for (int k = 0; k < 3; ++k) {
                float x;
                if (!ParseFloat(s, x)) return false;
                m.positions.push_back(x);
            }
            vertexNormal.push_back(-1);
        } else if (s[0] == 'v' && s[1] == 'n' && (s[2] == ' ' || s[2] == '\t')) {
            s += 3;
            for (int k = 0; k < 3; ++k) {
                float x;
                if (!ParseFloat(s, x)) return false;
                vn.push_back(x);
            }
        } else if (s[0] == 'f' && (s[1] == ' ' || s[1] == '\t')) {
            s += 2;
            std::vector<long long> refs;
            const long long count = static_cast<long long>(m.positions.size() / 3);
            const long long ncount = static_cast<long long>(vn.size() / 3);
            while (true) {
                while (*s == ' ' || *s == '\t' || *s == '\r') ++s;
                if (!*s) break;
                long long v, n;
                if (!ParseObjRef(s, count, ncount, v, n)) return false;
                refs.push_back(v);
                if (n >= 0) {
                    vertexNormal[std::size_t(v)] = n;
                    anyNormal = true;
                }
            }
            if (refs.size() < 3) return false;
            for (std::size_t k = 1; k + 1 < refs.size(); ++k) {
                m.triangles.push_back(static_cast<std::uint32_t>(refs[0]));
                m.triangles.push_back(static_cast<std::uint32_t>(refs[k]));
                m.triangles.push_back(static_cast<std::uint32_t>(refs[k + 1]));
            }
        }
        // Other records (vt, o, g, s, usemtl, mtllib, ...) carry nothing we keep.
    }
    const std::size_t nv = m.positions.size() / 3;
    m.normals.assign(3 * nv, 0.0f);
    if (anyNormal) {
        for (std::size_t i = 0; i < nv; ++i)
            if (vertexNormal[i] >= 0)
                std::copy(&vn[3 * std::size_t(vertexNormal[i])], &vn[3 * std::size_t(vertexNormal[i])] + 3, &m.normals[3 * i]);
    } else {
        ComputeVertexNormals(m);
    }
    return true;
}

}  // namespace

bool IMesh::write(const char* path, FileFormat format) const
{
    if (!path || !*path || (format != FileFormat_OBJ && format != FileFormat_MeshLite)) return false;
    std::string text;
    if (format == FileFormat_OBJ) WriteObj(*this, text);
    else WriteMeshLite(*this, text);
    return Wml::SerializerFiles::WriteFileAtomically(path, text);
}

bool IMesh::read(const char* path, FileFormat format)
{
    if (!path || !*path) return false;
    std::string text;
    if (!ReadWholeFile(path, text)) return false;
    ParsedMesh m;
    bool ok = false;
    if (format == FileFormat_OBJ) ok = ParseObj(text, m);
    else if (format == FileFormat_MeshLite) ok = ParseMeshLite(text, m);
    if (!ok) return false;
    const unsigned int nv = static_cast<unsigned int>(m.positions.size() / 3);
    const unsigned int nt = static_cast<unsigned int>(m.triangles.size() / 3);
    SetGeometry(nv ? m.positions.data() : nullptr, nv ? m.normals.data() : nullptr, nv,
                nt ? m.triangles.data() : nullptr, nt);
    return true;
}

}  // namespace vrkimplicit
