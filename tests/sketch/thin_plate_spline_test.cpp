/*
 * Checks a two-dimensional thin-plate spline fitted to scattered sites: it must pass through every
 * site at zero smoothing, reproduce affine data, loosen with scalar or per-site smoothing, merge
 * coincident sites, report bad input through Success, and sample rows the same way as single
 * points. Each test builds parallel coordinate and value arrays in Sites, usually from the seeded
 * Scattered generator so every run sees the same points. It constructs IntelThinPlateSpline2d with
 * either one smoothing value or a per-site array and checks Success before it evaluates. It then
 * compares operator() or SampleRow against known values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "wml/IntelThinPlateSpline2d.h"

using Wml::IntelThinPlateSpline2d;

namespace {

// The three vectors are kept the same length by Add, one entry per site, so their data() pointers
// can go straight into the spline constructor.
struct Sites {
    std::vector<double> x, y, v;
    int Count() const { return int(x.size()); }
    void Add(double px, double py, double value) { x.push_back(px); y.push_back(py); v.push_back(value); }
};

// Scattered sites with a bumpy value, deterministic.
Sites Scattered(int n, double scale, unsigned seed = 7)
{
    Sites s;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, scale);
    for (int i = 0; i < n; ++i) {
        const double x = u(rng), y = u(rng);
        // Dividing by scale gives every scale the same bump pattern over its square; with scale 10
        // and x = 5, the first factor is sin(1.5).
        s.Add(x, y, std::sin(3.0 * x / scale) * std::cos(2.0 * y / scale));
    }
    return s;
}

}  // namespace

TEST(ThinPlateSpline, InterpolatesSitesAndReproducesAffineData)
{
    const Sites s = Scattered(60, 10.0);
    IntelThinPlateSpline2d tps(s.Count(), s.x.data(), s.y.data(), s.v.data(), 0.0);
    ASSERT_TRUE(tps.Success);
    for (int i = 0; i < s.Count(); ++i) EXPECT_NEAR(tps(s.x[i], s.y[i]), s.v[i], 1e-7);

    // Affine data needs no bending at all, so the fit is that plane everywhere.
    Sites plane;
    // Sites are shifted by (500, -300) but values use the unshifted coordinates, so the fit must
    // cope with sites far from the origin; the check points x = -4 and 20 also lie outside the
    // sites' 0..10 range.
    for (int i = 0; i < s.Count(); ++i) plane.Add(s.x[i] + 500.0, s.y[i] - 300.0, 2.0 + 0.5 * s.x[i] - 3.0 * s.y[i]);
    // Smoothing is nonzero here, yet the plane is still expected to within 1e-8.
    IntelThinPlateSpline2d flat(plane.Count(), plane.x.data(), plane.y.data(), plane.v.data(), 0.01);
    ASSERT_TRUE(flat.Success);
    for (double x : {-4.0, 3.0, 20.0})
        for (double y : {-7.0, 1.0, 12.0})
            EXPECT_NEAR(flat(x + 500.0, y - 300.0), 2.0 + 0.5 * x - 3.0 * y, 1e-8);
}

TEST(ThinPlateSpline, SmoothingRelaxesTheFitAndPerSiteMatchesConstant)
{
    const Sites s = Scattered(80, 1.0, 3);
    std::vector<double> residual;
    for (double lambda : {0.0, 1e-4, 1e-2, 1.0}) {
        IntelThinPlateSpline2d tps(s.Count(), s.x.data(), s.y.data(), s.v.data(), lambda);
        ASSERT_TRUE(tps.Success) << lambda;
        double sum = 0.0;
        // Sum of squared misfits at the sites, one total per smoothing value.
        for (int i = 0; i < s.Count(); ++i) sum += std::pow(tps(s.x[i], s.y[i]) - s.v[i], 2);
        residual.push_back(sum);
    }
    // The misfit must strictly grow across smoothing 0, 1e-4, 1e-2 and 1.
    for (size_t k = 1; k < residual.size(); ++k) EXPECT_GT(residual[k], residual[k - 1]);

    const std::vector<double> perSite(s.Count(), 1e-2);
    IntelThinPlateSpline2d a(s.Count(), s.x.data(), s.y.data(), s.v.data(), 1e-2);
    IntelThinPlateSpline2d b(s.Count(), s.x.data(), s.y.data(), s.v.data(), perSite.data());
    ASSERT_TRUE(b.Success);
    // A per-site array that is 1e-2 everywhere must give the scalar 1e-2 surface to 1e-12, sampled
    // along x + y = 1 at t = 0.05, 0.15, ... 0.95.
    for (double t = 0.05; t < 1.0; t += 0.1) EXPECT_NEAR(a(t, 1.0 - t), b(t, 1.0 - t), 1e-12);

    // A heavily smoothed site follows its neighbours instead of its own value.
    std::vector<double> loose(s.Count(), 0.0);
    Sites spike = s;
    spike.v[10] += 5.0;
    // Only site 10 is loosened; every other site keeps smoothing 0.
    loose[10] = 100.0;
    IntelThinPlateSpline2d exact(spike.Count(), spike.x.data(), spike.y.data(), spike.v.data(), 0.0);
    IntelThinPlateSpline2d relaxed(spike.Count(), spike.x.data(), spike.y.data(), spike.v.data(), loose.data());
    ASSERT_TRUE(relaxed.Success);
    EXPECT_NEAR(exact(spike.x[10], spike.y[10]), spike.v[10], 1e-6);
    // The loose site is compared with its value before the +5 spike: it must stay within 0.5 of
    // it, while the exact fit keeps the spike.
    EXPECT_LT(std::fabs(relaxed(spike.x[10], spike.y[10]) - s.v[10]), 0.5);
}

// Repeated sites are one site: exact copies change nothing, and copies with their own values act
// as one site with the least-squares value and the combined smoothing.
TEST(ThinPlateSpline, CoincidentSitesAreMerged)
{
    const Sites s = Scattered(400, 10.0, 5);
    Sites copies = s;
    // Every fourth site gets an identical copy: 100 copies, 500 inputs in all.
    for (int i = 0; i < 400; i += 4) copies.Add(s.x[i], s.y[i], s.v[i]);
    for (double lambda : {0.0, 1e-4}) {
        IntelThinPlateSpline2d plain(s.Count(), s.x.data(), s.y.data(), s.v.data(), lambda);
        IntelThinPlateSpline2d repeated(copies.Count(), copies.x.data(), copies.y.data(), copies.v.data(),
                                        lambda == 0.0 ? 0.0 : lambda / 2.0);
        ASSERT_TRUE(plain.Success && repeated.Success) << lambda;
        // 500 inputs collapse to the 400 distinct positions.
        EXPECT_EQ(repeated.GetNumSites(), 400);
        if (lambda == 0.0) {
            // Exact equality, not a tolerance: exact copies must leave the surface bit-for-bit
            // unchanged.
            for (double t = 0.5; t < 10.0; t += 1.5) EXPECT_EQ(plain(t, 10.0 - t), repeated(t, 10.0 - t));
        }
    }

    // Two disagreeing copies with smoothing l each = one site at their mean with smoothing l / 2.
    Sites pair = s, mean = s;
    std::vector<double> lambda(s.Count(), 1e-3), lambdaMean(s.Count(), 1e-3);
    pair.v[7] -= 1.0;
    // The two copies carry v - 1 and v + 1, whose mean is the untouched v[7] in mean.
    pair.Add(s.x[7], s.y[7], s.v[7] + 1.0);
    lambda.push_back(1e-3);
    lambdaMean[7] = 5e-4;
    IntelThinPlateSpline2d a(pair.Count(), pair.x.data(), pair.y.data(), pair.v.data(), lambda.data());
    IntelThinPlateSpline2d b(mean.Count(), mean.x.data(), mean.y.data(), mean.v.data(), lambdaMean.data());
    ASSERT_TRUE(a.Success && b.Success);
    for (double t = 0.5; t < 10.0; t += 1.5) EXPECT_NEAR(a(t, t), b(t, t), 1e-9);
}

TEST(ThinPlateSpline, FailuresAreReportedNotThrown)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Sites sites;
        double smoothing;
        std::vector<double> perSite;  // used when not empty
    };
    auto make = [](std::initializer_list<std::array<double, 3>> pts) {
        Sites s;
        for (const auto& p : pts) s.Add(p[0], p[1], p[2]);
        return s;
    };
    const std::vector<Case> cases = {
        {"no sites", Sites{}, 0.0, {}},
        {"two sites", make({{0, 0, 1}, {1, 0, 0}}), 0.0, {}},
        {"collinear", make({{0, 0, 1}, {1, 1, 0}, {2, 2, 1}, {3, 3, 0}, {5, 5, 1}}), 0.1, {}},
        {"all on one vertical", make({{2, 0, 1}, {2, 1, 0}, {2, 2, 1}, {2, 7, 0}}), 0.1, {}},
        {"nan coordinate", make({{0, 0, 1}, {nan, 1, 0}, {1, 0, 1}, {1, 1, 0}}), 0.0, {}},
        {"infinite value", make({{0, 0, 1}, {0, 1, inf}, {1, 0, 1}, {1, 1, 0}}), 0.0, {}},
        {"nan smoothing", make({{0, 0, 1}, {0, 1, 0}, {1, 0, 1}, {1, 1, 0}}), nan, {}},
        {"negative smoothing", make({{0, 0, 1}, {0, 1, 0}, {1, 0, 1}, {1, 1, 0}}), -1.0, {}},
        {"nan per-site smoothing", make({{0, 0, 1}, {0, 1, 0}, {1, 0, 1}, {1, 1, 0}}), 0.0, {0, nan, 0, 0}},
        {"duplicate sites, exact fit", make({{0, 0, 1}, {0, 1, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 3}}), 0.0, {}},
    };
    for (const Case& c : cases) {
        const Sites& s = c.sites;
        IntelThinPlateSpline2d tps = c.perSite.empty()
            ? IntelThinPlateSpline2d(s.Count(), s.x.data(), s.y.data(), s.v.data(), c.smoothing)
            : IntelThinPlateSpline2d(s.Count(), s.x.data(), s.y.data(), s.v.data(), c.perSite.data());
        EXPECT_FALSE(tps.Success) << c.name;
        // A failed spline evaluates to 0 everywhere.
        EXPECT_EQ(tps(0.5, 0.5), 0.0) << c.name;
        // The 9s make a zero written by SampleRow visible.
        double row[3] = {9, 9, 9};
        tps.SampleRow(0, 0, row, 3, 1.0);
        EXPECT_EQ(row[1], 0.0) << c.name;
    }

    // Duplicates become solvable once they may disagree (smoothing), and a minimal triangle fits.
    const Sites dup = make({{0, 0, 1}, {0, 1, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 3}});
    EXPECT_TRUE(IntelThinPlateSpline2d(dup.Count(), dup.x.data(), dup.y.data(), dup.v.data(), 0.01).Success);
    // These three sites lie on the plane 1 + x + 3y: (1,0) gives slope 1 in x, (0,1) gives 3 in y,
    // so (1,1) must be 1 + 1 + 3 = 5.
    const Sites tri = make({{0, 0, 1}, {1, 0, 2}, {0, 1, 4}});
    IntelThinPlateSpline2d t(tri.Count(), tri.x.data(), tri.y.data(), tri.v.data(), 0.0);
    ASSERT_TRUE(t.Success);
    EXPECT_NEAR(t(1, 1), 5.0, 1e-12);
}

TEST(ThinPlateSpline, SampleRowMatchesPointEvaluation)
{
    const Sites s = Scattered(150, 300.0, 11);
    IntelThinPlateSpline2d tps(s.Count(), s.x.data(), s.y.data(), s.v.data(), 0.01);
    ASSERT_TRUE(tps.Success);
    // Rows longer than one internal block, rows through sites, and a reversed step.
    struct Row { double x0, y, dx; unsigned count; };
    // 300 samples; one sample exactly at site 5; seven samples whose fourth (j = 3) lands on site
    // 9; a step of -2 over 129 samples; a zero step that repeats the origin five times.
    std::vector<Row> rows = {{-10, 50, 1.7, 300}, {s.x[5], s.y[5], 0.5, 1}, {s.x[9] - 3 * 0.25, s.y[9], 0.25, 7},
                             {400, -20, -2.0, 129}, {0, 0, 0.0, 5}};
    for (const Row& r : rows) {
        // One extra slot holds the sentinel 123, which catches a write past count.
        std::vector<double> out(r.count + 1, 123.0);
        tps.SampleRow(r.x0, r.y, out.data(), r.count, r.dx);
        for (unsigned j = 0; j < r.count; ++j) {
            const double expect = tps(r.x0 + j * r.dx, r.y);
            // The tolerance is relative for large values and 1e-9 absolute near zero.
            EXPECT_NEAR(out[j], expect, 1e-9 * (1.0 + std::fabs(expect))) << j;
        }
        EXPECT_EQ(out[r.count], 123.0);
    }
}
