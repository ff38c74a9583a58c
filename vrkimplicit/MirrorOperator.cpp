#include "vrkimplicit/MirrorOperator.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/FieldMath.h"
#include "vrkimplicit/OperatorBatch.h"

namespace vrkimplicit {

Mirror::Mirror(const Wml::Frame3f& plane, float power, bool sharp) : m_sharp(sharp)
{
    SetPlane(plane);
    SetBlendPower(power);
}

void Mirror::SetPlane(const Wml::Frame3f& plane)
{
    m_plane = plane;
    const Wml::Vector3f z = plane.Z();
    const float length = z.Length();
    if (length > 0.0f && std::isfinite(length)) m_normal = length == 1.0f ? z : z / length;
}

void Mirror::SetBlendPower(float power)
{
    m_power = std::max(0.01f, power);
}

Wml::AxisAlignedBox3f Mirror::ReflectBox(const Wml::AxisAlignedBox3f& box) const
{
    Wml::AxisAlignedBox3f out;
    if (box.IsEmpty()) return out;
    for (int corner = 0; corner < 8; ++corner) {
        const Wml::Vector3f c((corner & 1) ? box.Max[0] : box.Min[0], (corner & 2) ? box.Max[1] : box.Min[1],
                              (corner & 4) ? box.Max[2] : box.Min[2]);
        out.Union(Reflect(c));
    }
    return out;
}

void Mirror::ComputeBounds(Wml::AxisAlignedBox3f& box)
{
    CompositionOperator::ComputeBounds(box);
    box.Union(ReflectBox(box));
}

float Mirror::Blended(const Wml::Vector3f& p)
{
    if (!m_sharp) return blend::RicciValue(*this, m_children, m_power, p.X(), p.Y(), p.Z());
    ChildQuery q(*this, p);
    float v = 0.0f;
    for (unsigned int k = 0; k < q.count; ++k) v = std::max(v, m_children[q.indices[k]]->Value(p.X(), p.Y(), p.Z()));
    return v;
}

float Mirror::BlendedGradient(const Wml::Vector3f& p, Wml::Vector3f& gradient)
{
    float v = 0.0f;
    gradient = Wml::Vector3f::ZERO;
    if (!m_sharp) {
        blend::RicciGradient(*this, m_children, m_power, p.X(), p.Y(), p.Z(), gradient.X(), gradient.Y(),
                             gradient.Z(), &v);
        return v;
    }
    ChildQuery q(*this, p);
    for (unsigned int k = 0; k < q.count; ++k) {
        float gx, gy, gz, cv;
        m_children[q.indices[k]]->Gradient(p.X(), p.Y(), p.Z(), gx, gy, gz, &cv);
        if (cv > v) {
            v = cv;
            gradient = Wml::Vector3f(gx, gy, gz);
        }
    }
    return v;
}

float Mirror::Combine(float a, float b) const
{
    if (m_sharp) return std::max(a, b);
    fieldmath::RicciSum sum;
    sum.Add(a, m_power);
    sum.Add(b, m_power);
    return sum.Result(m_power);
}

float Mirror::Value(float x, float y, float z)
{
    const Wml::Vector3f p(x, y, z), q = Reflect(p);
    // g is 0 beyond the children's bounds: the far half costs one box test.
    const Wml::AxisAlignedBox3f& box = ChildBoundsUnion();
    return Combine(box.Contained(p) ? Blended(p) : 0.0f, box.Contained(q) ? Blended(q) : 0.0f);
}

void Mirror::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    const Wml::Vector3f p(x, y, z), q = Reflect(p);
    const Wml::AxisAlignedBox3f& box = ChildBoundsUnion();
    Wml::Vector3f ga = Wml::Vector3f::ZERO, gb = Wml::Vector3f::ZERO;
    const float a = box.Contained(p) ? BlendedGradient(p, ga) : 0.0f;
    const float b = box.Contained(q) ? BlendedGradient(q, gb) : 0.0f;
    gb = ReflectDirection(gb);  // the reflected half's gradient, carried back to p
    const float f = Combine(a, b);
    Wml::Vector3f g = Wml::Vector3f::ZERO;
    if (a == 0.0f || b == 0.0f) {
        // One half alone: U(a, 0) = a, whose gradient is that half's (the general formula
        // below gives the same bits, as the ratios and powers it takes are exactly 1).
        if (m_sharp || (f > 0.0f && f < 1.0f)) g += a > 0.0f ? ga : gb;
    } else if (m_sharp) {
        // Where both halves tie (on the plane) the mean keeps the gradient symmetric.
        g = a > b ? ga : (b > a ? gb : 0.5f * (ga + gb));
    } else if (f > 0.0f && f < 1.0f) {
        // d f / d a = (a / m)^(p - 1) s^((1 - p) / p), with m and s of the Ricci sum.
        fieldmath::RicciSum sum;
        sum.Add(a, m_power);
        sum.Add(b, m_power);
        const float scale = std::pow(sum.s, (1.0f - m_power) / m_power);
        if (a > 0.0f) g += ga * (std::pow(a / sum.m, m_power - 1.0f) * scale);
        if (b > 0.0f) g += gb * (std::pow(b / sum.m, m_power - 1.0f) * scale);
    }
    gx = g.X();
    gy = g.Y();
    gz = g.Z();
    if (value) *value = f;
}

