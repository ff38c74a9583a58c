/*
 * Builds a 3D field whose cross-section is interpolated between 2D template slices placed along
 * local z. Slices stay in insertion order in m_slices, while m_order, rebuilt by SortSlices after
 * every add, move or stretch, lists them by position. SliceValue picks the interval holding z,
 * slides the sample point by interpolated offsets and blends the slice values. Evaluate passes
 * that value through a copy of SweepProfile whose half-length comes from the slice span, which
 * shapes the ends. Value, ValueBatch and Gradient first map world points into the frame, and
 * Gradient maps the local gradient back as a vector.
 */
#include "vrkimplicit/InterpolatingLinearSweep.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {

InterpolatingLinearSweep::InterpolatingLinearSweep()
{
    m_profile.sweepMode = 2;
    m_profile.capStyle = 1;
    m_profile.falloffLength = 0.25f;
    // endcapK only changes here, so after SetEndcapSmoothness this must be called again for the
    // new angle to take effect.
    ComputeEndcapParams();
}

int InterpolatingLinearSweep::AddSlice(ScalarField2D* field, float position, float xOffset, float yOffset)
{
    // Rejecting NaN keeps the position comparator in SortSlices a strict ordering, which
    // std::stable_sort needs.
    if (!field || !std::isfinite(position) || !std::isfinite(xOffset) || !std::isfinite(yOffset)) return -1;
    Slice s;
    s.field = field;
    s.position = position;
    s.xOffset = xOffset;
    s.yOffset = yOffset;
    m_slices.push_back(std::move(s));
    SortSlices();
    // The returned index is the slot in m_slices, not the rank by position.
    return static_cast<int>(m_slices.size() - 1);
}

void InterpolatingLinearSweep::ClearSlices()
{
    m_slices.clear();
    // m_order is cleared too, so Sorted never points at a removed slice.
    m_order.clear();
}

ScalarField2D* InterpolatingLinearSweep::GetSlice(unsigned int i) const
{
    return i < m_slices.size() ? m_slices[i].field : nullptr;
}
float InterpolatingLinearSweep::GetSlicePosition(unsigned int i) const
{
    return i < m_slices.size() ? m_slices[i].position : 0.0f;
}
float InterpolatingLinearSweep::GetSliceXOffset(unsigned int i) const
{
    return i < m_slices.size() ? m_slices[i].xOffset : 0.0f;
}
float InterpolatingLinearSweep::GetSliceYOffset(unsigned int i) const
{
    return i < m_slices.size() ? m_slices[i].yOffset : 0.0f;
}

bool InterpolatingLinearSweep::SetSlicePosition(unsigned int i, float position, float xOffset, float yOffset)
{
    if (i >= m_slices.size() || !std::isfinite(position) || !std::isfinite(xOffset) || !std::isfinite(yOffset))
        return false;
    m_slices[i].position = position;
    m_slices[i].xOffset = xOffset;
    m_slices[i].yOffset = yOffset;
    // The moved slice may now pass its neighbours, so the position order is rebuilt.
    SortSlices();
    return true;
}

void InterpolatingLinearSweep::SortSlices()
{
    m_order.resize(m_slices.size());
    // stable_sort keeps equal positions in index order: slices at z = 1, 0, 1 give the order {1,
    // 0, 2}.
    for (std::size_t i = 0; i < m_order.size(); ++i) m_order[i] = static_cast<unsigned int>(i);
    std::stable_sort(m_order.begin(), m_order.end(),
                     [this](unsigned int a, unsigned int b) { return m_slices[a].position < m_slices[b].position; });
}

void InterpolatingLinearSweep::SetSlicePolygons(unsigned int i, const std::vector<std::vector<Wml::Vector2f>>& polygons)
{
    if (i < m_slices.size()) m_slices[i].polygons = polygons;
}

bool InterpolatingLinearSweep::SliceHasPolygons(unsigned int i) const
{
    // A slice counts as having polygons only if its first outline has points.
    return i < m_slices.size() && !m_slices[i].polygons.empty() && !m_slices[i].polygons[0].empty();
}

const std::vector<std::vector<Wml::Vector2f>>& InterpolatingLinearSweep::GetSlicePolygons(unsigned int i) const
{
    // A function-local static gives a valid reference to return for a bad index.
    static const std::vector<std::vector<Wml::Vector2f>> kNone;
    return i < m_slices.size() ? m_slices[i].polygons : kNone;
}

