/*
 * Implements PixelImage's in-memory operations: byte conversion into the interleaved buffer,
 * fills, discs, anti-aliased quads and thick lines, polygon-masked fill and blur, and mirroring.
 * Disc, quad and line drawing clip to the image and write through SetPixel, so the blend mode
 * decides how a weighted colour merges with the stored bytes. Fill and FillOutside write bytes
 * directly and ignore the blend mode. The anti-aliased shapes turn a pixel centre's distance from
 * their outline into a weight through Coverage. Polygon operations take vertices in normalised
 * coordinates and test pixels with the crossing-number Contains.
 */
#include "texturing/PixelImage.h"

#include <algorithm>
#include <cmath>

namespace {

// Read only through Coverage, which clamps the index to 0..32. Callers map a distance from an
// outline onto that range, and a pixel centre exactly on the outline gets index 16.
const float kCoverage[33] = {
    0.0f,   0.001f, 0.004f, 0.01f,  0.021f, 0.036f, 0.056f, 0.08f,  0.11f,  0.145f, 0.184f,
    0.228f, 0.276f, 0.328f, 0.383f, 0.441f, 0.5f,   0.559f, 0.617f, 0.672f, 0.724f, 0.772f,
    0.816f, 0.855f, 0.89f,  0.92f,  0.944f, 0.964f, 0.979f, 0.99f,  0.996f, 0.999f, 1.0f};

// NaN components (from broken colours or weights) become 0 before the byte conversion,
// which has no meaning for them.
float Finite(float v) { return std::isnan(v) ? 0.0f : v; }

// Converts all four components, so callers may read bytes[3] whatever the image's channel count;
// only the first m_channels bytes reach the pixels.
void ColourBytes(const Wml::ColorRGBA& c, uint8_t out[4])
{
    Wml::ColorRGBA(Finite(c.R()), Finite(c.G()), Finite(c.B()), Finite(c.A())).ToByte(out);
}

// Converts one value through the red component; the blend modes use it one channel at a time.
uint8_t ToByte(float v)
{
    uint8_t b[4];
    Wml::ColorRGBA(Finite(v), 0, 0, 0).ToByte(b);
    return b[0];
}

}  // namespace

float PixelImage::Coverage(int index)
{
    return kCoverage[std::clamp(index, 0, 32)];
}

// Casts a ray from (x, y) towards +x and flips the result at each edge it crosses to the right. An
// edge counts only when its endpoints lie on opposite sides of y, which also keeps horizontal
// edges out of the division. An empty polygon returns false, because the loop never runs.
bool PixelImagePolygon::Contains(const std::vector<Wml::Vector2f>& polygon, float x, float y)
{
    // Crossing number; points exactly on an edge may go either way.
    bool inside = false;
    const size_t n = polygon.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Wml::Vector2f& a = polygon[i];
        const Wml::Vector2f& b = polygon[j];
        if ((a.Y() > y) != (b.Y() > y)) {
            float xCross = a.X() + (y - a.Y()) * (b.X() - a.X()) / (b.Y() - a.Y());
            if (x < xCross) inside = !inside;
        }
    }
    return inside;
}

// Width or height 0 gives an empty image. m_pixels is sized with the clamped m_channels, which is
// declared and so initialised before it; all bytes start at 0.
PixelImage::PixelImage(unsigned width, unsigned height, unsigned channels)
    : m_width(width), m_height(height), m_channels(std::clamp(channels, 1u, 4u)),
      m_pixels(size_t(width) * height * m_channels, 0)
{
}

// Output positions that no map entry names stay 0, and entries at or beyond the output channel
// count drop their byte. Example: BGR bytes with map {2, 1, 0} and addAlpha give 4 channels, each
// B G R becoming R G B 255.
unsigned PixelImage::ConvertBytes(unsigned width, unsigned height, unsigned sourceChannels, const uint8_t* source,
                                  const unsigned channelMap[3], bool addAlpha, std::vector<uint8_t>& out)
{
    sourceChannels = std::clamp(sourceChannels, 1u, 4u);
    const unsigned channels = (addAlpha && sourceChannels < 4) ? sourceChannels + 1 : sourceChannels;
    const size_t count = size_t(width) * height;
    out.assign(count * channels, 0);
    const unsigned colourBytes = std::min(sourceChannels, 3u);
    for (size_t p = 0; p < count; ++p) {
        const uint8_t* s = source + p * sourceChannels;
        uint8_t* d = &out[p * channels];
        for (unsigned i = 0; i < colourBytes; ++i) {
            unsigned target = channelMap[i];
            if (target < channels) d[target] = s[i];
        }
        // Sets the last channel when it was not a remapped colour channel, which happens for a
        // 4-channel source or an appended alpha.
        if (channels > colourBytes) d[channels - 1] = (sourceChannels == 4) ? s[3] : 255;
    }
    return channels;
}

