/*
 * Holds a width by height grid of floats spread over m_bounds, stored row by row with j outer, and
 * turns it into a continuous field. Value and Gradient pick bilinear or biquadratic sampling by
 * m_mode. Each sampler maps the point to grid coordinates with ToGrid and reads neighbours through
 * the unchecked At. Gradients are then rescaled from per-cell to world units. Every mutator keeps
 * m_samples.size() equal to m_width * m_height, with both sides in [2, 32768] or both 0, and At
 * relies on this. File and serializer loading validate everything into locals and only then
 * replace the grid, so a failed load leaves the field as it was.
 */
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrkimplicit/FieldMath.h"
#include "wml/SerializerValues.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace vrkimplicit {

namespace {
// Largest accepted side (a 32768^2 grid is 4 GB already).
constexpr unsigned int kMaxSide = 1u << 15;
}  // namespace

// Out-of-range sides empty the field instead of reporting failure, so callers must check GetWidth.
// A valid resize discards every old sample rather than keeping the overlapping ones.
void DiscreteScalarField2D::Resize(unsigned int width, unsigned int height)
{
    if (width < 2 || height < 2 || width > kMaxSide || height > kMaxSide) {
        m_width = m_height = 0;
        m_samples.clear();
        return;
    }
    m_width = width;
    m_height = height;
    // The product is formed in size_t; with both sides at most 32768 it is at most 2^30 samples.
    m_samples.assign(static_cast<std::size_t>(width) * height, 0.0f);
}

float DiscreteScalarField2D::GetValue(unsigned int i, unsigned int j) const
{
    return (i < m_width && j < m_height) ? m_samples[static_cast<std::size_t>(j) * m_width + i] : 0.0f;
}

void DiscreteScalarField2D::SetValue(unsigned int i, unsigned int j, float value)
{
    if (i < m_width && j < m_height) m_samples[static_cast<std::size_t>(j) * m_width + i] = value;
}

namespace {

// Gradient from differences per cell, in double: steep samples over a tiny cell overflow a float
// on the way. The answer is clamped to the largest finite gradient, never infinite.
void ToWorldGradient(const Wml::AxisAlignedBox2f& bounds, unsigned int width, unsigned int height, double perCellX,
                     double perCellY, float& ox, float& oy)
{
    // Multiplies the per-cell slope by the number of cells per unit length. Example: width 11 over
    // x in [0, 2] has 10 cells per 2 units, so a per-cell difference of 0.5 becomes 0.5 * 10 / 2 =
    // 2.5 per unit.
    const double x = perCellX * double(width - 1) / (double(bounds.Max[0]) - bounds.Min[0]);
    const double y = perCellY * double(height - 1) / (double(bounds.Max[1]) - bounds.Min[1]);
    constexpr double kMax = std::numeric_limits<float>::max();
    ox = float(std::clamp(x, -kMax, kMax));
    oy = float(std::clamp(y, -kMax, kMax));
}

}  // namespace

bool DiscreteScalarField2D::ToGrid(float x, float y, float& gx, float& gy) const
{
    // Checking the width alone is enough because Resize, ClampBoundsToZeroContour and both loaders
    // set both sides to 0 together, or both to at least 2.
    if (m_width < 2) return false;
    // Written so that NaN fails every test: a NaN never becomes an index.
    if (!(x >= m_bounds.Min[0] && x <= m_bounds.Max[0] && y >= m_bounds.Min[1] && y <= m_bounds.Max[1])) return false;
    float wx = m_bounds.Max[0] - m_bounds.Min[0], wy = m_bounds.Max[1] - m_bounds.Min[1];
    // Bounds of zero, negative or non-finite extent are treated as a miss, so the division below
    // never uses them.
    if (!(wx > 0.0f) || !(wy > 0.0f) || !std::isfinite(wx) || !std::isfinite(wy)) return false;
    // Example: x in [0, 2] with width 11 maps x = 0.5 to gx = 0.25 * 10 = 2.5. The clamp keeps
    // rounding from pushing the ratio past [0, 1].
    gx = std::clamp((x - m_bounds.Min[0]) / wx, 0.0f, 1.0f) * static_cast<float>(m_width - 1);
    gy = std::clamp((y - m_bounds.Min[1]) / wy, 0.0f, 1.0f) * static_cast<float>(m_height - 1);
    return true;
}

