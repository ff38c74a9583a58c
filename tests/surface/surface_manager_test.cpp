// The surface manager on real BlobTrees, without windows: change propagation, lazy and regional
// polygonization, resolution, refinement and the selection colouring.
#include "surface/CSurfaceManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "blobtree/blobtree_test_util.h"
#include "surface/surface_fixtures.h"
#include "debuglog/DebugLog.h"
#include "mesh/MeshChecks.h"
#include "platform/CommandIds.h"
#include "platform/StatusText.h"
#include "sketch/memory_limit.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/Point.h"

using dravvel::CSurfaceManager;
using dravvel::TreeSurface;

using surfacetest::CountingListener;
using surfacetest::Move;
using surfacetest::Scene;
using surfacetest::Surface;

namespace {

// The search restarts one past each hit, so overlapping matches count: "aaa" in "aaaa" is found at
// 0 and 1, giving 2.
int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void SetBounded(CSurfaceManager& manager, bool bounded)
{
    manager.GetSettings().algorithm = bounded ? CSurfaceManager::BoundedMarchingCubes : CSurfaceManager::MarchingCubes;
}

// The mesh a fresh full polygonization of the tree gives with the manager's settings.
std::vector<std::array<float, 9>> Rebuilt(vrkbt::RootNode& root, float cellSize)
{
    // A new polygonizer with no history over the root's field bounds, used as the reference that
    // regional updates and rebuilds must match triangle for triangle.
    vrkimplicit::DynamicGG4Polygonizer3D fresh;
    Wml::AxisAlignedBox3f bounds;
    root.FieldBounds(bounds);
    fresh.SetCellSize(bounds, cellSize);
    fresh.SetScalarField(&root);
    fresh.Polygonize(true);
    return meshtest::TriangleSet(fresh.GetMesh());
}

// Two blobs and a cell size of 0.05; trees are added inside each test, so a test can change the
// settings before its first build.
class SurfaceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.AddBlob(Wml::Vector3f(-0.3f, 0.0f, 0.0f), 0.35f);
        scene.AddBlob(Wml::Vector3f(0.35f, 0.1f, 0.0f), 0.3f);
        manager.GetSettings().cellSize = 0.05f;
    }
    Scene scene;
    CSurfaceManager manager;
    CountingListener listener;
};

TEST_F(SurfaceManagerTest, TenChangesCostOnePolygonizationWhoseDirtyBoxCoversThemAll)
{
    manager.AddSurfaceListener(&listener);
    manager.AddBlobTree(&scene.root);
    // The second AddBlobTree adds no surface; the size check after GetSurfaces below confirms one.
    manager.AddBlobTree(&scene.root);  // known trees are not added twice
    ASSERT_NE(Surface(manager), nullptr);
    std::vector<Wml::AxisAlignedBox3f> regions;
    blobtree_test::RecordingListener recorder;
    // Records each region the root reports, for comparison with the surface's dirty box once it is
    // rebuilt.
    scene.root.AddListener(&recorder);
    // i % 2 alternates the two blobs; shifts grow from 0.01 to 0.10 along x.
    for (int i = 0; i < 10; ++i) Move(scene.nodes[i % 2].get(), Wml::Vector3f(0.01f * (i + 1), 0.0f, 0.0f));
    scene.root.RemoveListener(&recorder);
    // Ten notifications, but no polygonization yet: that waits for the next fetch.
    EXPECT_EQ(listener.changed, 10);

    dravvel::DebugLogCapture log;
    std::vector<TreeSurface*> surfaces;
    manager.GetSurfaces(surfaces);
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_EQ(Occurrences(log.Text(), "Polygonization Time: "), 1);
    EXPECT_EQ(Occurrences(log.Text(), " \n"), 1);
    // The full polygonizer leaves the dirty box as it is, so it still shows every region.
    ASSERT_EQ(recorder.calls.size(), 10u);
    for (const auto& [node, region] : recorder.calls) EXPECT_TRUE(surfaces[0]->dirtyBox.Contained(region));
    EXPECT_GT(surfaces[0]->Mesh().GetNumTriangles(), 0u);
}