void PixelImage::SetFromBytes(unsigned width, unsigned height, unsigned sourceChannels, const uint8_t* source,
                              const unsigned channelMap[3], bool addAlpha)
{
    m_channels = ConvertBytes(width, height, sourceChannels, source, channelMap, addAlpha, m_pixels);
    m_width = width;
    m_height = height;
}

// Does nothing when the image already has n or more channels, or is empty. Example: RGB widened to
// 4 channels puts red into the fourth channel, not 255.
void PixelImage::ExpandChannels(unsigned n)
{
    n = std::min(n, 4u);
    if (m_channels >= n || m_pixels.empty()) {
        return;
    }
    std::vector<uint8_t> wider(size_t(m_width) * m_height * n);
    const size_t count = size_t(m_width) * m_height;
    for (size_t p = 0; p < count; ++p) {
        const uint8_t* s = &m_pixels[p * m_channels];
        uint8_t* d = &wider[p * n];
        for (unsigned c = 0; c < n; ++c) d[c] = c < m_channels ? s[c] : s[0];
    }
    m_pixels.swap(wider);
    m_channels = n;
}

void PixelImage::Fill(const Wml::ColorRGBA& colour, bool alphaOnly)
{
    if (m_pixels.empty()) return;
    uint8_t bytes[4];
    ColourBytes(colour, bytes);
    const size_t count = size_t(m_width) * m_height;
    if (alphaOnly) {
        // Only the last channel takes the alpha byte; on a 1-channel image that is the only
        // channel.
        for (size_t p = 0; p < count; ++p) m_pixels[p * m_channels + m_channels - 1] = bytes[3];
        return;
    }
    for (size_t p = 0; p < count; ++p)
        for (unsigned c = 0; c < m_channels; ++c) m_pixels[p * m_channels + c] = bytes[c];
}

// Coordinates outside the image are ignored. Weight affects only the accumulating and strongest
// modes; replace writes the colour unweighted.
void PixelImage::SetPixel(int x, int y, const Wml::ColorRGBA& colour, float weight)
{
    if (x < 0 || y < 0 || unsigned(x) >= m_width || unsigned(y) >= m_height) return;
    uint8_t* p = Pixel(unsigned(x), unsigned(y));
    switch (m_blendMode) {
    case BLEND_ACCUMULATE:
        // Adds the weighted colour to the stored value, both as fractions of 255, in every channel
        // including alpha.
        for (unsigned c = 0; c < m_channels; ++c) p[c] = ToByte(colour[int(c)] * weight + p[c] / 255.0f);
        break;
    case BLEND_STRONGEST: {
        // Without an alpha channel every pixel counts as fully transparent.
        const uint8_t a = ToByte(weight * colour.A());
        const uint8_t current = m_channels == 4 ? p[3] : 0;
        // The whole pixel is replaced only when the weighted alpha byte is above the stored one;
        // equal alpha keeps the old pixel.
        if (current < a)
            for (unsigned c = 0; c < m_channels; ++c) p[c] = ToByte(weight * colour[int(c)]);
        break;
    }
    default: {
        uint8_t bytes[4];
        ColourBytes(colour, bytes);
        for (unsigned c = 0; c < m_channels; ++c) p[c] = bytes[c];
        break;
    }
    }
}

