// The sketch library's 2D curve graph (vertices and undirected edges), its loops, and the
// 2D implicit templates built from closed polylines.
#pragma once
#include <cstdint>
#include <vector>

#include "wml/AxisAlignedBox2.h"
#include "wml/Polygon2.h"
#include "wml/Vector2.h"

namespace Wml {
template <class Real> class BSplineCurve2;
}

namespace vrkimplicit {
class DiscreteScalarField2D;
}

namespace vrksketch {

class PointSet;
class SketchField;

class PolyLine {
public:
    struct Edge {
        std::uint32_t first = 0;
        std::uint32_t second = 0;

        Edge() = default;
        Edge(std::uint32_t a, std::uint32_t b) : first(a), second(b) {}
        bool Joins(std::uint32_t a, std::uint32_t b) const
        {
            return (first == a && second == b) || (first == b && second == a);
        }
    };
    using Loops = std::vector<Wml::Polygon2<float>>;

    PolyLine();
    PolyLine(const PolyLine&);
    PolyLine& operator=(const PolyLine&);
    ~PolyLine();

    void Clear();
    unsigned int AddVertex(const Wml::Vector2<float>& v);
    unsigned int AddEdge(const Edge& e);

    unsigned int GetNumVertices() const { return static_cast<unsigned int>(m_vertices.size()); }
    unsigned int GetNumEdges() const { return static_cast<unsigned int>(m_edges.size()); }
    const Wml::Vector2<float>& GetVertex(unsigned int i) const { return m_vertices[i]; }
    const Edge& GetEdge(unsigned int i) const { return m_edges[i]; }
    const std::vector<Wml::Vector2<float>>& GetVertices() const { return m_vertices; }
    const std::vector<Edge>& GetEdges() const { return m_edges; }

    // No vertices or no edges.
    bool IsEmpty() const { return m_vertices.empty() || m_edges.empty(); }
    // False when an edge between the same two vertices (either order) exists already.
    bool IsValidEdge(Edge& e) const;
    // Edges that name the vertex (an edge naming it twice counts once).
    int GetConnectivity(unsigned int vertex) const;
    // Every vertex has degree two or more.
    bool IsClosed() const;
    // No vertex has degree above two.
    bool IsSimple() const;

    // A default (empty) box when there are no vertices or no edges.
    Wml::AxisAlignedBox2<float> ComputeBoundingBox() const;
    Wml::Vector2<float> ComputeCenterOfMass() const;
    // Scales and moves the vertices so the reference box's larger side spans [0, 1] and the shape
    // is centred along the other axis. scale receives the larger side's length; returns 1/that.
    float ToUnitSquare(float& scale, float& offsetX, float& offsetY, Wml::AxisAlignedBox2<float>* box = nullptr);
    void Translate(float dx, float dy);

    // Closed walks of more than three vertices, each counter-clockwise.
    bool GetLoops(Loops& loops, bool simplify) const;
    bool GetOrderedVertexList(std::vector<Wml::Vector2<float>>& out, bool counterClockwise) const;

    // Constraint points on and beside every loop; the outside value lies on the material side.
    // Loops of more than kMaxFitVertices simplified vertices in all are sampled evenly to that many.
    bool GenPointSet(PointSet& points) const;
    // Fifteen points on a circle, regardless of the polyline.
    void AddCircleConstraint(PointSet& points, const Wml::Vector2<float>& centre, float radius, float value) const;

    // Template grids over [0, 3]^2 with the shape mapped into [1, 2]^2. New objects owned by the
    // caller, or null on failure.
    vrkimplicit::DiscreteScalarField2D* MakeImplicitFieldVariational(SketchField* ignoredField,
                                                                      unsigned int resolution,
                                                                      bool addCircleConstraint, float offset,
                                                                      Wml::AxisAlignedBox2<float>* box = nullptr,
                                                                      Loops* loops = nullptr) const;
    vrkimplicit::DiscreteScalarField2D* MakeImplicitFieldBruteForce(SketchField* signField,
                                                                     unsigned int resolution) const;
    static vrkimplicit::DiscreteScalarField2D* GetFieldForClosedBSpline(Wml::BSplineCurve2<float>& curve,
                                                                         unsigned int resolution,
                                                                         Wml::AxisAlignedBox2<float>& bounds);

    // Appends the pixels of the given gray level of a P2 or P5 image (maximum 255) as a chain graph.
    bool InitializeFromPGM(const char* path, unsigned int grayLevel);

    // Loops as line loops when there are any, else every edge as a line.
    void DrawGL() const;

private:
    // The first three neighbours of each vertex in edge-list order, and how many were found.
    struct Neighbours {
        unsigned int count = 0;
        std::uint32_t vertex[3] = {0, 0, 0};
    };
    void BuildNeighbours(std::vector<Neighbours>& neighbours) const;
    bool ReadPGM(const char* path, unsigned int grayLevel);
    // Walks from start through vertices with exactly two neighbours, marking them visited and
    // appending their positions to out.
    void Walk(unsigned int start, const std::vector<Neighbours>& neighbours, std::vector<std::uint8_t>& visited,
              std::vector<Wml::Vector2<float>>& out) const;

    std::vector<Wml::Vector2<float>> m_vertices;
    std::vector<Edge> m_edges;
};

}  // namespace vrksketch