float DiscreteScalarField2D::SampleBiLinear(float x, float y) const
{
    float gx, gy;
    if (!ToGrid(x, y, gx, gy)) return 0.0f;
    // Capping the cell at width - 2 keeps i + 1 inside the grid. At x = xmax, gx = width - 1, so i
    // = width - 2 and s = 1, which reads exactly the last column.
    int i = std::min(static_cast<int>(gx), static_cast<int>(m_width) - 2);
    int j = std::min(static_cast<int>(gy), static_cast<int>(m_height) - 2);
    float s = gx - static_cast<float>(i), t = gy - static_cast<float>(j);
    // Interpolates along i on rows j and j + 1, then blends the two rows along j.
    float a = At(i, j) + (At(i + 1, j) - At(i, j)) * s;
    float b = At(i, j + 1) + (At(i + 1, j + 1) - At(i, j + 1)) * s;
    return a + (b - a) * t;
}

void DiscreteScalarField2D::SampleBiLinearGradient(float x, float y, float& ox, float& oy) const
{
    float gx, gy;
    // The outputs are zeroed first so that a miss in ToGrid returns a zero gradient.
    ox = oy = 0.0f;
    if (!ToGrid(x, y, gx, gy)) return;
    int i = std::min(static_cast<int>(gx), static_cast<int>(m_width) - 2);
    int j = std::min(static_cast<int>(gy), static_cast<int>(m_height) - 2);
    float s = gx - static_cast<float>(i), t = gy - static_cast<float>(j);
    // Derivative of the bilinear patch along s: the two row differences blended by t, formed in
    // double before ToWorldGradient scales them by cells per unit. dyt is the same along t, with
    // the column differences blended by s.
    const double dxs = (double(At(i + 1, j)) - At(i, j)) * (1.0 - t) + (double(At(i + 1, j + 1)) - At(i, j + 1)) * t;
    const double dyt = (double(At(i, j + 1)) - At(i, j)) * (1.0 - s) + (double(At(i + 1, j + 1)) - At(i + 1, j)) * s;
    ToWorldGradient(m_bounds, m_width, m_height, dxs, dyt, ox, oy);
}


using fieldmath::Lagrange3;

float DiscreteScalarField2D::SampleBiQuadratic(float x, float y) const
{
    float gx, gy;
    if (!ToGrid(x, y, gx, gy)) return 0.0f;
    // A side of only two samples has no three-node stencil, so sampling falls back to bilinear.
    if (m_width < 3 || m_height < 3) return SampleBiLinear(x, y);
    // Centres the 3 x 3 stencil on the nearest sample, clamped to [1, side - 2] so that i - 1 and
    // i + 1 stay in the grid. Inside the grid the offset lies in [-0.5, 0.5]; at an edge it
    // reaches -1 or 1. For example, gx = 0 gives i = 1, s = -1 and weights (1, 0, 0), which is
    // exactly the edge sample.
    int i = std::clamp(static_cast<int>(std::lround(gx)), 1, static_cast<int>(m_width) - 2);
    int j = std::clamp(static_cast<int>(std::lround(gy)), 1, static_cast<int>(m_height) - 2);
    float wx[3], dx[3], wy[3], dy[3];
    Lagrange3(gx - static_cast<float>(i), wx, dx);
    Lagrange3(gy - static_cast<float>(j), wy, dy);
    float v = 0.0f;
    // Tensor-product sum of the nine samples, with a running along i and b along j.
    for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 3; ++a) v += wx[a] * wy[b] * At(i - 1 + a, j - 1 + b);
    return v;
}

