// Draws a HUD toolbar into an off-screen framebuffer and checks that each icon appears in
// the pixels its button's box covers, and nothing elsewhere.
#include "hud/HUDPopUpToolbar.h"
#include "hud/HUDToolbar.h"
#include "texturing/OffscreenGLContext.h"
#include "texturing/PixelImage.h"

#include "hud/hud_fixture.h"

#include <GL/gl.h>

#include <cmath>
#include <memory>

using namespace vrkui;

namespace {

constexpr int kWidth = 512, kHeight = 256;
constexpr float kAspect = float(kWidth) / float(kHeight);

struct Frame {
    std::vector<uint8_t> rgba;  // bottom row first
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * kWidth + size_t(x)) * 4]; }
};

// HUD space to framebuffer pixel (x right, y up).
float PixelX(float hx) { return (hx + kAspect) / (2.0f * kAspect) * kWidth; }
float PixelY(float hy) { return (hy + 1.0f) * 0.5f * kHeight; }

Frame Draw(HUDItem& item)
{
    OffscreenGLContext context;
    EXPECT_TRUE(context.Create(kWidth, kHeight));
    EXPECT_TRUE(context.MakeCurrent(false));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-kAspect, kAspect, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    item.Render();
    glFinish();
    Frame frame;
    OffscreenGLContext::ReadCurrentPixels(frame.rgba, kWidth, kHeight, true);
    context.Done(false);
    return frame;
}

// Compares the framebuffer inside a box with the icon file composited over black, at the
// pixels whose texel neighbourhood is flat (so filtering cannot change the colour).
int CompareIcon(const Frame& frame, const Wml::AxisAlignedBox2f& box, const std::string& iconFile, int& mismatches)
{
    PixelImage icon;
    EXPECT_TRUE(icon.Load(HUDIconPath(iconFile)));
    icon.ExpandChannels(4);
    const int w = int(icon.GetWidth()), h = int(icon.GetHeight());
    auto flat = [&](int tx, int ty) {
        const uint8_t* centre = icon.Pixel(unsigned(tx), unsigned(ty));
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = std::clamp(tx + dx, 0, w - 1), y = std::clamp(ty + dy, 0, h - 1);
                const uint8_t* p = icon.Pixel(unsigned(x), unsigned(y));
                for (int c = 0; c < 4; ++c)
                    if (std::abs(int(p[c]) - int(centre[c])) > 6) return false;
            }
        return true;
    };
    const int x0 = int(std::ceil(PixelX(box.Min[0]))), x1 = int(std::floor(PixelX(box.Max[0])));
    const int y0 = int(std::ceil(PixelY(box.Min[1]))), y1 = int(std::floor(PixelY(box.Max[1])));
    int compared = 0;
    mismatches = 0;
    for (int py = y0 + 1; py < y1 - 1; ++py)
        for (int px = x0 + 1; px < x1 - 1; ++px) {
            const float u = (float(px) + 0.5f - PixelX(box.Min[0])) / (PixelX(box.Max[0]) - PixelX(box.Min[0]));
            const float v = (float(py) + 0.5f - PixelY(box.Min[1])) / (PixelY(box.Max[1]) - PixelY(box.Min[1]));
            const int tx = std::clamp(int(u * float(w)), 0, w - 1);
            const int ty = std::clamp(int((1.0f - v) * float(h)), 0, h - 1);  // image rows top down
            if (!flat(tx, ty)) continue;
            ++compared;
            const uint8_t* texel = icon.Pixel(unsigned(tx), unsigned(ty));
            const uint8_t* pixel = frame.At(px, py);
            for (int c = 0; c < 3; ++c) {
                const int expected = int(std::lround(texel[c] * texel[3] / 255.0));
                if (std::abs(int(pixel[c]) - expected) > 12) {
                    ++mismatches;
                    break;
                }
            }
        }
    return compared;
}

