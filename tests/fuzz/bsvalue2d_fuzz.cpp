// ".bsvalue2d" grids: a refused file leaves the field as it was; a read one samples inside [0, 1]
// with finite gradients everywhere (also off the grid and at NaN), and saves to a file that reads
// back sample for sample.
#include <cmath>
#include <limits>

#include "FuzzSupport.h"
#include "vrkimplicit/DiscreteScalarField2D.h"

namespace {

// Two fields match only when their grid sizes, all four bound coordinates and every sample compare
// equal with !=, so a round trip must keep each sample exactly, not just close.
bool SameField(const vrkimplicit::DiscreteScalarField2D& a, const vrkimplicit::DiscreteScalarField2D& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    const auto &ba = a.GetBounds(), &bb = b.GetBounds();
    if (ba.Min[0] != bb.Min[0] || ba.Max[0] != bb.Max[0] || ba.Min[1] != bb.Min[1] || ba.Max[1] != bb.Max[1]) return false;
    for (unsigned j = 0; j < a.GetHeight(); ++j)
        for (unsigned i = 0; i < a.GetWidth(); ++i)
            if (a.GetValue(i, j) != b.GetValue(i, j)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::ScratchFile input("in.bsvalue2d"), output("out.bsvalue2d");
    // Both fields start as the same 3 x 2 grid with row 1 set to 0, 0.25 and 0.5 and the rest as
    // constructed, so a refused load is caught by comparing field with before.
    vrkimplicit::DiscreteScalarField2D before(3, 2), field(3, 2);
    for (unsigned i = 0; i < 3; ++i) {
        before.SetValue(i, 1, 0.25f * float(i));
        field.SetValue(i, 1, 0.25f * float(i));
    }
    if (!field.LoadFromFile(input.Write(data, size))) {
        FUZZ_CHECK(SameField(field, before));
        return 0;
    }
    FUZZ_CHECK(field.GetWidth() >= 2 && field.GetHeight() >= 2);
    const Wml::AxisAlignedBox2f box = field.GetBounds();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto mode : {vrkimplicit::DiscreteScalarField2D::BiLinear, vrkimplicit::DiscreteScalarField2D::BiQuadratic}) {
        field.SetInterpolationMode(mode);
        // k from -1 to 9 gives t from -0.125 to 1.125, so the first and last samples lie an eighth
        // of the box outside it; y runs the other way, from above Max[1] to below Min[1].
        for (int k = -1; k <= 9; ++k) {
            const float t = float(k) / 8.0f;
            const float x = box.Min[0] + t * (box.Max[0] - box.Min[0]);
            const float y = box.Max[1] - t * (box.Max[1] - box.Min[1]);
            // Each position is tried again with x replaced by NaN, which must still give a value
            // in [0, 1] and finite gradients in both interpolation modes.
            for (float px : {x, nan}) {
                const float v = field.Value(px, y);
                FUZZ_CHECK(v >= 0.0f && v <= 1.0f);
                float gx = 0, gy = 0;
                field.Gradient(px, y, gx, gy);
                FUZZ_CHECK(std::isfinite(gx) && std::isfinite(gy));
            }
        }
    }
    // The loaded field is saved, then reread into a default-constructed field that must match it
    // sample for sample.
    FUZZ_CHECK(field.SaveToFile(output.Path()));
    vrkimplicit::DiscreteScalarField2D back;
    FUZZ_CHECK(back.LoadFromFile(output.Path()));
    FUZZ_CHECK(SameField(back, field));
    return 0;
}
