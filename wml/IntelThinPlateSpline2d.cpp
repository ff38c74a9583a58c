#include "wml/IntelThinPlateSpline2d.h"

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <Eigen/Householder>
#include <Eigen/QR>
#include <Eigen/SVD>
#include <algorithm>
#include <cmath>
#include <limits>

namespace Wml {

namespace {

// Squared distances below this are treated as zero so r^2 log r^2 stays finite (it tends to 0).
constexpr double kTinySqr = 1e-300;
// Reciprocal condition below which the reduced system counts as numerically singular.
constexpr double kMinRcond = 1e-15;
// Sites whose affine spread is this thin relative to its size are taken as collinear.
constexpr double kMinAffineSpread = 1e-10;
// Samples handled per block in SampleRow; the block lives on the stack.
constexpr unsigned int kRowBlock = 128;

inline double HalfPhiOfSqr(double r2)
{
    return r2 > kTinySqr ? r2 * std::log(r2) : 0.0;
}

}  // namespace

IntelThinPlateSpline2d::IntelThinPlateSpline2d(int count, const double* x, const double* y, const double* values,
                                               double smoothing)
    : Success(false)
{
    Fit(count, x, y, values, nullptr, smoothing);
}

IntelThinPlateSpline2d::IntelThinPlateSpline2d(int count, const double* x, const double* y, const double* values,
                                               const double* smoothing)
    : Success(false)
{
    if (smoothing == nullptr) return;
    Fit(count, x, y, values, smoothing, 0.0);
}

void IntelThinPlateSpline2d::Fit(int count, const double* x, const double* y, const double* values,
                                 const double* smoothing, double constantSmoothing)
{
    // The affine part alone needs three sites that span the plane.
    if (count < 3 || x == nullptr || y == nullptr || values == nullptr) return;
    if (!std::isfinite(constantSmoothing) || constantSmoothing < 0.0) return;
    const Eigen::Index n = count;

    double sumX = 0.0, sumY = 0.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(values[i])) return;
        if (smoothing && (!std::isfinite(smoothing[i]) || smoothing[i] < 0.0)) return;
        sumX += x[i];
        sumY += y[i];
    }
    const double cx = sumX / double(n), cy = sumY / double(n);

    std::vector<double> sx(n), sy(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        sx[i] = x[i] - cx;
        sy[i] = y[i] - cy;
    }

    // Affine basis P = [1 x y] and its QR factorisation; Q = [Q1 Q2] with Q2 spanning the
    // weights allowed by P^T w = 0.
    Eigen::MatrixXd basis(n, 3);
    for (Eigen::Index i = 0; i < n; ++i) {
        basis(i, 0) = 1.0;
        basis(i, 1) = sx[i];
        basis(i, 2) = sy[i];
    }
    Eigen::HouseholderQR<Eigen::MatrixXd> qr(basis);
    const Eigen::Matrix3d r = qr.matrixQR().topLeftCorner<3, 3>().triangularView<Eigen::Upper>();
    const Eigen::Vector3d sv = Eigen::JacobiSVD<Eigen::Matrix3d>(r).singularValues();
    if (!(sv(2) > kMinAffineSpread * sv(0))) return;

    // Kernel matrix plus the regularisation on its diagonal; only the lower half is filled.
    Eigen::MatrixXd a(n, n);
    for (Eigen::Index j = 0; j < n; ++j) {
        const double xj = sx[j], yj = sy[j];
        a(j, j) = smoothing ? smoothing[j] : constantSmoothing;
        for (Eigen::Index i = j + 1; i < n; ++i) {
            const double dx = sx[i] - xj, dy = sy[i] - yj;
            a(i, j) = 0.5 * HalfPhiOfSqr(dx * dx + dy * dy);
        }
    }
    a.triangularView<Eigen::StrictlyUpper>() = a.transpose();

    // Q^T A Q costs only three reflections from each side.
    const auto q = qr.householderQ();
    a.applyOnTheLeft(q.adjoint());
    a.applyOnTheRight(q);
    Eigen::VectorXd rhs = Eigen::Map<const Eigen::VectorXd>(values, n);
    rhs.applyOnTheLeft(q.adjoint());

    // On the constrained subspace the thin-plate kernel is positive definite, so Cholesky fits.
    const Eigen::Index m = n - 3;
    Eigen::VectorXd u = Eigen::VectorXd::Zero(n);
    if (m > 0) {
        Eigen::LLT<Eigen::MatrixXd, Eigen::Lower> llt(a.bottomRightCorner(m, m));
        if (llt.info() != Eigen::Success) return;
        if (!(llt.rcond() > kMinRcond)) return;
        u.tail(m) = llt.solve(rhs.tail(m));
    }
    Eigen::Vector3d top = rhs.head<3>();
    if (m > 0) top -= a.topRightCorner(3, m) * u.tail(m);
    const Eigen::Vector3d affine = r.triangularView<Eigen::Upper>().solve(top);

    u.applyOnTheLeft(q);  // weights w = Q [0; u2]
    if (!u.allFinite() || !affine.allFinite()) return;

    m_centerX = cx;
    m_centerY = cy;
    m_siteX = std::move(sx);
    m_siteY = std::move(sy);
    m_halfWeight.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) m_halfWeight[i] = 0.5 * u(i);
    for (int k = 0; k < 3; ++k) m_affine[k] = affine(k);
    Success = true;
}

double IntelThinPlateSpline2d::operator()(double x, double y) const
{
    if (!Success) return 0.0;
    const double px = x - m_centerX, py = y - m_centerY;
    double sum = m_affine[0] + m_affine[1] * px + m_affine[2] * py;
    const size_t n = m_siteX.size();
    for (size_t i = 0; i < n; ++i) {
        const double dx = px - m_siteX[i], dy = py - m_siteY[i];
        sum += m_halfWeight[i] * HalfPhiOfSqr(dx * dx + dy * dy);
    }
    return sum;
}

void IntelThinPlateSpline2d::SampleRow(double x0, double y, double* out, unsigned int count, double dx) const
{
    if (out == nullptr) return;
    if (!Success) {
        std::fill(out, out + count, 0.0);
        return;
    }
    const double py = y - m_centerY;
    const double rowAffine = m_affine[0] + m_affine[2] * py;
    const size_t n = m_siteX.size();
    alignas(32) double xs[kRowBlock];
    alignas(32) double r2[kRowBlock];

    // Blocks of the row against every site: the y term is constant per site along the row and the
    // inner loops run over contiguous samples, so the logarithm is evaluated a vector at a time.
    for (unsigned int start = 0; start < count; start += kRowBlock) {
        const unsigned int len = std::min(kRowBlock, count - start);
        Eigen::Map<Eigen::ArrayXd> acc(out + start, len);
        Eigen::Map<Eigen::ArrayXd> xa(xs, len);
        Eigen::Map<Eigen::ArrayXd> ra(r2, len);
        for (unsigned int j = 0; j < len; ++j) xs[j] = x0 + double(start + j) * dx - m_centerX;
        acc = rowAffine + m_affine[1] * xa;
        for (size_t i = 0; i < n; ++i) {
            const double ddy = py - m_siteY[i];
            const double dy2 = ddy * ddy;
            ra = (xa - m_siteX[i]).square() + dy2;
            // 0 * log(tiny) = 0 reproduces phi(0) = 0 without a branch per sample.
            acc += m_halfWeight[i] * (ra * ra.max(kTinySqr).log());
        }
    }
}

}  // namespace Wml
