/*
 * Holds the settings shared by the polygonizers and turns them into a lattice. The setters
 * validate and store a box, a cell size or a count, and bump m_latticeVersion. ResolveLattice
 * picks the box and cell size at polygonization time. Subclasses pass GridOptions and CoarseStride
 * to the grid and call WriteOutput at the end.
 */
#include "vrkimplicit/polygonizer/Polygonizer3D.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/IMesh.h"

namespace vrkimplicit {

bool Polygonizer3D::SetCellSize(const Wml::AxisAlignedBox3f& box, float cellSize)
{
    if (box.IsEmpty() || !(cellSize > 0.0f) || !std::isfinite(cellSize)) return false;
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(box.Min[a]) || !std::isfinite(box.Max[a])) return false;
    m_box = box;
    m_cellSize = cellSize;
    // The explicit size now decides; any cell count set earlier stops applying.
    m_cellCount = 0;
    ++m_latticeVersion;
    return true;
}

bool Polygonizer3D::SetCellCount(const Wml::AxisAlignedBox3f& box, unsigned int count)
{
    if (count == 0 || box.IsEmpty() || !(box.GetMaxDimension() > 0.0f)) return false;
    if (!SetCellSize(box, box.GetMaxDimension() / float(count))) return false;
    // Example: a box whose longest side is 2 with count 20 gives cells of 0.1. The count is stored
    // after SetCellSize has cleared it.
    m_cellCount = count;
    ++m_latticeVersion;
    return true;
}

bool Polygonizer3D::SetCellCount(unsigned int count)
{
    if (count == 0) return false;
    // An empty box makes ResolveLattice take the field bounds at each polygonization.
    m_box.MakeEmpty();
    m_cellCount = count;
    ++m_latticeVersion;
    return true;
}

bool Polygonizer3D::ResolveLattice(float& cellSize, polygonizer::CellBox& domain, Wml::AxisAlignedBox3f& box) const
{
    if (!m_field) return false;
    box = m_box;
    if (box.IsEmpty()) m_field->FieldBounds(box);
    if (box.IsEmpty()) return false;
    cellSize = m_cellSize;
    // A cell count overrides the stored size, measured along the longest side of the box in use.
    if (m_cellCount > 0) cellSize = box.GetMaxDimension() / float(m_cellCount);
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize)) return false;
    return polygonizer::SurfaceGrid::CellsCovering(box, cellSize, 1, domain);
}

int Polygonizer3D::CoarseStride(const polygonizer::CellBox& domain)
{
    int longest = 1;
    for (int a = 0; a < 3; ++a) longest = std::max(longest, domain.hi[a] - domain.lo[a]);
    // Example: 240 cells on the longest side give lround(10.0) = 10; 50 cells give 2, which is
    // raised to 4.
    return std::max(4, static_cast<int>(std::lround(longest / 24.0)));
}

polygonizer::SurfaceGrid::Options Polygonizer3D::GridOptions() const
{
    polygonizer::SurfaceGrid::Options o;
    o.isoValue = m_isoValue;
    o.refinementSteps = m_edgeBisections;
    return o;
}

void Polygonizer3D::WriteOutput()
{
    // Without an output mesh the result stays in the grid only.
    if (m_output) m_grid.Export(*m_output);
}

}  // namespace vrkimplicit
