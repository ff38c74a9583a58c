/*
 * Computes texture coordinates for a triangle mesh with an open boundary. A shared topology pass
 * finds boundary vertices (ends of edges used by a single triangle) and each vertex's neighbours.
 * ParameterizeDesbrunFreeBoundary pins two far-apart boundary vertices and solves a least-squares
 * conformal system for the rest, keeping the current map's orientation.
 * ParameterizeAuthalicFromDBFreeBoundary runs that first, then holds its boundary fixed and
 * re-solves interior vertices with authalic weights, restoring the input coordinates if its own
 * solve fails. Both end by pulling vertices of flipped triangles toward their neighbours' mean,
 * and CountFlippedTriangles counts triangles against the map's overall orientation.
 */
#include "vrkimplicit/surfacepatch/MeshParameterization.h"

#include <Eigen/Sparse>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "vrkimplicit/mesh/TriangleMesh.h"

namespace vrkimplicit {

using Wml::Vector2f;
using Wml::Vector3f;

namespace {

// boundary is 1 for vertices on an edge used by exactly one triangle; neighbours lists are sorted
// and unique; boundaryVertices holds the boundary vertices in ascending order.
struct Topology {
    std::vector<std::uint8_t> boundary;               // per vertex
    std::vector<std::vector<unsigned>> neighbours;    // per vertex
    std::vector<unsigned> boundaryVertices;
};

Topology BuildTopology(const TriangleMesh& mesh)
{
    Topology top;
    const unsigned n = mesh.GetNumVertices(), tcount = mesh.GetNumTriangles();
    top.boundary.assign(n, 0);
    top.neighbours.assign(n, {});
    // Each edge is keyed by its sorted vertex pair packed as (min << 32) | max, so sorting brings
    // the copies of one edge together; edge (7, 3) gets key (3 << 32) | 7. An edge used by three
    // triangles is not boundary.
    std::vector<std::pair<std::uint64_t, int>> edges;
    for (unsigned t = 0; t < tcount; ++t) {
        unsigned v[3];
        mesh.GetTriangle(t, v[0], v[1], v[2]);
        for (int e = 0; e < 3; ++e) {
            const std::uint64_t a = std::min(v[e], v[(e + 1) % 3]), b = std::max(v[e], v[(e + 1) % 3]);
            edges.emplace_back((a << 32) | b, 0);
            // Neighbours are pushed both ways for each edge and deduplicated after the loop.
            top.neighbours[v[e]].push_back(v[(e + 1) % 3]);
            top.neighbours[v[(e + 1) % 3]].push_back(v[e]);
        }
    }
    std::sort(edges.begin(), edges.end());
    for (std::size_t k = 0; k < edges.size();) {
        std::size_t e = k;
        while (e < edges.size() && edges[e].first == edges[k].first) ++e;
        if (e - k == 1) {
            top.boundary[unsigned(edges[k].first >> 32)] = 1;
            top.boundary[unsigned(edges[k].first & 0xFFFFFFFFu)] = 1;
        }
        k = e;
    }
    for (auto& nb : top.neighbours) {
        std::sort(nb.begin(), nb.end());
        nb.erase(std::unique(nb.begin(), nb.end()), nb.end());
    }
    for (unsigned i = 0; i < n; ++i)
        if (top.boundary[i]) top.boundaryVertices.push_back(i);
    return top;
}

Vector3f Position(const TriangleMesh& m, unsigned i)
{
    Vector3f p;
    m.GetVertex(i, p);
    return p;
}

Vector2f Tex(const TriangleMesh& m, unsigned i)
{
    float u, v;
    m.GetTextureCoords(i, u, v);
    return Vector2f(u, v);
}

// Half the 2D cross product: positive when a, b, c turn counter-clockwise in uv.
float UVArea(const Vector2f& a, const Vector2f& b, const Vector2f& c) { return 0.5f * (b - a).Kross(c - a); }

bool AllFinite(const Eigen::VectorXd& x)
{
    for (Eigen::Index i = 0; i < x.size(); ++i)
        if (!std::isfinite(x[i])) return false;
    return true;
}

// Moves the free vertices of flipped triangles to the mean of their neighbours.
void RepairFlips(TriangleMesh& mesh, const Topology& top, int passes, float sign)
{
    const unsigned tcount = mesh.GetNumTriangles();
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<unsigned> move;
        for (unsigned t = 0; t < tcount; ++t) {
            unsigned v[3];
            mesh.GetTriangle(t, v[0], v[1], v[2]);
            // A triangle whose signed area times sign is zero or negative counts as flipped; its
            // vertices off the boundary are queued, possibly more than once.
            if (sign * UVArea(Tex(mesh, v[0]), Tex(mesh, v[1]), Tex(mesh, v[2])) > 0.0f) continue;
            for (unsigned k : v)
                if (!top.boundary[k]) move.push_back(k);
        }
        if (move.empty()) return;
        // Moves apply one at a time, so a later vertex averages neighbours already moved in this
        // pass. Passes stop early once nothing is flipped.
        for (unsigned k : move) {
            Vector2f sum(0.0f, 0.0f);
            for (unsigned j : top.neighbours[k]) sum += Tex(mesh, j);
            if (!top.neighbours[k].empty()) sum /= float(top.neighbours[k].size());
            mesh.SetTextureCoords(k, sum[0], sum[1]);
        }
    }
}

}  // namespace