TEST(HUDRender, ToolbarIconsAppearWhereTheirBoxesAre)
{
    dravvel_test::UseSourceIcons();
    HUDToolbar toolbar("Render", true, HUDToolbar::HORIZONTAL);
    std::unique_ptr<HUDButton> cancel(dravvel_test::MakeButton("cancel", "cancel.png", false, true, 0, 0, 0.5f));
    std::unique_ptr<HUDButton> folder(dravvel_test::MakeButton("open", "open.png", false, true, 0, 0, 0.5f));
    std::unique_ptr<HUDButton> blank(new HUDButton("blank", new HUDFileIcon(HUDIconPath("missing.png")), false, true));
    blank->SetBox(Wml::AxisAlignedBox2f(0, 0.5f, 0, 0.5f));
    toolbar.AddItem(cancel.get());
    toolbar.AddItem(folder.get());
    toolbar.AddItem(blank.get());
    toolbar.SetPosition(-1.5f, -0.3f, false);

    const Frame frame = Draw(toolbar);
    for (auto [button, file] : {std::pair{cancel.get(), "cancel.png"}, std::pair{folder.get(), "open.png"}}) {
        int mismatches = 0;
        const int compared = CompareIcon(frame, button->GetBox(), file, mismatches);
        EXPECT_GT(compared, 400) << file;
        EXPECT_EQ(mismatches, 0) << file;
    }
    // The close button is a few pixels wide here, too small to compare texel by texel: its
    // red plate shows.
    const Wml::AxisAlignedBox2f closeBox = toolbar.GetCloseButton()->GetBox();
    int red = 0;
    for (int py = int(PixelY(closeBox.Min[1])); py < int(PixelY(closeBox.Max[1])); ++py)
        for (int px = int(PixelX(closeBox.Min[0])); px < int(PixelX(closeBox.Max[0])); ++px) {
            const uint8_t* p = frame.At(px, py);
            if (p[0] > 90 && p[0] > 2 * p[1]) ++red;
        }
    EXPECT_GE(red, 4);
    // The button without an image, and the space between buttons, stay background.
    auto black = [&](float hx, float hy) {
        const uint8_t* p = frame.At(int(PixelX(hx)), int(PixelY(hy)));
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    };
    const Wml::Vector2f blankCentre = blank->GetBox().Center();
    EXPECT_TRUE(black(blankCentre.X(), blankCentre.Y()));
    EXPECT_TRUE(black(0.5f * (cancel->GetBox().Max[0] + folder->GetBox().Min[0]), cancel->GetBox().Center().Y()));
    EXPECT_TRUE(black(1.8f, 0.9f));
    const Wml::Vector2f cancelCentre = cancel->GetBox().Center();
    EXPECT_FALSE(black(cancelCentre.X(), cancelCentre.Y()));

    // Moving the toolbar moves the pictures.
    toolbar.SetPosition(0.2f, 0.1f, true);
    const Frame moved = Draw(toolbar);
    int mismatches = 0;
    EXPECT_GT(CompareIcon(moved, cancel->GetBox(), "cancel.png", mismatches), 400);
    EXPECT_EQ(mismatches, 0);
}

// Whether anything was drawn around the centre of a box (the icons used here have an opaque
// plate there).
bool Painted(const Frame& frame, const Wml::AxisAlignedBox2f& box)
{
    const Wml::Vector2f c = box.Center();
    const uint8_t* p = frame.At(int(PixelX(c.X())), int(PixelY(c.Y())));
    return p[0] + p[1] + p[2] > 60;
}

TEST(HUDRender, PopUpDrawsTheSelectedItemAndTheArrowOfItsState)
{
    dravvel_test::UseSourceIcons();
    HUDPopUpToolbar popUp("Views", HUDPopUpToolbar::VERTICAL);
    std::vector<std::unique_ptr<HUDButton>> items;
    for (const char* icon : {"viewFront.png", "viewBack.png", "viewTop.png"}) {
        items.emplace_back(dravvel_test::MakeButton(icon, icon, false, true, 0, 0, 0.25f));
        popUp.AddItem(items.back().get());
    }
    popUp.SetPosition(0.0f, 0.5f, false);
    // Where the open list will put the others, before they are shown there.
    popUp.Open();
    const Wml::AxisAlignedBox2f second = items[1]->GetBox(), third = items[2]->GetBox();
    const Wml::AxisAlignedBox2f upArrow = popUp.GetUpArrow()->GetBox();
    popUp.Close();
    const Wml::AxisAlignedBox2f downArrow = popUp.GetDownArrow()->GetBox();

    const Frame closed = Draw(popUp);
    EXPECT_TRUE(Painted(closed, items[0]->GetBox()));
    EXPECT_TRUE(Painted(closed, downArrow));
    EXPECT_FALSE(Painted(closed, second));
    EXPECT_FALSE(Painted(closed, third));
    EXPECT_FALSE(Painted(closed, upArrow));

    popUp.Open();
    const Frame open = Draw(popUp);
    EXPECT_TRUE(Painted(open, items[0]->GetBox()));
    EXPECT_TRUE(Painted(open, second));
    EXPECT_TRUE(Painted(open, third));
    EXPECT_TRUE(Painted(open, upArrow));
    // The down arrow's place is covered by the second item now; nothing is drawn below the
    // up arrow.
    EXPECT_FALSE(Painted(open, Wml::AxisAlignedBox2f(upArrow.Min[0], upArrow.Max[0], upArrow.Min[1] - 0.1f,
                                                       upArrow.Min[1] - 0.05f)));
}

}  // namespace
