// Small fields for the mesh and polygonizer tests: blobs (sphere, two blended, helix of N),
// a torus, a box with a spherical cut (sharp crease), a thin slab and a random trilinear field.
#pragma once
#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vrkimplicit/ScalarField.h"

namespace meshtest {

using Wml::Vector3f;

// Wyvill falloff; a lone blob of radius R has its 0.5 surface at 0.454202 R.
inline float Falloff(float r2, float R2)
{
    if (r2 >= R2) return 0.0f;
    const float a = 1.0f - r2 / R2;
    return a * a * a;
}
constexpr float kIsoRadius = 0.454202f;

// A count the polygonizers may raise from several threads at once; a copy takes its value.
struct EvaluationCounter {
    std::atomic<std::uint64_t> n{0};
    EvaluationCounter() = default;
    EvaluationCounter(const EvaluationCounter& o) : n(o.n.load()) {}
    EvaluationCounter& operator=(const EvaluationCounter& o)
    {
        n = o.n.load();
        return *this;
    }
    EvaluationCounter& operator++()
    {
        ++n;
        return *this;
    }
    EvaluationCounter& operator+=(std::uint64_t k)
    {
        n += k;
        return *this;
    }
    operator std::uint64_t() const { return n.load(); }
};

// Sum of blobs f(p) = sum w(|p - c_i|), w(r) = (1 - r^2/R^2)^3.
class BlobField : public vrkimplicit::ScalarField {
public:
    BlobField(std::vector<Vector3f> centres, float radius) : m_centres(std::move(centres)), m_R(radius) {}

    // The reference helix: c(t) = (0.6 cos 0.7t, 0.6 sin 0.7t, -0.9 + 0.12t).
    static BlobField Helix(int n)
    {
        std::vector<Vector3f> c;
        const float R = n == 16 ? 0.45f : 0.304f;
        for (int i = 0; i < n; ++i) {
            const float t = n == 16 ? float(i) : 15.0f * i / 63.0f;
            c.emplace_back(0.6f * std::cos(0.7f * t), 0.6f * std::sin(0.7f * t), -0.9f + 0.12f * t);
        }
        return BlobField(c, R);
    }

    float Value(float x, float y, float z) override
    {
        ++evaluations;
        return Eval(x, y, z);
    }
    void ValueBatch(const Vector3f* p, float* out, std::size_t n) override
    {
        evaluations += n;
        for (std::size_t i = 0; i < n; ++i) out[i] = Eval(p[i][0], p[i][1], p[i][2]);
    }
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value) override
    {
        gx = gy = gz = 0.0f;
        float v = 0.0f;
        const float R2 = m_R * m_R;
        for (const Vector3f& c : m_centres) {
            const float dx = x - c[0], dy = y - c[1], dz = z - c[2];
            const float r2 = dx * dx + dy * dy + dz * dz;
            if (r2 >= R2) continue;
            const float a = 1.0f - r2 / R2;
            v += a * a * a;
            const float s = -6.0f * a * a / R2;
            gx += s * dx;
            gy += s * dy;
            gz += s * dz;
        }
        if (value) *value = v;
    }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override
    {
        box.MakeEmpty();
        for (const Vector3f& c : m_centres) box.Union(Wml::AxisAlignedBox3f(c, m_R));
    }
    void GetSeedPoints(std::vector<Vector3f>& seeds) override
    {
        seeds.insert(seeds.end(), m_centres.begin(), m_centres.end());
    }

    std::vector<Vector3f>& Centres() { return m_centres; }
    float Radius() const { return m_R; }
    EvaluationCounter evaluations;

private:
    float Eval(float x, float y, float z) const
    {
        float v = 0.0f;
        const float R2 = m_R * m_R;
        for (const Vector3f& c : m_centres) {
            const float dx = x - c[0], dy = y - c[1], dz = z - c[2];
            v += Falloff(dx * dx + dy * dy + dz * dz, R2);
        }
        return v;
    }
    std::vector<Vector3f> m_centres;
    float m_R;
};

