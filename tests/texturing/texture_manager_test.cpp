// The texture manager without a view: textures and their toolbar, the patch list and its
// commands, patches that die by any path, and the texture records through both file formats.
// A small stand-in computes patches (a flat square around the frame).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>
#include <fstream>

#include "debuglog/DebugLog.h"
#include "support/gui_test_env.h"
#include "hud/HUDIconDirectory.h"
#include "platform/CommandIds.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "scene/scene_fixture.h"
#include "sketch/StrokeAnalysis.h"
#include "scenefiles/CSaveLoadManager.h"
#include "scenefiles/SceneManagerFileScene.h"
#include "texturing/CTextureManager.h"
#include "texturing/PixelImage.h"
#include "texturing/square_computation.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/Serializer.h"

namespace {

namespace fs = std::filesystem;
using dravvel::CTextureManager;
using vrkui_tex::SurfacePatchSceneObject;

using texturingtest::SquareComputation;

// A PNG of a flat colour in `folder`.
std::string WriteImage(const fs::path& folder, const std::string& name, uint8_t red)
{
    // Creating the folder first lets callers pass a nested folder such as `folder / "img"` that
    // does not exist yet.
    fs::create_directories(folder);
    // An 8x8 image with three channels in which only the first channel is set, so tests read the
    // colour back as `Texel(3, 3)[0]`, e.g. 200, 30 or 90.
    PixelImage image(8, 8, 3);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x) image.Pixel(x, y)[0] = red;
    const std::string path = (folder / name).string();
    // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT; a
    // failed save is still recorded, and the later load of the path fails where it can be seen.
    EXPECT_TRUE(image.Save(path));
    return path;
}

fs::path FreshFolder(const std::string& name)
{
    // The "tm_" prefix under the working folder is the same one that `SaveMoveAndRead` uses to
    // rebuild a test's folder from its name alone.
    const fs::path folder = fs::current_path() / ("tm_" + name);
    // Clearing leftovers from an earlier run keeps checks such as `fs::exists(...
    // "scene_textures")` from passing on stale files.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The HUD icon directory points at the source tree's icons before the manager, whose
        // toolbar holds HUD buttons, is made.
        vrkui::SetHUDIconDirectory((dravvel_test::SourceDir() + "/icons").toStdString());
        manager = std::make_unique<CTextureManager>(&world.scene, nullptr);
        auto computation = std::make_unique<SquareComputation>();
        // Keeps a raw pointer before ownership moves into the manager. It stays valid only while
        // `manager` lives, and the records test calls `SetUp` again after resetting the manager so
        // that it points at the new computation.
        squares = computation.get();
        manager->SetPatchComputation(std::move(computation));
    }
    // Releases the manager, and with it its patches, in `TearDown` while `world` and its scene
    // still exist.
    void TearDown() override { manager.reset(); }

    SurfacePatchSceneObject* Make(float x)
    {
        // Each patch sits at x on the X axis with the same direction and a 0.25 radius, so patches
        // made 1 apart do not overlap. A later resize by 0.5 gives 0.75.
        return manager->CreatePatch(Wml::Vector3f(x, 0.0f, 0.0f), Wml::Vector3f::UNIT_X, 0.25f, nullptr);
    }
    std::vector<std::string> ButtonNames()
    {
        std::vector<std::string> names;
        // Names come back in toolbar order, so comparisons check both which buttons exist and
        // their order.
        for (vrkui::HUDItem* item : manager->GetToolbar()->GetItems()) names.push_back(item->GetName());
        return names;
    }

    scenetest::World world;
    std::unique_ptr<CTextureManager> manager;
    SquareComputation* squares = nullptr;
};

