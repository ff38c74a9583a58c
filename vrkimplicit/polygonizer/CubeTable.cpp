/*
 * Builds the lookup tables behind the cell triangulation once, on first use. For each of the 256
 * corner configurations it records the crossed edges, mixed faces and ambiguous faces. For each
 * configuration and set of six face decisions it records the closed, oriented loops of crossed
 * edges. Each mixed face contributes one or two directed segments between its crossed edges,
 * AddSegment orients them, and chaining them edge to edge yields the loops. ConfigInfo and Loops
 * only read the finished tables.
 */
#include "vrkimplicit/polygonizer/CubeTable.h"

#include <cstdlib>
#include <vector>

namespace vrkimplicit {
namespace polygonizer {

namespace {
// For axis a, the other two axes in increasing order (u, v).
constexpr int kOtherAxes[3][2] = {{1, 2}, {0, 2}, {0, 1}};

// Low corner of edge e: bits 0 and 1 of e give its offset along u and v. Example: e = 5 lies on
// axis 1 with u = 0, v = 2, so it starts at corner 1 and ends at corner 1 | 2 = 3.
constexpr std::uint8_t EdgeC0(int e)
{
    const int axis = e / 4, u = kOtherAxes[axis][0], v = kOtherAxes[axis][1];
    return static_cast<std::uint8_t>(((e & 1) << u) | (((e >> 1) & 1) << v));
}
}  // namespace

// The end corner is the start plus the unit step along the edge's axis: | 1, | 2 or | 4 for axes
// 0, 1, 2.
const std::uint8_t kEdgeCorner[12][2] = {
    {EdgeC0(0), EdgeC0(0) | 1}, {EdgeC0(1), EdgeC0(1) | 1}, {EdgeC0(2), EdgeC0(2) | 1}, {EdgeC0(3), EdgeC0(3) | 1},
    {EdgeC0(4), EdgeC0(4) | 2}, {EdgeC0(5), EdgeC0(5) | 2}, {EdgeC0(6), EdgeC0(6) | 2}, {EdgeC0(7), EdgeC0(7) | 2},
    {EdgeC0(8), EdgeC0(8) | 4}, {EdgeC0(9), EdgeC0(9) | 4}, {EdgeC0(10), EdgeC0(10) | 4}, {EdgeC0(11), EdgeC0(11) | 4},
};

// The side bit is fixed, then the corners vary over u, v and both. Example: face 3 (axis 1, high
// side) gives corners 2, 3, 6, 7.
#define VRK_FACE(axis, side)                                                                                  \
    {                                                                                                         \
        static_cast<std::uint8_t>((side) << (axis)),                                                          \
            static_cast<std::uint8_t>(((side) << (axis)) | (1 << kOtherAxes[axis][0])),                       \
            static_cast<std::uint8_t>(((side) << (axis)) | (1 << kOtherAxes[axis][1])),                       \
            static_cast<std::uint8_t>(((side) << (axis)) | (1 << kOtherAxes[axis][0]) | (1 << kOtherAxes[axis][1])) \
    }
const std::uint8_t kFaceCorner[6][4] = {VRK_FACE(0, 0), VRK_FACE(0, 1), VRK_FACE(1, 0),
                                        VRK_FACE(1, 1), VRK_FACE(2, 0), VRK_FACE(2, 1)};
#undef VRK_FACE

namespace {

// Loops are indexed by config | decisions << 8, with one decision bit per face, hence 256 * 64
// entries.
struct Tables {
    CubeConfigInfo info[256];
    CubeLoops loops[256 * 64];
    Tables();
};

// Returns the edge joining two corners in either order, or -1 when they share no edge.
int EdgeBetween(int c0, int c1)
{
    for (int e = 0; e < 12; ++e)
        if ((kEdgeCorner[e][0] == c0 && kEdgeCorner[e][1] == c1) || (kEdgeCorner[e][0] == c1 && kEdgeCorner[e][1] == c0))
            return e;
    return -1;
}

// Midpoint of edge e in unit-cube coordinates, used only to orient segments.
void Mid(int e, double p[3])
{
    for (int a = 0; a < 3; ++a)
        p[a] = 0.5 * (((kEdgeCorner[e][0] >> a) & 1) + ((kEdgeCorner[e][1] >> a) & 1));
}

// Orients segment (ea, eb) on face f so that the face's outward normal crossed with the segment
// points away from the inside corners: then every loop runs counter-clockwise seen from outside.
void AddSegment(int f, int ea, int eb, unsigned int config, int next[12])
{
    double A[3], B[3], n[3] = {0, 0, 0};
    Mid(ea, A);
    Mid(eb, B);
    // Outward normal of face f: along axis f / 2, negative on the low side and positive on the
    // high one.
    n[f / 2] = (f % 2) ? 1.0 : -1.0;
    const double d[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const double s[3] = {n[1] * d[2] - n[2] * d[1], n[2] * d[0] - n[0] * d[2], n[0] * d[1] - n[1] * d[0]};
    // The corner nearest the segment decides (the far corner of an ambiguous face may be on the
    // other side of a second segment).
    double best = 1e9, bestDot = 0.0;
    // Corners on the segment's line (|dot| about 0) are skipped; a later corner replaces the
    // current best only when clearly nearer, so ties keep the first.
    int bestCorner = -1;
    for (int k = 0; k < 4; ++k) {
        const int c = kFaceCorner[f][k];
        double dot = 0.0;
        for (int a = 0; a < 3; ++a) dot += s[a] * (((c >> a) & 1) - A[a]);
        if (std::abs(dot) < 1e-9) continue;
        if (std::abs(dot) < best - 1e-9) {
            best = std::abs(dot);
            bestDot = dot;
            bestCorner = c;
        }
    }
    const bool inside = (config >> bestCorner) & 1;
    // An inside corner must lie opposite s (dot < 0) and an outside one on the side of s;
    // otherwise the segment is stored reversed, as eb to ea.
    const bool keep = inside ? (bestDot < 0.0) : (bestDot > 0.0);
    if (keep) next[ea] = eb;
    else next[eb] = ea;
}

// Example: config 1 (only corner 0 inside) crosses edges 0, 4 and 8 and mixes faces 0, 2 and 4. It
// has no ambiguous face, so every decisions value yields one loop of three edges.
Tables::Tables()
{
    for (unsigned int config = 0; config < 256; ++config) {
        CubeConfigInfo& ci = info[config];
        ci = CubeConfigInfo{0, 0, 0};
        for (int e = 0; e < 12; ++e)
            if (((config >> kEdgeCorner[e][0]) & 1) != ((config >> kEdgeCorner[e][1]) & 1)) ci.crossedEdges |= 1u << e;
        for (int f = 0; f < 6; ++f) {
            const int q[4] = {int((config >> kFaceCorner[f][0]) & 1), int((config >> kFaceCorner[f][1]) & 1),
                              int((config >> kFaceCorner[f][2]) & 1), int((config >> kFaceCorner[f][3]) & 1)};
            if (q[0] + q[1] + q[2] + q[3] != 0 && q[0] + q[1] + q[2] + q[3] != 4) ci.mixedFaces |= 1u << f;
            // Ambiguous means opposite diagonals hold opposite sides. Example: config 9 puts
            // corners 0 and 3 inside on face 4.
            if (q[0] == q[3] && q[1] == q[2] && q[0] != q[1]) ci.ambiguousFaces |= 1u << f;
        }
        // All 64 decision values are built, although Loops reads only those whose bits lie on
        // ambiguous faces.
        for (unsigned int decisions = 0; decisions < 64; ++decisions) {
            CubeLoops& L = loops[config | (decisions << 8)];
            L = CubeLoops{};
            int next[12];
            for (int& x : next) x = -1;
            for (int f = 0; f < 6; ++f) {
                if (!((ci.mixedFaces >> f) & 1)) continue;
                const std::uint8_t* q = kFaceCorner[f];
                // Face edges in cyclic order around the face: q0-q1, q1-q3, q3-q2, q2-q0.
                const int cyc[4] = {q[0], q[1], q[3], q[2]};
                // An ambiguous face has two corners on each side. Cutting off the two unjoined
                // ones gives two segments, each between the two face edges meeting at that corner.
                if ((ci.ambiguousFaces >> f) & 1) {
                    const bool joinInside = (decisions >> f) & 1;
                    // Cut off the corners that are not joined: the outside ones when inside joins.
                    for (int k = 0; k < 4; ++k) {
                        const int c = cyc[k];
                        const bool inside = (config >> c) & 1;
                        if (inside == joinInside) continue;
                        AddSegment(f, EdgeBetween(cyc[(k + 3) % 4], c), EdgeBetween(c, cyc[(k + 1) % 4]), config, next);
                    }
                } else {
                    // A mixed face that is not ambiguous changes side exactly twice going round it
                    // (four changes would be the diagonal pattern), so ends[] receives exactly two
                    // edges.
                    int ends[2], n = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int a = cyc[k], b = cyc[(k + 1) % 4];
                        if (((config >> a) & 1) != ((config >> b) & 1)) ends[n++] = EdgeBetween(a, b);
                    }
                    AddSegment(f, ends[0], ends[1], config, next);
                }
            }
            // The walk follows next[] from each crossed edge not yet used, so every crossed edge
            // lands in exactly one loop; loops are stored one after another in edges[], with their
            // lengths in loopSize[].
            bool used[12] = {};
            int count = 0;
            for (int e = 0; e < 12; ++e) {
                if (!((ci.crossedEdges >> e) & 1) || used[e]) continue;
                int size = 0;
                for (int x = e; !used[x]; x = next[x]) {
                    if (next[x] < 0) std::abort();  // a table that does not close its loops is a bug
                    used[x] = true;
                    L.edges[count++] = static_cast<std::uint8_t>(x);
                    ++size;
                }
                L.loopSize[L.numLoops++] = static_cast<std::uint8_t>(size);
            }
        }
    }
}

const Tables& GetTables()
{
    // Built on the first call: C++ runs a function-local static's initializer once, even when
    // several threads reach it together. The tables are never deleted, so they stay valid up to
    // process exit.
    static const Tables* tables = new Tables();
    return *tables;
}

}  // namespace

// config & 255 keeps any argument inside the 256 entries.
const CubeConfigInfo& ConfigInfo(unsigned int config) { return GetTables().info[config & 255]; }

const CubeLoops& Loops(unsigned int config, unsigned int decisions)
{
    const Tables& t = GetTables();
    // Decision bits of faces that are not ambiguous are masked off, so decisions that mean the
    // same thing read the same entry.
    return t.loops[(config & 255) | ((decisions & t.info[config & 255].ambiguousFaces) << 8)];
}

}  // namespace polygonizer
}  // namespace vrkimplicit