// Torus about the z axis: falloff of the distance to the ring.
class TorusField : public vrkimplicit::ScalarField {
public:
    TorusField(float ring, float radius) : m_ring(ring), m_R(radius) {}
    float Value(float x, float y, float z) override
    {
        const float q = std::sqrt(x * x + y * y) - m_ring;
        return Falloff(q * q + z * z, m_R * m_R);
    }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override
    {
        const float e = m_ring + m_R;
        box = Wml::AxisAlignedBox3f(-e, e, -e, e, -m_R, m_R);
    }
    void GetSeedPoints(std::vector<Vector3f>& seeds) override { seeds.emplace_back(m_ring, 0.0f, 0.0f); }

private:
    float m_ring, m_R;
};

// A box with a sphere cut out of one corner region: min(box, 1 - sphere) on linear distance
// fields, so the crease where the sphere meets the box faces is sharp.
class BoxMinusSphereField : public vrkimplicit::ScalarField {
public:
    Vector3f boxMin{-0.503f, -0.497f, -0.491f}, boxMax{0.489f, 0.507f, 0.493f};
    Vector3f centre{0.489f, 0.507f, 0.493f};  // the cut is centred on a box corner
    float radius = 0.61f;

    float Value(float x, float y, float z) override
    {
        float g[3];
        return Eval(Vector3f(x, y, z), g);
    }
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value) override
    {
        float g[3];
        const float v = Eval(Vector3f(x, y, z), g);
        gx = g[0];
        gy = g[1];
        gz = g[2];
        if (value) *value = v;
    }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override
    {
        box = Wml::AxisAlignedBox3f(boxMin, boxMax);
        box.Expand(0.25f);
    }
    void GetSeedPoints(std::vector<Vector3f>& seeds) override { seeds.emplace_back(-0.3f, -0.3f, -0.3f); }

    // Distance from p to the crease (the sphere's circles on the three box faces at the corner).
    float CreaseDistance(const Vector3f& p) const
    {
        float best = 1e9f;
        for (int a = 0; a < 3; ++a) {
            // Circle on the face x_a = boxMax[a], centred at the projection of the centre.
            const float planeOffset = boxMax[a] - centre[a];
            const float r = std::sqrt(radius * radius - planeOffset * planeOffset);
            Vector3f d = p - centre;
            const float h = p[a] - boxMax[a];
            d[a] = 0.0f;
            const float radial = d.Length() - r;
            best = std::min(best, std::sqrt(radial * radial + h * h));
        }
        return best;
    }

private:
    static constexpr float kSlope = 1.0f;
    float Eval(const Vector3f& p, float g[3]) const
    {
        // Box: 0.5 + slope * (distance inside the nearest face), clamped.
        int face = 0;
        float inside = 1e9f;
        float sign = 1.0f;
        for (int a = 0; a < 3; ++a) {
            const float dlo = p[a] - boxMin[a], dhi = boxMax[a] - p[a];
            if (dlo < inside) { inside = dlo; face = a; sign = 1.0f; }
            if (dhi < inside) { inside = dhi; face = a; sign = -1.0f; }
        }
        const float box = 0.5f + kSlope * inside;
        Vector3f d = p - centre;
        const float len = d.Length();
        const float sphere = 0.5f + kSlope * (radius - len);
        const float cut = 1.0f - sphere;
        float v;
        if (box <= cut) {
            v = box;
            g[0] = g[1] = g[2] = 0.0f;
            g[face] = kSlope * sign;
        } else {
            v = cut;
            for (int a = 0; a < 3; ++a) g[a] = len > 0.0f ? kSlope * d[a] / len : 0.0f;
        }
        if (v <= 0.0f || v >= 1.0f) g[0] = g[1] = g[2] = 0.0f;
        return std::clamp(v, 0.0f, 1.0f);
    }
};

