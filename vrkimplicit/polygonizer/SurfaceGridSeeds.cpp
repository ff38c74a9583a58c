// Where the walk starts: seed points (walked to the surface along +x, or snapped onto a corner
// when the feature there is thinner than a cell) and a coarse scan for surfaces without seeds.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/polygonizer/SurfaceGrid.h"
#include "vrkimplicit/polygonizer/SurfaceGridStore.h"

namespace vrkimplicit {
namespace polygonizer {

void SurfaceGrid::UseSeeds(const std::vector<Wml::Vector3f>& seeds, const CellBox& cells, std::vector<Cell>& start)
{
    if (seeds.empty() || cells.Empty()) return;
    const float iso = m_options.isoValue;
    std::vector<float> seedValues(seeds.size());
    m_field->ValueBatch(seeds.data(), seedValues.data(), seeds.size());
    m_counts.values += seeds.size();

    struct Candidate {
        Wml::Vector3f position;
        float value;
    };
    std::unordered_map<std::uint64_t, Candidate> snaps;
    for (std::size_t s = 0; s < seeds.size(); ++s) {
        const Wml::Vector3f& p = seeds[s];
        if (!(seedValues[s] > iso)) continue;
        int c[3], n[3];
        bool ok = true;
        for (int a = 0; a < 3; ++a) {
            const float x = p[a] / m_h;
            if (!std::isfinite(x) || std::abs(x) > float(gridindex::kKeyOffset - 4)) ok = false;
            else {
                c[a] = int(std::floor(x));
                n[a] = int(std::lround(x));
            }
        }
        if (!ok || !cells.Contains(c[0], c[1], c[2]) || !m_domain.Contains(c[0], c[1], c[2])) continue;
        const Cell cell{c[0], c[1], c[2]};
        for (int q = 0; q < 8; ++q) RequestCorner(CornerOf(cell, q));
        EvaluatePending();
        int inside = -1;
        for (int q = 0; q < 8 && inside < 0; ++q)
            if (RawValue(CornerOf(cell, q)) > iso) inside = q;
        if (inside < 0) {
            // Thinner than a cell here: let the nearest corner stand at the seed.
            const bool interior = n[0] > cells.lo[0] && n[0] < cells.hi[0] && n[1] > cells.lo[1] &&
                                  n[1] < cells.hi[1] && n[2] > cells.lo[2] && n[2] < cells.hi[2];
            if (!interior) continue;
            const std::uint64_t key = Key(n[0], n[1], n[2]);
            auto it = snaps.find(key);
            if (it == snaps.end() || seedValues[s] > it->second.value ||
                (seedValues[s] == it->second.value && p < it->second.position))
                snaps[key] = Candidate{p, seedValues[s]};
            continue;
        }
        // Walk along +x from an inside corner to the first outside one.
        const Cell from = CornerOf(cell, inside);
        int x = from.i;
        bool found = false;
        while (!found && x < m_domain.hi[0]) {
            const int end = std::min(x + 8, m_domain.hi[0]);
            for (int xx = x + 1; xx <= end; ++xx) RequestCorner(Cell{xx, from.j, from.k});
            EvaluatePending();
            for (int xx = x + 1; xx <= end && !found; ++xx) {
                if (!(LatticeValue(Cell{xx, from.j, from.k}) > iso)) {
                    for (int dy = -1; dy <= 0; ++dy)
                        for (int dz = -1; dz <= 0; ++dz)
                            PushCell(Cell{xx - 1, from.j + dy, from.k + dz}, cells.Intersection(m_domain), start);
                    found = true;
                }
            }
            x = end;
        }
    }
    for (const auto& [key, cand] : snaps) {
        const Cell corner = Unkey(key);
        RequestCorner(corner);
        EvaluatePending();
        float* v = ValuePtr(corner);
        m_store.snaps[key] = Snap{cand.position, *v};
        *v = cand.value;
        if (m_update.running) MarkChanged(BrickOf(corner, false), Local(corner));
        // The eight cells around the corner.
        const Cell below{corner.i - 1, corner.j - 1, corner.k - 1};
        for (int q = 0; q < 8; ++q) PushCell(CornerOf(below, 7 - q), cells.Intersection(m_domain), start);
    }
}

void SurfaceGrid::ScanCoarse(const CellBox& region, int stride, std::vector<Cell>& start)
{
    const CellBox cells = region.Intersection(m_domain);
    if (cells.Empty() || stride < 1) return;
    const float iso = m_options.isoValue;
    // Every coarse edge that meets the region, as long as its corners lie in the domain: a
    // region scan then finds exactly what a scan of the whole domain finds inside the region.
    int lo[3], n[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::max(gridindex::FloorDiv(cells.lo[a], stride), gridindex::CeilDiv(m_domain.lo[a], stride));
        const int hi = std::min(gridindex::CeilDiv(cells.hi[a], stride), gridindex::FloorDiv(m_domain.hi[a], stride));
        n[a] = hi - lo[a] + 1;
        if (n[a] < 1) return;
    }
    // The coarse lattice is small (about 25 points a side): all of it is evaluated at once, in
    // parallel, and then scanned slab by slab.
    const std::size_t slab = std::size_t(n[0]) * n[1];
    std::vector<Wml::Vector3f> points(slab * std::size_t(n[2]));
    for (int kz = 0; kz < n[2]; ++kz)
        for (int jy = 0; jy < n[1]; ++jy)
            for (int ix = 0; ix < n[0]; ++ix)
                points[std::size_t(kz) * slab + std::size_t(jy) * n[0] + ix] =
                    LatticePoint(Cell{(lo[0] + ix) * stride, (lo[1] + jy) * stride, (lo[2] + kz) * stride});
    std::vector<float> values(points.size());
    EvaluatePoints(points.data(), values.data(), points.size());
    struct CoarseEdge {
        int i, j, k, axis;
    };
    std::vector<CoarseEdge> crossing;
    auto inside = [iso](float v) { return v > iso; };
    for (int kz = 0; kz < n[2]; ++kz) {
        const int k = (lo[2] + kz) * stride;
        const float* cur = &values[std::size_t(kz) * slab];
        const float* prev = kz > 0 ? cur - slab : nullptr;
        crossing.clear();
        for (int jy = 0; jy < n[1]; ++jy) {
            for (int ix = 0; ix < n[0]; ++ix) {
                const std::size_t s = std::size_t(jy) * n[0] + ix;
                const int i = (lo[0] + ix) * stride, j = (lo[1] + jy) * stride;
                if (ix + 1 < n[0] && inside(cur[s]) != inside(cur[s + 1])) crossing.push_back({i, j, k, 0});
                if (jy + 1 < n[1] && inside(cur[s]) != inside(cur[s + n[0]])) crossing.push_back({i, j, k, 1});
                if (kz > 0 && inside(cur[s]) != inside(prev[s])) crossing.push_back({i, j, k - stride, 2});
            }
        }
        // Fine corners along the crossing coarse edges, all in one batch.
        for (const CoarseEdge& e : crossing) {
            int c[3] = {e.i, e.j, e.k};
            for (int step = 0; step <= stride; ++step) {
                RequestCorner(Cell{c[0], c[1], c[2]});
                ++c[e.axis];
            }
        }
        EvaluatePending();
        for (const CoarseEdge& e : crossing) {
            int c[3] = {e.i, e.j, e.k};
            for (int step = 0; step < stride; ++step) {
                int d[3] = {c[0], c[1], c[2]};
                ++d[e.axis];
                if (inside(LatticeValue(Cell{c[0], c[1], c[2]})) != inside(LatticeValue(Cell{d[0], d[1], d[2]})) &&
                    EdgeOpen(Cell{c[0], c[1], c[2]}, e.axis)) {
                    const int u = (e.axis + 1) % 3, v = (e.axis + 2) % 3;
                    for (int du = -1; du <= 0; ++du) {
                        for (int dv = -1; dv <= 0; ++dv) {
                            int q[3] = {c[0], c[1], c[2]};
                            q[u] += du;
                            q[v] += dv;
                            PushCell(Cell{q[0], q[1], q[2]}, cells, start);
                        }
                    }
                }
                c[e.axis] = d[e.axis];
            }
        }
    }
}

}  // namespace polygonizer
}  // namespace vrkimplicit
