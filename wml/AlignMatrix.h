// Rotations that turn one direction onto another, and perpendicular vector pairs.
#pragma once
#include "wml/Matrix3.h"

namespace Wml {

// Unit u and v perpendicular to n with u x v = n/|n|. For n = +Z they are X and Y; the choice
// is continuous away from n close to the X axis. A zero n gives X and Y.
template <class Real>
void ComputePerpVectors(const Vector3<Real>& nIn, Vector3<Real>& u, Vector3<Real>& v)
{
    Vector3<Real> n = nIn;
    if (n.Normalize() == Real(0)) { u = Vector3<Real>::UNIT_X; v = Vector3<Real>::UNIT_Y; return; }
    const Vector3<Real> a = std::fabs(n.X()) < Real(0.9) ? Vector3<Real>::UNIT_X : Vector3<Real>::UNIT_Y;
    u = a - n * n.Dot(a);
    u.Normalize();
    v = n.Cross(u);
}

// Rotation R with R * from = to (directions; lengths ignored) by the smallest angle, about
// from x to. Parallel gives the identity; opposite gives a half turn about ComputePerpVectors'
// first vector of `from`. A zero vector gives the identity.
template <class Real>
Matrix3<Real> ComputeAlignAxisMatrix(const Vector3<Real>& fromIn, const Vector3<Real>& toIn)
{
    Vector3<Real> from = fromIn, to = toIn;
    if (from.Normalize() == Real(0) || to.Normalize() == Real(0)) return Matrix3<Real>::IDENTITY;
    Vector3<Real> axis = from.Cross(to);
    const Real s = axis.Normalize();
    const Real c = from.Dot(to);
    if (s == Real(0)) {
        if (c > Real(0)) return Matrix3<Real>::IDENTITY;
        Vector3<Real> u, v;
        ComputePerpVectors(from, u, v);
        return Matrix3<Real>(u, Math<Real>::PI);
    }
    return Matrix3<Real>(axis, std::atan2(s, c));
}
template <class Real>
void ComputeAlignAxisMatrix(const Vector3<Real>& from, const Vector3<Real>& to, Matrix3<Real>& out)
{
    out = ComputeAlignAxisMatrix(from, to);
}

// Rotation taking +Z onto `to`: identity for +Z, a half turn about X for -Z.
template <class Real>
Matrix3<Real> ComputeAlignZAxisMatrix(const Vector3<Real>& to)
{
    return ComputeAlignAxisMatrix(Vector3<Real>::UNIT_Z, to);
}
template <class Real>
void ComputeAlignZAxisMatrix(const Vector3<Real>& to, Matrix3<Real>& out)
{
    out = ComputeAlignZAxisMatrix(to);
}

}  // namespace Wml
