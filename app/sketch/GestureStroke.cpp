/*
 * Stores the points of one drag and classifies them by geometry alone. IsLine and IsVGesture both
 * rest on IsStraight, which counts points lying farther from a chord than a tolerance that grows
 * with the chord's squared length. IsScribble cuts the stroke at sharp reversals and compares
 * straight legs with curved ones. The getters copy points or fit an oriented box only once the
 * stroke has enough points, and DrawGL emits the points as one immediate-mode line strip.
 */
#include "sketch/GestureStroke.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "wml/ContBox2.h"
#include "wml/DistPointSegment.h"

using Wml::Vector2;

namespace vrkui {

namespace {

// Squared distance of p to the segment a-b (clamped to its ends).
float SqrDistanceToSegment(const Vector2<float>& p, const Vector2<float>& a, const Vector2<float>& b)
{
    // The segment is given as its start a and its offset b - a.
    return Wml::SqrDistance(p, Wml::Segment2<float>(a, b - a));
}

// Unit vector from -> to; zero for a zero-length step, so dot products with it stay finite.
Vector2<float> UnitStep(const Vector2<float>& from, const Vector2<float>& to)
{
    Vector2<float> d = to - from;
    d.Normalize();
    return d;
}

}  // namespace

void GestureStroke::AddPoint(const Vector2<float>& point, bool skipRepeat)
{
    // The test uses squared length, so 0.01 means 0.1 pixel. A step of 0.05 pixel (squared 0.0025)
    // is dropped. The first point is always kept.
    if (skipRepeat && !m_points.empty() && (point - m_points.back()).SquaredLength() <= 0.01f) return;
    m_points.push_back(point);
}

bool GestureStroke::IsTap() const
{
    if (m_points.empty()) return false;
    const Vector2<float>& first = m_points.front();
    // 100 is 10 pixels squared. The first point passes its own test, so a one-point stroke is a
    // tap.
    return std::all_of(m_points.begin(), m_points.end(),
                       [&](const Vector2<float>& p) { return (p - first).SquaredLength() <= 100.0f; });
}

bool GestureStroke::IsLine() const { return m_points.size() >= 2 && IsStraight(0, GetNumPoints() - 1); }

bool GestureStroke::IsStraight(unsigned int first, unsigned int last) const
{
    // This rejects an empty or reversed range and any index past the end before m_points is read.
    if (last <= first || last >= m_points.size()) return false;
    const Vector2<float>& a = m_points[first];
    const Vector2<float>& b = m_points[last];
    // The tolerance scales with the chord. For a 100-pixel chord (squared 10000) it is 50, so a
    // point more than about 7.07 pixels off the chord is a stray.
    const float tolerance = 0.005f * (b - a).SquaredLength();
    unsigned int stray = 0;
    for (unsigned int i = first + 1; i + 2 <= last; ++i)
        if (SqrDistanceToSegment(m_points[i], a, b) > tolerance) ++stray;
    // The stray count is divided by the span, not by the number of points tested. For first 0 and
    // last 20, one stray gives 0.05 (straight) and two give 0.1 (not straight). With only two
    // points nothing is tested, so the stroke is straight.
    return float(stray) / float(last - first) < 0.1f;
}

bool GestureStroke::IsVGesture() const
{
    const unsigned int n = GetNumPoints();
    if (n < 3) return false;
    const Vector2<float> a = m_points[0] - m_points[1];
    const Vector2<float> b = m_points[n - 1] - m_points[n - 2];
    // The first step runs along -a and the last along b. A negative dot means the two steps do not
    // both lean the same way once the first is reversed.
    if (a.Dot(b) < 0.0f) return false;
    const Vector2<float> up(0.0f, 1.0f);
    // y counts up. This requires the first step to point within 60 degrees of straight down, and
    // the next test requires the last step to point within 60 degrees of straight up.
    if (UnitStep(m_points[1], m_points[0]).Dot(up) < 0.5f) return false;
    if (UnitStep(m_points[n - 2], m_points[n - 1]).Dot(up) < 0.5f) return false;

    // The sharpest inner point is the corner; points with a neighbour closer than 0.01 are
    // skipped (their angle is undefined).
    int corner = -1;
    float smallest = 0.0f;
    for (unsigned int i = 1; i + 1 < n; ++i) {
        const Vector2<float> toPrev = m_points[i - 1] - m_points[i];
        const Vector2<float> toNext = m_points[i + 1] - m_points[i];
        if (toPrev.Length() < 0.01f || toNext.Length() < 0.01f) continue;
        // The clamp keeps rounding just outside [-1, 1] from making acos return NaN.
        const float cosine = std::clamp(UnitStep(m_points[i], m_points[i - 1]).Dot(UnitStep(m_points[i], m_points[i + 1])),
                                        -1.0f, 1.0f);
        const float angle = std::acos(cosine);
        // The first usable point seeds the search. On equal angles the earlier point stays the
        // corner.
        if (corner < 0 || angle < smallest) {
            corner = int(i);
            smallest = angle;
        }
    }
    if (corner < 0) return false;
    const float l1 = (m_points[0] - m_points[corner]).Length();
    const float l2 = (m_points[n - 1] - m_points[corner]).Length();
    // This guards the division below against a last point that coincides with the corner.
    if (l2 <= 0.0f) return false;
    const float ratio = l1 / l2;
    // The arms may differ by at most 3:2 either way. 60 against 40 gives 1.5 and is accepted,
    // while 61 against 40 is rejected.
    if (ratio < 0.67f || ratio > 1.5f) return false;
    // The corner ends the first arm and starts the second.
    return IsStraight(0, unsigned(corner)) && IsStraight(unsigned(corner), n - 1);
}

bool GestureStroke::IsScribble() const
{
    const unsigned int n = GetNumPoints();
    if (n <= 2) return false;
    // cos 30 degrees is about 0.866. A cosine above it means the directions to the neighbours are
    // less than 30 degrees apart, a near reversal.
    const float cosLimit = std::cos(30.0f * 3.14159265f / 180.0f);
    int corners = 0, straight = 0, curved = 0;
    unsigned int c = 0;
    for (unsigned int i = 1; i + 1 < n; ++i) {
        const bool last = i + 2 == n;
        // Zero-length steps give a zero vector, hence no corner.
        const float cosine = UnitStep(m_points[i], m_points[i - 1]).Dot(UnitStep(m_points[i], m_points[i + 1]));
        // The last inner point always closes the final leg, even when it is no reversal, so it is
        // counted in corners too.
        if (!(cosine > cosLimit) && !last) continue;
        ++corners;
        const Vector2<float>& a = m_points[c];
        const Vector2<float>& b = m_points[i];
        // 0.0625 is 0.25 squared, so each leg point must lie within a quarter of the leg's chord
        // length of that chord.
        const float tolerance = 0.0625f * (b - a).SquaredLength();
        bool isStraight = true;
        for (unsigned int j = c + 1; j < i && isStraight; ++j)
            isStraight = SqrDistanceToSegment(m_points[j], a, b) <= tolerance;
        ++(isStraight ? straight : curved);
        c = i;
    }
    // The count includes the closing leg. Straight legs must strictly outnumber curved ones.
    return corners > 4 && straight > curved;
}

bool GestureStroke::GetFirstPoint(Vector2<float>* point) const
{
    if (m_points.empty() || !point) return false;
    *point = m_points.front();
    return true;
}

bool GestureStroke::GetEndPoints(Vector2<float> ends[2]) const
{
    if (m_points.size() < 2) return false;
    ends[0] = m_points.front();
    ends[1] = m_points.back();
    return true;
}

bool GestureStroke::GetVEndPoints(Vector2<float> ends[2]) const
{
    if (m_points.size() < 3) return false;
    ends[0] = m_points.front();
    ends[1] = m_points.back();
    return true;
}

bool GestureStroke::GetBoundingBox(Wml::Box2<float>* box) const
{
    // The box is fitted to every point of the stroke.
    if (m_points.size() < 6 || !box) return false;
    *box = Wml::ContOrientedBox(m_points);
    return true;
}

void GestureStroke::DrawGL() const
{
    glBegin(GL_LINE_STRIP);
    for (const Vector2<float>& p : m_points) glVertex2f(p.X(), p.Y());
    glEnd();
}

}  // namespace vrkui
