/*
 * Ray-traces a field's 0.5 surface into a colour grid and converts it to a QImage. RayTrace sizes
 * the image from the camera's viewport, reads the field's bounds once, then runs rows in parallel,
 * each pixel casting a pick ray, finding the hit, and shading it by the gradient against
 * RayTraceLight. Rows share only the Progress counter and the output vector, where each row writes
 * its own span. ToBitmap converts the result to bytes.
 */
#include "auxviews/RayTracer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "debuglog/DebugLog.h"
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/parallel/ThreadPool.h"
#include "wml/ExtendedWmlCamera.h"

namespace dravvel {
namespace {

std::uint8_t ToByte(float c)
{
    if (!(c > 0.0f)) return 0;
    // A component of 0.5 gives 127, and anything from 1 up gives 255.
    return c >= 1.0f ? 255 : static_cast<std::uint8_t>(c * 255.0f);
}

// Shared by the rows: counts finished rows and writes a progress line when the done fraction
// has grown by more than 1 % since the last one.
class Progress {
public:
    explicit Progress(int rows) : m_rows(rows) {}
    void RowDone()
    {
        // The count itself needs no ordering, so a relaxed increment is enough; the mutex only
        // guards m_reported.
        const int done = m_done.fetch_add(1, std::memory_order_relaxed) + 1;
        const float fraction = float(done) / float(m_rows);
        std::lock_guard<std::mutex> lock(m_mutex);
        // With 100 rows, row 1 reaches exactly 0.01 and is not logged, while row 2 logs 2 percent.
        if (fraction - m_reported <= 0.01f) return;
        m_reported = fraction;
        DebugLog("Raytrace: Done %f percent\n", double(fraction) * 100.0);
    }

private:
    const int m_rows;
    std::atomic<int> m_done{0};
    std::mutex m_mutex;
    float m_reported = 0.0f;
};

}  // namespace

Wml::Vector3f RayTraceLight(const Wml::ExtendedWmlCamera& camera)
{
    // The inverse of the camera frame takes (1, -1, -1) along right, up and back to the world.
    Wml::Vector3f local(1.0f, -1.0f, -1.0f);
    local.Normalize();
    // Right and back are the negated left and view directions, which turns the camera-frame triple
    // into world axes.
    const Wml::Vector3f right = -camera.GetLeft();
    const Wml::Vector3f back = -camera.GetDirection();
    Wml::Vector3f light = right * local[0] + camera.GetUp() * local[1] + back * local[2];
    light.Normalize();
    return light;
}

bool RayTrace(vrkimplicit::ScalarField& field, const Wml::ExtendedWmlCamera& camera, const RayTraceOptions& options,
              RayTraceImage& image)
{
    // Cleared first, so every false return leaves an empty image.
    image = RayTraceImage();
    int vx = 0, vy = 0, viewportWidth = 0, viewportHeight = 0;
    camera.GetViewPort(vx, vy, viewportWidth, viewportHeight);
    const int step = std::max(options.pixelStep, 1);
    // A 640 by 480 viewport with a step of 2 gives a 320 by 240 image. A step larger than a side
    // gives 0 there, and the trace is refused.
    const int width = viewportWidth / step;
    const int height = viewportHeight / step;
    if (width <= 0 || height <= 0) return false;
    image.width = width;
    image.height = height;
    // Pixels start black, and misses and failed pick rays leave them that way.
    image.colours.assign(std::size_t(width) * std::size_t(height), Wml::Vector3f::ZERO);

    // The field's box is read once here: the rays are clipped to it, and the threads only
    // evaluate values and gradients.
    Wml::AxisAlignedBox3f bounds;
    field.FieldBounds(bounds);
    // Succeeds with the all-black image, because nothing can be hit.
    if (bounds.IsEmpty()) return true;
    const Wml::Vector3f towardLight = -RayTraceLight(camera);
    const Wml::Vector3f base(0.0f, 0.2f, 0.0f), lit(0.0f, 0.8f, 0.0f);
    Progress progress(height);
    auto traceRows = [&](std::int64_t y0, std::int64_t y1, int) {
        for (std::int64_t y = y0; y < y1; ++y) {
            Wml::Vector3f* row = image.colours.data() + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x) {
                Wml::Vector3f origin, direction, hit;
                // Rays go through every step-th window pixel, with the full viewport size given
                // for the mapping.
                if (!camera.GetPickRay(x * step, int(y) * step, viewportWidth, viewportHeight, origin, direction))
                    continue;
                // The search is clipped to the bounds read above, looks for the value 0.5, and
                // refines with 10 steps.
                if (!field.FindIntersection(origin, direction, hit, &bounds, 0.0f, 0.5f, 10)) continue;
                float gx = 0.0f, gy = 0.0f, gz = 0.0f;
                field.Gradient(hit[0], hit[1], hit[2], gx, gy, gz);
                // The outward normal is taken against the gradient.
                Wml::Vector3f normal(-gx, -gy, -gz);
                // A zero gradient has no direction, so the pixel gets only the base colour.
                if (normal.Normalize() == 0.0f) {
                    row[x] = base;
                    continue;
                }
                // A normal facing the light gives (0, 1, 0), and one facing away gives (0, 0.2,
                // 0).
                row[x] = base + lit * std::max(0.0f, normal.Dot(towardLight));
            }
            progress.RowDone();
        }
    };
    // When any row fails, the partial picture is dropped and the image is cleared as on the other
    // failure paths.
    if (!vrkimplicit::ParallelFor(0, height, 1, traceRows, options.maxThreads)) {
        image = RayTraceImage();
        return false;
    }
    return true;
}

void ToBitmap(const RayTraceImage& image, QImage& bitmap)
{
    // The bitmap is reallocated only when its size or format differs, so repeated traces at one
    // size reuse it.
    if (bitmap.width() != image.width || bitmap.height() != image.height || bitmap.format() != QImage::Format_RGB32)
        bitmap = QImage(image.width, image.height, QImage::Format_RGB32);
    // Too few colours for the stated size gives a black bitmap instead of reading past the vector.
    if (image.colours.size() < std::size_t(image.width) * std::size_t(image.height)) {
        bitmap.fill(Qt::black);
        return;
    }
    for (int y = 0; y < image.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            const Wml::Vector3f& c = image.colours[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
            line[x] = qRgb(ToByte(c[0]), ToByte(c[1]), ToByte(c[2]));
        }
    }
}

}  // namespace dravvel
