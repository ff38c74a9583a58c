/*
 * Samples a field on a plane through the origin and paints the samples as a grey picture.
 * FieldPlaneGrid maps pixel (i, j) to a point in space. SampleFieldPlane fills raw and values row
 * by row across the thread pool, reading the field through WithConcurrentReads. ConvertFieldImage
 * then turns raw into grey levels and uses values to decide the blue tint. The two vectors link
 * the steps: both hold columns x rows floats, with row j starting at j * columns.
 */
#include "auxviews/FieldSampling.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

#include "blobtreeobjects/ThreadSafeScalarField.h"
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/parallel/ThreadPool.h"

namespace dravvel {
namespace {

// The box axes a plane's first and second image axes run along.
void PlaneAxes(FieldImagePlane plane, int& first, int& second)
{
    // XY gives axes 0 and 1, XZ gives 0 and 2, and YZ gives 2 and 1, so YZ's image columns run
    // along Z.
    first = plane == FieldImagePlane::YZ ? 2 : 0;
    second = plane == FieldImagePlane::XZ ? 2 : 1;
}

std::uint8_t ToByte(float v)
{
    // NaN and negative values give 0.
    if (!(v > 0.0f)) return 0;
    // Values between 0 and 255 are truncated, so 254.9 gives 254.
    return v >= 255.0f ? 255 : static_cast<std::uint8_t>(v);
}

}  // namespace

FieldPlaneGrid::FieldPlaneGrid(const Wml::AxisAlignedBox3f& box, FieldImagePlane p, int columns, int rows) : plane(p)
{
    int axes[2];
    PlaneAxes(plane, axes[0], axes[1]);
    const int counts[2] = {columns, rows};
    for (int a = 0; a < 2; ++a) {
        min[a] = box.Min[axes[a]];
        // Dividing by count + 1 keeps the last sample short of Max: X from -1 to 1 with 3 columns
        // gives a step of 0.5 and the points -1, -0.5 and 0.
        step[a] = (box.Max[axes[a]] - box.Min[axes[a]]) / float(counts[a] + 1);
    }
}

Wml::Vector3f FieldPlaneGrid::Point(int i, int j) const
{
    const float u = min[0] + float(i) * step[0];
    const float v = min[1] + float(j) * step[1];
    switch (plane) {
    case FieldImagePlane::XZ: return {u, 0.0f, v};
    // For YZ the first image axis is Z, so u goes into the third component.
    case FieldImagePlane::YZ: return {0.0f, v, u};
    default: return {u, v, 0.0f};
    }
}

bool WithConcurrentReads(vrkimplicit::ScalarField& field, const std::function<bool(vrkimplicit::ScalarField&)>& read)
{
    // The lock is held for the whole of read, so edits to the scene wait until sampling ends. The
    // root is then read directly, without taking the lock on each call.
    if (auto* scene = dynamic_cast<vrkui_bt::ThreadSafeScalarField*>(&field); scene && scene->GetRoot()) {
        std::lock_guard<boost::recursive_mutex> lock(scene->GetLock());
        return read(*scene->GetRoot());
    }
    return read(field);
}

void FieldPlaneGrid::Row(int j, int columns, Wml::Vector3f* out) const
{
    const float v = min[1] + float(j) * step[1];
    const auto fill = [&](auto place) {
        for (int i = 0; i < columns; ++i) out[i] = place(min[0] + float(i) * step[0]);
    };
    switch (plane) {
    case FieldImagePlane::XZ: fill([v](float u) { return Wml::Vector3f(u, 0.0f, v); }); break;
    case FieldImagePlane::YZ: fill([v](float u) { return Wml::Vector3f(0.0f, v, u); }); break;
    default: fill([v](float u) { return Wml::Vector3f(u, v, 0.0f); }); break;
    }
}

void SampleFieldPlane(vrkimplicit::ScalarField& field, const Wml::AxisAlignedBox3f& box, FieldImagePlane plane,
                      FieldImageType type, int columns, int rows, std::vector<float>& raw, std::vector<float>& values,
                      int maxThreads)
{
    // Negative sizes count as 0, so the product below cannot wrap.
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    const std::size_t count = std::size_t(columns) * std::size_t(rows);
    if (count == 0 || box.IsEmpty()) {
        raw.assign(count, 0.0f);
        values.assign(count, 0.0f);
        return;
    }
    // Every sample is written below; only the values of gradient images stay 0.
    raw.resize(count);
    // In a value image every entry of values is written per row. Gradient images never touch
    // values, so it is zeroed here.
    if (type == FieldImageType::Value) values.resize(count);
    else values.assign(count, 0.0f);

    const FieldPlaneGrid grid(box, plane, columns, rows);
    const std::size_t width = std::size_t(columns);
    // One row of points per thread of the call.
    const int threads = maxThreads > 0 ? std::min(maxThreads, vrkimplicit::ThreadCount()) : vrkimplicit::ThreadCount();
    // Gradient images evaluate pixel by pixel and need no scratch.
    std::vector<Wml::Vector3f> points(type == FieldImageType::Value ? std::size_t(threads) * width : 0);
    auto sampleRows = [&](vrkimplicit::ScalarField& f) {
        auto rowsBody = [&](std::int64_t j0, std::int64_t j1, int thread) {
            for (int j = int(j0); j < int(j1); ++j) {
                float* row = raw.data() + std::size_t(j) * width;
                if (type == FieldImageType::Value) {
                    // The thread number ParallelFor passes selects this thread's own slice, so
                    // rows running at the same time never share points.
                    Wml::Vector3f* line = points.data() + std::size_t(thread) * width;
                    grid.Row(j, columns, line);
                    f.ValueBatch(line, row, width);
                    float* valueRow = values.data() + std::size_t(j) * width;
                    // Only values is clamped. raw keeps negative samples, so normalising still
                    // sees them.
                    for (int i = 0; i < columns; ++i) valueRow[i] = std::max(row[i], 0.0f);
                    continue;
                }
                for (int i = 0; i < columns; ++i) {
                    const Wml::Vector3f p = grid.Point(i, j);
                    float gx = 0.0f, gy = 0.0f, gz = 0.0f;
                    f.Gradient(p[0], p[1], p[2], gx, gy, gz);
                    const float length = std::sqrt(gx * gx + gy * gy + gz * gz);
                    // A gradient of length 0.8 gives 0.8 for GradientLength and 0.2 for
                    // GradientError.
                    row[i] = type == FieldImageType::GradientLength ? length : std::fabs(1.0f - length);
                }
            }
        };
        // Returns false when any row fails, which the caller below turns into all zeros.
        return vrkimplicit::ParallelFor(0, rows, 1, rowsBody, threads);
    };
    // A failed row leaves no half picture behind.
    if (!WithConcurrentReads(field, sampleRows)) {
        raw.assign(count, 0.0f);
        values.assign(count, 0.0f);
    }
}

void ConvertFieldImage(const std::vector<float>& raw, const std::vector<float>& values, int columns, int rows,
                       const FieldImageStyle& style, QImage& image)
{
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    if (image.width() != columns || image.height() != rows || image.format() != QImage::Format_RGB32)
        image = QImage(columns, rows, QImage::Format_RGB32);
    const std::size_t count = std::size_t(columns) * std::size_t(rows);
    if (count == 0) return;
    if (raw.size() < count || values.size() < count) {
        image.fill(Qt::black);
        return;
    }

    const bool normalize = style.normalizeValues && !style.applySinFilter;
    // Both ends are only filled when normalising. Otherwise they are never read, because d is left
    // as sampled.
    float lo = FLT_MAX, hi = FLT_MIN;
    if (normalize) {
        for (std::size_t k = 0; k < count; ++k) {
            lo = std::min(lo, raw[k]);
            hi = std::max(hi, raw[k]);
        }
    }
    // Equal samples (an empty scene) have no range: they all draw as 0.
    const float range = hi - lo;
    // An infinite range, from samples at ±infinity, is treated as flat as well, which avoids
    // dividing by it.
    const bool flat = !(range > 0.0f) || !std::isfinite(range);

    for (int j = 0; j < rows; ++j) {
        // Sample row j goes to scanline rows - 1 - j, so in a 4-row image row 0 lands on the
        // bottom scanline 3.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(rows - 1 - j));
        for (int i = 0; i < columns; ++i) {
            const std::size_t k = std::size_t(j) * std::size_t(columns) + std::size_t(i);
            float d = raw[k];
            if (normalize) d = flat ? 0.0f : (d - lo) / range;
            std::uint8_t g;
            if (style.applySinFilter)
                g = ToByte((std::sin(d * style.sinFrequency) + 1.0f) * style.sinOffset * style.sinRange);
            else
                g = d > 1.0f ? 255 : ToByte(d * 255.0f);
            // The tint keeps g as blue and scales red and green to 30 %: g = 200 gives (60, 60,
            // 200).
            if (style.showIsoSurface && values[k] > 0.5f) {
                const std::uint8_t rg = ToByte(0.3f * float(g));
                line[i] = qRgb(rg, rg, g);
            } else {
                line[i] = qRgb(g, g, g);
            }
        }
    }
}

}  // namespace dravvel
