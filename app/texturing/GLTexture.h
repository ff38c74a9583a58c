// An OpenGL texture that keeps its own copy of the texels and makes the GL object lazily,
// on the first Bind. GL objects are only ever deleted with a context current; a release
// without one is remembered and carried out the next time this texture makes its object.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class GLTexture {
public:
    // id -1 takes the next value of a process-wide counter (starting at 0); any other id is kept.
    explicit GLTexture(int id = -1);
    // Copies texels and settings, takes a new id, and has no GL object.
    GLTexture(const GLTexture& other);
    GLTexture& operator=(const GLTexture&) = delete;
    ~GLTexture();

    int GetID() const { return m_id; }
    unsigned GetGLName() const { return m_glName; }
    unsigned GetPendingGLName() const { return m_pendingGLName; }
    unsigned GetWidth() const { return m_width; }
    unsigned GetHeight() const { return m_height; }
    unsigned GetBytesPerTexel() const { return m_bytesPerTexel; }
    unsigned GetFormat() const { return m_format; }
    unsigned GetTarget() const { return m_target; }
    unsigned GetFilter() const { return m_filter; }
    unsigned GetWrap() const { return m_wrap; }
    int GetEnvironmentMode() const { return m_environmentMode; }
    bool HasTexels() const { return !m_texels.empty(); }
    std::vector<uint8_t>& Texels() { return m_texels; }
    const std::vector<uint8_t>& Texels() const { return m_texels; }

    // Rows in GL order (first row at the bottom). Releases the GL object.
    void SetTexels(unsigned width, unsigned height, const uint8_t* bytes, unsigned format);
    // The same with the bytes per texel taken from the byte count.
    void SetTexels(unsigned width, unsigned height, const std::vector<uint8_t>& bytes, unsigned format);
    void SetParameters(unsigned target, unsigned filter, unsigned wrap);
    void SetEnvironmentMode(int mode) { m_environmentMode = mode; }

    void FlipVertical();
    void SetBorderAlpha(uint8_t alpha);
    void KeyColour(uint8_t r, uint8_t g, uint8_t b, uint8_t alpha);
    uint8_t* Texel(unsigned x, unsigned y) { return &m_texels[(size_t(y) * m_width + x) * m_bytesPerTexel]; }
    const uint8_t* Texel(unsigned x, unsigned y) const { return &m_texels[(size_t(y) * m_width + x) * m_bytesPerTexel]; }

    void Bind();
    void Unbind();
    void Release();
    void Clear();

    static bool IsContextCurrent();

private:
    void CreateGLObject();

    int m_id;
    unsigned m_glName = 0;
    unsigned m_pendingGLName = 0;
    unsigned m_width = 0;
    unsigned m_height = 0;
    unsigned m_bytesPerTexel = 0;
    std::vector<uint8_t> m_texels;
    unsigned m_format;
    unsigned m_target;
    int m_environmentMode;
    unsigned m_filter;
    unsigned m_wrap;
};

// Bytes of an n x n checkerboard with squares of side a: white where the square's row and
// column parities agree, black elsewhere; RGBA with alpha 255 when withAlpha, else RGB.
std::vector<uint8_t> MakeCheckerboardTexels(unsigned n, unsigned a, bool withAlpha);