TEST_F(TextureManagerTest, StartsWithBuiltInsAnOpenButtonAndTheInitialSwitches)
{
    // All four built-in textures have texel data before any file is loaded.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(manager->GetBuiltInTexture(i)->HasTexels()) << i;
    // The outline texture shows its red frame only: white texels are transparent.
    GLTexture* outline = manager->GetBuiltInTexture(0);
    // Every pure white texel must have alpha 0. Counting them and requiring more than zero keeps
    // the loop from passing on a texture that has no white at all.
    int transparentWhite = 0;
    for (unsigned y = 0; y < outline->GetHeight(); ++y)
        for (unsigned x = 0; x < outline->GetWidth(); ++x) {
            const uint8_t* t = outline->Texel(x, y);
            if (t[0] == 255 && t[1] == 255 && t[2] == 255) {
                EXPECT_EQ(t[3], 0);
                ++transparentWhite;
            }
        }
    EXPECT_GT(transparentWhite, 0);
    // Built-ins are not counted among the loaded textures, so the toolbar holds only the open
    // button.
    EXPECT_EQ(manager->GetTextures().Count(), 0);
    EXPECT_EQ(ButtonNames(), std::vector<std::string>{"OpenTextureButton"});
    EXPECT_EQ(manager->GetToolbar()->GetName(), "TextureSetToolbar");
    EXPECT_EQ(manager->GetToolbar()->GetAnchor(), vrkui::HUDItem::ANCHOR_RIGHT);
    const dravvel::TextureSettings& s = manager->GetSettings();
    EXPECT_TRUE(s.showTexturePatches && s.useBakedPositions && s.chamferSDT);
    EXPECT_FALSE(s.enablePatchMigration || s.colourDecals || s.detectWrappedDecals || s.accumulatePoints);
    EXPECT_FLOAT_EQ(s.patchRadius, 0.3f);
    EXPECT_FLOAT_EQ(s.particleSpacing, 0.1f);
    // Check marks and enabling follow the switches.
    dravvel::CommandUIState repair;
    // ASSERT on the return value, because it says whether the manager handles this command at all.
    // Repair stays disabled until wrapped-decal detection is switched on.
    ASSERT_TRUE(manager->OnUpdateCommandUI(ID_TEXTURE_REPAIR_WRAPPED_DECALS, repair));
    EXPECT_FALSE(repair.enabled);
    EXPECT_TRUE(manager->OnCommand(ID_TEXTURE_DETECT_WRAPPED_DECALS));
    // `repair = {}` resets the state before it is reused, so an `enabled` left over from the first
    // query cannot make the check pass.
    manager->OnUpdateCommandUI(ID_TEXTURE_REPAIR_WRAPPED_DECALS, repair = {});
    EXPECT_TRUE(repair.enabled);
    dravvel::CommandUIState shown;
    // Patches start shown (see the settings above), so one toggle turns them off. `hasCheck` says
    // the command shows a check mark at all, and `checked` gives its value.
    manager->OnCommand(ID_TEXTURE_SHOW_PATCHES);
    manager->OnUpdateCommandUI(ID_TEXTURE_SHOW_PATCHES, shown);
    EXPECT_TRUE(shown.hasCheck);
    EXPECT_FALSE(shown.checked);
}

TEST_F(TextureManagerTest, LoadingTheSameImageTwiceGivesTwoTexturesAndTwoButtons)
{
    const fs::path folder = FreshFolder("twice");
    const std::string path = WriteImage(folder, "red.png", 200);
    // Loading one path twice does not reuse the first texture: each call makes a texture with its
    // own ID.
    GLTexture* a = manager->LoadTextureFile(path);
    GLTexture* b = manager->LoadTextureFile(path);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->GetID(), b->GetID());
    // The toolbar is rebuilt explicitly before its buttons are read.
    manager->RebuildToolbar();
    EXPECT_EQ(ButtonNames(), (std::vector<std::string>{"OpenTextureButton", "TextureButton", "TextureButton"}));
    // The most recently loaded texture becomes current.
    EXPECT_EQ(manager->GetCurrentTexture(), b);
    // RGBA, flipped, decal mode, clamped, transparent border.
    EXPECT_EQ(a->GetBytesPerTexel(), 4u);
    EXPECT_EQ(a->GetEnvironmentMode(), GL_DECAL);
    EXPECT_EQ(a->Texel(0, 0)[3], 0);
    EXPECT_EQ(a->Texel(3, 3)[3], 255);
    EXPECT_EQ(a->Texel(3, 3)[0], 200);
    // Buttons are made once per texture and reused.
    const vrkui::HUDItem* first = manager->GetToolbar()->GetItems()[1];
    manager->RebuildToolbar();
    EXPECT_EQ(manager->GetToolbar()->GetItems()[1], first);
    // A missing file gives nothing; a Windows path whose bare name exists in the current folder loads.
    EXPECT_EQ(manager->LoadTextureFile((folder / "missing.png").string()), nullptr);
    // The bare name "tm_bare.png" is written into the working folder, so the Windows-style path
    // below can only succeed through that fallback.
    WriteImage(fs::current_path(), "tm_bare.png", 10);
    EXPECT_NE(manager->LoadTextureFile("C:\\old\\textures\\tm_bare.png"), nullptr);
}

