#include "wml/IntelThinPlateSpline2d.h"

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <Eigen/Householder>
#include <Eigen/QR>
#include <Eigen/SVD>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace Wml {

namespace {

// Squared distances below this are treated as zero so r^2 log r^2 stays finite (it tends to 0).
constexpr double kTinySqr = 1e-300;
// Reciprocal condition below which the reduced system counts as numerically singular.
constexpr double kMinRcond = 1e-15;
// Sites whose affine spread is this thin relative to its size are taken as collinear.
constexpr double kMinAffineSpread = 1e-10;
// Samples handled per block in SampleRow (a multiple of the vector width); the block lives on the stack.
constexpr unsigned int kRowBlock = 128;

inline double HalfPhiOfSqr(double r2)
{
    return r2 > kTinySqr ? r2 * std::log(r2) : 0.0;
}

// Four doubles at a time (a cast between the two types keeps the bits). GCC's generic vectors compile to AVX2 in the functions marked for it
// and to pairs of SSE2 operations elsewhere.
typedef double Vec4d __attribute__((vector_size(32)));
typedef std::uint64_t Vec4u __attribute__((vector_size(32)));

// out[0..3] = x log x for x = in[0..3] >= 0, to about 1e-15 relative (0 at 0). The argument is
// split as 2^k m with m in [sqrt(1/2), sqrt(2)); log m comes from the atanh series in
// s = (m - 1) / (m + 1), |s| < 0.172, which is exhausted after the s^17 term.
__attribute__((always_inline)) inline void XLogX4(const double* in, double* out)
{
    Vec4d x;
    std::memcpy(&x, in, sizeof x);
    const Vec4d tiny = {kTinySqr, kTinySqr, kTinySqr, kTinySqr};
    const Vec4d clamped = x > tiny ? x : tiny;
    const Vec4u bits = (Vec4u)clamped;
    // Adding bits(1) - bits(sqrt(1/2)) moves the exponent boundary to sqrt(1/2) * 2^k.
    const Vec4u biased = (bits + 0x00095F619980C433ull) >> 52;
    const Vec4u mantissaBits = bits - ((biased - 1023u) << 52);
    const Vec4d m = (Vec4d)mantissaBits;
    // Exact integer to double: place the integer in the mantissa of 2^52 and subtract 2^52.
    const Vec4u kBits = biased | 0x4330000000000000ull;
    const Vec4d k = (Vec4d)kBits - (4503599627370496.0 + 1023.0);
    const Vec4d f = m - 1.0;
    const Vec4d sv = f / (f + 2.0);
    const Vec4d z = sv * sv;
    Vec4d p = z * (1.0 / 17.0) + 1.0 / 15.0;
    p = p * z + 1.0 / 13.0;
    p = p * z + 1.0 / 11.0;
    p = p * z + 1.0 / 9.0;
    p = p * z + 1.0 / 7.0;
    p = p * z + 1.0 / 5.0;
    p = p * z + 1.0 / 3.0;
    p = p * z + 1.0;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    const Vec4d lg = k * ln2Hi + (k * ln2Lo + 2.0 * sv * p);
    const Vec4d r = x * lg;
    std::memcpy(out, &r, sizeof r);
}

// values[i] = r2[i] log r2[i] for i < n, in place.
__attribute__((always_inline)) inline void XLogXArrayImpl(double* values, size_t n)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) XLogX4(values + i, values + i);
    if (i < n) {
        double tail[4] = {1.0, 1.0, 1.0, 1.0};
        std::copy(values + i, values + n, tail);
        XLogX4(tail, tail);
        std::copy(tail, tail + (n - i), values + i);
    }
}

