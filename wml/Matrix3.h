// 3x3 matrix, row-major, acting on column vectors (M * v). Rotations are right-handed.
#pragma once
#include "wml/Vector3.h"
#include <algorithm>

namespace Wml {

// Storage is nine values in row-major order, so entry (r, c) sits at m_m[3 * r + c]; for example
// (1, 2) is m_m[5].
template <class Real>
class Matrix3 {
public:
    // The default constructor zeroes every entry, so a default-constructed matrix is ZERO rather
    // than IDENTITY.
    Matrix3() { MakeZero(); }
    Matrix3(Real m00, Real m01, Real m02, Real m10, Real m11, Real m12, Real m20, Real m21, Real m22)
        : m_m{m00, m01, m02, m10, m11, m12, m20, m21, m22} {}
    // Three vectors as columns (bColumns) or as rows.
    Matrix3(const Vector3<Real>& a, const Vector3<Real>& b, const Vector3<Real>& c, bool bColumns)
    {
        for (int i = 0; i < 3; ++i) {
            if (bColumns) { (*this)(i, 0) = a[i]; (*this)(i, 1) = b[i]; (*this)(i, 2) = c[i]; }
            else { (*this)(0, i) = a[i]; (*this)(1, i) = b[i]; (*this)(2, i) = c[i]; }
        }
    }
    // Rotation of `angle` radians about the unit `axis`.
    Matrix3(const Vector3<Real>& axis, Real angle) { FromAxisAngle(axis, angle); }
    // Element i is read as row i / 3, column i % 3; for example i = 5 reads row 1, column 2. The
    // constructor is explicit, so float and double matrices only convert when asked to.
    template <class Other>
    explicit Matrix3(const Matrix3<Other>& o) { for (int i = 0; i < 9; ++i) m_m[i] = Real(o[i / 3][i % 3]); }

    Real& operator()(int r, int c) { return m_m[3 * r + c]; }
    Real operator()(int r, int c) const { return m_m[3 * r + c]; }
    // m[r][c]
    Real* operator[](int r) { return &m_m[3 * r]; }
    const Real* operator[](int r) const { return &m_m[3 * r]; }
    operator const Real*() const { return m_m; }

    void MakeZero() { for (Real& v : m_m) v = Real(0); }
    void MakeIdentity() { MakeZero(); m_m[0] = m_m[4] = m_m[8] = Real(1); }

    Vector3<Real> GetRow(int r) const { return {m_m[3 * r], m_m[3 * r + 1], m_m[3 * r + 2]}; }
    Vector3<Real> GetColumn(int c) const { return {m_m[c], m_m[3 + c], m_m[6 + c]}; }
    void SetRow(int r, const Vector3<Real>& v) { for (int i = 0; i < 3; ++i) m_m[3 * r + i] = v[i]; }
    void SetColumn(int c, const Vector3<Real>& v) { for (int i = 0; i < 3; ++i) m_m[3 * i + c] = v[i]; }

    bool operator==(const Matrix3& o) const { for (int i = 0; i < 9; ++i) if (m_m[i] != o.m_m[i]) return false; return true; }
    bool operator!=(const Matrix3& o) const { return !(*this == o); }

    Matrix3 operator+(const Matrix3& o) const { Matrix3 r; for (int i = 0; i < 9; ++i) r.m_m[i] = m_m[i] + o.m_m[i]; return r; }
    Matrix3 operator-(const Matrix3& o) const { Matrix3 r; for (int i = 0; i < 9; ++i) r.m_m[i] = m_m[i] - o.m_m[i]; return r; }
    Matrix3 operator*(Real s) const { Matrix3 r; for (int i = 0; i < 9; ++i) r.m_m[i] = m_m[i] * s; return r; }
    // Entry (i, j) is row i of this matrix dotted with column j of o, so this * o applies o to a
    // vector first and this second.
    Matrix3 operator*(const Matrix3& o) const
    {
        Matrix3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r(i, j) = (*this)(i, 0) * o(0, j) + (*this)(i, 1) * o(1, j) + (*this)(i, 2) * o(2, j);
        return r;
    }
    Vector3<Real> operator*(const Vector3<Real>& v) const
    {
        return {m_m[0] * v[0] + m_m[1] * v[1] + m_m[2] * v[2],
                m_m[3] * v[0] + m_m[4] * v[1] + m_m[5] * v[2],
                m_m[6] * v[0] + m_m[7] * v[1] + m_m[8] * v[2]};
    }