bool MeshParameterization::ParameterizeDesbrunFreeBoundary(TriangleMesh& mesh, float scale, const Vector2f& centre,
                                                           bool keepPivot, const Vector2f& pivot, int repairPasses)
{
    const unsigned n = mesh.GetNumVertices(), tcount = mesh.GetNumTriangles();
    // A closed mesh has no boundary vertices and is rejected just below.
    if (n < 3 || tcount == 0 || !std::isfinite(scale)) return false;
    const Topology top = BuildTopology(mesh);
    if (top.boundaryVertices.size() < 2) return false;
    // Pins: two boundary vertices far apart (the farthest from the farthest from the first).
    auto farthestFrom = [&](unsigned from) {
        unsigned best = from;
        float bestD = -1.0f;
        for (unsigned b : top.boundaryVertices) {
            const float d = (Position(mesh, b) - Position(mesh, from)).SquaredLength();
            if (d > bestD) {
                bestD = d;
                best = b;
            }
        }
        return best;
    };
    const unsigned pinA = farthestFrom(top.boundaryVertices.front()), pinB = farthestFrom(pinA);
    // Equal pins mean the whole boundary sits at one point.
    if (pinA == pinB) return false;
    // A mirrored current map (a flipped frame) stays mirrored: solve for (u, -v) and flip back.
    double current = 0.0;
    for (unsigned t = 0; t < tcount; ++t) {
        unsigned v[3];
        mesh.GetTriangle(t, v[0], v[1], v[2]);
        current += UVArea(Tex(mesh, v[0]), Tex(mesh, v[1]), Tex(mesh, v[2]));
    }
    const float sign = current < 0.0 ? -1.0f : 1.0f;
    Vector2f uvA = Tex(mesh, pinA), uvB = Tex(mesh, pinB);
    uvA[1] *= sign;
    uvB[1] *= sign;
    // When both pins share a uv, for example with no previous map, they are placed at (0, 0) and
    // (d, 0), d their 3D distance.
    if (!((uvB - uvA).Length() > 1e-9f)) {
        uvA = Vector2f(0.0f, 0.0f);
        uvB = Vector2f((Position(mesh, pinB) - Position(mesh, pinA)).Length(), 0.0f);
    }

    // Least-squares conformal energy: per triangle, in its own plane (counter-clockwise about
    // its normal), sum_j W_j (u_j + i v_j) = 0 with W_j = z_{j+2} - z_{j+1}, weighted 1/sqrt(2A).
    std::vector<int> column(n, -1);
    // Free vertices are numbered 0 to free - 1; free vertex c has u in column c and v in column
    // free + c, and pins keep -1.
    int free = 0;
    for (unsigned i = 0; i < n; ++i)
        if (i != pinA && i != pinB) column[i] = free++;
    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(std::size_t(tcount) * 12);
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(2 * Eigen::Index(tcount));
    for (unsigned t = 0; t < tcount; ++t) {
        unsigned v[3];
        mesh.GetTriangle(t, v[0], v[1], v[2]);
        const Vector3f p0 = Position(mesh, v[0]), e1 = Position(mesh, v[1]) - p0, e2 = Position(mesh, v[2]) - p0;
        const float l1 = e1.Length();
        const Vector3f nrm = e1.Cross(e2);
        const double twiceArea = nrm.Length();
        // Degenerate triangles add nothing and leave their two rows zero.
        if (!(l1 > 0.0f) || !(twiceArea > 1e-20)) continue;
        // Local frame: x along e1, y perpendicular to it in the triangle's plane, so p0 is (0, 0)
        // and p1 is (l1, 0).
        const Vector3f xAxis = e1 / l1, yAxis = nrm.Cross(xAxis) / nrm.Length();
        const double x[3] = {0.0, l1, xAxis.Dot(e2)}, y[3] = {0.0, 0.0, yAxis.Dot(e2)};
        const double w = 1.0 / std::sqrt(twiceArea);
        for (int j = 0; j < 3; ++j) {
            // Corners (0,0,0), (2,0,0), (0,2,0) give x {0, 2, 0}, y {0, 0, 2}, twiceArea 4 and w
            // 0.5, so (a, b) is (-1, 1), (0, -1) and (1, 0) for j = 0, 1, 2.
            const double a = (x[(j + 2) % 3] - x[(j + 1) % 3]) * w, b = (y[(j + 2) % 3] - y[(j + 1) % 3]) * w;
            const Eigen::Index re = 2 * Eigen::Index(t), im = re + 1;
            // Real: a u - b v; imaginary: b u + a v.
            if (column[v[j]] >= 0) {
                const Eigen::Index cu = column[v[j]], cv = free + column[v[j]];
                entries.emplace_back(re, cu, a);
                entries.emplace_back(re, cv, -b);
                entries.emplace_back(im, cu, b);
                entries.emplace_back(im, cv, a);
            } else {
                // A pinned vertex is known, so its terms move to the right-hand side with their
                // sign flipped.
                const Vector2f& pin = v[j] == pinA ? uvA : uvB;
                rhs[re] -= a * pin[0] - b * pin[1];
                rhs[im] -= b * pin[0] + a * pin[1];
            }
        }
    }
    Eigen::SparseMatrix<double> A(2 * Eigen::Index(tcount), 2 * Eigen::Index(free));
    A.setFromTriplets(entries.begin(), entries.end());
    // The least-squares solution comes from the normal equations A^T A x = A^T rhs, factored as
    // sparse LDL^T.
    const Eigen::SparseMatrix<double> AtA = A.transpose() * A;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(AtA);
    if (solver.info() != Eigen::Success) return false;
    const Eigen::VectorXd x = solver.solve(A.transpose() * rhs);
    if (solver.info() != Eigen::Success || !AllFinite(x)) return false;

    std::vector<Vector2f> uv(n);
    for (unsigned i = 0; i < n; ++i)
        uv[i] = column[i] < 0 ? (i == pinA ? uvA : uvB) : Vector2f(float(x[column[i]]), float(x[free + column[i]]));
    // Undoing the mirroring also returns the pins to their own uv.
    for (Vector2f& t : uv) t[1] *= sign;
    // The map is translated so the vertex whose current coordinates lie nearest pivot keeps them;
    // Tex still reads the old map here because nothing is written until the loop below.
    if (keepPivot) {
        unsigned nearest = 0;
        float best = -1.0f;
        for (unsigned i = 0; i < n; ++i) {
            const float d = (Tex(mesh, i) - pivot).SquaredLength();
            if (best < 0.0f || d < best) {
                best = d;
                nearest = i;
            }
        }
        const Vector2f shift = Tex(mesh, nearest) - uv[nearest];
        for (Vector2f& t : uv) t += shift;
    }
    for (unsigned i = 0; i < n; ++i) {
        // Scaling about centre follows the pivot shift, so the pivot vertex moves unless it sits
        // at centre or scale is 1.
        const Vector2f t = centre + (uv[i] - centre) * scale;
        mesh.SetTextureCoords(i, t[0], t[1]);
    }
    RepairFlips(mesh, top, repairPasses, sign);
    return true;
}

