// Uniform B-spline curve in 2D over control points, parameter t in [0, 1].
//
// Three kinds:
//   loop = false, open = true:  clamped ("open uniform") knots; the curve starts at the first
//                               control point and ends at the last;
//   loop = false, open = false: floating uniform knots; the curve runs inside the hull and
//                               misses the end points;
//   loop = true:                closed periodic curve through the control points cyclically;
//                               t = 0 and t = 1 are the same point and the curve is smooth
//                               there (open is ignored).
// Degree 1 gives the control polygon itself. A curve is valid when 1 <= degree < number of
// control points and degree <= 16; an invalid curve answers the first control point (or zero) and zero derivatives.
#pragma once
#include "wml/Vector2.h"
#include <algorithm>
#include <vector>

namespace Wml {

template <class Real>
class BSplineCurve2 {
public:
    BSplineCurve2() = default;
    BSplineCurve2(int numCtrlPoints, const Vector2<Real>* ctrlPoints, int degree, bool loop, bool open = true)
    {
        Set(numCtrlPoints, ctrlPoints, degree, loop, open);
    }
    BSplineCurve2(const std::vector<Vector2<Real>>& ctrlPoints, int degree, bool loop, bool open = true)
    {
        Set(static_cast<int>(ctrlPoints.size()), ctrlPoints.data(), degree, loop, open);
    }

    // Replaces the curve; false (curve left unchanged) when the degree does not suit the count.
    bool Set(int numCtrlPoints, const Vector2<Real>* ctrlPoints, int degree, bool loop, bool open = true)
    {
        if (!ctrlPoints || degree < 1 || degree > kMaxDegree || numCtrlPoints < degree + 1) return false;
        m_ctrl.assign(ctrlPoints, ctrlPoints + numCtrlPoints);
        m_degree = degree;
        m_loop = loop;
        m_open = open && !loop;
        BuildKnots();
        return true;
    }

    static constexpr int kMaxDegree = 16;

    bool IsValid() const { return m_degree >= 1 && static_cast<int>(m_ctrl.size()) >= m_degree + 1; }
    int GetNumCtrlPoints() const { return static_cast<int>(m_ctrl.size()); }
    int GetDegree() const { return m_degree; }
    bool IsLoop() const { return m_loop; }
    bool IsOpen() const { return m_open; }
    Real GetMinTime() const { return Real(0); }
    Real GetMaxTime() const { return Real(1); }
    // Index unchecked.
    const Vector2<Real>& GetControlPoint(int i) const { return m_ctrl[static_cast<size_t>(i)]; }
    void SetControlPoint(int i, const Vector2<Real>& p) { m_ctrl[static_cast<size_t>(i)] = p; }

    Vector2<Real> GetPosition(Real t) const { Vector2<Real> p; Evaluate(t, &p, nullptr, nullptr); return p; }
    Vector2<Real> GetFirstDerivative(Real t) const { Vector2<Real> d; Evaluate(t, nullptr, &d, nullptr); return d; }
    Vector2<Real> GetSecondDerivative(Real t) const { Vector2<Real> d; Evaluate(t, nullptr, nullptr, &d); return d; }
    // Wild Magic spellings.
    Vector2<Real> Position(Real t) const { return GetPosition(t); }
    Vector2<Real> FirstDerivative(Real t) const { return GetFirstDerivative(t); }
    Vector2<Real> SecondDerivative(Real t) const { return GetSecondDerivative(t); }

    // Position and derivatives with respect to t; any output may be null. t outside [0, 1] is
    // clamped, except on a loop where it wraps.
    void Evaluate(Real t, Vector2<Real>* pos, Vector2<Real>* d1, Vector2<Real>* d2) const;

private:
    int NumExtended() const { return static_cast<int>(m_ctrl.size()) + (m_loop ? m_degree : 0); }
    const Vector2<Real>& Extended(int i) const { return m_ctrl[static_cast<size_t>(i) % m_ctrl.size()]; }
    void BuildKnots();

