// Pictures of the patches' textures laid out flat, drawn off-screen: every patch drawn over a
// layout of the surface's vertices in the unit square (the surface's texture atlas for the
// exported composite, one patch's own texture space for a cut).
#pragma once
#include <cstdint>
#include <vector>

#include "wml/Vector2.h"

namespace vrkui_tex {
class SurfacePatchSceneObject;
}

namespace dravvel {

// Where the surface's vertices go in the picture: a point of the unit square and a chart per
// vertex. A patch triangle is drawn only when its three corners lie in one chart (-1: nowhere).
struct CompositeLayout {
    std::vector<Wml::Vector2f> at;
    std::vector<int> chart;

    bool Places(int vertex) const { return vertex >= 0 && std::size_t(vertex) < chart.size() && chart[vertex] >= 0; }
};

// Draws the patches in list order (the last on top) into a size x size picture cleared to white
// with alpha 0: each patch triangle at the layout of the surface vertices it came from, textured
// with a temporary copy of the patch's texture at the patch's own coordinates (replace mode,
// blended, texels of alpha 0 left out). Patches are brought up to date first, in the context
// current at the call. Out: RGBA bytes, rows from the bottom (pixel (x, y) shows the point
// ((x + 0.5) / size, (y + 0.5) / size)). Whatever context was current before is current again
// afterwards, on every path. False when no off-screen context of that size can be made.
bool RenderPatchComposite(const std::vector<vrkui_tex::SurfacePatchSceneObject*>& patches,
                          const CompositeLayout& layout, int size, std::vector<uint8_t>& rgba);

}  // namespace dravvel