TEST_F(SurfaceManagerTest, ARepeatedRequestEvaluatesNothing)
{
    // The raw pointer is kept to read the evaluation counter; the unique_ptr is what frees the
    // ball.
    auto* ball = new blobtree_test::CountingBall(Wml::Vector3f(0.0f, 0.4f, 0.0f), 0.5f);
    std::unique_ptr<blobtree_test::CountingBall> ballOwner(ball);
    blobtree_test::BallNode ballNode(ball);
    scene.root.AddChild(&ballNode);
    for (bool bounded : {false, true}) {
        SCOPED_TRACE(bounded);
        CSurfaceManager m;
        m.GetSettings().cellSize = 0.05f;
        SetBounded(m, bounded);
        m.AddBlobTree(&scene.root);
        // A selection source is set too, so the repeated fetch has selection colouring to work out
        // as well and must still evaluate nothing.
        m.SetSelectedNodeSource([&] { return static_cast<vrkbt::BlobTreeNode*>(&ballNode); });
        ASSERT_GT(Surface(m)->Mesh().GetNumTriangles(), 0u);
        const long before = ball->evaluations;
        dravvel::DebugLogCapture log;
        Surface(m);
        EXPECT_EQ(ball->evaluations, before);
        EXPECT_EQ(Occurrences(log.Text(), "Polygonization Time: "), 0);
    }
    // The node is a local of this test while the root lives in the fixture, so it is unlinked
    // before it goes out of scope.
    scene.root.RemoveChild(&ballNode);
}

