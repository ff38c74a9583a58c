/*
 * Keeps one built surface and re-meshes only the regions that were edited. Polygonize builds over
 * the lattice domain, widened to the field's current bounds, keeping per-cell triangle lists. It
 * marches from the seeds and then from the cells a coarse scan finds, then records the field, iso
 * value, refinement steps and lattice version. UpdatePolygonize works regionally only while that
 * record matches: it grows the domain, turns the changed box into a cell region and invalidates
 * it. It then repeats the seed, march and coarse passes inside that region before FinishUpdate and
 * export.
 */
#include "vrkimplicit/polygonizer/DynamicGG4Polygonizer3D.h"

#include <vector>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/IMesh.h"

namespace vrkimplicit {

bool DynamicGG4Polygonizer3D::BuiltWithCurrentSettings() const
{
    // The lattice stays as built until a cell size or count is set again, even when a cell
    // count over changing field bounds would now give another size: updates stay regional.
    return m_built && m_builtField == m_field && m_builtIso == m_isoValue && m_builtSteps == m_edgeBisections &&
           m_builtLatticeVersion == m_latticeVersion;
}

bool DynamicGG4Polygonizer3D::Polygonize(bool rebuild)
{
    // Nothing to do when the kept mesh still matches the settings.
    if (!rebuild && BuiltWithCurrentSettings()) return !m_grid.Empty();
    // Cleared first, so a build that fails makes the next update rebuild in full.
    m_built = false;
    float h;
    polygonizer::CellBox domain;
    Wml::AxisAlignedBox3f box;
    polygonizer::SurfaceGrid::Options options = GridOptions();
    options.keepCellTriangles = true;
    if (!ResolveLattice(h, domain, box)) {
        m_grid.Reset(nullptr, m_cellSize, options);
        if (m_output) m_output->Clear();
        return false;
    }
    m_grid.Reset(m_field, h, options);
    // The meshed box also covers the field as it is now.
    Wml::AxisAlignedBox3f bounds;
    m_field->FieldBounds(bounds);
    polygonizer::CellBox fieldCells;
    // When the field bounds do not fit the lattice, the domain stays the lattice box alone.
    if (polygonizer::SurfaceGrid::CellsCovering(bounds, h, 1, fieldCells)) domain = domain.Union(fieldCells);
    m_grid.SetDomain(domain);
    // Stored so that every later update scans with the stride of this build.
    m_stride = CoarseStride(domain);

    std::vector<Wml::Vector3f> seeds;
    m_field->GetSeedPoints(seeds);
    std::vector<polygonizer::Cell> start;
    m_grid.UseSeeds(seeds, domain, start);
    m_grid.March(start, domain);
    // The coarse scan finds surfaces that no seed reaches; the second March traces them from the
    // cells it returns.
    m_grid.ScanCoarse(domain, m_stride, start);
    m_grid.March(start, domain);
    WriteOutput();

    m_built = true;
    m_builtField = m_field;
    m_builtIso = m_isoValue;
    m_builtSteps = m_edgeBisections;
    m_builtLatticeVersion = m_latticeVersion;
    return !m_grid.Empty();
}

bool DynamicGG4Polygonizer3D::UpdatePolygonize(const Wml::AxisAlignedBox3f& changedRegion,
                                               const Wml::AxisAlignedBox3f& fieldBounds)
{
    if (!BuiltWithCurrentSettings()) return Polygonize(true);
    // The counts then report this update alone.
    m_grid.ResetCounts();
    const float h = m_grid.CellSize();
    polygonizer::CellBox grown;
    // The domain only grows, and it is widened even when the changed box then turns out empty.
    if (polygonizer::SurfaceGrid::CellsCovering(fieldBounds, h, 1, grown)) m_grid.SetDomain(m_grid.Domain().Union(grown));
    polygonizer::CellBox region;
    if (changedRegion.IsEmpty()) return !m_grid.Empty();
    // A changed box that does not fit the lattice cannot be re-meshed regionally.
    if (!polygonizer::SurfaceGrid::CellsAround(changedRegion, h, region)) return Polygonize(true);
    region = region.Intersection(m_grid.Domain());
    if (region.Empty()) return !m_grid.Empty();

    std::vector<polygonizer::Cell> start;
    // The third argument is an empty box when unchanged cells are kept, and the changed box
    // otherwise.
    m_grid.Invalidate(region, start, m_keepUnchanged ? Wml::AxisAlignedBox3f() : changedRegion);
    std::vector<Wml::Vector3f> seeds;
    m_field->GetSeedPoints(seeds);
    m_grid.UseSeeds(seeds, region, start);
    m_grid.March(start, region);
    m_grid.ScanCoarse(region, m_stride, start);
    m_grid.March(start, region);
    // Ends the update begun by Invalidate, before the mesh is exported.
    m_grid.FinishUpdate();
    WriteOutput();
    return !m_grid.Empty();
}

}  // namespace vrkimplicit
