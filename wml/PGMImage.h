// 8-bit grey image read from PGM files ("P2" text or "P5" binary), for height maps and slice
// images. Row 0 is the first row of the file (the top of the picture).
//
// Load accepts a maximum value from 1 to 255; "#" comments in the header are skipped. A wrong
// magic, a zero or oversized size, a maximum above 255 (16-bit files), a sample above the
// maximum or missing pixel data make it fail and leave the image unchanged. Bytes after the
// last pixel are ignored.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Wml {

class PGMImage {
public:
    PGMImage() = default;
    // A black image of the given size (empty when either is 0).
    PGMImage(unsigned int width, unsigned int height, unsigned int maxValue = 255);

    bool Load(const char* path);
    bool Load(const std::string& path) { return Load(path.c_str()); }
    // Parses a whole file held in memory.
    bool LoadFromMemory(const uint8_t* data, size_t size);
    // Binary ("P5") file; false for an empty image or an unwritable path.
    bool Save(const char* path) const;

    bool IsEmpty() const { return m_pixels.empty(); }
    void Clear();
    unsigned int GetWidth() const { return m_width; }
    unsigned int GetHeight() const { return m_height; }
    unsigned int GetMaxValue() const { return m_maxValue; }

    // Raw sample; 0 outside the image.
    unsigned int GetPixel(unsigned int x, unsigned int y) const
    {
        return x < m_width && y < m_height ? m_pixels[size_t(y) * m_width + x] : 0u;
    }
    // Sample divided by the maximum value, in [0, 1]; 0 outside the image.
    float GetPixelFloat(unsigned int x, unsigned int y) const
    {
        return x < m_width && y < m_height ? float(m_pixels[size_t(y) * m_width + x]) / float(m_maxValue) : 0.0f;
    }
    // Clamped to the maximum value; ignored outside the image.
    void SetPixel(unsigned int x, unsigned int y, unsigned int value);
    // Row-major samples, width * height of them.
    const std::vector<uint8_t>& GetData() const { return m_pixels; }

    static constexpr unsigned int kMaxSide = 65536;
    static constexpr size_t kMaxPixels = size_t(1) << 28;

private:
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    unsigned int m_maxValue = 255;
    std::vector<uint8_t> m_pixels;
};

}  // namespace Wml