void InterpolatingLinearSweep::SetBlendMode(BlendMode mode)
{
    // Values outside the enum's range are ignored and the mode is kept.
    if (mode >= Linear && mode <= SmoothStep) m_blendMode = mode;
}

float InterpolatingLinearSweep::GetHalfLength() const
{
    if (m_slices.size() < 2) return m_singleHalfLength;
    // Example: positions 2, -1, 5 sort to -1 .. 5, so the half-length is 3.
    return 0.5f * (Sorted(m_slices.size() - 1).position - Sorted(0).position);
}

void InterpolatingLinearSweep::SetLength(float length)
{
    if (!fieldmath::IsPositiveFinite(length)) return;
    float half = GetHalfLength();
    // With coincident positions half is 0 and the scale below would divide by zero, so the length
    // is stored instead.
    if (m_slices.size() < 2 || half <= 0.0f) {
        m_singleHalfLength = 0.5f * length;
        return;
    }
    float mid = 0.5f * (Sorted(0).position + Sorted(m_slices.size() - 1).position);
    // Example: positions -1 and 5 (mid 2, half 3) stretched to length 12 give scale 2, so they
    // move to -4 and 8.
    float scale = 0.5f * length / half;
    for (Slice& s : m_slices) s.position = mid + (s.position - mid) * scale;
    SortSlices();
}

void InterpolatingLinearSweep::SetRadius(float radius) { if (fieldmath::IsPositiveFinite(radius)) m_radius = radius; }
void InterpolatingLinearSweep::SetFalloffLength(float length) { if (fieldmath::IsPositiveFinite(length)) m_profile.falloffLength = length; }
bool InterpolatingLinearSweep::SetCapStyle(int style)
{
    if (style < 0 || style > 2) return false;
    m_profile.capStyle = style;
    return true;
}
void InterpolatingLinearSweep::SetEndcapSmoothness(float degrees) { m_endcapAngle = SweepProfile::ClampEndcapAngle(degrees); }
void InterpolatingLinearSweep::ComputeEndcapParams() { m_profile.endcapK = SweepProfile::EndcapParamFromAngle(m_endcapAngle); }