void PixelImage::FillDisc(float centreX, float centreY, float radius, const Wml::ColorRGBA& colour)
{
    // A NaN radius fails radius >= 0, so it draws nothing, as do negative or infinite values.
    if (m_pixels.empty() || !(radius >= 0.0f) || !std::isfinite(radius) || !std::isfinite(centreX) ||
        !std::isfinite(centreY))
        return;
    // Bounds are settled in double first: radii and centres of any float size must not
    // overflow the integer arithmetic below.
    const double whole = std::floor(double(radius));
    // Rounds the radius with halves going down: 2.5 gives 2 and 2.6 gives 3.
    const double rd = double(radius) - whole > 0.5 ? whole + 1 : whole;
    const double cxd = std::nearbyint(double(centreX)), cyd = std::nearbyint(double(centreY));
    const long w = long(m_width), h = long(m_height);
    if (cxd + rd < 0 || cxd - rd >= double(w) || cyd + rd < 0 || cyd - rd >= double(h)) return;

    // Half-width of every row, so each pixel is set once (accumulating blend modes would
    // otherwise count overlapping octant spans twice). The midpoint circle walk gives them
    // for discs of sensible size; beyond that the rows come from the circle equation.
    const double walkLimit = 4.0 * double(w + h);
    // Example: on a 100 x 100 image, radii above 800 take this path, whose half-widths are
    // floor(sqrt(rd^2 - dy^2)).
    if (rd > walkLimit) {
        // Walk the image's rows and columns, never the disc's: far-off centres lose precision.
        const long rowFirst = long(std::max(cyd - rd, 0.0)), rowLast = long(std::min(cyd + rd, double(h - 1)));
        for (long row = rowFirst; row <= rowLast; ++row) {
            const double dy = double(row) - cyd;
            const double hw = std::floor(std::sqrt(std::max(0.0, (rd - dy) * (rd + dy))));
            if (cxd + hw < 0 || cxd - hw > double(w - 1)) continue;
            const long x0 = long(std::max(cxd - hw, 0.0)), x1 = long(std::min(cxd + hw, double(w - 1)));
            for (long px = x0; px <= x1; ++px) SetPixel(int(px), int(row), colour, 1.0f);
        }
        return;
    }
    // The disc meets the image and is small, so its centre is near it and fits a long.
    const long r = long(rd), cx = long(cxd), cy = long(cyd);
    std::vector<long> halfWidth(size_t(r) + 1, -1);
    // Midpoint walk over one octant. Each step records x as the half-width of row y and y as that
    // of row x, keeping the larger. Example r = 2: halfWidth becomes [2, 2, 1], so rows -2..2 span
    // 3, 5, 5, 5 and 3 pixels.
    long x = 0, y = r, d = 1 - r;
    while (x <= y) {
        halfWidth[size_t(y)] = std::max(halfWidth[size_t(y)], x);
        halfWidth[size_t(x)] = std::max(halfWidth[size_t(x)], y);
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
    const long rowFirst = std::max(-r, -cy), rowLast = std::min(r, h - 1 - cy);
    for (long dy = rowFirst; dy <= rowLast; ++dy) {
        const long hw = halfWidth[size_t(std::labs(dy))];
        const long x0 = std::max(cx - hw, 0L), x1 = std::min(cx + hw, w - 1);
        for (long px = x0; px <= x1; ++px) SetPixel(int(px), int(cy + dy), colour, 1.0f);
    }
}

// Draws pixels whose centre lies closer than radius + 1. Those within radius - 1 get full weight;
// the rest get a table weight. Example: distance radius - 1 gives index 32, distance radius index
// 16, and nearly radius + 1 index 0.
void PixelImage::FillSmoothDisc(float centreX, float centreY, float radius, const Wml::ColorRGBA& colour)
{
    if (m_pixels.empty() || !(radius >= 0.0f) || !std::isfinite(radius) || !std::isfinite(centreX) ||
        !std::isfinite(centreY))
        return;
    const float outer = radius + 1.0f;
    // Clamped as floats first: far-off discs must not overflow the integer conversion.
    const float maxX = float(m_width) - 1.0f, maxY = float(m_height) - 1.0f;
    // Lower bounds clamp to one past the last row or column and upper bounds to -1, so a disc
    // wholly outside the image gives an empty loop.
    const int y0 = int(std::clamp(std::floor(centreY - outer), 0.0f, maxY + 1.0f));
    const int y1 = int(std::clamp(std::ceil(centreY + outer), -1.0f, maxY));
    const int x0 = int(std::clamp(std::floor(centreX - outer), 0.0f, maxX + 1.0f));
    const int x1 = int(std::clamp(std::ceil(centreX + outer), -1.0f, maxX));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float s = std::hypot(float(x) - centreX, float(y) - centreY);
            if (s >= outer) continue;
            float weight = 1.0f;
            if (s >= radius - 1.0f) weight = Coverage(int((1.0f - (s - radius)) * 16.0f));
            SetPixel(x, y, colour, weight);
        }
    }
}

