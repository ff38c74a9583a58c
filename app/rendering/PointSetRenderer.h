// The stipple drawing of the non-photorealistic display: the current triangle mesh turned into
// sample points (each triangle split at its edge midpoints until a piece is no larger than the
// disc density, one point at every piece's centroid), a square disc around each point for the
// depth-only fill, and per point a k x k grid of stipple samples with fixed random values. A
// frame draws the samples whose value beats the point's shade, so the dots thicken where the
// surface turns from the light. Everything is made lazily on first use and kept until a reset
// (new mesh, density, disc size or stipple density); the camera only chooses what is drawn.
//
// Skipping triangles: beside the mesh the renderer keeps one value per vertex, the scene
// field there minus (iso-value - 0.25), i.e. positive while the vertex lies where the field
// is above 0.25. A triangle is skipped when all three of its values are negative (or not
// numbers): its corners are outside every shape, so the mesh is stale there. A mesh made at
// the iso-value has every vertex at about 0.5, so a closed blob skips no triangle; without a
// field nothing is skipped.
//
// Limits: at most GetPointLimit() points and GetSampleLimit() samples in all; a triangle that
// would pass the point limit is split less (or not at all once it is reached), a point past
// the sample limit gets no samples; each case is logged once per reset. Degenerate triangles
// and zero normals give no points, never NaN.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "wml/DynamicVector.h"
#include "wml/Vector3.h"

namespace vrkimplicit {
class ScalarField;
class TriangleMesh;
}  // namespace vrkimplicit

namespace Wml {

class ExtendedWmlCamera;

class PointSetRenderer {
public:
    static constexpr unsigned kNotGenerated = std::numeric_limits<unsigned>::max();
    static constexpr std::size_t kPointBlockSize = 2048;
    static constexpr std::size_t kSampleBlockSize = 4096;
    static constexpr std::size_t kDefaultPointLimit = 2'000'000;
    static constexpr std::size_t kDefaultSampleLimit = 16'000'000;

    // A sample point at the centroid of a leaf triangle, with the range of its stipple samples.
    struct TriPt {
        Vector3f position;
        Vector3f normal;
        unsigned firstSample = kNotGenerated;
        unsigned sampleCount = 0;
    };
    // A stipple sample and its fixed random value in [0, 1).
    struct DiscPt {
        Vector3f position;
        float value = 0.0f;
    };
    // The corners of the leaf triangle a point came from.
    struct LeafTriangle {
        Vector3f a, b, c;
    };
    // The points of one mesh triangle.
    struct TriangleRange {
        unsigned first = kNotGenerated;
        unsigned count = 0;
    };

    PointSetRenderer();

    // Drops every point, sample, disc and triangle range (the storage stays).
    void Reset();
    // The mesh (and the scene field it came from, which may be null) whose points are drawn next;
    // resets. Neither is owned; a null mesh draws nothing.
    void SetMesh(const vrkimplicit::TriangleMesh* mesh, vrkimplicit::ScalarField* field, float isoValue = 0.5f);

    // Setters of the sizes reset when the value changes; values that are not positive and
    // finite (stipple density outside 1..100) are refused with false.
    bool SetDiscDensity(float density);
    bool SetDiscSize(float size);
    bool SetStippleDensity(int density);
    void SetLowThreshold(float t) { m_lowThreshold = t; }
    void SetHighThreshold(float t) { m_highThreshold = t; }
    float GetDiscDensity() const { return m_discDensity; }
    float GetDiscSize() const { return m_discSize; }
    int GetStippleDensity() const { return m_stippleDensity; }
    float GetLowThreshold() const { return m_lowThreshold; }
    float GetHighThreshold() const { return m_highThreshold; }

    // Limits of the totals (resets).
    void SetLimits(std::size_t points, std::size_t samples);
    std::size_t GetPointLimit() const { return m_pointLimit; }
    std::size_t GetSampleLimit() const { return m_sampleLimit; }
    // True when a limit stopped generation since the last reset.
    bool IsLimited() const { return m_pointsLimited || m_samplesLimited; }

    // Per frame, before the passes: makes the points and discs of every triangle not made yet.
    void Update(const ExtendedWmlCamera& camera);
    // The stipple samples drawn for this camera as GL_POINTS (with the current GL state).
    void DrawPoints(const ExtendedWmlCamera& camera);
    // The disc quads as GL_QUADS (with the current GL state).
    void DrawDiscs() const;

    // The samples DrawPoints draws for this camera (made on first use), appended to `out`.
    void CollectDrawnSamples(const ExtendedWmlCamera& camera, std::vector<Vector3f>& out);
    // The light direction l of the shading s = 1 - n.l: the camera-frame vector (-1, -1, 0)
    // in world coordinates, unit length.
    static Vector3f LightDirection(const ExtendedWmlCamera& camera);

    const DynamicVector<TriPt>& GetPoints() const { return m_points; }
    const DynamicVector<DiscPt>& GetSamples() const { return m_samples; }
    const DynamicVector<LeafTriangle>& GetLeaves() const { return m_leaves; }
    const std::vector<TriangleRange>& GetTriangleRanges() const { return m_triangles; }
    const std::vector<float>& GetDiscVertices() const { return m_discVertices; }
    // Scene-field evaluations so far (one batch of the vertices per mesh).
    std::size_t GetFieldEvaluations() const { return m_fieldEvaluations; }

private:
    void PrepareCornerValues();
    void GenerateTriangle(unsigned t);
    void EmitLeaves(const Vector3f p[3], const Vector3f w[3], int depth, const Vector3f n[3], const Vector3f& faceNormal);
    void GenerateSamples(TriPt& point, const LeafTriangle& leaf);

    const vrkimplicit::TriangleMesh* m_mesh = nullptr;
    vrkimplicit::ScalarField* m_field = nullptr;
    float m_isoValue = 0.5f;
    float m_discDensity = 0.001f;
    float m_discSize = 0.03f;
    int m_stippleDensity = 4;
    float m_lowThreshold = 0.0f;
    float m_highThreshold = 0.0f;
    std::size_t m_pointLimit = kDefaultPointLimit;
    std::size_t m_sampleLimit = kDefaultSampleLimit;
    bool m_pointsLimited = false;
    bool m_samplesLimited = false;

    std::vector<TriangleRange> m_triangles;
    std::vector<float> m_cornerValues;
    bool m_cornerValuesReady = false;
    std::size_t m_fieldEvaluations = 0;
    DynamicVector<TriPt> m_points{kPointBlockSize};
    DynamicVector<LeafTriangle> m_leaves{kPointBlockSize};
    DynamicVector<DiscPt> m_samples{kSampleBlockSize};
    std::vector<float> m_discVertices;
    std::vector<Vector3f> m_drawn;  // scratch of DrawPoints
};

}  // namespace Wml
