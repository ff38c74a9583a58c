// The gesture engine on synthetic drags: which kind each drag becomes, and how gestures
// travel along the listeners.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sketch/GestureEngine.h"

using vrkui::GestureEngine;
using vrkui::InputEvent;
using V2 = Wml::Vector2<float>;

namespace {

// Records every offer; takes the kinds it is told to take.
struct Listener : vrkui::IGestureEventListener {
    // Every gesture kind offered to this listener, in order, whether taken or not.
    std::vector<std::string> offers;
    // Kinds this listener accepts; an empty list makes it decline everything.
    std::vector<std::string> takes;
    // Overwritten by each tap, line or V offer before Take runs, so it holds the last offered
    // points even when they are declined.
    std::vector<V2> points;
    unsigned strokePoints = 0;

    // Logs the offer, then returns true only when the kind is in takes; the engine treats true as
    // the gesture consumed.
    bool Take(const std::string& kind)
    {
        offers.push_back(kind);
        return std::find(takes.begin(), takes.end(), kind) != takes.end();
    }
    bool OnTapGesture(const V2& p) override
    {
        points = {p};
        return Take("tap");
    }
    bool OnLineGesture(const V2 ends[2]) override
    {
        points = {ends[0], ends[1]};
        return Take("line");
    }
    bool OnVGesture(const V2 ends[2]) override
    {
        points = {ends[0], ends[1]};
        return Take("v");
    }
    bool OnScribbleGesture(const Wml::Box2<float>&) override { return Take("scribble"); }
    bool OnStrokeGesture(vrkui::GestureStroke* stroke) override
    {
        // Point count of the last offered stroke, recorded before deciding whether to take it.
        strokePoints = stroke->GetNumPoints();
        return Take("stroke");
    }
};

// Rounds the float position to whole pixels; leftDown and leftWasDown give the button now and at
// the previous event: true/false is a press, true/true a drag, false/true a release.
InputEvent Event(const V2& p, bool down, bool wasDown)
{
    InputEvent e;
    e.x = int(std::lround(p.X()));
    e.y = int(std::lround(p.Y()));
    e.leftDown = down;
    e.leftWasDown = wasDown;
    return e;
}

// Press at the first point, drag through the others, release at the last one.
std::vector<int> Drag(GestureEngine& engine, const std::vector<V2>& path)
{
    std::vector<int> results;
    // Press at the first point; a one-point path yields just this press and the release.
    results.push_back(engine.OnInputEvent(Event(path.front(), true, false)));
    for (size_t i = 1; i < path.size(); ++i) results.push_back(engine.OnInputEvent(Event(path[i], true, true)));
    // The release repeats the last position, so the result count is path size plus one.
    results.push_back(engine.OnInputEvent(Event(path.back(), false, true)));
    return results;
}

// Straight legs from corner to corner, a point every 2 pixels.
std::vector<V2> Polyline(const std::vector<V2>& corners)
{
    std::vector<V2> path{corners.front()};
    for (size_t c = 1; c < corners.size(); ++c) {
        const V2 a = corners[c - 1], b = corners[c];
        // At least one step, otherwise the floor of length / 2; for (10,10) to (100,10) that is 45
        // steps, giving 46 points.
        const int steps = std::max(1, int((b - a).Length() / 2.0f));
        for (int s = 1; s <= steps; ++s) path.push_back(a + (b - a) * (float(s) / float(steps)));
    }
    return path;
}

// Five reversals between x = 100 and x = 220, 24 pixels apart: sharp corners, or the same
// legs drawn level and joined by half circles.
std::vector<V2> ZigZag(bool rounded)
{
    if (!rounded) {
        std::vector<V2> corners;
        // Corners alternate x = 100 and 220 while y falls 24 per corner from 200 to 56: six legs.
        for (int i = 0; i < 7; ++i) corners.emplace_back(i % 2 ? 220.0f : 100.0f, 200.0f - 24.0f * i);
        return Polyline(corners);
    }
    std::vector<V2> path;
    for (int leg = 0; leg < 6; ++leg) {
        const float y = 200.0f - 24.0f * leg;
        const bool right = leg % 2 == 0;
        // 31 points 4 pixels apart spanning x = 100 to 220, walked left or right by leg.
        for (int s = 0; s <= 30; ++s) path.emplace_back(100.0f + (right ? s : 30 - s) * 4.0f, y);
        // No half circle after the last leg.
        if (leg == 5) break;
        const float cx = right ? 220.0f : 100.0f, cy = y - 12.0f;
        for (int s = 1; s < 12; ++s) {
            // Angles run from 5π/12 down to -5π/12, leaving out the two ends because the
            // neighbouring legs supply them; the radius-12 arc centred 12 below the leg reaches
            // the next leg 24 below.
            const float angle = 3.14159265f * (0.5f - s / 12.0f);
            path.emplace_back(cx + (right ? 12.0f : -12.0f) * std::cos(angle), cy + 12.0f * std::sin(angle));
        }
    }
    return path;
}

}  // namespace

