/*
 * Supplies the default ScalarField behaviour. Derivatives are nested central differences: the
 * gradient from Value, the Hessian from Gradient, and the third derivatives from the Hessian. A
 * subclass that overrides Gradient therefore changes every higher result. Curvature combines the
 * gradient and Hessian. Ray and segment queries clip to a box and call MarchRay, which samples
 * through ValueBatch and refines a bracketed crossing with Value.
 */
#include "vrkimplicit/ScalarField.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {

void ScalarField::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    const float h = kDifferenceStep;
    // The central difference is (f(x+h) - f(x-h)) / (2h); with h = 1e-3, inv = 500.
    const float inv = 0.5f / h;
    gx = (Value(x + h, y, z) - Value(x - h, y, z)) * inv;
    gy = (Value(x, y + h, z) - Value(x, y - h, z)) * inv;
    gz = (Value(x, y, z + h) - Value(x, y, z - h)) * inv;
    // The extra Value call is made only when the caller asks for the value.
    if (value) *value = Value(x, y, z);
}

void ScalarField::Color(float, float, float, float& r, float& g, float& b)
{
    r = g = b = 0.7f;
}

void ScalarField::SurfaceBounds(float, Wml::AxisAlignedBox3f& box)
{
    // isoValue is ignored: the field bounds serve for any level.
    FieldBounds(box);
}

void ScalarField::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    Wml::AxisAlignedBox3f box;
    FieldBounds(box);
    // An empty bounding box yields no seed.
    if (!box.IsEmpty()) seeds.push_back(box.Center());
}

void ScalarField::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) values[i] = Value(points[i].X(), points[i].Y(), points[i].Z());
}

