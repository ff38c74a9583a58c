// Continuation polygonizer: starts from the field's seed points (GetSeedPoints), finds a surface
// cell from each and walks only the cells the surface passes through. Cost follows the surface
// area, not the box volume; surfaces without a seed are not found.
#pragma once
#include "vrkimplicit/polygonizer/Polygonizer3D.h"

namespace vrkimplicit {

class CPortGG4Polygonizer3D : public Polygonizer3D {
public:
    // Always a fresh polygonization; false when no surface was found (the mesh is then empty).
    bool Polygonize(bool rebuild = true) override;
};

}  // namespace vrkimplicit
