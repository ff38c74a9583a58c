// Keyframe channels over a real scene: interpolation of parameters and frames, the keyframe
// commands, the value questions, and channels that follow objects by ID.
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "animation/CAnimationManager.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "dialogs/CSetFloatValueDialog.h"
#include "dialogs/modal_helper.h"
#include "platform/CommandIds.h"
#include "scene/scene_fixture.h"
#include "sceneobjects/IParameter.h"
#include "sceneobjects/ParameterList.h"

using dravvel::CAnimationManager;
using Wml::Matrix3f;
using Wml::Vector3f;

namespace {

float Radius(vrkui::SceneObject* object) { return object->GetParameterList().Find("Radius")->GetFloatValue(); }
// ASSERT_TRUE inside a void helper returns only from the helper; the calling test keeps running.
void SetRadius(vrkui::SceneObject* object, float r) { ASSERT_TRUE(object->GetParameterList().Find("Radius")->SetFloatValue(r)); }

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance, const char* what)
{
    EXPECT_LT((a - b).Length(), tolerance) << what << ": (" << a.X() << " " << a.Y() << " " << a.Z() << ") vs ("
                                           << b.X() << " " << b.Y() << " " << b.Z() << ")";
}

class Animation : public ::testing::Test {
protected:
    // The manager works on the world's scene objects; the tool manager is set before any test
    // command runs.
    Animation() : animation(world.scene.GetSceneObjectManager()) { animation.SetToolManager(&world.tools); }

    // Answers the next value dialog with the text, checking its title and range first.
    void AnswerNextValue(const QString& title, float minimum, float maximum, float preset, const QString& text)
    {
        // Registers a handler for the next modal dialog only, so the command that opens it must
        // come after this call.
        dravvel_test::OnNextModal<CSetFloatValueDialog>([=](CSetFloatValueDialog* d) {
            EXPECT_EQ(d->windowTitle(), title);
            EXPECT_TRUE(d->IsIntegerMode());
            EXPECT_EQ(d->GetMinimum(), minimum);
            EXPECT_EQ(d->GetMaximum(), maximum);
            EXPECT_EQ(d->GetCurrentValue(), preset);
            // The text is replaced whole, and Return accepts it as if typed.
            auto* edit = static_cast<QLineEdit*>(d->GetControl(1080));
            edit->setText(text);
            QTest::keyClick(edit, Qt::Key_Return);
        });
    }

    scenetest::World world;
    CAnimationManager animation;
};

}  // namespace

TEST_F(Animation, ParametersInterpolateLinearlyBetweenKeysAndHoldAfterTheLast)
{
    vrkui::SceneObject* point = world.Make(vrkui_bt::SO_Point);
    SetRadius(point, 1.0f);
    animation.SetKeyframe();  // frame 0
    ASSERT_TRUE(animation.SetCurrentFrame(10));
    SetRadius(point, 11.0f);
    animation.SetKeyframe();
    ASSERT_TRUE(animation.SetCurrentFrame(4));
    SetRadius(point, 3.0f);
    animation.SetKeyframe();  // keys 0:1, 4:3, 10:11
    EXPECT_EQ(animation.GetKeyframes(), (std::set<unsigned>{0, 4, 10}));

    // t is a fraction of the gap, not a whole number.
    const struct {
        unsigned frame;
        float radius;
    } cases[] = {{0, 1.0f}, {1, 1.5f}, {2, 2.0f}, {4, 3.0f}, {7, 7.0f}, {9, 29.0f / 3.0f}, {10, 11.0f}, {25, 11.0f}};
    for (const auto& c : cases) {
        animation.SetFrame(c.frame);
        EXPECT_NEAR(Radius(point), c.radius, 1e-5f) << "frame " << c.frame;
        EXPECT_EQ(animation.GetCurrentFrame(), c.frame);
    }
    // SetFrame(25) leaves the count at 10, the value set by SetCurrentFrame(10); moving to a frame
    // does not lengthen the animation.
    EXPECT_EQ(animation.GetFrameCount(), 10u);
}