void DiscreteScalarField2D::SampleBiQuadraticGradient(float x, float y, float& ox, float& oy) const
{
    float gx, gy;
    ox = oy = 0.0f;
    if (!ToGrid(x, y, gx, gy)) return;
    // As with the value, falls back to the bilinear gradient on grids narrower than three samples.
    if (m_width < 3 || m_height < 3) { SampleBiLinearGradient(x, y, ox, oy); return; }
    int i = std::clamp(static_cast<int>(std::lround(gx)), 1, static_cast<int>(m_width) - 2);
    int j = std::clamp(static_cast<int>(std::lround(gy)), 1, static_cast<int>(m_height) - 2);
    float wx[3], dx[3], wy[3], dy[3];
    Lagrange3(gx - static_cast<float>(i), wx, dx);
    Lagrange3(gy - static_cast<float>(j), wy, dy);
    // Accumulated in double for the same overflow reason as the bilinear gradient. sx uses the
    // derivative weights along i and sy those along j.
    double sx = 0.0, sy = 0.0;
    for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 3; ++a) {
            const double s = At(i - 1 + a, j - 1 + b);
            sx += double(dx[a]) * wy[b] * s;
            sy += double(wx[a]) * dy[b] * s;
        }
    ToWorldGradient(m_bounds, m_width, m_height, sx, sy, ox, oy);
}

float DiscreteScalarField2D::Value(float x, float y)
{
    // Only BiQuadratic selects quadratic sampling; any other mode samples bilinearly. The value is
    // clamped to [0, 1], which biquadratic overshoot can leave, but Gradient is not clamped.
    float v = m_mode == BiQuadratic ? SampleBiQuadratic(x, y) : SampleBiLinear(x, y);
    return fieldmath::Clamp01(v);
}

void DiscreteScalarField2D::Gradient(float x, float y, float& gx, float& gy)
{
    if (m_mode == BiQuadratic) SampleBiQuadraticGradient(x, y, gx, gy);
    else SampleBiLinearGradient(x, y, gx, gy);
}

void DiscreteScalarField2D::ClampBoundsToZeroContour()
{
    if (m_width < 2 || m_height < 2) return;
    // Starts from an inverted range so that the first positive sample sets all four limits. i1
    // stays -1 if no sample is positive.
    int i0 = static_cast<int>(m_width), i1 = -1, j0 = static_cast<int>(m_height), j1 = -1;
    for (unsigned int j = 0; j < m_height; ++j)
        for (unsigned int i = 0; i < m_width; ++i)
            if (At(static_cast<int>(i), static_cast<int>(j)) > 0.0f) {
                i0 = std::min(i0, static_cast<int>(i));
                i1 = std::max(i1, static_cast<int>(i));
                j0 = std::min(j0, static_cast<int>(j));
                j1 = std::max(j1, static_cast<int>(j));
            }
    if (i1 < 0) return;
    // One ring of zero samples keeps the interpolated field falling to 0 inside the bounds.
    i0 = std::max(0, i0 - 1);
    j0 = std::max(0, j0 - 1);
    i1 = std::min(static_cast<int>(m_width) - 1, i1 + 1);
    j1 = std::min(static_cast<int>(m_height) - 1, j1 + 1);
    // Keeps at least two samples per side, the minimum the samplers assume, by widening toward
    // whichever side has room.
    if (i1 - i0 < 1) { if (i0 > 0) --i0; else ++i1; }
    if (j1 - j0 < 1) { if (j0 > 0) --j0; else ++j1; }
    // Spacing is taken from the old grid before the sides change, so every kept sample stays at
    // its world position. Example: width 11 over [0, 10] gives dx = 1; positive samples at i =
    // 3..5 become i0 = 2, i1 = 6, a width of 5 and x in [2, 6].
    float dx = (m_bounds.Max[0] - m_bounds.Min[0]) / static_cast<float>(m_width - 1);
    float dy = (m_bounds.Max[1] - m_bounds.Min[1]) / static_cast<float>(m_height - 1);
    unsigned int nw = static_cast<unsigned int>(i1 - i0 + 1), nh = static_cast<unsigned int>(j1 - j0 + 1);
    std::vector<float> cropped(static_cast<std::size_t>(nw) * nh);
    for (unsigned int j = 0; j < nh; ++j)
        for (unsigned int i = 0; i < nw; ++i)
            cropped[static_cast<std::size_t>(j) * nw + i] = At(i0 + static_cast<int>(i), j0 + static_cast<int>(j));
    Wml::AxisAlignedBox2f nb(m_bounds.Min[0] + dx * static_cast<float>(i0), m_bounds.Min[0] + dx * static_cast<float>(i1),
                             m_bounds.Min[1] + dy * static_cast<float>(j0), m_bounds.Min[1] + dy * static_cast<float>(j1));
    // The grid, sizes and bounds are replaced together, after every read of the old grid.
    m_samples.swap(cropped);
    m_width = nw;
    m_height = nh;
    m_bounds = nb;
}

