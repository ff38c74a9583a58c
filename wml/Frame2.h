// A placed 2D coordinate frame: an origin and two orthonormal axes, X and Y = X turned a
// quarter turn counter-clockwise (right-handed, y up).
//
// SetFrame(Frame3) takes the 3D frame as seen from above the world XY plane: the origin is the
// 3D origin's (x, y), the X axis is the 3D X axis projected onto the XY plane and normalised.
// When the 3D X axis stands (almost) perpendicular to that plane, the projected 3D Y axis turned a
// quarter turn clockwise is used instead; if both vanish the world axes are taken. So a frame
// that only turns about Z gives exactly the same turn in 2D.
#pragma once
#include "wml/Frame3.h"
#include "wml/Vector2.h"

namespace Wml {

template <class Real>
class Frame2 {
public:
    Frame2() : m_origin(Vector2<Real>::ZERO), m_x(Vector2<Real>::UNIT_X), m_y(Vector2<Real>::UNIT_Y) {}
    explicit Frame2(const Vector2<Real>& origin) : m_origin(origin), m_x(Vector2<Real>::UNIT_X), m_y(Vector2<Real>::UNIT_Y) {}
    // The X axis is normalised; Y follows from it.
    Frame2(const Vector2<Real>& origin, const Vector2<Real>& xAxis) : m_origin(origin) { SetXAxis(xAxis); }
    explicit Frame2(const Frame3<Real>& f) { SetFrame(f); }

    const Vector2<Real>& Origin() const { return m_origin; }
    Vector2<Real>& Origin() { return m_origin; }
    void SetOrigin(const Vector2<Real>& o) { m_origin = o; }
    const Vector2<Real>& X() const { return m_x; }
    const Vector2<Real>& Y() const { return m_y; }
    Vector2<Real> Axis(int i) const { return i == 0 ? m_x : m_y; }

    // Sets X (normalised; a zero vector leaves the axes unchanged) and Y = X turned counter-clockwise.
    void SetXAxis(const Vector2<Real>& xAxis)
    {
        Vector2<Real> x = xAxis;
        if (x.Normalize() == Real(0)) return;
        m_x = x;
        m_y = Vector2<Real>(-x.Y(), x.X());
    }
    // Turns the axes counter-clockwise by `angle` about the frame's own origin.
    void Rotate(Real angle)
    {
        Real c = std::cos(angle), s = std::sin(angle);
        SetXAxis(Vector2<Real>(c * m_x.X() - s * m_x.Y(), s * m_x.X() + c * m_x.Y()));
    }
    void Translate(const Vector2<Real>& d) { m_origin += d; }

    void SetFrame(const Frame3<Real>& f)
    {
        m_origin = Vector2<Real>(f.Origin().X(), f.Origin().Y());
        Vector2<Real> x(f.X().X(), f.X().Y());
        if (x.Length() > Real(1e-4)) { SetXAxis(x); return; }
        Vector2<Real> y(f.Y().X(), f.Y().Y());
        if (y.Length() > Real(1e-4)) { SetXAxis(Vector2<Real>(y.Y(), -y.X())); return; }
        m_x = Vector2<Real>::UNIT_X;
        m_y = Vector2<Real>::UNIT_Y;
    }

    Vector2<Real> ToLocal(const Vector2<Real>& p) const { Vector2<Real> d = p - m_origin; return {d.Dot(m_x), d.Dot(m_y)}; }
    Vector2<Real> ToWorld(const Vector2<Real>& p) const { return m_origin + m_x * p.X() + m_y * p.Y(); }
    Vector2<Real> ToLocalVector(const Vector2<Real>& v) const { return {v.Dot(m_x), v.Dot(m_y)}; }
    Vector2<Real> ToWorldVector(const Vector2<Real>& v) const { return m_x * v.X() + m_y * v.Y(); }

private:
    Vector2<Real> m_origin;
    Vector2<Real> m_x;
    Vector2<Real> m_y;
};

using Frame2f = Frame2<float>;
using Frame2d = Frame2<double>;

}  // namespace Wml