    Matrix3 Transpose() const
    {
        return {m_m[0], m_m[3], m_m[6], m_m[1], m_m[4], m_m[7], m_m[2], m_m[5], m_m[8]};
    }
    // this^T * v, without forming the transpose
    Vector3<Real> TransposeTimesVector(const Vector3<Real>& v) const
    {
        return {m_m[0] * v[0] + m_m[3] * v[1] + m_m[6] * v[2],
                m_m[1] * v[0] + m_m[4] * v[1] + m_m[7] * v[2],
                m_m[2] * v[0] + m_m[5] * v[1] + m_m[8] * v[2]};
    }
    // this^T * o
    Matrix3 TransposeTimes(const Matrix3& o) const { return Transpose() * o; }
    // This is the cofactor expansion along row 0.
    Real Determinant() const
    {
        return m_m[0] * (m_m[4] * m_m[8] - m_m[5] * m_m[7]) - m_m[1] * (m_m[3] * m_m[8] - m_m[5] * m_m[6]) +
               m_m[2] * (m_m[3] * m_m[7] - m_m[4] * m_m[6]);
    }
    // Zero matrix when singular.
    Matrix3 Inverse() const
    {
        // These entries are the adjugate, the transposed cofactor matrix. Its first column holds
        // the cofactors of row 0, which lets the determinant reuse them below.
        Matrix3 inv(m_m[4] * m_m[8] - m_m[5] * m_m[7], m_m[2] * m_m[7] - m_m[1] * m_m[8], m_m[1] * m_m[5] - m_m[2] * m_m[4],
                    m_m[5] * m_m[6] - m_m[3] * m_m[8], m_m[0] * m_m[8] - m_m[2] * m_m[6], m_m[2] * m_m[3] - m_m[0] * m_m[5],
                    m_m[3] * m_m[7] - m_m[4] * m_m[6], m_m[1] * m_m[6] - m_m[0] * m_m[7], m_m[0] * m_m[4] - m_m[1] * m_m[3]);
        Real det = m_m[0] * inv.m_m[0] + m_m[1] * inv.m_m[3] + m_m[2] * inv.m_m[6];
        // The test is against an absolute EPSILON with no scaling. A nonsingular matrix whose
        // entries are all tiny can therefore come back as the zero matrix.
        if (std::fabs(det) <= Math<Real>::EPSILON) return Matrix3();
        return inv * (Real(1) / det);
    }

    // This is the axis-angle (Rodrigues) form, and the axis is used as given, so it must already
    // be unit length. For example, angle pi/2 about (0, 0, 1) gives c = 0, s = 1 and t = 1, so
    // column 0 is (0, 1, 0): x is carried onto y.
    void FromAxisAngle(const Vector3<Real>& axis, Real angle)
    {
        Real c = std::cos(angle), s = std::sin(angle), t = Real(1) - c;
        Real x = axis[0], y = axis[1], z = axis[2];
        *this = Matrix3(t * x * x + c, t * x * y - s * z, t * x * z + s * y,
                        t * x * y + s * z, t * y * y + c, t * y * z - s * x,
                        t * x * z - s * y, t * y * z + s * x, t * z * z + c);
    }
    void ToAxisAngle(Vector3<Real>& axis, Real& angle) const;

