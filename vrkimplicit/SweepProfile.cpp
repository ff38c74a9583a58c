/*
 * Evaluates sweep profiles. FindTemplateMaximum scans a 2D template for a seed point, and
 * SweepProfile::Evaluate combines a template value v with the path coordinate z into the final
 * field and its partial derivatives. Blobby inflation and cap style 4 go through Pillow. The other
 * cap styles build an end field with EndField and intersect it with v by a plain minimum, a smooth
 * minimum or the Barthe-style minimum, carrying the derivatives through by the chain rule.
 */
#include "vrkimplicit/SweepProfile.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/ScalarField2D.h"

namespace vrkimplicit {

bool FindTemplateMaximum(ScalarField2D* t, float& u, float& w)
{
    if (!t) return false;
    const Wml::AxisAlignedBox2f& b = t->GetBounds();
    if (b.Min[0] > b.Max[0] || b.Min[1] > b.Max[1]) return false;
    float best = 0.0f;
    // A 33 by 33 sample grid that includes both edges of the bounds (i and j run from 0 to n);
    // only the best sample is found, not the exact maximum.
    const int n = 32;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            float x = b.Min[0] + (b.Max[0] - b.Min[0]) * static_cast<float>(i) / n;
            float y = b.Min[1] + (b.Max[1] - b.Min[1]) * static_cast<float>(j) / n;
            float v = t->Value(x, y);
            // best starts at 0, so u and w are written only by a positive sample and stay
            // untouched when false is returned.
            if (v > best) { best = v; u = x; w = y; }
        }
    return best > 0.0f;
}

using fieldmath::kIsoDistance;

float SweepProfile::EndcapParamFromAngle(float degrees)
{
    float a = ClampEndcapAngle(degrees) * 3.14159265f / 180.0f;
    // At the 44.9 degree clamp tan is about 0.998, so k is just under 0.6; at 0.001 degrees k is
    // about 1e-5.
    return 0.6f * std::tan(a);
}

float SweepProfile::EndReach() const
{
    // Pillow ends reach dz = value, where q = 1 makes cbrt v - q^2 non-positive for every v up to
    // 1; dome ends add the dome height to the falloff.
    if (sweepMode == 1 || capStyle == 4) return std::max(value, 0.0f);
    if (capStyle == 3) return falloffLength + std::max(value, 0.0f);
    return falloffLength;
}

namespace {

// (cbrt v - q^2)^3 with q = dz / thickness: the rounded pillow of blobby inflation.
float Pillow(float v, float z, float halfLength, float thickness, float* dfdv, float* dfdz)
{
    if (dfdv) *dfdv = 0.0f;
    if (dfdz) *dfdz = 0.0f;
    if (v <= 0.0f) return 0.0f;
    float az = std::fabs(z);
    float dz = std::max(0.0f, az - halfLength);
    float q = 0.0f, dqdz = 0.0f;
    if (dz > 0.0f) {
        // Zero thickness gives no pillow beyond the straight part and keeps the division by
        // thickness below from running.
        if (thickness <= 0.0f) return 0.0f;
        q = dz / thickness;
        dqdz = (z >= 0.0f ? 1.0f : -1.0f) / thickness;
    }
    // v above 1 is clamped, so c stays at most 1 and the v derivative is 0 there.
    float c = std::cbrt(std::min(v, 1.0f));
    float e = c - q * q;
    if (e <= 0.0f) return 0.0f;
    // d(e^3)/dv = 3 e^2 dc/dv with dc/dv = 1 / (3 c^2).
    if (dfdv) *dfdv = v < 1.0f ? e * e / (c * c) : 0.0f;
    // d(e^3)/dz = 3 e^2 (-2 q dq/dz).
    if (dfdz) *dfdz = -6.0f * e * e * q * dqdz;
    return e * e * e;
}

// End field Wyvill(t0 + (1 - t0)(|z| - h) / F).
float EndField(float z, float h, float falloff, float* dfdz, float* dfdh)
{
    // t runs from kIsoDistance at |z| = h to 1 at |z| = h + falloff; s is dt/d|z|, so dfdz takes
    // the sign of z and dfdh is its negative.
    const float s = (1.0f - kIsoDistance) / falloff;
    float t = kIsoDistance + s * (std::fabs(z) - h);
    float w = fieldmath::WyvillDerivative(t) * s;
    if (dfdz) *dfdz = z >= 0.0f ? w : -w;
    if (dfdh) *dfdh = -w;
    return fieldmath::Wyvill(t);
}

}  // namespace

float SweepProfile::Evaluate(float v, float z, float* dfdv, float* dfdz) const
{
    if (sweepMode == 1 || capStyle == 4) return Pillow(v, z, halfLength, value, dfdv, dfdz);
    if (dfdv) *dfdv = 0.0f;
    if (dfdz) *dfdz = 0.0f;
    if (v <= 0.0f) return 0.0f;
    // A non-positive falloff is replaced by 1e-3 so that the division in EndField stays finite.
    const float F = falloffLength > 0.0f ? falloffLength : 1e-3f;
    float h = halfLength;
    float dhdv = 0.0f;
    // Only inside the contour (v > 0.5); at v = 1, c = 1 and tt = 0, so the end moves out by the
    // full value.
    if (capStyle == 3 && value > 0.0f && v > 0.5f) {
        // Parabolic dome over the cross-section: h + value (1 - (t / t0)^2), t the template's
        // normalised distance.
        float c = std::cbrt(std::min(v, 1.0f));
        float tt = 1.0f - c;  // t^2
        h += value * (1.0f - tt / (kIsoDistance * kIsoDistance));
        if (v < 1.0f) dhdv = value / (3.0f * kIsoDistance * kIsoDistance * c * c);
    }
    float fzdz, fzdh;
    float fz = EndField(z, h, F, &fzdz, &fzdh);
    // fz depends on v only through the dome height h.
    float fzdv = fzdh * dhdv;
    float da = 0.0f, db = 0.0f;
    float f;
    if (capStyle == 1) {
        float dk;
        f = fieldmath::SmoothMin(v, fz, endcapK, da, db, dk);
    } else if (capStyle == 2) {
        // Barthe-style sharp intersection: exact on the 0.5 level, rounded elsewhere.
        float s = v + fz, e = s - 1.0f;
        // k is 0 exactly where s = v + fz = 1, so the minimum is sharp there and rounded
        // elsewhere; pk * dk/ds is added to both partials because s grows equally with v and fz.
        float k = 0.5f * std::fabs(e) * s;
        float dkds = (e >= 0.0f ? 0.5f * s : -0.5f * s) + 0.5f * std::fabs(e);
        float pk;
        f = fieldmath::SmoothMin(v, fz, k, da, db, pk);
        da += pk * dkds;
        db += pk * dkds;
    } else {
        // Ties go to v, so da is 1 and db is 0 when v equals fz.
        if (v <= fz) { f = v; da = 1.0f; }
        else { f = fz; db = 1.0f; }
    }
    if (f <= 0.0f) return 0.0f;
    // v also reaches f through fz when the dome moves the end, hence the db * fzdv term.
    if (dfdv) *dfdv = da + db * fzdv;
    if (dfdz) *dfdz = db * fzdz;
    // The derivatives belong to the unclamped f even when the returned value is clamped to 1.
    return std::min(f, 1.0f);
}

}  // namespace vrkimplicit