// Changes of a given share of the bounds' volume: above one half the bounded polygonizer
// rebuilds (evaluating about as much as the first build), below it re-meshes the region.
TEST_F(SurfaceManagerTest, BoundedModeRebuildsLargeChangesAndUpdatesSmallOnes)
{
    SetBounded(manager, true);
    manager.AddBlobTree(&scene.root);
    TreeSurface* surface = Surface(manager);
    ASSERT_TRUE(surface->bounded);
    // The evaluation count of the first full build is the yardstick for the cases below.
    const auto firstBuild = surface->boundedPolygonizer.GetEvaluationCounts().values;
    ASSERT_GT(firstBuild, 0u);
    Wml::AxisAlignedBox3f bounds;
    scene.root.FieldBounds(bounds);

    struct Case {
        float share;
        bool rebuild;
    } cases[] = {{0.6f, true}, {0.1f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        Wml::AxisAlignedBox3f region = bounds;
        // The region keeps the full y and z extent and cuts x, so its volume share equals share:
        // 0.6 spans from Min to Min plus 0.6 of the width.
        region.Max[0] = bounds.Min[0] + c.share * (bounds.Max[0] - bounds.Min[0]);
        // Reported directly with no real edit: only the size of the region decides between rebuild
        // and update.
        manager.OnBlobTreeModified(scene.nodes[0].get(), region);
        EXPECT_FALSE(surface->upToDate);
        Surface(manager);
        const auto evaluations = surface->boundedPolygonizer.GetEvaluationCounts().values;
        if (c.rebuild)
            EXPECT_GT(evaluations, firstBuild * 9 / 10);
        else
            EXPECT_LT(evaluations, firstBuild / 2);
        // The bounded path empties the dirty box after use, unlike the full path in the first
        // test.
        EXPECT_TRUE(surface->dirtyBox.IsEmpty());
    }
}

TEST_F(SurfaceManagerTest, BoundedMeshEqualsARebuildAfterRandomEdits)
{
    SetBounded(manager, true);
    manager.AddBlobTree(&scene.root);
    Surface(manager);
    // A fixed seed keeps the edit sequence the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> step(-0.08f, 0.08f);
    std::vector<vrkbt::PointNode*> live = {scene.nodes[0].get(), scene.nodes[1].get()};
    for (int edit = 0; edit < 12; ++edit) {
        SCOPED_TRACE(edit);
        // Kinds cycle move, add, move, remove: adds at edits 1, 5, 9 and removes at 3, 7, 11 take
        // the blob just added, so live never drops below the two fixture blobs.
        const int kind = edit % 4;
        if (kind == 1) {
            // step times 5 places new blobs within 0.4 of the origin on each axis.
            live.push_back(scene.AddBlob(Wml::Vector3f(step(random) * 5, step(random) * 5, step(random) * 5), 0.2f));
        } else if (kind == 3 && live.size() > 1) {
            scene.Remove(live.back());
            live.pop_back();
        } else {
            Move(live[random() % live.size()], Wml::Vector3f(step(random), step(random), step(random)));
        }
        TreeSurface* surface = Surface(manager);
        EXPECT_EQ(meshtest::TriangleSet(surface->Mesh()), Rebuilt(scene.root, 0.05f));
    }
}

// Switching "Control Grid Resolution" off returns to the cell size's lattice at once.
TEST_F(SurfaceManagerTest, LeavingCellCountModeRebuildsOnTheCellSizeLattice)
{
    SetBounded(manager, true);
    manager.AddBlobTree(&scene.root);
    auto& settings = manager.GetSettings();
    settings.controlGridResolution = true;
    // Thirteen cells across gives a coarser lattice than the 0.05 cell size; InvalidateAll marks
    // the surfaces stale so the next fetch uses the new settings.
    settings.cellCount = 13;
    manager.InvalidateAll();
    TreeSurface* surface = Surface(manager);
    const auto coarse = meshtest::TriangleSet(surface->Mesh());
    settings.controlGridResolution = false;
    manager.InvalidateAll();
    Surface(manager);
    EXPECT_NE(meshtest::TriangleSet(surface->Mesh()), coarse);
    // With grid control off the mesh must be the one a rebuild at the cell size gives.
    EXPECT_EQ(meshtest::TriangleSet(surface->Mesh()), Rebuilt(scene.root, 0.05f));
}

TEST(SurfaceManagerEmpty, EmptyOrFlatScenesGiveEmptyMeshesInBothModes)
{
    for (bool bounded : {false, true}) {
        SCOPED_TRACE(bounded);
        Scene scene;
        CSurfaceManager manager;
        SetBounded(manager, bounded);
        manager.AddBlobTree(&scene.root);
        // A scene with no blobs gives an empty mesh, not a failure, in both modes.
        EXPECT_EQ(Surface(manager)->Mesh().GetNumTriangles(), 0u);
        // A blob appears, and vanishes again: no ghost of it stays.
        vrkbt::PointNode* blob = scene.AddBlob(Wml::Vector3f::ZERO, 0.3f);
        EXPECT_GT(Surface(manager)->Mesh().GetNumTriangles(), 0u);
        scene.Remove(blob);
        EXPECT_EQ(Surface(manager)->Mesh().GetNumTriangles(), 0u);
        // Vertices are checked as well as triangles, so no stray points of the removed blob stay.
        EXPECT_EQ(Surface(manager)->Mesh().GetNumVertices(), 0u);
        scene.AddBlob(Wml::Vector3f::ZERO, 0.3f);
        EXPECT_GT(Surface(manager)->Mesh().GetNumTriangles(), 0u);
    }
}

TEST_F(SurfaceManagerTest, CellSizeStepsKeepTheFloorAndIgnoreNonFiniteFactors)
{
    manager.AddSurfaceListener(&listener);
    auto& settings = manager.GetSettings();
    // factor 0 on command rows is not used: each command applies its own step, for example 0.1 to
    // 0.09 for finer and 0.1 to 0.11 for coarser.
    struct Case {
        unsigned command;  // 0: call directly
        bool down, multiply;
        float factor, from, expected;
    } cases[] = {
        {ID_EDIT_FINER_MESH, true, true, 0.0f, 0.001f, 0.001f},
        {ID_EDIT_FINER_MESH, true, true, 0.0f, 0.1f, 0.09f},
        {ID_EDIT_COARSER_MESH, false, true, 0.0f, 0.1f, 0.11f},
        {0, true, false, 0.05f, 0.1f, 0.05f},
        {0, true, false, 0.5f, 0.1f, 0.001f},
        {0, false, false, 0.05f, 0.1f, 0.15f},
        {0, true, true, std::nanf(""), 0.1f, 0.1f},
        {0, false, true, INFINITY, 0.1f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // Cases: finer at the 0.001 floor stays there; subtracting 0.05 from 0.1 gives 0.05;
        // subtracting 0.5 would go below zero and ends at the floor; adding 0.05 gives 0.15; NaN
        // and infinite factors leave 0.1.
        settings.cellSize = c.from;
        if (c.command) {
            dravvel::CommandUIState state;
            ASSERT_TRUE(manager.OnUpdateCommandUI(c.command, state));
            EXPECT_TRUE(state.enabled);
            EXPECT_TRUE(manager.OnCommand(c.command));
        } else if (c.down) {
            manager.ScaleCellSizeDown(c.factor, c.multiply);
        } else {
            manager.ScaleCellSizeUp(c.factor, c.multiply);
        }
        EXPECT_FLOAT_EQ(settings.cellSize, c.expected);
    }
    // Six of the eight cases notify listeners.
    EXPECT_EQ(listener.changed, 6);
}

TEST(SurfaceManagerColour, SelectionColourFollowsTheFormula)
{
    struct Case {
        float t;
        float w;
    } cases[] = {{-1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {0.5f, 0.0f}, {0.25f, 0.421875f}, {0.75f, 0.421875f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const Wml::ColorRGBA colour = CSurfaceManager::SelectionColour(c.t);
        // With weight w, red is 1 - 0.5w and blue 0.5w: w of 1 gives (0.5, 1, 0.5), w of 0 gives
        // pure yellow (1, 1, 0). The cases pin w at t = -1, 0, 0.25, 0.5, 0.75 and 1.
        EXPECT_FLOAT_EQ(colour.R(), 1.0f - 0.5f * c.w);
        EXPECT_FLOAT_EQ(colour.G(), 1.0f);
        EXPECT_FLOAT_EQ(colour.B(), 0.5f * c.w);
    }
}

TEST_F(SurfaceManagerTest, TheSelectedBlobTurnsYellowOnlyAfterSelectionChanges)
{
    manager.AddSurfaceListener(&listener);
    manager.AddBlobTree(&scene.root);
    vrkbt::BlobTreeNode* selected = nullptr;
    manager.SetSelectedNodeSource([&] { return selected; });
    auto yellowShare = [&] {
        TreeSurface* s = Surface(manager);
        const auto& mesh = s->mesh;
        unsigned yellow = 0;
        // Blue below 0.25 means a weight under one half, that is, closer to yellow than to the
        // unselected colour.
        for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) yellow += mesh.GetColor(i).B() < 0.25f;
        return double(yellow) / mesh.GetNumVertices();
    };
    EXPECT_EQ(yellowShare(), 0.0);
    selected = scene.nodes[0].get();
    // The source is read only when the manager is told of a selection, so changing the pointer
    // alone does nothing.
    EXPECT_EQ(yellowShare(), 0.0);  // nothing was told: the colours stay
    manager.OnSelectionPicked({});
    EXPECT_EQ(listener.colours, 1);
    const double share = yellowShare();
    // One of the two blobs is selected, so a share between 0.3 and 0.8 of the vertices is yellow.
    EXPECT_GT(share, 0.3);
    EXPECT_LT(share, 0.8);
    manager.SetSelectionColoring(false);
    selected = nullptr;
    manager.OnSelectionChanged({});
    // With colouring off, a selection change leaves the last colours as they were.
    EXPECT_EQ(yellowShare(), share);  // the switch is off: colours are left alone
}

TEST_F(SurfaceManagerTest, RefinementBringsStaleSurfacesUpToDateAndSkipsBoundedOnes)
{
    manager.GetSettings().cellSize = 0.1f;
    manager.AddSurfaceListener(&listener);
    manager.AddBlobTree(&scene.root);
    TreeSurface* surface = Surface(manager);
    // The move makes the surface stale, so QuickRefine first brings it up to date and then refines
    // it.
    Move(scene.nodes[1].get(), Wml::Vector3f(0.05f, 0.0f, 0.0f));
    ASSERT_FALSE(surface->upToDate);
    listener.changed = 0;
    manager.QuickRefine();
    EXPECT_TRUE(surface->upToDate);
    EXPECT_EQ(listener.changed, 1);
    EXPECT_TRUE(meshtest::Analyze(surface->mesh).ClosedManifold());
    double error = 0.0;
    for (unsigned i = 0; i < surface->mesh.GetNumVertices(); ++i) {
        Wml::Vector3f p;
        surface->mesh.GetVertex(i, p);
        // Measures how far each vertex's field value is from the iso value 0.5; under 0.01 means
        // the vertices were pulled onto the surface.
        error = std::max(error, double(std::fabs(scene.root.Value(p.X(), p.Y(), p.Z()) - 0.5f)));
    }
    EXPECT_LT(error, 0.01);

    CSurfaceManager bounded;
    SetBounded(bounded, true);
    bounded.AddBlobTree(&scene.root);
    const auto before = meshtest::TriangleSet(Surface(bounded)->Mesh());
    ASSERT_FALSE(before.empty());
    // In bounded mode QuickRefine leaves the mesh as it was.
    bounded.QuickRefine();
    EXPECT_EQ(meshtest::TriangleSet(Surface(bounded)->Mesh()), before);
}

TEST_F(SurfaceManagerTest, AlwaysQuickRefineRefinesEachFreshFullMesh)
{
    manager.GetSettings().alwaysQuickRefine = true;
    manager.AddBlobTree(&scene.root);
    dravvel::DebugLogCapture log;
    Surface(manager);
    // The second fetch finds the mesh fresh, so the refinement runs once.
    Surface(manager);
    EXPECT_EQ(Occurrences(log.Text(), "Auto Quick-Refining!\n"), 1);
}

TEST_F(SurfaceManagerTest, ChangesOfOtherTreesAreIgnoredAndRootsAreLeftOnDestruction)
{
    Scene other;
    vrkbt::PointNode* stray = other.AddBlob(Wml::Vector3f::ZERO, 0.2f);
    {
        CSurfaceManager m;
        m.AddSurfaceListener(&listener);
        m.AddBlobTree(&scene.root);
        Surface(m);
        // The node belongs to a tree this manager never added, so the change is not counted and
        // marks nothing dirty.
        m.OnBlobTreeModified(stray, Wml::AxisAlignedBox3f(Wml::Vector3f::ZERO, 1.0f));
        EXPECT_EQ(listener.changed, 0);
        EXPECT_TRUE(Surface(m)->dirtyBox.IsEmpty());
        // The manager registers itself as one listener on the root and removes itself when
        // destroyed.
        EXPECT_EQ(scene.root.GetListeners().size(), 1u);
    }
    EXPECT_TRUE(scene.root.GetListeners().empty());
}

TEST(SurfaceManagerCommands, DialogCommandsNeedTheWindow)
{
    CSurfaceManager manager;
    dravvel::CommandUIState state;
    // Without a hidden window the dialog command is handled but disabled, and RunRefinementDialog
    // just returns.
    EXPECT_TRUE(manager.OnUpdateCommandUI(ID_VIEW_POLYGONIZER_CONTROL, state));
    EXPECT_FALSE(state.enabled);
    manager.RunRefinementDialog();  // no window: nothing to show, nothing refined
    for (unsigned id : {ID_FILE_OPEN, ID_EDIT_REFINE_MESH, ID_EDIT_QUICK_REFINE}) {
        // The manager handles none of these three ids while it has no window.
        EXPECT_FALSE(manager.OnUpdateCommandUI(id, state));
        EXPECT_FALSE(manager.OnCommand(id));
    }
}

}  // namespace

// A cached CSG tree: root → difference (cached) of a blend (cached) of two blobs and a third
// blob. Caches interpolate their children's caches, so an edit changes the answers a little
// beyond its own box; the regional update must still give the rebuild's mesh, and the caches
// must answer what caches filled from scratch answer.
class CachedTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Caching is turned on for the whole process, so each cached node here answers through its
        // cache.
        vrkbt::FieldCacheManager::Get().EnableCaching(true);
        blend.AddChild(&nodeA);
        blend.AddChild(&nodeB);
        difference.AddChild(&blend);
        difference.AddChild(&nodeC);
        root.AddChild(&difference);
    }
    void TearDown() override
    {
        // Links are undone first because members are destroyed in reverse order: the root,
        // declared last, would go first while still holding the difference.
        root.RemoveChild(&difference);
        difference.ClearChildren();
        blend.ClearChildren();
    }
    // Values at lattice points across the tree, with the caches as they are.
    std::vector<float> Sample()
    {
        // 25 points per axis, 15625 in all, at steps of about 0.07 covering roughly -0.85 to 0.85
        // in x.
        std::vector<float> values;
        for (int k = -12; k <= 12; ++k)
            for (int j = -12; j <= 12; ++j)
                for (int i = -12; i <= 12; ++i) values.push_back(root.Value(0.071f * i, 0.067f * j, 0.063f * k));
        return values;
    }
    blobtree_test::CacheDefaultsGuard guard;
    vrkimplicit::Point a{Wml::Vector3f(-0.25f, 0.0f, 0.0f), 0.4f}, b{Wml::Vector3f(0.3f, 0.1f, 0.0f), 0.35f},
        c{Wml::Vector3f(0.1f, 0.3f, 0.25f), 0.25f};
    vrkbt::PointNode nodeA{&a}, nodeB{&b}, nodeC{&c};
    vrkimplicit::SumBlend blendOp;
    vrkbt::SumBlendNode blend{&blendOp};
    vrkimplicit::MinMaxDifference differenceOp;
    vrkbt::MinMaxDifferenceNode difference{&differenceOp};
    vrkimplicit::MinMaxUnion unionOp;
    vrkbt::RootNode root{&unionOp};
};

