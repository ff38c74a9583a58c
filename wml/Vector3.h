// 3D vector of the Wild Magic 2 kind: X(), Y(), Z(), operator[], arithmetic, dot, cross.
#pragma once
#include "wml/WmlMath.h"

namespace Wml {

template <class Real>
class Vector3 {
public:
    Vector3() : m_v{Real(0), Real(0), Real(0)} {}
    Vector3(Real x, Real y, Real z) : m_v{x, y, z} {}
    // Reads v[0], v[1] and v[2]; the pointer must address at least three values.
    explicit Vector3(const Real* v) : m_v{v[0], v[1], v[2]} {}
    template <class Other>
    explicit Vector3(const Vector3<Other>& o) : m_v{Real(o.X()), Real(o.Y()), Real(o.Z())} {}

    Real& X() { return m_v[0]; }
    Real X() const { return m_v[0]; }
    Real& Y() { return m_v[1]; }
    Real Y() const { return m_v[1]; }
    Real& Z() { return m_v[2]; }
    Real Z() const { return m_v[2]; }
    // The index is not range-checked; only 0 to 2 are valid.
    Real& operator[](int i) { return m_v[i]; }
    Real operator[](int i) const { return m_v[i]; }
    // Converts implicitly to a pointer to the first of three contiguous components.
    operator Real*() { return m_v; }
    operator const Real*() const { return m_v; }

    // Comparison is exact, with no tolerance, so vectors that differ only by rounding compare
    // unequal.
    bool operator==(const Vector3& o) const { return m_v[0] == o.m_v[0] && m_v[1] == o.m_v[1] && m_v[2] == o.m_v[2]; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }
    bool operator<(const Vector3& o) const
    {
        // Compares x, then y, then z; the first component that differs decides, so (1, 2, 3) < (1,
        // 3, 0) because y decides.
        for (int i = 0; i < 3; ++i) {
            if (m_v[i] < o.m_v[i]) return true;
            if (m_v[i] > o.m_v[i]) return false;
        }
        // Equal vectors return false both ways, which keeps this a strict ordering for ordered
        // containers.
        return false;
    }

    Vector3 operator+(const Vector3& o) const { return {m_v[0] + o.m_v[0], m_v[1] + o.m_v[1], m_v[2] + o.m_v[2]}; }
    Vector3 operator-(const Vector3& o) const { return {m_v[0] - o.m_v[0], m_v[1] - o.m_v[1], m_v[2] - o.m_v[2]}; }
    // Only the scalar-on-right form is a member; the free operator* handles the scalar on the
    // left.
    Vector3 operator*(Real s) const { return {m_v[0] * s, m_v[1] * s, m_v[2] * s}; }
    Vector3 operator/(Real s) const { return {m_v[0] / s, m_v[1] / s, m_v[2] / s}; }
    Vector3 operator-() const { return {-m_v[0], -m_v[1], -m_v[2]}; }
    // The compound operators change the vector in place and return it, so calls can be chained.
    Vector3& operator+=(const Vector3& o) { for (int i = 0; i < 3; ++i) m_v[i] += o.m_v[i]; return *this; }
    Vector3& operator-=(const Vector3& o) { for (int i = 0; i < 3; ++i) m_v[i] -= o.m_v[i]; return *this; }
    Vector3& operator*=(Real s) { for (int i = 0; i < 3; ++i) m_v[i] *= s; return *this; }
    Vector3& operator/=(Real s) { for (int i = 0; i < 3; ++i) m_v[i] /= s; return *this; }

    Real Length() const { return std::sqrt(SquaredLength()); }
    Real SquaredLength() const { return m_v[0] * m_v[0] + m_v[1] * m_v[1] + m_v[2] * m_v[2]; }
    Real Dot(const Vector3& o) const { return m_v[0] * o.m_v[0] + m_v[1] * o.m_v[1] + m_v[2] * o.m_v[2]; }
    // Right-handed: UNIT_X.Cross(UNIT_Y) gives (0*0 - 0*1, 0*0 - 1*0, 1*1 - 0*0) = UNIT_Z.
    Vector3 Cross(const Vector3& o) const
    {
        return {m_v[1] * o.m_v[2] - m_v[2] * o.m_v[1],
                m_v[2] * o.m_v[0] - m_v[0] * o.m_v[2],
                m_v[0] * o.m_v[1] - m_v[1] * o.m_v[0]};
    }
    // Parallel or very short inputs give the zero vector rather than NaN, because Normalize zeroes
    // short results.
    Vector3 UnitCross(const Vector3& o) const { Vector3 c = Cross(o); c.Normalize(); return c; }
    // Returns the old length; a vector shorter than the tolerance becomes zero.
    Real Normalize()
    {
        Real len = Length();
        // (0, 3, 4) becomes (0, 0.6, 0.8) and 5 is returned; a result of 0 tells callers the
        // direction was degenerate.
        if (len > Math<Real>::ZERO_TOLERANCE) { m_v[0] /= len; m_v[1] /= len; m_v[2] /= len; }
        else { len = Real(0); m_v[0] = m_v[1] = m_v[2] = Real(0); }
        return len;
    }

    static const Vector3 ZERO;
    static const Vector3 UNIT_X;
    static const Vector3 UNIT_Y;
    static const Vector3 UNIT_Z;

private:
    Real m_v[3];
};

template <class Real> const Vector3<Real> Vector3<Real>::ZERO(Real(0), Real(0), Real(0));
template <class Real> const Vector3<Real> Vector3<Real>::UNIT_X(Real(1), Real(0), Real(0));
template <class Real> const Vector3<Real> Vector3<Real>::UNIT_Y(Real(0), Real(1), Real(0));
template <class Real> const Vector3<Real> Vector3<Real>::UNIT_Z(Real(0), Real(0), Real(1));

// Lets a scalar on the left scale a vector, delegating to the member operator.
template <class Real>
inline Vector3<Real> operator*(Real s, const Vector3<Real>& v) { return v * s; }

using Vector3f = Vector3<float>;
using Vector3d = Vector3<double>;

}  // namespace Wml
