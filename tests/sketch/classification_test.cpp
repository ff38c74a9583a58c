#include <gtest/gtest.h>

#include <memory>

#include "stroke_fixtures.h"
#include "vrksketch/Stroke.h"

using namespace vrksketch;
using namespace sketchfixture;
using Wml::Vector2f;

TEST(StrokeClassification, TableOfStrokes)
{
    struct Case {
        const char* name;
        Path path;
        StrokeFactory::StrokeType expect;
    };
    const std::vector<Case> cases = {
        {"two vertices", {Vector2f(0, 0), Vector2f(50, 80)}, StrokeFactory::LineStroke},
        {"three vertices, bent", {Vector2f(0, 0), Vector2f(10, 0), Vector2f(10, 300)}, StrokeFactory::LineStroke},
        {"long straight stroke", Line({100, 100}, {700, 500}, 150), StrokeFactory::NormalStroke},
        {"six sharp legs (five reversals)", ZigZag(6), StrokeFactory::SharpScribbleStroke},
        {"five sharp legs (four reversals)", ZigZag(5), StrokeFactory::SharpScribbleStroke},
        {"four sharp legs (three reversals)", ZigZag(4), StrokeFactory::NormalStroke},
        {"spiral of 2.5 turns", Spiral(2.5), StrokeFactory::MultipleLoopsStroke},
        {"spiral of 1.8 turns", Spiral(1.8), StrokeFactory::NormalStroke},
        {"single closed loop", Circle(), StrokeFactory::NormalStroke},
        {"double loop just under two turns", Circle(500, 400, 150, 380, 1.95), StrokeFactory::NormalStroke},
        {"circle drawn three times", Circle(500, 400, 150, 600, 3.0), StrokeFactory::MultipleLoopsStroke},
        {"figure eight", FigureEight(), StrokeFactory::NormalStroke},
        // Back and forth along its first segment: it also winds past 4 pi and reverses sharply,
        // but the line test comes first.
        {"back and forth on the first segment",
         {Vector2f(-100, 0), Vector2f(100, 0), Vector2f(50, 0), Vector2f(-50, 0), Vector2f(50, 0), Vector2f(-50, 0),
          Vector2f(50, 0), Vector2f(-50, 0)},
         StrokeFactory::LineStroke},
    };
    StrokeFactory factory;
    for (const Case& c : cases) {
        std::unique_ptr<Stroke> s(MakeStroke(c.path));
        EXPECT_EQ(factory.ClassifyStroke(s.get()), c.expect) << c.name;
        EXPECT_FALSE(s->IsLoopStroke()) << c.name;
    }
}

TEST(StrokeClassification, TestsOnTheirOwn)
{
    // The line test measures against the first segment, not the chord: a long straight stroke
    // with many vertices strays from its 4-px first segment.
    std::unique_ptr<Stroke> line(MakeStroke(Line({0, 0}, {400, 0}, 100)));
    EXPECT_FALSE(line->IsLineStroke());
    // Fewer than a tenth of the vertices may stray: 1 of 20 does, 2 of 20 do not.
    Path oneStray = {Vector2f(0, 0), Vector2f(100, 0), Vector2f(50, 80)};
    for (int i = 0; i < 17; ++i) oneStray.push_back(Vector2f(50, 1));
    std::unique_ptr<Stroke> nearly(MakeStroke(oneStray));
    EXPECT_TRUE(nearly->IsLineStroke());
    Path twoStray = oneStray;
    twoStray[5] = Vector2f(50, 90);
    std::unique_ptr<Stroke> two(MakeStroke(twoStray));
    EXPECT_FALSE(two->IsLineStroke());

    std::unique_ptr<Stroke> one(MakeStroke({Vector2f(1, 1)}));
    EXPECT_FALSE(one->IsLineStroke());
    EXPECT_FALSE(one->IsSharpScribbleStroke());
    EXPECT_FALSE(one->IsMultipleLoopsStroke());
    Stroke empty;
    EXPECT_FALSE(empty.IsLineStroke());
    EXPECT_FALSE(empty.IsMultipleLoopsStroke());

    // Rounded turns are no reversals. (Sweeping back and forth across its centre, the rounded
    // zig-zag does pass the winding test, which adds unsigned angles.)
    std::unique_ptr<Stroke> rounded(MakeStroke(ZigZag(6, true)));
    EXPECT_FALSE(rounded->IsSharpScribbleStroke());
    std::unique_ptr<Stroke> sharp(MakeStroke(ZigZag(6, false)));
    EXPECT_TRUE(sharp->IsSharpScribbleStroke());

    // Sharp legs that bulge count as curved: more curved than straight pieces is no scribble.
    Path bulging;
    for (int leg = 0; leg < 6; ++leg) {
        for (int s = (leg == 0 ? 0 : 1); s <= 10; ++s) {
            const float t = s / 10.0f;
            const float x = leg % 2 == 0 ? 100 * t : 100 * (1 - t);
            bulging.emplace_back(x, 10.0f * leg + 10.0f * t + 30.0f * std::sin(3.14159f * t));
        }
    }
    std::unique_ptr<Stroke> b(MakeStroke(bulging));
    EXPECT_FALSE(b->IsSharpScribbleStroke());

    // A scribble that also winds round its centre many times is still a scribble (test order).
    Path star;
    for (int k = 0; k <= 14; ++k) {
        const double a = k * 0.9 * kPi;  // turns of 162 degrees, across the centre
        star.emplace_back(500 + 100 * float(std::cos(a)), 400 + 100 * float(std::sin(a)));
    }
    std::unique_ptr<Stroke> s(MakeStroke(star));
    ASSERT_TRUE(s->IsMultipleLoopsStroke());
    ASSERT_TRUE(s->IsSharpScribbleStroke());
    StrokeFactory factory;
    EXPECT_EQ(factory.ClassifyStroke(s.get()), StrokeFactory::SharpScribbleStroke);
}
