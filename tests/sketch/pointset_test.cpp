/*
 * Checks PointSet's default values, its insertion rules and its copying, then SketchField's fit
 * through a point set. The PointSet test feeds duplicate and non-finite positions, then reads back
 * which points were kept and in what order. The SketchField test fits a sampled saddle exactly and
 * then with smoothing, and shows that failed fits leave the field empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vrksketch/PointSet.h"
#include "wml/IntelThinPlateSpline2d.h"

using namespace vrksketch;
using Wml::Vector2f;

TEST(PointSet, OrderedByPositionFirstValueWins)
{
    // A default PointSet has surface 0, inside 1, outside -1 and projection length 10; the
    // assignment below is checked against the last of these.
    PointSet set;
    EXPECT_EQ(set.GetSurfaceValue(), 0.0f);
    EXPECT_EQ(set.GetInsideValue(), 1.0f);
    EXPECT_EQ(set.GetOutsideValue(), -1.0f);
    EXPECT_EQ(set.GetNormalProjectionLength(), 10.0f);
    set.AddPoint(PointSet::Point(Vector2f(2, 1), 5.0f, 0.1f));
    set.AddPoint(PointSet::Point(Vector2f(1, 9), 6.0f, 0.1f));
    set.AddPoint(PointSet::Point(Vector2f(2, 0), 7.0f, 0.1f));
    set.AddPoint(PointSet::Point(Vector2f(2, 1), -3.0f, 0.9f));  // same position: ignored
    // Positions with NaN or infinite coordinates are not kept, so only three points remain.
    set.AddPoint(PointSet::Point(Vector2f(std::nanf(""), 1), 1.0f, 0.1f));
    set.AddPoint(PointSet::Point(Vector2f(0, INFINITY), 1.0f, 0.1f));
    ASSERT_EQ(set.GetPoints().size(), 3u);
    std::vector<float> values;
    for (const auto& p : set.GetPoints()) values.push_back(p.value);
    // Points come back ordered by x, then by y: (1, 9) with value 6, then (2, 0) with 7, then (2,
    // 1) with 5, whatever order they were added in.
    EXPECT_EQ(values, (std::vector<float>{6.0f, 7.0f, 5.0f}));

    // Clearing the copy leaves the original's three points in place.
    PointSet copy(set);
    copy.Clear();
    EXPECT_TRUE(copy.GetPoints().empty());
    EXPECT_EQ(set.GetPoints().size(), 3u);
    // Assignment replaces this set's own projection length of 0.01 with the source's 10.
    PointSet other(0.5f, 0.6f, 0.4f, 0.01f);
    other = set;
    EXPECT_EQ(other.GetNormalProjectionLength(), 10.0f);
    EXPECT_EQ(other.GetPoints().size(), 3u);
}

TEST(SketchField, FitsThroughThePointsAndStaysEmptyOnFailure)
{
    PointSet set;
    // A saddle sampled on a 5 x 5 grid, inserted in scrambled order.
    for (int k = 0; k < 25; ++k) {
        // Since 7 and 25 share no factor, (k * 7) % 25 hits each grid index 0 to 24 exactly once.
        const int i = (k * 7) % 25;
        const float x = float(i % 5), y = float(i / 5);
        set.AddPoint(PointSet::Point(Vector2f(x, y), (x - 2) * (y - 2), 0.0f));
    }
    SketchField field;
    EXPECT_FALSE(field.HasSpline());
    // A field with no spline returns this fixed sentinel value rather than zero.
    EXPECT_EQ(field.Value(1, 1), 1.1754943508222875e-38);
    ASSERT_TRUE(field.GenerateSketchField(set, false, 123.0));  // per point: exact
    EXPECT_NEAR(field.Value(0, 4), -4.0, 1e-6);
    EXPECT_NEAR(field.Value(3, 3), 1.0, 1e-6);
    double row[5] = {0, 0, 0, 0, 0};
    // Five samples starting at (0, 4), one unit apart along x: (0 - 2)(4 - 2) = -4 at the start
    // and (4 - 2)(4 - 2) = 4 at the end.
    field.SampleRow(0.0, 4.0, row, 5, 1.0f);
    EXPECT_NEAR(row[0], -4.0, 1e-6);
    EXPECT_NEAR(row[4], 4.0, 1e-6);

    // With one large smoothing value the fit no longer passes through the points.
    ASSERT_TRUE(field.GenerateSketchField(set, true, 10.0));
    EXPECT_GT(std::fabs(field.Value(0, 4) + 4.0), 0.1);

    // Points on one line cannot be fitted: the field becomes empty again.
    PointSet line;
    for (int i = 0; i < 6; ++i) line.AddPoint(PointSet::Point(Vector2f(float(i), float(i)), float(i % 2), 0.01f));
    // Six points on the line y = x cannot be fitted, and the earlier spline is dropped.
    EXPECT_FALSE(field.GenerateSketchField(line, false, 0.0));
    EXPECT_FALSE(field.HasSpline());
    EXPECT_EQ(field.Value(0.5, 0.5), 1.1754943508222875e-38);
    double untouched[2] = {7.0, 7.0};
    // An empty field leaves the output buffer as it was.
    field.SampleRow(0, 0, untouched, 2, 1.0f);
    EXPECT_EQ(untouched[1], 7.0);
    PointSet empty;
    EXPECT_FALSE(field.GenerateSketchField(empty, true, 0.01));
}
