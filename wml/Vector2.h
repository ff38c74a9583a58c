// 2D vector of the Wild Magic 2 kind: X(), Y(), operator[], arithmetic, dot and "cross" (perp dot).
#pragma once
#include "wml/WmlMath.h"

namespace Wml {

template <class Real>
class Vector2 {
public:
    Vector2() : m_v{Real(0), Real(0)} {}
    Vector2(Real x, Real y) : m_v{x, y} {}
    // Reads v[0] and v[1]; the pointer must address at least two values.
    explicit Vector2(const Real* v) : m_v{v[0], v[1]} {}
    template <class Other>
    explicit Vector2(const Vector2<Other>& o) : m_v{Real(o.X()), Real(o.Y())} {}

    Real& X() { return m_v[0]; }
    Real X() const { return m_v[0]; }
    Real& Y() { return m_v[1]; }
    Real Y() const { return m_v[1]; }
    // The index is not range-checked; only 0 and 1 are valid.
    Real& operator[](int i) { return m_v[i]; }
    Real operator[](int i) const { return m_v[i]; }
    // Converts implicitly to a pointer to the first component, so a vector can be passed where a
    // Real array is expected.
    operator Real*() { return m_v; }
    operator const Real*() const { return m_v; }

    // Comparison is exact, with no tolerance; a NaN component makes a vector unequal to itself.
    bool operator==(const Vector2& o) const { return m_v[0] == o.m_v[0] && m_v[1] == o.m_v[1]; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }
    // Lexicographic order, so vectors can key ordered containers.
    bool operator<(const Vector2& o) const { return m_v[0] < o.m_v[0] || (m_v[0] == o.m_v[0] && m_v[1] < o.m_v[1]); }

    Vector2 operator+(const Vector2& o) const { return {m_v[0] + o.m_v[0], m_v[1] + o.m_v[1]}; }
    Vector2 operator-(const Vector2& o) const { return {m_v[0] - o.m_v[0], m_v[1] - o.m_v[1]}; }
    // Only the scalar-on-right form is a member; the free operator* handles the scalar on the
    // left.
    Vector2 operator*(Real s) const { return {m_v[0] * s, m_v[1] * s}; }
    Vector2 operator/(Real s) const { return {m_v[0] / s, m_v[1] / s}; }
    Vector2 operator-() const { return {-m_v[0], -m_v[1]}; }
    Vector2& operator+=(const Vector2& o) { m_v[0] += o.m_v[0]; m_v[1] += o.m_v[1]; return *this; }
    Vector2& operator-=(const Vector2& o) { m_v[0] -= o.m_v[0]; m_v[1] -= o.m_v[1]; return *this; }
    Vector2& operator*=(Real s) { m_v[0] *= s; m_v[1] *= s; return *this; }
    Vector2& operator/=(Real s) { m_v[0] /= s; m_v[1] /= s; return *this; }

    Real Length() const { return std::sqrt(SquaredLength()); }
    Real SquaredLength() const { return m_v[0] * m_v[0] + m_v[1] * m_v[1]; }
    Real Dot(const Vector2& o) const { return m_v[0] * o.m_v[0] + m_v[1] * o.m_v[1]; }
    // Perpendicular (x, y) -> (y, -x), as Wild Magic 2 defines it.
    Vector2 Perp() const { return {m_v[1], -m_v[0]}; }
    // A vector shorter than the tolerance gives the zero vector, because Normalize zeroes it.
    Vector2 UnitPerp() const { Vector2 p = Perp(); p.Normalize(); return p; }
    // Perp dot product: x0*y1 - y0*x1.
    Real Kross(const Vector2& o) const { return m_v[0] * o.m_v[1] - m_v[1] * o.m_v[0]; }
    // Returns the old length; a vector shorter than the tolerance becomes zero.
    Real Normalize()
    {
        Real len = Length();
        // (3, 4) becomes (0.6, 0.8) and 5 is returned; (1e-7, 0) is at most ZERO_TOLERANCE, so it
        // becomes (0, 0) and 0 is returned.
        if (len > Math<Real>::ZERO_TOLERANCE) { m_v[0] /= len; m_v[1] /= len; }
        else { len = Real(0); m_v[0] = m_v[1] = Real(0); }
        return len;
    }

    static const Vector2 ZERO;
    static const Vector2 UNIT_X;
    static const Vector2 UNIT_Y;

private:
    Real m_v[2];
};

// Defining the constants as template static members in the header gives each Real type one shared
// definition.
template <class Real> const Vector2<Real> Vector2<Real>::ZERO(Real(0), Real(0));
template <class Real> const Vector2<Real> Vector2<Real>::UNIT_X(Real(1), Real(0));
template <class Real> const Vector2<Real> Vector2<Real>::UNIT_Y(Real(0), Real(1));

template <class Real>
inline Vector2<Real> operator*(Real s, const Vector2<Real>& v) { return v * s; }

using Vector2f = Vector2<float>;
using Vector2d = Vector2<double>;

}  // namespace Wml
