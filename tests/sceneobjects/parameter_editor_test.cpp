// The HUD parameter editor: drag steps, the resolution button's limit, which buttons a
// selection shows, and the toolbar drawn in a real GL context and dragged through the HUD
// widgets' own input.
#include "sceneobjects/ParameterEditor.h"

#include "hud/HUDIconDirectory.h"
#include "sceneobjects/SceneObjectManager.h"

#include "sceneobjects/offscreen_draw.h"
#include "sceneobjects/sceneobject_fixture.h"
#include "support/gui_test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

using namespace vrkui;
using namespace sotest;

namespace {

// A shape-like object: "Radius" from 0.001, "Length", "Falloff Length", an integer
// "Cap Style" and a vector, under a chosen type name.
class Shape : public FramedObject {
public:
    explicit Shape(const char* typeName, int capStyle = 0) : m_typeName(typeName)
    {
        InitializeParameters();
        AddParameter(radius = new HeldFloat("Radius", 1.0f, 0.001f, 10000.0f));
        AddParameter(length = new HeldFloat("Length", 2.0f, 0.001f, 100.0f));
        AddParameter(falloff = new HeldFloat("Falloff Length", 0.5f, 0.01f, 10.0f));
        AddParameter(capStyle_ = new HeldInt("Cap Style", capStyle, 0, 4));
        AddParameter(new HeldInt("Blend Power", 1, 0, 5));  // an integer under a button's name
    }
    const char* GetTypeName() const override { return m_typeName; }
    HeldFloat *radius, *length, *falloff;
    HeldInt* capStyle_;

private:
    const char* m_typeName;
};

class RecordingResolution : public dravvel::IPolygonizerResolution {
public:
    void ScaleCellSizeDown(float factor, bool multiply) override { calls.push_back({-1, factor, multiply}); }
    void ScaleCellSizeUp(float factor, bool multiply) override { calls.push_back({+1, factor, multiply}); }
    struct Call {
        int direction;
        float factor;
        bool multiply;
    };
    std::vector<Call> calls;
};

std::vector<std::string> ToolbarButtons(const ParameterEditor& editor)
{
    std::vector<std::string> names;
    for (HUDItem* item : editor.GetSelectionToolbar()->GetItems()) names.push_back(item->GetName());
    return names;
}

struct EditorTest : ::testing::Test {
    void SetUp() override { SetHUDIconDirectory((dravvel_test::SourceDir() + "/icons").toStdString()); }
};

TEST_F(EditorTest, DragStepsGrowFromTheMinimumToOneFalloffAway)
{
    // Radius button: base step 0.1, gain 0.4, falloff 1; the radius's minimum is 0.001.
    struct Case {
        const char* where;
        float start;
        float expectedStep;
    } cases[] = {
        {"at the minimum", 0.001f, 0.1f},
        {"inside the falloff", 0.501f, 0.1f + 0.4f * (1.0f - 0.75f * 0.75f * 0.75f)},
        {"at the falloff", 1.001f, 0.5f},
        {"beyond the falloff", 7.0f, 0.5f},
    };
    ParameterEditor editor;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        Shape shape("Point");
        ASSERT_TRUE(shape.radius->SetFloatValue(k.start));
        editor.OnSelectionChanged({&shape});
        DraggableFloatParamButtonHandler* handler = editor.FindHandler("RadiusButton");
        ASSERT_EQ(handler->GetParameter(), shape.radius);
        handler->OnDrag(Wml::Vector2f(0.03f, 0.02f));
        EXPECT_NEAR(shape.radius->m_held, k.start + 0.05f * k.expectedStep, 1e-6f);
    }
    // A drag below the minimum is refused like a typed value.
    Shape shape("Point");
    ASSERT_TRUE(shape.radius->SetFloatValue(0.002f));
    editor.OnSelectionChanged({&shape});
    editor.FindHandler("RadiusButton")->OnDrag(Wml::Vector2f(-0.1f, 0.0f));
    EXPECT_EQ(shape.radius->m_held, 0.002f);
}

