// Topology and comparison helpers for mesh tests.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <numeric>
#include <vector>

#include "vrkimplicit/mesh/IMesh.h"

namespace meshtest {

// Analyze walks every triangle once to build the Topology counts: it tallies each undirected
// edge's uses and direction, joins the vertices of each face in a union-find, and then sorts
// copied positions to find duplicates. Topology::ClosedManifold needs every defect count to be
// zero, though the number of components is not part of that test, and Euler gives V − E + F.
// TriangleSet turns a mesh into a sorted list of position triples, so two meshes can be compared
// whatever their vertex numbering. AgreeingNormals gives the share of faces whose winding agrees
// with their stored vertex normals.
struct Topology {
    std::size_t vertices = 0, edges = 0, faces = 0;
    std::size_t borderEdges = 0;       // used once
    std::size_t nonManifoldEdges = 0;  // used more than twice
    std::size_t misorientedEdges = 0;  // used twice in the same direction
    std::size_t duplicatePositions = 0;
    std::size_t unusedVertices = 0;
    std::size_t components = 0;
    long Euler() const { return long(vertices) - long(edges) + long(faces); }
    bool ClosedManifold() const
    {
        return borderEdges == 0 && nonManifoldEdges == 0 && misorientedEdges == 0 && duplicatePositions == 0 &&
               unusedVertices == 0;
    }
};

inline Topology Analyze(const vrkimplicit::IMesh& mesh)
{
    Topology t;
    t.vertices = mesh.GetNumVertices();
    t.faces = mesh.GetNumTriangles();
    // The key is the sorted vertex pair. The second value adds +1 when the edge is walked
    // low-to-high and −1 otherwise, so faces (0,1,2) and (1,0,3) sum edge {0,1} to 0, and two
    // faces with the same direction give ±2.
    std::map<std::pair<unsigned, unsigned>, std::pair<int, int>> edges;  // count, direction sum
    std::vector<unsigned> parent(t.vertices);
    std::iota(parent.begin(), parent.end(), 0u);
    // This is a find with path halving: each step points x at its grandparent, which keeps the
    // trees shallow.
    auto find = [&](unsigned x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    std::vector<char> used(t.vertices, 0);
    for (unsigned f = 0; f < t.faces; ++f) {
        unsigned v[3];
        mesh.GetTriangle(f, v[0], v[1], v[2]);
        for (int e = 0; e < 3; ++e) {
            const unsigned a = v[e], b = v[(e + 1) % 3];
            // Each corner is the start of one of the three edges, so all three vertices of the
            // face are marked.
            used[a] = 1;
            auto& rec = edges[{std::min(a, b), std::max(a, b)}];
            rec.first++;
            rec.second += a < b ? 1 : -1;
            // This joins the two endpoints of the edge, so vertices end up in one set exactly when
            // shared edges connect them.
            parent[find(a)] = find(b);
        }
    }
    t.edges = edges.size();
    for (const auto& [key, rec] : edges) {
        // The checks run in order: single use, then more than two uses, then same direction. So an
        // edge used three times counts only as non-manifold.
        if (rec.first == 1) ++t.borderEdges;
        else if (rec.first > 2) ++t.nonManifoldEdges;
        else if (rec.second != 0) ++t.misorientedEdges;
    }
    std::vector<std::array<float, 3>> pos(t.vertices);
    for (unsigned i = 0; i < t.vertices; ++i) {
        Wml::Vector3f p;
        mesh.GetVertex(i, p);
        pos[i] = {p[0], p[1], p[2]};
        // Unused vertices are always their own roots, so skipping them keeps them from counting as
        // components; each used root adds one component.
        if (!used[i]) ++t.unusedVertices;
        else if (find(i) == i) ++t.components;
    }
    // Sorting puts equal positions next to each other, so three vertices at one point count as 2
    // duplicates.
    std::sort(pos.begin(), pos.end());
    for (std::size_t i = 1; i < pos.size(); ++i)
        if (pos[i] == pos[i - 1]) ++t.duplicatePositions;
    return t;
}

// Triangles as position triples, each rotated to start at its smallest corner (orientation kept),
// sorted: equal lists mean the same triangle set whatever the vertex order.
inline std::vector<std::array<float, 9>> TriangleSet(const vrkimplicit::IMesh& mesh)
{
    std::vector<std::array<float, 9>> out;
    for (unsigned f = 0; f < mesh.GetNumTriangles(); ++f) {
        unsigned v[3];
        mesh.GetTriangle(f, v[0], v[1], v[2]);
        Wml::Vector3f p[3];
        for (int k = 0; k < 3; ++k) mesh.GetVertex(v[k], p[k]);
        // The smallest corner is found with Vector3f's operator<. The rotation keeps the cyclic
        // order, so a triangle with reversed winding produces a different entry.
        int first = 0;
        for (int k = 1; k < 3; ++k)
            if (p[k] < p[first]) first = k;
        std::array<float, 9> t;
        for (int k = 0; k < 3; ++k)
            for (int d = 0; d < 3; ++d) t[3 * k + d] = p[(first + k) % 3][d];
        out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Share of triangles whose geometric normal agrees with their vertex normals.
inline double AgreeingNormals(const vrkimplicit::IMesh& mesh)
{
    std::size_t agree = 0;
    for (unsigned f = 0; f < mesh.GetNumTriangles(); ++f) {
        unsigned v[3];
        mesh.GetTriangle(f, v[0], v[1], v[2]);
        Wml::Vector3f p[3], n[3];
        for (int k = 0; k < 3; ++k) mesh.GetVertex(v[k], p[k], &n[k]);
        // The geometric normal is dotted with the sum of the three vertex normals. Degenerate
        // faces and faces where the two are perpendicular give 0 and count as disagreeing; an
        // empty mesh returns 0.
        if ((p[1] - p[0]).Cross(p[2] - p[0]).Dot(n[0] + n[1] + n[2]) > 0.0f) ++agree;
    }
    return mesh.GetNumTriangles() ? double(agree) / mesh.GetNumTriangles() : 0.0;
}

}  // namespace meshtest
