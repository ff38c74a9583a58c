/*
 * Implements two warp operators that unite their children by max at a point pulled back through a
 * displacement confined to a ball: each child is sampled at q = p - D(p). VariationalWarp fits D
 * from WarpPointSet pairs with an |r| kernel and an affine part, scaled by the ball falloff; its
 * centre, radius and smoothing setters refit through WarpPointSetChanged, which also estimates the
 * largest displacement used for bounds. LinearSweepWarp moves points by a fixed vector scaled by
 * the falloff and has an analytic gradient. Both use UnionAt, UnionBatch and WarpBounds.
 */
#include "vrkimplicit/WarpOperators.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

#include "vrkimplicit/FieldMath.h"
#include "vrkimplicit/OperatorBatch.h"

namespace vrkimplicit {

namespace {

// Ball falloff (1 - s^2)^3, s = |p - c| / R.
inline float BallWeight(const Wml::Vector3f& p, const Wml::Vector3f& c, float r)
{
    // s2 is 1 on the sphere, so the weight falls from 1 at the centre to 0 at radius r with zero
    // slope there.
    float s2 = (p - c).SquaredLength() / (r * r);
    if (s2 >= 1.0f) return 0.0f;
    float a = 1.0f - s2;
    return a * a * a;
}

// The children united by max at q.
float UnionAt(const CompositionOperator& op, const std::vector<ScalarField*>& children, const Wml::Vector3f& q)
{
    CompositionOperator::ChildQuery cq(op, q);
    float m = 0.0f;
    // Child values are clamped to [0, 1] and the max starts at 0, so with no child queried the
    // result is 0.
    for (unsigned int k = 0; k < cq.count; ++k) m = std::max(m, fieldmath::Clamp01(children[cq.indices[k]]->Value(q.X(), q.Y(), q.Z())));
    return m;
}

// The children united by max at the displaced points q_i = p_i - D(p_i), one batch per child.
template <class Displacement>
void UnionBatch(const std::vector<ScalarField*>& children, const std::vector<Wml::AxisAlignedBox3f>& bounds,
                const Wml::Vector3f* points, float* values, std::size_t count, Displacement displacement)
{
    // values start at 0 so that the max fold, like UnionAt, never goes below 0.
    std::fill(values, values + count, 0.0f);
    CompositionOperator::ScratchLease lease;
    CompositionOperator::BatchScratch& s = lease.scratch;
    s.Reserve(count);
    // Each point is displaced once here, before the per-child passes read s.warped.
    for (std::size_t i = 0; i < count; ++i) s.warped[i] = points[i] - displacement(points[i]);
    operatorbatch::FoldInBounds(children, bounds, s, s.warped.data(), values, count,
                                [](float& m, float v) { m = std::max(m, v); });
}

// Child bounds, plus the part of the warp ball into which they can be carried
// (the child box grown by the largest displacement).
void WarpBounds(const std::vector<Wml::AxisAlignedBox3f>& childBounds, const Wml::Vector3f& center, float radius,
                const Wml::AxisAlignedBox3f& moved, Wml::AxisAlignedBox3f& box)
{
    box.MakeEmpty();
    for (const auto& b : childBounds) box.Union(b);
    // With no child, or an empty moved box such as when there is no fit, the box is just the union
    // of the children.
    if (box.IsEmpty() || moved.IsEmpty()) return;
    Wml::AxisAlignedBox3f ball(center, radius);
    // Only the part inside the ball is added, since the displacement is zero outside it.
    box.Union(ball.Intersection(moved));
}

}  // namespace

// ---- WarpPointSet ----

unsigned int WarpPointSet::AddPoint(const Wml::Vector3f& from, const Wml::Vector3f& to)
{
    m_from.push_back(from);
    m_to.push_back(to);
    return static_cast<unsigned int>(m_from.size() - 1);
}

bool WarpPointSet::SetPoint(unsigned int i, const Wml::Vector3f& from, const Wml::Vector3f& to)
{
    // An out-of-range index leaves the set unchanged and reports false.
    if (i >= m_from.size()) return false;
    m_from[i] = from;
    m_to[i] = to;
    return true;
}

// ---- VariationalWarp ----

VariationalWarp::VariationalWarp()
{
    for (auto& a : m_affine) a = Wml::Vector3f::ZERO;
}

void VariationalWarp::SetWarpCenter(const Wml::Vector3f& center)
{
    // Non-finite input is ignored, so the fit is never rebuilt from it.
    if (!fieldmath::IsFinite(center)) return;
    m_center = center;
    WarpPointSetChanged();
}

void VariationalWarp::SetWarpRadius(float radius)
{
    if (!fieldmath::IsFinite(radius)) return;
    // The radius is kept at least 1e-4 so that BallWeight's division by r squared stays finite.
    m_radius = std::max(1e-4f, radius);
    WarpPointSetChanged();
}

void VariationalWarp::SetSmoothing(float smoothing)
{
    if (!fieldmath::IsFinite(smoothing)) return;
    m_smoothing = std::max(0.0f, smoothing);
    WarpPointSetChanged();
}

bool VariationalWarp::WarpPointSetChanged()
{
    // The old fit is wiped first, so a failed solve below leaves zero displacement everywhere.
    m_sites.clear();
    m_weights.clear();
    for (auto& a : m_affine) a = Wml::Vector3f::ZERO;
    m_maxDisplacement = 0.0f;
    std::vector<Wml::Vector3f> targets;
    for (unsigned int i = 0; i < m_points.GetNumPoints(); ++i) {
        const Wml::Vector3f& to = m_points.GetToPoint(i);
        float w = BallWeight(to, m_center, m_radius);
        // Targets are divided by the ball weight so that w * D equals to - from at each site, and
        // a point at to samples the child at from; sites with w below 1e-3 would need huge targets
        // and are skipped.
        if (w < 1e-3f) continue;
        m_sites.push_back(to);
        targets.push_back((to - m_points.GetFromPoint(i)) / w);
    }
    const int n = static_cast<int>(m_sites.size());
    if (n == 0) return true;
    // Kernel |r| with an affine part (a constant only below four sites).
    const int na = n >= 4 ? 4 : 1;
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n + na, n + na);
    Eigen::MatrixXd B = Eigen::MatrixXd::Zero(n + na, 3);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) A(i, j) = (m_sites[i] - m_sites[j]).Length();
        // Smoothing on the diagonal lets the fit pass near the targets rather than through them,
        // and regularises the solve.
        A(i, i) += m_smoothing;
        A(i, n) = A(n, i) = 1.0;
        if (na == 4)
            for (int a = 0; a < 3; ++a) A(i, n + 1 + a) = A(n + 1 + a, i) = m_sites[i][a];
        for (int a = 0; a < 3; ++a) B(i, a) = targets[i][a];
    }
    Eigen::FullPivLU<Eigen::MatrixXd> lu(A);
    // An empty m_sites makes Displacement return zero and makes ComputeBounds skip the moved box.
    if (!lu.isInvertible()) {
        m_sites.clear();
        return false;
    }
    Eigen::MatrixXd X = lu.solve(B);
    if (!X.allFinite()) {
        m_sites.clear();
        return false;
    }
    m_weights.resize(n);
    for (int i = 0; i < n; ++i) m_weights[i] = Wml::Vector3f(float(X(i, 0)), float(X(i, 1)), float(X(i, 2)));
    for (int a = 0; a < na; ++a) m_affine[a] = Wml::Vector3f(float(X(n + a, 0)), float(X(n + a, 1)), float(X(n + a, 2)));
    // Largest displacement, sampled over the ball (with a margin for what lies between samples).
    const int s = 12;
    // 13 samples per axis over the cube around the ball (2197 points); corners outside the ball
    // have weight 0 and add nothing.
    for (int k = 0; k <= s; ++k)
        for (int j = 0; j <= s; ++j)
            for (int i = 0; i <= s; ++i) {
                Wml::Vector3f p = m_center + Wml::Vector3f(2.0f * i / s - 1.0f, 2.0f * j / s - 1.0f, 2.0f * k / s - 1.0f) * m_radius;
                m_maxDisplacement = std::max(m_maxDisplacement, Displacement(p).Length());
            }
    // The unweighted targets, which are at least as long as the weighted displacements at their
    // sites, are counted too, then 25% is added.
    for (const auto& t : targets) m_maxDisplacement = std::max(m_maxDisplacement, t.Length());
    m_maxDisplacement *= 1.25f;
    return true;
}

