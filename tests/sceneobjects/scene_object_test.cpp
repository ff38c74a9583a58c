// Scene objects: ids, the name rule, hierarchy and handles, picking, lifetime, and the
// manager's object and selection lists.
#include "sceneobjects/SceneObjectManager.h"

#include "sceneobjects/sceneobject_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vrkui;
using namespace sotest;

namespace {

// Made during static initialisation, before any test: the first object of the run.
const unsigned int g_firstID = SceneObject().GetID();

TEST(SceneObject, IdsStartAtOneAndOnlyGrow)
{
    // Holds only while no other SceneObject is built during static initialisation ahead of this
    // file's global, since the language fixes no order for such initialisation across files.
    EXPECT_EQ(g_firstID, 1u);
    unsigned int last = g_firstID;
    for (int i = 0; i < 5; ++i) {
        SceneObject object;
        // The loop objects die one by one, yet each gets a larger id than the one before, so an id
        // is never handed out again.
        EXPECT_GT(object.GetID(), last);
        last = object.GetID();
    }
}

TEST(SceneObject, LiveObjectsAreFoundByIDUntilDestroyed)
{
    auto object = std::make_unique<SceneObject>();
    const unsigned int id = object->GetID();
    // FindLiveObject maps an id to the object while it lives; destruction must drop the entry, or
    // the lookup below would return a dangling pointer.
    EXPECT_EQ(SceneObject::FindLiveObject(id), object.get());
    object.reset();
    EXPECT_EQ(SceneObject::FindLiveObject(id), nullptr);
    // Ids start at 1, so 0 never names an object and the lookup gives nullptr.
    EXPECT_EQ(SceneObject::FindLiveObject(0), nullptr);
}

TEST(SceneObject, NamesComeFromTheFirstFreeNumberAndAreNeverFreed)
{
    SceneObject a;
    // rfind with position 0 only matches at the start, so this checks that the default name begins
    // with "SceneObject".
    EXPECT_EQ(a.GetName().rfind("SceneObject", 0), 0u);
    // Default names are registered as taken, just like names set later.
    EXPECT_TRUE(SceneObject::IsNameTaken(a.GetName()));

    // Taken names stay taken for the whole run, so this base name must be used by no other test;
    // no number is taken yet, so the first free one is 1.
    EXPECT_EQ(SceneObject::UniqueName("NameRuleThing"), "NameRuleThing1");
    ASSERT_TRUE(a.SetName("NameRuleThing1"));
    {
        SceneObject b;
        ASSERT_TRUE(b.SetName(SceneObject::UniqueName("NameRuleThing")));
        EXPECT_EQ(b.GetName(), "NameRuleThing2");
        // After this rename both 2 and 4 are taken, because the old name is not released.
        ASSERT_TRUE(b.SetName("NameRuleThing4"));
    }
    // "NameRuleThing2" stays taken after the rename and "NameRuleThing4" after b died.
    SceneObject c;
    const std::string before = c.GetName();
    RecordingListener listener;
    c.AddListener(&listener);
    // Rejected names are 2 (kept after b's rename), 4 (kept after b died), a's current name and
    // the empty string; a refused SetName leaves the name as it was and tells no listener.
    EXPECT_FALSE(c.SetName("NameRuleThing2"));
    EXPECT_FALSE(c.SetName("NameRuleThing4"));
    EXPECT_FALSE(c.SetName(a.GetName()));
    EXPECT_FALSE(c.SetName(""));
    EXPECT_EQ(c.GetName(), before);
    EXPECT_TRUE(listener.calls.empty());
    // 1, 2 and 4 are taken, so the first free number is 3, not 5 past the highest.
    EXPECT_EQ(SceneObject::UniqueName("NameRuleThing"), "NameRuleThing3");

    ASSERT_TRUE(c.SetName("NameRuleThing3"));
    // With 3 now taken, 1 through 4 are all taken, so the next is 5.
    EXPECT_EQ(SceneObject::UniqueName("NameRuleThing"), "NameRuleThing5");
    // The one successful rename notifies each listener once, with the renamed object as both the
    // changed object and the cause.
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, &c);
    EXPECT_EQ(listener.calls[0].second, &c);
}

