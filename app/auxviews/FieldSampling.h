// Samples a scalar field on one coordinate plane, and turns the samples into the field-image
// window's picture. Free of widgets, so the sampling can be timed and tested alone.
#pragma once
#include <QImage>
#include <cstddef>
#include <functional>
#include <vector>

#include "wml/AxisAlignedBox3.h"

namespace vrkimplicit {
class ScalarField;
}

namespace dravvel {

// What a pixel holds.
enum class FieldImageType { Value = 0, GradientLength = 1, GradientError = 2 };
// The plane through the origin: 0 X/Y, 1 X/Z, 2 Y/Z.
enum class FieldImagePlane { XY = 0, XZ = 1, YZ = 2 };

// The point pixel (i, j) of an n by m image samples: the box's extent on the plane's two axes
// (X and Y, X and Z, or Z and Y) is split into n + 1 and m + 1 steps, and the point is
// min + i * step on the first axis, min + j * step on the second, 0 on the third.
struct FieldPlaneGrid {
    FieldPlaneGrid(const Wml::AxisAlignedBox3f& box, FieldImagePlane plane, int columns, int rows);
    Wml::Vector3f Point(int i, int j) const;
    // Point(i, j) for i = 0 .. columns - 1 into out, the same numbers without a choice per pixel.
    void Row(int j, int columns, Wml::Vector3f* out) const;

    FieldImagePlane plane;
    float min[2];
    float step[2];
};

// Calls read with a field that answers as `field` does and may be read from several threads at
// once for the length of the call. The scene's field takes the scene lock for every call, which
// would line the pool's threads up behind one another: for it the lock is held for the whole
// call and read gets the root, which answers concurrent reads while nothing edits it. Any other
// field is handed on as it is. Returns what read returns.
bool WithConcurrentReads(vrkimplicit::ScalarField& field, const std::function<bool(vrkimplicit::ScalarField&)>& read);

// Fills raw (the value, the gradient length or |1 - gradient length| per pixel) and values
// (the field value for the value type, 0 otherwise; negative values as 0), both columns x rows,
// row j at j * columns. Rows are split over the process-wide thread pool (at most maxThreads
// threads; 0: all, 1: the calling thread alone) through WithConcurrentReads; values go through
// the field's ValueBatch a row at a time, gradients per pixel, so every pixel is the same for
// any thread count. An empty box, or a size below 1, gives zeros. The vectors are resized as
// needed.
void SampleFieldPlane(vrkimplicit::ScalarField& field, const Wml::AxisAlignedBox3f& box, FieldImagePlane plane,
                      FieldImageType type, int columns, int rows, std::vector<float>& raw, std::vector<float>& values,
                      int maxThreads = 0);

// How samples become grey levels.
struct FieldImageStyle {
    bool showIsoSurface = true;
    bool applySinFilter = true;
    bool normalizeValues = true;
    float sinFrequency = 40.840672f;  // 13 pi
    float sinOffset = 0.5f;           // (sin + 1) * offset * range
    float sinRange = 255.0f;
};

// Writes the picture into image (32-bit, columns x rows, recreated when its size differs):
// row 0 of the samples at the bottom. Normalising (without the sin filter) maps the samples'
// range to [0, 1], and equal samples to 0. With show iso-surface, pixels whose field value
// exceeds 0.5 are tinted blue.
void ConvertFieldImage(const std::vector<float>& raw, const std::vector<float>& values, int columns, int rows,
                       const FieldImageStyle& style, QImage& image);

}  // namespace dravvel