Wml::Vector3f VariationalWarp::Displacement(const Wml::Vector3f& p) const
{
    if (m_sites.empty()) return Wml::Vector3f::ZERO;
    float w = BallWeight(p, m_center, m_radius);
    if (w <= 0.0f) return Wml::Vector3f::ZERO;
    Wml::Vector3f d = m_affine[0] + m_affine[1] * p.X() + m_affine[2] * p.Y() + m_affine[3] * p.Z();
    // Each site adds its weight times the distance to p; the sum is then scaled by the ball
    // weight, so D fades to zero at the ball's surface.
    for (std::size_t i = 0; i < m_sites.size(); ++i) d += m_weights[i] * (p - m_sites[i]).Length();
    return d * w;
}

float VariationalWarp::Value(float x, float y, float z)
{
    Wml::Vector3f p(x, y, z);
    return UnionAt(*this, m_children, p - Displacement(p));
}

void VariationalWarp::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    UnionBatch(m_children, m_childBounds, points, values, count, [this](const Wml::Vector3f& p) { return Displacement(p); });
}

// Central differences: the warp's Jacobian is rarely needed and would double the code.
void VariationalWarp::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    ScalarField::Gradient(x, y, z, gx, gy, gz, value);
}

void VariationalWarp::ComputeBounds(Wml::AxisAlignedBox3f& box)
{
    Wml::AxisAlignedBox3f moved;
    for (const auto& b : m_childBounds) moved.Union(b);
    // moved is passed empty when there is no fit, so the box then stays the union of the children.
    moved.Expand(m_maxDisplacement);
    WarpBounds(m_childBounds, m_center, m_radius, m_sites.empty() ? Wml::AxisAlignedBox3f() : moved, box);
}

