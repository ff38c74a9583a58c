// Ray against a solid sphere.
#pragma once
#include "wml/Ray3.h"
#include "wml/Sphere3.h"

namespace Wml {

// Points where the ray meets the sphere surface, t >= 0 in increasing order (quantity 0, 1 or
// 2). A ray starting inside reports only its exit. Returns quantity > 0.
template <class Real>
bool FindIntersection(const Ray3<Real>& ray, const Sphere3<Real>& sphere, int& quantity, Real t[2])
{
    quantity = 0;
    const Vector3<Real> diff = ray.Origin - sphere.Center;
    const Real a = ray.Direction.SquaredLength();
    if (a <= Real(0)) return false;
    const Real b = diff.Dot(ray.Direction);
    const Real c = diff.SquaredLength() - sphere.Radius * sphere.Radius;
    const Real disc = b * b - a * c;
    if (disc < Real(0)) return false;
    const Real root = std::sqrt(disc);
    const Real r0 = (-b - root) / a, r1 = (-b + root) / a;
    if (r0 >= Real(0)) t[quantity++] = r0;
    if (r1 >= Real(0) && (quantity == 0 || r1 > r0)) t[quantity++] = r1;
    return quantity > 0;
}

}  // namespace Wml