void Mirror::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    if (count == 0) return;
    // One batch of g over those of the points and their reflections that lie in the children's
    // bounds (g is 0 elsewhere). Away from the plane that is one of each pair, all on one side,
    // so the children see a compact batch. index[k] is the point for entry k, with the
    // reflection's entries offset by count.
    const Wml::AxisAlignedBox3f& box = ChildBoundsUnion();
    ScratchLease lease;
    BatchScratch& s = lease.scratch;
    s.Reserve(2 * count);
    std::size_t m = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Wml::Vector3f q = Reflect(points[i]);
        if (box.Contained(points[i])) {
            s.warped[m] = points[i];
            s.index[m++] = static_cast<unsigned int>(i);
        }
        if (box.Contained(q)) {
            s.warped[m] = q;
            s.index[m++] = static_cast<unsigned int>(count + i);
        }
    }
    float* g = s.values.data();
    if (m > 0) {
        if (m_sharp) {
            std::fill(g, g + m, 0.0f);
            ScratchLease inner;
            operatorbatch::FoldInBounds(m_children, m_childBounds, inner.scratch, s.warped.data(), g, m,
                                        [](float& acc, float v) { acc = std::max(acc, v); });
        } else {
            blend::RicciBatch(m_children, m_childBounds, m_power, s.warped.data(), g, m);
        }
    }
    // Spread into (a, b) pairs: s.points holds a in X and b in Y per point.
    Wml::Vector3f* halves = s.points.data();
    for (std::size_t i = 0; i < count; ++i) halves[i] = Wml::Vector3f::ZERO;
    for (std::size_t k = 0; k < m; ++k) {
        const unsigned int e = s.index[k];
        if (e < count) halves[e].X() = g[k];
        else halves[e - count].Y() = g[k];
    }
    for (std::size_t i = 0; i < count; ++i) values[i] = Combine(halves[i].X(), halves[i].Y());
}

void Mirror::Color(float x, float y, float z, float& r, float& g, float& b)
{
    const Wml::Vector3f p(x, y, z), q = Reflect(p);
    const float wa = Blended(p), wb = Blended(q);
    float ra, ga, ba, rb, gb, bb;
    CompositionOperator::Color(p.X(), p.Y(), p.Z(), ra, ga, ba);
    CompositionOperator::Color(q.X(), q.Y(), q.Z(), rb, gb, bb);
    const float total = wa + wb;
    const float ta = total > 0.0f ? wa / total : 0.5f, tb = 1.0f - ta;
    r = ta * ra + tb * rb;
    g = ta * ga + tb * gb;
    b = ta * ba + tb * bb;
}

void Mirror::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    const std::size_t first = seeds.size();
    CompositionOperator::GetSeedPoints(seeds);
    const std::size_t last = seeds.size();
    for (std::size_t i = first; i < last; ++i) seeds.push_back(Reflect(seeds[i]));
}

}  // namespace vrkimplicit