float InterpolatingLinearSweep::SliceValue(const Wml::Vector3f& p, float zc, float* gx, float* gy, float* gz) const
{
    // m_radius is kept positive and finite by SetRadius, so the division is defined.
    const float inv = 1.0f / m_radius;
    const bool wantGrad = gx != nullptr;
    const int n = static_cast<int>(m_slices.size());
    if (gz) *gz = 0.0f;
    // Slice k's template at p moved back by the offset (ox, oy).
    auto sample = [&](int k, float ox, float oy, float& sgx, float& sgy) -> float {
        const Slice& s = Sorted(static_cast<std::size_t>(k));
        float u = (p.X() - ox) * inv, w = (p.Y() - oy) * inv;
        const Wml::AxisAlignedBox2f& b = s.field->GetBounds();
        sgx = sgy = 0.0f;
        // Outside the template's box the value and gradient are 0 and the field is not queried.
        if (u < b.Min[0] || u > b.Max[0] || w < b.Min[1] || w > b.Max[1]) return 0.0f;
        float v = s.field->Value(u, w);
        if (wantGrad && v > 0.0f) {
            s.field->Gradient(u, w, sgx, sgy);
            // Since u = (x - ox) / r, d/dx = (1 / r) d/du; the same holds for y.
            sgx *= inv;
            sgy *= inv;
        }
        return v;
    };
    // One slice: its value does not depend on z, so gz stays 0 and the z extent comes only from
    // the profile.
    if (n == 1) {
        float a, b;
        float v = sample(0, Sorted(0).xOffset, Sorted(0).yOffset, a, b);
        if (gx) { *gx = a; *gy = b; }
        return v;
    }
    // Interval containing zc (clamped to the slice range: the end slices carry on).
    int i = 0;
    while (i + 2 < n && zc > Sorted(static_cast<std::size_t>(i + 1)).position) ++i;
    // The search stops at i = n - 2, so z past the last slice uses the last interval: positions 0,
    // 1, 3 and zc = 2 give A = 1, B = 3.
    const Slice& A = Sorted(static_cast<std::size_t>(i));
    const Slice& B = Sorted(static_cast<std::size_t>(i + 1));
    float span = B.position - A.position;
    // Clamping s makes the end slices carry on beyond the range; a zero span (coincident slices)
    // takes A alone.
    float s = span > 0.0f ? std::clamp((zc - A.position) / span, 0.0f, 1.0f) : 0.0f;
    bool inside = span > 0.0f && zc > A.position && zc < B.position;
    // Outside the open interval s is constant, so its z derivative is 0.
    float dsdz = inside ? 1.0f / span : 0.0f;

    // The cross-section slides between the slices' offsets (convex weights, so it stays
    // inside the slices' boxes).
    float wo = m_blendMode == Linear ? s : s * s * (3.0f - 2.0f * s);
    float dwo = (m_blendMode == Linear ? 1.0f : 6.0f * s * (1.0f - s)) * dsdz;
    float ox = A.xOffset + (B.xOffset - A.xOffset) * wo, oy = A.yOffset + (B.yOffset - A.yOffset) * wo;
    float doxdz = (B.xOffset - A.xOffset) * dwo, doydz = (B.yOffset - A.yOffset) * dwo;

    // Value weights over slices i - 1 .. i + 2 (ends repeated) and their z derivatives.
    int idx[4] = {std::max(i - 1, 0), i, i + 1, std::min(i + 2, n - 1)};
    float w[4] = {0, 0, 0, 0}, dw[4] = {0, 0, 0, 0};
    // Catmull-Rom weights sum to 1 and give (0, 1, 0, 0) at s = 0 and (0, 0, 1, 0) at s = 1, so
    // the curve passes through each slice value; at the ends the repeated index adds the outer
    // weight onto the end slice.
    if (m_blendMode == Smooth) {
        float s2 = s * s, s3 = s2 * s;
        w[0] = -0.5f * s3 + s2 - 0.5f * s;
        w[1] = 1.5f * s3 - 2.5f * s2 + 1.0f;
        w[2] = -1.5f * s3 + 2.0f * s2 + 0.5f * s;
        w[3] = 0.5f * s3 - 0.5f * s2;
        dw[0] = (-1.5f * s2 + 2.0f * s - 0.5f) * dsdz;
        dw[1] = (4.5f * s2 - 5.0f * s) * dsdz;
        dw[2] = (-4.5f * s2 + 4.0f * s + 0.5f) * dsdz;
        dw[3] = (1.5f * s2 - s) * dsdz;
    } else {
        // Linear and SmoothStep blend only slices i and i + 1, using the same weight as the
        // offset.
        w[2] = wo;
        w[1] = 1.0f - wo;
        dw[2] = dwo;
        dw[1] = -dwo;
    }
    float v = 0.0f, sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (int k = 0; k < 4; ++k) {
        // Slices with neither weight nor weight derivative are not sampled at all.
        if (w[k] == 0.0f && dw[k] == 0.0f) continue;
        float a, b;
        float vk = sample(idx[k], ox, oy, a, b);
        v += w[k] * vk;
        sx += w[k] * a;
        sy += w[k] * b;
        sz += dw[k] * vk;
    }
    // Catmull-Rom can leave (0, 1]; the clamped value is flat there, so the gradient is zeroed.
    if (v <= 0.0f || v > 1.0f) {
        v = fieldmath::Clamp01(v);
        sx = sy = sz = 0.0f;
    }
    // The sample point is p minus the offset o(z), so the total z derivative subtracts the
    // template gradient dotted with do/dz.
    if (gx) { *gx = sx; *gy = sy; }
    // Moving along z also slides the cross-section.
    if (gz) *gz = sz - (sx * doxdz + sy * doydz);
    return v;
}