TEST_F(TextureManagerTest, TextureButtonMakesItsTextureCurrentOnEverySelectedPatch)
{
    // Two checkerboards; the second is current when the patch is made, so the patch starts with
    // it.
    GLTexture* first = manager->MakeCheckerboard(64, 8);
    GLTexture* second = manager->MakeCheckerboard(64, 16);
    manager->RebuildToolbar();
    SurfacePatchSceneObject* patch = Make(0.0f);
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->GetTexture(), second);
    // A tap is a two-point stroke whose ends are both the centre of the first texture button. A
    // non-null result from `Cross` means a toolbar item took the tap.
    const Wml::Vector2f centre = manager->GetToolbar()->GetItems()[1]->GetBox().Center();
    const Wml::Vector2f tap[2] = {centre, centre};
    EXPECT_NE(manager->GetToolbar()->Cross(tap), nullptr);
    // The tap makes the first texture current and applies it to the selected patch, which is the
    // one just made.
    EXPECT_EQ(manager->GetCurrentTexture(), first);
    EXPECT_EQ(patch->GetTexture(), first);
}

TEST_F(TextureManagerTest, MovingTheSelectionChangesTheOrderOnlyWhereThereIsRoom)
{
    SurfacePatchSceneObject* a = Make(0.0f);
    SurfacePatchSceneObject* b = Make(1.0f);
    // The patch list starts as {a, b, c}. A higher index counts as "up", so the last one cannot go
    // up and the first cannot go down.
    SurfacePatchSceneObject* c = Make(2.0f);  // selected: the last one made
    using List = std::vector<SurfacePatchSceneObject*>;
    struct Case {
        SurfacePatchSceneObject* select;
        unsigned command;
        List expected;
    } cases[] = {
        {c, ID_TEXTURE_MOVE_SELECTION_UP, {a, b, c}},    // the last one cannot go up
        {a, ID_TEXTURE_MOVE_SELECTION_DOWN, {a, b, c}},  // the first one cannot go down
        {a, ID_TEXTURE_MOVE_SELECTION_UP, {b, a, c}},
        {c, ID_TEXTURE_MOVE_SELECTION_DOWN, {b, c, a}},
        {b, ID_TEXTURE_MOVE_SELECTION_TO_TOP, {c, a, b}},
        {b, ID_TEXTURE_MOVE_SELECTION_TO_BOTTOM, {b, c, a}},
    };
    // The cases run in sequence on one list. Tracing from {a,b,c}: a up gives {b,a,c}; c down
    // gives {b,c,a}; b to top moves it to the end, giving {c,a,b}; b to bottom moves it to the
    // front, giving {b,c,a}.
    for (const Case& test : cases) {
        world.scene.SelectOnly(test.select);
        EXPECT_TRUE(manager->OnCommand(test.command));
        // Streaming the command ID into the failure message names the failing case.
        EXPECT_EQ(manager->GetPatches(), test.expected) << test.command;
    }
}

TEST_F(TextureManagerTest, KeysSetAndCycleTheSelectedPatchType)
{
    SurfacePatchSceneObject* patch = Make(0.0f);
    // Each cycle prints the new type, so stdout is captured to check both the messages and their
    // order.
    testing::internal::CaptureStdout();
    manager->CycleSelectedPatchType();
    manager->CycleSelectedPatchType();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "New patch type: 1\nNew patch type: 2\n");
    EXPECT_EQ(patch->GetPatchType(), 2);
    // The type starts at 0 and goes 0 → 1 → 2, then wraps back to 0 on the third cycle.
    manager->CycleSelectedPatchType();
    EXPECT_EQ(patch->GetPatchType(), 0);
    manager->SetSelectedPatchType(1);
    EXPECT_EQ(patch->GetPatchType(), 1);
    // Setting a type marks the patch as not up to date, so its patch must be recomputed.
    EXPECT_FALSE(patch->IsUpToDate());
}

