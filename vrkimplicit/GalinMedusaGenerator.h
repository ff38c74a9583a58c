// Ready-made multi-part models for the black-box nodes. This build ships no model data:
// CreateModel returns null for every part and callers offer nothing for those entries.
#pragma once

namespace vrkimplicit {

class SumBlend;

class GalinMedusaGenerator {
public:
    enum Part { Medusa_Neck = 0, Medusa_Tail, Medusa_LeftHand, Medusa_Body, Medusa_Breast, Medusa_Cheveux, Medusa_Tete };
    // A new SumBlend of FastQuadricPointSet children owned by the caller, or null.
    static SumBlend* CreateModel(Part part);
    static bool HasModels() { return false; }
};

}  // namespace vrkimplicit