// Draws only on 4-channel images. d is the largest distance by which the pixel centre lies outside
// any edge line. d <= -1 paints full weight, d > 1 paints nothing, and between those the index is
// (1 - d) x 16. A centre on an edge gets index 16.
void PixelImage::FillQuad(const Wml::Vector2f corners[4], const Wml::ColorRGBA& colour)
{
    if (m_channels != 4 || m_pixels.empty()) return;

    // Edge lines with inward unit normals: inside distance = n . p + c.
    float area = 0.0f;
    // Adds the cross products of successive corners, twice the signed area, which is positive for
    // counter-clockwise corners. Degenerate or non-finite quads draw nothing.
    for (int i = 0; i < 4; ++i) area += corners[i].Kross(corners[(i + 1) % 4]);
    if (std::fabs(area) < 1e-12f || !std::isfinite(area)) return;
    const float orientation = area > 0 ? 1.0f : -1.0f;

    struct Edge { Wml::Vector2f n; float c; };
    Edge edges[4];
    int edgeCount = 0;
    float yMin = corners[0].Y(), yMax = corners[0].Y();
    for (int i = 0; i < 4; ++i) {
        const Wml::Vector2f& a = corners[i];
        const Wml::Vector2f& b = corners[(i + 1) % 4];
        yMin = std::min(yMin, a.Y());
        yMax = std::max(yMax, a.Y());
        Wml::Vector2f dir = b - a;
        // Zero-length edges are skipped, so a quad with repeated corners is bounded by fewer
        // lines.
        if (dir.Normalize() == 0.0f) continue;
        // Left normal of a counter-clockwise outline points inward.
        Wml::Vector2f n(-dir.Y() * orientation, dir.X() * orientation);
        edges[edgeCount++] = {n, -n.Dot(a)};
    }

    const float rowLimit = float(m_height);
    // Rows within one pixel of the corners' y range are visited; the clamp gives an empty loop for
    // a quad wholly above or below the image.
    const int rowFirst = int(std::clamp(std::ceil(yMin) - 1.0f, 0.0f, rowLimit));
    const int rowLast = int(std::clamp(std::floor(yMax) + 1.0f, -1.0f, rowLimit - 1.0f));
    for (int row = rowFirst; row <= rowLast; ++row) {
        // x extent of the outline inside the band of rows that can still get coverage.
        const float bandLo = float(row) - 1.0f, bandHi = float(row) + 1.0f;
        float xLo = 1e30f, xHi = -1e30f;
        for (int i = 0; i < 4; ++i) {
            Wml::Vector2f a = corners[i], b = corners[(i + 1) % 4];
            if (a.Y() > b.Y()) std::swap(a, b);
            if (b.Y() < bandLo || a.Y() > bandHi) continue;
            const float dy = b.Y() - a.Y();
            // Clips each edge's parameter range to the band; a horizontal edge (dy = 0)
            // contributes its whole length.
            const float ta = dy > 0 ? std::clamp((bandLo - a.Y()) / dy, 0.0f, 1.0f) : 0.0f;
            const float tb = dy > 0 ? std::clamp((bandHi - a.Y()) / dy, 0.0f, 1.0f) : 1.0f;
            const float xa = a.X() + ta * (b.X() - a.X());
            const float xb = a.X() + tb * (b.X() - a.X());
            xLo = std::min(xLo, std::min(xa, xb));
            xHi = std::max(xHi, std::max(xa, xb));
        }
        if (xLo > xHi) continue;
        const float colLimit = float(m_width);
        // Columns are widened by one on each side for the anti-aliased fringe and clamped like the
        // rows.
        const int colFirst = int(std::clamp(std::floor(xLo) - 1.0f, 0.0f, colLimit));
        const int colLast = int(std::clamp(std::ceil(xHi) + 1.0f, -1.0f, colLimit - 1.0f));
        for (int col = colFirst; col <= colLast; ++col) {
            const Wml::Vector2f p{float(col), float(row)};
            float d = -1e30f;
            for (int e = 0; e < edgeCount; ++e) d = std::max(d, -(edges[e].n.Dot(p) + edges[e].c));
            if (d > 1.0f) continue;
            const float weight = d <= -1.0f ? 1.0f : Coverage(int((1.0f - d) * 16.0f));
            // Zero coverage never paints: in replace mode it would grow the shape by a pixel.
            if (weight > 0.0f) SetPixel(col, row, colour, weight);
        }
    }
}

