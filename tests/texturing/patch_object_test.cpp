// The surface patch objects alone: handles, moves, resizing, mirroring, the line's control
// points, the size limit of the display list and what a record holds.
#include <gtest/gtest.h>

#include "debuglog/DebugLog.h"
#include "texturing/SurfacePatchSceneObject.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"
#include "wml/Serializer.h"

namespace {

using vrkui_tex::SurfaceLineSceneObject;
using vrkui_tex::SurfacePatchSceneObject;

// Counts each controller callback and records which objects reported their own destruction.
struct CountingController : vrkui_tex::ISurfacePatchController {
    void PatchChanged(SurfacePatchSceneObject*) override { ++changed; }
    void UpdatePatch(SurfacePatchSceneObject*) override { ++updated; }
    void PatchDestroyed(SurfacePatchSceneObject* patch) override { destroyed.push_back(patch); }
    int changed = 0;
    int updated = 0;
    std::vector<SurfacePatchSceneObject*> destroyed;
};

TEST(SurfacePatchObject, NewPatchHasANineHandleGridItsDeformerOffAndSavesNoHandles)
{
    CountingController controller;
    SurfacePatchSceneObject patch(nullptr, &controller);
    ASSERT_EQ(patch.GetDeformer().GetNumHandles(), 9u);
    for (unsigned i = 0; i < 9; ++i) {
        // Handles run row by row from (0, 0) in steps of 0.5; for example i = 5 gives (1.0, 0.5).
        EXPECT_EQ(patch.GetDeformer().GetInitialHandle(i), Wml::Vector2f(0.5f * float(i % 3), 0.5f * float(i / 3))) << i;
    }
    EXPECT_FALSE(patch.IsDeformerEnabled());
    EXPECT_EQ(patch.GetPatchType(), 0);
    EXPECT_EQ(std::string(patch.GetTypeName()), "SurfaceDecal");
    Wml::Serializer serializer;
    Wml::SerializerRecord* record = serializer.CreateRecord(patch.GetTypeName());
    ASSERT_TRUE(patch.Store(&serializer, record));
    int enabled = -1;
    EXPECT_TRUE(record->GetValue("DeformerEnabled", enabled, -1));
    EXPECT_EQ(enabled, 0);
    // With the deformer off and type 0, none of these keys is written, while radius, frame and
    // texture id are.
    for (const char* key : {"HandleCount", "HandleInitial", "HandleDeformed", "PatchType"})
        EXPECT_FALSE(record->HasValue(key)) << key;
    EXPECT_TRUE(record->HasValue("PatchRadius") && record->HasValue("PatchFrame") && record->HasValue("TextureID"));
}

TEST(SurfacePatchObject, OnlyAbsoluteTranslationsMoveThePatch)
{
    CountingController controller;
    SurfacePatchSceneObject patch(nullptr, &controller);
    // The relative form (true) is ignored: the origin stays put and the controller hears nothing.
    patch.Translate(Wml::Vector3f(1.0f, 2.0f, 3.0f), true);
    EXPECT_EQ(patch.GetFrame().Origin(), Wml::Vector3f::ZERO);
    EXPECT_EQ(controller.changed, 0);
    // Made current first, so the stale flag below can only come from the absolute move.
    patch.BringUpToDate();
    patch.Translate(Wml::Vector3f(1.0f, 2.0f, 3.0f), false);
    EXPECT_EQ(patch.GetFrame().Origin(), Wml::Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(controller.changed, 1);
    EXPECT_FALSE(patch.IsUpToDate());
    // The surface tools apply, but not plain Translation3D.
    EXPECT_TRUE(patch.SupportsTool("SurfacePatchTransform") && patch.SupportsTool("SurfacePatchDeform") &&
                patch.SupportsTool("SurfaceTranslation3D"));
    EXPECT_FALSE(patch.SupportsTool("Translation3D"));
}

TEST(SurfacePatchObject, ResizingStopsAtTheMinimumAndMirroringNegatesOneAxis)
{
    // No controller is given; resizing and mirroring work without one.
    SurfacePatchSceneObject patch(nullptr, nullptr);
    patch.SetRadius(0.2f);
    // Resize adds to the radius and clamps at the minimum: 0.2 - 1 is clamped to 0.05, then 0.05 +
    // 0.25 = 0.3.
    patch.Resize(-1.0f);
    EXPECT_FLOAT_EQ(patch.GetRadius(), 0.05f);
    patch.Resize(0.25f);
    EXPECT_FLOAT_EQ(patch.GetRadius(), 0.3f);
    const Wml::Frame3f before = patch.GetFrame();
    // Each Mirror negates only the named axis, leaving the other.
    patch.Mirror(0);
    EXPECT_EQ(patch.GetFrame().Axis(0), -before.Axis(0));
    EXPECT_EQ(patch.GetFrame().Axis(1), before.Axis(1));
    patch.Mirror(1);
    EXPECT_EQ(patch.GetFrame().Axis(1), -before.Axis(1));
}

TEST(SurfacePatchObject, LargeMeshesAreDrawnWithoutAList)
{
    // The two counts straddle the size limit; only 5000 vertices log the warning, and neither case
    // leaves a valid display list.
    for (unsigned vertices : {4999u, 5000u}) {
        CountingController controller;
        SurfacePatchSceneObject patch(nullptr, &controller);
        vrkimplicit::TriangleMesh& mesh = patch.GetPatch().GetMesh();
        // Vertices only, no triangles; only the vertex count matters here.
        for (unsigned i = 0; i < vertices; ++i) mesh.AppendVertex(Wml::Vector3f(float(i), 0, 0), Wml::Vector3f::UNIT_Z);
        // Collects log text while it is alive, so each pass sees only its own messages.
        dravvel::DebugLogCapture log;
        patch.BringUpToDate();
        // A single BringUpToDate asks the controller for one update.
        EXPECT_EQ(controller.updated, 1);
        EXPECT_TRUE(patch.IsUpToDate());
        EXPECT_EQ(log.Text().find("DAMN THAT IS A HUGE PATCH!") != std::string::npos, vertices == 5000u) << vertices;
        EXPECT_FALSE(patch.IsDisplayListValid());
    }
}

TEST(SurfacePatchObject, DyingPatchTellsItsController)
{
    CountingController controller;
    // Made on the heap so it can be deleted before the check; only the recorded address is
    // compared afterwards.
    auto* patch = new SurfacePatchSceneObject(nullptr, &controller);
    delete patch;
    EXPECT_EQ(controller.destroyed, std::vector<SurfacePatchSceneObject*>{patch});
}

TEST(SurfaceLineObject, ControlPointsWidthAndTheUnsupportedSetter)
{
    CountingController controller;
    SurfaceLineSceneObject line(nullptr, &controller);
    EXPECT_EQ(std::string(line.GetTypeName()), "SurfaceVectorLine");
    EXPECT_TRUE(line.SupportsTool("SurfaceVectorEditing"));
    EXPECT_FALSE(line.SupportsTool("SurfacePatchTransform"));
    // A new line starts with two control points; index 2 is past the end.
    EXPECT_EQ(line.GetControlPointCount(), 2);
    line.BringUpToDate();
    // With false the object stays current, and moving point 0 also moves the frame origin there.
    line.SetControlPoint(0, Wml::Vector3f(1.0f, 0.0f, 0.0f), false);
    EXPECT_TRUE(line.IsUpToDate());
    EXPECT_EQ(line.GetFrame().Origin(), Wml::Vector3f(1.0f, 0.0f, 0.0f));
    // With true the object is marked stale.
    line.SetControlPoint(1, Wml::Vector3f(2.0f, 0.0f, 0.0f), true);
    EXPECT_FALSE(line.IsUpToDate());
    Wml::Vector3f end;
    ASSERT_TRUE(line.GetControlPoint(1, end));
    EXPECT_EQ(end, Wml::Vector3f(2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(line.GetControlPoint(2, end));

    // The two-argument form is logged and changes nothing.
    dravvel::DebugLogCapture log;
    line.SetControlPoint(1, Wml::Vector3f(9.0f, 9.0f, 9.0f));
    EXPECT_FALSE(log.Text().empty());
    line.GetControlPoint(1, end);
    EXPECT_EQ(end, Wml::Vector3f(2.0f, 0.0f, 0.0f));

    vrkui::IParameter* width = line.GetParameterList().Find("Width");
    ASSERT_NE(width, nullptr);
    EXPECT_FLOAT_EQ(width->GetFloatValue(), 1.0f);
    // Widths of 0.001 and 20000 are out of range and rejected; 4 is accepted and read back.
    EXPECT_FALSE(width->SetFloatValue(0.001f));
    EXPECT_FALSE(width->SetFloatValue(20000.0f));
    EXPECT_TRUE(width->SetFloatValue(4.0f));
    EXPECT_FLOAT_EQ(line.GetWidth(), 4.0f);
}

}  // namespace
