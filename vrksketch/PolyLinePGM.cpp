// Reading a marked gray level of a PGM slice image as a chain graph of pixel centres.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "debuglog/DebugLog.h"
#include "vrksketch/PolyLine.h"

namespace vrksketch {

namespace {

// Images larger than this many pixels are refused outright, whatever the file claims.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;

// Bounded reader over the whole file in memory; every read checks the end.
class Cursor {
public:
    explicit Cursor(const std::vector<unsigned char>& data) : m_data(data) {}

    void SkipSpace()
    {
        while (m_pos < m_data.size() && std::isspace(m_data[m_pos])) ++m_pos;
    }
    bool Token(std::string& out)
    {
        SkipSpace();
        out.clear();
        while (m_pos < m_data.size() && !std::isspace(m_data[m_pos]) && out.size() < 16) out += char(m_data[m_pos++]);
        return !out.empty() && (m_pos >= m_data.size() || std::isspace(m_data[m_pos]));
    }
    // A non-negative decimal number followed by whitespace or the end of the file.
    bool Number(std::uint64_t& out, std::uint64_t limit)
    {
        SkipSpace();
        out = 0;
        size_t digits = 0;
        while (m_pos < m_data.size() && std::isdigit(m_data[m_pos])) {
            out = out * 10 + unsigned(m_data[m_pos++] - '0');
            if (out > limit) return false;
            ++digits;
        }
        return digits > 0 && (m_pos >= m_data.size() || std::isspace(m_data[m_pos]));
    }
    // The single whitespace byte that ends a binary header.
    bool SkipOneSpace()
    {
        if (m_pos >= m_data.size() || !std::isspace(m_data[m_pos])) return false;
        ++m_pos;
        return true;
    }
    size_t Remaining() const { return m_data.size() - m_pos; }
    const unsigned char* Here() const { return m_data.data() + m_pos; }

private:
    const std::vector<unsigned char>& m_data;
    size_t m_pos = 0;
};

bool ReadFile(const char* path, std::vector<unsigned char>& data)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file) return false;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file.get());
    if (size < 0 || std::uint64_t(size) > 4 * kMaxPixels) return false;
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
    data.resize(size_t(size));
    return size == 0 || std::fread(data.data(), 1, data.size(), file.get()) == data.size();
}

}  // namespace

bool PolyLine::InitializeFromPGM(const char* path, unsigned int grayLevel)
{
    // A large image may not fit in memory: that is a failed import, and the polyline keeps
    // exactly what it had.
    const size_t oldVertices = m_vertices.size(), oldEdges = m_edges.size();
    try {
        return ReadPGM(path, grayLevel);
    } catch (const std::bad_alloc&) {
        m_vertices.resize(oldVertices);
        m_edges.resize(oldEdges);
        return false;
    }
}

bool PolyLine::ReadPGM(const char* path, unsigned int grayLevel)
{
    if (!path) return false;
    std::vector<unsigned char> data;
    if (!ReadFile(path, data)) return false;

    Cursor in(data);
    std::string magic;
    std::uint64_t width = 0, height = 0, maxValue = 0;
    if (!in.Token(magic) || (magic != "P2" && magic != "P5")) return false;
    if (!in.Number(width, kMaxPixels) || !in.Number(height, kMaxPixels) || !in.Number(maxValue, 65535)) return false;
    if (maxValue != 255 || width == 0 || height == 0 || width * height > kMaxPixels) return false;
    const bool binary = magic == "P5";
    const std::uint64_t pixels = width * height;
    // Reject headers that promise more pixels than the file can hold before reading any.
    if (binary) {
        if (!in.SkipOneSpace() || in.Remaining() < pixels) return false;
    } else if (in.Remaining() < 2 * pixels - 1) {
        return false;
    }

    std::vector<std::uint8_t> image(pixels);
    if (binary) {
        std::copy(in.Here(), in.Here() + pixels, image.begin());
    } else {
        for (std::uint64_t k = 0; k < pixels; ++k) {
            std::uint64_t v = 0;
            if (!in.Number(v, 255)) return false;
            image[k] = std::uint8_t(v);
        }
    }

    // Vertices at marked pixel centres, row by row; row 0 is the file's first row.
    const unsigned int w = unsigned(width), h = unsigned(height);
    const std::uint32_t none = 0xFFFFFFFFu;
    std::vector<std::uint32_t> vertexOf(pixels, none);
    for (unsigned int r = 0; r < h; ++r)
        for (unsigned int c = 0; c < w; ++c)
            if (image[size_t(r) * w + c] == grayLevel)
                vertexOf[size_t(r) * w + c] = AddVertex(Wml::Vector2<float>(float(c) + 0.5f, float(r) + 0.5f));

    std::vector<unsigned int> degree(m_vertices.size(), 0);
    auto marked = [&](long c, long r) {
        return c >= 0 && r >= 0 && c < long(w) && r < long(h) && vertexOf[size_t(r) * w + size_t(c)] != none;
    };
    auto link = [&](long c0, long r0, long c1, long r1) {
        const std::uint32_t a = vertexOf[size_t(r0) * w + size_t(c0)];
        const std::uint32_t b = vertexOf[size_t(r1) * w + size_t(c1)];
        if (degree[a] >= 2 || degree[b] >= 2)
            dravvel::DebugLog("Connectivity Badness at either (%d,%d) or (%d,%d)!\n", int(c0), int(r0), int(c1), int(r1));
        AddEdge(Edge(a, b));
        ++degree[a];
        ++degree[b];
    };
    for (long r = 0; r < long(h); ++r) {
        for (long c = 0; c < long(w); ++c) {
            if (!marked(c, r)) continue;
            if (marked(c + 1, r)) link(c, r, c + 1, r);
            if (marked(c, r + 1)) link(c, r, c, r + 1);
            if (marked(c + 1, r + 1)) {
                link(c, r, c + 1, r + 1);
                if (marked(c, r + 1)) dravvel::DebugLog("Invalid configuration at pixel %d,%d\n", int(c), int(r));
            }
            if (marked(c - 1, r + 1)) {
                link(c, r, c - 1, r + 1);
                if (marked(c, r + 1)) dravvel::DebugLog("Invalid configuration at pixel %d,%d\n", int(c), int(r));
            }
        }
    }
    return true;
}

}  // namespace vrksketch
