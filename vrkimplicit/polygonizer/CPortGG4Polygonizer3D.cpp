/*
 * Runs a one-shot continuation polygonization. It resolves the lattice, resets the grid with the
 * field and options, and marches outward from the cells found at the field's seed points. It then
 * exports the result; when no lattice can be resolved, it empties the grid and the output mesh
 * instead.
 */
#include "vrkimplicit/polygonizer/CPortGG4Polygonizer3D.h"

#include <vector>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/IMesh.h"

namespace vrkimplicit {

bool CPortGG4Polygonizer3D::Polygonize(bool)
{
    float h;
    polygonizer::CellBox domain;
    Wml::AxisAlignedBox3f box;
    if (!ResolveLattice(h, domain, box)) {
        m_grid.Reset(nullptr, m_cellSize, GridOptions());
        if (m_output) m_output->Clear();
        return false;
    }
    m_grid.Reset(m_field, h, GridOptions());
    m_grid.SetDomain(domain);
    std::vector<Wml::Vector3f> seeds;
    m_field->GetSeedPoints(seeds);
    std::vector<polygonizer::Cell> start;
    m_grid.UseSeeds(seeds, domain, start);
    m_grid.March(start, domain);
    WriteOutput();
    return !m_grid.Empty();
}

}  // namespace vrkimplicit