namespace {
// File signature, compared byte for byte by LoadFromFile, including the final zero.
constexpr char kMagic[8] = {'B', 'S', 'V', 'A', 'L', '2', 'D', '\0'};
constexpr std::uint32_t kVersion = 1;

// Put and Get copy the raw bytes of a value, so the file carries the machine's own byte order and
// float layout.
template <class T>
void Put(std::ofstream& out, T v) { out.write(reinterpret_cast<const char*>(&v), sizeof(T)); }
template <class T>
bool Get(std::ifstream& in, T& v) { return static_cast<bool>(in.read(reinterpret_cast<char*>(&v), sizeof(T))); }
}  // namespace

bool DiscreteScalarField2D::SaveToFile(const std::string& path) const
{
    if (m_width < 2 || m_height < 2) return false;
    // Refuse what LoadFromFile would refuse, so that a saved file always reads back (and an
    // existing file is not replaced by an unreadable one).
    for (int a = 0; a < 2; ++a)
        if (!std::isfinite(m_bounds.Min[a]) || !std::isfinite(m_bounds.Max[a]) || !(m_bounds.Min[a] < m_bounds.Max[a]))
            return false;
    for (float v : m_samples)
        if (!std::isfinite(v)) return false;
    // trunc replaces an existing file only after all the checks above have passed.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(kMagic, sizeof(kMagic));
    Put(out, kVersion);
    Put(out, static_cast<std::uint32_t>(m_width));
    Put(out, static_cast<std::uint32_t>(m_height));
    Put(out, m_bounds.Min[0]);
    Put(out, m_bounds.Max[0]);
    Put(out, m_bounds.Min[1]);
    Put(out, m_bounds.Max[1]);
    // Samples are written in memory order, row by row with j outer, matching the index j * width +
    // i.
    out.write(reinterpret_cast<const char*>(m_samples.data()), static_cast<std::streamsize>(m_samples.size() * sizeof(float)));
    // The stream state covers every write, so any failed write returns false, though the file may
    // already be partly written.
    return static_cast<bool>(out);
}