// acc[j] += sum_i halfWeight[i] * r2 log r2, r2 = |(xs[j], y) - site_i|^2, j < kRowBlock.
// xs and acc hold kRowBlock entries (the caller pads a short block).
__attribute__((always_inline)) inline void AccumulateBlockImpl(const double* xs, double py, const double* siteX,
                                                               const double* siteY, const double* halfWeight,
                                                               size_t sites, double* acc)
{
    alignas(32) double r2[kRowBlock];
    for (size_t i = 0; i < sites; ++i) {
        const double dy = py - siteY[i];
        const double dy2 = dy * dy;
        const double sx = siteX[i];
        for (unsigned int j = 0; j < kRowBlock; j += 4) {
            Vec4d xv;
            std::memcpy(&xv, xs + j, sizeof xv);
            const Vec4d d = xv - sx;
            const Vec4d v = d * d + dy2;
            std::memcpy(r2 + j, &v, sizeof v);
        }
        for (unsigned int j = 0; j < kRowBlock; j += 4) XLogX4(r2 + j, r2 + j);
        const double w = halfWeight[i];
        for (unsigned int j = 0; j < kRowBlock; j += 4) {
            Vec4d a, t;
            std::memcpy(&a, acc + j, sizeof a);
            std::memcpy(&t, r2 + j, sizeof t);
            a += w * t;
            std::memcpy(acc + j, &a, sizeof a);
        }
    }
}

__attribute__((target("avx2,fma"))) void XLogXArrayAvx2(double* values, size_t n)
{
    XLogXArrayImpl(values, n);
}
void XLogXArrayGeneric(double* values, size_t n)
{
    XLogXArrayImpl(values, n);
}
__attribute__((target("avx2,fma"))) void AccumulateBlockAvx2(const double* xs, double py, const double* siteX,
                                                             const double* siteY, const double* halfWeight,
                                                             size_t sites, double* acc)
{
    AccumulateBlockImpl(xs, py, siteX, siteY, halfWeight, sites, acc);
}
void AccumulateBlockGeneric(const double* xs, double py, const double* siteX, const double* siteY,
                            const double* halfWeight, size_t sites, double* acc)
{
    AccumulateBlockImpl(xs, py, siteX, siteY, halfWeight, sites, acc);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}

void XLogXArray(double* values, size_t n)
{
    if (HasAvx2()) XLogXArrayAvx2(values, n);
    else XLogXArrayGeneric(values, n);
}

void AccumulateBlock(const double* xs, double py, const double* siteX, const double* siteY, const double* halfWeight,
                     size_t sites, double* acc)
{
    if (HasAvx2()) AccumulateBlockAvx2(xs, py, siteX, siteY, halfWeight, sites, acc);
    else AccumulateBlockGeneric(xs, py, siteX, siteY, halfWeight, sites, acc);
}

// Sites at one position, as one site. Their equations f(s) + lambda_i w_i = v_i are one equation
// in W = sum w_i: f(s) + W / sum(1 / lambda_i) = sum(v_i / lambda_i) / sum(1 / lambda_i); sites that
// must interpolate (lambda = 0) fix f(s) and have to agree. Only called with finite input.
struct MergedSites {
    std::vector<double> x, y, values, smoothing;
};

// False when some sites coincide and cannot be merged (interpolated sites that disagree); merged
// stays empty when no two sites coincide. The first site of each group keeps its place.
bool MergeCoincidentSites(int count, const double* x, const double* y, const double* values, const double* smoothing,
                          double constantSmoothing, MergedSites& merged)
{
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[size_t(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return x[a] < x[b] || (x[a] == x[b] && (y[a] < y[b] || (y[a] == y[b] && a < b)));
    });
    // first[i]: the site that stands for site i's group.
    std::vector<int> first(static_cast<size_t>(count));
    bool any = false;
    for (size_t k = 0; k < order.size(); ++k) {
        const int i = order[k];
        const bool same = k > 0 && x[order[k - 1]] == x[i] && y[order[k - 1]] == y[i];
        first[size_t(i)] = same ? first[size_t(order[k - 1])] : i;
        any |= same;
    }
    if (!any) return true;

    auto lambda = [&](int i) { return smoothing ? smoothing[i] : constantSmoothing; };
    // Per group: count of interpolated sites and their value, or the sums over 1 / lambda.
    std::vector<int> exact(static_cast<size_t>(count), 0);
    std::vector<double> exactValue(static_cast<size_t>(count), 0.0);
    std::vector<double> inverseSum(static_cast<size_t>(count), 0.0);
    std::vector<double> weightedSum(static_cast<size_t>(count), 0.0);
    for (int i = 0; i < count; ++i) {
        const size_t g = size_t(first[size_t(i)]);
        if (lambda(i) == 0.0) {
            if (exact[g] > 0 && exactValue[g] != values[i]) return false;
            ++exact[g];
            exactValue[g] = values[i];
        } else {
            inverseSum[g] += 1.0 / lambda(i);
            weightedSum[g] += values[i] / lambda(i);
        }
    }
    for (int i = 0; i < count; ++i) {
        if (first[size_t(i)] != i) continue;
        const size_t g = size_t(i);
        merged.x.push_back(x[i]);
        merged.y.push_back(y[i]);
        if (exact[g] > 0) {
            merged.values.push_back(exactValue[g]);
            merged.smoothing.push_back(0.0);
        } else {
            merged.values.push_back(weightedSum[g] / inverseSum[g]);
            merged.smoothing.push_back(1.0 / inverseSum[g]);
        }
    }
    return true;
}

}  // namespace

