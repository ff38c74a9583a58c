// Constraint points with prescribed values, and the thin-plate-spline field fitted through them.
#pragma once
#include <memory>
#include <set>

#include "wml/Vector2.h"

namespace Wml {
class IntelThinPlateSpline2d;
}

namespace vrksketch {

// Points on and beside sketched curves. Ordered by x, then y; a second point at a position
// already present is ignored, so the first value given for a position wins.
class PointSet {
public:
    struct Point {
        Wml::Vector2<float> position;
        float value = 0.0f;
        float smoothing = 0.0f;  // per-point regularisation of the fit

        Point() = default;
        Point(const Wml::Vector2<float>& p, float v, float s) : position(p), value(v), smoothing(s) {}
    };
    struct PositionLess {
        bool operator()(const Point& a, const Point& b) const
        {
            return a.position.X() < b.position.X()
                || (a.position.X() == b.position.X() && a.position.Y() < b.position.Y());
        }
    };
    using Points = std::set<Point, PositionLess>;

    PointSet(float surfaceValue = 0.0f, float insideValue = 1.0f, float outsideValue = -1.0f,
             float normalProjectionLength = 10.0f);
    PointSet(const PointSet&) = default;
    PointSet& operator=(const PointSet&) = default;
    virtual ~PointSet();

    // Points with a non-finite position are ignored.
    void AddPoint(const Point& point);
    const Points& GetPoints() const { return m_points; }
    void Clear() { m_points.clear(); }

    float GetSurfaceValue() const { return m_surfaceValue; }
    float GetInsideValue() const { return m_insideValue; }
    float GetOutsideValue() const { return m_outsideValue; }
    float GetNormalProjectionLength() const { return m_normalProjectionLength; }

private:
    float m_surfaceValue;
    float m_insideValue;
    float m_outsideValue;
    float m_normalProjectionLength;
    Points m_points;
};

// A 2D field fitted through a point set. Empty until a fit succeeds; an empty field answers a
// tiny positive value everywhere so that no zero crossing can be found in it.
class SketchField {
public:
    static constexpr double EmptyValue = 1.1754943508222875e-38;

    SketchField();
    ~SketchField();
    SketchField(const SketchField&) = delete;
    SketchField& operator=(const SketchField&) = delete;

    // constantSmoothing: one regularisation value (smoothing) for every point; otherwise each
    // point's own. Returns whether the field now holds a spline.
    bool GenerateSketchField(PointSet& points, bool constantSmoothing, double smoothing);

    double Value(double x, double y) const;
    // out[j] = Value(x0 + j*dx, y); leaves out untouched when the field is empty.
    void SampleRow(double x0, double y, double* out, unsigned int count, float dx) const;

    bool HasSpline() const { return m_spline != nullptr; }
    const Wml::IntelThinPlateSpline2d* GetSpline() const { return m_spline.get(); }

private:
    std::unique_ptr<Wml::IntelThinPlateSpline2d> m_spline;
};

}  // namespace vrksketch
