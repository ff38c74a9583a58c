/*
 * Offers no models: CreateModel returns null for every part.
 */
#include "vrkimplicit/GalinMedusaGenerator.h"

#include "vrkimplicit/BlendOperators.h"

namespace vrkimplicit {

SumBlend* GalinMedusaGenerator::CreateModel(Part)
{
    return nullptr;
}

}  // namespace vrkimplicit
