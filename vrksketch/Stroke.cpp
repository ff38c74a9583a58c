/*
 * Holds a 2D stroke as vertices with one smoothing value each, kept the same length by every
 * constructor, append and simplify, plus optional normals. GenerateNormals fills the normals on
 * demand. GetValuePoints turns each vertex into a surface constraint and, when normals exist, two
 * offset constraints. Erase cuts the stroke against a box into new heap strokes owned by the
 * caller. Simplify thins the vertices in two stages and carries each kept vertex's smoothing with
 * it.
 */
#include "vrksketch/Stroke.h"

#include <algorithm>
#include <utility>

#include "debuglog/DebugLog.h"
#include "wml/ContBox2.h"
#include "wml/DistPointSegment.h"
#include "wml/DistVec2Box2.h"
#include "wml/IntrSegment2Box2.h"

namespace vrksketch {

using Vector2f = Wml::Vector2<float>;

Stroke::Stroke() = default;

Stroke::Stroke(const std::vector<Vector2f>& vertices, const std::vector<float>& smoothing)
    : m_vertices(vertices), m_smoothing(smoothing)
{
    // Missing smoothing values are padded with DefaultSmoothing and extra ones dropped, keeping
    // one value per vertex.
    m_smoothing.resize(m_vertices.size(), DefaultSmoothing);
}

Stroke::~Stroke() = default;

void Stroke::AppendVertex(const Vector2f& v)
{
    m_vertices.push_back(v);
    m_smoothing.push_back(DefaultSmoothing);
}

void Stroke::GenerateNormals()
{
    const size_t n = m_vertices.size();
    // Returns when there is no tangent to take, or when a normal already exists for each vertex.
    // That way flipped normals survive repeated calls.
    if (n < 2 || m_normals.size() == n) return;
    m_normals.resize(n);
    for (size_t i = 0; i < n; ++i) {
        Vector2f t;
        // End vertices use one-sided differences; interior vertices use the central difference of
        // their neighbours.
        if (i == 0) t = m_vertices[1] - m_vertices[0];
        else if (i + 1 == n) t = m_vertices[n - 1] - m_vertices[n - 2];
        else t = m_vertices[i + 1] - m_vertices[i - 1];
        // The tangent is rotated a quarter turn clockwise. For example, a tangent of (1, 0) gives
        // a normal of (0, -1).
        Vector2f normal(t.Y(), -t.X());
        normal.Normalize();
        m_normals[i] = normal;
    }
}

void Stroke::FlipNormals()
{
    for (Vector2f& n : m_normals) n = -n;
}

Wml::Box2<float> Stroke::GetBoundingBox() const
{
    return Wml::ContOrientedBox(static_cast<int>(m_vertices.size()), m_vertices.data());
}

void Stroke::IncreaseSmoothingParam(const Wml::Box2<float>& region, float step, float maximum)
{
    // A squared distance of zero or less means the vertex lies in or on the region. Those values
    // rise by step and are capped at maximum.
    for (size_t i = 0; i < m_vertices.size(); ++i)
        if (Wml::SqrDistance(m_vertices[i], region) <= 0.0f) m_smoothing[i] = std::min(m_smoothing[i] + step, maximum);
}

void Stroke::DecreaseSmoothingParam(const Wml::Box2<float>& region, float step, float minimum)
{
    for (size_t i = 0; i < m_vertices.size(); ++i)
        if (Wml::SqrDistance(m_vertices[i], region) <= 0.0f) m_smoothing[i] = std::max(m_smoothing[i] - step, minimum);
}

// This stroke's vertices stay as they are. The parts outside region are appended to pieces as new
// strokes, and pieces with fewer than two vertices are dropped. For example, A outside, B inside
// and C outside gives [A, cut] and [cut', C].
void Stroke::Erase(const Wml::Box2<float>& region, std::vector<Stroke*>& pieces)
{
    const size_t n = m_vertices.size();
    if (n < 2) return;
    ClearNormals();

    std::vector<Vector2f> pieceVertices;
    std::vector<float> pieceSmoothing;
    auto add = [&](const Vector2f& v, float s) {
        pieceVertices.push_back(v);
        pieceSmoothing.push_back(s);
    };
    auto flush = [&]() {
        if (pieceVertices.size() >= 2) pieces.push_back(new Stroke(pieceVertices, pieceSmoothing));
        pieceVertices.clear();
        pieceSmoothing.clear();
    };

    bool inside = Wml::SqrDistance(m_vertices[0], region) <= 0.0f;
    if (!inside) add(m_vertices[0], m_smoothing[0]);
    for (size_t i = 0; i + 1 < n; ++i) {
        const Wml::Segment2<float> segment = Wml::Segment2<float>::FromEndPoints(m_vertices[i], m_vertices[i + 1]);
        int crossings = 0;
        Vector2f cut[2];
        Wml::FindIntersection(segment, region, crossings, cut);
        // The exit point and the outside endpoint start a new piece. Cut points always take
        // DefaultSmoothing.
        if (crossings > 0 && inside) {
            // Leaving the region.
            add(cut[0], DefaultSmoothing);
            add(m_vertices[i + 1], m_smoothing[i + 1]);
            inside = false;
        } else if (crossings > 0) {
            // Entering: the piece so far ends at the boundary.
            add(cut[0], DefaultSmoothing);
            flush();
            if (crossings == 2) {
                // Passing straight through: a new piece starts where the segment comes out, and
                // keeps the segment's end, which lies outside the region.
                add(cut[1], DefaultSmoothing);
                add(m_vertices[i + 1], m_smoothing[i + 1]);
            } else {
                // With one crossing the segment ends inside, so its later vertices are skipped
                // until an exit.
                inside = true;
            }
        } else if (!inside) {
            add(m_vertices[i + 1], m_smoothing[i + 1]);
        }
    }
    // Ends the final piece, which may still be open when the stroke finishes outside.
    flush();
}

void Stroke::Simplify()
{
    const size_t n = m_vertices.size();
    const Wml::Box2<float> box = GetBoundingBox();
    const float maxdim = std::max(box.Extent[0], box.Extent[1]);
    // The tolerance is 2% of the box's larger extent. For example, extents of 50 and 20 give tol
    // 1.
    const float tol = 0.02f * maxdim;
    const float tolSqr = tol * tol;
    dravvel::DebugLog("Simplifying: %d verts before\n", int(n));
    dravvel::DebugLog("        maxdim: %f   tol: %f\n", double(maxdim), double(tol));
    if (n == 0) {
        dravvel::DebugLog("             %d verts after stage 1\n", 0);
        dravvel::DebugLog("             %d verts after\n", 0);
        return;
    }

    // Stage 1: drop vertices closer than tol to the last kept one; always keep the last.
    std::vector<Vector2f> w;
    std::vector<size_t> source;  // index of each working vertex in the stroke
    w.reserve(n);
    w.push_back(m_vertices[0]);
    source.push_back(0);
    bool lastAdded = true;
    for (size_t i = 1; i < n; ++i) {
        // Distance is measured to the last kept vertex, not the previous one, so slow drift still
        // gets kept.
        lastAdded = (m_vertices[i] - w.back()).SquaredLength() >= tolSqr;
        if (lastAdded) {
            w.push_back(m_vertices[i]);
            source.push_back(i);
        }
    }
    // The endpoint is forced in even if it lies closer than tol to the vertex kept before it.
    if (!lastAdded) {
        w.push_back(m_vertices[n - 1]);
        source.push_back(n - 1);
    }
    const size_t m = w.size();
    dravvel::DebugLog("             %d verts after stage 1\n", int(m));

    // Stage 2: Douglas-Peucker, also splitting kept segments longer than 5 * tol.
    const float distTolSqr = (0.05f * tol) * (0.05f * tol);
    const float lengthCapSqr = 25.0f * tolSqr;
    std::vector<char> marked(m, 0);
    marked[0] = marked[m - 1] = 1;
    std::vector<std::pair<size_t, size_t>> work;
    // An explicit stack replaces recursion. A single working vertex needs no split.
    if (m > 1) work.emplace_back(0, m - 1);
    while (!work.empty()) {
        const auto [first, last] = work.back();
        work.pop_back();
        if (last <= first + 1) continue;
        const Wml::Segment2<float> segment = Wml::Segment2<float>::FromEndPoints(w[first], w[last]);
        size_t best = first + 1;
        float bestSqr = -1.0f;
        for (size_t k = first + 1; k < last; ++k) {
            const float d = Wml::SqrDistance(w[k], segment);
            if (d > bestSqr) {
                bestSqr = d;
                best = k;
            }
        }
        size_t split = 0;
        if (bestSqr > distTolSqr) split = best;
        else if (segment.Direction.SquaredLength() > lengthCapSqr) split = (first + last) / 2;
        // Both split choices are at least first + 1, so 0 means the span is left whole.
        if (split == 0) continue;
        marked[split] = 1;
        work.emplace_back(split, last);
        // Pushed last, the first half is handled next.
        work.emplace_back(first, split);
    }

    // Smoothing values stay with their vertices; the normals no longer match and count as absent.
    std::vector<Vector2f> kept;
    std::vector<float> keptSmoothing;
    for (size_t k = 0; k < m; ++k) {
        if (!marked[k]) continue;
        kept.push_back(w[k]);
        // source maps the working vertex back to its stroke index, so the smoothing that is kept
        // matches its vertex.
        keptSmoothing.push_back(m_smoothing[source[k]]);
    }
    m_vertices = std::move(kept);
    m_smoothing = std::move(keptSmoothing);
    dravvel::DebugLog("             %d verts after\n", int(m_vertices.size()));
}

// Emits three constraints per vertex, all with that vertex's smoothing: the surface value on the
// vertex, the outside value along the normal and the inside value against it. The normal is scaled
// by the point set's projection length.
void Stroke::GetValuePoints(PointSet& points)
{
    GenerateNormals();
    const bool normals = HasNormals();
    const float length = points.GetNormalProjectionLength();
    for (size_t i = 0; i < m_vertices.size(); ++i) {
        const Vector2f& p = m_vertices[i];
        // A single vertex has no direction: only its surface point counts.
        const Vector2f offset = normals ? m_normals[i] * length : Vector2f::ZERO;
        const float s = m_smoothing[i];
        points.AddPoint(PointSet::Point(p, points.GetSurfaceValue(), s));
        points.AddPoint(PointSet::Point(p + offset, points.GetOutsideValue(), s));
        points.AddPoint(PointSet::Point(p - offset, points.GetInsideValue(), s));
    }
}

}  // namespace vrksketch