// Starts from the conformal map with scale 1 and the vertex nearest (0.5, 0.5) held in place, then
// keeps that boundary and re-solves the interior. If the conformal step fails the mesh is
// untouched, since that method writes nothing before succeeding; a later failure restores the
// saved coordinates.
bool MeshParameterization::ParameterizeAuthalicFromDBFreeBoundary(TriangleMesh& mesh)
{
    const unsigned n = mesh.GetNumVertices(), tcount = mesh.GetNumTriangles();
    std::vector<Vector2f> before(n);
    for (unsigned i = 0; i < n; ++i) before[i] = Tex(mesh, i);
    auto restore = [&] {
        for (unsigned i = 0; i < n; ++i) mesh.SetTextureCoords(i, before[i][0], before[i][1]);
        return false;
    };
    if (!ParameterizeDesbrunFreeBoundary(mesh, 1.0f, Vector2f(0.5f, 0.5f), true, Vector2f(0.5f, 0.5f), 10)) return false;
    const Topology top = BuildTopology(mesh);
    std::vector<int> row(n, -1);
    int interior = 0;
    for (unsigned i = 0; i < n; ++i)
        if (!top.boundary[i]) row[i] = interior++;
    // With no interior vertex the conformal map is the result.
    if (interior == 0) return true;
    // Orientation of the conformal map, used by the flip repair at the end.
    double current = 0.0;
    for (unsigned t = 0; t < tcount; ++t) {
        unsigned v[3];
        mesh.GetTriangle(t, v[0], v[1], v[2]);
        current += UVArea(Tex(mesh, v[0]), Tex(mesh, v[1]), Tex(mesh, v[2]));
    }

    // Authalic (chi) weights of edge (i, j): (cot g + cot d) / |x_i - x_j|^2, g and d the angles
    // at x_j in the two triangles on the edge. Kept positive so every interior vertex is a
    // convex combination of its neighbours.
    std::vector<std::vector<std::pair<unsigned, double>>> weights(n);
    for (unsigned t = 0; t < tcount; ++t) {
        unsigned v[3];
        mesh.GetTriangle(t, v[0], v[1], v[2]);
        for (int k = 0; k < 3; ++k) {
            const unsigned i = v[k], j = v[(k + 1) % 3], o = v[(k + 2) % 3];
            const Vector3f xi = Position(mesh, i), xj = Position(mesh, j), xo = Position(mesh, o);
            // Angle at x_j between x_i and x_o, for edge (i, j); and at x_i for edge (j, i).
            auto cotAt = [](const Vector3f& apex, const Vector3f& a, const Vector3f& b) {
                const Vector3f u = a - apex, w = b - apex;
                const double s = u.Cross(w).Length();
                return s > 1e-20 ? double(u.Dot(w)) / s : 0.0;
            };
            const double len2 = (xi - xj).SquaredLength();
            if (!(len2 > 0.0)) continue;
            // Each triangle adds one term per direction of each edge; the merge below sums the
            // terms from the two triangles that share the edge.
            weights[i].emplace_back(j, cotAt(xj, xi, xo) / len2);
            weights[j].emplace_back(i, cotAt(xi, xj, xo) / len2);
        }
    }
    double mean = 0.0;
    std::size_t count = 0;
    for (auto& w : weights) {
        std::sort(w.begin(), w.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<unsigned, double>> merged;
        for (const auto& e : w) {
            if (!merged.empty() && merged.back().first == e.first) merged.back().second += e.second;
            else merged.push_back(e);
        }
        w = std::move(merged);
        for (const auto& e : w)
            if (e.second > 0.0) {
                mean += e.second;
                ++count;
            }
    }
    // Weights below a thousandth of the mean positive weight are raised to it; a mean of 2 gives a
    // floor of 0.002. Degenerate angles give cot 0 and so also end at the floor.
    const double floor = count ? 1e-3 * mean / double(count) : 1e-3;
    std::vector<Eigen::Triplet<double>> entries;
    Eigen::MatrixXd rhs = Eigen::MatrixXd::Zero(interior, 2);
    // Each interior row reads diag * x_i - sum of interior w * x_j = sum of boundary w * uv_j,
    // making x_i the weighted mean of its neighbours; u and v share the matrix as two right-hand
    // columns.
    for (unsigned i = 0; i < n; ++i) {
        if (row[i] < 0) continue;
        double diag = 0.0;
        for (const auto& [j, wRaw] : weights[i]) {
            const double w = std::max(wRaw, floor);
            diag += w;
            if (row[j] >= 0) entries.emplace_back(row[i], row[j], -w);
            else {
                const Vector2f b = Tex(mesh, j);
                rhs(row[i], 0) += w * b[0];
                rhs(row[i], 1) += w * b[1];
            }
        }
        // A vertex with no weights gets diagonal 1 and a zero right side, so it lands at (0, 0).
        entries.emplace_back(row[i], row[i], diag > 0.0 ? diag : 1.0);
    }
    Eigen::SparseMatrix<double> L(interior, interior);
    L.setFromTriplets(entries.begin(), entries.end());
    // The weights of (i, j) and (j, i) use angles at different vertices, so L is generally not
    // symmetric and LU is used.
    Eigen::SparseLU<Eigen::SparseMatrix<double>> solver;
    solver.analyzePattern(L);
    solver.factorize(L);
    // A failure here also undoes the conformal map, returning the mesh to its input coordinates.
    if (solver.info() != Eigen::Success) return restore();
    const Eigen::MatrixXd x = solver.solve(rhs);
    if (solver.info() != Eigen::Success || !x.allFinite()) return restore();
    for (unsigned i = 0; i < n; ++i)
        if (row[i] >= 0) mesh.SetTextureCoords(i, float(x(row[i], 0)), float(x(row[i], 1)));
    RepairFlips(mesh, top, 10, current < 0.0 ? -1.0f : 1.0f);
    return true;
}

int MeshParameterization::CountFlippedTriangles(const TriangleMesh& mesh)
{
    const unsigned tcount = mesh.GetNumTriangles();
    double total = 0.0;
    std::vector<float> areas(tcount);
    for (unsigned t = 0; t < tcount; ++t) {
        unsigned a, b, c;
        mesh.GetTriangle(t, a, b, c);
        areas[t] = UVArea(Tex(mesh, a), Tex(mesh, b), Tex(mesh, c));
        total += areas[t];
    }
    // A zero total counts as positive orientation.
    const float sign = total >= 0.0 ? 1.0f : -1.0f;
    int flipped = 0;
    // Zero-area and NaN areas count as flipped, since neither passes the strict test.
    for (float a : areas)
        if (!(sign * a > 0.0f)) ++flipped;
    return flipped;
}

}  // namespace vrkimplicit
