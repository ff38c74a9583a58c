// Scalar helpers and constants shared by the math types.
#pragma once
#include <cmath>
#include <limits>

namespace Wml {

template <class Real>
struct Math {
    static constexpr Real PI = Real(3.14159265358979323846);
    static constexpr Real TWO_PI = Real(2) * PI;
    static constexpr Real HALF_PI = Real(0.5) * PI;
    static constexpr Real DEG_TO_RAD = PI / Real(180);
    static constexpr Real RAD_TO_DEG = Real(180) / PI;
    static constexpr Real EPSILON = std::numeric_limits<Real>::epsilon();
    static constexpr Real MAX_REAL = std::numeric_limits<Real>::max();
    // Tolerance for "zero length" vectors and degenerate geometry.
    static constexpr Real ZERO_TOLERANCE = Real(1e-06);

    static Real Sqrt(Real v) { return std::sqrt(v); }
    static Real InvSqrt(Real v) { return Real(1) / std::sqrt(v); }
    static Real FAbs(Real v) { return std::fabs(v); }
    static Real Sign(Real v) { return v > 0 ? Real(1) : (v < 0 ? Real(-1) : Real(0)); }
    // Clamped to [-1, 1] first, so rounding never yields NaN.
    static Real ACos(Real v) { return v <= Real(-1) ? PI : (v >= Real(1) ? Real(0) : std::acos(v)); }
    static Real ASin(Real v) { return v <= Real(-1) ? -HALF_PI : (v >= Real(1) ? HALF_PI : std::asin(v)); }
    static Real ATan2(Real y, Real x) { return std::atan2(y, x); }
    static Real Clamp(Real v, Real lo, Real hi) { return v < lo ? lo : (v > hi ? hi : v); }
};

using Mathf = Math<float>;
using Mathd = Math<double>;

}  // namespace Wml
