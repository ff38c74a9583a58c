// CPU image: bytes of width x height pixels, rows top to bottom, 1 to 4 channels per pixel.
// Holds the small set of drawing, blending and filtering operations that patches, icons
// and frame capture need, and reads and writes image files.
#pragma once
#include "wml/ColorRGBA.h"
#include "wml/Polygon2.h"
#include "wml/Vector2.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PixelImage {
public:
    // Blend modes of SetPixel.
    enum { BLEND_REPLACE = 0, BLEND_ACCUMULATE = 1, BLEND_STRONGEST = 2 };

    PixelImage() = default;
    PixelImage(unsigned width, unsigned height, unsigned channels);

    unsigned GetWidth() const { return m_width; }
    unsigned GetHeight() const { return m_height; }
    unsigned GetChannels() const { return m_channels; }
    bool IsEmpty() const { return m_pixels.empty(); }
    int GetBlendMode() const { return m_blendMode; }
    void SetBlendMode(int mode) { m_blendMode = mode; }

    std::vector<uint8_t>& Pixels() { return m_pixels; }
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    uint8_t* Pixel(unsigned x, unsigned y) { return &m_pixels[(size_t(x) + size_t(y) * m_width) * m_channels]; }
    const uint8_t* Pixel(unsigned x, unsigned y) const { return &m_pixels[(size_t(x) + size_t(y) * m_width) * m_channels]; }

    // PNG files (path containing ".png") through libpng, anything else through OpenCV as RGB.
    // On failure the image is left empty and false returned.
    bool Load(const std::string& path);
    // Written through OpenCV as 3 channels (1 and 2 channels expanded); the alpha of 4-channel
    // images is kept in PNG files (path containing ".png") and dropped in every other format.
    bool Save(const std::string& path) const;

    // Copies interleaved source bytes; source byte i (i < 3) of a pixel goes to position map[i].
    // With addAlpha and fewer than 4 source channels a channel is appended; the last channel is
    // the source alpha for 4-channel sources, else 255.
    void SetFromBytes(unsigned width, unsigned height, unsigned sourceChannels, const uint8_t* source,
                      const unsigned channelMap[3], bool addAlpha);
    // The same conversion into a plain byte vector; returns the channel count written.
    static unsigned ConvertBytes(unsigned width, unsigned height, unsigned sourceChannels, const uint8_t* source,
                                 const unsigned channelMap[3], bool addAlpha, std::vector<uint8_t>& out);

    // Widens every pixel to n channels; new channels copy channel 0.
    void ExpandChannels(unsigned n);

    void Fill(const Wml::ColorRGBA& colour, bool alphaOnly = false);
    void SetPixel(int x, int y, const Wml::ColorRGBA& colour, float weight = 1.0f);
    void FillDisc(float centreX, float centreY, float radius, const Wml::ColorRGBA& colour);
    void FillSmoothDisc(float centreX, float centreY, float radius, const Wml::ColorRGBA& colour);
    // Anti-aliased convex quadrilateral, corners in pixel units; 4-channel images only.
    void FillQuad(const Wml::Vector2f corners[4], const Wml::ColorRGBA& colour);
    void DrawThickLine(const Wml::Vector2f& from, const Wml::Vector2f& to, const Wml::ColorRGBA& colour, float width);
    // Polygon in normalised image coordinates [0, 1] x [0, 1].
    void FillOutside(const std::vector<Wml::Vector2f>& polygon, const Wml::ColorRGBA& colour);
    void FillOutside(const Wml::Polygon2f& polygon, const Wml::ColorRGBA& colour) { FillOutside(polygon.Vertices(), colour); }
    void Blur(int radius);
    void BlurInside(const std::vector<Wml::Vector2f>& polygon, int radius);
    void BlurInside(const Wml::Polygon2f& polygon, int radius) { BlurInside(polygon.Vertices(), radius); }
    void Mirror(bool horizontal, bool vertical);

    // The anti-aliasing coverage table (33 entries) used by FillQuad and FillSmoothDisc.
    static float Coverage(int index);

private:
    void BlurImpl(int radius, const std::vector<Wml::Vector2f>* polygon);
    bool LoadPng(const std::string& path);
    bool LoadOther(const std::string& path);

    unsigned m_width = 0;
    unsigned m_height = 0;
    unsigned m_channels = 0;
    int m_blendMode = BLEND_REPLACE;
    std::vector<uint8_t> m_pixels;
};

// Normalised-space polygon helpers shared by the image operations.
namespace PixelImagePolygon {
bool Contains(const std::vector<Wml::Vector2f>& polygon, float x, float y);
}
