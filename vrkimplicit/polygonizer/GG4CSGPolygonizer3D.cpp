/*
 * Runs a fresh full polygonization: seeds, then a coarse scan of the whole domain, each followed
 * by marching, then a feature pass. Feature lines are always requested. With extended marching
 * cubes on, sharp-feature vertices are made and joined by ConnectFeatures; otherwise
 * TraceFeatureLines builds lines through the crease cells.
 */
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"

#include <vector>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/IMesh.h"

namespace vrkimplicit {

bool GG4CSGPolygonizer3D::Polygonize(bool)
{
    float h;
    polygonizer::CellBox domain;
    Wml::AxisAlignedBox3f box;
    polygonizer::SurfaceGrid::Options options = GridOptions();
    options.sharpFeatures = m_extended;
    options.featureLines = true;
    if (!ResolveLattice(h, domain, box)) {
        m_grid.Reset(nullptr, m_cellSize, options);
        if (m_output) m_output->Clear();
        return false;
    }
    m_grid.Reset(m_field, h, options);
    m_grid.SetDomain(domain);
    std::vector<Wml::Vector3f> seeds;
    m_field->GetSeedPoints(seeds);
    std::vector<polygonizer::Cell> start;
    m_grid.UseSeeds(seeds, domain, start);
    m_grid.March(start, domain);
    m_grid.ScanCoarse(domain, CoarseStride(domain), start);
    m_grid.March(start, domain);
    if (m_extended) m_grid.ConnectFeatures();
    else m_grid.TraceFeatureLines();
    WriteOutput();
    return !m_grid.Empty();
}

}  // namespace vrkimplicit
