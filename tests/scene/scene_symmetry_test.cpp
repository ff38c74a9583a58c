// Live symmetry through the scene manager: "Mirror Selection X/Y/Z" wrap shapes in a mirror node
// through the world origin, "Remove Mirror" unwraps it, and symmetric sketching puts new
// shapes under the root's mirror node.
#include <gtest/gtest.h>

#include <algorithm>

#include "blobtreeobjects/OperatorSceneObjects.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "platform/CommandIds.h"
#include "scene/scene_fixture.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkimplicit/FieldMath.h"
#include "vrkimplicit/MirrorOperator.h"

using vrkui_bt::BlobTreeNodeSceneObject;
using vrkui_bt::MirrorSceneObject;
using Wml::Vector3f;

namespace {

// RootValue asks the root blob-tree node, not a single object, so every check below sees the
// combined field of all shapes and operators in the scene.
float RootValue(scenetest::World& world, const Vector3f& p) { return world.scene.GetRootNode()->Value(p.X(), p.Y(), p.Z()); }

}  // namespace

// Each axis command is run in a fresh World, so a mirror made by one case cannot leak into the
// next.
TEST(SceneSymmetry, MirrorSelectionWrapsTheShapeInPlaceWithAPlaneThroughTheOrigin)
{
    // Each case pairs a command with the plane normal its mirror must end up with, and the
    // reflection check further down uses that normal.
    const struct {
        unsigned command;
        Vector3f normal;
    } cases[] = {{ID_SHAPES_MIRROR_SELECTION_X, {1, 0, 0}},
                 {ID_SHAPES_MIRROR_SELECTION_Y, {0, 1, 0}},
                 {ID_SHAPES_MIRROR_SELECTION_Z, {0, 0, 1}}};
    for (const auto& c : cases) {
        scenetest::World world;
        // With three shapes the point is the middle child, so the test can see the mirror take its
        // index 1 rather than being appended at the end.
        BlobTreeNodeSceneObject* first = world.Make(vrkui_bt::SO_Cylinder);
        BlobTreeNodeSceneObject* point = world.Make(vrkui_bt::SO_Point);
        world.Make(vrkui_bt::SO_Cylinder);
        world.scene.SelectOnly(point);
        // The point is moved off every axis to (0.9, 1.1, 1.3), so its reflection across any of
        // the three planes lands somewhere else.
        point->Translate(Vector3f(0.9f, 1.1f, 1.3f), false);
        // p lies near the moved point, where the field is large, so any change the wrap causes
        // shows up in the value.
        const Vector3f p(0.7f, 0.9f, 1.0f);
        const float before = RootValue(world, p);
        // Clearing the recorder first leaves only this command's notifications, which must come in
        // order: scene, tree, then selection.
        world.recorder.calls.clear();
        ASSERT_TRUE(world.scene.OnCommand(c.command));
        EXPECT_EQ(world.recorder.calls, (std::vector<std::string>{"Scene", "Tree", "Selection"}));

        auto* mirror = dynamic_cast<MirrorSceneObject*>(world.Root()->GetChildren()[1]);
        ASSERT_NE(mirror, nullptr);
        EXPECT_EQ(world.Root()->GetChildren().front(), first);  // in the point's place
        EXPECT_EQ(mirror->GetChildren(), (std::vector<vrkui::SceneObject*>{point}));
        EXPECT_EQ(world.scene.GetSelection(), (std::vector<vrkui::SceneObject*>{mirror}));
        EXPECT_TRUE(scenetest::TreesAgree(world.Root()));
        // The plane is a frame whose Z axis is the mirror normal and whose origin must be the
        // world origin, whatever the point's position.
        const Wml::Frame3f plane = mirror->GetMirrorNode()->GetMirror()->GetPlane();
        EXPECT_LT((plane.Z() - c.normal).Length(), 1e-6f);
        EXPECT_EQ(plane.Origin(), Vector3f::ZERO);
        // The shape stays (up to the mirror node's cache); the field is symmetric.
        EXPECT_NEAR(RootValue(world, p), before, 0.01f);
        // The reflection across the plane is p - 2(p·n)n; for the X case p = (0.7, 0.9, 1.0) gives
        // (-0.7, 0.9, 1.0), and the two field values must match exactly.
        const Vector3f reflected = p - c.normal * (2.0f * p.Dot(c.normal));
        EXPECT_EQ(RootValue(world, reflected), RootValue(world, p));

        // Remove Mirror: the point back in its place, unmoved; the reflection gone.
        world.recorder.calls.clear();
        ASSERT_TRUE(world.scene.OnCommand(ID_SHAPES_REMOVE_MIRROR));
        // After unwrapping, the point is back at index 1, and a count of 3 shows no leftover
        // mirror node.
        EXPECT_EQ(world.Root()->GetChildren()[1], point);
        EXPECT_EQ(world.Root()->GetChildren().size(), 3u);
        EXPECT_EQ(world.scene.GetSelection(), (std::vector<vrkui::SceneObject*>{point}));
        EXPECT_TRUE(scenetest::TreesAgree(world.Root()));
        // No mirror cache remains here, so the field must return to its old value within 1e-5
        // rather than 0.01.
        EXPECT_NEAR(RootValue(world, p), before, 1e-5f);
        // Without the reflection, the far side's value falls well below half of the value near the
        // point.
        EXPECT_LT(RootValue(world, reflected), 0.5f * before);
        EXPECT_FALSE(world.scene.RemoveMirror());  // a point is no mirror node
    }
}

