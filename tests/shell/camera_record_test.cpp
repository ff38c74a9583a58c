// The camera's scene-file record through the view controller: exact round trips in both
// formats, refusal of records that describe no usable camera, and the listeners told.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/CViewController.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/ExtendedWmlCamera.h"
#include "wml/Serializer.h"

using Wml::ExtendedWmlCamera;
using V = Wml::Vector3<float>;

namespace {

// Counts OnViewChanged calls; a successful restore sends one.
struct CountingListener : IViewListener {
    int count = 0;
    void OnViewChanged() override { ++count; }
};

// Comparing raw bytes is stricter than ==, since it also tells 0 from -0, so only an exact round
// trip passes.
bool SameBits(const V& a, const V& b) { return std::memcmp(&a, &b, sizeof(V)) == 0; }

// Everything the record carries, bit for bit.
void ExpectSameView(const ExtendedWmlCamera& a, const ExtendedWmlCamera& b)
{
    EXPECT_TRUE(SameBits(a.GetEye(), b.GetEye()));
    EXPECT_TRUE(SameBits(a.GetTarget(), b.GetTarget()));
    EXPECT_TRUE(SameBits(a.GetUp(), b.GetUp()));
    EXPECT_TRUE(SameBits(a.GetLeft(), b.GetLeft()));
    EXPECT_TRUE(SameBits(a.GetDirection(), b.GetDirection()));
    EXPECT_EQ(a.GetUsePerspective(), b.GetUsePerspective());
    EXPECT_EQ(a.GetFieldOfView(), b.GetFieldOfView());
    EXPECT_EQ(a.GetNear(), b.GetNear());
    EXPECT_EQ(a.GetFar(), b.GetFar());
}

// A camera moved about so that no vector is a round number.
ExtendedWmlCamera Moved()
{
    // This camera is 640 by 480 and orthographic, so its size, aspect and projection differ from
    // the 300 by 200 fixture camera.
    ExtendedWmlCamera c(640, 480);
    c.SetTargetFrame(V(0, 0, 5), V(-1, 0, 0), V(0, 1, 0), V(0, 0, 0));
    c.OrbitLateral(0.7f);
    c.OrbitVertical(-0.3f);
    c.PanLateral(0.25f);
    c.DollyZoom(1.3f);
    c.SetFrustum(41.5f, 640.0f / 480.0f, 0.05f, 250.0f);
    c.SetUsePerspective(false);
    return c;
}

class CameraRecord : public ::testing::Test {
protected:
    CameraRecord() : camera(300, 200), controller(&camera)
    {
        camera.SetTargetFrame(V(0, 0, 5), V(-1, 0, 0), V(0, 1, 0), V(0, 0, 0));
        controller.AddViewListener(&listener);
    }
    ExtendedWmlCamera camera;
    CViewController controller;
    CountingListener listener;
};

TEST_F(CameraRecord, RestoresExactlyFromEitherFormatAndKeepsTheWindowsAspect)
{
    ExtendedWmlCamera source = Moved();
    CViewController sourceController(&source);

    Wml::Serializer xml;
    Wml::SerializerRecord* record = xml.CreateRecord("ViewController");
    ASSERT_TRUE(sourceController.Write(&xml, record));
    std::string bytes;
    ASSERT_TRUE(xml.WriteToMemory(bytes));
    Wml::Serializer xmlIn;
    ASSERT_TRUE(xmlIn.ReadFromMemory(bytes.data(), bytes.size()));
    // The record is looked up by id in the serializer read back from bytes, so only what was
    // written reaches the camera.
    ASSERT_TRUE(controller.Restore(&xmlIn, xmlIn.FindRecord(record->GetID())));
    ExpectSameView(source, camera);
    EXPECT_EQ(1, listener.count);
    // The record came from a 640 by 480 camera, yet the aspect stays 300 / 200 = 1.5 and the
    // viewport keeps its size, so the window's shape wins.
    EXPECT_FLOAT_EQ(1.5f, camera.GetAspect());
    int x, y, w, h;
    camera.GetViewPort(x, y, w, h);
    EXPECT_EQ(300, w);
    EXPECT_EQ(200, h);

    // Resetting the frame first means the second comparison proves that the old format restored
    // it.
    camera.SetTargetFrame(V(0, 0, 5), V(-1, 0, 0), V(0, 1, 0), V(0, 0, 0));
    WmlDeprecated::Serializer ssn;
    WmlDeprecated::SerializerRecord* old = sourceController.WriteOld(&ssn);
    ASSERT_NE(nullptr, old);
    EXPECT_EQ(ExtendedWmlCamera::OLD_RECORD_TYPE, old->GetType());
    ASSERT_TRUE(ssn.WriteToMemory(bytes));
    WmlDeprecated::Serializer ssnIn;
    ASSERT_TRUE(ssnIn.ReadFromMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(controller.RestoreOld(ssnIn.FindRecord(old->GetID()), &ssnIn));
    ExpectSameView(source, camera);
    // Each successful restore tells the listener once, so there is one call per format.
    EXPECT_EQ(2, listener.count);
}

// Each case spoils one key of a good record: the restore fails, the camera stays and nobody is told.
TEST_F(CameraRecord, RecordsThatDescribeNoCameraAreRefused)
{
    using Edit = void (*)(Wml::SerializerRecord&);
    // "no eye", "no up" and "far as int" store the wrong value type under the key, and "far before
    // near" puts 0.01 below the near plane of 0.05 that Moved sets.
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"eye on the target", [](auto& r) { r.SetValue("Eye", V(1, 2, 3)), r.SetValue("Target", V(1, 2, 3)); }},
        {"up along the view",
         [](auto& r) { r.SetValue("Eye", V(0, 0, 5)), r.SetValue("Target", V(0, 0, 1)), r.SetValue("Up", V(0, 0, 2)); }},
        {"zero up", [](auto& r) { r.SetValue("Up", V(0, 0, 0)); }},
        {"no eye", [](auto& r) { r.SetValue("Eye", 1.0f); }},
        {"no up", [](auto& r) { r.SetValue("Up", std::vector<V>{V(0, 1, 0)}); }},
        {"perspective 2", [](auto& r) { r.SetValue("Perspective", 2); }},
        {"field of view 0", [](auto& r) { r.SetValue("FieldOfView", 0.0f); }},
        {"field of view 180", [](auto& r) { r.SetValue("FieldOfView", 180.0f); }},
        {"near 0", [](auto& r) { r.SetValue("Near", 0.0f); }},
        {"far before near", [](auto& r) { r.SetValue("Far", 0.01f); }},
        {"far as int", [](auto& r) { r.SetValue("Far", 100); }},
    };
    // Every refused restore must leave the camera equal to this copy.
    const ExtendedWmlCamera before = camera;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExtendedWmlCamera source = Moved();
        Wml::Serializer s;
        Wml::SerializerRecord* record = s.CreateRecord("ViewController");
        // The camera stores itself straight into the record, without a controller.
        ASSERT_TRUE(source.Store(&s, record));
        c.edit(*record);
        EXPECT_FALSE(controller.Restore(&s, record));
        ExpectSameView(before, camera);
    }
    // Null serializers and records are refused in both formats.
    EXPECT_FALSE(controller.Restore(nullptr, nullptr));
    EXPECT_FALSE(controller.RestoreOld(nullptr, nullptr));
    EXPECT_EQ(0, listener.count);
}

