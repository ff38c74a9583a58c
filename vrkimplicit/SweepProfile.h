// The cross-section-times-path arithmetic shared by the sweeps. A sweep evaluates its 2D
// template at the point's cross-section coordinates (value v, gradient) and combines it with
// the position along the path:
//  - blobby inflation (sweep mode 1): f = (cbrt v - q^2)^3, q = dz / value, dz the distance
//    beyond the path's end. This is Wyvill(sqrt(t^2 + q^2)) with t the template's normalised
//    distance, so the half-thickness value * sqrt(t0^2 - t^2) grows from 0 on the contour to
//    0.454 value at the deepest point: a rounded pillow.
//  - extrusion (sweep mode 2): the template's field is intersected with the end field
//    fz = Wyvill(t0 + (1 - t0) dz / falloffLength), where dz = |z| - halfLength; the cap style
//    picks the intersection:
//      0 flat: min(v, fz), exact sharp edges;
//      1 rounded: smooth minimum of width k from the endcap smoothness angle (ComputeEndcapParams);
//      2 sharp-smooth: the Barthe sharp intersection (sharp edge, smooth field elsewhere);
//      3 dome: like 0 with the end pushed out by value * (1 - (t / t0)^2), a parabolic dome
//        of height `value` over the cross-section;
//      4 pillow: the ends inflate as in mode 1 with thickness `value`.
#pragma once
#include <algorithm>
#include <cmath>

#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {

class ScalarField2D;

// The point of largest value of a 2D field on a coarse grid over its bounds (for seed
// points); false when the field is 0 there.
bool FindTemplateMaximum(ScalarField2D* field, float& u, float& w);

struct SweepProfile {
    int sweepMode = 2;           // 1 blobby inflation, 2 extrusion
    int capStyle = 1;
    float halfLength = 0.5f;     // of the straight part, along the path
    float value = 0.25f;         // blobby thickness scale / dome height
    float falloffLength = 0.25f; // world distance over which the ends fall from 0.5 to 0
    float endcapK = 0.2f;        // smooth-minimum width of cap style 1

    // Blend width of cap style 1 from the endcap smoothness angle in degrees (0 to 45):
    // k = 0.6 tan(angle), so 45 degrees gives a wide round-over and small angles nearly flat ends.
    // Endcap smoothness angles are kept in [0.001, 44.9] degrees (tan stays finite and positive).
    static float ClampEndcapAngle(float degrees) { return std::clamp(degrees, 0.001f, 44.9f); }
    static float EndcapParamFromAngle(float degrees);

    // Extra distance beyond halfLength at which the field becomes 0.
    float EndReach() const;

    // Field at template value v and path coordinate z (signed, 0 at the middle of the straight
    // part). Writes the partial derivatives in v and z when asked.
    float Evaluate(float v, float z, float* dfdv = nullptr, float* dfdz = nullptr) const;
};

}  // namespace vrkimplicit
