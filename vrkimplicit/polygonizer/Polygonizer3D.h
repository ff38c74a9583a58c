// Settings shared by the library's polygonizers: the field, the cell lattice (a cell size or a
// cell count over a box), the output mesh, the iso value and the number of refinement steps
// that place a vertex on a crossed edge. Cells lie on a lattice anchored at the world origin,
// so two polygonizers with the same cell size always cut space the same way.
#pragma once
#include "vrkimplicit/polygonizer/SurfaceGrid.h"
#include "wml/AxisAlignedBox3.h"

namespace vrkimplicit {

class ScalarField;
class IMesh;

class Polygonizer3D {
public:
    virtual ~Polygonizer3D() = default;

    void SetScalarField(ScalarField* field) { m_field = field; }
    ScalarField* GetScalarField() const { return m_field; }

    // Cells of edge length `cellSize` over `box` (one cell of margin is added around it).
    // False, and nothing changed, for an empty box or a size that is not positive and finite.
    bool SetCellSize(const Wml::AxisAlignedBox3f& box, float cellSize);
    // The cell-count alternative: `count` cells along the longest side of the box.
    bool SetCellCount(const Wml::AxisAlignedBox3f& box, unsigned int count);
    // Cell count over the field's bounds, taken when polygonizing.
    bool SetCellCount(unsigned int count);
    float GetCellSize() const { return m_cellSize; }
    unsigned int GetCellCount() const { return m_cellCount; }
    // The box cells are laid over (empty: the field bounds at polygonization).
    const Wml::AxisAlignedBox3f& GetBox() const { return m_box; }

    void SetOutputMesh(IMesh* mesh) { m_output = mesh; }
    IMesh* GetOutputMesh() const { return m_output; }

    void SetIsoValue(float iso) { m_isoValue = iso; }
    float GetIsoValue() const { return m_isoValue; }
    // Refinement steps per edge vertex (at least 1); refinement stops early once the vertex is
    // accurate (|f - iso| <= 1e-5).
    void SetEdgeBisections(unsigned int steps) { m_edgeBisections = steps < 1 ? 1 : steps; }
    unsigned int GetEdgeBisections() const { return m_edgeBisections; }

    // Builds the surface into the output mesh. True when a surface was found.
    virtual bool Polygonize(bool rebuild = true) = 0;

    // Field evaluations of the last Polygonize / UpdatePolygonize.
    const polygonizer::EvaluationCounts& GetEvaluationCounts() const { return m_grid.Counts(); }
    unsigned int GetNumVertices() const { return m_grid.LiveVertexCount(); }
    unsigned int GetNumTriangles() const { return m_grid.LiveTriangleCount(); }

protected:
    // Cell size and domain for a polygonization now; false when the settings cannot give one.
    bool ResolveLattice(float& cellSize, polygonizer::CellBox& domain, Wml::AxisAlignedBox3f& box) const;
    // Coarse sampling stride for finding surfaces without seeds: about 24 coarse cells along
    // the longest side, never finer than every fourth corner.
    static int CoarseStride(const polygonizer::CellBox& domain);
    polygonizer::SurfaceGrid::Options GridOptions() const;
    void WriteOutput();

    ScalarField* m_field = nullptr;
    IMesh* m_output = nullptr;
    Wml::AxisAlignedBox3f m_box;
    float m_cellSize = 0.1f;
    unsigned int m_cellCount = 0;  // non-zero: the cell count decides the cell size
    float m_isoValue = 0.5f;
    unsigned int m_edgeBisections = 8;
    unsigned int m_latticeVersion = 0;  // bumped by every cell size or count setting
    polygonizer::SurfaceGrid m_grid;
};

}  // namespace vrkimplicit
