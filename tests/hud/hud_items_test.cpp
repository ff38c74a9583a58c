/*
 * Tests drive HUD buttons, toolbars and pop-up toolbars through pointer input and check the
 * results: MouseDown, MouseDrag and MouseUp make a press, and Cross takes a two-point stroke. They
 * also check handler notification and box layout in HUD coordinates. HUDTest points icon lookup at
 * the source tree and keeps every button it makes in owned. PopUpTest adds a three-item vertical
 * pop-up at (1, 0.5). The expected boxes follow from the sizes the layout produces: 0.125 buttons,
 * a 0.05 close button, 0.025 gaps between items and 0.0625-high arrows.
 */
#include "hud/HUDPopUpToolbar.h"
#include "hud/HUDToolbar.h"

#include "hud/hud_fixture.h"
#include "texturing/PixelImage.h"

#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <memory>

using dravvel_test::ExpectBox;
using dravvel_test::MakeButton;
using dravvel_test::RecordingHandler;
using Wml::Vector2f;
using namespace vrkui;

namespace {

class HUDTest : public ::testing::Test {
protected:
    void SetUp() override { dravvel_test::UseSourceIcons(); }
    // Buttons created by a test; containers never own their items.
    HUDButton* Button(const std::string& name, bool clickable, bool crossable, float x = 0, float y = 0)
    {
        // Every test button uses zoom.png. The unique_ptrs delete the buttons when the fixture is
        // destroyed, which happens after containers local to the test body are gone.
        owned.emplace_back(MakeButton(name, "zoom.png", clickable, crossable, x, y));
        return owned.back().get();
    }
    static HUDItem* Tap(HUDItem& item, float x, float y)
    {
        // A tap is a stroke whose two ends coincide, so Cross gets a zero-length segment at (x,
        // y).
        const Vector2f s[2] = {Vector2f(x, y), Vector2f(x, y)};
        return item.Cross(s);
    }
    std::vector<std::unique_ptr<HUDButton>> owned;
};

TEST_F(HUDTest, CrossOnlyButtonTakesTapsButNotPresses)
{
    HUDButton* button = Button("b", false, true);
    RecordingHandler handler;
    button->AddEventHandler(&handler);
    // A button that isn't clickable refuses presses even inside its box.
    EXPECT_EQ(button->MouseDown(Vector2f(0.06f, 0.06f)), nullptr);
    EXPECT_EQ(Tap(*button, 0.06f, 0.06f), button);
    EXPECT_EQ(Tap(*button, 0.125f, 0.0f), button);  // the boundary belongs to the box
    EXPECT_EQ(Tap(*button, 0.2f, 0.06f), nullptr);
    // A stroke passing straight through, both ends outside.
    const Vector2f through[2] = {Vector2f(-0.5f, -0.4f), Vector2f(0.5f, 0.6f)};
    // The segment lies on y = x + 0.1, so it enters the box along its top edge for x in [0,
    // 0.025], where y runs from 0.1 to 0.125.
    EXPECT_EQ(button->Cross(through), button);
    const Vector2f past[2] = {Vector2f(-0.5f, 0.2f), Vector2f(0.5f, 0.3f)};
    // This stroke stays at y 0.2 to 0.3, above the top of the box at 0.125.
    EXPECT_EQ(button->Cross(past), nullptr);
    // There is one activation for each hit (the tap, the boundary tap and the through stroke), and
    // none for misses.
    EXPECT_EQ(handler.events, (std::vector<std::string>{"activate", "activate", "activate"}));
    // Broken input crosses nothing.
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    const Vector2f broken[][2] = {{Vector2f(nan, nan), Vector2f(nan, nan)},
                                  {Vector2f(0.06f, 0.06f), Vector2f(nan, 0.06f)},
                                  {Vector2f(-inf, 0.06f), Vector2f(inf, 0.06f)}};
    // NaN ends and an infinite segment through the box's row all return nullptr without notifying.
    for (const auto& s : broken) EXPECT_EQ(button->Cross(s), nullptr);
    EXPECT_EQ(handler.events.size(), 3u);
}

TEST_F(HUDTest, ClickableButtonReportsPressDragAndRelease)
{
    HUDButton* button = Button("b", true, false);
    RecordingHandler handler;
    button->AddEventHandler(&handler);
    button->AddEventHandler(&handler);  // no duplicates
    // A button that isn't crossable ignores taps and records nothing.
    EXPECT_EQ(Tap(*button, 0.06f, 0.06f), nullptr);
    EXPECT_EQ(button->MouseDown(Vector2f(0.3f, 0.06f)), nullptr);  // outside: not taken
    EXPECT_EQ(button->MouseDrag(Vector2f(0.3f, 0.06f)), nullptr);  // not pressed
    EXPECT_EQ(button->MouseDown(Vector2f(0.05f, 0.05f)), button);
    EXPECT_TRUE(button->IsPressed());
    // The press was at (0.05, 0.05), so this drag reports the delta (0.1, -0.05). It still returns
    // the button although x = 0.15 lies outside the box.
    EXPECT_EQ(button->MouseDrag(Vector2f(0.15f, 0.0f)), button);
    // Deltas are taken from the previous drag point, giving (0.05, 0.1).
    EXPECT_EQ(button->MouseDrag(Vector2f(0.2f, 0.1f)), button);
    // MouseUp takes no position; the handler gets the last dragged point, (0.2, 0.1).
    button->MouseUp();
    EXPECT_FALSE(button->IsPressed());
    // There is only one "down", so the second AddEventHandler of the same handler was ignored.
    ASSERT_EQ(handler.events, (std::vector<std::string>{"down", "drag", "drag", "up"}));
    EXPECT_NEAR(handler.positions[1].X(), 0.1f, 1e-6f);
    EXPECT_NEAR(handler.positions[1].Y(), -0.05f, 1e-6f);
    EXPECT_NEAR(handler.positions[2].X(), 0.05f, 1e-6f);
    EXPECT_NEAR(handler.positions[3].X(), 0.2f, 1e-6f);  // release at the last position
}

TEST_F(HUDTest, HandlersAreReachedByTheirRunTimeType)
{
    // This handler implements only the toolbar interface, so a button activation never reaches it.
    struct OnlyToolbar : IHUDToolbarEventHandler {
        int moved = 0;
        void OnToolbarMoved() override { ++moved; }
    };
    // A handler of no specific interface must be accepted and skipped without breaking delivery to
    // the others.
    struct Plain : HUDEventHandler {};
    HUDButton* button = Button("b", true, true);
    RecordingHandler both;
    OnlyToolbar toolbarOnly;
    Plain plain;
    button->AddEventHandler(&both);
    button->AddEventHandler(&toolbarOnly);
    button->AddEventHandler(&plain);
    EXPECT_EQ(Tap(*button, 0.01f, 0.01f), button);
    EXPECT_EQ(both.events, std::vector<std::string>{"activate"});
    EXPECT_EQ(toolbarOnly.moved, 0);
    button->RemoveEventHandler(&both);
    Tap(*button, 0.01f, 0.01f);
    // After removal, the second tap adds nothing to the removed handler.
    EXPECT_EQ(both.events.size(), 1u);
}

TEST_F(HUDTest, HandlersAreToldInTheOrderTheyWereAdded)
{
    struct Tagged : HUDButtonEventHandler {
        std::vector<int>* told = nullptr;
        int tag = 0;
        void OnActivate() override { told->push_back(tag); }
    };
    std::vector<int> told;
    // Added against their address order, one of them twice: the first adding decides.
    Tagged pair[2];
    for (int i = 0; i < 2; ++i) {
        pair[i].told = &told;
        pair[i].tag = i;
    }
    HUDButton* button = Button("b", true, true);
    button->AddEventHandler(&pair[1]);
    button->AddEventHandler(&pair[0]);
    button->AddEventHandler(&pair[1]);
    Tap(*button, 0.01f, 0.01f);
    EXPECT_EQ(told, (std::vector<int>{1, 0}));
}

TEST_F(HUDTest, EmptyHorizontalToolbarHasCloseButtonWidthAndMinimumExtentHeight)
{
    HUDToolbar toolbar("T", true, HUDToolbar::HORIZONTAL);
    // The close button is named after its toolbar with "CloseButton" appended.
    EXPECT_EQ(toolbar.GetCloseButton()->GetName(), "TCloseButton");
    // An empty row is only its close button: 0.05 wide, centred on x = 0, hanging 0.05 down from y
    // = 0.
    ExpectBox(toolbar.GetBox(), -0.025f, 0.025f, -0.05f, 0.0f);
    toolbar.SetMinimumExtent(0.125f);
    toolbar.Relayout();
    // The minimum extent raises the height to 0.125 but leaves the width at the close button's
    // 0.05.
    EXPECT_NEAR(toolbar.GetWidth(), 0.05f, 1e-6f);
    EXPECT_NEAR(toolbar.GetHeight(), 0.125f, 1e-6f);

    HUDToolbar column("C", true, HUDToolbar::VERTICAL);
    // A column starts at x = 0 and is centred on y = 0, the transpose of the row.
    ExpectBox(column.GetBox(), 0.0f, 0.05f, -0.025f, 0.025f);
    column.SetMinimumExtent(0.125f);  // only rows grow to the minimum extent
    column.Relayout();
    EXPECT_NEAR(column.GetHeight(), 0.05f, 1e-6f);
}

TEST_F(HUDTest, ToolbarPlacesItemsInRowsAndColumns)
{
    HUDToolbar row("Row", true, HUDToolbar::HORIZONTAL);
    HUDButton* a = Button("a", true, true);
    HUDButton* b = Button("b", true, true);
    row.AddItem(a);
    row.AddItem(b);
    // The close button spans -0.025 to 0.025 and a 0.025 gap follows, so a starts at 0.05. b then
    // starts at 0.175 + 0.025 = 0.2. Items hang 0.125 down from y = 0.
    ExpectBox(a->GetBox(), 0.05f, 0.175f, -0.125f, 0.0f);
    ExpectBox(b->GetBox(), 0.2f, 0.325f, -0.125f, 0.0f);
    ExpectBox(row.GetBox(), -0.025f, 0.325f, -0.125f, 0.0f);

    HUDToolbar column("Column", true, HUDToolbar::VERTICAL);
    HUDButton* c = Button("c", true, true);
    HUDButton* d = Button("d", true, true);
    column.AddItem(c);
    column.AddItem(d);
    // In a column the close button sits on top (-0.025 to 0.025), c's top is one gap lower at
    // -0.05, and d's top is at -0.175 - 0.025 = -0.2.
    ExpectBox(c->GetBox(), 0.0f, 0.125f, -0.175f, -0.05f);
    ExpectBox(d->GetBox(), 0.0f, 0.125f, -0.325f, -0.2f);
    ExpectBox(column.GetBox(), 0.0f, 0.125f, -0.325f, 0.025f);

    // SetPosition puts the minimum corner at (0.5, 0.5), shifting everything by (0.5, 0.825). d's
    // bottom moves from -0.325 to 0.5 and the close button from -0.025..0.025 to 0.8..0.85.
    column.SetPosition(0.5f, 0.5f, false);
    ExpectBox(column.GetBox(), 0.5f, 0.625f, 0.5f, 0.85f);
    ExpectBox(d->GetBox(), 0.5f, 0.625f, 0.5f, 0.625f);
    ExpectBox(column.GetCloseButton()->GetBox(), 0.5f, 0.55f, 0.8f, 0.85f);
    column.ClearItems();
    // After ClearItems the box shrinks to the close button, which keeps its place at the top
    // instead of moving to the old minimum corner.
    ExpectBox(column.GetBox(), 0.5f, 0.55f, 0.8f, 0.85f);
}

TEST_F(HUDTest, DraggingTheCloseButtonMovesTheToolbarWithThePointer)
{
    HUDToolbar toolbar("T", true, HUDToolbar::HORIZONTAL);
    HUDButton* item = Button("a", true, true);
    toolbar.AddItem(item);
    RecordingHandler handler;
    toolbar.AddEventHandler(&handler);
    const Wml::AxisAlignedBox2f before = toolbar.GetBox();
    const Wml::AxisAlignedBox2f itemBefore = item->GetBox();

    // (0, -0.02) lies inside the close button at the row's left end.
    HUDItem* taken = toolbar.MouseDown(Vector2f(0.0f, -0.02f));
    ASSERT_EQ(taken, toolbar.GetCloseButton());
    // Each drag moves the toolbar by the pointer's step: (0.1, 0.05), then (0.2, 0.1), for a total
    // of (0.3, 0.15). Each step emits one "moved".
    EXPECT_EQ(taken->MouseDrag(Vector2f(0.1f, 0.03f)), taken);
    EXPECT_EQ(taken->MouseDrag(Vector2f(0.3f, 0.13f)), taken);
    taken->MouseUp();
    EXPECT_EQ(handler.events, (std::vector<std::string>{"moved", "moved"}));
    ExpectBox(toolbar.GetBox(), before.Min[0] + 0.3f, before.Max[0] + 0.3f, before.Min[1] + 0.15f,
              before.Max[1] + 0.15f);
    ExpectBox(item->GetBox(), itemBefore.Min[0] + 0.3f, itemBefore.Max[0] + 0.3f, itemBefore.Min[1] + 0.15f,
              itemBefore.Max[1] + 0.15f);
    // Dragging the close button moves the toolbar but never closes it.
    EXPECT_TRUE(toolbar.IsVisible());
    // A non-finite pointer position neither moves the toolbar nor ends the drag.
    taken = toolbar.MouseDown(toolbar.GetCloseButton()->GetBox().Center());
    ASSERT_EQ(taken, toolbar.GetCloseButton());
    const Wml::AxisAlignedBox2f kept = toolbar.GetBox();
    // The drag still returns the close button, so the press stays active after the NaN position.
    EXPECT_EQ(taken->MouseDrag(Vector2f(std::nanf(""), 0.0f)), taken);
    ExpectBox(toolbar.GetBox(), kept.Min[0], kept.Max[0], kept.Min[1], kept.Max[1]);
    taken->MouseUp();
    EXPECT_EQ(handler.events.size(), 2u);
    // The toolbar itself takes no drags.
    EXPECT_EQ(toolbar.MouseDrag(Vector2f(1, 1)), nullptr);
    // A press outside every part of the toolbar returns nullptr.
    EXPECT_EQ(toolbar.MouseDown(Vector2f(1.5f, 0.9f)), nullptr);
}

TEST_F(HUDTest, CrossingTheCloseButtonClosesOnlyClosableToolbars)
{
    for (bool closable : {false, true}) {
        HUDToolbar toolbar("T", closable, HUDToolbar::HORIZONTAL);
        RecordingHandler handler;
        toolbar.AddEventHandler(&handler);
        // (0, -0.025) is the centre of the empty row's close button. The tap hits it either way,
        // but only a closable toolbar hides and reports "closed".
        EXPECT_EQ(Tap(toolbar, 0.0f, -0.025f), toolbar.GetCloseButton());
        EXPECT_EQ(toolbar.IsVisible(), !closable);
        EXPECT_EQ(handler.events, closable ? std::vector<std::string>{"closed"} : std::vector<std::string>{});
    }
}

TEST_F(HUDTest, ToolbarRoutesCrossingsToItsItems)
{
    HUDToolbar toolbar("T", true, HUDToolbar::HORIZONTAL);
    HUDButton* a = Button("a", false, true);
    HUDButton* b = Button("b", true, false);
    toolbar.AddItem(a);
    toolbar.AddItem(b);
    const Vector2f c = a->GetBox().Center();
    // a is only crossable: the toolbar passes the tap to it, but a press at the same point is
    // refused.
    EXPECT_EQ(Tap(toolbar, c.X(), c.Y()), a);
    EXPECT_EQ(toolbar.MouseDown(c), nullptr);
    EXPECT_EQ(toolbar.MouseDown(b->GetBox().Center()), b);
    // The release keeps b from staying pressed after the test.
    b->MouseUp();
}

TEST_F(HUDTest, RelayoutKeepsTheMinimumCorner)
{
    HUDToolbar toolbar("T", true, HUDToolbar::HORIZONTAL);
    HUDButton* a = Button("a", true, true);
    HUDButton* b = Button("b", true, true);
    toolbar.AddItem(a);
    toolbar.AddItem(b);
    // After the orientation change, Relayout keeps the minimum corner set here instead of
    // recentring.
    toolbar.SetPosition(-0.7f, 0.3f, false);
    toolbar.SetOrientation(HUDToolbar::VERTICAL);
    toolbar.Relayout();
    EXPECT_NEAR(toolbar.GetBox().Min[0], -0.7f, 1e-5f);
    EXPECT_NEAR(toolbar.GetBox().Min[1], 0.3f, 1e-5f);
    // Now a column: b under a, the close button on top.
    EXPECT_NEAR(a->GetBox().Min[0], b->GetBox().Min[0], 1e-5f);
    // The stacked items keep the 0.025 gap between a's bottom and b's top.
    EXPECT_NEAR(a->GetBox().Min[1] - b->GetBox().Max[1], 0.025f, 1e-5f);
    EXPECT_GT(toolbar.GetCloseButton()->GetBox().Min[1], a->GetBox().Max[1]);
}

class PopUpTest : public HUDTest {
protected:
    void SetUp() override
    {
        HUDTest::SetUp();
        popUp = std::make_unique<HUDPopUpToolbar>("P", HUDPopUpToolbar::VERTICAL);
        for (int i = 0; i < 3; ++i) {
            items.push_back(Button("item" + std::to_string(i), false, true));
            popUp->AddItem(items.back());
        }
        popUp->AddEventHandler(&handler);
        // This places the minimum corner of the closed pop-up, which is the selected item's box.
        popUp->SetPosition(1.0f, 0.5f, false);
    }
    std::unique_ptr<HUDPopUpToolbar> popUp;
    std::vector<HUDButton*> items;
    RecordingHandler handler;
};

TEST_F(PopUpTest, ClosedShowsTheSelectedItemWithTheDownArrowUnderIt)
{
    EXPECT_FALSE(popUp->IsOpen());
    EXPECT_EQ(popUp->GetSelected(), 0);
    // The closed box holds the selected item only; the down arrow lies outside it.
    ExpectBox(popUp->GetBox(), 1.0f, 1.125f, 0.5f, 0.625f);
    EXPECT_EQ(popUp->GetCurrentArrow(), popUp->GetDownArrow());
    // The arrow is 0.0625 high and its top sits 0.0125 below the item's bottom at 0.5.
    ExpectBox(popUp->GetDownArrow()->GetBox(), 1.0f, 1.125f, 0.425f, 0.4875f);
    // Only the selected item answers while closed.
    const Vector2f hidden = items[1]->GetBox().Center();
    // Hidden items ignore taps while the pop-up is closed.
    EXPECT_EQ(Tap(*popUp, hidden.X(), hidden.Y()), nullptr);
    // Tapping the selected item returns it but does not open the pop-up.
    EXPECT_EQ(Tap(*popUp, 1.06f, 0.56f), items[0]);
    EXPECT_FALSE(popUp->IsOpen());
}

TEST_F(PopUpTest, OpenStacksItemsDownwardWithTheUpArrowBelow)
{
    popUp->Open();
    EXPECT_TRUE(popUp->IsOpen());
    EXPECT_EQ(handler.events, std::vector<std::string>{"opened"});
    // The selection keeps its slot at the top, and each further item is 0.15 lower (0.125 plus the
    // 0.025 gap).
    ExpectBox(items[0]->GetBox(), 1.0f, 1.125f, 0.5f, 0.625f);
    ExpectBox(items[1]->GetBox(), 1.0f, 1.125f, 0.35f, 0.475f);
    ExpectBox(items[2]->GetBox(), 1.0f, 1.125f, 0.2f, 0.325f);
    // The open box covers the items only, not the up arrow below them.
    ExpectBox(popUp->GetBox(), 1.0f, 1.125f, 0.2f, 0.625f);
    EXPECT_EQ(popUp->GetCurrentArrow(), popUp->GetUpArrow());
    EXPECT_NEAR(items[2]->GetBox().Min[1] - popUp->GetUpArrow()->GetBox().Max[1], 0.0125f, 1e-5f);
}

TEST_F(PopUpTest, CrossingAnItemOfTheOpenPopUpSelectsItAndCloses)
{
    popUp->Open();
    const Vector2f target = items[2]->GetBox().Center();
    // Crossing an open item selects it and closes the pop-up, which moves the item into the top
    // slot.
    EXPECT_EQ(Tap(*popUp, target.X(), target.Y()), items[2]);
    EXPECT_EQ(popUp->GetSelected(), 2);
    EXPECT_FALSE(popUp->IsOpen());
    EXPECT_EQ(handler.events, (std::vector<std::string>{"opened", "popupClosed"}));
    ExpectBox(items[2]->GetBox(), 1.0f, 1.125f, 0.5f, 0.625f);  // where item 0 was
    ExpectBox(popUp->GetBox(), 1.0f, 1.125f, 0.5f, 0.625f);
    // Opening again lists the others under the new selection, in list order.
    popUp->Open();
    // The unselected items follow in list order, item 0 first.
    ExpectBox(items[0]->GetBox(), 1.0f, 1.125f, 0.35f, 0.475f);
    ExpectBox(items[1]->GetBox(), 1.0f, 1.125f, 0.2f, 0.325f);
}

TEST_F(PopUpTest, FlicksAndTapsOnTheArrowOpenAndClose)
{
    // Press on the down arrow, drag downward, release: opens.
    HUDItem* arrow = popUp->MouseDown(Vector2f(1.06f, 0.45f));
    ASSERT_EQ(arrow, popUp->GetDownArrow());
    // A downward drag of 0.15 counts as an opening flick once released.
    arrow->MouseDrag(Vector2f(1.07f, 0.3f));
    arrow->MouseUp();
    EXPECT_TRUE(popUp->IsOpen());
    // A sideways flick on the up arrow does nothing; an upward one closes.
    const Vector2f up = popUp->GetUpArrow()->GetBox().Center();
    arrow = popUp->MouseDown(up);
    ASSERT_EQ(arrow, popUp->GetUpArrow());
    // A mostly sideways drag (0.2 across, 0.01 up) is not an upward flick.
    arrow->MouseDrag(up + Vector2f(0.2f, 0.01f));
    arrow->MouseUp();
    EXPECT_TRUE(popUp->IsOpen());
    arrow = popUp->MouseDown(up);
    arrow->MouseDrag(up + Vector2f(0.0f, 0.2f));
    arrow->MouseUp();
    EXPECT_FALSE(popUp->IsOpen());
    // A press without movement is no flick.
    arrow = popUp->MouseDown(Vector2f(1.06f, 0.45f));
    // A release with no drag between leaves the pop-up closed.
    arrow->MouseUp();
    EXPECT_FALSE(popUp->IsOpen());
    // Taps toggle.
    EXPECT_EQ(Tap(*popUp, 1.06f, 0.45f), popUp->GetDownArrow());
    EXPECT_TRUE(popUp->IsOpen());
    EXPECT_EQ(Tap(*popUp, up.X(), up.Y()), popUp->GetUpArrow());
    EXPECT_FALSE(popUp->IsOpen());
    // Only actual changes of state notify; the ignored flick and the bare press add nothing.
    EXPECT_EQ(handler.events, (std::vector<std::string>{"opened", "popupClosed", "opened", "popupClosed"}));
}

TEST_F(HUDTest, EmptyPopUpHasNoBoxAndIgnoresInput)
{
    HUDPopUpToolbar popUp("P", HUDPopUpToolbar::VERTICAL);
    // An empty pop-up has an all-zero box and no selection (-1).
    ExpectBox(popUp.GetBox(), 0, 0, 0, 0);
    EXPECT_EQ(popUp.GetSelected(), -1);
    EXPECT_EQ(popUp.MouseDown(Vector2f(0.05f, 0.03f)), nullptr);
    EXPECT_EQ(Tap(popUp, 0.05f, 0.03f), nullptr);
    // Selecting an index out of range leaves the selection at -1.
    popUp.Select(3);
    EXPECT_EQ(popUp.GetSelected(), -1);
}

TEST_F(HUDTest, MissingIconLeavesAnEmptyButtonThatStillWorks)
{
    auto* icon = new HUDFileIcon(HUDIconPath("no_such_icon.png"));
    // A missing file gives an icon that isn't loaded and has width 0.
    EXPECT_FALSE(icon->IsLoaded());
    EXPECT_EQ(icon->GetWidth(), 0);
    HUDButton button("b", icon, false, true);
    button.SetBox(Wml::AxisAlignedBox2f(0, 0.125f, 0, 0.125f));
    // The button still answers taps without an image.
    EXPECT_EQ(Tap(button, 0.1f, 0.1f), &button);

    HUDFileIcon close(HUDIconPath("closeX.png"));
    EXPECT_TRUE(close.IsLoaded());
    EXPECT_EQ(close.GetWidth(), 64);
    EXPECT_EQ(close.GetHeight(), 64);
    EXPECT_EQ(close.GetTexture().GetBytesPerTexel(), 4u);
    // A loaded icon is a 64 x 64 RGBA texture with repeat wrapping.
    EXPECT_EQ(close.GetTexture().GetWrap(), unsigned(GL_REPEAT));
}

// Every image the program looks up by name is there and loads as RGBA.
TEST_F(HUDTest, EveryNamedIconLoads)
{
    const char* const icons[] = {
        "closeX.png", "PopUpDownArrow.png", "PopUpUpArrow.png", "zoom.png", "pan.png", "orbit.png",
        "viewFront.png", "viewBack.png", "viewTop.png", "viewBottom.png", "viewLeft.png", "viewRight.png",
        "cancel.png", "blobbySweep.png", "linearSweep.png", "blendBlobbySweep.png", "cutSurface.png",
        "revolution.png", "surfacePointsLine.png", "sweepResize.png", "joinUnion.png", "joinBlend.png",
        "blendPower.png", "sphereRadius.png", "smoothDiffSharpness.png", "meshResolution.png", "open.png",
        "surfaceCrop.png", "blurPatch.png", "blurRegion.png", "createPatch.png", "copyPatch.png",
        "cutTexture.png", "pasteTexture.png", "vectorStroke.png", "vectorPolyLine.png", "redsquare.png",
        "lineTexture.png", "roundEndcapTexture.png", "triangleEndcapTexture.png"};
    for (const char* name : icons) {
        PixelImage image;
        ASSERT_TRUE(image.Load(HUDIconPath(name))) << name;
        EXPECT_EQ(image.GetChannels(), 4u) << name;
        // Arrows fill a 0.125 x 0.0625 box, everything else a square.
        const bool arrow = std::string(name).rfind("PopUp", 0) == 0;
        EXPECT_EQ(image.GetWidth(), 64u) << name;
        EXPECT_EQ(image.GetHeight(), arrow ? 32u : 64u) << name;
    }
    PixelImage stipple;
    // The stipple image is read from the images folder, not through the icon directory.
    ASSERT_TRUE(stipple.Load((dravvel_test::SourceDir() + "/images/stipple.png").toStdString()));
    EXPECT_EQ(stipple.GetChannels(), 4u);
    EXPECT_EQ(stipple.Pixel(0, 0)[3], 0);  // the alpha test drops the corners
    // The centre texel is fully opaque, unlike the corners.
    EXPECT_EQ(stipple.Pixel(stipple.GetWidth() / 2, stipple.GetHeight() / 2)[3], 255);
}

}  // namespace
