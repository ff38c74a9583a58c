// The 128 x 128 elliptical template the scene benches sweep, so file sizes and read costs
// match between them.
#pragma once

#include <algorithm>

#include "vrkimplicit/DiscreteScalarField2D.h"

namespace benchscene {

inline vrkimplicit::ScalarField2D* NewTemplate()
{
    auto* field = new vrkimplicit::DiscreteScalarField2D(128, 128);
    field->SetFieldBounds(Wml::AxisAlignedBox2f(-1.0f, 1.0f, -1.0f, 1.0f));
    for (unsigned j = 0; j < 128; ++j)
        for (unsigned i = 0; i < 128; ++i) {
            const float u = -1.0f + 2.0f * float(i) / 127.0f, v = -1.0f + 2.0f * float(j) / 127.0f;
            const float t = std::max(0.0f, 1.0f - (u * u + 1.5f * v * v));
            field->SetValue(i, j, t * t * t);
        }
    return field;
}

}  // namespace benchscene
