/*
 * Holds a polyline as an undirected graph: a vertex list plus edges that pair vertex indices. An
 * edge may name a vertex that does not exist; Degrees, Walk and the edge-by-edge drawing skip such
 * indices. BuildNeighbours and Walk follow chains of vertices with exactly two neighbours.
 * GetLoops turns those chains into counterclockwise polygons, while GetOrderedVertexList requires
 * them to form a single ring. GenPointSet uses the loops to place constraint points for fitting a
 * field, finding holes by counting enclosing loops; ToUnitSquare and Translate move the vertices
 * in place.
 */
#include "vrksketch/PolyLine.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "debuglog/DebugLog.h"
#include "vrksketch/ArcLengthSampling.h"
#include "vrksketch/PointSet.h"
#include "wml/Polygon2.h"

namespace vrksketch {

using Vector2f = Wml::Vector2<float>;

namespace {
// Regularisation of the constraint points placed on closed loops and on the far ring.
constexpr float kLoopSmoothing = 0.0001f;
// Constraint points per circle, evenly spaced at 24 degrees.
constexpr int kCirclePoints = 15;
}  // namespace

PolyLine::PolyLine() = default;
PolyLine::PolyLine(const PolyLine&) = default;
PolyLine& PolyLine::operator=(const PolyLine&) = default;
PolyLine::~PolyLine() = default;

void PolyLine::Clear()
{
    m_vertices.clear();
    m_edges.clear();
}

unsigned int PolyLine::AddVertex(const Vector2f& v)
{
    m_vertices.push_back(v);
    return static_cast<unsigned int>(m_vertices.size() - 1);
}

// Edges are stored as given, without checking indices or duplicates; IsValidEdge answers the
// duplicate question separately.
unsigned int PolyLine::AddEdge(const Edge& e)
{
    m_edges.push_back(e);
    return static_cast<unsigned int>(m_edges.size() - 1);
}

// Linear in the edge count. Returns false when any stored edge Joins the same two vertices.
bool PolyLine::IsValidEdge(Edge& e) const
{
    for (const Edge& existing : m_edges)
        if (existing.Joins(e.first, e.second)) return false;
    return true;
}

// An edge from a vertex to itself counts once here, but twice in Degrees.
int PolyLine::GetConnectivity(unsigned int vertex) const
{
    int count = 0;
    for (const Edge& e : m_edges)
        if (e.first == vertex || e.second == vertex) ++count;
    return count;
}

namespace {
// Degree of every vertex; an edge naming a vertex twice counts twice. Bad indices are ignored.
std::vector<unsigned int> Degrees(size_t numVertices, const std::vector<PolyLine::Edge>& edges)
{
    std::vector<unsigned int> degree(numVertices, 0);
    for (const PolyLine::Edge& e : edges) {
        if (e.first < numVertices) ++degree[e.first];
        if (e.second < numVertices) ++degree[e.second];
    }
    return degree;
}
}  // namespace

bool PolyLine::IsClosed() const
{
    // Every vertex needs degree two or more, so an isolated vertex makes the line open, while an
    // empty line counts as closed.
    const std::vector<unsigned int> degree = Degrees(m_vertices.size(), m_edges);
    return std::all_of(degree.begin(), degree.end(), [](unsigned int d) { return d >= 2; });
}

bool PolyLine::IsSimple() const
{
    const std::vector<unsigned int> degree = Degrees(m_vertices.size(), m_edges);
    return std::all_of(degree.begin(), degree.end(), [](unsigned int d) { return d <= 2; });
}

Wml::AxisAlignedBox2<float> PolyLine::ComputeBoundingBox() const
{
    Wml::AxisAlignedBox2<float> box;
    if (IsEmpty()) return box;
    for (const Vector2f& v : m_vertices) box.Union(v);
    return box;
}

Vector2f PolyLine::ComputeCenterOfMass() const
{
    if (m_vertices.empty()) return Vector2f::ZERO;
    // Sums in double to limit rounding over long outlines. The result is the plain vertex average,
    // not an area centroid.
    double x = 0.0, y = 0.0;
    for (const Vector2f& v : m_vertices) {
        x += v.X();
        y += v.Y();
    }
    const double n = double(m_vertices.size());
    return Vector2f(float(x / n), float(y / n));
}

float PolyLine::ToUnitSquare(float& scale, float& offsetX, float& offsetY, Wml::AxisAlignedBox2<float>* box)
{
    const Wml::AxisAlignedBox2<float> ref = box ? *box : ComputeBoundingBox();
    const float w = ref.Max[0] - ref.Min[0];
    const float h = ref.Max[1] - ref.Min[1];
    float s;
    // Written as a negation so that a NaN size also takes this branch.
    if (!(std::max(w, h) > 0.0f) || !std::isfinite(std::max(w, h))) {
        // A point-sized or empty reference box has no size to normalise; keep the scale and
        // put the shape at the square's centre.
        s = 1.0f;
        offsetX = offsetY = 0.5f;
        const Vector2f centre = ref.IsEmpty() ? ComputeCenterOfMass() : ref.Center();
        for (Vector2f& v : m_vertices) v = Vector2f(v.X() - centre.X() + 0.5f, v.Y() - centre.Y() + 0.5f);
        scale = 1.0f;
        return s;
    }
    if (w > h) {
        s = 1.0f / w;
        offsetX = 0.0f;
        offsetY = (1.0f - s * h) * 0.5f;
    } else {
        s = 1.0f / h;
        offsetX = (1.0f - s * w) * 0.5f;
        offsetY = 0.0f;
    }
    for (Vector2f& v : m_vertices)
        v = Vector2f((v.X() - ref.Min[0]) * s + offsetX, (v.Y() - ref.Min[1]) * s + offsetY);
    scale = 1.0f / s;
    return s;
}

void PolyLine::Translate(float dx, float dy)
{
    for (Vector2f& v : m_vertices) v += Vector2f(dx, dy);
}

void PolyLine::BuildNeighbours(std::vector<Neighbours>& neighbours) const
{
    // Each vertex records at most three neighbours, so count 3 means three or more. A self-edge
    // adds one neighbour, and an edge with one bad index still records that index on its good end.
    const size_t n = m_vertices.size();
    neighbours.assign(n, Neighbours());
    auto add = [&neighbours](std::uint32_t at, std::uint32_t other) {
        Neighbours& nb = neighbours[at];
        if (nb.count < 3) nb.vertex[nb.count++] = other;
    };
    for (const Edge& e : m_edges) {
        if (e.first < n) add(e.first, e.second);
        if (e.second < n && e.second != e.first) add(e.second, e.first);
    }
}

void PolyLine::Walk(unsigned int start, const std::vector<Neighbours>& neighbours, std::vector<std::uint8_t>& visited,
                    std::vector<Vector2f>& out) const
{
    const size_t n = m_vertices.size();
    // An edge may name a vertex that does not exist; the walk never enters it.
    auto open = [&](std::uint32_t v) { return v < n && !visited[v]; };
    // Only a vertex with exactly two neighbours lets the walk go on, so the walk stops after an
    // end or branch vertex. On a ring it returns each vertex once, without repeating the start.
    unsigned int c = start;
    for (;;) {
        out.push_back(m_vertices[c]);
        visited[c] = 1;
        const Neighbours& nb = neighbours[c];
        if (nb.count != 2) break;
        if (open(nb.vertex[0])) c = nb.vertex[0];
        else if (open(nb.vertex[1])) c = nb.vertex[1];
        else break;
    }
}

bool PolyLine::GetLoops(Loops& loops, bool simplify) const
{
    // Needs at least three vertices and three edges; otherwise it returns false and leaves loops
    // alone.
    if (m_vertices.size() <= 2 || m_edges.size() <= 2) return false;
    std::vector<Neighbours> neighbours;
    BuildNeighbours(neighbours);
    std::vector<std::uint8_t> visited(m_vertices.size(), 0);
    const size_t firstNew = loops.size();
    std::vector<Vector2f> walk;
    for (unsigned int c = 0; c < m_vertices.size(); ++c) {
        if (visited[c]) continue;
        walk.clear();
        Walk(c, neighbours, visited, walk);
        // Walks of three or fewer vertices are dropped, so a triangle gives no loop.
        if (walk.size() <= 3) continue;
        Wml::Polygon2<float> loop(walk);
        if (loop.IsClockwise()) loop.FlipOrientation();
        loops.push_back(std::move(loop));
    }
    // Only the loops appended by this call are simplified; entries already in loops stay as they
    // were. The call returns true even when no walk produced a loop, so callers check loops
    // themselves.
    if (simplify)
        for (size_t k = firstNew; k < loops.size(); ++k) loops[k].Simplify(false);
    return true;
}

bool PolyLine::GetOrderedVertexList(std::vector<Vector2f>& out, bool counterClockwise) const
{
    // Closed and simple together mean every counted vertex degree is exactly two.
    if (m_vertices.size() <= 2 || m_edges.size() <= 2 || !IsClosed() || !IsSimple()) return false;
    std::vector<Neighbours> neighbours;
    BuildNeighbours(neighbours);
    std::vector<std::uint8_t> visited(m_vertices.size(), 0);
    std::vector<Vector2f> walk;
    Walk(0, neighbours, visited, walk);
    // Any vertex not reached from vertex 0, such as one on a second ring, makes the call fail.
    if (std::find(visited.begin(), visited.end(), 0) != visited.end()) {
        dravvel::DebugLog("Vertex marking failed...\n");
        return false;
    }
    double area = 0.0;
    for (size_t i = 0; i + 1 < walk.size(); ++i)
        area += double(walk[i].X()) * walk[i + 1].Y() - double(walk[i + 1].X()) * walk[i].Y();
    // The sign of the summed cross products of consecutive vertices decides the direction, and a
    // zero sum keeps the walk's order. The result is appended to out.
    if ((area < 0.0 && counterClockwise) || (area > 0.0 && !counterClockwise)) std::reverse(walk.begin(), walk.end());
    out.insert(out.end(), walk.begin(), walk.end());
    return true;
}

bool PolyLine::GenPointSet(PointSet& points) const
{
    // Without a closed loop there is no shape to constrain (the far ring alone would still fit).
    Loops loops;
    if (!GetLoops(loops, false) || loops.empty()) return false;
    std::size_t total = 0;
    double outline = 0.0;
    for (Wml::Polygon2<float>& loop : loops) {
        loop.Simplify(false);
        total += loop.VertexCount();
        outline += PolyLineLength(loop.Vertices(), true);
    }
    // Outlines of more vertices than a fit should take are sampled evenly along their length.
    if (total > kMaxFitVertices) {
        // Example: an outline 200 long with kMaxFitVertices 100 is sampled every 2 units.
        const double spacing = outline / double(kMaxFitVertices);
        std::vector<Vector2f> samples;
        std::vector<std::size_t> segment;
        for (Wml::Polygon2<float>& loop : loops) {
            SampleByArcLength(loop.Vertices(), true, spacing, samples, segment);
            // A loop too small for three samples keeps its simplified outline.
            if (samples.size() >= 3) loop = Wml::Polygon2<float>(samples);
        }
    }

    const float length = points.GetNormalProjectionLength();
    for (size_t k = 0; k < loops.size(); ++k) {
        // Loops inside an odd number of others are holes: turned clockwise, so the left side of
        // every edge faces the material.
        const Vector2f& first = loops[k][0];
        // A loop's first vertex stands for the whole loop in the containment count. Example: a
        // loop inside one other is flipped, while one inside two keeps its counterclockwise turn.
        int containing = 0;
        for (size_t other = 0; other < loops.size(); ++other)
            if (other != k && loops[other].IsInside(first)) ++containing;
        Wml::Polygon2<float> ring = loops[k];
        if (containing % 2 == 1) ring.FlipOrientation();

        const unsigned int n = ring.VertexCount();
        for (unsigned int i = 0; i < n; ++i) {
            const Vector2f& a = ring[i];
            const Vector2f& b = ring[(i + 1) % n];
            // This is the left perpendicular of edge a to b. Each vertex gets a surface point plus
            // one point on each side at the normal projection length. PointSet ignores a position
            // already present, so where loops share positions the first value added is kept.
            Vector2f normal(-(b - a).Y(), (b - a).X());
            normal.Normalize();
            points.AddPoint(PointSet::Point(a, points.GetSurfaceValue(), kLoopSmoothing));
            points.AddPoint(PointSet::Point(a + normal * length, points.GetOutsideValue(), kLoopSmoothing));
            points.AddPoint(PointSet::Point(a - normal * length, points.GetInsideValue(), kLoopSmoothing));
        }
    }
    return true;
}

// Places fifteen points starting from angle 0 at (centre.x + radius, centre.y). With radius 0 they
// all land on the centre, and PointSet keeps only the first.
void PolyLine::AddCircleConstraint(PointSet& points, const Vector2f& centre, float radius, float value) const
{
    for (int k = 0; k < kCirclePoints; ++k) {
        const double angle = double(k) * 2.0 * Wml::Mathd::PI / double(kCirclePoints);
        const Vector2f p(centre.X() + radius * float(std::cos(angle)), centre.Y() + radius * float(std::sin(angle)));
        points.AddPoint(PointSet::Point(p, value, kLoopSmoothing));
    }
}

// Immediate-mode drawing that needs a current GL context, and it rebuilds the loops on every call.
void PolyLine::DrawGL() const
{
    // Loops as closed outlines; a graph without any loop is still shown, edge by edge.
    Loops loops;
    if (GetLoops(loops, false) && !loops.empty()) {
        for (const Wml::Polygon2<float>& loop : loops) {
            glBegin(GL_LINE_LOOP);
            for (unsigned int i = 0; i < loop.VertexCount(); ++i) glVertex2f(loop[i].X(), loop[i].Y());
            glEnd();
        }
        return;
    }
    const size_t n = m_vertices.size();
    glBegin(GL_LINES);
    for (const Edge& e : m_edges) {
        if (e.first >= n || e.second >= n) continue;
        glVertex2f(m_vertices[e.first].X(), m_vertices[e.first].Y());
        glVertex2f(m_vertices[e.second].X(), m_vertices[e.second].Y());
    }
    glEnd();
}

}  // namespace vrksketch