    std::vector<Vector2<Real>> m_ctrl;
    std::vector<Real> m_knots;
    int m_degree = 0;
    bool m_loop = false;
    bool m_open = true;
    Real m_uMin = Real(0), m_uMax = Real(1);
};

template <class Real>
void BSplineCurve2<Real>::BuildKnots()
{
    const int n = NumExtended(), d = m_degree;
    m_knots.assign(static_cast<size_t>(n + d + 1), Real(0));
    if (m_open) {
        // d+1 zeros, evenly spaced interior knots, d+1 ones.
        const int interior = n - d;  // number of spans
        for (int i = 0; i <= n + d; ++i) {
            if (i <= d) m_knots[i] = Real(0);
            else if (i >= n) m_knots[i] = Real(1);
            else m_knots[i] = Real(i - d) / Real(interior);
        }
        m_uMin = Real(0);
        m_uMax = Real(1);
    } else {
        for (int i = 0; i <= n + d; ++i) m_knots[i] = Real(i);
        m_uMin = Real(d);
        m_uMax = Real(n);
    }
}

template <class Real>
void BSplineCurve2<Real>::Evaluate(Real t, Vector2<Real>* pos, Vector2<Real>* d1, Vector2<Real>* d2) const
{
    if (!IsValid()) {
        if (pos) *pos = m_ctrl.empty() ? Vector2<Real>::ZERO : m_ctrl[0];
        if (d1) *d1 = Vector2<Real>::ZERO;
        if (d2) *d2 = Vector2<Real>::ZERO;
        return;
    }
    if (m_loop) t -= std::floor(t);
    else t = Math<Real>::Clamp(t, Real(0), Real(1));
    const int n = NumExtended(), p = m_degree;
    const Real scale = m_uMax - m_uMin;
    const Real u = m_uMin + t * scale;
    // Knot span: knots[k] <= u < knots[k+1], with the domain end falling into the last span.
    int k = p;
    while (k < n - 1 && u >= m_knots[k + 1]) ++k;

    // Basis functions and their derivatives on the span (Piegl and Tiller, A2.3), up to order 2,
    // in fixed-size arrays so sampling a curve does not allocate.
    constexpr int kMaxOrder = 2;
    Real ndu[kMaxDegree + 1][kMaxDegree + 1], left[kMaxDegree + 1], right[kMaxDegree + 1];
    ndu[0][0] = Real(1);
    for (int j = 1; j <= p; ++j) {
        left[j] = u - m_knots[k + 1 - j];
        right[j] = m_knots[k + j] - u;
        Real saved = Real(0);
        for (int r = 0; r < j; ++r) {
            ndu[j][r] = right[r + 1] + left[j - r];
            const Real temp = ndu[r][j - 1] / ndu[j][r];
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    const int orders = std::min(p, kMaxOrder);
    Real D[kMaxOrder + 1][kMaxDegree + 1] = {};
    for (int j = 0; j <= p; ++j) D[0][j] = ndu[j][p];
    Real a[2][kMaxDegree + 1];
    for (int r = 0; r <= p; ++r) {
        int s1 = 0, s2 = 1;
        a[0][0] = Real(1);
        for (int o = 1; o <= orders; ++o) {
            Real dv = Real(0);
            const int rk = r - o, pk = p - o;
            if (r >= o) {
                a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
                dv = a[s2][0] * ndu[rk][pk];
            }
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = (r - 1 <= pk) ? o - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
                dv += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][o] = -a[s1][o - 1] / ndu[pk + 1][r];
                dv += a[s2][o] * ndu[r][pk];
            }
            D[o][r] = dv;
            std::swap(s1, s2);
        }
    }
    Real factor = Real(p);
    for (int o = 1; o <= orders; ++o) {
        for (int j = 0; j <= p; ++j) D[o][j] *= factor;
        factor *= Real(p - o);
    }

    Vector2<Real> out[kMaxOrder + 1];
    for (int j = 0; j <= p; ++j) {
        const Vector2<Real>& c = Extended(k - p + j);
        for (int o = 0; o <= kMaxOrder; ++o) out[o] += c * D[o][j];
    }
    if (pos) *pos = out[0];
    if (d1) *d1 = out[1] * scale;
    if (d2) *d2 = out[2] * (scale * scale);
}

using BSplineCurve2f = BSplineCurve2<float>;
using BSplineCurve2d = BSplineCurve2<double>;

}  // namespace Wml
