// Smoothing thin-plate spline over scattered 2D sites:
//   f(x, y) = a0 + a1*x + a2*y + sum_i w_i * phi(|(x, y) - site_i|),  phi(r) = r^2 log r,
// fitted so that f(site_i) + lambda_i * w_i = value_i with the weights orthogonal to the affine part.
// lambda_i = 0 interpolates; larger values trade exactness for smoothness at that site.
#pragma once
#include <vector>

namespace Wml {

class IntelThinPlateSpline2d {
public:
    // True when the fit succeeded. It fails for fewer than three sites, sites all on one line,
    // non-finite input, a negative smoothing value, or a system too ill-conditioned to solve.
    // A failed spline evaluates to 0 everywhere. Sites at one position count as one site, the
    // least-squares combination of their values; sites there that must interpolate (smoothing 0)
    // must agree, else the fit fails.
    bool Success;

    // One smoothing value for every site.
    IntelThinPlateSpline2d(int count, const double* x, const double* y, const double* values, double smoothing);
    // One smoothing value per site.
    IntelThinPlateSpline2d(int count, const double* x, const double* y, const double* values,
                           const double* smoothing);

    double operator()(double x, double y) const;
    // out[j] = f(x0 + j*dx, y) for j = 0 .. count-1.
    void SampleRow(double x0, double y, double* out, unsigned int count, double dx) const;

    bool Succeeded() const { return Success; }
    int GetNumSites() const { return static_cast<int>(m_siteX.size()); }

private:
    void FitGuarded(int count, const double* x, const double* y, const double* values, const double* smoothing,
                    double constantSmoothing);
    void Fit(int count, const double* x, const double* y, const double* values, const double* smoothing,
             double constantSmoothing);

    // Sites are stored relative to their centroid, which keeps the affine block well scaled.
    double m_centerX = 0.0;
    double m_centerY = 0.0;
    std::vector<double> m_siteX;
    std::vector<double> m_siteY;
    std::vector<double> m_halfWeight;  // w_i / 2, since phi(r) = r^2 log(r^2) / 2
    double m_affine[3] = {0.0, 0.0, 0.0};
};

}  // namespace Wml
