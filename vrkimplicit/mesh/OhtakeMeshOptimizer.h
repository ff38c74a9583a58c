// Mesh refinement against the field a mesh was made from, after Ohtake and Belyaev: the
// R-flow evens out the triangles by moving each vertex tangentially toward the centroid of its
// one-ring, the Z-flow is a damped Newton step onto the iso level, and the N-flow moves
// vertices so that the face normals match the field's normals, which sharpens creases.
// Combined flows add the terms. The R-flow alone uses the mesh's normals and evaluates nothing.
// Every step is a Jacobi update (all moves are computed from the previous positions): vertices
// and faces are worked on the thread pool, and the result is the same for any thread count.
// Safeguards: no move where the gradient (or, for R alone, the mesh normal) is tiny or not finite, moves capped at a fraction of
// the vertex's mean edge, and no face turned against the field's normal by a step.
// The mesh's topology never changes except by Subdivide; vertex normals are left as they are
// (callers recompute them from the field once they are done).
#pragma once
#include <cstdint>
#include <vector>

#include "wml/Vector3.h"

namespace vrkimplicit {

class ScalarField;
class TriangleMesh;

class OhtakeMeshOptimizer {
public:
    struct Options {
        float rWeight = 0.5f;          // share of the tangential way to the one-ring centroid per R step
        float zWeight = 1.0f;          // share of the Newton step onto the iso level per Z step
        float nWeight = 0.5f;          // share of the move onto the faces' tangent planes per N step
        float maxMoveFraction = 0.3f;  // a step moves a vertex at most this share of its mean edge
        float minGradient = 1.0e-6f;   // no move where |grad f| is below this
        float creaseCosine = 0.9f;     // faces whose field normals differ more than this meet at a crease
    };

    // The mesh is not owned and must outlive the optimiser.
    OhtakeMeshOptimizer(TriangleMesh& mesh, float isoValue);
    OhtakeMeshOptimizer(TriangleMesh& mesh, float isoValue, const Options& options);

    // Splits every triangle into four, `levels` times (1 to 4); edge midpoints are shared, so a
    // closed mesh stays closed. False, mesh unchanged, for another level count or when the
    // result would not fit 32-bit indices. Colours and texture coordinates are reset.
    bool Subdivide(unsigned levels = 1);

    void RFlow(ScalarField& field, unsigned steps) { Flow(field, steps, kR); }
    void ZFlow(ScalarField& field, unsigned steps) { Flow(field, steps, kZ); }
    void NFlow(ScalarField& field, unsigned steps) { Flow(field, steps, kN); }
    void RZNFlow(ScalarField& field, unsigned steps) { Flow(field, steps, kR | kZ | kN); }
    void ZNFlow(ScalarField& field, unsigned steps) { Flow(field, steps, kZ | kN); }
    void RNFlow(ScalarField& field, unsigned steps) { Flow(field, steps, kR | kN); }

private:
    enum Term : unsigned { kR = 1, kZ = 2, kN = 4 };
    void Flow(ScalarField& field, unsigned steps, unsigned terms);
    void Step(ScalarField& field, unsigned terms, bool first);
    void BuildAdjacency();
    // Per-vertex field values, gradients and outward normals; vertices where the gradient is
    // tiny or not finite stay put.
    void FieldNormals(ScalarField& field);
    // Steps of the R-flow alone need no field: they slide along the mesh's own normals (area-
    // weighted face normals), and faces keep the side their normal was on.
    void MeshNormals();
    // Z steps after the first of a Z-flow keep the gradients of that first step (a chord
    // Newton step: the vertices only move along them) and read the values in batches.
    void ChordValues(ScalarField& field);
    // Mean edge at each vertex as the flow starts: the cap of every move in the flow.
    void LocalEdges();
    // Holds back the moves of every face that the step would turn against the field's normal
    // (at the face's centroid where the step has it, else the mean of its vertices').
    void KeepFacesUnflipped();

    TriangleMesh& m_mesh;
    float m_iso;
    Options m_options;

    // One-ring neighbours and incident faces per vertex (compressed rows).
    bool m_adjacencyValid = false;
    std::vector<std::uint32_t> m_ringStart, m_ring;
    std::vector<std::uint32_t> m_faceStart, m_faces;

    // Per-step scratch, kept between steps.
    std::vector<Wml::Vector3f> m_old, m_new, m_gradient, m_normal, m_faceTarget, m_faceNormal, m_faceArea;
    std::vector<float> m_value, m_localEdge;
    std::vector<unsigned char> m_movable, m_faceValid, m_faceTurned, m_heldBack;
    std::vector<std::uint32_t> m_heldList;
    bool m_faceNormalsCurrent = false;  // m_faceNormal holds this step's normals at the faces
};

}  // namespace vrkimplicit
