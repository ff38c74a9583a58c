// Draws into an off-screen framebuffer with x and y from -1 to 1 (no depth test, blending on)
// and returns its RGBA pixels, bottom row first.
#pragma once
#include "texturing/OffscreenGLContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace sotest {

// RGBA bytes read back from DrawOffscreen, four per pixel, with the bottom row stored first.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Row-major indexing: in a 64-wide image, pixel (16, 32) starts at byte (32 * 64 + 16) * 4 =
    // 8256.
    const uint8_t* At(int x, int y) const { return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
    // A pixel counts as lit when its red, green and blue sum to more than 30, so a near-black
    // blended fringe stays unlit.
    bool Lit(int x, int y) const { return At(x, y)[0] + At(x, y)[1] + At(x, y)[2] > 30; }
    int LitCount() const
    {
        int lit = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) lit += Lit(x, y);
        return lit;
    }
};

inline Pixels DrawOffscreen(int width, int height, const std::function<void()>& draw)
{
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    OffscreenGLContext context;
    EXPECT_TRUE(context.Create(width, height));
    EXPECT_TRUE(context.MakeCurrent(false));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With identity modelview, draw coordinates from -1 to 1 fill the whole viewport.
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    draw();
    glFinish();
    OffscreenGLContext::ReadCurrentPixels(pixels.rgba, width, height, true);
    context.Done(false);
    return pixels;
}

}  // namespace sotest
