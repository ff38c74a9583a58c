// Unit quaternion w + xi + yj + zk for rotations. The rotation it stands for agrees with
// Matrix3's convention: right-handed, acting on column vectors (M * v).
#pragma once
#include "wml/Matrix3.h"

namespace Wml {

template <class Real>
class Quaternion {
public:
    // Identity rotation.
    Quaternion() : m_q{Real(1), Real(0), Real(0), Real(0)} {}
    Quaternion(Real w, Real x, Real y, Real z) : m_q{w, x, y, z} {}
    explicit Quaternion(const Matrix3<Real>& rot) { FromRotationMatrix(rot); }
    Quaternion(const Vector3<Real>& axis, Real angle) { FromAxisAngle(axis, angle); }

    Real& W() { return m_q[0]; }
    Real W() const { return m_q[0]; }
    Real& X() { return m_q[1]; }
    Real X() const { return m_q[1]; }
    Real& Y() { return m_q[2]; }
    Real Y() const { return m_q[2]; }
    Real& Z() { return m_q[3]; }
    Real Z() const { return m_q[3]; }
    // 0 = w, 1..3 = x, y, z
    Real& operator[](int i) { return m_q[i]; }
    Real operator[](int i) const { return m_q[i]; }

    bool operator==(const Quaternion& o) const { return m_q[0] == o.m_q[0] && m_q[1] == o.m_q[1] && m_q[2] == o.m_q[2] && m_q[3] == o.m_q[3]; }
    bool operator!=(const Quaternion& o) const { return !(*this == o); }

    Quaternion operator+(const Quaternion& o) const { return {m_q[0] + o.m_q[0], m_q[1] + o.m_q[1], m_q[2] + o.m_q[2], m_q[3] + o.m_q[3]}; }
    Quaternion operator-(const Quaternion& o) const { return {m_q[0] - o.m_q[0], m_q[1] - o.m_q[1], m_q[2] - o.m_q[2], m_q[3] - o.m_q[3]}; }
    Quaternion operator*(Real s) const { return {m_q[0] * s, m_q[1] * s, m_q[2] * s, m_q[3] * s}; }
    Quaternion operator-() const { return {-m_q[0], -m_q[1], -m_q[2], -m_q[3]}; }
    // Hamilton product: (this * o) rotates by o first, then by this.
    Quaternion operator*(const Quaternion& o) const
    {
        const Real w0 = m_q[0], x0 = m_q[1], y0 = m_q[2], z0 = m_q[3];
        const Real w1 = o.m_q[0], x1 = o.m_q[1], y1 = o.m_q[2], z1 = o.m_q[3];
        return {w0 * w1 - x0 * x1 - y0 * y1 - z0 * z1,
                w0 * x1 + x0 * w1 + y0 * z1 - z0 * y1,
                w0 * y1 - x0 * z1 + y0 * w1 + z0 * x1,
                w0 * z1 + x0 * y1 - y0 * x1 + z0 * w1};
    }

    Real Dot(const Quaternion& o) const { return m_q[0] * o.m_q[0] + m_q[1] * o.m_q[1] + m_q[2] * o.m_q[2] + m_q[3] * o.m_q[3]; }
    Real Norm() const { return Dot(*this); }
    Real Length() const { return std::sqrt(Norm()); }
    // Returns the old length; a (near) zero quaternion becomes the identity.
    Real Normalize()
    {
        Real len = Length();
        if (len > Math<Real>::ZERO_TOLERANCE) { for (Real& v : m_q) v /= len; }
        else { *this = IDENTITY; len = Real(0); }
        return len;
    }
    Quaternion Conjugate() const { return {m_q[0], -m_q[1], -m_q[2], -m_q[3]}; }
    // Zero quaternion when this one is zero.
    Quaternion Inverse() const
    {
        Real n = Norm();
        if (n <= Real(0)) return ZERO;
        return Conjugate() * (Real(1) / n);
    }

    void FromAxisAngle(const Vector3<Real>& axisIn, Real angle)
    {
        Vector3<Real> axis = axisIn;
        if (axis.Normalize() == Real(0)) { *this = IDENTITY; return; }
        Real s = std::sin(Real(0.5) * angle);
        m_q[0] = std::cos(Real(0.5) * angle);
        m_q[1] = s * axis[0]; m_q[2] = s * axis[1]; m_q[3] = s * axis[2];
    }
    // Angle in [0, 2pi); the identity gives angle 0 about X.
    void ToAxisAngle(Vector3<Real>& axis, Real& angle) const
    {
        Real s2 = m_q[1] * m_q[1] + m_q[2] * m_q[2] + m_q[3] * m_q[3];
        if (s2 <= Math<Real>::ZERO_TOLERANCE * Math<Real>::ZERO_TOLERANCE) {
            axis = Vector3<Real>::UNIT_X;
            angle = Real(0);
            return;
        }
        Real s = std::sqrt(s2);
        angle = Real(2) * std::atan2(s, m_q[0]);
        axis = Vector3<Real>(m_q[1] / s, m_q[2] / s, m_q[3] / s);
    }

