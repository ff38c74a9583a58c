/*
 * Traces the zero level of a SketchField as a polyline, visiting only the grid cells the contour
 * passes through. Each Cell holds a lazily sampled field value for its grid point, the output
 * vertex indices on its left and top sides, a visited flag and a packed column/row key. Run resets
 * cells, pending stack and output, then FindPolyLines locates each seed's cell and drains a stack
 * of neighbouring cells that ProcessCell queues across crossed sides. Side vertices are cached on
 * the cell owning that side, so two cells sharing a side reuse one vertex and their edges connect.
 */
#include "vrksketch/MarchingQuads.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "vrksketch/PointSet.h"
#include "vrksketch/PolyLine.h"

namespace vrksketch {

const float MarchingQuads::s_fInvalidValue = std::numeric_limits<float>::max();

namespace {
// Caps the resolution so that every column and row index fits the 16 bits that each half of a Cell
// key holds.
constexpr unsigned int kMaxResolution = 65536;
// Refinement steps per side crossing; each step costs one field sample.
constexpr int kRefinements = 5;
}  // namespace

MarchingQuads::MarchingQuads(unsigned int resolution)
    : m_bounds(0.0f, 1.0f, 0.0f, 1.0f)
{
    SetCellResolution(resolution);
}

void MarchingQuads::SetCellResolution(unsigned int r)
{
    m_resolution = std::min(r, kMaxResolution);
    try {
        m_cells.assign(std::size_t(m_resolution) * m_resolution, Cell());
    } catch (const std::bad_alloc&) {
        // Too many cells to hold: an empty grid, on which a run finds nothing.
        m_resolution = 0;
        std::vector<Cell>().swap(m_cells);
    }
    // Keys depend only on position and survive ResetCells, so they are written once per
    // resolution.
    for (unsigned int j = 0; j < m_resolution; ++j)
        for (unsigned int i = 0; i < m_resolution; ++i) CellAt(i, j).key = (std::uint32_t(j) << 16) | i;
    ResetCells();
    // Recomputes the cell size for the new resolution. With resolution 0 the size becomes infinite
    // or NaN, which Initialize rejects.
    SetBounds(m_bounds);
}

void MarchingQuads::SetBounds(const Wml::AxisAlignedBox2<float>& bounds)
{
    m_bounds = bounds;
    m_originX = bounds.Min[0];
    m_originY = bounds.Min[1];
    // The larger side sets the cell size, so cells are square and the grid may reach past the
    // shorter side. Example: bounds 2 wide and 1 tall at resolution 50 give cells of 0.04, and
    // grid point i lies at Min + 0.04 i.
    const float size = std::max(bounds.Max[0] - bounds.Min[0], bounds.Max[1] - bounds.Min[1]);
    m_cellSize = size / float(m_resolution);
}

void MarchingQuads::ResetCells()
{
    for (Cell& c : m_cells) {
        c.value = s_fInvalidValue;
        c.vertical = -1;
        c.horizontal = -1;
        c.visited = false;
    }
}

bool MarchingQuads::Initialize()
{
    if (!m_seeds || !m_output || !m_field) return false;
    ResetCells();
    m_pending.clear();
    m_output->Clear();
    // Inverted (or NaN) bounds cover no area: nothing to trace.
    const Wml::AxisAlignedBox2<float>& b = m_bounds;
    return b.Max[0] >= b.Min[0] && b.Max[1] >= b.Min[1] && m_cellSize > 0.0f && std::isfinite(m_cellSize);
}

void MarchingQuads::Run()
{
    if (!Initialize()) return;
    FindPolyLines();
}

void MarchingQuads::FindPolyLines()
{
    const unsigned int r = m_resolution;
    const float limit = float(r);
    for (const PointSet::Point& seed : m_seeds->GetPoints()) {
        // Truncation maps a seed to the cell whose corner lies at or below it; for example, origin
        // 0, cell size 0.02 and x 0.13 give column 6. A seed less than one cell below the origin
        // truncates to -0, which passes the test and lands in the outer ring.
        const float fi = std::trunc((seed.position.X() - m_originX) / m_cellSize);
        const float fj = std::trunc((seed.position.Y() - m_originY) / m_cellSize);
        // Also rejects NaN (degenerate bounds).
        if (!(fi >= 0.0f && fi < limit && fj >= 0.0f && fj < limit)) continue;
        const unsigned int i = unsigned(fi), j = unsigned(fj);
        if (!CellAt(i, j).visited) ProcessCell(i, j);

        while (!m_pending.empty()) {
            // The popped index is turned back into a column and row through the cell's key. A cell
            // may be queued more than once before it is processed, so visited is checked again.
            const std::uint32_t key = m_cells[m_pending.back()].key;
            m_pending.pop_back();
            const unsigned int ci = std::min(key & 0xFFFFu, r - 1);
            const unsigned int cj = std::min(key >> 16, r - 1);
            if (!CellAt(ci, cj).visited) ProcessCell(ci, cj);
        }
    }
}

float MarchingQuads::FieldValue(float x, float y) const
{
    return float(m_field->Value(x, y));
}

float MarchingQuads::CornerValue(unsigned int i, unsigned int j)
{
    Cell& c = CellAt(i, j);
    // s_fInvalidValue marks an unsampled point, so a field that truly returns that value is
    // sampled again on every call.
    if (c.value == s_fInvalidValue)
        c.value = FieldValue(m_originX + float(i) * m_cellSize, m_originY + float(j) * m_cellSize);
    return c.value;
}

bool MarchingQuads::ProcessCell(unsigned int i, unsigned int j)
{
    const unsigned int r = m_resolution;
    // Marked first, so that skipped and crossing-free cells are never queued again.
    CellAt(i, j).visited = true;
    // The contour is never traced through the outer ring, which keeps every corner in the grid.
    if (i == 0 || j == 0 || i + 1 >= r || j + 1 >= r) return false;

    const bool in00 = CornerValue(i, j) > 0.0f;
    const bool in10 = CornerValue(i + 1, j) > 0.0f;
    const bool in01 = CornerValue(i, j + 1) > 0.0f;
    const bool in11 = CornerValue(i + 1, j + 1) > 0.0f;
    // Bit 1 is corner (i, j), 2 is (i+1, j), 4 is (i, j+1) and 8 is (i+1, j+1). Codes 0 and 15
    // mean the contour misses the cell.
    const unsigned int code = (in00 ? 1u : 0u) | (in10 ? 2u : 0u) | (in01 ? 4u : 0u) | (in11 ? 8u : 0u);
    if (code == 0 || code == 15) return false;

    int left = -1, right = -1, top = -1, bottom = -1;
    // Only sides whose two ends differ get a vertex, and each case below uses only sides fetched
    // here. Example: code 1 has only (i, j) inside, so the left and top sides cross.
    if (in00 != in01) left = GetLeftEdgeVertex(i, j);
    if (in10 != in11) right = GetRightEdgeVertex(i, j);
    if (in00 != in10) top = GetTopEdgeVertex(i, j);
    if (in01 != in11) bottom = GetBottomEdgeVertex(i, j);

    // Codes 6 and 9 put diagonal corners on the same side, so all four sides cross and a sample at
    // the cell centre picks which pairs to join. With the centre inside, the inside corners stay
    // connected and each outside corner is cut off.
    bool centreInside = false;
    if (code == 6 || code == 9)
        centreInside = FieldValue(m_originX + (float(i) + 0.5f) * m_cellSize,
                                  m_originY + (float(j) + 0.5f) * m_cellSize) > 0.0f;

    auto edge = [this](int a, int b) { m_output->AddEdge(PolyLine::Edge(std::uint32_t(a), std::uint32_t(b))); };
    // mask has bit 1 for the left side, 2 for top, 4 for right and 8 for bottom. Each crossed side
    // queues the neighbour across it, which is how the trace follows the contour.
    unsigned int mask = 0;
    switch (code) {
    case 1: case 14: edge(left, top); mask = 3; break;
    case 2: case 13: edge(top, right); mask = 6; break;
    case 3: case 12: edge(right, left); mask = 5; break;
    case 4: case 11: edge(bottom, left); mask = 9; break;
    case 5: case 10: edge(top, bottom); mask = 10; break;
    case 7: case 8: edge(right, bottom); mask = 12; break;
    case 6:
        if (centreInside) { edge(left, top); edge(bottom, right); }
        else { edge(left, bottom); edge(top, right); }
        mask = 15;
        break;
    case 9:
        if (centreInside) { edge(left, bottom); edge(top, right); }
        else { edge(left, top); edge(bottom, right); }
        mask = 15;
        break;
    default: break;
    }

    auto push = [this](unsigned int ni, unsigned int nj) {
        const std::size_t index = std::size_t(nj) * m_resolution + ni;
        if (!m_cells[index].visited) m_pending.push_back(std::uint32_t(index));
    };
    if ((mask & 1) && i >= 1) push(i - 1, j);
    if ((mask & 4) && i + 1 < r) push(i + 1, j);
    if ((mask & 8) && j + 1 < r) push(i, j + 1);
    if ((mask & 2) && j >= 1) push(i, j - 1);
    return true;
}

int MarchingQuads::GetLeftEdgeVertex(unsigned int i, unsigned int j)
{
    Cell& c = CellAt(i, j);
    if (c.vertical < 0)
        c.vertical = LerpAndAddStrokeVertex(CornerValue(i, j), CornerValue(i, j + 1), int(i), int(j), int(i),
                                            int(j + 1), true);
    return c.vertical;
}

int MarchingQuads::GetRightEdgeVertex(unsigned int i, unsigned int j)
{
    // Stored on cell (i+1, j), whose left side this is, so that neighbour reuses the vertex.
    Cell& c = CellAt(i + 1, j);
    if (c.vertical < 0)
        c.vertical = LerpAndAddStrokeVertex(CornerValue(i + 1, j), CornerValue(i + 1, j + 1), int(i + 1), int(j),
                                            int(i + 1), int(j + 1), true);
    return c.vertical;
}

int MarchingQuads::GetTopEdgeVertex(unsigned int i, unsigned int j)
{
    Cell& c = CellAt(i, j);
    if (c.horizontal < 0)
        c.horizontal = LerpAndAddStrokeVertex(CornerValue(i, j), CornerValue(i + 1, j), int(i), int(j), int(i + 1),
                                              int(j), false);
    return c.horizontal;
}

int MarchingQuads::GetBottomEdgeVertex(unsigned int i, unsigned int j)
{
    // Stored on cell (i, j+1), whose top side this is, so that neighbour reuses the vertex.
    Cell& c = CellAt(i, j + 1);
    if (c.horizontal < 0)
        c.horizontal = LerpAndAddStrokeVertex(CornerValue(i, j + 1), CornerValue(i + 1, j + 1), int(i), int(j + 1),
                                              int(i + 1), int(j + 1), false);
    return c.horizontal;
}

int MarchingQuads::LerpAndAddStrokeVertex(float value0, float value1, int i0, int j0, int i1, int j1, bool vertical)
{
    // A is the corner with the smaller value (the first on ties), B the other.
    const bool firstIsA = !(value1 < value0);
    float valueA = firstIsA ? value0 : value1;
    float valueB = firstIsA ? value1 : value0;
    const int iA = firstIsA ? i0 : i1, jA = firstIsA ? j0 : j1;
    const int iB = firstIsA ? i1 : i0, jB = firstIsA ? j1 : j0;
    float xA = m_originX + float(iA) * m_cellSize, yA = m_originY + float(jA) * m_cellSize;
    float xB = m_originX + float(iB) * m_cellSize, yB = m_originY + float(jB) * m_cellSize;

    m_sideMin = vertical ? std::min(yA, yB) : std::min(xA, xB);
    m_sideMax = vertical ? std::max(yA, yB) : std::max(xA, xB);
    for (int k = 0; k < kRefinements; ++k) LerpStep(valueA, valueB, xA, yA, xB, yB, vertical);

    // After refinement, the end whose value is nearer zero becomes the vertex, with B chosen on
    // ties.
    const bool useB = std::fabs(valueB) <= std::fabs(valueA);
    return int(m_output->AddVertex(useB ? Wml::Vector2<float>(xB, yB) : Wml::Vector2<float>(xA, yA)));
}

void MarchingQuads::LerpStep(float& valueA, float& valueB, float& xA, float& yA, float& xB, float& yB, bool vertical)
{
    // Near-equal values would make the linear estimate divide by almost zero, so the midpoint is
    // used instead. Example: valueA -1 and valueB 3 give t 0.75, a point three quarters of the way
    // from B to A, where the linear value is zero.
    const float t = std::fabs(valueA - valueB) < 0.001f ? 0.5f : -valueB / (valueA - valueB);
    float x, y;
    if (vertical) {
        x = xA;
        y = (1.0f - t) * yB + t * yA;
        // The secant estimate may overshoot where the field bends; it must stay on this side.
        y = std::clamp(std::isfinite(y) ? y : 0.5f * (yA + yB), m_sideMin, m_sideMax);
    } else {
        y = yA;
        x = (1.0f - t) * xB + t * xA;
        x = std::clamp(std::isfinite(x) ? x : 0.5f * (xA + xB), m_sideMin, m_sideMax);
    }
    const float v = FieldValue(x, y);
    if (v > 0.0f) {
        valueA = v;
        xA = x;
        yA = y;
    } else {
        valueB = v;
        xB = x;
        yB = y;
    }
}

}  // namespace vrksketch
