// Edge vertices: each crossed edge's vertex is placed where the field crosses iso, by Newton
// steps from gradients while they are predicted to land within the tolerance, then by
// bracketed inverse quadratic interpolation on batched values. Jobs are independent: a list
// of them can be split and solved in parts, each part with its own scratch.
#include <algorithm>
#include <cmath>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/polygonizer/SurfaceGrid.h"
#include "vrkimplicit/polygonizer/SurfaceGridStore.h"

namespace vrkimplicit {
namespace polygonizer {

namespace {

// A vertex is accurate enough once the field there is this close to iso.
constexpr float kRootTolerance = 1.0e-5f;
// Bisection steps at most after the interpolating ones (a float bracket is exhausted sooner).
constexpr int kBisectionLimit = 24;
// Field values (minus iso) are clamped to this, so an infinite answer still brackets a root.
constexpr float kValueLimit = 1.0e6f;

float Clamped(float f) { return std::isnan(f) ? f : std::clamp(f, -kValueLimit, kValueLimit); }

// One refinement step of a root job with the field value f (minus iso) at its current t;
// false once the bracket is too small to narrow further.
template <class Job>
bool Advance(Job& j, float f)
{
    // Keep the bracket [a, b]; the end it replaces becomes the third point c.
    int side;
    if ((f > 0.0f) == (j.fa > 0.0f)) {
        j.c = j.a;
        j.fc = j.fa;
        j.a = j.t;
        j.fa = f;
        side = -1;
    } else {
        j.c = j.b;
        j.fc = j.fb;
        j.b = j.t;
        j.fb = f;
        side = 1;
    }
    // Inverse quadratic interpolation through the three points (fast on smooth fields);
    // a secant step when it leaves the bracket, bisection when one end is stuck.
    double t = -1.0;
    const double fa = j.fa, fb = j.fb, fc = j.fc;
    if (fa != fc && fb != fc) {
        t = j.a * fb * fc / ((fa - fb) * (fa - fc)) + j.b * fa * fc / ((fb - fa) * (fb - fc)) +
            j.c * fa * fb / ((fc - fa) * (fc - fb));
    }
    const double margin = 1e-3 * (j.b - j.a);
    if (!(t > j.a + margin && t < j.b - margin)) {
        t = side == j.side ? 0.5 * (j.a + j.b) : j.a + (j.b - j.a) * (fa / (fa - fb));
    }
    j.side = side;
    j.t = float(t);
    return j.b - j.a > 1.0e-5f;
}

// A bracket step without interpolation: the point replaces the end of its sign, the next point
// is the middle; false once the bracket cannot shrink further.
template <class Job>
bool Bisect(Job& j, float f)
{
    if ((f > 0.0f) == (j.fa > 0.0f)) {
        j.a = j.t;
        j.fa = f;
    } else {
        j.b = j.t;
        j.fb = f;
    }
    j.t = 0.5f * (j.a + j.b);
    return j.t > j.a && j.t < j.b;
}

}  // namespace

void SurfaceGrid::SetNormal(std::uint32_t vertex, float gx, float gy, float gz, const Wml::Vector3f& outward)
{
    Wml::Vector3f nrm(-gx, -gy, -gz);
    if (!(nrm.Normalize() > 0.0f) || !std::isfinite(nrm[0])) {
        nrm = outward;
        nrm.Normalize();
    }
    m_vertices.normals[vertex] = nrm;
}

void SurfaceGrid::SolveRoots(RootJob* jobs, std::size_t count, RootScratch& scratch)
{
    if (count == 0) return;
    const float iso = m_options.isoValue;
    std::vector<Wml::Vector3f>& positions = m_vertices.positions;
    std::vector<std::uint32_t>& active = scratch.active;
    std::vector<std::uint32_t>& refined = scratch.refined;
    active.clear();
    refined.clear();
    scratch.refinedActive.clear();
    // A gradient at the current point gives the field there, its slope along the edge and the
    // normal. When a Newton step from there is predicted to land within the tolerance (its
    // error is about half the edge's curvature, taken from the parabola through the bracket's
    // ends and that point, times the step squared), the step places the vertex and the same
    // gradient is its normal. Otherwise the step, while it stays inside the bracket, is the next
    // point (a few rounds); vertices that do not settle so are refined by values below.
    for (std::uint32_t s = 0; s < count; ++s) {
        RootJob& j = jobs[s];
        j.a = 0.0f;
        j.b = 1.0f;
        j.c = 0.0f;
        j.fc = j.fa;
        j.side = 0;
        j.t = std::clamp(j.fa / (j.fa - j.fb), 1.0e-4f, 1.0f - 1.0e-4f);
        active.push_back(s);
    }
    // Each round is one of the vertex's refinement steps.
    const unsigned int rounds = std::min(3u, std::max(1u, m_options.refinementSteps));
    for (unsigned int round = 0; round < rounds && !active.empty(); ++round) {
        std::size_t kept = 0;
        for (std::uint32_t s : active) {
            RootJob& j = jobs[s];
            const Wml::Vector3f p = j.p0 + j.d * j.t;
            float gx, gy, gz, v;
            m_field->Gradient(p[0], p[1], p[2], gx, gy, gz, &v);
            ++scratch.counts.gradients;
            const float f = Clamped(v - iso);
            if (std::abs(f) <= kRootTolerance) {
                positions[j.vertex] = p;
                SetNormal(j.vertex, gx, gy, gz, j.outward);
                continue;
            }
            if (std::isnan(f)) {
                refined.push_back(s);
                continue;
            }
            const float slope = gx * j.d[0] + gy * j.d[1] + gz * j.d[2];
            float next = -1.0f;
            if (std::isfinite(slope) && slope != 0.0f && (slope > 0.0f) == (j.fb > j.fa)) {
                const float step = -f / slope, t = j.t + step;
                const float curvature = 2.0f * ((j.fb - f) / (j.b - j.t) - (f - j.fa) / (j.t - j.a)) / (j.b - j.a);
                const float margin = 1.0e-4f;
                if (t > std::max(j.a, margin) && t < std::min(j.b, 1.0f - margin)) {
                    if (0.5f * std::abs(curvature) * step * step <= 0.5f * kRootTolerance) {
                        positions[j.vertex] = j.p0 + j.d * t;
                        SetNormal(j.vertex, gx, gy, gz, j.outward);
                        continue;
                    }
                    next = t;
                }
            }
            // Narrow the bracket with this point; a usable step becomes the next point.
            const bool more = Advance(j, f);
            if (next >= 0.0f && next > j.a && next < j.b) j.t = next;
            else if (!more) {
                refined.push_back(s);
                continue;
            }
            if (round + 1 < rounds) active[kept++] = s;
            else scratch.refinedActive.push_back(s);
        }
        active.resize(kept);
    }
    active.swap(scratch.refinedActive);
    scratch.refinedActive.clear();
    for (std::uint32_t s : active) refined.push_back(s);
    // One step for every active job: the field at its point, then narrow(job, f) (false: done).
    auto step = [&](auto&& narrow) {
        for (std::uint32_t s : active) scratch.points.push_back(jobs[s].p0 + jobs[s].d * jobs[s].t);
        const std::size_t n = scratch.points.size();
        scratch.results.resize(n);
        m_field->ValueBatch(scratch.points.data(), scratch.results.data(), n);
        scratch.counts.values += n;
        scratch.points.clear();
        std::size_t kept = 0;
        for (std::size_t q = 0; q < n; ++q) {
            RootJob& j = jobs[active[q]];
            const float f = Clamped(scratch.results[q] - iso);
            if (std::abs(f) <= kRootTolerance || std::isnan(f)) continue;
            if (narrow(j, f)) active[kept++] = active[q];
        }
        active.resize(kept);
    };
    for (unsigned int n = rounds; n < m_options.refinementSteps && !active.empty(); ++n) step(Advance<RootJob>);
    // Still off the level after the interpolating steps (a field steeper than its values
    // suggest, or a jump): bisection until the tolerance or the bracket's float limit.
    for (int n = 0; n < kBisectionLimit && !active.empty(); ++n) step(Bisect<RootJob>);
    for (std::uint32_t s : refined) {
        const RootJob& j = jobs[s];
        const float t = std::clamp(j.t, 1.0e-4f, 1.0f - 1.0e-4f);
        const Wml::Vector3f p = j.p0 + j.d * t;
        positions[j.vertex] = p;
        float gx, gy, gz;
        m_field->Gradient(p[0], p[1], p[2], gx, gy, gz, nullptr);
        ++scratch.counts.gradients;
        SetNormal(j.vertex, gx, gy, gz, j.outward);
    }
    refined.clear();
}

}  // namespace polygonizer
}  // namespace vrkimplicit
