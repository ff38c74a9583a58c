// RGBA colour with float channels in [0, 1].
#pragma once
#include <cstdint>

namespace Wml {

// Channels are stored as four floats in R, G, B, A order, and the float* conversions hand that
// array straight to calls such as glColor4fv.
class ColorRGBA {
public:
    // The default colour has alpha 0, unlike the channel constructor, whose alpha defaults to 1.
    ColorRGBA() : m_c{0.0f, 0.0f, 0.0f, 0.0f} {}
    ColorRGBA(float r, float g, float b, float a = 1.0f) : m_c{r, g, b, a} {}

    float& R() { return m_c[0]; }
    float R() const { return m_c[0]; }
    float& G() { return m_c[1]; }
    float G() const { return m_c[1]; }
    float& B() { return m_c[2]; }
    float B() const { return m_c[2]; }
    float& A() { return m_c[3]; }
    float A() const { return m_c[3]; }
    float& operator[](int i) { return m_c[i]; }
    float operator[](int i) const { return m_c[i]; }
    operator float*() { return m_c; }
    operator const float*() const { return m_c; }

    // Exact comparison with no tolerance, so a NaN channel makes a colour unequal to itself.
    bool operator==(const ColorRGBA& o) const { return m_c[0] == o.m_c[0] && m_c[1] == o.m_c[1] && m_c[2] == o.m_c[2] && m_c[3] == o.m_c[3]; }
    bool operator!=(const ColorRGBA& o) const { return !(*this == o); }
    ColorRGBA operator+(const ColorRGBA& o) const { return {m_c[0] + o.m_c[0], m_c[1] + o.m_c[1], m_c[2] + o.m_c[2], m_c[3] + o.m_c[3]}; }
    ColorRGBA operator*(float s) const { return {m_c[0] * s, m_c[1] * s, m_c[2] * s, m_c[3] * s}; }

    // Channels clamped to [0, 1] and scaled to 0..255, rounded.
    void ToByte(uint8_t out[4]) const
    {
        for (int i = 0; i < 4; ++i) {
            // Written so that NaN lands on 0 rather than in an undefined conversion.
            float v = m_c[i] > 0.0f ? (m_c[i] < 1.0f ? m_c[i] : 1.0f) : 0.0f;
            // Adding 0.5 before truncation rounds: 0.5 gives 128.0 and becomes 128, while 1.0
            // gives 255.5 and becomes 255.
            out[i] = static_cast<uint8_t>(v * 255.0f + 0.5f);
        }
    }
    static ColorRGBA FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
    {
        // Divides by 255 so that ToByte maps each byte back to itself: 128 gives about 0.502, then
        // 128.5, then 128.
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }

    static const ColorRGBA WHITE;
    static const ColorRGBA BLACK;
    static const ColorRGBA RED;
    static const ColorRGBA GREEN;
    static const ColorRGBA BLUE;

private:
    float m_c[4];
};

// Inline definitions let the header be included in many translation units, and each named colour
// is opaque.
inline const ColorRGBA ColorRGBA::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
inline const ColorRGBA ColorRGBA::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
inline const ColorRGBA ColorRGBA::RED(1.0f, 0.0f, 0.0f, 1.0f);
inline const ColorRGBA ColorRGBA::GREEN(0.0f, 1.0f, 0.0f, 1.0f);
inline const ColorRGBA ColorRGBA::BLUE(0.0f, 0.0f, 1.0f, 1.0f);

}  // namespace Wml