TEST_F(TextureManagerTest, APatchRemovedByAnyPathLeavesListSelectionToolAndBatch)
{
    for (int i = 0; i < 3; ++i) Make(float(i));
    // The batch is a copy of the three patches made so far. The manual patch made next is outside
    // it and is selected, which gives the tool a target.
    std::vector<SurfacePatchSceneObject*> batch(manager->GetPatches());
    manager->SetBatch(batch);
    SurfacePatchSceneObject* manual = Make(5.0f);
    ASSERT_FALSE(world.tools.GetTargetGroup().IsEmpty());

    // The scene throws one away (a failed read's roll-back does): gone from the list and the batch.
    delete batch[1];
    EXPECT_EQ(manager->GetPatches().size(), 3u);
    EXPECT_EQ(manager->GetBatchCount(), 2);

    // A scribble on the selected patch deletes it and clears the tool's target.
    world.scene.SelectOnly(manual);
    // A point 0.1 off the manual patch's centre finds that patch.
    EXPECT_EQ(manager->FindPatchAt(Wml::Vector3f(5.0f, 0.1f, 0.0f), true, false), manual);
    // Deleting the selected patch must also clear the scene selection and the tool's target group,
    // not only the list.
    manager->DeletePatch(manual);
    EXPECT_EQ(manager->GetPatches().size(), 2u);
    EXPECT_TRUE(world.scene.GetSelection().empty());
    EXPECT_TRUE(world.tools.GetTargetGroup().IsEmpty());

    // Removing the batch deletes the two left, says so once, and a second click does nothing.
    testing::internal::CaptureStdout();
    // `RemoveLastBatch` returns how many patches it erased and prints the count. The batch is
    // empty afterwards, so the second call erases 0 and still prints a line.
    EXPECT_EQ(manager->RemoveLastBatch(), 2);
    EXPECT_EQ(manager->RemoveLastBatch(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erasing 2 patches\nErasing 0 patches\n");
    EXPECT_TRUE(manager->GetPatches().empty());
    // The scene keeps other objects, but none of them is a patch.
    EXPECT_TRUE(world.scene.GetSceneObjectManager().GetObjects().size() >= 1u);
    for (vrkui::SceneObject* object : world.scene.GetSceneObjectManager().GetObjects())
        EXPECT_EQ(dynamic_cast<SurfacePatchSceneObject*>(object), nullptr);
}

TEST_F(TextureManagerTest, RemovingTheLappedBatchLeavesTheManualPatch)
{
    std::vector<SurfacePatchSceneObject*> lapped;
    // Fifty patches 1 apart form the batch; the manual patch at 100 is made afterwards and is
    // outside it.
    for (int i = 0; i < 50; ++i) lapped.push_back(Make(float(i)));
    manager->SetBatch(lapped);
    SurfacePatchSceneObject* manual = Make(100.0f);
    testing::internal::CaptureStdout();
    // The remove-last-lapped command erases exactly the 50 batch patches and leaves only the
    // manual one.
    EXPECT_TRUE(manager->OnCommand(ID_TEXTURE_REMOVE_LAST_LAPPED));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erasing 50 patches\n");
    EXPECT_EQ(manager->GetPatches(), std::vector<SurfacePatchSceneObject*>{manual});
}

TEST_F(TextureManagerTest, TheCompositeIsGreyedWithoutPatchesAndAsksNothingWithoutASurface)
{
    dravvel::CommandUIState state;
    // Composite export is greyed while there are no patches, and one patch is enough to enable it.
    ASSERT_TRUE(manager->OnUpdateCommandUI(ID_EXPORT_TEXTURE_COMPOSITED, state));
    EXPECT_FALSE(state.enabled);
    Make(0.0f);
    // The state is reset before the second query so that a stale value cannot decide the check.
    state = dravvel::CommandUIState();
    manager->OnUpdateCommandUI(ID_EXPORT_TEXTURE_COMPOSITED, state);
    EXPECT_TRUE(state.enabled);
    // No surface manager, so no mesh: nothing to composite, no question, no message.
    EXPECT_TRUE(manager->OnCommand(ID_EXPORT_TEXTURE_COMPOSITED));
    EXPECT_TRUE(world.fileQuestions.empty());
    EXPECT_TRUE(world.messages.empty());
}

TEST_F(TextureManagerTest, ExportPatchWithoutASelectionSaysSo)
{
    EXPECT_TRUE(manager->OnCommand(ID_EXPORT_TEXTURE_PATCH));
    // With nothing selected, export shows a message and opens no file dialog.
    EXPECT_EQ(world.messages, std::vector<std::string>{"No patch selected!"});
    EXPECT_TRUE(world.fileQuestions.empty());

    SurfacePatchSceneObject* patch = Make(0.0f);
    // Computes the new patch's square first, so the exported OBJ has geometry to write.
    squares->UpdatePatch(patch->GetPatch(), patch->GetFrame(), 0.25f, 0);
    const fs::path folder = FreshFolder("export");
    // Queues the answer for the save dialog that export opens. The check below reads the suggested
    // file name from the recorded question.
    world.Answer({QStringList{QString::fromStdString((folder / "patch.obj").string())}});
    EXPECT_TRUE(manager->OnCommand(ID_EXPORT_TEXTURE_PATCH));
    ASSERT_EQ(world.fileQuestions.size(), 1u);
    EXPECT_EQ(world.fileQuestions[0].fileName, "patch.obj");
    // A non-empty file shows that the square's geometry was written.
    EXPECT_GT(fs::file_size(folder / "patch.obj"), 0u);
}

// ---- records ----

class TextureRecordsTest : public TextureManagerTest {
protected:
    // Saves through the scene files, moves the scene's folder, and reads it into a fresh scene.
    std::unique_ptr<scenetest::World> SaveMoveAndRead(const std::string& name, bool oldFormat)
    {
        // The scene goes into the test's folder (made by the test), then the folder moves.
        const fs::path folder = fs::current_path() / ("tm_" + name);
        // The moved folder is removed first; otherwise a leftover from an earlier run could make
        // the rename fail.
        const fs::path moved = fs::current_path() / ("tm_" + name + "_moved");
        fs::remove_all(moved);
        const std::string file = oldFormat ? "scene.ssn" : "scene.xml";
        // In the old format the test writes the surrounding records itself: an empty tree list
        // first, and after the records `StoreLegacy` adds, a record that points at the texture
        // record by its ID.
        if (oldFormat) {
            WmlDeprecated::Serializer serializer;
            serializer.CreateRecord(1u, 20481u)->SetValue("TreeListSize", 0u);
            // The scene file path is set before storing, so texture names can be written against
            // the scene's folder; the reading checks rely on this after the folder moves.
            manager->SetSceneFilePath((folder / file).string());
            WmlDeprecated::SerializerRecord* textures = manager->StoreLegacy(&serializer);
            EXPECT_NE(textures, nullptr);
            serializer.CreateRecord(2u, 20482u)->SetValue("TexManRecordID", textures->GetID());
            EXPECT_TRUE(serializer.Write((folder / file).string()));
        } else {
            // The new format goes through the same scene-and-textures file manager that
            // `ReadAgain` reads with.
            dravvel::SceneManagerFileScene scene(world.scene);
            dravvel::CSaveLoadManager files;
            files.SetScene(&scene);
            files.SetTextures(manager.get());
            EXPECT_TRUE(files.Write((folder / file).string()));
        }
        // Moving the folder takes with it the images, the scene file and "scene_textures", so
        // reading succeeds only if the names were stored against the scene's folder.
        fs::rename(folder, moved);

        return ReadAgain(moved / file);
    }
    std::unique_ptr<scenetest::World> ReadAgain(const fs::path& path)
    {
        auto readWorld = std::make_unique<scenetest::World>();
        // `readManager` refers to `readWorld`'s scene, so callers must reset `readManager` before
        // the world that this function returns.
        readManager = std::make_unique<CTextureManager>(&readWorld->scene, nullptr);
        readManager->SetPatchComputation(std::make_unique<SquareComputation>());
        dravvel::SceneManagerFileScene scene(readWorld->scene);
        dravvel::CSaveLoadManager files;
        files.SetScene(&scene);
        files.SetTextures(readManager.get());
        EXPECT_TRUE(files.Read(path.string()));
        return readWorld;
    }
    std::unique_ptr<CTextureManager> readManager;
};

TEST_F(TextureRecordsTest, TexturesAndPatchesSurviveBothFormatsInAMovedFolder)
{
    // The same scene is checked in both formats. The end of each pass rebuilds the fixture, so the
    // second pass starts from an empty manager.
    for (bool oldFormat : {false, true}) {
        const std::string name = std::string("records_") + (oldFormat ? "ssn" : "xml");
        SCOPED_TRACE(name);
        const fs::path folder = FreshFolder(name);
        GLTexture* green = manager->LoadTextureFile(WriteImage(folder / "img", "green.png", 30));
        // The checkerboard has no file, so writing it must produce one.
        GLTexture* checker = manager->MakeCheckerboard(32, 4);  // made in memory
        GLTexture* blue = manager->LoadTextureFile(WriteImage(folder / "img", "blue.png", 90));
        ASSERT_TRUE(green && checker && blue);
        SurfacePatchSceneObject* onGreen = Make(0.0f);
        onGreen->SetTexture(green);
        onGreen->SetPatchType(2);
        // Moving a deformation handle enables the deformer, which must survive the round trip.
        onGreen->SetDeformationHandle(4, Wml::Vector3f(0.05f, 0.0f, 0.0f));
        SurfacePatchSceneObject* onChecker = Make(1.0f);
        onChecker->SetTexture(checker);
        // Resizing by 0.5 from the 0.25 radius that `Make` gives means the read patch must have
        // radius 0.75.
        onChecker->Resize(0.5f);
        Make(2.0f)->SetTexture(blue);
        // A patch's own texture made in memory (a pasted cut), with a clear texel inside.
        auto cut = std::make_unique<GLTexture>(*checker);
        cut->Texel(5, 5)[3] = 0;
        // The manager takes ownership of the private texture and returns the pointer it keeps.
        GLTexture* own = manager->AddPrivateTexture(std::move(cut));
        Make(3.0f)->SetTexture(own);

        auto read = SaveMoveAndRead(name, oldFormat);
        const fs::path moved = fs::current_path() / ("tm_" + name + "_moved");
        // The in-memory texture went to "<scene name>_textures/" as a PNG named by an ordinary record.
        EXPECT_TRUE(fs::exists(moved / "scene_textures"));
        // Four textures come back: green, checker, blue, and the private one.
        ASSERT_EQ(readManager->GetTextures().Count(), 4);  // the private one comes back as a loaded one
        ASSERT_EQ(readManager->GetPatches().size(), 4u);
        // Patches are read back in the order they were made, so index 0 is the patch on green, 1
        // on the checkerboard and 2 on blue.
        SurfacePatchSceneObject* a = readManager->GetPatches()[0];
        SurfacePatchSceneObject* b = readManager->GetPatches()[1];
        SurfacePatchSceneObject* c = readManager->GetPatches()[2];
        ASSERT_TRUE(a->GetTexture() && b->GetTexture() && c->GetTexture());
        // Relative names resolved against the moved scene's folder.
        EXPECT_EQ(a->GetTexture()->Texel(3, 3)[0], 30);
        EXPECT_EQ(c->GetTexture()->Texel(3, 3)[0], 90);
        EXPECT_NE(readManager->GetTextureFileName(a->GetTexture()->GetID()).find("_moved"), std::string::npos);
        // Checks the width along with one dark and one light texel of the checkerboard written
        // from memory.
        EXPECT_EQ(b->GetTexture()->GetWidth(), 32u);
        EXPECT_EQ(b->GetTexture()->Texel(5, 1)[0], 0);
        EXPECT_EQ(b->GetTexture()->Texel(5, 5)[0], 255);
        // The type is not saved; radius, frame and the deformer are.
        EXPECT_EQ(a->GetPatchType(), 0);
        EXPECT_TRUE(a->IsDeformerEnabled());
        EXPECT_FLOAT_EQ(b->GetRadius(), 0.75f);
        GLTexture* ownRead = readManager->GetPatches()[3]->GetTexture();
        // Although its pixels are almost the same as the checkerboard's, the private texture must
        // not be merged into it.
        ASSERT_TRUE(ownRead && ownRead != b->GetTexture());
        EXPECT_EQ(ownRead->Texel(5, 5)[3], 0);
        EXPECT_EQ(ownRead->Texel(6, 5)[3], 255);
        // The origin X of 1.0 comes from `Make(1.0f)`.
        EXPECT_NEAR(b->GetFrame().Origin().X(), 1.0f, 1e-6f);
        for (SurfacePatchSceneObject* patch : readManager->GetPatches())
            EXPECT_TRUE(read->scene.GetSceneObjectManager().IsListed(patch));

        // A texture file missing at reading is skipped: its patch gets the first texture read.
        fs::remove(moved / "img" / "blue.png");
        // The old `readManager` is reset before `ReadAgain` makes the new one and replaces `read`,
        // because it refers to that world's scene.
        readManager.reset();
        read = ReadAgain(moved / (oldFormat ? "scene.ssn" : "scene.xml"));
        ASSERT_EQ(readManager->GetTextures().Count(), 3);
        // Only three textures are read, and the patch that used blue falls back to `At(0)`.
        EXPECT_EQ(readManager->GetPatches()[2]->GetTexture(), readManager->GetTextures().At(0));
        // `readManager` goes before `read`, because it refers to `read`'s scene.
        readManager.reset();
        read.reset();
        manager.reset();  // its patches go with it
        SetUp();
    }
}

// A scene opened into a scene (or a program) that already holds a texture with the same pixels,
// such as the written copy of the built-in checkerboard, uses that texture instead of adding a
// copy each time; a texture whose pixels differ still loads as its own.
TEST_F(TextureRecordsTest, TexturesWithPixelsAlreadyLoadedAreNotAddedAgain)
{
    const fs::path folder = FreshFolder("reuse");
    GLTexture* checker = manager->MakeCheckerboard(32, 4);
    GLTexture* green = manager->LoadTextureFile(WriteImage(folder / "img", "green.png", 30));
    ASSERT_TRUE(checker && green);
    Make(0.0f)->SetTexture(checker);
    Make(1.0f)->SetTexture(green);
    const fs::path path = folder / "scene.xml";
    {
        dravvel::SceneManagerFileScene scene(world.scene);
        dravvel::CSaveLoadManager files;
        files.SetScene(&scene);
        files.SetTextures(manager.get());
        ASSERT_TRUE(files.Write(path.string()));
    }
    // The checkerboard from memory was written out, so reading it can meet pixels that already
    // exist.
    ASSERT_TRUE(fs::exists(folder / "scene_textures"));
    // Reads the written scene into the given world and manager, adding to whatever they already
    // hold.
    const auto open = [&](scenetest::World& into, CTextureManager& textures) {
        dravvel::SceneManagerFileScene scene(into.scene);
        dravvel::CSaveLoadManager files;
        files.SetScene(&scene);
        files.SetTextures(&textures);
        EXPECT_TRUE(files.Read(path.string()));
    };

    // Opened twice into the scene it came from: still one checkerboard and one green texture.
    open(world, *manager);
    open(world, *manager);
    EXPECT_EQ(manager->GetTextures().Count(), 2);
    ASSERT_EQ(manager->GetPatches().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(manager->GetPatches()[i]->GetTexture(), i % 2 == 0 ? checker : green) << i;
    // Because no texture was added, no extra button appears either.
    EXPECT_EQ(ButtonNames().size(), 3u);  // "OpenTextureButton" and one per texture

    // A program whose own checkerboard has other squares loads the written one as its own.
    for (const int square : {4, 8}) {
        SCOPED_TRACE(square);
        scenetest::World other;
        CTextureManager textures(&other.scene, nullptr);
        textures.SetPatchComputation(std::make_unique<SquareComputation>());
        GLTexture* own = textures.MakeCheckerboard(32, square);
        open(other, textures);
        EXPECT_EQ(textures.GetTextures().Count(), square == 4 ? 2 : 3);
        ASSERT_EQ(textures.GetPatches().size(), 2u);
        GLTexture* read = textures.GetPatches()[0]->GetTexture();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read == own, square == 4);
        // Whether reused or added, the patch's texels equal the original checkerboard's.
        EXPECT_EQ(read->Texels(), checker->Texels());
        EXPECT_EQ(textures.GetPatches()[1]->GetTexture()->Texel(3, 3)[0], 30);
    }
}

TEST_F(TextureRecordsTest, BadPatchRecordsReadAsSafeValues)
{
    // One serializer holds the record of every case; each case gets a new "SurfaceDecal" record of
    // its own.
    Wml::Serializer serializer;
    struct Case {
        const char* what;
        std::function<void(Wml::SerializerRecord&)> fill;
        bool deformer;
        float radius;
    } cases[] = {
        {"handles disagree with the count",
         [](Wml::SerializerRecord& r) {
             r.SetValue("DeformerEnabled", 1);
             r.SetValue("HandleCount", 9);
             r.SetValue("HandleInitial", std::vector<Wml::Vector2f>(9));
             r.SetValue("HandleDeformed", std::vector<Wml::Vector2f>(8));
             r.SetValue("PatchRadius", 0.2f);
         },
         false, 0.2f},
        {"count without vectors",
         [](Wml::SerializerRecord& r) {
             r.SetValue("DeformerEnabled", 1);
             r.SetValue("HandleCount", 9);
         },
         false, 0.1f},
        {"negative radius", [](Wml::SerializerRecord& r) { r.SetValue("PatchRadius", -3.0f); }, false, 0.05f},
        {"zero radius", [](Wml::SerializerRecord& r) { r.SetValue("PatchRadius", 0.0f); }, false, 0.05f},
        {"skewed frame",
         [](Wml::SerializerRecord& r) {
             Wml::Frame3f frame;
             // The axes given are neither unit length nor perpendicular; the restored frame must
             // still be orthonormal.
             frame.SetFrame(Wml::Vector3f(1, 2, 3), Wml::Vector3f(2, 0, 0), Wml::Vector3f(1, 1, 0), Wml::Vector3f(0, 0, 5));
             r.SetValue("PatchFrame", frame);
         },
         false, 0.1f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Wml::SerializerRecord* record = serializer.CreateRecord("SurfaceDecal");
        test.fill(*record);
        // The test owns the restored object, which is deleted at the end of each case.
        std::unique_ptr<vrkui::SceneObject> object(manager->RestorePatch(&serializer, record));
        auto* patch = dynamic_cast<SurfacePatchSceneObject*>(object.get());
        ASSERT_NE(patch, nullptr);
        // In both bad handle cases the deformer comes back disabled, yet the deformer still has 9
        // handles.
        EXPECT_EQ(patch->IsDeformerEnabled(), test.deformer);
        EXPECT_EQ(patch->GetDeformer().GetNumHandles(), 9u);
        EXPECT_FLOAT_EQ(patch->GetRadius(), test.radius);
        const Wml::Frame3f frame = patch->GetFrame();
        // Each axis must have unit length and be perpendicular to the next one, wrapping from 2 to
        // 0.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(frame.Axis(i).Length(), 1.0f, 1e-5f);
            EXPECT_NEAR(frame.Axis(i).Dot(frame.Axis((i + 1) % 3)), 0.0f, 1e-5f);
        }
    }
}

}  // namespace

namespace {

// A stroke of samples along the points (pixel positions), hitting `shape` where `hits` says.
dravvel::StrokeAnalysis Stroke(const std::vector<Wml::Vector2f>& pixels, vrkui_bt::BlobTreeNodeSceneObject* shape,
                               bool allHit, bool closed)
{
    dravvel::StrokeAnalysis analysis;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        dravvel::SketchSample sample;
        sample.stroke = 0;
        sample.position = pixels[i];
        // A hit point is the pixel position divided by 100, so the 40-pixel strokes below hit
        // between 0 and 0.4.
        sample.hitPoint = Wml::Vector3f(pixels[i].X() / 100.0f, pixels[i].Y() / 100.0f, 0.0f);
        // When `allHit` is false only the first sample misses the shape, as for a stroke that
        // starts off the surface.
        sample.hitObject = (allHit || i > 0) ? shape : nullptr;
        analysis.strokeSamples.push_back(sample);
    }
    if (closed) {
        for (const Wml::Vector2f& p : pixels) analysis.polyLine.AddVertex(p);
        // Edges join each vertex to the next, and the last to the first. With five points the
        // edges are 0–1, 1–2, 2–3, 3–4 and 4–0.
        for (std::uint32_t i = 0; i < pixels.size(); ++i)
            analysis.polyLine.AddEdge({i, std::uint32_t((i + 1) % pixels.size())});
    }
    return analysis;
}

TEST_F(TextureManagerTest, StrokeActionsAreOfferedByTheirRules)
{
    vrkui_bt::BlobTreeNodeSceneObject* shape = world.Make(vrkui_bt::SO_Point);
    const std::vector<Wml::Vector2f> line{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
    const std::vector<Wml::Vector2f> bend{{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}};
    // The fifth point (1,20) lies close to the start, and `Stroke` closes the outline back to it.
    const std::vector<Wml::Vector2f> square{{0, 0}, {40, 0}, {40, 40}, {0, 40}, {1, 20}};
    using A = dravvel::TextureSketchAction;
    auto ids = [](std::initializer_list<A> actions) {
        std::vector<int> out;
        for (A a : actions) out.push_back(int(a));
        return out;
    };
    // No patch selected.
    world.scene.SelectOnly(shape);
    // A straight stroke on the surface offers patch creation and a vector stroke, while the zigzag
    // offers only a polyline.
    EXPECT_EQ(manager->OfferedActions(Stroke(line, shape, true, false)), ids({A::CreatePatch, A::VectorStroke}));
    EXPECT_EQ(manager->OfferedActions(Stroke(bend, shape, true, false)), ids({A::VectorPolyLine}));
    EXPECT_TRUE(manager->OfferedActions(Stroke(line, shape, false, false)).empty());  // one sample off the surface
    // A texture on the clipboard adds paste-region between the other two actions.
    manager->SetClipboardTexture(manager->MakeCheckerboard(16, 4));
    EXPECT_EQ(manager->OfferedActions(Stroke(line, shape, true, false)),
              ids({A::CreatePatch, A::PasteRegion, A::VectorStroke}));
    EXPECT_EQ(manager->OfferedActions(Stroke(square, shape, true, true)), ids({A::CutRegion, A::VectorPolyLine}));
    // A patch selected: it takes the toolbar alone.
    SurfacePatchSceneObject* patch = Make(0.0f);
    EXPECT_TRUE(manager->ClaimsSuggestions());
    EXPECT_EQ(manager->OfferedActions(Stroke(line, shape, true, false)), ids({A::BlurPatch, A::CopyPatch}));
    EXPECT_EQ(manager->OfferedActions(Stroke(square, shape, true, true)),
              ids({A::CropPatch, A::BlurPatch, A::BlurRegion}));
    // A stroke starting away from the patch copies nothing.
    patch->Translate(Wml::Vector3f(5.0f, 5.0f, 0.0f), false);
    EXPECT_EQ(manager->OfferedActions(Stroke(line, shape, true, false)), ids({A::BlurPatch}));
    // Every action's button carries the name given for that action in the button table.
    for (int i = 0; i < dravvel::kTextureSketchActionCount; ++i)
        EXPECT_EQ(manager->GetActionButton(i)->GetName(), dravvel::kTextureSketchActionButtons[i].name);
}

}  // namespace
