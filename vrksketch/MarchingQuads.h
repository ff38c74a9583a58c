// Seeded contour tracing of a sketch field's zero level over a square grid of cells.
#pragma once
#include <cstdint>
#include <vector>

#include "wml/AxisAlignedBox2.h"

namespace vrksketch {

class PointSet;
class PolyLine;
class SketchField;

// Starting from the cells that hold seed points, follows the contour from cell to cell and
// writes it as a polyline: one vertex per crossed grid side, one or two edges per crossed cell.
// Grid corners are sampled only where the trace goes. Output, seeds and field belong to the caller.
class MarchingQuads {
public:
    explicit MarchingQuads(unsigned int resolution = 50);

    // r grid points per side (at most 65536); fresh cells. A grid too large for memory becomes
    // an empty one (resolution 0).
    void SetCellResolution(unsigned int r);
    unsigned int GetCellResolution() const { return m_resolution; }
    void SetBounds(const Wml::AxisAlignedBox2<float>& bounds);
    const Wml::AxisAlignedBox2<float>& GetBounds() const { return m_bounds; }
    float GetCellSize() const { return m_cellSize; }

    void SetField(SketchField* field) { m_field = field; }
    SketchField* GetField() const { return m_field; }
    void SetSeedPoints(PointSet* seeds) { m_seeds = seeds; }
    void SetPolyLine(PolyLine* output) { m_output = output; }
    PolyLine* GetPolyLine() const { return m_output; }

    // Does nothing unless seeds, output and field are set; traces nothing (an empty output) when
    // the bounds are inverted on either axis.
    void Run();

protected:
    struct Cell {
        std::uint32_t key = 0;  // column in the low 16 bits, row in the high 16 bits
        float value = 0.0f;     // field at grid point (i, j), or s_fInvalidValue
        int vertical = -1;      // contour vertex on the side (i, j)-(i, j+1)
        int horizontal = -1;    // contour vertex on the side (i, j)-(i+1, j)
        bool visited = false;
    };

    static const float s_fInvalidValue;

    bool Initialize();
    void ResetCells();
    void FindPolyLines();
    bool ProcessCell(unsigned int i, unsigned int j);
    int GetLeftEdgeVertex(unsigned int i, unsigned int j);
    int GetRightEdgeVertex(unsigned int i, unsigned int j);
    int GetTopEdgeVertex(unsigned int i, unsigned int j);
    int GetBottomEdgeVertex(unsigned int i, unsigned int j);
    int LerpAndAddStrokeVertex(float value0, float value1, int i0, int j0, int i1, int j1, bool vertical);
    void LerpStep(float& valueA, float& valueB, float& xA, float& yA, float& xB, float& yB, bool vertical);

    Cell& CellAt(unsigned int i, unsigned int j) { return m_cells[std::size_t(j) * m_resolution + i]; }
    float CornerValue(unsigned int i, unsigned int j);
    float FieldValue(float x, float y) const;

    PolyLine* m_output = nullptr;
    PointSet* m_seeds = nullptr;
    SketchField* m_field = nullptr;
    Wml::AxisAlignedBox2<float> m_bounds;
    unsigned int m_resolution = 0;
    float m_cellSize = 0.0f;
    float m_originX = 0.0f;
    float m_originY = 0.0f;
    std::vector<Cell> m_cells;
    std::vector<std::uint32_t> m_pending;  // indices into m_cells, last in first out

private:
    // Side being refined by LerpStep, so estimates stay on it.
    float m_sideMin = 0.0f;
    float m_sideMax = 0.0f;
};

}  // namespace vrksketch