TEST_F(EditorTest, OneResolutionMoveChangesTheCellSizeByAtMostHalf)
{
    struct Case {
        float dx, dy;
        int direction;  // 0: no call
        float factor;
    } cases[] = {
        {0.25f, 0.25f, -1, 0.9f},   {-0.5f, 0.0f, +1, 1.1f},   {5.0f, 0.0f, -1, 0.5f},  {3.0f, 4.0f, -1, 0.5f},
        {-40.0f, -2.0f, +1, 1.5f},  {2.5f, 0.0f, -1, 0.5f},    {0.0f, 0.0f, 0, 0.0f},   {0.5f, -0.5f, 0, 0.0f},
        {NAN, 0.0f, 0, 0.0f},
    };
    ParameterEditor editor;
    RecordingResolution resolution;
    editor.SetResolutionTarget(&resolution);
    HUDButton* button = editor.FindButton("MeshResButton");
    ASSERT_NE(button, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.dx << ", " << k.dy);
        resolution.calls.clear();
        const Wml::Vector2f centre = button->GetBox().Center();
        ASSERT_EQ(button->MouseDown(centre), button);
        button->MouseDrag(centre + Wml::Vector2f(k.dx, k.dy));
        button->MouseUp();
        if (k.direction == 0) {
            EXPECT_TRUE(resolution.calls.empty());
            continue;
        }
        ASSERT_EQ(resolution.calls.size(), 1u);
        EXPECT_EQ(resolution.calls[0].direction, k.direction);
        EXPECT_NEAR(resolution.calls[0].factor, k.factor, 1e-6f);
        EXPECT_GT(resolution.calls[0].factor, 0.0f);
        EXPECT_TRUE(resolution.calls[0].multiply);
    }
}

TEST_F(EditorTest, TheToolbarShowsTheButtonsOfExactlyOneSelectedObject)
{
    ParameterEditor editor;
    EXPECT_EQ(editor.GetSelectionToolbar()->GetName(), "SelectionParameterToolbar");
    EXPECT_EQ(editor.GetGlobalToolbar()->GetName(), "GlobalParameterToolbar");
    EXPECT_FALSE(editor.GetSelectionToolbar()->IsVisible());

    Shape sweep("CappedLinearSweep"), capped("CappedLinearSweep", 1), other("Cylinder");
    editor.OnSelectionPicked({&sweep});
    EXPECT_EQ(ToolbarButtons(editor), (std::vector<std::string>{"RadiusButton", "WidthButton", "BlendPowerButton"}));
    EXPECT_TRUE(editor.GetSelectionToolbar()->IsVisible());
    EXPECT_EQ(editor.FindHandler("WidthButton")->GetParameter(), sweep.length);
    EXPECT_EQ(editor.FindHandler("BlendPowerButton")->GetParameter(), nullptr);  // an integer: shown, unbound

    // Cap style 1: the width button drives the falloff length; the length has no button.
    editor.OnSelectionChanged({&capped});
    EXPECT_EQ(ToolbarButtons(editor), (std::vector<std::string>{"RadiusButton", "WidthButton", "BlendPowerButton"}));
    EXPECT_EQ(editor.FindHandler("WidthButton")->GetParameter(), capped.falloff);
    // Only a capped linear sweep is renamed.
    Shape cylinderCap1("Cylinder", 1);
    editor.OnSelectionChanged({&cylinderCap1});
    EXPECT_EQ(editor.FindHandler("WidthButton")->GetParameter(), cylinderCap1.length);

    // Two selected objects: empty, and nothing stays bound.
    editor.OnSelectionChanged({&sweep, &other});
    EXPECT_TRUE(ToolbarButtons(editor).empty());
    EXPECT_FALSE(editor.GetSelectionToolbar()->IsVisible());
    EXPECT_EQ(editor.FindHandler("RadiusButton")->GetParameter(), nullptr);

    // The extra object is shown with the next change only, also without a single selection.
    editor.SetExtraObject(&other);
    editor.OnSelectionChanged({&sweep, &capped});
    EXPECT_EQ(editor.FindHandler("RadiusButton")->GetParameter(), other.radius);
    editor.OnSelectionChanged({});
    EXPECT_TRUE(ToolbarButtons(editor).empty());

    // With one selected object and an extra one, each button appears once, bound to the extra.
    editor.SetExtraObject(&other);
    editor.OnSelectionChanged({&sweep});
    EXPECT_EQ(ToolbarButtons(editor), (std::vector<std::string>{"RadiusButton", "WidthButton", "BlendPowerButton"}));
    EXPECT_EQ(editor.FindHandler("RadiusButton")->GetParameter(), other.radius);

    // Other notifications leave the toolbar alone.
    editor.OnSelectionModified({});
    editor.OnSceneChanged();
    EXPECT_EQ(ToolbarButtons(editor).size(), 3u);
}