    // Rx(x) * Ry(y) * Rz(z).
    void FromEulerAnglesXYZ(Real x, Real y, Real z)
    {
        *this = Matrix3(Vector3<Real>::UNIT_X, x) * Matrix3(Vector3<Real>::UNIT_Y, y) * Matrix3(Vector3<Real>::UNIT_Z, z);
    }
    // Inverse of FromEulerAnglesXYZ; false at gimbal lock (the split of x and z is then not unique).
    bool ToEulerAnglesXYZ(Real& x, Real& y, Real& z) const
    {
        // M(0,2) = sin(y)
        if (m_m[2] < Real(1)) {
            // For Rx * Ry * Rz, M(1,2) = -sin x cos y, M(2,2) = cos x cos y, M(0,1) = -cos y sin z
            // and M(0,0) = cos y cos z. That gives the atan2 pairs below, valid while cos y is
            // nonzero.
            if (m_m[2] > Real(-1)) {
                x = std::atan2(-m_m[5], m_m[8]);
                y = std::asin(m_m[2]);
                z = std::atan2(-m_m[1], m_m[0]);
                return true;
            }
            // At y = -pi/2 only a combination of x and z is fixed. z is set to 0 and x takes the
            // whole rotation about the shared axis.
            x = -std::atan2(m_m[3], m_m[4]);
            y = -Math<Real>::HALF_PI;
            z = Real(0);
            return false;
        }
        x = std::atan2(m_m[3], m_m[4]);
        y = Math<Real>::HALF_PI;
        z = Real(0);
        return false;
    }

    // Gram-Schmidt on the columns.
    void Orthonormalize()
    {
        // Column 0 keeps its direction, column 1 keeps only its part orthogonal to column 0, and
        // column 2 keeps only its part orthogonal to both. Changing the order changes the result.
        Vector3<Real> c0 = GetColumn(0), c1 = GetColumn(1), c2 = GetColumn(2);
        c0.Normalize();
        c1 -= c0 * c0.Dot(c1);
        c1.Normalize();
        c2 -= c0 * c0.Dot(c2) + c1 * c1.Dot(c2);
        c2.Normalize();
        SetColumn(0, c0); SetColumn(1, c1); SetColumn(2, c2);
    }

    static const Matrix3 ZERO;
    static const Matrix3 IDENTITY;

private:
    Real m_m[9];
};

template <class Real> const Matrix3<Real> Matrix3<Real>::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0);
template <class Real> const Matrix3<Real> Matrix3<Real>::IDENTITY(1, 0, 0, 0, 1, 0, 0, 0, 1);

template <class Real>
void Matrix3<Real>::ToAxisAngle(Vector3<Real>& axis, Real& angle) const
{
    // A rotation has trace 1 + 2 cos(angle). For example, the identity has trace 3, which gives
    // acos(1) = 0.
    Real trace = m_m[0] + m_m[4] + m_m[8];
    angle = Math<Real>::ACos(Real(0.5) * (trace - Real(1)));
    if (angle <= Real(0)) { axis = Vector3<Real>::UNIT_X; angle = Real(0); return; }
    if (angle < Math<Real>::PI - Real(1e-4)) {
        // M - M^T equals 2 sin(angle) times the cross-product matrix of the axis, so these
        // differences are the axis scaled by 2 sin(angle). Near pi that factor goes to zero, which
        // is why the branch below takes over.
        axis = Vector3<Real>((*this)(2, 1) - (*this)(1, 2), (*this)(0, 2) - (*this)(2, 0), (*this)(1, 0) - (*this)(0, 1));
        axis.Normalize();
        return;
    }
    // Near pi: the axis is the column of (M + I)/2 with the largest diagonal entry.
    int i = 0;
    // Picking the largest diagonal entry picks the largest axis component, which keeps the
    // division by a[i] below away from a small denominator.
    if (m_m[4] > m_m[0]) i = 1;
    if (m_m[8] > (*this)(i, i)) i = 2;
    Vector3<Real> a;
    // At angle pi the diagonal is M(i,i) = -1 + 2 a_i^2, so a_i = sqrt((M(i,i) + 1) / 2). The max
    // guards against a slightly negative value from rounding.
    a[i] = std::sqrt(std::max(Real(0), ((*this)(i, i) + Real(1)) * Real(0.5)));
    for (int j = 0; j < 3; ++j)
        if (j != i) a[j] = ((*this)(i, j) + (*this)(j, i)) * Real(0.25) / a[i];
    a.Normalize();
    axis = a;
}

using Matrix3f = Matrix3<float>;
using Matrix3d = Matrix3<double>;

}  // namespace Wml