// With nothing selected the root's children go under one min/max union in the mirror node: the
// new field is the mirror's union (smooth or sharp) of the old field at p and at p's reflection,
// so separate shapes stay separate; "Remove Mirror" gives the old field back.
TEST(SceneSymmetry, WithNothingSelectedTheRootsChildrenAreWrappedAsTheRootCombinedThem)
{
    // The cache manager is global, so the old setting is saved here and restored after the loop.
    vrkbt::FieldCacheManager& caches = vrkbt::FieldCacheManager::Get();
    const bool caching = caches.IsCachingEnabled();
    caches.EnableCaching(false);  // exact fields, no cache interpolation
    // Both blend modes are checked, and each gets its own World.
    for (const bool sharp : {false, true}) {
        SCOPED_TRACE(sharp ? "sharp" : "smooth");
        scenetest::World world;
        // On an empty scene, mirroring returns null and builds nothing.
        EXPECT_EQ(world.scene.MirrorSelection(0), nullptr);  // an empty scene
        BlobTreeNodeSceneObject* a = world.Make(vrkui_bt::SO_Point);
        a->Translate(Vector3f(0.55f, 0.1f, 0.0f), false);
        BlobTreeNodeSceneObject* b = world.Make(vrkui_bt::SO_Point);
        b->Translate(Vector3f(1.3f, -0.15f, 0.05f), false);
        // An axis argument of 3 is refused even with shapes present.
        EXPECT_EQ(world.scene.MirrorSelection(3), nullptr);
        // The grid runs x from -2 to 2 in steps of 0.5, symmetric about x = 0. For example, i = 1
        // gives -1.5, whose reflection 1.5 is i = 7, and both are exact in float.
        std::vector<Vector3f> samples;
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 5; ++j) samples.push_back(Vector3f(-2.0f + 0.5f * i, -0.4f + 0.2f * j, 0.03f * j));
        std::vector<float> before;
        // The field is sampled before any mirror exists; these values are what the expected
        // mirrored field is built from.
        for (const Vector3f& p : samples) before.push_back(RootValue(world, p));

        // With nothing selected, the mirror command takes all of the root's children.
        world.scene.OnCommand(ID_EDIT_CLEAR_SELECTION);
        ASSERT_TRUE(world.scene.OnCommand(ID_SHAPES_MIRROR_SELECTION_X));
        auto* mirror = dynamic_cast<MirrorSceneObject*>(world.scene.GetSelection().front());
        ASSERT_NE(mirror, nullptr);
        vrkbt::MirrorNode* node = mirror->GetMirrorNode();
        mirror->EditNode([&] { node->SetSharp(sharp); });
        // The blend power is read after the sharp switch and is used below to build the smooth
        // expectation.
        const float power = node->GetBlendPower();

        // old finds a sample by exact equality, which works because the reflections are built by
        // negating x, an exact float operation.
        const auto old = [&](const Vector3f& p) {
            return before[std::size_t(std::find(samples.begin(), samples.end(), p) - samples.begin())];
        };
        for (const Vector3f& p : samples) {
            const Vector3f reflected(-p.X(), p.Y(), p.Z());
            if (std::find(samples.begin(), samples.end(), reflected) == samples.end()) continue;
            // In sharp mode, the mirrored field is the larger of the old field at p and at its
            // reflection.
            float expected = std::max(old(p), old(reflected));
            if (!sharp) {
                // In smooth mode, the two values are combined by a Ricci sum with the node's own
                // power.
                vrkimplicit::fieldmath::RicciSum sum;
                sum.Add(old(p), power);
                sum.Add(old(reflected), power);
                expected = sum.Result(power);
            }
            EXPECT_NEAR(RootValue(world, p), expected, 1e-6f) << p.X() << " " << p.Y() << " " << p.Z();
        }

        EXPECT_EQ(world.Root()->GetChildren(), (std::vector<vrkui::SceneObject*>{mirror}));
        ASSERT_EQ(mirror->GetChildren().size(), 1u);
        auto* group = dynamic_cast<BlobTreeNodeSceneObject*>(mirror->GetChildren().front());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetNode()->GetType(), vrkbt::BlobTreeNode::MinMaxUnion);
        // a and b keep their order inside the min/max union that sits under the mirror.
        EXPECT_EQ(group->GetChildren(), (std::vector<vrkui::SceneObject*>{a, b}));
        EXPECT_TRUE(scenetest::TreesAgree(world.Root()));

        // Unwrapping leaves the union group as the root's only child, and the fields must match
        // the old ones to 1e-6.
        ASSERT_TRUE(world.scene.RemoveMirror());
        EXPECT_EQ(world.Root()->GetChildren(), (std::vector<vrkui::SceneObject*>{group}));
        for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(RootValue(world, samples[i]), before[i], 1e-6f);
    }
    // The caller's caching setting is put back for later tests.
    caches.EnableCaching(caching);
}

