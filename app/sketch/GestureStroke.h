// The points of one left-button drag, in view pixels with y counted from the bottom, and
// the tests that classify it as a tap, straight line, V or scribble.
#pragma once
#include <vector>

#include "wml/Box2.h"
#include "wml/Vector2.h"

namespace vrkui {

class GestureStroke {
public:
    virtual ~GestureStroke() = default;

    // With skipRepeat, a point within 0.1 pixel of the last one is dropped.
    void AddPoint(const Wml::Vector2<float>& point, bool skipRepeat);
    unsigned int GetNumPoints() const { return static_cast<unsigned int>(m_points.size()); }
    const std::vector<Wml::Vector2<float>>& GetPoints() const { return m_points; }

    // Every point within 10 pixels of the first (at least one point).
    bool IsTap() const;
    // At least two points, and straight from the first to the last.
    bool IsLine() const;
    // Starts moving down, ends moving up, one corner, arms of similar length, both straight.
    bool IsVGesture() const;
    // More than four sharp reversals, mostly joined by straight legs.
    bool IsScribble() const;
    // Fewer than a tenth of the points between first and last stray from the segment
    // joining them (by more than 0.005 of its squared length). False for a bad range.
    bool IsStraight(unsigned int first, unsigned int last) const;

    // Each returns false, leaving the outputs alone, when the stroke is too short.
    bool GetFirstPoint(Wml::Vector2<float>* point) const;           // one point
    bool GetEndPoints(Wml::Vector2<float> ends[2]) const;           // two points
    bool GetVEndPoints(Wml::Vector2<float> ends[2]) const;          // three points
    bool GetBoundingBox(Wml::Box2<float>* box) const;               // six points

    // One GL line strip through the points; colour, width and projection are the caller's.
    void DrawGL() const;

private:
    std::vector<Wml::Vector2<float>> m_points;
};

}  // namespace vrkui