// The quad spans width / 2 on each side of the segment and ends exactly at from and to, with no
// caps. Zero-length segments draw nothing.
void PixelImage::DrawThickLine(const Wml::Vector2f& from, const Wml::Vector2f& to, const Wml::ColorRGBA& colour,
                               float width)
{
    Wml::Vector2f dir = to - from;
    if (dir.Normalize() == 0.0f) return;
    const Wml::Vector2f offset = Wml::Vector2f(-dir.Y(), dir.X()) * (0.5f * width);
    const Wml::Vector2f quad[4] = {from + offset, to + offset, to - offset, from - offset};
    FillQuad(quad, colour);
}

void PixelImage::FillOutside(const std::vector<Wml::Vector2f>& polygon, const Wml::ColorRGBA& colour)
{
    if (m_pixels.empty()) return;
    uint8_t bytes[4];
    ColourBytes(colour, bytes);
    float bx0 = 1e30f, bx1 = -1e30f, by0 = 1e30f, by1 = -1e30f;
    for (const auto& v : polygon) {
        bx0 = std::min(bx0, v.X()); bx1 = std::max(bx1, v.X());
        by0 = std::min(by0, v.Y()); by1 = std::max(by1, v.Y());
    }
    // Pixel x maps to x / (width - 1), so the first and last columns sit at 0 and 1; a
    // 1-pixel-wide image maps every column to 0.
    const float sx = m_width > 1 ? 1.0f / float(m_width - 1) : 0.0f;
    const float sy = m_height > 1 ? 1.0f / float(m_height - 1) : 0.0f;
    for (unsigned y = 0; y < m_height; ++y) {
        const float ny = float(y) * sy;
        for (unsigned x = 0; x < m_width; ++x) {
            const float nx = float(x) * sx;
            // With fewer than 3 vertices every pixel counts as outside. The bounding box rejects
            // most outside pixels before the crossing test.
            bool outside = polygon.size() < 3 || nx < bx0 || nx > bx1 || ny < by0 || ny > by1 ||
                           !PixelImagePolygon::Contains(polygon, nx, ny);
            if (!outside) continue;
            uint8_t* p = Pixel(x, y);
            for (unsigned c = 0; c < m_channels; ++c) p[c] = bytes[c];
        }
    }
}

void PixelImage::Blur(int radius) { BlurImpl(radius, nullptr); }

void PixelImage::BlurInside(const std::vector<Wml::Vector2f>& polygon, int radius) { BlurImpl(radius, &polygon); }

