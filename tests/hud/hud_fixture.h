// Shared set-up of the HUD tests: icons from the source tree and recording handlers.
#pragma once
#include "hud/HUDButton.h"
#include "hud/HUDIconDirectory.h"

#include "support/gui_test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravvel_test {

// Icon lookup is pointed at the source tree's icons folder so the tests load the real files.
// HUDTest calls this in SetUp, before any button or icon is made.
inline void UseSourceIcons() { vrkui::SetHUDIconDirectory((SourceDir() + "/icons").toStdString()); }

// Records every notification of every HUD handler interface.
class RecordingHandler : public vrkui::HUDButtonEventHandler,
                         public vrkui::IHUDToolbarEventHandler,
                         public vrkui::IHUDPopUpToolbarEventHandler {
public:
    // Each callback appends a tag to events. The down, drag and up callbacks also append their
    // vector to positions, so positions lines up with events only while no other tag has been
    // added.
    void OnActivate() override { events.push_back("activate"); }
    void OnMouseDown(const Wml::Vector2f& p) override
    {
        events.push_back("down");
        positions.push_back(p);
    }
    void OnDrag(const Wml::Vector2f& delta) override
    {
        events.push_back("drag");
        // The drag delta is stored as received, not as an absolute position.
        positions.push_back(delta);
    }
    void OnMouseUp(const Wml::Vector2f& p) override
    {
        events.push_back("up");
        positions.push_back(p);
    }
    void OnToolbarMoved() override { events.push_back("moved"); }
    void OnToolbarClosed() override { events.push_back("closed"); }
    void OnPopUpOpened() override { events.push_back("opened"); }
    void OnPopUpClosed() override { events.push_back("popupClosed"); }

    std::vector<std::string> events;
    std::vector<Wml::Vector2f> positions;
};

// A square button of the standard size at (x, y).
inline vrkui::HUDButton* MakeButton(const std::string& name, const std::string& icon, bool clickable, bool crossable,
                                    float x = 0.0f, float y = 0.0f, float size = 0.125f)
{
    // The icon is created here and passed to the button. The caller receives the raw button and is
    // responsible for deleting it.
    auto* button = new vrkui::HUDButton(name, new vrkui::HUDFileIcon(vrkui::HUDIconPath(icon)), clickable, crossable);
    // The box takes xMin, xMax, yMin, yMax; with the defaults the button covers 0 to 0.125 on both
    // axes.
    button->SetBox(Wml::AxisAlignedBox2f(x, x + size, y, y + size));
    return button;
}

inline void ExpectBox(const Wml::AxisAlignedBox2f& box, float xMin, float xMax, float yMin, float yMax)
{
    // The 1e-5 tolerance lets layouts built from sums such as 0.025 + 0.125 pass despite float
    // rounding.
    EXPECT_NEAR(box.Min[0], xMin, 1e-5f);
    EXPECT_NEAR(box.Max[0], xMax, 1e-5f);
    EXPECT_NEAR(box.Min[1], yMin, 1e-5f);
    EXPECT_NEAR(box.Max[1], yMax, 1e-5f);
}

}  // namespace dravvel_test
