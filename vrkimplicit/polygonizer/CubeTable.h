// Cell triangulation of the polygonizers: marching cubes whose ambiguous faces are resolved by
// the asymptotic decider on that face's four corner values alone. Both cells sharing a face see
// the same four values and make the same choice, so the surface is closed and manifold across
// cells. Inside a cell the crossing points form closed loops (one polygon per sheet); the
// interior ambiguity of a cube is not resolved further, which keeps every loop a disc and the
// mesh manifold. Loops are ordered counter-clockwise seen from outside (low field values).
//
// Conventions: corner c has offset (c & 1, (c >> 1) & 1, (c >> 2) & 1); edge e runs along axis
// e / 4 from corner kEdgeCorner[e][0] to kEdgeCorner[e][1]; face f lies on axis f / 2 at side
// f % 2 (0 low, 1 high). A corner is inside when its value exceeds the iso value.
#pragma once
#include <cstdint>

namespace vrkimplicit {
namespace polygonizer {

struct CubeLoops {
    std::uint8_t numLoops;
    std::uint8_t loopSize[4];
    std::uint8_t edges[12];  // the loops one after another
};

extern const std::uint8_t kEdgeCorner[12][2];
// The four corners of face f in (u, v) order: 00, 10, 01, 11 with u < v the other two axes.
extern const std::uint8_t kFaceCorner[6][4];

// Per corner configuration (bit c set when corner c is inside):
struct CubeConfigInfo {
    std::uint16_t crossedEdges;   // bit e: edge e changes side
    std::uint8_t mixedFaces;      // bit f: face f has corners on both sides (neighbour is a surface cell)
    std::uint8_t ambiguousFaces;  // bit f: face f has its inside corners on one diagonal
};
const CubeConfigInfo& ConfigInfo(unsigned int config);

// `decisions`: bit f set when the inside corners of ambiguous face f are joined across the
// face (decider value above iso). Bits of faces that are not ambiguous are ignored.
const CubeLoops& Loops(unsigned int config, unsigned int decisions);

// The decider for face f: true when the bilinear saddle value exceeds iso.
inline bool FaceJoinsInside(const float values[8], int face, float iso)
{
    const float a = values[kFaceCorner[face][0]], b = values[kFaceCorner[face][1]];
    const float c = values[kFaceCorner[face][2]], d = values[kFaceCorner[face][3]];
    const float denom = a + d - b - c;
    // Never zero on an ambiguous face: one diagonal lies above iso, the other not.
    return (a * d - b * c) / denom > iso;
}

}  // namespace polygonizer
}  // namespace vrkimplicit