TEST_F(EditorTest, ObjectsDestroyedBehindTheEditorsBackAreNeverTouched)
{
    ParameterEditor editor;
    auto selected = std::make_unique<Shape>("Point");
    auto extra = std::make_unique<Shape>("Point");
    editor.OnSelectionChanged({selected.get()});
    DraggableFloatParamButtonHandler* radius = editor.FindHandler("RadiusButton");
    ASSERT_EQ(radius->GetParameter(), selected->radius);
    editor.SetExtraObject(extra.get());
    selected.reset();
    extra.reset();
    EXPECT_EQ(radius->GetParameter(), nullptr);
    radius->OnDrag(Wml::Vector2f(0.1f, 0.1f));  // under ASan this would be a use after free
    editor.OnSelectionChanged({});
    EXPECT_TRUE(ToolbarButtons(editor).empty());
}

// The selection toolbar drawn off-screen: every shown button's icon covers its box; then a drag
// through the toolbar's own input changes the bound parameter.
TEST_F(EditorTest, TheToolbarDrawsItsIconsAndTakesDragsThroughTheHUDInput)
{
    constexpr int kWidth = 400, kHeight = 400;
    ParameterEditor editor;
    Shape shape("Point");
    editor.OnSelectionChanged({&shape});
    HUDToolbar* toolbar = editor.GetSelectionToolbar();
    toolbar->SetPosition(-0.6f, -0.6f, false);

    const Pixels pixels = DrawOffscreen(kWidth, kHeight, [&] { toolbar->Render(); });
    auto litFraction = [&](const Wml::AxisAlignedBox2f& box) {
        int lit = 0, total = 0;
        for (int py = int((box.Min[1] + 1) * 0.5f * kHeight) + 2; py < int((box.Max[1] + 1) * 0.5f * kHeight) - 2; ++py)
            for (int px = int((box.Min[0] + 1) * 0.5f * kWidth) + 2; px < int((box.Max[0] + 1) * 0.5f * kWidth) - 2; ++px) {
                lit += pixels.Lit(px, py);
                ++total;
            }
        return total ? float(lit) / float(total) : 0.0f;
    };
    ASSERT_EQ(toolbar->GetItems().size(), 3u);
    for (HUDItem* item : toolbar->GetItems()) EXPECT_GT(litFraction(item->GetBox()), 0.2f) << item->GetName();
    // Outside the toolbar nothing is drawn.
    Wml::AxisAlignedBox2f away(0.5f, 0.9f, 0.5f, 0.9f);
    EXPECT_EQ(litFraction(away), 0.0f);

    HUDButton* radius = editor.FindButton("RadiusButton");
    const Wml::Vector2f start = radius->GetBox().Center();
    // As the HUD manager routes it: the item that took the press gets the drag.
    HUDItem* taken = toolbar->MouseDown(start);
    ASSERT_EQ(taken, radius);
    ASSERT_EQ(taken->MouseDrag(start + Wml::Vector2f(0.2f, 0.1f)), radius);
    taken->MouseUp();
    // Radius 1 lies a full falloff from its minimum 0.001 (less a hair): step close to 0.5.
    EXPECT_NEAR(shape.radius->m_held, 1.0f + 0.3f * editor.FindHandler("RadiusButton")->StepAt(0.999f), 1e-5f);
}

// Base drawing: an inactive object draws nothing; an active one draws its handles, each a
// point in the current colour; the manager draws every object.
TEST(SceneObjectRender, OnlyActiveObjectsDrawTheirHandles)
{
    SceneObject owner;
    PointHandle left(Wml::Vector3f(-0.5f, 0, 0)), right(Wml::Vector3f(0.5f, 0, 0));
    owner.AddSubObject(&left);
    owner.AddSubObject(&right);
    SceneObjectManager manager;
    manager.AddObject(&owner, false);
    auto draw = [&] {
        glPointSize(5.0f);
        glColor3f(0, 0, 1);
        manager.Render();
    };
    EXPECT_EQ(DrawOffscreen(64, 64, draw).LitCount(), 0);
    manager.Select(&owner);
    const Pixels pixels = DrawOffscreen(64, 64, draw);
    EXPECT_TRUE(pixels.Lit(16, 32));
    EXPECT_TRUE(pixels.Lit(48, 32));
    EXPECT_EQ(pixels.At(16, 32)[2], 255);
    EXPECT_EQ(pixels.LitCount(), 2 * 25);
}

}  // namespace