    // The matrix must be a rotation; the result is a unit quaternion with w >= 0.
    void FromRotationMatrix(const Matrix3<Real>& m)
    {
        Real trace = m(0, 0) + m(1, 1) + m(2, 2);
        if (trace > Real(0)) {
            Real r = std::sqrt(trace + Real(1));
            m_q[0] = Real(0.5) * r;
            r = Real(0.5) / r;
            m_q[1] = (m(2, 1) - m(1, 2)) * r;
            m_q[2] = (m(0, 2) - m(2, 0)) * r;
            m_q[3] = (m(1, 0) - m(0, 1)) * r;
        } else {
            // Pivot on the largest diagonal entry for accuracy near half turns.
            int i = 0;
            if (m(1, 1) > m(0, 0)) i = 1;
            if (m(2, 2) > m(i, i)) i = 2;
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            Real r = std::sqrt(std::max(Real(0), m(i, i) - m(j, j) - m(k, k) + Real(1)));
            Real* xyz = &m_q[1];
            xyz[i] = Real(0.5) * r;
            r = r > Real(0) ? Real(0.5) / r : Real(0);
            m_q[0] = (m(k, j) - m(j, k)) * r;
            xyz[j] = (m(j, i) + m(i, j)) * r;
            xyz[k] = (m(k, i) + m(i, k)) * r;
            if (m_q[0] < Real(0)) *this = -*this;
        }
        Normalize();
    }
    void ToRotationMatrix(Matrix3<Real>& m) const
    {
        const Real w = m_q[0], x = m_q[1], y = m_q[2], z = m_q[3];
        const Real tx = 2 * x, ty = 2 * y, tz = 2 * z;
        const Real twx = tx * w, twy = ty * w, twz = tz * w;
        const Real txx = tx * x, txy = ty * x, txz = tz * x;
        const Real tyy = ty * y, tyz = tz * y, tzz = tz * z;
        m = Matrix3<Real>(Real(1) - (tyy + tzz), txy - twz, txz + twy,
                          txy + twz, Real(1) - (txx + tzz), tyz - twx,
                          txz - twy, tyz + twx, Real(1) - (txx + tyy));
    }
    Matrix3<Real> ToRotationMatrix() const { Matrix3<Real> m; ToRotationMatrix(m); return m; }

    // Rotates v by this (unit) quaternion.
    Vector3<Real> Rotate(const Vector3<Real>& v) const { return ToRotationMatrix() * v; }

    // Spherical interpolation from p (t = 0) to q (t = 1) along the shorter arc: q and -q are the
    // same rotation, so q is negated when the two point into opposite hemispheres. Near-equal
    // inputs fall back to normalised linear interpolation.
    Quaternion& Slerp(Real t, const Quaternion& p, const Quaternion& qIn)
    {
        Quaternion q = qIn;
        Real c = p.Dot(q);
        if (c < Real(0)) { q = -q; c = -c; }
        Real a, b;
        if (c > Real(1) - Real(16) * Math<Real>::EPSILON) {
            a = Real(1) - t;
            b = t;
        } else {
            Real angle = std::acos(std::min(c, Real(1)));
            Real invSin = Real(1) / std::sin(angle);
            a = std::sin((Real(1) - t) * angle) * invSin;
            b = std::sin(t * angle) * invSin;
        }
        *this = p * a + q * b;
        Normalize();
        return *this;
    }
    static Quaternion SlerpOf(Real t, const Quaternion& p, const Quaternion& q)
    {
        Quaternion r;
        r.Slerp(t, p, q);
        return r;
    }

    static const Quaternion ZERO;
    static const Quaternion IDENTITY;

private:
    Real m_q[4];
};

template <class Real> const Quaternion<Real> Quaternion<Real>::ZERO(0, 0, 0, 0);
template <class Real> const Quaternion<Real> Quaternion<Real>::IDENTITY(1, 0, 0, 0);

template <class Real>
inline Quaternion<Real> operator*(Real s, const Quaternion<Real>& q) { return q * s; }

using Quaternionf = Quaternion<float>;
using Quaterniond = Quaternion<double>;

}  // namespace Wml
