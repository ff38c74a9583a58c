// The polygonizer benchmarks' reference field: f(p) = sum w(|p - c_i|), w(r) = (1 - r^2/R^2)^3,
// centres on the helix (0.6 cos 0.7t, 0.6 sin 0.7t, -0.9 + 0.12t); N = 16 (t = i, R = 0.45) and
// N = 64 (t = 15i/63, R = 0.304). Shared by bench/polygonize and bench/surface.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "vrkimplicit/ScalarField.h"
#include "wml/AxisAlignedBox3.h"

namespace benchfields {

using vrkimplicit::ScalarField;
using Wml::AxisAlignedBox3f;
using Wml::Vector3f;

// The reference field with a bucket grid of cell R, so a point only visits the blobs that can
// reach it (distant blobs cost nothing, as in the BlobTree's bounded children).
class HelixField : public ScalarField {
public:
    // Any n other than 16 takes the 64-blob radius and spacing. With n = 64 and i = 63, t = 15,
    // which is also the last t for n = 16, so both helices end at z = -0.9 + 1.8 = 0.9.
    // BM_SmallInBigBox uses n = 1, which gives one blob at t = 0, centre (0.6, 0, -0.9), with R =
    // 0.304.
    explicit HelixField(int n) : m_R(n == 16 ? 0.45f : 0.304f)
    {
        for (int i = 0; i < n; ++i) {
            const float t = n == 16 ? float(i) : 15.0f * i / 63.0f;
            m_centres.emplace_back(0.6f * std::cos(0.7f * t), 0.6f * std::sin(0.7f * t), -0.9f + 0.12f * t);
        }
        Rebuild();
    }
    // Every move rebuilds the bounds and all buckets, so FieldBounds changes afterwards. The index
    // is not checked.
    void Move(int i, const Vector3f& to)
    {
        m_centres[i] = to;
        Rebuild();
    }
    const Vector3f& Centre(int i) const { return m_centres[i]; }
    float Radius() const { return m_R; }

    float Value(float x, float y, float z) override { return Eval(x, y, z); }
    void ValueBatch(const Vector3f* p, float* out, std::size_t n) override
    {
        for (std::size_t i = 0; i < n; ++i) out[i] = Eval(p[i][0], p[i][1], p[i][2]);
    }
    // Derivative of (1 - r^2/R^2)^3 along x: 3a^2 * (-2dx / R^2) = -6a^2 dx / R^2, which gives s
    // times the offset. Outside the bounds both the gradient and the value are zero.
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value) override
    {
        gx = gy = gz = 0.0f;
        float v = 0.0f;
        const std::vector<int>* bucket = Bucket(x, y, z);
        if (bucket) {
            const float R2 = m_R * m_R;
            for (int b : *bucket) {
                const Vector3f& c = m_centres[b];
                const float dx = x - c[0], dy = y - c[1], dz = z - c[2];
                const float r2 = dx * dx + dy * dy + dz * dz;
                // Both w and its gradient are zero at r = R, so skipping farther blobs leaves the
                // field and gradient continuous.
                if (r2 >= R2) continue;
                const float a = 1.0f - r2 / R2;
                v += a * a * a;
                const float s = -6.0f * a * a / R2;
                gx += s * dx;
                gy += s * dy;
                gz += s * dz;
            }
        }
        if (value) *value = v;
    }
    void FieldBounds(AxisAlignedBox3f& box) override { box = m_bounds; }
    void GetSeedPoints(std::vector<Vector3f>& seeds) override { seeds.insert(seeds.end(), m_centres.begin(), m_centres.end()); }

private:
    void Rebuild()
    {
        m_bounds.MakeEmpty();
        for (const Vector3f& c : m_centres) m_bounds.Union(AxisAlignedBox3f(c, m_R));
        // Cells have side R, with at least one per axis: an extent of 1.2 with R = 0.45 gives
        // ceil(2.67) = 3 cells.
        for (int a = 0; a < 3; ++a) m_dims[a] = std::max(1, int(std::ceil((m_bounds.Max[a] - m_bounds.Min[a]) / m_R)));
        m_buckets.assign(std::size_t(m_dims[0]) * m_dims[1] * m_dims[2], {});
        for (int b = 0; b < int(m_centres.size()); ++b) {
            int lo[3], hi[3];
            for (int a = 0; a < 3; ++a) {
                // Each blob is listed in every cell overlapped by the cube of half-side R around
                // its centre, so a point's own cell lists every blob that can reach it.
                lo[a] = std::clamp(int((m_centres[b][a] - m_R - m_bounds.Min[a]) / m_R), 0, m_dims[a] - 1);
                hi[a] = std::clamp(int((m_centres[b][a] + m_R - m_bounds.Min[a]) / m_R), 0, m_dims[a] - 1);
            }
            for (int k = lo[2]; k <= hi[2]; ++k)
                for (int j = lo[1]; j <= hi[1]; ++j)
                    for (int i = lo[0]; i <= hi[0]; ++i) m_buckets[(std::size_t(k) * m_dims[1] + j) * m_dims[0] + i].push_back(b);
        }
    }
    const std::vector<int>* Bucket(float x, float y, float z) const
    {
        const float p[3] = {x, y, z};
        int c[3];
        for (int a = 0; a < 3; ++a) {
            // The negated test also rejects NaN coordinates. A point exactly on the Max face is
            // clamped into the last cell by the min below.
            if (!(p[a] >= m_bounds.Min[a] && p[a] <= m_bounds.Max[a])) return nullptr;
            c[a] = std::min(int((p[a] - m_bounds.Min[a]) / m_R), m_dims[a] - 1);
        }
        return &m_buckets[(std::size_t(c[2]) * m_dims[1] + c[1]) * m_dims[0] + c[0]];
    }
    float Eval(float x, float y, float z) const
    {
        const std::vector<int>* bucket = Bucket(x, y, z);
        if (!bucket) return 0.0f;
        float v = 0.0f;
        const float R2 = m_R * m_R;
        for (int b : *bucket) {
            const Vector3f& c = m_centres[b];
            const float dx = x - c[0], dy = y - c[1], dz = z - c[2];
            const float r2 = dx * dx + dy * dy + dz * dz;
            if (r2 < R2) {
                const float a = 1.0f - r2 / R2;
                v += a * a * a;
            }
        }
        return v;
    }

    std::vector<Vector3f> m_centres;
    float m_R;
    AxisAlignedBox3f m_bounds;
    // Overwritten by Rebuild, which the constructor always calls.
    int m_dims[3] = {1, 1, 1};
    std::vector<std::vector<int>> m_buckets;
};

}  // namespace benchfields
