/*
 * Read-only queries over one StrokeAnalysis record: hit tests, the hit and miss runs along the
 * stroke, straightness, and corner detection over the sample positions and the polyline copy.
 * GetSuggestions combines these tests into a sorted list of action indices with no duplicates.
 * Because it inserts into a std::set, the order of the tests does not affect the result.
 */
#include "sketch/StrokeAnalysis.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "wml/DistPointSegment.h"

using Wml::Vector2;

namespace dravvel {

void StrokeAnalysis::Clear()
{
    strokeSamples.clear();
    polyLineSamples.clear();
    polyLine.Clear();
}

bool StrokeAnalysis::IsClosedCurve() const
{
    return polyLine.GetNumVertices() > 3 && polyLine.IsClosed() && polyLine.IsSimple();
}

bool StrokeAnalysis::AllStrokeSamplesHit() const
{
    return !strokeSamples.empty() &&
           std::all_of(strokeSamples.begin(), strokeSamples.end(), [](const SketchSample& s) { return s.IsHit(); });
}

bool StrokeAnalysis::AllPolyLineSamplesHit() const
{
    return !strokeSamples.empty() &&
           std::all_of(polyLineSamples.begin(), polyLineSamples.end(), [](const SketchSample& s) { return s.IsHit(); });
}

vrkui_bt::BlobTreeNodeSceneObject* StrokeAnalysis::GetFirstHitObject() const
{
    // The scan runs forward, so a stroke that starts off every shape still yields the first shape
    // it crosses. GetLastHitObject does the same scan from the end.
    for (const SketchSample& s : strokeSamples)
        if (s.IsHit()) return s.hitObject;
    return nullptr;
}

vrkui_bt::BlobTreeNodeSceneObject* StrokeAnalysis::GetLastHitObject() const
{
    for (auto it = strokeSamples.rbegin(); it != strokeSamples.rend(); ++it)
        if (it->IsHit()) return it->hitObject;
    return nullptr;
}

bool StrokeAnalysis::CanJoin() const
{
    const auto* first = GetFirstHitObject();
    const auto* last = GetLastHitObject();
    // Both pointers are found whenever either one is, because they scan the same samples. The
    // inequality rejects a stroke that starts and ends on the same shape.
    return first && last && first != last;
}

bool StrokeAnalysis::IsStraightStroke() const
{
    if (strokeSamples.empty()) return false;
    const Vector2<float> a = strokeSamples.front().position;
    // The segment is built from an origin and the first-to-last difference, so Direction spans the
    // whole stroke rather than being a unit vector.
    const Wml::Segment2<float> segment(a, strokeSamples.back().position - a);
    // The tolerance scales with the stroke. For a 100-pixel stroke the squared length is 10000, so
    // a sample strays beyond a squared distance of 50, about 7 pixels. A stroke that ends where it
    // began gets tolerance 0.
    const float tolerance = 0.005f * segment.Direction.SquaredLength();
    const auto stray = std::count_if(strokeSamples.begin(), strokeSamples.end(), [&](const SketchSample& s) {
        return Wml::SqrDistance(s.position, segment) > tolerance;
    });
    // With 20 samples, 1 stray gives 0.05 and passes. 2 strays give exactly 0.1 and fail, because
    // the test is strict.
    return float(stray) / float(strokeSamples.size()) < 0.1f;
}

std::vector<bool> StrokeAnalysis::GetRuns(unsigned int count) const
{
    std::vector<bool> runs;
    // The loop may collect count+1 runs before it stops, and the resize drops the extra one. For
    // example, with miss,miss,hit,miss,hit and count 3, it collects miss,hit,miss,hit and keeps
    // miss,hit,miss.
    for (size_t i = 0; i < strokeSamples.size() && runs.size() <= count; ++i)
        if (i == 0 || strokeSamples[i].IsHit() != strokeSamples[i - 1].IsHit()) runs.push_back(strokeSamples[i].IsHit());
    if (runs.size() > count) runs.resize(count);
    return runs;
}

bool StrokeAnalysis::HasRunPattern(bool first, bool second, bool third) const
{
    const std::vector<bool> runs = GetRuns(3);
    // Fewer than three runs fails, which includes a stroke wholly on or wholly off shapes. The cut
    // and blend tests accept the all-hit case through a separate check.
    return runs.size() == 3 && runs[0] == first && runs[1] == second && runs[2] == third;
}

bool StrokeAnalysis::HasCutPattern() const
{
    return strokeSamples.size() > 4 && (AllStrokeSamplesHit() || HasRunPattern(false, true, false));
}

bool StrokeAnalysis::HasBlendPattern() const
{
    return strokeSamples.size() > 4 && (AllStrokeSamplesHit() || HasRunPattern(true, false, true));
}

std::vector<Vector2<float>> StrokeAnalysis::GetCorners() const
{
    std::vector<Vector2<float>> corners;
    const size_t n = strokeSamples.size();
    if (n == 0) return corners;
    auto position = [&](size_t i) { return strokeSamples[i].position; };
    corners.push_back(position(0));
    if (n == 1) return corners;
    // Unit steps; a zero-length step is a zero vector and turns nothing into a corner by
    // itself, but it is never taken as the reference direction either.
    auto unit = [&](size_t i) {
        Vector2<float> d = position(i + 1) - position(i);
        d.Normalize();
        return d;
    };
    // The first step is the reference even when it is zero. The loop then adopts the first nonzero
    // step it meets.
    Vector2<float> reference = unit(0);
    // The cap is checked before each step, so at most 5 corners precede the final sample. i stops
    // at n-2 because unit(i) reads sample i+1.
    for (size_t i = 1; i + 1 < n && corners.size() < 5; ++i) {
        const Vector2<float> u = unit(i);
        if (u == Vector2<float>::ZERO) continue;
        if (reference == Vector2<float>::ZERO) {
            reference = u;
            continue;
        }
        // The turn is measured against the reference rather than the previous step. A slow arc
        // therefore builds up its turn until it crosses the threshold. The new step then becomes
        // the reference.
        if (u.Dot(reference) < 0.9f) {
            corners.push_back(position(i));
            reference = u;
        }
    }
    corners.push_back(position(n - 1));
    return corners;
}

bool StrokeAnalysis::IsCuttingPlaneGesture() const
{
    if (strokeSamples.size() < 3 || !HasRunPattern(false, true, false)) return false;
    const std::vector<Vector2<float>> corners = GetCorners();
    // Three corners mean one bend and four mean two bends. More than four means the stroke
    // wandered.
    if (corners.size() < 3 || corners.size() > 4) return false;
    // a points from the second corner back to the start, and b points from the second-to-last
    // corner to the end. With three corners, both legs leave the same bend.
    Vector2<float> a = corners[0] - corners[1];
    Vector2<float> b = corners[corners.size() - 1] - corners[corners.size() - 2];
    // A leg that normalizes to length zero has no direction, so it rejects the gesture.
    if (a.Normalize() == 0.0f || b.Normalize() == 0.0f) return false;
    // The sign is dropped, so either leg may point either way. For example, legs (1,0) and
    // (0.2,0.98) give |cos| 0.2 and pass.
    return std::fabs(a.Dot(b)) < 0.3f;
}

std::vector<int> GetSuggestions(const StrokeAnalysis& analysis)
{
    std::set<int> actions;
    // An empty stroke suggests nothing, not even the closed-curve actions that the polyline alone
    // could allow.
    if (analysis.strokeSamples.empty()) return {};
    const bool closed = analysis.IsClosedCurve();
    // An all-hit stroke passes both pattern tests, so a closed one adds 4, 5 and 6 together.
    if (closed && analysis.HasCutPattern()) actions.insert(6);
    if (closed && analysis.HasBlendPattern()) actions.insert({4, 5});
    if (analysis.CanJoin()) actions.insert({10, 11});
    if (closed) actions.insert({3, 0, 1, 2});
    if (analysis.AllStrokeSamplesHit()) actions.insert(8);
    // For example, a closed, all-hit stroke of 5 or more samples that starts and ends on different
    // shapes yields 0,1,2,3,4,5,6,8,10,11.
    return std::vector<int>(actions.begin(), actions.end());
}

}  // namespace dravvel
