// An OpenGL context that renders into an off-screen framebuffer of a fixed size, for pictures
// that never reach the screen (composited textures, patch cut-outs). It shares textures and
// display lists with the view contexts.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class OffscreenGLContext {
public:
    OffscreenGLContext();
    ~OffscreenGLContext();
    OffscreenGLContext(const OffscreenGLContext&) = delete;
    OffscreenGLContext& operator=(const OffscreenGLContext&) = delete;

    // False, after the message "ChoosePixelFormat failed", when no context or framebuffer
    // of that size can be made. A second Create replaces the first.
    bool Create(int width, int height);
    bool IsCreated() const;
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    // Makes this context current with its framebuffer bound and the viewport covering it.
    bool MakeCurrent(bool rememberPrevious);
    // Makes no context current and, with restore, the remembered one again.
    void Done(bool restore);

    // The framebuffer, rows from the bottom up; each pixel the three colour bytes, output
    // byte k being colour channel channelMap[k] (0 red, 1 green, 2 blue), then 255 with alpha.
    bool ReadPixels(std::vector<uint8_t>& bytes, const unsigned channelMap[3], bool withAlpha);
    // GL read-back of whatever context is current: width x height RGBA or RGB bytes, bottom row first.
    static void ReadCurrentPixels(std::vector<uint8_t>& bytes, int width, int height, bool withAlpha);

    void Destroy();

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_width = 0;
    int m_height = 0;
};
