// What the last analysis of the sketch found: for every stroke vertex and every vertex of the
// current polyline, the shape (if any) under it and the surface point hit. Positions are view
// pixels with y counted from the bottom. The queries read only this record.
#pragma once
#include <vector>

#include "vrksketch/PolyLine.h"
#include "wml/Vector2.h"
#include "wml/Vector3.h"

namespace vrkui_bt {
class BlobTreeNodeSceneObject;
}

namespace dravvel {

struct SketchSample {
    int stroke = -1;                                      // index in the factory's list; -1 for a polyline vertex
    Wml::Vector2<float> position;                         // view pixels, y up
    Wml::Vector3<float> hitPoint;                         // meaningful only with a hit object
    vrkui_bt::BlobTreeNodeSceneObject* hitObject = nullptr;  // the shape under the vertex, not owned

    bool IsHit() const { return hitObject != nullptr; }
};

class StrokeAnalysis {
public:
    std::vector<SketchSample> strokeSamples;
    std::vector<SketchSample> polyLineSamples;
    vrksketch::PolyLine polyLine;

    void Clear();

    // The polyline copy has more than 3 vertices and is closed and simple.
    bool IsClosedCurve() const;
    // At least one stroke sample, and every stroke sample is a hit.
    bool AllStrokeSamplesHit() const;
    // At least one stroke sample, and every polyline sample is a hit (true without any).
    bool AllPolyLineSamplesHit() const;
    // Hit objects of the first and of the last stroke sample that is a hit; null without one.
    vrkui_bt::BlobTreeNodeSceneObject* GetFirstHitObject() const;
    vrkui_bt::BlobTreeNodeSceneObject* GetLastHitObject() const;
    // First and last hit objects exist and differ.
    bool CanJoin() const;
    // Fewer than a tenth of the samples lie off the segment from the first to the last sample
    // (by more than 0.005 of its squared length). False without samples.
    bool IsStraightStroke() const;

    // Run tests: a run is a stretch of consecutive stroke samples with the same hit state;
    // only the first three runs count.
    // More than 4 samples, and all hits or runs miss, hit, miss.
    bool HasCutPattern() const;
    // More than 4 samples, and all hits or runs hit, miss, hit.
    bool HasBlendPattern() const;
    // At least 3 samples, runs miss, hit, miss, 3 or 4 corners, and the first and last legs
    // nearly perpendicular (|cos| < 0.3).
    bool IsCuttingPlaneGesture() const;

    // Hit states of the first runs (at most `count`), in order.
    std::vector<bool> GetRuns(unsigned int count = 3) const;
    // Corners of the stroke sample positions: the first sample, every sample where the
    // direction turns by more than about 26 degrees from the direction at the last corner
    // (at most 5 in all, checked before the end), then the last sample.
    std::vector<Wml::Vector2<float>> GetCorners() const;

private:
    bool HasRunPattern(bool first, bool second, bool third) const;
};

// Action indices of the sketch actions: 0 linear sweep, 1 blobby sweep, 2 curve sweep,
// 3 revolution, 4 blend sweep, 5 blend revolution, 6 cut from surface, 7 points line,
// 8 surface points line, 9 resize sweep, 10 join by union, 11 join by blend.
// The actions the analysis allows, in ascending order.
std::vector<int> GetSuggestions(const StrokeAnalysis& analysis);

}  // namespace dravvel
