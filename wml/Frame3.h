// A placed coordinate frame: an origin and an orthonormal rotation whose rows are the
// X, Y and Z axes. The rotation maps world to local; its transpose maps local to world.
#pragma once
#include "wml/Matrix3.h"

namespace Wml {

template <class Real>
class Frame3 {
public:
    // Identity axes at the world origin.
    Frame3() : m_origin(Vector3<Real>::ZERO), m_rotation(Matrix3<Real>::IDENTITY) {}
    explicit Frame3(const Vector3<Real>& origin) : m_origin(origin), m_rotation(Matrix3<Real>::IDENTITY) {}
    Frame3(const Vector3<Real>& origin, const Vector3<Real>& x, const Vector3<Real>& y, const Vector3<Real>& z)
        : m_origin(origin), m_rotation(x, y, z, false) {}
    // Origin and Z axis; X and Y are chosen perpendicular to it by the minimal rotation from +Z.
    Frame3(const Vector3<Real>& origin, const Vector3<Real>& zAxis) : m_origin(origin), m_rotation(Matrix3<Real>::IDENTITY)
    {
        AlignZAxis(zAxis);
    }
    template <class Other>
    explicit Frame3(const Frame3<Other>& o) : m_origin(o.Origin()), m_rotation(o.GetRotation()) {}

    const Vector3<Real>& Origin() const { return m_origin; }
    Vector3<Real>& Origin() { return m_origin; }
    void SetOrigin(const Vector3<Real>& o) { m_origin = o; }

    Vector3<Real> Axis(int i) const { return m_rotation.GetRow(i); }
    Vector3<Real> X() const { return m_rotation.GetRow(0); }
    Vector3<Real> Y() const { return m_rotation.GetRow(1); }
    Vector3<Real> Z() const { return m_rotation.GetRow(2); }
    // Rows are the axes (world to local).
    const Matrix3<Real>& GetRotation() const { return m_rotation; }
    void SetRotation(const Matrix3<Real>& rowsAreAxes) { m_rotation = rowsAreAxes; }

    void SetFrame(const Vector3<Real>& x, const Vector3<Real>& y, const Vector3<Real>& z)
    {
        m_rotation = Matrix3<Real>(x, y, z, false);
    }
    void SetFrame(const Vector3<Real>& origin, const Vector3<Real>& x, const Vector3<Real>& y, const Vector3<Real>& z)
    {
        m_origin = origin;
        SetFrame(x, y, z);
    }

    // World point to frame coordinates, and back.
    Vector3<Real> ToLocal(const Vector3<Real>& p) const { return m_rotation * (p - m_origin); }
    Vector3<Real> ToWorld(const Vector3<Real>& p) const { return m_rotation.TransposeTimesVector(p) + m_origin; }
    // Directions: rotation only.
    Vector3<Real> ToLocalVector(const Vector3<Real>& v) const { return m_rotation * v; }
    Vector3<Real> ToWorldVector(const Vector3<Real>& v) const { return m_rotation.TransposeTimesVector(v); }
    // Local-to-world matrix: the axes as columns.
    Matrix3<Real> GetLocalToWorld() const { return m_rotation.Transpose(); }

    // Turns the axes by m (each world-space axis a becomes m*a). With bAboutOwnOrigin the origin
    // stays put; otherwise the frame turns about the world origin and the origin moves to m*origin.
    void Rotate(const Matrix3<Real>& m, bool bAboutOwnOrigin = true)
    {
        m_rotation = m_rotation * m.Transpose();
        if (!bAboutOwnOrigin) m_origin = m * m_origin;
    }
    void Translate(const Vector3<Real>& d) { m_origin += d; }

    // Rotation that takes the current Z axis onto `toZ` by the smallest angle (identity if parallel).
    Matrix3<Real> ComputeAlignmentMatrix(const Vector3<Real>& toZ) const
    {
        return ComputeMinimalRotation(Z(), toZ);
    }
    // Turns the frame about its origin so that its Z axis points along `toZ`.
    void AlignZAxis(const Vector3<Real>& toZ)
    {
        Vector3<Real> target = toZ;
        if (target.Normalize() == Real(0)) return;
        Rotate(ComputeAlignmentMatrix(target), true);
        // Remove drift: the Z axis is exactly the target, X and Y re-orthogonalised against it.
        Vector3<Real> x = X();
        x -= target * target.Dot(x);
        x.Normalize();
        SetFrame(x, target.Cross(x), target);
    }

    // Rotation taking unit vector a onto unit vector b by the smallest angle.
    static Matrix3<Real> ComputeMinimalRotation(const Vector3<Real>& aIn, const Vector3<Real>& bIn)
    {
        Vector3<Real> a = aIn, b = bIn;
        a.Normalize();
        b.Normalize();
        Real c = Math<Real>::Clamp(a.Dot(b), Real(-1), Real(1));
        Vector3<Real> axis = a.Cross(b);
        Real s = axis.Normalize();
        if (s == Real(0)) {
            if (c > Real(0)) return Matrix3<Real>::IDENTITY;
            // Opposite: half turn about any axis perpendicular to a.
            Vector3<Real> perp = std::fabs(a.X()) < Real(0.9) ? a.Cross(Vector3<Real>::UNIT_X) : a.Cross(Vector3<Real>::UNIT_Y);
            perp.Normalize();
            return Matrix3<Real>(perp, Math<Real>::PI);
        }
        return Matrix3<Real>(axis, std::atan2(s, c));
    }

private:
    Vector3<Real> m_origin;
    Matrix3<Real> m_rotation;
};

using Frame3f = Frame3<float>;
using Frame3d = Frame3<double>;

}  // namespace Wml
