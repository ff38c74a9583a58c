// Casts one ray per pixel through a camera onto a field's 0.5 surface and shades the hits green
// under one light. Rows are split over the process-wide thread pool; every pixel is computed
// alone and written to its own place, so the image does not depend on the thread count.
#pragma once
#include <QImage>
#include <vector>

#include "wml/Vector3.h"

namespace Wml {
class ExtendedWmlCamera;
}
namespace vrkimplicit {
class ScalarField;
}

namespace dravvel {

struct RayTraceImage {
    int width = 0;
    int height = 0;
    std::vector<Wml::Vector3f> colours;  // row by row, row 0 at the top of the window
};

struct RayTraceOptions {
    int pixelStep = 1;   // one ray every pixelStep window pixels (values below 1 count as 1)
    int maxThreads = 0;  // 0: the pool's count; 1: the calling thread alone
};

// The light: the camera-frame direction (1, -1, -1), normalised, in world coordinates.
Wml::Vector3f RayTraceLight(const Wml::ExtendedWmlCamera& camera);

// Image size = the camera's viewport / pixel step. Pixel (x, y) takes the pick ray through
// window pixel (x * step, y * step), meets the field at 0.5 (10 refinement steps) and is
// (0, 0.2, 0) + max(0, n . -light) (0, 0.8, 0), n the outward normal; black without a hit.
// The field's bounds are read once, on the calling thread; its values and gradients must
// answer concurrent calls. An empty box gives a black image. Progress goes to the debug log as
// "Raytrace: Done %f percent\n" whenever it has grown by more than 1 %. False (image emptied)
// when the viewport is empty or a row failed.
bool RayTrace(vrkimplicit::ScalarField& field, const Wml::ExtendedWmlCamera& camera, const RayTraceOptions& options,
              RayTraceImage& image);

// Colours as bytes (components above 1 give 255) into a 32-bit image of the same size.
void ToBitmap(const RayTraceImage& image, QImage& bitmap);

}  // namespace dravvel
