/*
 * Tests the scene's undo history without a window: a Scene fixture builds shapes, a blend, a sweep
 * and a textured patch through the scene and texture managers and commits that as history. Each
 * test edits, calls CommitHistory to close a step, and checks step, redo and kept counts, or
 * compares a Look taken before and after undo and redo. Other tests follow object identity, the
 * ties of patches to their texture manager, regions reported to root listeners, animation
 * channels, step and memory caps and the saved flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "animation/CAnimationManager.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "blobtreeobjects/ThreadSafeScalarField.h"
#include "history/SceneHistory.h"
#include "platform/CommandIds.h"
#include "scene/scene_fixture.h"
#include "scenefiles/CSaveLoadManager.h"
#include "scenefiles/SceneManagerFileScene.h"
#include "sceneobjects/IParameter.h"
#include "support/gui_test_env.h"
#include "hud/HUDIconDirectory.h"
#include "texturing/CTextureManager.h"
#include "texturing/square_computation.h"
#include "tools/Tool3DManager.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkblobtree/RootNode.h"

namespace {

using scenetest::World;
using vrkui::SceneObject;
using vrkui_bt::BlobTreeNodeSceneObject;
using vrkui_tex::SurfacePatchSceneObject;

// What an undo must bring back exactly: the saved bytes, the uncached field at 200 points, the
// selection, and the texture manager's patches (ID, type and texture of each, in list order).
struct Look {
    // The bytes from Save; operator!= sees only these and patches, while ExpectSame also compares
    // values and selection.
    std::string save;
    std::vector<float> values;
    std::vector<unsigned int> selection;
    std::vector<std::vector<int>> patches;
    // Used to prove an edit changed something; values and selection are left out, so a change seen
    // only there does not count as one.
    bool operator!=(const Look& o) const { return save != o.save || patches != o.patches; }
};

// Writes the world's scene to memory through a SceneManagerFileScene wrapper, the same kind of
// wrapper the Open edit reads into; a failed write fails the test and returns whatever bytes were
// written.
std::string Save(World& w)
{
    dravvel::SceneManagerFileScene files(w.scene);
    dravvel::CSaveLoadManager writer;
    writer.SetScene(&files);
    std::string bytes;
    EXPECT_TRUE(writer.WriteToMemory(bytes));
    return bytes;
}

// Declared ahead so Look-taking code can name Scene before it is defined below with the edits that
// use it.
struct Scene;
Look LookAt(Scene& s);

Look LookAtWorld(World& w)
{
    Look look;
    look.save = Save(w);
    vrkbt::FieldCacheManager& caches = vrkbt::FieldCacheManager::Get();
    // Caching is switched off while sampling so each value is computed afresh, then set back to
    // what it was.
    const bool caching = caches.IsCachingEnabled();
    caches.EnableCaching(false);
    // i%7, (i/7)%6 and i/42 lay the points on a 7 x 6 x 5 grid over [-1.5, 1.5] in each axis; i =
    // 199 gives (3, 4, 4), the point (0, 0.9, 1.5). The last 10 of the 210 cells are never
    // sampled.
    for (int i = 0; i < 200; ++i) {
        const float x = -1.5f + 3.0f * float(i % 7) / 6.0f, y = -1.5f + 3.0f * float((i / 7) % 6) / 5.0f,
                    z = -1.5f + 3.0f * float(i / 42) / 4.0f;
        look.values.push_back(w.scene.GetRootField()->Value(x, y, z));
    }
    caches.EnableCaching(caching);
    for (SceneObject* object : w.scene.GetSelection()) look.selection.push_back(object->GetID());
    return look;
}

void ExpectSame(const Look& a, const Look& b, const std::string& what)
{
    EXPECT_EQ(a.save, b.save) << what;
    EXPECT_EQ(a.patches, b.patches) << what;
    // Sizes are asserted first so memcmp reads only as many floats as both vectors hold.
    ASSERT_EQ(a.values.size(), b.values.size());
    // memcmp compares the floats bit for bit: it tells -0 from 0 and accepts identical NaNs, which
    // == would not.
    EXPECT_EQ(0, std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float))) << what;
    EXPECT_EQ(a.selection, b.selection) << what;
}

// Drags the translation tool's X sphere a few steps.
void DragXHandle(World& w, int steps)
{
    // Projects the tool's X handle, 75 units along local X, to a pixel with fixed offsets, presses
    // there, moves 10 pixels right per step and releases at the last spot; steps = 3 ends 30
    // pixels right of the press.
    vrkui::ToolSpace space;
    ASSERT_TRUE(space.Compute(w.camera, w.tools.GetActiveTool()->GetFrame().Origin()));
    const Wml::Vector3f p = space.position + space.orientation * Wml::Vector3f(75, 0, 0);
    const int x = int(std::lround(p.X() * space.depth / -p.Z() + 320.0f));
    const int y = int(std::lround(p.Y() * space.depth / -p.Z() + 240.0f - 1.0f));
    // A press the tool does not capture fails the test at once, since the moves that follow would
    // then drag nothing.
    ASSERT_EQ(w.tools.OnInputEvent({0, x, y, true, false}), vrkui::INPUT_CAPTURE);
    for (int i = 1; i <= steps; ++i) w.tools.OnInputEvent({0, x + 10 * i, y, true, true});
    w.tools.OnInputEvent({0, x + 10 * steps, y, false, true});
}

bool SetParameter(SceneObject* object, const char* name, const std::string& value)
{
    vrkui::IParameter* parameter = object->GetParameterList().Find(name);
    // False when the object has no parameter by that name or the parameter rejects the string.
    return parameter && parameter->SetValueFromString(value);
}

// A small scene: a point, a cylinder, a sweep and a blend of two points, each made through the
// scene manager, and a surface patch on the point's front made by the view's texture manager;
// its construction is history.
struct Scene {
    World w;
    std::unique_ptr<dravvel::CTextureManager> textures;
    BlobTreeNodeSceneObject *point = nullptr, *cylinder = nullptr, *sweep = nullptr, *blend = nullptr;
    SurfacePatchSceneObject* patch = nullptr;

    // A patch where the camera sees the surface at the world point's pixel.
    SurfacePatchSceneObject* MakePatch(const Wml::Vector3f& at)
    {
        // The patch is made at the picked surface point with UNIT_X as its direction and 0.25 as
        // its size.
        Wml::Vector3f hit;
        EXPECT_TRUE(textures->PickSurface(w.PixelOf(at), hit));
        return textures->CreatePatch(hit, Wml::Vector3f::UNIT_X, 0.25f, nullptr);
    }

    Scene()
    {
        // The texture manager gets its patch computation, field, camera and a checkerboard before
        // any shape is made.
        vrkui::SetHUDIconDirectory((dravvel_test::SourceDir() + "/icons").toStdString());
        textures = std::make_unique<dravvel::CTextureManager>(&w.scene, nullptr);
        textures->SetPatchComputation(std::make_unique<texturingtest::SquareComputation>());
        textures->SetScalarField(w.scene.GetRootField());
        textures->SetCamera(&w.camera);
        textures->MakeCheckerboard(64, 8);
        point = w.Make(vrkui_bt::SO_Point);
        point->Translate({-0.6f, 0.0f, 0.0f}, false);
        cylinder = w.Make(vrkui_bt::SO_Cylinder);
        cylinder->Translate({0.6f, 0.2f, 0.0f}, false);
        Wml::Frame3f frame;
        frame.SetOrigin({0.0f, 0.8f, 0.0f});
        sweep = w.scene.CreateSweep(scenetest::NewSquareTemplate(), frame, true, 0.4f, 0.5f);
        BlobTreeNodeSceneObject* a = w.Make(vrkui_bt::SO_Point);
        a->Translate({0.0f, -0.8f, 0.0f}, false);
        BlobTreeNodeSceneObject* b = w.Make(vrkui_bt::SO_Point);
        b->Translate({0.3f, -0.8f, 0.0f}, false);
        // Only the blend of a and b is kept as a member; the two points are reached as its
        // children.
        blend = w.scene.BlendObjects(a, b, true);
        // The patch is made after every shape, so the point's surface is already in the field when
        // it is picked.
        patch = MakePatch(point->GetFrame().Origin());
        // One commit turns the whole construction into history; the SelectOnly after it makes no
        // step, since selection changes are none.
        w.scene.CommitHistory();
        w.scene.SelectOnly(point);
    }
};

Look LookAt(Scene& s)
{
    Look look = LookAtWorld(s.w);
    // Each patch becomes ID, type and texture ID, or -1 when it has no texture, in the manager's
    // list order.
    for (SurfacePatchSceneObject* patch : s.textures->GetPatches())
        look.patches.push_back({int(patch->GetID()), patch->GetPatchType(),
                                patch->GetTexture() ? patch->GetTexture()->GetID() : -1});
    return look;
}

// A scribble of the texture manager over a world point.
bool ScribbleOnPatch(Scene& s, const Wml::Vector3f& at)
{
    // The box is centred on the point's pixel with axes along pixel x and y and extents 20.
    return s.textures->OnScribbleGesture(Wml::Box2<float>(s.w.PixelOf(at), {1, 0}, {0, 1}, 20.0f, 20.0f));
}

// Each rename sets a name not used before, so the rename edit always changes the save, as after !=
// before needs.
int g_renames = 0;

// One history case: a label for SCOPED_TRACE, the edit, and the objects to select before it.
struct Edit {
    const char* name;
    std::function<void(Scene&)> run;
    // What the edit works on, selected before it (the point otherwise).
    std::function<std::vector<SceneObject*>(Scene&)> target = [](Scene& s) {
        return std::vector<SceneObject*>{s.point};
    };
};

// Selects the scene's objects named by the members.
template <class... T>
std::function<std::vector<SceneObject*>(Scene&)> Selecting(T* Scene::*... members)
{
    // Expands to the named members of s in order; with no members it gives an empty selection, as
    // the whole-scene mirror uses.
    return [=](Scene& s) { return std::vector<SceneObject*>{s.*members...}; };
}

const std::vector<Edit>& Edits()
{
    // Built once for the process, so each lambda takes its state from its Scene argument; only
    // g_renames lives across runs.
    static const std::vector<Edit> edits = {
        {"Shapes > Cylinder", [](Scene& s) { s.w.scene.OnCommand(ID_SHAPES_CYLINDER); }},
        {"Remove", [](Scene& s) { s.w.scene.OnCommand(ID_SCENE_REMOVE); }},
        {"scribble removal",
         [](Scene& s) {
             // A scribble gesture over the point's pixel, sent to the scene rather than to the
             // texture manager.
             const Wml::Vector2<float> at = s.w.PixelOf(s.point->GetFrame().Origin());
             s.w.scene.OnScribbleGesture(Wml::Box2<float>(at, {1, 0}, {0, 1}, 20.0f, 20.0f));
         }},
        {"blend", [](Scene& s) { s.w.scene.BlendObjects(s.point, s.cylinder, true); }},
        {"cut",
         [](Scene& s) {
             Wml::Frame3f frame;
             frame.SetOrigin(s.cylinder->GetFrame().Origin());
             // A 0.2 square template framed at the cylinder's origin is cut into the cylinder.
             s.w.scene.CutSweepIntoObject(s.cylinder, scenetest::NewSquareTemplate(0.2f), frame);
         }},
        {"sketched sweep",
         [](Scene& s) {
             Wml::Frame3f frame;
             frame.SetOrigin({0.5f, 0.5f, 0.0f});
             s.w.scene.CreateSweep(scenetest::NewSquareTemplate(0.3f), frame, false, 0.3f, 0.5f);
         }},
        {"Flip X", [](Scene& s) { s.w.scene.OnCommand(ID_EDIT_FLIP_X); }, Selecting(&Scene::cylinder)},
        {"Flip of a blend", [](Scene& s) { s.w.scene.OnCommand(ID_EDIT_FLIP_X); }, Selecting(&Scene::blend)},
        {"move tool drag", [](Scene& s) { DragXHandle(s.w, 3); }},
        {"blend moved by the tool", [](Scene& s) { DragXHandle(s.w, 2); }, Selecting(&Scene::blend)},
        {"turn", [](Scene& s) { s.cylinder->Rotate(Wml::Matrix3f(0, -1, 0, 1, 0, 0, 0, 0, 1)); }},
        {"parameter edit", [](Scene& s) { ASSERT_TRUE(SetParameter(s.cylinder, "Radius", "0.65")); }},
        {"rename",
         [](Scene& s) { ASSERT_TRUE(SetParameter(s.cylinder, "Name", "Renamed" + std::to_string(++g_renames))); }},
        {"Mirror Selection X of the whole scene", [](Scene& s) { s.w.scene.OnCommand(ID_SHAPES_MIRROR_SELECTION_X); },
         Selecting()},
        {"drop in the tree", [](Scene& s) { ASSERT_TRUE(s.w.scene.MoveNode(s.point, s.blend)); }},
        {"drop out of a blend",
         [](Scene& s) {
             // The blend's first child is moved from the blend to the root.
             ASSERT_TRUE(s.w.scene.MoveNode(static_cast<BlobTreeNodeSceneObject*>(s.blend->GetChildren().front()),
                                            s.w.Root()));
         }},
        {"patch creation", [](Scene& s) { ASSERT_NE(s.MakePatch(s.cylinder->GetFrame().Origin()), nullptr); }},
        {"Remove of a patch", [](Scene& s) { s.w.scene.OnCommand(ID_SCENE_REMOVE); }, Selecting(&Scene::patch)},
        {"Remove of a shape and a patch", [](Scene& s) { s.w.scene.OnCommand(ID_SCENE_REMOVE); },
         Selecting(&Scene::cylinder, &Scene::patch)},
        {"scribble on a patch",
         [](Scene& s) { ASSERT_TRUE(ScribbleOnPatch(s, s.point->GetFrame().Origin())); }, Selecting(&Scene::patch)},
        {"patch move",
         [](Scene& s) { s.patch->Translate(s.patch->GetFrame().Origin() + Wml::Vector3f(0.0f, 0.1f, 0.0f), false); },
         Selecting(&Scene::patch)},
        {"patch resize", [](Scene& s) { s.patch->Resize(0.1f); }, Selecting(&Scene::patch)},
        {"patch turn", [](Scene& s) { s.patch->Rotate(Wml::Matrix3f(Wml::Vector3f::UNIT_Z, 0.5f)); },
         Selecting(&Scene::patch)},
        {"patch type", [](Scene& s) { s.textures->SetSelectedPatchType(2); }, Selecting(&Scene::patch)},
        {"patch texture",
         [](Scene& s) { s.textures->SelectTexture(s.textures->MakeCheckerboard(32, 4)->GetID()); },
         Selecting(&Scene::patch)},
        {"patch deformation handle",
         [](Scene& s) {
             // Handle 4 moves 0.05 along the patch frame's X, then the patch is marked changed.
             s.patch->SetDeformationHandle(4, s.patch->GetFrame().Origin() + s.patch->GetFrame().X() * 0.05f);
             s.patch->MarkChanged();
         },
         Selecting(&Scene::patch)},
        {"Open",
         [](Scene& s) {
             // A second Scene is built and saved; reading its bytes into s adds its patch to s's
             // texture manager, which must then list 2 patches.
             Scene other;
             const std::string bytes = Save(other.w);
             dravvel::SceneManagerFileScene files(s.w.scene);
             dravvel::CSaveLoadManager reader;
             reader.SetScene(&files);
             // The file's patch joins this view's texture manager.
             reader.SetTextures(s.textures.get());
             ASSERT_TRUE(reader.ReadFromMemory(bytes, false));
             ASSERT_EQ(s.textures->GetPatches().size(), 2u);
         }},
    };
    return edits;
}

// Each edit, made through its command, tool or parameter, is one step; undo gives back the scene
// before it exactly (save bytes, field bits, selection) and redo the scene after it.
TEST(SceneHistory, EachEditIsOneStepThatUndoesAndRedoesExactly)
{
    // Each edit gets a fresh Scene, so no edit sees another's results.
    for (const Edit& edit : Edits()) {
        SCOPED_TRACE(edit.name);
        Scene s;
        dravvel::SceneHistory& history = s.w.scene.GetHistory();
        // The target is selected before the step count and before are taken, since many commands
        // act on the selection and selecting makes no step.
        s.w.scene.SetSelection(edit.target(s));
        const std::size_t steps = history.GetStepCount();
        const Look before = LookAt(s);
        edit.run(s);
        // CommitHistory closes the edit's step; it must add exactly one step and change the Look.
        s.w.scene.CommitHistory();
        ASSERT_EQ(history.GetStepCount(), steps + 1);
        const Look after = LookAt(s);
        ASSERT_TRUE(after != before);

        ASSERT_TRUE(s.w.scene.Undo());
        // Undo, redo and undo again must each give exactly the stored Look, and TreesAgree must
        // hold after the first two.
        ExpectSame(LookAt(s), before, "after undo");
        EXPECT_TRUE(scenetest::TreesAgree(s.w.Root()));
        ASSERT_TRUE(s.w.scene.Redo());
        ExpectSame(LookAt(s), after, "after redo");
        EXPECT_TRUE(scenetest::TreesAgree(s.w.Root()));
        // And back once more: the kept objects serve again.
        ASSERT_TRUE(s.w.scene.Undo());
        ExpectSame(LookAt(s), before, "after the second undo");
        // A commit with nothing changed must leave the single redo step in place.
        s.w.scene.CommitHistory();
        EXPECT_EQ(history.GetRedoCount(), 1u);
    }
}

TEST(SceneHistory, SelectionCameraPlaneAndSketchChangesAreNoSteps)
{
    Scene s;
    dravvel::SceneHistory& history = s.w.scene.GetHistory();
    const std::size_t steps = history.GetStepCount();
    // Selection, cutting plane, sketch, redraw and camera changes; each is followed by a commit
    // that must not add a step.
    const std::vector<std::function<void()>> changes = {
        [&] { s.w.scene.SelectOnly(s.cylinder); },
        [&] { s.w.scene.SetSelection({s.point, s.sweep}); },
        [&] { s.w.scene.OnCommand(ID_EDIT_CLEAR_SELECTION); },
        [&] { s.w.scene.SetCuttingPlane(Wml::Frame3f()); },
        [&] { s.w.scene.ClearCuttingPlane(); },
        [&] { s.w.scene.SendSketchChanged(); },
        [&] { s.w.scene.RequestRedraw(); },
        [&] { s.w.camera.SetTargetFrame({0, 0, 7}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 0}); },
    };
    for (const auto& change : changes) {
        change();
        s.w.scene.CommitHistory();
        EXPECT_EQ(history.GetStepCount(), steps);
    }
    // The selection that undo returns to is the one just before the edit.
    s.w.scene.SelectOnly(s.sweep);
    // The sweep is selected, the cylinder edited, then the point selected; undo must give back the
    // sweep, the selection the edit was made under.
    ASSERT_TRUE(SetParameter(s.cylinder, "Length", "1.5"));
    s.w.scene.CommitHistory();
    s.w.scene.SelectOnly(s.point);
    ASSERT_TRUE(s.w.scene.Undo());
    ASSERT_EQ(s.w.scene.GetSelection().size(), 1u);
    EXPECT_EQ(s.w.scene.GetSelection().front(), s.sweep);
}

// Objects keep address, ID and name across undo and redo; a removed shape comes back as itself.
TEST(SceneHistory, UndoAndRedoKeepIdentity)
{
    Scene s;
    struct Who {
        SceneObject* object;
        unsigned int id;
        std::string name;
    };
    std::vector<Who> everyone;
    // Objects are recorded in the manager's list order with their IDs and names, to compare after
    // the undo.
    for (SceneObject* object : s.w.scene.GetSceneObjectManager().GetObjects())
        everyone.push_back({object, object->GetID(), object->GetName()});
    BlobTreeNodeSceneObject* removed = s.point;
    s.w.scene.OnCommand(ID_SCENE_REMOVE);
    s.w.scene.CommitHistory();
    // The object at list position 2 must still be found by its ID, at the same address, after the
    // removal.
    ASSERT_EQ(SceneObject::FindLiveObject(everyone[2].id), everyone[2].object);

    ASSERT_TRUE(s.w.scene.Undo());
    const auto& listed = s.w.scene.GetSceneObjectManager().GetObjects();
    ASSERT_EQ(listed.size(), everyone.size());
    for (std::size_t i = 0; i < everyone.size(); ++i) {
        // After undo the list has the same order, and each entry is the same object with the same
        // ID and name.
        EXPECT_EQ(listed[i], everyone[i].object);
        EXPECT_EQ(listed[i]->GetID(), everyone[i].id);
        EXPECT_EQ(listed[i]->GetName(), everyone[i].name);
    }
    EXPECT_EQ(removed->GetParent(), s.w.Root());
    // Back in the scene, it is listened to again: its edits become steps.
    const std::size_t steps = s.w.scene.GetHistory().GetUndoCount();
    // The restored point's edit must add one undo step and leave no redo step.
    ASSERT_TRUE(SetParameter(removed, "Radius", "0.4"));
    s.w.scene.CommitHistory();
    EXPECT_EQ(s.w.scene.GetHistory().GetUndoCount(), steps + 1);
    EXPECT_EQ(s.w.scene.GetHistory().GetRedoCount(), 0u);
}

// A patch's undone creation leaves the texture manager's list, the selection, the tool's
// targets and the batch; redo brings the same object back. A removed patch returns as itself in
// its place. Patches the history keeps go with their texture manager.
TEST(SceneHistory, PatchesLeaveAndReturnAsThemselves)
{
    Scene s;
    dravvel::CTextureManager& textures = *s.textures;
    SurfacePatchSceneObject* first = s.patch;
    const unsigned int firstID = first->GetID();
    const std::string firstName = first->GetName();

    // A second patch is made on the cylinder and made the batch, then committed as its own step.
    SurfacePatchSceneObject* made = s.MakePatch(s.cylinder->GetFrame().Origin());
    ASSERT_NE(made, nullptr);
    const unsigned int madeID = made->GetID();
    textures.SetBatch({made});
    s.w.scene.CommitHistory();
    ASSERT_EQ(s.w.tools.GetTargetGroup().GetTargets().size(), 1u);

    // Undoing its creation takes made out of patches, batch, scene list, selection and tool
    // targets, leaving the point as selection and target, while made stays findable under its ID.
    ASSERT_TRUE(s.w.scene.Undo());
    EXPECT_EQ(textures.GetPatches(), std::vector<SurfacePatchSceneObject*>{first});
    EXPECT_EQ(textures.GetBatchCount(), 0);
    EXPECT_FALSE(s.w.scene.GetSceneObjectManager().IsListed(made));
    EXPECT_EQ(s.w.scene.GetSelection(), vrkui::SceneObjectManager::ObjectList{s.point});
    EXPECT_EQ(s.w.tools.GetTargetGroup().GetTargets(), std::vector<vrkui::ITool3DTarget*>{s.point});
    EXPECT_EQ(SceneObject::FindLiveObject(madeID), made);
    EXPECT_EQ(textures.GetSelectedPatch(), nullptr);
    ASSERT_TRUE(s.w.scene.Redo());
    EXPECT_EQ(textures.GetPatches(), (std::vector<SurfacePatchSceneObject*>{first, made}));
    EXPECT_EQ(textures.GetSelectedPatch(), made);

    // Removing first and undoing it must put it back ahead of made, with the same ID, name and
    // controller.
    s.w.scene.SelectOnly(first);
    s.w.scene.OnCommand(ID_SCENE_REMOVE);
    s.w.scene.CommitHistory();
    EXPECT_EQ(textures.GetPatches(), std::vector<SurfacePatchSceneObject*>{made});
    ASSERT_TRUE(s.w.scene.Undo());
    EXPECT_EQ(textures.GetPatches(), (std::vector<SurfacePatchSceneObject*>{first, made}));
    EXPECT_EQ(first->GetID(), firstID);
    EXPECT_EQ(first->GetName(), firstName);
    EXPECT_EQ(first->GetController(), &textures);

    // The creation undone again, then the manager goes: nothing it controlled stays behind.
    ASSERT_TRUE(s.w.scene.Undo());
    // Undoing made's creation again leaves it kept by the history; resetting the texture manager
    // drops it, so its ID is no longer found, yet Redo still returns true.
    EXPECT_EQ(s.w.scene.GetHistory().GetKeptCount(), 1u);
    s.textures.reset();
    EXPECT_EQ(s.w.scene.GetHistory().GetKeptCount(), 0u);
    EXPECT_EQ(SceneObject::FindLiveObject(madeID), nullptr);
    EXPECT_TRUE(s.w.scene.Redo());
}

// A patch that follows its surface (migration moves its centre) changes the current state
// without a step; a later undo keeps where it went. With an edit pending, the edit's step holds it.
TEST(SceneHistory, APatchFollowingItsSurfaceMakesNoStep)
{
    Scene s;
    dravvel::SceneHistory& history = s.w.scene.GetHistory();
    // Moves the patch's own frame 0.01 up and has the scene absorb the change, not record it.
    auto follow = [&s] {
        Wml::Frame3f frame = s.patch->GetPatch().GetFrame();
        frame.SetOrigin(frame.Origin() + Wml::Vector3f(0.0f, 0.01f, 0.0f));
        s.patch->GetPatch().SetFrame(frame);
        s.w.scene.AbsorbObjectChange(s.patch);
    };
    const std::size_t steps = history.GetStepCount();
    const std::string before = Save(s.w);
    follow();
    s.w.scene.CommitHistory();
    // Alone the follow adds no step, yet the save changes.
    EXPECT_EQ(history.GetStepCount(), steps);
    const std::string followed = Save(s.w);
    ASSERT_NE(followed, before);
    // With a radius edit pending, the follow joins that edit's step: one step, and its undo
    // returns to followed, keeping the first follow but not the second.
    ASSERT_TRUE(SetParameter(s.cylinder, "Radius", "0.45"));
    follow();
    s.w.scene.CommitHistory();
    EXPECT_EQ(history.GetStepCount(), steps + 1);
    ASSERT_TRUE(s.w.scene.Undo());
    EXPECT_EQ(Save(s.w), followed);
}

// Undoing the move of a primitive inside a caching blend reports no region beyond the
// primitive's own old and new bounds, grown only by the cache reach along its path to the root.
TEST(SceneHistory, AnUndoneMoveReportsOnlyThePrimitivesBoundsWidenedForCaches)
{
    struct Regions : vrkbt::RootNodeListener {
        std::vector<Wml::AxisAlignedBox3f> reported;
        void OnBlobTreeModified(vrkbt::BlobTreeNode*, const Wml::AxisAlignedBox3f& region) override
        {
            reported.push_back(region);
        }
    };
    Scene s;
    // The blend's first child is the primitive moved and then undone.
    auto* moved = static_cast<BlobTreeNodeSceneObject*>(s.blend->GetChildren().front());
    float reach = 0.0f;
    // reach sums CacheReach over every ancestor, from the primitive's parent to the top of the
    // tree; each ancestor is cast to CompositionNode.
    for (vrkbt::BlobTreeNode* above = moved->GetNode()->GetParent(); above; above = above->GetParent())
        reach += static_cast<vrkbt::CompositionNode*>(above)->CacheReach();
    ASSERT_GT(reach, 0.0f);
    Wml::AxisAlignedBox3f bounds, after;
    moved->GetNode()->FieldBounds(bounds);
    // Translate takes the new origin: 0.3 along x and 0.1 along y from the current one.
    moved->Translate(moved->GetFrame().Origin() + Wml::Vector3f(0.3f, 0.1f, 0.0f), false);
    s.w.scene.CommitHistory();
    moved->GetNode()->FieldBounds(after);
    // bounds now covers the field bounds both before and after the move.
    bounds.Union(after);

    Regions regions;
    vrkbt::RootNode* root = s.w.scene.GetRootNode();
    // The listener is added only around Undo, so it collects only the regions the undo reports.
    root->AddListener(&regions);
    ASSERT_TRUE(s.w.scene.Undo());
    root->RemoveListener(&regions);
    ASSERT_FALSE(regions.reported.empty());
    for (const Wml::AxisAlignedBox3f& region : regions.reported)
        for (int k = 0; k < 3; ++k) {
            // Each region must lie inside bounds grown by reach on every side, with 1e-5 slack;
            // with reach 0.2 and bounds.Min[0] = -1, a region may start at -1.2 but not lower.
            EXPECT_GE(region.Min[k], bounds.Min[k] - reach - 1e-5f) << k;
            EXPECT_LE(region.Max[k], bounds.Max[k] + reach + 1e-5f) << k;
        }
}

// Channels keyed before an edit still play after its undo: the restored object is the same
// object with the same ID.
TEST(SceneHistory, AnAnimationKeyedBeforeAnEditPlaysAfterItsUndo)
{
    Scene s;
    dravvel::CAnimationManager animation(s.w.scene.GetSceneObjectManager());
    vrkui::IParameter* radius = s.cylinder->GetParameterList().Find("Radius");
    // Radius is keyed at 0.5 on the current frame and at 1 on frame 10.
    ASSERT_TRUE(radius && radius->SetValueFromString("0.5"));
    animation.SetKeyframe();
    ASSERT_TRUE(animation.SetCurrentFrame(10));
    ASSERT_TRUE(radius->SetValueFromString("1"));
    animation.SetKeyframe();
    s.w.scene.CommitHistory();

    s.w.scene.SelectOnly(s.cylinder);
    s.w.scene.OnCommand(ID_SCENE_REMOVE);
    s.w.scene.CommitHistory();
    ASSERT_TRUE(s.w.scene.Undo());
    animation.SetFrame(5);
    // Halfway between keys of 0.5 and 1, a linear blend gives 0.75; reading it through the
    // restored cylinder's parameter shows the channel still drives it.
    EXPECT_FLOAT_EQ(radius->GetFloatValue(), 0.75f);
    EXPECT_GT(animation.GetParameterChannelCount(), 0u);
}

// At most 100 steps; the oldest go first, and objects only they named are deleted with them. A
// small memory cap drops the oldest too. An edit after undo clears the redo steps.
TEST(SceneHistory, CapsDropTheOldestAndANewEditClearsRedo)
{
    Scene s;
    dravvel::SceneHistory& history = s.w.scene.GetHistory();
    // The removal makes the removed point kept by the history (kept count 1).
    const unsigned int removedID = s.point->GetID();
    s.w.scene.OnCommand(ID_SCENE_REMOVE);
    s.w.scene.CommitHistory();
    EXPECT_EQ(history.GetKeptCount(), 1u);
    // 150 radius edits, one step each, pass kMaxSteps; the oldest steps go, the removal among
    // them, so the removed point is deleted and its ID no longer found.
    for (int i = 0; i < 150; ++i) {
        ASSERT_TRUE(SetParameter(s.cylinder, "Radius", std::to_string(0.3f + 0.001f * float(i))));
        s.w.scene.CommitHistory();
    }
    EXPECT_EQ(history.GetStepCount(), dravvel::SceneHistory::kMaxSteps);
    EXPECT_EQ(history.GetKeptCount(), 0u);
    EXPECT_EQ(SceneObject::FindLiveObject(removedID), nullptr);

    const std::size_t full = history.GetCurrentStateBytes();
    // The cap is the current state plus three quarters of what the steps take beyond it; with 1000
    // and 5000 bytes that is 1000 + 3 * 4000 / 4 = 4000, so some of the oldest steps must go.
    history.SetMemoryCap(full + 3 * (history.GetMemoryBytes() - full) / 4);
    EXPECT_LT(history.GetStepCount(), dravvel::SceneHistory::kMaxSteps);
    EXPECT_LE(history.GetMemoryBytes(), history.GetMemoryCap());
    // A cap of one byte drops every step, so nothing can be undone.
    history.SetMemoryCap(1);
    EXPECT_EQ(history.GetStepCount(), 0u);
    EXPECT_FALSE(s.w.scene.CanUndo());

    history.SetMemoryCap(dravvel::SceneHistory::kDefaultMemoryCap);
    for (const char* radius : {"0.5", "0.6", "0.7"}) {
        ASSERT_TRUE(SetParameter(s.cylinder, "Radius", radius));
        s.w.scene.CommitHistory();
    }
    // Two undos of three edits leave 2 redo steps; a new edit and commit must clear them, and Redo
    // then fails.
    ASSERT_TRUE(s.w.scene.Undo());
    ASSERT_TRUE(s.w.scene.Undo());
    EXPECT_EQ(history.GetRedoCount(), 2u);
    ASSERT_TRUE(SetParameter(s.cylinder, "Length", "0.9"));
    s.w.scene.CommitHistory();
    EXPECT_EQ(history.GetRedoCount(), 0u);
    EXPECT_FALSE(s.w.scene.Redo());
}

// Unchanged records are shared: a parameter edit costs one object's records, not a snapshot.
TEST(SceneHistory, UnchangedRecordsAreSharedAndSavedStateIsTracked)
{
    Scene s;
    dravvel::SceneHistory& history = s.w.scene.GetHistory();
    // IsModified is false right after MarkSaved; the edit sets it, undoing back to the saved state
    // clears it, and redo sets it again.
    history.MarkSaved();
    EXPECT_FALSE(s.w.scene.IsModified());
    const std::size_t before = history.GetMemoryBytes();
    ASSERT_TRUE(SetParameter(s.cylinder, "Radius", "0.61"));
    EXPECT_TRUE(s.w.scene.IsModified());
    // One radius edit may grow memory by less than a quarter of the current state's size, which a
    // full snapshot would exceed.
    EXPECT_LT(history.GetMemoryBytes() - before, history.GetCurrentStateBytes() / 4);
    ASSERT_TRUE(s.w.scene.Undo());
    EXPECT_FALSE(s.w.scene.IsModified());
    ASSERT_TRUE(s.w.scene.Redo());
    EXPECT_TRUE(s.w.scene.IsModified());
}

}  // namespace
