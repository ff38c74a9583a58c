/*
 * Reads P2 and P5 grey images from memory through a bounds-checked cursor and writes P5 files.
 * Load pulls the whole file into a buffer and hands it to LoadFromMemory. That method checks the
 * header, fills a fresh pixel buffer and swaps it in only after every sample has been read, so any
 * failure leaves the image as it was.
 */
#include "wml/PGMImage.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace Wml {

namespace {

// Reads header and text tokens without running past the end of the buffer.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    static bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    // Skips white space and "#" comments that run to the end of the line.
    void SkipSpaceAndComments()
    {
        while (m_pos < m_size) {
            if (IsSpace(m_data[m_pos])) { ++m_pos; continue; }
            if (m_data[m_pos] == '#') {
                while (m_pos < m_size && m_data[m_pos] != '\n' && m_data[m_pos] != '\r') ++m_pos;
                continue;
            }
            break;
        }
    }
    // A decimal number without sign; false on anything else or overflow past `limit`.
    bool ReadUnsigned(unsigned long long limit, unsigned long long& out, bool skipComments)
    {
        // Header numbers may sit between comments. The text samples in LoadFromMemory also pass
        // true here.
        if (skipComments) SkipSpaceAndComments();
        else while (m_pos < m_size && IsSpace(m_data[m_pos])) ++m_pos;
        if (m_pos >= m_size || m_data[m_pos] < '0' || m_data[m_pos] > '9') return false;
        unsigned long long v = 0;
        while (m_pos < m_size && m_data[m_pos] >= '0' && m_data[m_pos] <= '9') {
            v = v * 10 + unsigned(m_data[m_pos] - '0');
            // Checked after each digit, so v stays at most limit * 10 + 9 and cannot wrap. With
            // limit 255, "256" fails on its third digit.
            if (v > limit) return false;
            ++m_pos;
        }
        // A number must end at white space, a comment or the end of the data.
        if (m_pos < m_size && !IsSpace(m_data[m_pos]) && m_data[m_pos] != '#') return false;
        out = v;
        return true;
    }
    size_t Pos() const { return m_pos; }
    size_t Remaining() const { return m_size - m_pos; }
    void Advance(size_t n) { m_pos += n; }
    uint8_t At(size_t i) const { return m_data[i]; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace

PGMImage::PGMImage(unsigned int width, unsigned int height, unsigned int maxValue)
{
    // On bad sizes every field keeps its default, so the image stays empty. A maxValue of 0
    // becomes 1 and 300 becomes 255.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || size_t(width) * height > kMaxPixels) return;
    m_width = width;
    m_height = height;
    m_maxValue = maxValue == 0 ? 1 : (maxValue > 255 ? 255 : maxValue);
    m_pixels.assign(size_t(width) * height, 0);
}

void PGMImage::Clear()
{
    m_width = m_height = 0;
    m_maxValue = 255;
    m_pixels.clear();
}

void PGMImage::SetPixel(unsigned int x, unsigned int y, unsigned int value)
{
    if (x >= m_width || y >= m_height) return;
    // Row-major index. With maximum 100, a value of 200 is stored as 100.
    m_pixels[size_t(y) * m_width + x] = uint8_t(value > m_maxValue ? m_maxValue : value);
}

bool PGMImage::Load(const char* path)
{
    if (!path) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching end of file sets eof and fail, which is normal here, so only bad counts as an
    // error.
    if (in.bad()) return false;
    return LoadFromMemory(bytes.data(), bytes.size());
}

bool PGMImage::LoadFromMemory(const uint8_t* data, size_t size)
{
    if (!data || size < 2 || data[0] != 'P' || (data[1] != '2' && data[1] != '5')) return false;
    const bool binary = data[1] == '5';
    Reader r(data, size);
    r.Advance(2);
    // The magic must be followed by white space or a comment, so "P55" is rejected.
    if (r.Remaining() == 0 || (!Reader::IsSpace(r.At(r.Pos())) && r.At(r.Pos()) != '#')) return false;
    unsigned long long w = 0, h = 0, maxValue = 0;
    // The maximum is read up to 65535 so that 16-bit files parse and are then refused by the check
    // below. w * h is at most 2^32, which fits in unsigned long long.
    if (!r.ReadUnsigned(kMaxSide, w, true) || !r.ReadUnsigned(kMaxSide, h, true) || !r.ReadUnsigned(65535, maxValue, true))
        return false;
    if (w == 0 || h == 0 || w * h > kMaxPixels || maxValue == 0 || maxValue > 255) return false;
    const size_t count = size_t(w * h);

    std::vector<uint8_t> pixels(count);
    if (binary) {
        // Exactly one white space character separates the header from the samples.
        if (r.Remaining() == 0 || !Reader::IsSpace(r.At(r.Pos()))) return false;
        r.Advance(1);
        if (r.Remaining() < count) return false;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t v = r.At(r.Pos() + i);
            if (v > maxValue) return false;
            pixels[i] = v;
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            unsigned long long v = 0;
            if (!r.ReadUnsigned(maxValue, v, true)) return false;
            pixels[i] = uint8_t(v);
        }
    }
    // Committed only after every sample has been read.
    m_width = unsigned(w);
    m_height = unsigned(h);
    m_maxValue = unsigned(maxValue);
    m_pixels.swap(pixels);
    return true;
}

bool PGMImage::Save(const char* path) const
{
    if (!path || IsEmpty()) return false;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fprintf(f, "P5\n%u %u\n%u\n", m_width, m_height, m_maxValue) > 0;
    ok = ok && std::fwrite(m_pixels.data(), 1, m_pixels.size(), f) == m_pixels.size();
    // fclose can report a failed write of buffered data, so its result is counted as well.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

}  // namespace Wml