TEST(GestureEngine, ClassifiesDrags)
{
    struct Case {
        const char* name;
        std::vector<V2> path;
        // Each case ends in "stroke" because nothing is taken.
        std::vector<std::string> offers;  // to a listener that takes nothing
    } cases[] = {
        {"click", {V2(50, 60)}, {"tap", "stroke"}},
        {"5-pixel jitter", {V2(50, 60), V2(54, 62), V2(47, 57), V2(52, 64), V2(50, 61)}, {"tap", "stroke"}},
        {"15-pixel dash", Polyline({V2(50, 60), V2(65, 60)}), {"line", "stroke"}},
        {"right-to-left dash", Polyline({V2(200, 60), V2(100, 62)}), {"line", "stroke"}},
        {"V", Polyline({V2(100, 200), V2(140, 100), V2(180, 200)}), {"v", "stroke"}},
        {"V with arms 1.6 : 1", Polyline({V2(100, 260), V2(140, 100), V2(165, 200)}), {"stroke"}},
        {"zig-zag, sharp", ZigZag(false), {"scribble", "stroke"}},
        {"zig-zag, rounded", ZigZag(true), {"stroke"}},
        {"arc", Polyline({V2(100, 100), V2(150, 140), V2(200, 150), V2(250, 140), V2(300, 100)}), {"stroke"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GestureEngine engine;
        Listener listener;
        engine.AddGestureListener(&listener);
        const std::vector<int> results = Drag(engine, c.path);
        // A press captures input, every move is consumed, and the release hands it back.
        EXPECT_EQ(results.front(), vrkui::INPUT_CAPTURE);
        EXPECT_EQ(results.back(), vrkui::INPUT_RELEASE);
        for (size_t i = 1; i + 1 < results.size(); ++i) EXPECT_EQ(results[i], vrkui::INPUT_CONSUME);
        EXPECT_EQ(listener.offers, c.offers);
        // No stroke is left in progress after the release.
        EXPECT_EQ(engine.GetCurrentStroke(), nullptr);
    }
}

TEST(GestureEngine, GesturePointsAreThePressAndTheEnds)
{
    GestureEngine engine;
    Listener listener;
    listener.takes = {"tap", "line", "v"};
    engine.AddGestureListener(&listener);

    Drag(engine, {V2(50, 60), V2(53, 58), V2(52, 61)});
    ASSERT_EQ(listener.points.size(), 1u);
    // A tap is reported at the press point, not at the release point (52,61).
    EXPECT_EQ(listener.points[0], V2(50, 60));

    Drag(engine, Polyline({V2(200, 60), V2(100, 60)}));
    ASSERT_EQ(listener.points.size(), 2u);
    EXPECT_EQ(listener.points[0], V2(200, 60));
    // Line ends keep drawing order, so a right-to-left dash starts on the right.
    EXPECT_EQ(listener.points[1], V2(100, 60));

    Drag(engine, Polyline({V2(100, 200), V2(140, 100), V2(180, 200)}));
    EXPECT_EQ(listener.points[0], V2(100, 200));
    EXPECT_EQ(listener.points[1], V2(180, 200));
    // Each drag was offered one kind only, since the listener took it, so no stroke was offered.
    EXPECT_EQ(listener.offers, (std::vector<std::string>{"tap", "line", "v"}));
}

TEST(GestureEngine, ListenersInOrderFirstTakerWinsUnconsumedGesturesComeBackAsStrokes)
{
    GestureEngine engine;
    Listener a, b, c;
    engine.AddGestureListener(&a);
    engine.AddGestureListener(&b);
    // Re-adding a listener is ignored: three listeners, in first-added order.
    engine.AddGestureListener(&a);  // once only
    engine.AddGestureListener(&c);
    EXPECT_EQ(engine.GetGestureListeners().size(), 3u);

    // b takes taps: c never sees the tap, and nobody is offered a stroke.
    b.takes = {"tap"};
    // A one-point drag is a tap; a declines it, b takes it, and c never sees it.
    Drag(engine, {V2(10, 10)});
    EXPECT_EQ(a.offers, (std::vector<std::string>{"tap"}));
    EXPECT_EQ(b.offers, (std::vector<std::string>{"tap"}));
    EXPECT_TRUE(c.offers.empty());

    // Nobody takes the line: every listener sees it, then the stroke goes round until c takes it.
    a.offers.clear();
    b.offers.clear();
    c.takes = {"stroke"};
    Drag(engine, Polyline({V2(10, 10), V2(100, 10)}));
    EXPECT_EQ(a.offers, (std::vector<std::string>{"line", "stroke"}));
    EXPECT_EQ(b.offers, (std::vector<std::string>{"line", "stroke"}));
    EXPECT_EQ(c.offers, (std::vector<std::string>{"line", "stroke"}));
    // 45 steps from Polyline plus the start point.
    EXPECT_EQ(c.strokePoints, 46u);
}

TEST(GestureEngine, EventsOutsideALeftDragPass)
{
    GestureEngine engine;
    Listener listener;
    engine.AddGestureListener(&listener);
    InputEvent right;
    right.rightDown = true;
    EXPECT_EQ(engine.OnInputEvent(right), vrkui::INPUT_PASS);
    // Left down and was down without a prior press still passes.
    EXPECT_EQ(engine.OnInputEvent(Event(V2(1, 1), true, true)), vrkui::INPUT_PASS);   // drag without press
    EXPECT_EQ(engine.OnInputEvent(Event(V2(1, 1), false, true)), vrkui::INPUT_PASS);  // release without press
    EXPECT_EQ(engine.OnInputEvent(Event(V2(1, 1), false, false)), vrkui::INPUT_PASS); // hover
    EXPECT_TRUE(listener.offers.empty());

    // A second press replaces the stroke in progress.
    engine.OnInputEvent(Event(V2(1, 1), true, false));
    engine.OnInputEvent(Event(V2(80, 1), true, true));
    // wasDown false makes this a fresh press, so the stroke restarts with just this point.
    engine.OnInputEvent(Event(V2(300, 300), true, false));
    EXPECT_EQ(engine.GetCurrentStroke()->GetNumPoints(), 1u);
}

TEST(GestureStroke, ShortStrokesAndZeroLengthStepsGiveFalseNotNaN)
{
    vrkui::GestureStroke stroke;
    V2 ends[2];
    Wml::Box2<float> box;
    // An empty stroke returns false rather than dividing by zero.
    EXPECT_FALSE(stroke.IsTap());
    EXPECT_FALSE(stroke.GetEndPoints(ends));
    stroke.AddPoint(V2(5, 5), false);
    // With false, even an exact repeat is kept, so two points are stored.
    stroke.AddPoint(V2(5, 5), false);
    stroke.AddPoint(V2(5.05f, 5), true);  // repeat dropped
    EXPECT_EQ(stroke.GetNumPoints(), 2u);
    EXPECT_FALSE(stroke.GetVEndPoints(ends));
    EXPECT_FALSE(stroke.GetBoundingBox(&box));
    // Eight points at one spot: every step has zero length, so the classifiers must say false and
    // the box must stay finite.
    for (int i = 0; i < 6; ++i) stroke.AddPoint(V2(5, 5), false);
    EXPECT_FALSE(stroke.IsVGesture());
    EXPECT_FALSE(stroke.IsScribble());
    EXPECT_FALSE(stroke.IsStraight(3, 3));
    EXPECT_FALSE(stroke.IsStraight(0, 99));
    ASSERT_TRUE(stroke.GetBoundingBox(&box));
    EXPECT_TRUE(std::isfinite(box.Extent[0]));
}