// remover is added twice yet runs once, so a repeated AddListener adds no second entry; its call
// removes victim before victim's turn and victim is then skipped, so notification must cope with
// the list shrinking mid-loop.
TEST(SceneObject, ListenersAreToldInOrderAndMayRemoveEachOtherWhileBeingTold)
{
    SceneObject object;
    struct Remover : SceneObjectListener {
        SceneObject* object = nullptr;
        SceneObjectListener* victim = nullptr;
        int calls = 0;
        void OnSceneObjectChanged(SceneObject*, SceneObject*) override
        {
            ++calls;
            object->RemoveListener(victim);
        }
    } remover;
    RecordingListener victim;
    remover.object = &object;
    remover.victim = &victim;
    object.AddListener(&remover);
    object.AddListener(&remover);
    object.AddListener(&victim);
    // The cause argument may be null; neither listener here looks at it.
    object.NotifyListeners(nullptr);
    EXPECT_EQ(remover.calls, 1);
    EXPECT_TRUE(victim.calls.empty());
}

// For AddChild's index, -1 appends, 0 inserts at the front, 1 goes between a and b, and an index
// equal to (2) or past (7) the child count appends; index 0, for example, gives c at 0, a at 1 and
// b at 2.
TEST(SceneObject, ChildInsertionIndexTable)
{
    struct Case {
        int index;
        std::vector<int> order;  // positions of a, b, c after inserting c
    } cases[] = {{-1, {0, 1, 2}}, {0, {1, 2, 0}}, {1, {0, 2, 1}}, {2, {0, 1, 2}}, {7, {0, 1, 2}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        SceneObject parent, a, b, c;
        parent.AddChild(&a);
        parent.AddChild(&b);
        parent.AddChild(&c, k.index);
        const auto& children = parent.GetChildren();
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(children[k.order[0]], &a);
        EXPECT_EQ(children[k.order[1]], &b);
        EXPECT_EQ(children[k.order[2]], &c);
        EXPECT_EQ(c.GetParent(), &parent);
    }
}

// h1 is listed twice (h1, h2, h1) and RemoveSubObject drops only the first h1, leaving h2, h1;
// adding a handle also makes the owner its parent.
TEST(SceneObject, RemovingAHandleTakesOnlyTheFirstEqualEntry)
{
    SceneObject owner, h1, h2;
    owner.AddSubObject(&h1);
    owner.AddSubObject(&h2);
    owner.AddSubObject(&h1);
    EXPECT_EQ(h1.GetParent(), &owner);
    owner.RemoveSubObject(&h1);
    EXPECT_EQ(owner.GetSubObjects(), (std::vector<SceneObject*>{&h2, &h1}));
    owner.ClearSubObjects();
    EXPECT_TRUE(owner.GetSubObjects().empty());
}

// Rays from RayAlongZThrough start at z = -10 along +z, so a handle at depth z is hit at t = z +
// 10.
TEST(SceneObject, OnlyActiveObjectsPassHitsOnToTheirHandles)
{
    SceneObject owner;
    PointHandle far(Wml::Vector3f(0, 0, 5)), near(Wml::Vector3f(0, 0, 1)), off(Wml::Vector3f(3, 0, 0));
    owner.AddSubObject(&off);
    owner.AddSubObject(&far);
    owner.AddSubObject(&near);
    float t = -1.0f;
    const Wml::Ray3f ray = RayAlongZThrough(0, 0);
    EXPECT_EQ(owner.HitTest(ray, t), nullptr);  // inactive since construction
    // A refused or missed hit test leaves t untouched.
    EXPECT_EQ(t, -1.0f);
    owner.SetInactive(false);
    // The first handle in list order that reports a hit wins, not the nearest.
    EXPECT_EQ(owner.HitTest(ray, t), &far);
    // off sits at x = 3 and misses; far comes next in the list and is hit at t = 5 + 10 = 15, so
    // near (t = 11) is never tried.
    EXPECT_FLOAT_EQ(t, 15.0f);
    EXPECT_EQ(owner.HitTest(RayAlongZThrough(9, 9), t), nullptr);
}

// The point is (1, 2, 3) and each ray starts at z = 0, so a hit has t = 3; offsets of 0.07 and
// 0.071 bracket the pick radius, and a point behind the ray's start or exactly at it (t = 0) does
// not count.
TEST(GenericPointSceneObject, HitTable)
{
    PointHandle point(Wml::Vector3f(1, 2, 3));
    struct Case {
        const char* what;
        Wml::Ray3f ray;
        bool hit;
        float t;
    } cases[] = {
        {"through the point", Wml::Ray3f(Wml::Vector3f(1, 2, 0), Wml::Vector3f::UNIT_Z), true, 3.0f},
        {"just inside the radius", Wml::Ray3f(Wml::Vector3f(1.07f, 2, 0), Wml::Vector3f::UNIT_Z), true, 3.0f},
        {"just outside the radius", Wml::Ray3f(Wml::Vector3f(1.071f, 2, 0), Wml::Vector3f::UNIT_Z), false, 0.0f},
        {"point behind the origin", Wml::Ray3f(Wml::Vector3f(1, 2, 4), Wml::Vector3f::UNIT_Z), false, 0.0f},
        {"origin on the point", Wml::Ray3f(Wml::Vector3f(1, 2, 3), Wml::Vector3f::UNIT_Z), false, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        float t = -1.0f;
        SceneObject* hit = point.HitTest(k.ray, t);
        EXPECT_EQ(hit != nullptr, k.hit);
        EXPECT_FLOAT_EQ(t, k.hit ? k.t : -1.0f);
    }
    EXPECT_TRUE(point.SupportsTool("Translation3D"));
    EXPECT_FALSE(point.SupportsTool("Rotation3D"));
    EXPECT_STREQ(point.GetTypeName(), "GenericPoint");
    // Relative: (1, 2, 3) + (1, 1, 1) = (2, 3, 4), and the frame's origin follows the point.
    point.Translate(Wml::Vector3f(1, 1, 1), true);
    EXPECT_EQ(point.GetFrame().Origin(), Wml::Vector3f(2, 3, 4));
    point.Translate(Wml::Vector3f(0, 0, 0), false);
    EXPECT_EQ(point.m_point, Wml::Vector3f::ZERO);
}

// child is listed in both managers but selected only in first, and handle only in second,
// selected; destroying each must take it out of the parent's child or handle list and out of every
// manager's object and selection lists.
TEST(SceneObject, ADestroyedObjectLeavesItsParentAndEveryManager)
{
    SceneObjectManager first, second;
    SceneObject parent;
    auto child = std::make_unique<SceneObject>();
    auto handle = std::make_unique<SceneObject>();
    parent.AddChild(child.get());
    parent.AddSubObject(handle.get());
    first.AddObject(child.get(), true);
    second.AddObject(child.get(), false);
    second.AddObject(handle.get(), true);
    child.reset();
    handle.reset();
    EXPECT_TRUE(parent.GetChildren().empty());
    EXPECT_TRUE(parent.GetSubObjects().empty());
    EXPECT_TRUE(first.GetObjects().empty());
    EXPECT_TRUE(first.GetSelection().empty());
    EXPECT_TRUE(second.GetObjects().empty());
    EXPECT_TRUE(second.GetSelection().empty());
}

// parent dies at the end of the block while child lives, so the child's parent link must be
// cleared; the manager dies before that, and the child it listed outlives it until the end of the
// test.
TEST(SceneObject, ChildrenForgetADestroyedParentAndObjectsOutliveTheirManager)
{
    SceneObject child;
    {
        SceneObject parent;
        parent.AddChild(&child);
        auto manager = std::make_unique<SceneObjectManager>();
        manager->AddObject(&child, true);
        manager.reset();
    }
    EXPECT_EQ(child.GetParent(), nullptr);
}

// Members die in reverse order (owners, then handles, then the manager), so every object leaves
// the manager's lists before the manager goes.
struct ManagerTest : ::testing::Test {
    // a at x = 0 (nearer), b at x = 0 too but farther, c at x = 5; each a handle on an active owner
    // so that hit tests have something to find.
    ManagerTest()
    {
        for (int i = 0; i < 3; ++i) {
            // Owner i carries handle i and is listed unselected, in order 0, 1, 2.
            owners[i].AddSubObject(&handles[i]);
            manager.AddObject(&owners[i], false);
        }
    }
    void Activate()
    {
        // Owners start inactive, and inactive owners pass no hits to their handles.
        for (auto& o : owners) o.SetInactive(false);
    }
    SceneObjectManager manager;
    PointHandle handles[3] = {PointHandle(Wml::Vector3f(0, 0, 1)), PointHandle(Wml::Vector3f(0, 0, 4)),
                              PointHandle(Wml::Vector3f(5, 0, 0))};
    SceneObject owners[3];
};

TEST_F(ManagerTest, SelectingAndDeselectingKeepsTheActiveFlags)
{
    SceneObject stranger;
    // Select and Deselect fail for an object the manager does not list.
    EXPECT_FALSE(manager.Select(&stranger));
    EXPECT_FALSE(manager.Deselect(&stranger));
    EXPECT_TRUE(manager.Select(&owners[1]));
    // Selecting an object that is already selected succeeds but adds no second entry.
    EXPECT_TRUE(manager.Select(&owners[1]));
    EXPECT_EQ(manager.GetSelection(), (SceneObjectManager::ObjectList{&owners[1]}));
    // Selecting makes the object active.
    EXPECT_FALSE(owners[1].IsInactive());
    manager.SelectAll();
    // SelectAll keeps the existing entry first and appends the rest in list order.
    EXPECT_EQ(manager.GetSelection(), (SceneObjectManager::ObjectList{&owners[1], &owners[0], &owners[2]}));
    EXPECT_TRUE(manager.Deselect(&owners[0]));
    // Deselecting makes the object inactive again, and ClearSelection does so for every object.
    EXPECT_TRUE(owners[0].IsInactive());
    manager.ClearSelection();
    EXPECT_TRUE(manager.GetSelection().empty());
    for (auto& o : owners) EXPECT_TRUE(o.IsInactive());
    // An object that is already listed is not listed again; the true flag only selects it.
    manager.AddObject(&owners[0], true);  // already listed: only selected again
    EXPECT_EQ(manager.GetObjects().size(), 3u);
    EXPECT_EQ(manager.GetSelection(), (SceneObjectManager::ObjectList{&owners[0]}));
}

TEST_F(ManagerTest, PickingTakesTheNearestHitAndAMissClearsUnlessAdditive)
{
    Activate();
    ASSERT_TRUE(manager.Select(&owners[2]));
    // The ray meets handles at z = 1 (owners[0], t = 11) and z = 4 (owners[1], t = 14); the
    // nearest wins, and additive mode appends it after owners[2].
    EXPECT_TRUE(manager.SelectAt(RayAlongZThrough(0, 0), true));
    EXPECT_EQ(manager.GetSelection(), (SceneObjectManager::ObjectList{&owners[2], &owners[0]}));
    float t = 0;
    EXPECT_EQ(manager.FindNearestHit(RayAlongZThrough(0, 0), t), &owners[0]);
    // Unlike SceneObject::HitTest, the manager compares every object and keeps the smallest t, 1 +
    // 10 = 11.
    EXPECT_FLOAT_EQ(t, 11.0f);

    // A miss returns false; in additive mode the selection stays, otherwise it is cleared.
    EXPECT_FALSE(manager.SelectAt(RayAlongZThrough(0, 9), true));
    EXPECT_EQ(manager.GetSelection().size(), 2u);
    EXPECT_FALSE(manager.SelectAt(RayAlongZThrough(0, 9), false));
    EXPECT_TRUE(manager.GetSelection().empty());
    EXPECT_FALSE(manager.HitTest(RayAlongZThrough(0, 9)));
}

TEST_F(ManagerTest, DeselectAtDropsTheNearestHit)
{
    // SelectAll activates all three owners, so DeselectAt's hit test works without Activate.
    manager.SelectAll();
    // The ray through x = 5 meets only handle 2, so owners[2] leaves the selection.
    EXPECT_TRUE(manager.DeselectAt(RayAlongZThrough(5, 0)));
    EXPECT_EQ(manager.GetSelection(), (SceneObjectManager::ObjectList{&owners[0], &owners[1]}));
    EXPECT_FALSE(manager.DeselectAt(RayAlongZThrough(7, 7)));
}

TEST(SceneObjectManager, RemovingATreeTakesItsChildrenAndHandlesToo)
{
    SceneObjectManager manager;
    SceneObject parent, left, right, grandchild, handle, other;
    parent.AddChild(&left);
    parent.AddChild(&right);
    left.AddChild(&grandchild);
    right.AddSubObject(&handle);
    for (SceneObject* o : {&parent, &left, &right, &grandchild, &handle, &other}) manager.AddObject(o, true);
    // The tree is parent, its descendants left, right and grandchild, and the handle on right; all
    // leave both lists while other remains.
    manager.RemoveObjectTree(&parent);
    EXPECT_EQ(manager.GetObjects(), (SceneObjectManager::ObjectList{&other}));
    EXPECT_EQ(manager.GetSelection(), (SceneObjectManager::ObjectList{&other}));
    // Removed objects become inactive, as they do on deselection.
    EXPECT_TRUE(parent.IsInactive());
    EXPECT_TRUE(handle.IsInactive());
}

TEST(ToolTargetGroup, FrameAndMovesFollowTheTargets)
{
    ToolTargetGroup group;
    // An empty group sits at the origin and accepts any tool name.
    EXPECT_EQ(group.GetFrame().Origin(), Wml::Vector3f::ZERO);
    EXPECT_TRUE(group.SupportsTool("anything"));

    Wml::Frame3f turned(Wml::Vector3f(2, 0, 0));
    turned.Rotate(Wml::Matrix3f(Wml::Vector3f::UNIT_Z, 0.5f));
    FramedObject a(turned), b(Wml::Frame3f(Wml::Vector3f(0, 4, 0)));
    PointHandle point(Wml::Vector3f(1, 2, 0));
    SceneObjectManager manager;
    manager.AddObject(&a, true);
    manager.GetSelectionTargets(group);
    // With one target the group takes that target's frame, rotation included.
    EXPECT_EQ(group.GetFrame().GetRotation(), turned.GetRotation());
    EXPECT_EQ(group.GetFrame().Origin(), turned.Origin());

    manager.AddObject(&b, true);
    manager.AddObject(&point, true);
    manager.GetSelectionTargets(group);
    // GetSelectionTargets replaces the group's targets with the current selection, so there are 3,
    // not 4.
    ASSERT_EQ(group.GetTargets().size(), 3u);
    // The origin is the average of a (2, 0, 0), b (0, 4, 0) and the point (1, 2, 0): (3, 6, 0) / 3
    // = (1, 2, 0); with several targets the rotation is the identity.
    EXPECT_EQ(group.GetFrame().Origin(), Wml::Vector3f(1, 2, 0));
    EXPECT_EQ(group.GetFrame().GetRotation(), Wml::Matrix3f::IDENTITY);
    // A tool is supported only if every target supports it, and the point handle lacks Rotation3D.
    EXPECT_TRUE(group.SupportsTool("Translation3D"));
    EXPECT_FALSE(group.SupportsTool("Rotation3D"));

    // Each target turns about its own origin.
    const Wml::Matrix3f quarter(Wml::Vector3f::UNIT_X, Wml::Mathf::HALF_PI);
    group.Rotate(quarter);
    EXPECT_EQ(a.m_frame.Origin(), Wml::Vector3f(2, 0, 0));
    // b starts with identity axes, and a quarter turn about x takes its Y axis (0, 1, 0) to (0, 0,
    // 1).
    EXPECT_NEAR((b.m_frame.Y() - Wml::Vector3f::UNIT_Z).Length(), 0.0f, 1e-6f);

    // An absolute move puts the average origin on the point and keeps the spacing.
    group.Translate(Wml::Vector3f(10, 10, 10), false);
    // The average origin (1, 2, 0) moves to (10, 10, 10), so each target gains (9, 8, 10): a (2,
    // 0, 0) becomes (11, 8, 10) and b (0, 4, 0) becomes (9, 12, 10).
    EXPECT_EQ(a.m_frame.Origin(), Wml::Vector3f(11, 8, 10));
    EXPECT_EQ(b.m_frame.Origin(), Wml::Vector3f(9, 12, 10));
    EXPECT_EQ(point.m_point, Wml::Vector3f(10, 10, 10));
    group.Translate(Wml::Vector3f(1, 0, 0), true);
    // A relative move adds (1, 0, 0) to each target.
    EXPECT_EQ(point.m_point, Wml::Vector3f(11, 10, 10));
}

}  // namespace