// ---- LinearSweepWarp ----

LinearSweepWarp::LinearSweepWarp() : m_vector(0.0f, 0.0f, 0.5f) {}

void LinearSweepWarp::SetWarpBallRadius(float radius)
{
    if (fieldmath::IsFinite(radius)) m_radius = std::max(1e-4f, radius);
}

Wml::Vector3f LinearSweepWarp::EffectiveVector() const
{
    // |grad w| <= 1.72 / R, so |v| < 0.58 R keeps p -> p - w(p) v one-to-one.
    float len = m_vector.Length();
    // Capping |v| at 0.5 R gives |grad w| |v| <= 0.86 < 1; for example R = 1 and a vector of
    // length 2 is scaled to length 0.5.
    float maxLen = 0.5f * m_radius;
    return len > maxLen ? m_vector * (maxLen / len) : m_vector;
}

Wml::Vector3f LinearSweepWarp::Displacement(const Wml::Vector3f& p) const
{
    return EffectiveVector() * BallWeight(p, m_center, m_radius);
}

float LinearSweepWarp::Value(float x, float y, float z)
{
    Wml::Vector3f p(x, y, z);
    return UnionAt(*this, m_children, p - Displacement(p));
}

void LinearSweepWarp::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    UnionBatch(m_children, m_childBounds, points, values, count, [this](const Wml::Vector3f& p) { return Displacement(p); });
}

void LinearSweepWarp::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    // Chain rule: grad f(p) = J^T grad child(q), J = I - v (grad w)^T.
    Wml::Vector3f p(x, y, z);
    Wml::Vector3f v = EffectiveVector();
    float s2 = (p - m_center).SquaredLength() / (m_radius * m_radius);
    float w = 0.0f;
    Wml::Vector3f gw;
    if (s2 < 1.0f) {
        float a = 1.0f - s2;
        w = a * a * a;
        // dw/dp = 3 a^2 times (-2 (p - c) / R^2).
        gw = (p - m_center) * (-6.0f * a * a / (m_radius * m_radius));
    }
    Wml::Vector3f q = p - v * w;
    ChildQuery cq(*this, q);
    float best = 0.0f;
    Wml::Vector3f gc;
    for (unsigned int k = 0; k < cq.count; ++k) {
        float cgx, cgy, cgz, cv;
        m_children[cq.indices[k]]->Gradient(q.X(), q.Y(), q.Z(), cgx, cgy, cgz, &cv);
        // The gradient of the child with the largest value is used, in keeping with the max union;
        // ties keep the first child.
        if (cv > best) { best = cv; gc = Wml::Vector3f(cgx, cgy, cgz); }
    }
    // J^T g = g - grad w (v . g), since J = I - v (grad w)^T.
    Wml::Vector3f g = gc - gw * v.Dot(gc);
    gx = g.X(); gy = g.Y(); gz = g.Z();
    if (value) *value = best;
}

void LinearSweepWarp::ComputeBounds(Wml::AxisAlignedBox3f& box)
{
    Wml::AxisAlignedBox3f moved;
    Wml::Vector3f v = EffectiveVector();
    for (const auto& b : m_childBounds) {
        // Each child box is merged with its copy shifted by v; the merged box covers every shift w
        // v with w in [0, 1].
        if (b.IsEmpty()) continue;
        moved.Union(b);
        Wml::AxisAlignedBox3f t = b;
        t.Translate(v);
        moved.Union(t);
    }
    WarpBounds(m_childBounds, m_center, m_radius, moved, box);
}

}  // namespace vrkimplicit