TEST_F(CachedTreeTest, RegionalUpdatesEqualRebuildsAndCachesForgetTheirHistory)
{
    CSurfaceManager manager;
    manager.GetSettings().cellSize = 0.04f;
    SetBounded(manager, true);
    manager.AddBlobTree(&root);
    Surface(manager);
    Wml::Matrix3f turn;
    // The axis is divided by its length to make it a unit vector; the angle is 0.4 radians.
    turn.FromAxisAngle(Wml::Vector3f(0.3f, 0.8f, 0.5f) / Wml::Vector3f(0.3f, 0.8f, 0.5f).Length(), 0.4f);
    const std::function<void()> edits[] = {
        [&] { nodeA.Translate(Wml::Vector3f(0.03f, -0.02f, 0.05f), true); },
        [&] { nodeB.SetSize(0.42f); },
        [&] { blend.Rotate(turn); },
        [&] { nodeC.Translate(Wml::Vector3f(-0.04f, 0.0f, 0.02f), true); },
        [&] { blend.Translate(Wml::Vector3f(0.05f, 0.05f, 0.0f), true); },
        [&] { nodeB.SetSize(0.3f); },
        [&] { blend.RemoveChild(&nodeB); },  // the blend's cache takes a new lattice
        [&] { blend.AddChild(&nodeB); },
        [&] { blend.EnableCaching(false); },
        [&] { blend.EnableCaching(true); },
    };
    int edit = 0;
    for (const auto& change : edits) {
        SCOPED_TRACE(edit++);
        change();
        // The mesh and samples are taken with the caches as the edits left them; after every cache
        // is invalidated, the same samples must come back, so no cache keeps traces of earlier
        // edits.
        const auto updated = meshtest::TriangleSet(Surface(manager)->Mesh());
        const std::vector<float> kept = Sample();
        EXPECT_EQ(updated, Rebuilt(root, 0.04f));
        for (vrkbt::FieldCache* cache : vrkbt::FieldCacheManager::Get().GetCaches()) cache->Invalidate();
        EXPECT_EQ(kept, Sample());
    }
}