IntelThinPlateSpline2d::IntelThinPlateSpline2d(int count, const double* x, const double* y, const double* values,
                                               double smoothing)
    : Success(false)
{
    FitGuarded(count, x, y, values, nullptr, smoothing);
}

IntelThinPlateSpline2d::IntelThinPlateSpline2d(int count, const double* x, const double* y, const double* values,
                                               const double* smoothing)
    : Success(false)
{
    if (smoothing == nullptr) return;
    FitGuarded(count, x, y, values, smoothing, 0.0);
}

void IntelThinPlateSpline2d::FitGuarded(int count, const double* x, const double* y, const double* values,
                                        const double* smoothing, double constantSmoothing)
{
    // The dense system grows with the square of the site count; running out of memory for it is
    // a failed fit, not a crash.
    try {
        if (count < 3 || x == nullptr || y == nullptr || values == nullptr) return;
        if (!std::isfinite(constantSmoothing) || constantSmoothing < 0.0) return;
        for (int i = 0; i < count; ++i) {
            if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(values[i])) return;
            if (smoothing && (!std::isfinite(smoothing[i]) || smoothing[i] < 0.0)) return;
        }
        // Coincident sites would make the system singular (or nearly so): each group is one site.
        MergedSites merged;
        if (!MergeCoincidentSites(count, x, y, values, smoothing, constantSmoothing, merged)) return;
        if (merged.x.empty())
            Fit(count, x, y, values, smoothing, constantSmoothing);
        else
            Fit(int(merged.x.size()), merged.x.data(), merged.y.data(), merged.values.data(),
                merged.smoothing.data(), 0.0);
    } catch (const std::bad_alloc&) {
        Success = false;
        m_siteX.clear();
        m_siteY.clear();
        m_halfWeight.clear();
    }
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
        double* column = a.col(j).data();
        for (Eigen::Index i = j + 1; i < n; ++i) {
            const double dx = sx[i] - xj, dy = sy[i] - yj;
            column[i] = dx * dx + dy * dy;
        }
        XLogXArray(column + j + 1, size_t(n - j - 1));
        for (Eigen::Index i = j + 1; i < n; ++i) column[i] *= 0.5;
        column[j] = smoothing ? smoothing[j] : constantSmoothing;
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
        // Factorised in place: the kernel matrix is the one large allocation of the fit.
        Eigen::Ref<Eigen::MatrixXd> reduced = a.bottomRightCorner(m, m);
        Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>, Eigen::Lower> llt(reduced);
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
    alignas(32) double xs[kRowBlock];
    alignas(32) double acc[kRowBlock];

    // Blocks of the row against every site: the y term is constant per site along the row and the
    // inner loops run over contiguous samples, so the logarithm is evaluated a vector at a time.
    for (unsigned int start = 0; start < count; start += kRowBlock) {
        const unsigned int len = std::min(kRowBlock, count - start);
        for (unsigned int j = 0; j < kRowBlock; ++j) {
            // A short last block is padded with repeats of its last sample.
            xs[j] = x0 + double(start + std::min(j, len - 1)) * dx - m_centerX;
            acc[j] = rowAffine + m_affine[1] * xs[j];
        }
        AccumulateBlock(xs, py, m_siteX.data(), m_siteY.data(), m_halfWeight.data(), m_siteX.size(), acc);
        std::copy(acc, acc + len, out + start);
    }
}

}  // namespace Wml