// A slab |z - z0| < thickness / 2 over a square, with one seed inside it.
class ThinSlabField : public vrkimplicit::ScalarField {
public:
    ThinSlabField(float z0, float thickness) : m_z0(z0), m_half(0.5f * thickness) {}
    float Value(float x, float y, float z) override
    {
        const float side = 0.3f - std::max(std::abs(x), std::abs(y));
        const float slab = m_half - std::abs(z - m_z0);
        const float d = std::min(side, slab);
        return std::clamp(0.5f + 4.0f * d, 0.0f, 1.0f);
    }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override { box = Wml::AxisAlignedBox3f(-0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f); }
    void GetSeedPoints(std::vector<Vector3f>& seeds) override { seeds.emplace_back(0.01f, 0.02f, m_z0); }

private:
    float m_z0, m_half;
};

// Trilinear interpolation of random values on the lattice of spacing h over [0, n h]^3, zero
// on and outside the border: every cube configuration and ambiguous face occurs.
class RandomLatticeField : public vrkimplicit::ScalarField {
public:
    RandomLatticeField(int n, float h, std::uint32_t seed) : m_n(n), m_h(h), m_values(std::size_t(n + 1) * (n + 1) * (n + 1))
    {
        std::uint32_t s = seed;
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            s = s * 1664525u + 1013904223u;
            m_values[i] = float(s >> 8) / float(1u << 24);
        }
        for (int k = 0; k <= n; ++k)
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i)
                    if (i == 0 || j == 0 || k == 0 || i == n || j == n || k == n) At(i, j, k) = 0.0f;
    }
    float Value(float x, float y, float z) override
    {
        const float u[3] = {x / m_h, y / m_h, z / m_h};
        int c[3];
        float f[3];
        for (int a = 0; a < 3; ++a) {
            if (!(u[a] >= 0.0f && u[a] <= float(m_n))) return 0.0f;
            c[a] = std::min(int(std::floor(u[a])), m_n - 1);
            f[a] = u[a] - float(c[a]);
        }
        float v = 0.0f;
        for (int q = 0; q < 8; ++q) {
            const int dx = q & 1, dy = (q >> 1) & 1, dz = (q >> 2) & 1;
            const float w = (dx ? f[0] : 1 - f[0]) * (dy ? f[1] : 1 - f[1]) * (dz ? f[2] : 1 - f[2]);
            v += w * At(c[0] + dx, c[1] + dy, c[2] + dz);
        }
        return v;
    }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override
    {
        box = Wml::AxisAlignedBox3f(0.0f, m_n * m_h, 0.0f, m_n * m_h, 0.0f, m_n * m_h);
    }
    void GetSeedPoints(std::vector<Vector3f>&) override {}
    // New random values at the interior lattice nodes in [lo, hi]^3; returns the box where the
    // field changed.
    Wml::AxisAlignedBox3f Perturb(const int lo[3], const int hi[3], std::uint32_t seed)
    {
        std::uint32_t s = seed;
        for (int k = std::max(lo[2], 1); k <= std::min(hi[2], m_n - 1); ++k)
            for (int j = std::max(lo[1], 1); j <= std::min(hi[1], m_n - 1); ++j)
                for (int i = std::max(lo[0], 1); i <= std::min(hi[0], m_n - 1); ++i) {
                    s = s * 1664525u + 1013904223u;
                    At(i, j, k) = float(s >> 8) / float(1u << 24);
                }
        return Wml::AxisAlignedBox3f((lo[0] - 1) * m_h, (hi[0] + 1) * m_h, (lo[1] - 1) * m_h, (hi[1] + 1) * m_h,
                                     (lo[2] - 1) * m_h, (hi[2] + 1) * m_h);
    }

private:
    float& At(int i, int j, int k) { return m_values[(std::size_t(k) * (m_n + 1) + j) * (m_n + 1) + i]; }
    int m_n;
    float m_h;
    std::vector<float> m_values;
};

}  // namespace meshtest