bool DiscreteScalarField2D::LoadFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char magic[8];
    if (!in.read(magic, sizeof(magic)) || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0) return false;
    std::uint32_t version, w, h;
    float b[4];
    // Only version 1 is accepted, and the sides are read only after the version matches.
    if (!Get(in, version) || version != kVersion || !Get(in, w) || !Get(in, h)) return false;
    // Uses the same side limits as Resize, so a loaded grid keeps the same invariant.
    if (w < 2 || h < 2 || w > kMaxSide || h > kMaxSide) return false;
    for (float& v : b)
        if (!Get(in, v) || !std::isfinite(v)) return false;
    // Each axis needs min < max; the negated test also rejects equal bounds.
    if (!(b[0] < b[1]) || !(b[2] < b[3])) return false;
    // The length must match the header before anything is allocated: a damaged header may
    // claim a grid of gigabytes.
    const std::uint64_t expected = static_cast<std::uint64_t>(w) * h * sizeof(float);
    // Measures the bytes after the 36-byte header by seeking to the end. For w = h = 3, exactly 36
    // bytes of samples must follow, making a 72-byte file. A failed tellg gives -1, which start <
    // 0 catches.
    const std::streamoff start = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (start < 0 || end < start || static_cast<std::uint64_t>(end - start) != expected) return false;
    // Returns to the first sample before reading.
    in.seekg(start);
    std::vector<float> samples(static_cast<std::size_t>(w) * h);
    if (!in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float))))
        return false;
    // Trailing bytes mean a different or damaged file.
    if (in.peek() != std::char_traits<char>::eof()) return false;
    // Non-finite samples are refused as in SaveToFile, so a loaded field passes every check
    // SaveToFile makes.
    for (float v : samples)
        if (!std::isfinite(v)) return false;
    // State is committed only after every check. The interpolation mode is not stored in the file
    // and stays as it was.
    m_width = w;
    m_height = h;
    m_samples.swap(samples);
    m_bounds = Wml::AxisAlignedBox2f(b[0], b[1], b[2], b[3]);
    return true;
}

}  // namespace vrkimplicit

namespace vrkimplicit {
namespace {

// What a stored field may hold: an empty grid or sides within the limits, one sample per grid
// point, a mode we know and bounds of positive extent.
bool ValidGrid(std::uint64_t w, std::uint64_t h, std::uint64_t samples, int mode, const Wml::AxisAlignedBox2f& b)
{
    // Both sides 0 is the empty field; a single zero side is invalid.
    const bool empty = w == 0 && h == 0;
    const bool sized = w >= 2 && h >= 2 && w <= kMaxSide && h <= kMaxSide;
    // w * h is formed in 64 bits, so a huge claimed size cannot wrap around into a match with the
    // list length. Even an empty grid must carry finite bounds with positive extent.
    return (empty || sized) && samples == w * h && (mode == 0 || mode == 1) && std::isfinite(b.Min[0]) &&
           std::isfinite(b.Max[0]) && std::isfinite(b.Min[1]) && std::isfinite(b.Max[1]) && b.Min[0] < b.Max[0] &&
           b.Min[1] < b.Max[1];
}

}  // namespace

bool DiscreteScalarField2D::StoreValues(Wml::SerializerValues& values) const
{
    // Validation comes first in the && chain, so an invalid field returns false before any value
    // is written. Otherwise the chain stops at the first setter that fails.
    return ValidGrid(m_width, m_height, m_samples.size(), m_mode, m_bounds) && StoreBounds(values, m_bounds) &&
           values.SetValue("Width", m_width) && values.SetValue("Height", m_height) &&
           values.SetValue("InterpolationMode", static_cast<int>(m_mode)) && values.SetValue("Values", m_samples);
}

bool DiscreteScalarField2D::RestoreValues(const Wml::SerializerValues& values)
{
    unsigned int w = 0, h = 0;
    int mode = 0;
    std::size_t count = 0;
    Wml::AxisAlignedBox2f bounds;
    // Reads only the length of Values at this point, so a record claiming a huge list is rejected
    // by ValidGrid before any samples are read.
    if (!values.GetValue("Width", w, 0u) || !values.GetValue("Height", h, 0u) ||
        !values.GetValue("InterpolationMode", mode, 0) || !values.GetListCount("Values", count) ||
        !RestoreBounds(values, bounds) || !ValidGrid(w, h, count, mode, bounds))
        return false;
    std::vector<float> samples;
    // Reading the list can still fail; the field has not been changed yet.
    if (!values.GetValue("Values", samples)) return false;
    m_width = w;
    m_height = h;
    m_samples.swap(samples);
    // mode is 0 or 1 here, so the cast always gives a declared InterpolationMode.
    m_mode = static_cast<InterpolationMode>(mode);
    m_bounds = bounds;
    return true;
}

}  // namespace vrkimplicit