TEST_F(CameraRecord, HandEditedVectorsGiveAnOrthonormalFrame)
{
    Wml::Serializer s;
    Wml::SerializerRecord* record = s.CreateRecord("ViewController");
    ASSERT_TRUE(Moved().Store(&s, record));
    record->SetValue("Eye", V(0, 0, 10));
    record->SetValue("Target", V(0, 0, 0));
    record->SetValue("Up", V(0.3f, 2.0f, 0.5f));
    record->SetValue("Left", V(-7, 0, 0));
    // Restore rebuilds the axes: the direction is the normalized eye-to-target vector, (0, 0, -1)
    // here; up is made unit length and perpendicular to it; and left is recomputed as up ×
    // direction rather than taken from the stored (-7, 0, 0).
    ASSERT_TRUE(camera.Restore(&s, record));
    const V dir = camera.GetDirection(), up = camera.GetUp(), left = camera.GetLeft();
    EXPECT_NEAR(-1.0f, dir.Z(), 1e-6f);
    EXPECT_NEAR(1.0f, up.Length(), 1e-6f);
    EXPECT_NEAR(0.0f, up.Dot(dir), 1e-6f);
    const V expectedLeft = up.Cross(dir);
    EXPECT_NEAR(expectedLeft.X(), left.X(), 1e-6f);
    EXPECT_NEAR(expectedLeft.Y(), left.Y(), 1e-6f);
    EXPECT_NEAR(expectedLeft.Z(), left.Z(), 1e-6f);
}

}  // namespace
