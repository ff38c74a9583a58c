/*
 * Fits and applies a 2D thin-plate-spline warp. Every handle edit invalidates m_fit, and the first
 * IsValid or Deform call afterwards runs Fit through m_fit.Ensure, so a run of edits costs one
 * solve. Fit recomputes the mean offset, then, for three or more handles, solves the kernel matrix
 * bordered by affine terms with Eigen's full-pivot LU. It stores the per-handle weights and the
 * three affine vectors only when the matrix is invertible and the solution finite. Deform
 * evaluates that spline, or translates by the mean offset when no valid fit exists.
 */
#include "vrkimplicit/ThinPlateSplineDeformer2D.h"

#include <cmath>

#include <Eigen/Dense>

namespace vrkimplicit {

unsigned int ThinPlateSplineDeformer2D::AddHandle(const Wml::Vector2f& initial)
{
    m_initial.push_back(initial);
    m_deformed.push_back(initial);
    // A new handle changes the size of the system, so the fit is redone on next use.
    m_fit.Invalidate();
    return static_cast<unsigned int>(m_initial.size() - 1);
}

void ThinPlateSplineDeformer2D::ClearHandles()
{
    m_initial.clear();
    m_deformed.clear();
    m_fit.Invalidate();
}

Wml::Vector2f ThinPlateSplineDeformer2D::GetInitialHandle(unsigned int i) const
{
    return i < m_initial.size() ? m_initial[i] : Wml::Vector2f::ZERO;
}

Wml::Vector2f ThinPlateSplineDeformer2D::GetDeformedHandle(unsigned int i) const
{
    return i < m_deformed.size() ? m_deformed[i] : Wml::Vector2f::ZERO;
}

void ThinPlateSplineDeformer2D::SetDeformedHandle(unsigned int i, const Wml::Vector2f& deformed)
{
    if (i >= m_deformed.size()) return;
    m_deformed[i] = deformed;
    m_fit.Invalidate();
}

void ThinPlateSplineDeformer2D::SetInitialHandle(unsigned int i, const Wml::Vector2f& initial)
{
    if (i >= m_initial.size()) return;
    m_initial[i] = initial;
    m_fit.Invalidate();
}

namespace {
// Working on the squared distance avoids a square root: 0.5 r2 log r2 equals r^2 log r, and r2 = 0
// (the diagonal, or p on a handle) gives the limit 0 instead of log 0.
inline double Kernel(double r2) { return r2 > 0.0 ? 0.5 * r2 * std::log(r2) : 0.0; }  // r^2 log r
}

void ThinPlateSplineDeformer2D::Fit()
{
    m_valid = false;
    m_weights.clear();
    const std::size_t n = m_initial.size();
    m_meanOffset = Wml::Vector2f::ZERO;
    // The mean offset is kept even when the full fit fails below; Deform falls back to it.
    for (std::size_t i = 0; i < n; ++i) m_meanOffset += m_deformed[i] - m_initial[i];
    if (n > 0) m_meanOffset /= static_cast<float>(n);
    // Fewer than three handles cannot determine the three affine coefficients, so m_valid stays
    // false.
    if (n < 3) return;
    const int N = static_cast<int>(n);
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(N + 3, N + 3);
    Eigen::MatrixXd B = Eigen::MatrixXd::Zero(N + 3, 2);
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            double dx = m_initial[i].X() - m_initial[j].X(), dy = m_initial[i].Y() - m_initial[j].Y();
            A(i, j) = Kernel(dx * dx + dy * dy);
        }
        // The bordering rows force the weights to sum to zero and to have zero x and y moments
        // (the B rows there are 0), so the kernel part adds no affine motion.
        A(i, N) = A(N, i) = 1.0;
        A(i, N + 1) = A(N + 1, i) = m_initial[i].X();
        A(i, N + 2) = A(N + 2, i) = m_initial[i].Y();
        B(i, 0) = m_deformed[i].X();
        B(i, 1) = m_deformed[i].Y();
    }
    Eigen::FullPivLU<Eigen::MatrixXd> lu(A);
    // Coincident or collinear handles make A singular; the fit then stays invalid with no weights.
    if (!lu.isInvertible()) return;
    Eigen::MatrixXd X = lu.solve(B);
    if (!X.allFinite()) return;
    m_weights.resize(n);
    for (int i = 0; i < N; ++i) m_weights[i] = Wml::Vector2f(float(X(i, 0)), float(X(i, 1)));
    for (int a = 0; a < 3; ++a) m_affine[a] = Wml::Vector2f(float(X(N + a, 0)), float(X(N + a, 1)));
    m_valid = true;
}

bool ThinPlateSplineDeformer2D::IsValid()
{
    // Fit runs only when a handle changed since the last fit.
    m_fit.Ensure([this] { Fit(); });
    return m_valid;
}

Wml::Vector2f ThinPlateSplineDeformer2D::Deform(const Wml::Vector2f& p)
{
    m_fit.Ensure([this] { Fit(); });
    if (!m_valid) {
        // A non-finite handle leaves no usable offset: the point stays where it is.
        const Wml::Vector2f moved = p + m_meanOffset;
        return std::isfinite(moved.X()) && std::isfinite(moved.Y()) ? moved : p;
    }
    // Affine part a0 + a1 x + a2 y, then each handle's weight times its kernel value at p.
    Wml::Vector2f out = m_affine[0] + m_affine[1] * p.X() + m_affine[2] * p.Y();
    for (std::size_t i = 0; i < m_initial.size(); ++i) {
        double dx = p.X() - m_initial[i].X(), dy = p.Y() - m_initial[i].Y();
        out += m_weights[i] * static_cast<float>(Kernel(dx * dx + dy * dy));
    }
    return out;
}

}  // namespace vrkimplicit
