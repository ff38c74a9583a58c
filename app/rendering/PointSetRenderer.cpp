/*
 * Builds and draws the stipple point set. Each mesh triangle is split into equal leaves, and the
 * centroid of each leaf becomes a point with an interpolated normal and a square disc; a point
 * gets its grid of fixed-value samples the first time it is needed. Update and CollectDrawnSamples
 * fill triangles lazily through GenerateTriangle, which uses per-vertex field values prepared once
 * per mesh to skip triangles outside the shapes. The leaf array, the point array and the disc
 * vertices grow together (one leaf, one point and four disc vertices at a time), so a point's
 * index also indexes its leaf. DrawDiscs sends the quads, and DrawPoints sends the samples chosen
 * for the camera.
 */
#include "rendering/PointSetRenderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "debuglog/DebugLog.h"
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "wml/ExtendedWmlCamera.h"

namespace Wml {

namespace {

// Deeper splits than this would give more than 4^16 points for one triangle.
constexpr int kMaxDepth = 16;
// The vertex value of the skip test: the field minus (iso-value - kSkipBand).
constexpr float kSkipBand = 0.25f;

// True only when all three components are finite, so positions with NaN or infinity never reach
// the cross product.
bool IsUsable(const Vector3f& v) { return std::isfinite(v.X()) && std::isfinite(v.Y()) && std::isfinite(v.Z()); }

}  // namespace

PointSetRenderer::PointSetRenderer() = default;

void PointSetRenderer::Reset()
{
    // Reset keeps the corner values, which depend only on mesh, field and iso-value; only SetMesh
    // clears m_cornerValuesReady.
    m_points.clear();
    m_leaves.clear();
    m_samples.clear();
    m_discVertices.clear();
    const std::size_t triangles = m_mesh ? m_mesh->GetNumTriangles() : 0;
    // Every range starts as kNotGenerated, which marks the triangle for GenerateTriangle on its
    // next use.
    m_triangles.assign(triangles, TriangleRange{});
    m_pointsLimited = m_samplesLimited = false;
}

void PointSetRenderer::SetMesh(const vrkimplicit::TriangleMesh* mesh, vrkimplicit::ScalarField* field, float isoValue)
{
    // The mesh must be stored before Reset, because Reset sizes m_triangles from m_mesh.
    m_mesh = mesh;
    m_field = field;
    m_isoValue = isoValue;
    m_cornerValuesReady = false;
    Reset();
}

bool PointSetRenderer::SetDiscDensity(float density)
{
    // The negated comparison also refuses NaN, because NaN > 0 is false; isfinite refuses
    // infinity.
    if (!(density > 0.0f) || !std::isfinite(density)) return false;
    // Setting the same value again keeps everything already generated.
    if (density != m_discDensity) {
        m_discDensity = density;
        Reset();
    }
    return true;
}

bool PointSetRenderer::SetDiscSize(float size)
{
    if (!(size > 0.0f) || !std::isfinite(size)) return false;
    if (size != m_discSize) {
        m_discSize = size;
        Reset();
    }
    return true;
}

bool PointSetRenderer::SetStippleDensity(int density)
{
    if (density < 1 || density > 100) return false;
    if (density != m_stippleDensity) {
        m_stippleDensity = density;
        Reset();
    }
    return true;
}

void PointSetRenderer::SetLimits(std::size_t points, std::size_t samples)
{
    m_pointLimit = points;
    m_sampleLimit = samples;
    // Resets even when the limits are unchanged, so points that were refused earlier can be made
    // again.
    Reset();
}

// One batch over the mesh's vertices per mesh.
void PointSetRenderer::PrepareCornerValues()
{
    if (m_cornerValuesReady) return;
    // The flag is set before the early return, so a mesh with no field keeps all values at 0. A
    // value of 0 passes the >= 0 test in GenerateTriangle, so no triangle is skipped.
    m_cornerValuesReady = true;
    const unsigned vertices = m_mesh ? m_mesh->GetNumVertices() : 0;
    m_cornerValues.assign(vertices, 0.0f);
    if (!m_field || vertices == 0) return;
    std::vector<Vector3f> positions(vertices);
    for (unsigned i = 0; i < vertices; ++i) m_mesh->GetVertex(i, positions[i]);
    m_field->ValueBatch(positions.data(), m_cornerValues.data(), vertices);
    m_fieldEvaluations += vertices;
    // Worked example: with iso-value 0.5, a vertex whose field value is 0.5 stores 0.5 - 0.25 =
    // 0.25, which is positive, so it counts as inside.
    for (float& v : m_cornerValues) v -= m_isoValue - kSkipBand;
}

void PointSetRenderer::Update(const ExtendedWmlCamera&)
{
    // The camera is not used here; every triangle not yet generated is made, whatever the view.
    if (!m_mesh) return;
    for (unsigned t = 0; t < m_triangles.size(); ++t)
        if (m_triangles[t].first == kNotGenerated) GenerateTriangle(t);
}

void PointSetRenderer::GenerateTriangle(unsigned t)
{
    TriangleRange& range = m_triangles[t];
    // From here on the triangle counts as generated. Each early return below leaves count 0, so
    // the triangle yields no points and is not retried until a reset.
    range.first = unsigned(m_points.size());
    range.count = 0;
    PrepareCornerValues();
    unsigned v[3];
    m_mesh->GetTriangle(t, v[0], v[1], v[2]);
    const unsigned vertices = m_mesh->GetNumVertices();
    // Out-of-range indices give no points. Because of this, a range with count > 0 guarantees
    // valid indices to CollectDrawnSamples.
    if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices) return;
    // 1. Corners all outside the shapes (a NaN value counts as outside).
    bool anyInside = false;
    for (unsigned k : v) anyInside = anyInside || m_cornerValues[k] >= 0.0f;
    if (!anyInside) return;
    Vector3f p[3], n[3];
    for (int k = 0; k < 3; ++k) m_mesh->GetVertex(v[k], p[k], &n[k]);
    if (!IsUsable(p[0]) || !IsUsable(p[1]) || !IsUsable(p[2])) return;
    Vector3f face = (p[1] - p[0]).Cross(p[2] - p[0]);
    const float twiceArea = face.Length();
    if (!(twiceArea > 0.0f) || !std::isfinite(twiceArea)) return;
    // Dividing by the length makes the face normal unit length; twiceArea was already checked to
    // be positive and finite.
    face /= twiceArea;
    // Orient the face normal like the vertex normals (they point out of the shape).
    if (face.Dot(n[0] + n[1] + n[2]) < 0.0f) face = -face;
    // 2. Halving the edges quarters the area, so every leaf of one triangle has the same depth.
    int depth = 0;
    // Worked example: twiceArea 0.01 and density 0.001 start with area 0.005 and give depth 1. The
    // area then drops to 0.00125, which is still above 0.001, giving depth 2. At 0.0003125 the
    // loop stops, leaving 16 leaves.
    for (float area = 0.5f * twiceArea; area > m_discDensity && depth < kMaxDepth; area *= 0.25f) ++depth;
    // The point limit: split less, or not at all once it is reached.
    const std::size_t used = m_points.size();
    const int wanted = depth;
    while (depth > 0 && used + (std::size_t(1) << (2 * depth)) > m_pointLimit) --depth;
    // Even depth 0 adds one point, so once the total equals the limit, fits is false and the
    // triangle gets none.
    const bool fits = used + (std::size_t(1) << (2 * depth)) <= m_pointLimit;
    if (depth < wanted || !fits) {
        // The flag limits the message to once per reset.
        if (!m_pointsLimited)
            dravvel::DebugLog("Point set: the limit of %zu points is reached; triangles are no longer split\n", m_pointLimit);
        m_pointsLimited = true;
    }
    if (!fits) return;
    // Unit barycentric weights for the three mesh corners; EmitLeaves halves them together with
    // the positions.
    const Vector3f w[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    EmitLeaves(p, w, depth, n, face);
    range.count = unsigned(m_points.size() - range.first);
}

// Recurses down to the leaves, carrying each corner's barycentric weights in the mesh triangle
// so a point's normal is the mesh's interpolated vertex normal.
void PointSetRenderer::EmitLeaves(const Vector3f p[3], const Vector3f w[3], int depth, const Vector3f n[3],
                                  const Vector3f& faceNormal)
{
    if (depth > 0) {
        // Midpoints of the edges 01, 12 and 20. The three corner sub-triangles and the middle one
        // each have a quarter of the area.
        const Vector3f pm[3] = {(p[0] + p[1]) * 0.5f, (p[1] + p[2]) * 0.5f, (p[2] + p[0]) * 0.5f};
        const Vector3f wm[3] = {(w[0] + w[1]) * 0.5f, (w[1] + w[2]) * 0.5f, (w[2] + w[0]) * 0.5f};
        const Vector3f parts[4][3] = {{p[0], pm[0], pm[2]}, {pm[0], p[1], pm[1]}, {pm[2], pm[1], p[2]}, {pm[0], pm[1], pm[2]}};
        const Vector3f weights[4][3] = {{w[0], wm[0], wm[2]}, {wm[0], w[1], wm[1]}, {wm[2], wm[1], w[2]}, {wm[0], wm[1], wm[2]}};
        for (int i = 0; i < 4; ++i) EmitLeaves(parts[i], weights[i], depth - 1, n, faceNormal);
        return;
    }
    // 3. The point at the leaf's centroid.
    TriPt& point = m_points.Append();
    // 0.33333334f is the float closest to 1/3, so this is the leaf's centroid.
    point.position = (p[0] + p[1] + p[2]) * 0.33333334f;
    // The centroid's barycentric weights in the original mesh triangle. Because the weights were
    // halved with the positions, they stay exact through any depth.
    const Vector3f b = (w[0] + w[1] + w[2]) * 0.33333334f;
    Vector3f normal = n[0] * b.X() + n[1] * b.Y() + n[2] * b.Z();
    const float length = normal.Length();
    // A zero or non-finite interpolated normal falls back to the face normal, so a point never
    // gets a NaN normal.
    point.normal = (length > 0.0f && std::isfinite(length)) ? normal / length : faceNormal;
    LeafTriangle& leaf = m_leaves.Append();
    leaf.a = p[0];
    leaf.b = p[1];
    leaf.c = p[2];
    // 4. Its disc: a square of half side disc size across the normal.
    const Vector3f& m = point.normal;
    // Picks the coordinate axis along which the normal's component is smallest. Crossing with that
    // axis cannot give a near-zero vector. Worked example: for m = (0, 0, 1), the x axis is
    // chosen, u = (0, 1, 0) and v = (-1, 0, 0).
    const Vector3f axis = (std::fabs(m.X()) <= std::fabs(m.Y()) && std::fabs(m.X()) <= std::fabs(m.Z()))
                              ? Vector3f(1, 0, 0)
                              : (std::fabs(m.Y()) <= std::fabs(m.Z()) ? Vector3f(0, 1, 0) : Vector3f(0, 0, 1));
    Vector3f u = m.Cross(axis);
    u.Normalize();
    const Vector3f v = m.Cross(u);
    const Vector3f du = u * m_discSize, dv = v * m_discSize;
    // The four corners are listed in order around the square, as GL_QUADS needs. Each side is 2 *
    // m_discSize long.
    const Vector3f corners[4] = {point.position - du - dv, point.position + du - dv, point.position + du + dv,
                                 point.position - du + dv};
    // Appends 12 floats per point, which keeps the disc array at four vertices per entry of
    // m_points.
    for (const Vector3f& c : corners) m_discVertices.insert(m_discVertices.end(), {c.X(), c.Y(), c.Z()});
}

// A k x k grid over the parallelogram on the leaf's two edges from a, each sample with a value
// from the linear congruential generator seeded with the bits of a.x.
void PointSetRenderer::GenerateSamples(TriPt& point, const LeafTriangle& leaf)
{
    const unsigned k = unsigned(m_stippleDensity);
    // firstSample is set even when the limit refuses the samples. The point then no longer reads
    // as kNotGenerated and is not asked again until a reset.
    point.firstSample = unsigned(m_samples.size());
    point.sampleCount = 0;
    if (m_samples.size() + std::size_t(k) * k > m_sampleLimit) {
        if (!m_samplesLimited)
            dravvel::DebugLog("Point set: the limit of %zu stipple samples is reached; further points get none\n",
                              m_sampleLimit);
        m_samplesLimited = true;
        return;
    }
    std::uint32_t x = 0;
    static_assert(sizeof(x) == sizeof(float));
    const float ax = leaf.a.X();
    // Copying the bits of a.x seeds the generator, so the same leaf gets the same sample values
    // after every reset.
    std::memcpy(&x, &ax, sizeof(x));
    const Vector3f e1 = leaf.b - leaf.a, e2 = leaf.c - leaf.a;
    const float step = 1.0f / float(k);
    for (unsigned i = 0; i < k; ++i) {
        for (unsigned j = 0; j < k; ++j) {
            // The unsigned 32-bit arithmetic wraps, which makes this step modulo 2^32.
            x = 1664525u * x + 1013904223u;
            DiscPt& sample = m_samples.Append();
            // Worked example: with k = 4 and step 0.25, i and j each run over 0, 0.25, 0.5 and
            // 0.75 along the two edges from a.
            sample.position = leaf.a + e1 * (float(i) * step) + e2 * (float(j) * step);
            // The value lies in [0, 0.9999] in steps of 0.0001.
            sample.value = float(x % 10000u) * 0.0001f;
        }
    }
    point.sampleCount = k * k;
}

Vector3f PointSetRenderer::LightDirection(const ExtendedWmlCamera& camera)
{
    // Camera frame x is right (minus left), y is up.
    Vector3f l = camera.GetLeft() - camera.GetUp();
    l.Normalize();
    return l;
}

void PointSetRenderer::CollectDrawnSamples(const ExtendedWmlCamera& camera, std::vector<Vector3f>& out)
{
    if (!m_mesh) return;
    const Vector3f l = LightDirection(camera);
    const Vector3f view = camera.GetDirection();
    for (unsigned t = 0; t < m_triangles.size(); ++t) {
        if (m_triangles[t].first == kNotGenerated) GenerateTriangle(t);
        const TriangleRange range = m_triangles[t];
        // Triangles with no points are passed over before their indices are read; GenerateTriangle
        // checked the indices of every triangle with count > 0.
        if (range.count == 0) continue;
        // 2. The whole triangle turned from the light or from the viewer.
        unsigned v[3];
        m_mesh->GetTriangle(t, v[0], v[1], v[2]);
        bool allUnlit = true, allAway = true;
        for (unsigned k : v) {
            Vector3f p, n;
            m_mesh->GetVertex(k, p, &n);
            allUnlit = allUnlit && n.Dot(l) < 0.0f;
            allAway = allAway && n.Dot(view) > 0.0f;
        }
        if (allUnlit || allAway) continue;
        // 3., 4. Per point, the samples that beat its shade.
        for (unsigned i = range.first; i < range.first + range.count; ++i) {
            TriPt& point = m_points[i];
            const float s = 1.0f - point.normal.Dot(l);
            // Points whose normal has a positive dot product with the view direction face away
            // from the camera and draw no samples.
            if (s < 0.0f || point.normal.Dot(view) > 0.0f) continue;
            // Samples are made only for points that reach this line, so hidden and unlit points
            // cost no memory.
            if (point.firstSample == kNotGenerated) GenerateSamples(point, m_leaves[i]);
            // Worked example: with low 0 and high 0.5, a shade of 0.3 is below high and draws
            // every sample. A shade of 1.2 gives a threshold of 0.7, so only samples with a value
            // above 0.7 are drawn.
            const float threshold = s - m_highThreshold + m_lowThreshold;
            const bool all = s < m_highThreshold;
            for (unsigned j = point.firstSample; j < point.firstSample + point.sampleCount; ++j) {
                const DiscPt& sample = m_samples[j];
                if (all || sample.value > threshold) out.push_back(sample.position);
            }
        }
    }
}

void PointSetRenderer::DrawPoints(const ExtendedWmlCamera& camera)
{
    // m_drawn is reused between frames. GL reads the client array during glDrawArrays, so it must
    // stay unchanged until that call returns.
    m_drawn.clear();
    CollectDrawnSamples(camera, m_drawn);
    if (m_drawn.empty()) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vector3f), m_drawn.data());
    glDrawArrays(GL_POINTS, 0, GLsizei(m_drawn.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
}

void PointSetRenderer::DrawDiscs() const
{
    if (m_discVertices.empty()) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m_discVertices.data());
    // Four vertices per disc, one quad for each point.
    glDrawArrays(GL_QUADS, 0, GLsizei(m_discVertices.size() / 3));
    glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace Wml