float InterpolatingLinearSweep::Evaluate(const Wml::Vector3f& p, Wml::Vector3f* grad) const
{
    // Zeroing first means every early return reports a zero gradient.
    if (grad) *grad = Wml::Vector3f::ZERO;
    if (m_slices.empty()) return 0.0f;
    float zFirst = Sorted(0).position, zLast = Sorted(m_slices.size() - 1).position;
    float mid, half;
    if (m_slices.size() < 2) { mid = zFirst; half = m_singleHalfLength; }
    else { mid = 0.5f * (zFirst + zLast); half = 0.5f * (zLast - zFirst); }
    // A local copy lets this const method set halfLength without touching m_profile.
    SweepProfile prof = m_profile;
    prof.halfLength = half;
    float zr = p.Z() - mid;
    // Beyond half plus the profile's end reach the result is 0, so no slice is sampled.
    if (!(std::fabs(zr) < half + prof.EndReach())) return 0.0f;  // NaN too
    if (!grad) {
        // The interval is chosen from local z, while the profile gets z relative to the middle.
        float v = SliceValue(p, p.Z(), nullptr, nullptr, nullptr);
        return v > 0.0f ? prof.Evaluate(v, zr) : 0.0f;
    }
    float gx, gy, gz;
    float v = SliceValue(p, p.Z(), &gx, &gy, &gz);
    if (!(v > 0.0f)) return 0.0f;
    float dfdv, dfdz;
    float f = prof.Evaluate(v, zr, &dfdv, &dfdz);
    // Chain rule: x and y act only through v, z through v and directly through the profile.
    if (f > 0.0f) *grad = Wml::Vector3f(dfdv * gx, dfdv * gy, dfdz + dfdv * gz);
    return f;
}

float InterpolatingLinearSweep::Value(float x, float y, float z)
{
    return Evaluate(m_frame.ToLocal(Wml::Vector3f(x, y, z)), nullptr);
}

void InterpolatingLinearSweep::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) values[i] = Evaluate(m_frame.ToLocal(points[i]), nullptr);
}

void InterpolatingLinearSweep::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    Wml::Vector3f g;
    float v = Evaluate(m_frame.ToLocal(Wml::Vector3f(x, y, z)), &g);
    // The gradient is a direction, so it is rotated into world space without the origin's
    // translation.
    Wml::Vector3f w = m_frame.ToWorldVector(g);
    gx = w.X(); gy = w.Y(); gz = w.Z();
    if (value) *value = v;
}

void InterpolatingLinearSweep::FieldBounds(Wml::AxisAlignedBox3f& box)
{
    box.MakeEmpty();
    if (m_slices.empty()) return;
    Wml::AxisAlignedBox3f local;
    for (const Slice& s : m_slices) {
        const Wml::AxisAlignedBox2f& b = s.field->GetBounds();
        // Slice boxes with min above max are skipped.
        if (b.Min[0] > b.Max[0] || b.Min[1] > b.Max[1]) continue;
        // Corners map back as template coordinates times radius plus the slice offset, inverting
        // the mapping in SliceValue.
        local.Union(Wml::Vector3f(b.Min[0] * m_radius + s.xOffset, b.Min[1] * m_radius + s.yOffset, 0.0f));
        local.Union(Wml::Vector3f(b.Max[0] * m_radius + s.xOffset, b.Max[1] * m_radius + s.yOffset, 0.0f));
    }
    // If every slice box was skipped, the result stays empty.
    if (local.IsEmpty()) return;
    float zFirst = Sorted(0).position, zLast = Sorted(m_slices.size() - 1).position;
    float mid = m_slices.size() < 2 ? zFirst : 0.5f * (zFirst + zLast);
    float half = m_slices.size() < 2 ? m_singleHalfLength : 0.5f * (zLast - zFirst);
    SweepProfile prof = m_profile;
    // The z extent matches the cutoff Evaluate uses, half plus the end reach about the middle.
    float h = half + prof.EndReach();
    local.Min[2] = mid - h;
    local.Max[2] = mid + h;
    // Catmull-Rom can overshoot a little between slices; the cross-section box of every slice
    // already covers the interpolated support for the other modes.
    box = fieldmath::LocalToWorldBox(m_frame, local);
}

void InterpolatingLinearSweep::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    std::size_t before = seeds.size();
    for (const Slice& s : m_slices) {
        float u = 0.0f, w = 0.0f;
        if (FindTemplateMaximum(s.field, u, w))
            seeds.push_back(m_frame.ToWorld(Wml::Vector3f(u * m_radius + s.xOffset, w * m_radius + s.yOffset, s.position)));
    }
    // If no slice gave a seed, the frame origin is added so at least one seed is returned.
    if (seeds.size() == before) seeds.push_back(m_frame.Origin());
}

}  // namespace vrkimplicit
