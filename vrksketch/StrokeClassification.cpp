// The stroke tests that tell sketch strokes from erase and smooth gestures.
#include <cmath>

#include "vrksketch/Stroke.h"
#include "wml/ContBox2.h"
#include "wml/DistPointSegment.h"

namespace vrksketch {

using Vector2f = Wml::Vector2<float>;

namespace {

float SqrDistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    return Wml::SqrDistance(p, Wml::Segment2<float>::FromEndPoints(a, b));
}

Vector2f Unit(Vector2f v)
{
    v.Normalize();
    return v;
}

}  // namespace

// Counts interior vertices that stray from the first segment, so a stroke counts as a line only if
// it stays near the line through its opening segment.
bool Stroke::IsLineStroke() const
{
    const size_t n = m_vertices.size();
    if (n < 2) return false;
    // Measured against the first segment, so two- and three-vertex strokes are always lines.
    const Vector2f& a = m_vertices[0];
    const Vector2f& b = m_vertices[1];
    // The tolerance is a quarter of the first segment's length, squared: an 8 px first segment
    // gives 4, so a vertex more than 2 px away strays.
    const float tolerance = 0.0625f * (b - a).SquaredLength();
    size_t stray = 0;
    for (size_t i = 1; i + 1 < n; ++i)
        if (SqrDistanceToSegment(m_vertices[i], a, b) > tolerance) ++stray;
    // Fewer than one vertex in ten may stray: with 20 vertices, one stray gives 0.05 and passes,
    // while two give exactly 0.1 and fail.
    return double(stray) / double(n) < 0.1;
}

bool Stroke::IsSharpScribbleStroke() const
{
    const size_t n = m_vertices.size();
    if (n <= 2) return false;
    const float cosLimit = std::cos(30.0f * Wml::Mathf::DEG_TO_RAD);
    int corners = 0, straight = 0, curved = 0;
    size_t lastCorner = 0;
    for (size_t i = 1; i + 1 < n; ++i) {
        const Vector2f a = Unit(m_vertices[i - 1] - m_vertices[i]);
        const Vector2f b = Unit(m_vertices[i + 1] - m_vertices[i]);
        // A reversal sharper than 150 degrees; the end of the stroke closes the last leg.
        const bool corner = a.Dot(b) > cosLimit || i == n - 2;
        if (!corner) continue;
        ++corners;
        const Vector2f& from = m_vertices[lastCorner];
        const Vector2f& to = m_vertices[i];
        // Each leg between corners is straight when no vertex is farther than about 7% of the
        // leg's length from its chord: a 100 px leg allows 50, about 7.07 px.
        const float tolerance = 0.005f * (to - from).SquaredLength();
        bool isStraight = true;
        for (size_t k = lastCorner + 1; k < i && isStraight; ++k)
            isStraight = SqrDistanceToSegment(m_vertices[k], from, to) <= tolerance;
        if (isStraight) ++straight;
        else ++curved;
        lastCorner = i;
    }
    // The stroke needs more than four corners, and its straight legs must outnumber its curved
    // ones.
    return corners > 4 && straight > curved;
}

bool Stroke::IsMultipleLoopsStroke() const
{
    const size_t n = m_vertices.size();
    const Vector2f centre = GetBoundingBox().Center;
    double total = 0.0;
    for (size_t i = 1; i < n; ++i) {
        const Vector2f a = Unit(m_vertices[i - 1] - centre);
        const Vector2f b = Unit(m_vertices[i] - centre);
        // Each step adds the unsigned angle it turns about the box centre, so sweeping back and
        // forth also adds up; above 4π means more than two full turns.
        total += Wml::Mathf::ACos(a.Dot(b));
    }
    return std::fabs(total) > 4.0 * Wml::Mathd::PI;
}

bool Stroke::IsLoopStroke() const
{
    // Always false, and ClassifyStroke never calls it.
    return false;
}

}  // namespace vrksketch