namespace {

// Parameter range of the ray inside the box (slab test); false when it misses.
bool ClipRay(const Wml::Vector3f& o, const Wml::Vector3f& d, const Wml::AxisAlignedBox3f& box, float& t0, float& t1)
{
    t0 = -std::numeric_limits<float>::max();
    t1 = std::numeric_limits<float>::max();
    for (int i = 0; i < 3; ++i) {
        // A direction parallel to this slab never crosses it, so the ray misses unless the origin
        // already lies between the planes.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < box.Min[i] || o[i] > box.Max[i]) return false;
            continue;
        }
        float inv = 1.0f / d[i];
        // Example: box x in 0..10, o.x = -5, d.x = 1 gives a = 5, b = 15.
        float a = (box.Min[i] - o[i]) * inv;
        float b = (box.Max[i] - o[i]) * inv;
        if (a > b) std::swap(a, b);
        // The ray's interval is the intersection of the three slab intervals.
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

bool ScalarField::FindIntersection(const Wml::Vector3f& rayOrigin, const Wml::Vector3f& rayDirection,
                                   Wml::Vector3f& hit, const Wml::AxisAlignedBox3f* clip, float rayStart,
                                   float isoValue, unsigned int maxSteps)
{
    Wml::Vector3f d = rayDirection;
    // Normalize returns the old length, so a zero direction is rejected.
    if (d.Normalize() == 0.0f) return false;
    Wml::AxisAlignedBox3f box;
    if (clip) box = *clip;
    else FieldBounds(box);
    if (box.IsEmpty()) return false;
    float t0, t1;
    if (!ClipRay(rayOrigin, d, box, t0, t1)) return false;
    // t0 can be negative when the origin is inside the box; rayStart cuts that part off.
    t0 = std::max(t0, rayStart);
    if (t0 > t1) return false;
    // The box diagonal sets the marching scale.
    const float scale = Wml::Vector3f(box.GetDimension(0), box.GetDimension(1), box.GetDimension(2)).Length();
    return MarchRay(rayOrigin, d, t0, t1, scale, isoValue, maxSteps, hit);
}

bool ScalarField::FindSegmentIntersection(const Wml::Vector3f& from, const Wml::Vector3f& to, Wml::Vector3f& hit,
                                          float isoValue, unsigned int maxSteps)
{
    Wml::Vector3f d = to - from;
    float len = d.Normalize();
    if (len == 0.0f) return false;
    Wml::AxisAlignedBox3f fb;
    FieldBounds(fb);
    float scale = fb.IsEmpty() ? len : Wml::Vector3f(fb.GetDimension(0), fb.GetDimension(1), fb.GetDimension(2)).Length();
    // Taking min(scale, len) gives a short segment proportionally finer steps.
    return MarchRay(from, d, 0.0f, len, std::min(scale, len), isoValue, maxSteps, hit);
}

bool ScalarField::MarchRay(const Wml::Vector3f& origin, const Wml::Vector3f& unitDir, float tMin, float tMax,
                           float scale, float isoValue, unsigned int maxSteps, Wml::Vector3f& hit)
{
    const float span = tMax - tMin;
    // A ray from or along infinity has no points to march.
    if (!(span >= 0.0f) || !std::isfinite(span) || !std::isfinite(tMin) || !fieldmath::IsFinite(origin) ||
        !fieldmath::IsFinite(unitDir))
        return false;
    // Step about 1/512 of the searched box's size, between 16 and 4096 steps over the span.
    float step = scale > 0.0f ? scale / 512.0f : span / 16.0f;
    // Example: scale 512 over span 100 gives step 1 and n = 100; scale 1 would give 51200, clamped
    // to 4096.
    const long n = step > 0.0f ? static_cast<long>(std::clamp(std::ceil(span / step), 16.0f, 4096.0f)) : 16L;
    // The step is recomputed so that n steps cover the span exactly; samples 0..n include both
    // ends.
    step = span / static_cast<float>(n);

    constexpr int kBatch = 64;
    Wml::Vector3f pts[kBatch];
    float vals[kBatch];
    float prevT = tMin, prevV = 0.0f;
    bool startInside = false;
    bool havePrev = false;
    for (long base = 0; base <= n; base += kBatch) {
        // The final batch holds only the n + 1 - base samples that remain.
        int count = static_cast<int>(std::min<long>(kBatch, n + 1 - base));
        for (int i = 0; i < count; ++i) pts[i] = origin + unitDir * (tMin + step * static_cast<float>(base + i));
        ValueBatch(pts, vals, static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            float t = tMin + step * static_cast<float>(base + i);
            float v = vals[i];
            if (!havePrev) {
                startInside = v >= isoValue;
                havePrev = true;
                prevT = t;
                prevV = v;
                continue;
            }
            // Every earlier sample shares the start's side, so prevT and t bracket a sign change
            // of value - isoValue.
            if ((v >= isoValue) != startInside) {
                // Refine in [prevT, t]: secant steps guarded by bisection.
                float a = prevT, fa = prevV - isoValue, b = t, fb2 = v - isoValue;
                for (unsigned int s = 0; s < maxSteps; ++s) {
                    float m = (fb2 != fa) ? a - fa * (b - a) / (fb2 - fa) : 0.5f * (a + b);
                    // A secant point outside the open bracket falls back to the midpoint.
                    if (!(m > a && m < b)) m = 0.5f * (a + b);
                    // Keep the interval shrinking even when secant stalls on one side.
                    if (s % 2 == 1) m = 0.5f * (a + b);
                    Wml::Vector3f pm = origin + unitDir * m;
                    float fm = Value(pm.X(), pm.Y(), pm.Z()) - isoValue;
                    // The endpoint on the same side as a is replaced, keeping fa and fb2 of
                    // opposite sign.
                    if ((fm >= 0.0f) == (fa >= 0.0f)) { a = m; fa = fm; }
                    else { b = m; fb2 = fm; }
                }
                float tHit = (fb2 != fa) ? a - fa * (b - a) / (fb2 - fa) : 0.5f * (a + b);
                // The final secant estimate is kept inside the bracket.
                if (!(tHit >= a && tHit <= b)) tHit = 0.5f * (a + b);
                hit = origin + unitDir * tHit;
                return true;
            }
            prevT = t;
            prevV = v;
        }
    }
    return false;
}

void ScalarField::SecondDerivatives(float x, float y, float z, Wml::Matrix3f& hessian)
{
    const float h = kDifferenceStep;
    const float inv = 0.5f / h;
    float gp[3], gm[3];
    float H[3][3];
    for (int j = 0; j < 3; ++j) {
        float dx = j == 0 ? h : 0.0f, dy = j == 1 ? h : 0.0f, dz = j == 2 ? h : 0.0f;
        // Gradient is virtual, so an analytic override feeds the Hessian directly.
        Gradient(x + dx, y + dy, z + dz, gp[0], gp[1], gp[2]);
        Gradient(x - dx, y - dy, z - dz, gm[0], gm[1], gm[2]);
        for (int i = 0; i < 3; ++i) H[i][j] = (gp[i] - gm[i]) * inv;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) hessian(i, j) = 0.5f * (H[i][j] + H[j][i]);
}

void ScalarField::ThirdDerivatives(float x, float y, float z, float derivatives[10])
{
    // Each Hessian sample already spans +/-h around its point, so the outer step is set to 4h.
    const float h = 4.0f * kDifferenceStep;
    const float inv = 0.5f / h;
    Wml::Matrix3f dH[3];
    for (int k = 0; k < 3; ++k) {
        Wml::Matrix3f hp, hm;
        float dx = k == 0 ? h : 0.0f, dy = k == 1 ? h : 0.0f, dz = k == 2 ? h : 0.0f;
        SecondDerivatives(x + dx, y + dy, z + dz, hp);
        SecondDerivatives(x - dx, y - dy, z - dz, hm);
        // dH[k] is the derivative of the Hessian along axis k.
        dH[k] = (hp - hm) * inv;
    }
    // Each entry averaged over the orders in which it can be formed.
    auto t = [&](int a, int b, int c) { return (dH[c](a, b) + dH[b](a, c) + dH[a](b, c)) / 3.0f; };
    derivatives[0] = t(0, 0, 0);
    derivatives[1] = t(0, 0, 1);
    derivatives[2] = t(0, 0, 2);
    derivatives[3] = t(0, 1, 1);
    derivatives[4] = t(0, 1, 2);
    derivatives[5] = t(0, 2, 2);
    derivatives[6] = t(1, 1, 1);
    derivatives[7] = t(1, 1, 2);
    derivatives[8] = t(1, 2, 2);
    derivatives[9] = t(2, 2, 2);
}

bool ScalarField::PrincipalCurvatures(float x, float y, float z, float& k1, float& k2, Wml::Vector3f* direction1,
                                      Wml::Vector3f* direction2)
{
    float gx, gy, gz;
    Gradient(x, y, z, gx, gy, gz);
    Wml::Vector3f g(gx, gy, gz);
    float len = g.Length();
    // Where the gradient vanishes, no normal exists.
    if (len < 1e-8f) return false;
    Wml::Vector3f n = g / len;
    Wml::Matrix3f H;
    SecondDerivatives(x, y, z, H);
    // Tangent basis.
    Wml::Vector3f a = std::fabs(n.X()) < 0.9f ? Wml::Vector3f::UNIT_X : Wml::Vector3f::UNIT_Y;
    Wml::Vector3f t1 = a - n * n.Dot(a);
    t1.Normalize();
    Wml::Vector3f t2 = n.Cross(t1);
    // Shape operator on the tangent plane; the sign makes convex shapes (field growing
    // inwards) positive.
    Wml::Vector3f Ht1 = H * t1, Ht2 = H * t2;
    // Example: f = c - |p|^2 at distance R has g = -2p, |g| = 2R and H = -2I, so s11 = s22 = 1/R.
    float s11 = -t1.Dot(Ht1) / len, s12 = -t1.Dot(Ht2) / len, s22 = -t2.Dot(Ht2) / len;
    float mean = 0.5f * (s11 + s22);
    float diff = 0.5f * (s11 - s22);
    // These are the eigenvalues of the symmetric 2x2 matrix [[s11, s12], [s12, s22]].
    float root = std::sqrt(diff * diff + s12 * s12);
    k1 = mean + root;
    k2 = mean - root;
    if (direction1 || direction2) {
        // The first eigenvector's angle in the (t1, t2) basis; d2 = n x d1 is perpendicular to it
        // in the tangent plane.
        float angle = 0.5f * std::atan2(2.0f * s12, s11 - s22);
        Wml::Vector3f d1 = t1 * std::cos(angle) + t2 * std::sin(angle);
        Wml::Vector3f d2 = n.Cross(d1);
        if (direction1) *direction1 = d1;
        if (direction2) *direction2 = d2;
    }
    return true;
}

}  // namespace vrkimplicit