TEST_F(Animation, FramesTurnAboutTheObjectsOwnZAxisAndKeepThePosition)
{
    struct Case {
        float angle;  // the key at frame 10: this turn about the object's own Z axis
        float halfway;
        bool eitherWay;  // a half turn may go round either way, but about Z
    } cases[] = {{float(M_PI / 2), float(M_PI / 4), false}, {float(M_PI), float(M_PI / 2), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        vrkui::SceneObject* cylinder = world.Make(vrkui_bt::SO_Cylinder);
        cylinder->Translate(Vector3f(1.0f, 2.0f, -0.5f), false);
        cylinder->Rotate(Matrix3f(Vector3f(1.0f, 0.3f, 0.0f).UnitCross(Vector3f::UNIT_Z), 0.6f));  // tilted
        const Wml::Frame3f start = cylinder->GetFrame();
        // Each case starts from fresh keys for the new cylinder, keyed at frame 0 in its tilted
        // start frame.
        animation.ResetAnimation();
        animation.SetCurrentFrame(0);
        animation.SetKeyframe();
        animation.SetCurrentFrame(10);
        cylinder->Rotate(Matrix3f(start.Z(), c.angle));
        animation.SetKeyframe();

        for (unsigned frame : {2u, 5u, 8u, 10u}) {
            animation.SetFrame(frame);
            const Wml::Frame3f now = cylinder->GetFrame();
            // halfway is the turn at frame 5, so frame f expects halfway x f / 5; with the quarter
            // turn, frame 2 expects (pi/4) x 2/5 = pi/10.
            const float a = c.halfway * float(frame) / 5.0f;
            ExpectNear(now.Z(), start.Z(), 1e-5f, "Z axis");
            const Vector3f turned = start.X() * std::cos(a) + start.Y() * std::sin(a);
            const Vector3f back = start.X() * std::cos(a) - start.Y() * std::sin(a);
            // For the half turn, a rotation the other way about Z is accepted when X matches that
            // direction; the quarter turn must go the positive way.
            ExpectNear(now.X(), c.eitherWay && (now.X() - back).Length() < 1e-4f ? back : turned, 1e-5f, "X axis");
            ExpectNear(now.Origin(), start.Origin(), 1e-6f, "origin");
        }
        animation.SetFrame(0);
        ExpectNear(cylinder->GetFrame().X(), start.X(), 1e-5f, "X back at frame 0");
        world.scene.RemoveSelected();
    }
}

TEST_F(Animation, AFrameWithNothingToChangeTouchesNothing)
{
    vrkui::SceneObject* point = world.Make(vrkui_bt::SO_Point);
    vrkui::SceneObject* cylinder = world.Make(vrkui_bt::SO_Cylinder);
    cylinder->Rotate(Matrix3f(Vector3f::UNIT_X, 0.4f));
    animation.SetKeyframe();
    animation.SetCurrentFrame(6);
    SetRadius(point, 2.5f);
    cylinder->Rotate(Matrix3f(Vector3f::UNIT_Z, 1.0f));
    animation.SetKeyframe();

    animation.SetFrame(3);
    // Calls are cleared after the first move to frame 3, so repeating the same frame must report
    // no change at all.
    world.recorder.calls.clear();
    animation.SetFrame(3);
    animation.SetFrame(3);
    EXPECT_TRUE(world.recorder.calls.empty()) << world.recorder.calls.front();
    // A frame that changes them reports it.
    animation.SetFrame(4);
    EXPECT_FALSE(world.recorder.calls.empty());
}

TEST_F(Animation, ClearKeyframeKeepsTheFrameZeroKeysAndResetKeepsTheKeyframeNumbers)
{
    vrkui::SceneObject* point = world.Make(vrkui_bt::SO_Point);
    SetRadius(point, 1.0f);
    animation.SetKeyframe();
    animation.SetCurrentFrame(10);
    SetRadius(point, 4.0f);
    animation.SetKeyframe();

    std::map<unsigned, float> keys;
    animation.SetCurrentFrame(0);
    // Clearing at frame 0 takes 0 out of the keyframe numbers but keeps each channel's frame-0
    // value as its base.
    animation.ClearKeyframe();
    ASSERT_TRUE(animation.GetParameterKeys(point->GetID(), "Radius", keys));
    EXPECT_EQ(keys, (std::map<unsigned, float>{{0, 1.0f}, {10, 4.0f}}));
    EXPECT_EQ(animation.GetKeyframes(), std::set<unsigned>{10});

    animation.SetCurrentFrame(10);
    // Clearing at frame 10 removes that key from the channel and leaves only the frame-0 base.
    animation.ClearKeyframe();
    ASSERT_TRUE(animation.GetParameterKeys(point->GetID(), "Radius", keys));
    EXPECT_EQ(keys, (std::map<unsigned, float>{{0, 1.0f}}));
    EXPECT_TRUE(animation.GetKeyframes().empty());

    // Reset: one key at frame 0 with the current value; the keyframe numbers stay, so the
    // length still cannot go below the last one.
    animation.SetCurrentFrame(20);
    SetRadius(point, 2.0f);
    animation.SetKeyframe();
    animation.ResetAnimation();
    ASSERT_TRUE(animation.GetParameterKeys(point->GetID(), "Radius", keys));
    EXPECT_EQ(keys, (std::map<unsigned, float>{{0, 2.0f}}));
    // The smallest length is the last keyframe number plus 1: 20 + 1 = 21, even though reset left
    // only the frame-0 key.
    EXPECT_EQ(animation.GetMinimumLength(), 21u);
    EXPECT_FALSE(animation.SetLength(20));
    EXPECT_TRUE(animation.SetLength(21));
    // Lengths and current frames above kMaximumFrame are refused.
    EXPECT_FALSE(animation.SetLength(CAnimationManager::kMaximumFrame + 1));
    EXPECT_FALSE(animation.SetCurrentFrame(CAnimationManager::kMaximumFrame + 1));
}

TEST_F(Animation, ChannelsFollowObjectIdsNotAddresses)
{
    vrkui::SceneObject* first = world.Make(vrkui_bt::SO_Point);
    SetRadius(first, 1.0f);
    animation.SetKeyframe();
    animation.SetCurrentFrame(10);
    SetRadius(first, 5.0f);
    animation.SetKeyframe();
    const unsigned firstId = first->GetID();
    // The manager is not told of the deletion; its channels are dropped when the next operation
    // runs.
    world.scene.RemoveSelected();  // deleted: its channels go at the next operation

    // A later object (whatever its address) starts from its own state at the next operation.
    vrkui::SceneObject* second = world.Make(vrkui_bt::SO_Point);
    SetRadius(second, 2.0f);
    // SetFrame is the next operation. The new point has no channel yet, so it gets a frame-0 key
    // with its own radius 2.0 and keeps that radius at frame 5.
    animation.SetFrame(5);
    EXPECT_FLOAT_EQ(Radius(second), 2.0f);
    std::map<unsigned, float> keys;
    EXPECT_FALSE(animation.GetParameterKeys(firstId, "Radius", keys));
    ASSERT_TRUE(animation.GetParameterKeys(second->GetID(), "Radius", keys));
    EXPECT_EQ(keys, (std::map<unsigned, float>{{0, 2.0f}}));
    std::map<unsigned, Wml::Frame3f> frames;
    EXPECT_TRUE(animation.GetFrameKeys(second->GetID(), frames));
    EXPECT_EQ(frames.size(), 1u);
}

TEST_F(Animation, CommandsAskForWholeNumbersInTheirRanges)
{
    dravvel::CommandUIState state;
    // Every command ID from SET_LENGTH through CLEAR_KEYFRAME is handled here; PLAY is not handled
    // by this manager.
    for (unsigned id = ID_ANIMATION_SET_LENGTH; id <= ID_ANIMATION_CLEAR_KEYFRAME; ++id)
        EXPECT_TRUE(animation.OnUpdateCommandUI(id, state)) << id;
    EXPECT_FALSE(animation.OnUpdateCommandUI(ID_ANIMATION_PLAY, state));

    // The current-frame question allows 0 to 65536, preset to the current frame, 0.
    AnswerNextValue("Set Current Frame", 0.0f, 65536.0f, 0.0f, "12");
    EXPECT_TRUE(animation.OnCommand(ID_ANIMATION_SET_CURRENT_FRAME));
    EXPECT_EQ(animation.GetCurrentFrame(), 12u);
    EXPECT_EQ(animation.GetFrameCount(), 12u);  // raised to the frame
    EXPECT_TRUE(animation.OnCommand(ID_ANIMATION_SET_KEYFRAME));
    EXPECT_TRUE(animation.OnCommand(ID_ANIMATION_RESET));

    // The smallest length is the last keyframe plus 1, also after a reset; below it is refused.
    QString refusal;
    // Reset kept keyframe 12, so the minimum length is 13. The answer "5" raises a message box,
    // whose handler must be registered before Return; the dialog is then rejected, so the length
    // stays 12.
    dravvel_test::OnNextModal<CSetFloatValueDialog>([&refusal](CSetFloatValueDialog* d) {
        EXPECT_EQ(d->GetMinimum(), 13.0f);
        auto* edit = static_cast<QLineEdit*>(d->GetControl(1080));
        edit->setText("5");
        dravvel_test::OnNextModal<QMessageBox>([&refusal](QMessageBox* box) {
            refusal = box->text();
            box->accept();
        });
        QTest::keyClick(edit, Qt::Key_Return);
        d->reject();
    });
    EXPECT_TRUE(animation.OnCommand(ID_ANIMATION_SET_LENGTH));
    EXPECT_EQ(refusal, "Value 5 is out of range");
    EXPECT_EQ(animation.GetFrameCount(), 12u);

    // The preset is the current length, 12; 40 lies inside 13..65536 and is accepted.
    AnswerNextValue("Set Max Frame", 13.0f, 65536.0f, 12.0f, "40");
    EXPECT_TRUE(animation.OnCommand(ID_ANIMATION_SET_LENGTH));
    EXPECT_EQ(animation.GetFrameCount(), 40u);

    // The current frame is still 12, so this clears the only keyframe number.
    EXPECT_TRUE(animation.OnCommand(ID_ANIMATION_CLEAR_KEYFRAME));
    EXPECT_TRUE(animation.GetKeyframes().empty());
}