TEST(SceneSymmetry, SymmetricSketchingPutsNewShapesUnderTheRootsMirrorNode)
{
    scenetest::World world;
    dravvel::CommandUIState state;
    ASSERT_TRUE(world.scene.OnUpdateCommandUI(ID_SHAPES_SYMMETRIC_SKETCHING, state));
    // Symmetric sketching starts off.
    EXPECT_FALSE(state.checked);
    world.Make(vrkui_bt::SO_Point)->Translate(Vector3f(1.5f, 0, 0), false);
    // Later sweeps are compared against this mirror object as their parent.
    BlobTreeNodeSceneObject* mirror = world.scene.MirrorSelection(0);
    ASSERT_NE(mirror, nullptr);
    // off lies at x = 1.2, on one side of the X plane, while across is centred on the plane at x =
    // 0.
    Wml::Frame3f off(Vector3f(1.2f, 0.5f, 0.0f));
    Wml::Frame3f across(Vector3f(0.0f, -0.5f, 0.0f));

    // Off: beside the mirror node, as before.
    BlobTreeNodeSceneObject* plain = world.scene.CreateSweep(scenetest::NewSquareTemplate(), off, false, 0.3f, 0.5f);
    ASSERT_NE(plain, nullptr);
    // With sketching off, a new sweep goes beside the mirror as a root child.
    EXPECT_EQ(plain->GetParent(), world.Root());

    ASSERT_TRUE(world.scene.OnCommand(ID_SHAPES_SYMMETRIC_SKETCHING));
    world.scene.OnUpdateCommandUI(ID_SHAPES_SYMMETRIC_SKETCHING, state);
    EXPECT_TRUE(state.checked);
    BlobTreeNodeSceneObject* mirrored = world.scene.CreateSweep(scenetest::NewSquareTemplate(), off, false, 0.3f, 0.5f);
    ASSERT_NE(mirrored, nullptr);
    // With sketching on, a sweep made at the same frame goes under the mirror.
    EXPECT_EQ(mirrored->GetParent(), mirror);
    // The reflected position (-1.2, 0.5, 0) is already inside the surface, with no further
    // command.
    EXPECT_GT(RootValue(world, Vector3f(-1.2f, 0.5f, 0.0f)), 0.5f);  // its image at once
    // A shape across the plane is made once.
    BlobTreeNodeSceneObject* once = world.scene.CreateSweep(scenetest::NewSquareTemplate(), across, false, 0.3f, 0.5f);
    ASSERT_NE(once, nullptr);
    // A sweep centred on the plane goes under the root, not the mirror, so it is not doubled.
    EXPECT_EQ(once->GetParent(), world.Root());
    EXPECT_TRUE(scenetest::TreesAgree(world.Root()));
}
