/*
 * Tests CViewController against a real ExtendedWmlCamera, checking each controller call both for
 * how it moves the camera and for the listener notifications it sends. The fixture puts the eye at
 * (0,0,5), looking at the origin with up along Y, and registers one counting listener, so every
 * test starts with a count of zero. Each preset is run after a pan and a zoom, and the resulting
 * eye, up and left vectors are compared with the frame expected for that preset.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/CViewController.h"
#include "wml/ExtendedWmlCamera.h"

using Wml::ExtendedWmlCamera;
using V = Wml::Vector3<float>;

namespace {

// Listener that only counts OnViewChanged calls, so the tests can check how many notifications
// each controller call sends.
struct CountingListener : IViewListener {
    int count = 0;
    void OnViewChanged() override { ++count; }
};

void ExpectNear(const V& a, const V& b, float tol = 1e-4f)
{
    EXPECT_NEAR(a.X(), b.X(), tol);
    EXPECT_NEAR(a.Y(), b.Y(), tol);
    EXPECT_NEAR(a.Z(), b.Z(), tol);
}

class ViewControllerTest : public ::testing::Test {
protected:
    ViewControllerTest() : camera(1, 1), controller(&camera)
    {
        // Eye at (0,0,5) and target at the origin give a starting distance of 5, which the
        // expected values below build on.
        camera.SetTargetFrame(V(0, 0, 5), V(-1, 0, 0), V(0, 1, 0), V(0, 0, 0));
        controller.AddViewListener(&listener);
    }
    ExtendedWmlCamera camera;
    CViewController controller;
    CountingListener listener;
};

}  // namespace

TEST_F(ViewControllerTest, ZoomByOppositeAmountsNotifiesWithoutMoving)
{
    // The two zoom amounts cancel (0.8 + -0.8 = 0), so the eye must stay exactly at (0,0,5), yet
    // one notification is still sent.
    controller.Zoom(0.8f, -0.8f);
    EXPECT_EQ(listener.count, 1);
    ExpectNear(camera.GetEye(), V(0, 0, 5), 0.0f);
    controller.Zoom(0.5f, 0.3f);
    EXPECT_EQ(listener.count, 2);
    // The two amounts add to 0.8, so the distance shrinks from 5 to 5·exp(-DOLLY_RATE·0.8), the
    // same as a single dolly by their sum.
    EXPECT_NEAR(camera.GetTargetDistance(), 5.0f * std::exp(-ExtendedWmlCamera::DOLLY_RATE * 0.8f), 1e-4f);
}

TEST_F(ViewControllerTest, PanAndOrbitForwardToTheCamera)
{
    // Copy of the camera that receives the camera calls the controller is expected to make, for
    // comparison once both controller calls are done.
    ExtendedWmlCamera expected = camera;
    controller.Pan(0.3f, -0.2f);
    expected.PanLateral(0.3f);
    expected.PanVertical(-0.2f);
    controller.Orbit(0.4f, 0.1f);
    // Orbit passes both amounts on with their signs flipped, while Pan passes its amounts through
    // unchanged.
    expected.OrbitLateral(-0.4f);
    expected.OrbitVertical(-0.1f);
    ExpectNear(camera.GetEye(), expected.GetEye());
    ExpectNear(camera.GetUp(), expected.GetUp());
    ExpectNear(camera.GetTarget(), expected.GetTarget());
    // One notification for each controller call, Pan and Orbit.
    EXPECT_EQ(listener.count, 2);
}

// Binds one preset method of CViewController to the unit eye direction and the up vector that
// preset must produce.
struct PresetCase {
    const char* name;
    void (CViewController::*preset)();
    V eyeDirection;  // unit vector from target to eye
    V up;
};

TEST_F(ViewControllerTest, PresetsKeepPannedTargetAndDistance)
{
    const float q = 0.5f;  // cos/sin of 45 degrees squared, for the three-quarter view
    const PresetCase cases[] = {
        {"Left", &CViewController::SetLeftView, V(-1, 0, 0), V(0, 1, 0)},
        {"Right", &CViewController::SetRightView, V(1, 0, 0), V(0, 1, 0)},
        {"Top", &CViewController::SetTopView, V(0, 1, 0), V(0, 0, -1)},
        {"Bottom", &CViewController::SetBottomView, V(0, -1, 0), V(0, 0, 1)},
        {"Front", &CViewController::SetFrontView, V(0, 0, 1), V(0, 1, 0)},
        {"Back", &CViewController::SetBackView, V(0, 0, -1), V(0, 1, 0)},
        // A2 of the frame turned 45 degrees about X, then about Y.
        {"ThreeQuarter", &CViewController::SetThreeQuarterView, V(-q, std::sqrt(q), -q), V(q, std::sqrt(q), q)},
    };
    for (const PresetCase& c : cases) {
        // Reset the frame on every pass so each preset starts from the same panned and zoomed
        // camera, not from the previous preset's result.
        camera.SetTargetFrame(V(0, 0, 5), V(-1, 0, 0), V(0, 1, 0), V(0, 0, 0));
        controller.Pan(2.0f, -1.0f);
        controller.Zoom(1.0f, 0.0f);
        const V target = camera.GetTarget();
        const float distance = camera.GetTargetDistance();
        (controller.*c.preset)();
        SCOPED_TRACE(c.name);
        ExpectNear(camera.GetTarget(), target);
        EXPECT_NEAR(camera.GetTargetDistance(), distance, 1e-4f);
        // The preset only turns the camera about its target: the new eye is the saved target plus
        // the expected direction times the saved distance.
        ExpectNear(camera.GetEye(), target + c.eyeDirection * distance);
        ExpectNear(camera.GetUp(), c.up);
        // Proper frame: left = up x view direction.
        ExpectNear(camera.GetLeft(), camera.GetUp().Cross(camera.GetDirection()));
    }
}

TEST_F(ViewControllerTest, ListenersAreToldOncePerChangeAndCanLeave)
{
    CountingListener second;
    controller.AddViewListener(&second);
    // Adding the same listener twice is ignored, so one change reaches it only once.
    controller.AddViewListener(&second);
    controller.SetTopView();
    EXPECT_EQ(second.count, 1);
    controller.RemoveViewListener(&second);
    controller.NotifyViewChanged();
    EXPECT_EQ(second.count, 1);
    // The fixture's listener stays registered and saw both the preset and the explicit
    // notification.
    EXPECT_EQ(listener.count, 2);
}

TEST_F(ViewControllerTest, ListenersAreToldInTheOrderTheyWereAdded)
{
    struct Tagged : IViewListener {
        CViewController* controller = nullptr;
        std::vector<int>* told = nullptr;
        int tag = 0;
        IViewListener* removes = nullptr;
        void OnViewChanged() override
        {
            told->push_back(tag);
            if (removes) controller->RemoveViewListener(removes);
        }
    };
    std::vector<int> told;
    // Added against their address order: the order of adding decides.
    Tagged pair[2];
    for (int i = 0; i < 2; ++i) {
        pair[i].controller = &controller;
        pair[i].told = &told;
        pair[i].tag = i;
    }
    // Added in reverse of array order, so the expected order 1, 0 can only come from the order of
    // adding.
    controller.AddViewListener(&pair[1]);
    controller.AddViewListener(&pair[0]);
    controller.NotifyViewChanged();
    EXPECT_EQ(told, (std::vector<int>{1, 0}));
    // A listener removed by an earlier one during the same notification is not told.
    told.clear();
    // pair[1] is told first and removes pair[0] before pair[0]'s turn; pair[0] also stays removed
    // for any later notification.
    pair[1].removes = &pair[0];
    controller.NotifyViewChanged();
    EXPECT_EQ(told, std::vector<int>{1});
}