// Averages each pixel over the (2 x radius + 1) square window clipped to the image. Images with
// fewer than 3 channels, non-positive radii and polygons under 3 vertices are left unchanged.
// BlurInside changes only pixels whose normalised position, mapped as in FillOutside, is inside
// the polygon, but windows still read pixels outside it.
void PixelImage::BlurImpl(int radius, const std::vector<Wml::Vector2f>* polygon)
{
    if (m_channels < 3 || m_pixels.empty() || radius <= 0) return;
    if (polygon && polygon->size() < 3) return;
    const int w = int(m_width), h = int(m_height), nc = int(m_channels);
    radius = std::min(radius, std::max(w, h));  // a wider window changes nothing
    const float sx = w > 1 ? 1.0f / float(w - 1) : 0.0f;
    const float sy = h > 1 ? 1.0f / float(h - 1) : 0.0f;

    // In place, in scan order: the window of a pixel already holds the blurred values of the
    // pixels before it. Column sums over the window's rows are kept current as pixels change,
    // so each pixel costs O(1) per channel instead of a full window walk.
    std::vector<long> column(size_t(w) * nc, 0);
    std::vector<long> sum(static_cast<size_t>(nc), 0L);
    for (int y = 0; y < h; ++y) {
        // column[x] holds the per-channel sum of column x over rows r0..r1. Moving down a row
        // subtracts the row that leaves the window and adds the one that enters.
        const int r0 = std::max(0, y - radius), r1 = std::min(h - 1, y + radius);
        if (y == 0) {
            for (int r = r0; r <= r1; ++r)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < nc; ++c) column[size_t(x) * nc + c] += Pixel(unsigned(x), unsigned(r))[c];
        } else {
            const int leaving = y - radius - 1, entering = y + radius;
            if (leaving >= 0)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < nc; ++c) column[size_t(x) * nc + c] -= Pixel(unsigned(x), unsigned(leaving))[c];
            if (entering < h)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < nc; ++c) column[size_t(x) * nc + c] += Pixel(unsigned(x), unsigned(entering))[c];
        }
        const long rows = r1 - r0 + 1;
        std::fill(sum.begin(), sum.end(), 0);
        // The sum starts as the window of pixel 0, which covers columns 0..radius.
        for (int x = 0; x <= std::min(w - 1, radius); ++x)
            for (int c = 0; c < nc; ++c) sum[size_t(c)] += column[size_t(x) * nc + c];
        for (int x = 0; x < w; ++x) {
            const int c0 = std::max(0, x - radius), c1 = std::min(w - 1, x + radius);
            // Example: radius 1 at corner (0, 0) covers rows 0..1 and columns 0..1, so count is 4.
            const long count = rows * (c1 - c0 + 1);
            const bool apply = !polygon || PixelImagePolygon::Contains(*polygon, float(x) * sx, float(y) * sy);
            if (apply) {
                uint8_t* p = Pixel(unsigned(x), unsigned(y));
                for (int c = 0; c < nc; ++c) {
                    // Adding count / 2 before dividing rounds to nearest. The change is fed back
                    // into the column and window sums, so they stay equal to the pixels now
                    // stored.
                    const uint8_t value = uint8_t((sum[size_t(c)] + count / 2) / count);
                    const long change = long(value) - long(p[c]);
                    p[c] = value;
                    column[size_t(x) * nc + c] += change;
                    sum[size_t(c)] += change;  // column x lies in this pixel's window
                }
            }
            // Slide the window one column to the right.
            if (x - radius >= 0)
                for (int c = 0; c < nc; ++c) sum[size_t(c)] -= column[size_t(x - radius) * nc + c];
            if (x + radius + 1 < w)
                for (int c = 0; c < nc; ++c) sum[size_t(c)] += column[size_t(x + radius + 1) * nc + c];
        }
    }
}

// Moves only the first three channels; a fourth channel stays in place. horizontal reverses each
// row, vertical reverses the row order, and both together reflect across the anti-diagonal, which
// leaves non-square images unchanged.
void PixelImage::Mirror(bool horizontal, bool vertical)
{
    if (m_pixels.empty() || (!horizontal && !vertical)) return;
    const unsigned moved = std::min(m_channels, 3u);
    auto swapPixels = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
        uint8_t* a = Pixel(x0, y0);
        uint8_t* b = Pixel(x1, y1);
        for (unsigned c = 0; c < moved; ++c) std::swap(a[c], b[c]);
    };
    if (horizontal && vertical) {
        // Across the anti-diagonal: (x, y) <-> (n-1-y, n-1-x); square images only.
        if (m_width != m_height) return;
        const unsigned n = m_width;
        for (unsigned y = 0; y < n; ++y)
            for (unsigned x = 0; x + y < n - 1; ++x) swapPixels(x, y, n - 1 - y, n - 1 - x);
    } else if (horizontal) {
        for (unsigned y = 0; y < m_height; ++y)
            for (unsigned x = 0; x < m_width / 2; ++x) swapPixels(x, y, m_width - 1 - x, y);
    } else {
        for (unsigned y = 0; y < m_height / 2; ++y)
            for (unsigned x = 0; x < m_width; ++x) swapPixels(x, y, x, m_height - 1 - y);
    }
}