// The caching switch and the changes applied to every cache alter what the cached nodes answer:
// the tree must be re-meshed once (to the mesh a fresh polygonization gives now), and a tree that
// reads no cache, or a change that alters nothing, must not be.
TEST_F(CachedTreeTest, GlobalCacheChangesReMeshEachTreeThatReadsACacheOnce)
{
    vrkbt::FieldCacheManager& caches = vrkbt::FieldCacheManager::Get();
    // The second argument applies the mode to every existing cache as well as the default; the
    // "default value mode only" case passes false and expects no re-mesh.
    caches.SetDefaultValueMode(vrkbt::TriLinear, true);
    caches.SetDefaultGradientMode(vrkbt::TriQuadratic, true);
    // This tree's surface must never be re-meshed: each case allows at most one polygonization in
    // all, and that one belongs to the cached tree.
    Scene uncached;  // blobs right under the root, whose own cache is never read
    uncached.AddBlob(Wml::Vector3f(2.0f, 0.0f, 0.0f), 0.3f);
    CSurfaceManager manager;
    manager.GetSettings().cellSize = 0.04f;
    SetBounded(manager, true);
    manager.AddBlobTree(&root);
    manager.AddBlobTree(&uncached.root);
    Surface(manager);
    // Kept so the resolution cases can restore it; the halving done while caching is off makes
    // "the resolution" a real change later.
    const unsigned resolution = caches.GetDefaultCacheResolution();
    struct Case {
        const char* what;
        std::function<void()> change;
        int polygonizations;
    };
    const Case cases[] = {
        {"caching off", [&] { caches.EnableCaching(false); }, 1},
        {"caching off again", [&] { caches.EnableCaching(false); }, 0},
        {"a resolution while caching is off", [&] { caches.SetDefaultCacheResolution(resolution / 2, true); }, 0},
        {"caching on", [&] { caches.EnableCaching(true); }, 1},
        {"the value mode", [&] { caches.SetDefaultValueMode(vrkbt::TriQuadratic, true); }, 1},
        {"the same value mode", [&] { caches.SetDefaultValueMode(vrkbt::TriQuadratic, true); }, 0},
        {"the default value mode only", [&] { caches.SetDefaultValueMode(vrkbt::TriLinear, false); }, 0},
        {"the gradient mode", [&] { caches.SetDefaultGradientMode(vrkbt::TriLinear, true); }, 1},
        {"the resolution", [&] { caches.SetDefaultCacheResolution(resolution, true); }, 1},
        {"the same resolution", [&] { caches.SetDefaultCacheResolution(resolution, true); }, 0},
        {"a resolution of 0", [&] { caches.SetDefaultCacheResolution(0, true); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dravvel::DebugLogCapture log;
        c.change();
        const auto mesh = meshtest::TriangleSet(Surface(manager)->Mesh());
        // A second fetch must not polygonize again, so the log shows at most the one rebuild the
        // change caused.
        Surface(manager);
        EXPECT_EQ(Occurrences(log.Text(), "Polygonization Time: "), c.polygonizations);
        EXPECT_TRUE(mesh == Rebuilt(root, 0.04f));
    }
    // The resolution of 0 was not taken: the value is still the one set back two cases earlier.
    EXPECT_EQ(caches.GetDefaultCacheResolution(), resolution);
}

namespace {

// Polygonizes at the finest cell size with little memory to spare, then coarser. Exits 0 when
// the failure left an empty surface and a status text, and the next change meshed again.
[[noreturn]] void PolygonizeWithLittleMemory(bool bounded)
{
    // Runs in the child process EXPECT_EXIT starts, so the address-space limit never reaches the
    // rest of the tests.
    Scene scene;
    scene.AddBlob(Wml::Vector3f::ZERO, 0.6f);
    CSurfaceManager manager;
    SetBounded(manager, bounded);
    manager.AddBlobTree(&scene.root);
    // As in the program, the pool's workers have meshed before: a worker first touching its
    // thread-local scratch with no address space left cannot even register it, and aborts.
    manager.GetSettings().cellSize = 0.1f;
    // Each exit code tells one outcome: 3 when the first mesh is empty, 2 when the limit cannot be
    // set, 1 when the failure or the retry went wrong, 0 on success. _Exit skips destructors and
    // atexit handlers, which would otherwise run with memory nearly gone.
    if (Surface(manager)->Mesh().GetNumTriangles() == 0) std::_Exit(3);
    manager.GetSettings().cellSize = CSurfaceManager::kMinCellSize;
    // The move marks the surface stale so the next fetch rebuilds at the finest cell size.
    Move(scene.nodes[0].get(), Wml::Vector3f(-0.01f, 0.0f, 0.0f));
    if (!sketchfixture::LimitAddressSpace(48)) std::_Exit(2);
    const bool failedCleanly = Surface(manager)->Mesh().GetNumTriangles() == 0 &&
                               dravvel::GetStatusText().contains("Out of memory");
    // Back to a coarse cell and another move: the retry must mesh again after the failed build.
    manager.GetSettings().cellSize = 0.1f;
    Move(scene.nodes[0].get(), Wml::Vector3f(0.01f, 0.0f, 0.0f));
    const bool retried = Surface(manager)->Mesh().GetNumTriangles() > 0;
    std::_Exit(failedCleanly && retried ? 0 : 1);
}

}  // namespace

TEST(SurfaceManagerMemory, RunningOutOfMemoryGivesAnEmptySurfaceAndTheNextChangeRetries)
{
    // Skipped under sanitizers, whose own large memory reservations do not fit under an
    // address-space limit.
    SKETCH_SKIP_UNDER_SANITIZER();
    for (bool bounded : {false, true}) {
        SCOPED_TRACE(bounded);
        // The empty pattern accepts any stderr output; only the exit code counts.
        EXPECT_EXIT(PolygonizeWithLittleMemory(bounded), ::testing::ExitedWithCode(0), "");
    }
}
