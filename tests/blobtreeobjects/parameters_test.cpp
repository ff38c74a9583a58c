// Parameters of the BlobTree scene objects: every write reaches the root listener with a
// region that covers the change and tells the object's listeners, and no cache keeps a stale
// sample; plus the edge cases of single parameters, frames and handles.
#include <gtest/gtest.h>

#include <cmath>

#include "blobtreeobjects/NodeHandles.h"
#include "bt_fixtures.h"
#include "sceneobjects/GenericParameter.h"
#include "vrkblobtree/FieldCache.h"

using namespace bt_test;

namespace {

// Counts change notifications and keeps the cause of the last one. lastCause starts as a non-null
// placeholder that is never dereferenced, so a later check for a null cause passes only if a
// notification really reported null.
struct CountingObjectListener : vrkui::SceneObjectListener {
    void OnSceneObjectChanged(vrkui::SceneObject*, vrkui::SceneObject* cause) override
    {
        ++calls;
        lastCause = cause;
    }
    int calls = 0;
    vrkui::SceneObject* lastCause = reinterpret_cast<vrkui::SceneObject*>(1);
};

// Gathers the cache of every composition node, depth-first with parents before children. A
// non-composition node adds nothing and ends that branch, so a lone leaf yields an empty list.
void CollectCaches(vrkbt::BlobTreeNode* node, std::vector<vrkbt::FieldCache*>& caches)
{
    if (!node->IsCompositionNode()) return;
    auto* composition = static_cast<vrkbt::CompositionNode*>(node);
    caches.push_back(composition->GetCache());
    for (unsigned i = 0; i < composition->GetNumChildren(); ++i) CollectCaches(composition->GetChild(i), caches);
}

// Samples node at each point, in the points' order, with caching switched to `cached`. The global
// caching flag is put back afterwards so one call cannot change how later samples or other tests
// behave.
std::vector<float> Values(vrkbt::BlobTreeNode& node, const std::vector<Vector3f>& points, bool cached)
{
    auto& manager = vrkbt::FieldCacheManager::Get();
    const bool was = manager.IsCachingEnabled();
    manager.EnableCaching(cached);
    std::vector<float> values;
    for (const Vector3f& p : points) values.push_back(node.Value(p.X(), p.Y(), p.Z()));
    manager.EnableCaching(was);
    return values;
}

// A new valid value for each kind of parameter; false when there is none to try.
bool ChangeParameter(vrkui::IParameter& p)
{
    // Returning false makes the caller skip this parameter without checking anything.
    if (p.GetName() == "Name") return false;
    // Position is read back as text, shifted by a fixed offset and written back as three
    // space-separated numbers. For example "0 0 0" becomes "0.200000 0.100000 -0.150000", because
    // std::to_string prints six decimals.
    if (p.GetName() == "Position") {
        std::string text;
        p.GetValueString(text);
        Vector3f v;
        std::sscanf(text.c_str(), "%f %f %f", &v[0], &v[1], &v[2]);
        v += Vector3f(0.2f, 0.1f, -0.15f);
        return p.SetValueFromString(std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]));
    }
    if (p.GetName() == "Orientation") return p.SetValueFromString("10 25 -15");
    // First tries 1.3v + 0.05, capped at the top of the range. When the cap gives back v itself (v
    // already at hi), it steps down to 0.7v, floored at lo. For example, in [0, 10], v = 2 gives
    // 2.65, while v = 10 gives 7. The result is whether the setter accepted the value.
    if (auto* f = dynamic_cast<vrkui::GenericFloatParameter*>(&p)) {
        float lo, hi;
        f->GetRange(lo, hi);
        const float v = f->GetFloatValue();
        const float up = std::min(hi, v * 1.3f + 0.05f);
        return f->SetFloatValue(up != v ? up : std::max(lo, v * 0.7f));
    }
    if (auto* i = dynamic_cast<vrkui::GenericIntegerParameter*>(&p)) {
        int lo, hi;
        i->GetRange(lo, hi);
        // One step up, unless the value is already at the top of its range, in which case one step
        // down.
        return i->SetIntValue(i->GetIntValue() < hi ? i->GetIntValue() + 1 : i->GetIntValue() - 1);
    }
    // Any other kind of parameter has no new value to try.
    return false;
}

class EveryParameter : public testing::TestWithParam<int> {};

TEST_P(EveryParameter, WritesReportTheirRegionAndLeaveNoStaleCache)
{
    // Each instance runs one shape code from CreatableCodes(), and the loop below tries every
    // parameter of that shape in turn.
    const int code = GetParam();
    // A caching blend between the root and the shape, so its samples must follow every change.
    Scene probe;
    // This probe scene only counts the shape's parameters. The shape is reached as the root's
    // first child's first child, through the blend. Each index then gets its own fresh scene, so
    // one write cannot affect the next.
    BuildShape(probe, code, probe.factory->CreateNode(nullptr, SO_SumBlend, -1));
    const std::size_t parameterCount =
        static_cast<BlobTreeNodeSceneObject*>(probe.RootObject()->GetChildren()[0]->GetChildren()[0])
            ->GetParameterList()
            .Size();
    for (std::size_t index = 0; index < parameterCount; ++index) {
        Scene scene;
        BlobTreeNodeSceneObject* blend = scene.factory->CreateNode(nullptr, SO_SumBlend, -1);
        BlobTreeNodeSceneObject* object = BuildShape(scene, code, blend);
        vrkui::IParameter* p = object->GetParameterList().Get(index);
        SCOPED_TRACE(p->GetName());
        // The 600 sample points lie near the surface of the whole field. If there are none, the
        // region and cache checks below would prove nothing.
        const std::vector<Vector3f> points = PointsNearSurface(*scene.Root(), 600);
        ASSERT_FALSE(points.empty());
        // Sampling with caching on first fills the caches. The reference values are then taken
        // with caching off, so they come from direct evaluation.
        Values(*scene.Root(), points, true);  // warm every cache
        const std::vector<float> before = Values(*scene.Root(), points, false);
        // The listener is attached, and the root listener's record cleared, only after warm-up, so
        // that only the notifications caused by the write are counted.
        CountingObjectListener objectListener;
        object->AddListener(&objectListener);
        scene.listener.calls.clear();

        if (!ChangeParameter(*p)) continue;

        const std::vector<float> after = Values(*scene.Root(), points, false);
        bool changed = false;
        // The field counts as changed if any point moves by more than 1e-6.
        for (std::size_t i = 0; i < points.size(); ++i) changed = changed || std::fabs(after[i] - before[i]) > 1e-6f;
        // A point's orientation and the linear sweep warp's smoothing are accepted and change
        // nothing; every other write changes the field.
        if (changed) {
            // A change must reach the root listener with at least one region, and the object's own
            // listeners at least once, with the last cause reported as null.
            ASSERT_FALSE(scene.listener.calls.empty());
            EXPECT_GE(objectListener.calls, 1);
            EXPECT_EQ(objectListener.lastCause, nullptr);
        }
        // The union of all reported regions, widened by 1e-4 for float error, must contain every
        // point whose value changed. If the field did not change, no point is checked.
        Wml::AxisAlignedBox3f region;
        for (const auto& call : scene.listener.calls) region.Union(call.second);
        region.Expand(1e-4f);
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (std::fabs(after[i] - before[i]) > 1e-6f) {
                ASSERT_TRUE(region.Contained(points[i])) << i;
            }
        }

        // What the caches answer now equals what they answer once filled afresh.
        const std::vector<float> cached = Values(*scene.Root(), points, true);
        // Every composition cache is emptied by hand, and the values sampled afterwards must equal
        // what the caches answered before, within 1e-6. A stale sample surviving the write would
        // show up as a difference here.
        std::vector<vrkbt::FieldCache*> caches;
        CollectCaches(scene.Root(), caches);
        for (vrkbt::FieldCache* cache : caches) cache->Invalidate();
        const std::vector<float> fresh = Values(*scene.Root(), points, true);
        for (std::size_t i = 0; i < points.size(); ++i) {
            ASSERT_NEAR(cached[i], fresh[i], 1e-6f) << i;
        }
        object->RemoveListener(&objectListener);
    }
}

// Each case is named after its code; for example, code 7 gives "Code7".
INSTANTIATE_TEST_SUITE_P(BlobTreeParameters, EveryParameter, testing::ValuesIn(CreatableCodes()),
                         [](const testing::TestParamInfo<int>& info) { return "Code" + std::to_string(info.param); });

vrkui::IParameter& Find(BlobTreeNodeSceneObject& object, const char* name)
{
    // A missing name is reported as a test failure that names the parameter.
    vrkui::IParameter* p = object.GetParameterList().Find(name);
    EXPECT_TRUE(p) << name;
    return *p;
}

TEST(BlobTreeParameters, LengthCapStyleAndRangeEdges)
{
    Scene scene;
    auto* capped = static_cast<CappedLinearSweepSceneObject*>(scene.factory->CreateNode(nullptr, SO_CappedLinearSweep, -1));
    BlobTreeNodeSceneObject* curve = scene.factory->CreateNode(nullptr, SO_CubicCurveSweep, -1);

    // "Length" is the full length, so 3 stores a half length of 1.5 on the sweep and reads back as
    // 3.
    ASSERT_TRUE(Find(*capped, "Length").SetFloatValue(3.0f));
    EXPECT_EQ(capped->GetSweep()->GetHalfLength(), 1.5f);
    EXPECT_EQ(Find(*capped, "Length").GetFloatValue(), 3.0f);

    // Each case pairs a write with whether it must be accepted, and a refused write must leave the
    // old value. The capped sweep takes Cap Style 4 but not 5 or -1, and the cubic curve sweep
    // takes 2 but not 3.
    struct IntCase {
        BlobTreeNodeSceneObject* object;
        const char* name;
        int value;
        bool taken;
    } ints[] = {
        {capped, "Cap Style", 5, false}, {capped, "Cap Style", 4, true},  {curve, "Cap Style", 3, false},
        {curve, "Cap Style", 2, true},   {curve, "Evaluation Mode", 2, false}, {capped, "Cap Style", -1, false},
    };
    for (const IntCase& c : ints) {
        vrkui::IParameter& p = Find(*c.object, c.name);
        const int old = p.GetIntValue();
        EXPECT_EQ(p.SetIntValue(c.value), c.taken) << c.name << " " << c.value;
        EXPECT_EQ(p.GetIntValue(), c.taken ? c.value : old);
    }
    // Only whether each write is accepted is checked. Length 100 is taken but 100.5 is not, Endcap
    // Smoothness 44.9 is taken but 45 is not, and a falloff length of 0.005 and a radius of 0 are
    // both refused.
    struct FloatCase {
        const char* name;
        float value;
        bool taken;
    } floats[] = {
        {"Length", 100.0f, true}, {"Length", 100.5f, false}, {"Falloff Length", 0.005f, false},
        {"Endcap Smoothness", 44.9f, true}, {"Endcap Smoothness", 45.0f, false}, {"Radius", 0.0f, false},
    };
    for (const FloatCase& c : floats) EXPECT_EQ(Find(*capped, c.name).SetFloatValue(c.value), c.taken) << c.name << " " << c.value;
}

TEST(BlobTreeNodeSceneObject, SetNodeFrameGivesExactlyThatFrame)
{
    Wml::Matrix3f turn;
    // The axis (0.6, 0, 0.8) has length 1 (0.36 + 0.64). The frame takes the rows of this
    // 1.1-radian rotation as its axes and (1, -2, 0.5) as its origin.
    turn.FromAxisAngle(Vector3f(0.6f, 0.0f, 0.8f), 1.1f);
    const Wml::Frame3f turned(Vector3f(1, -2, 0.5f), turn.GetRow(0), turn.GetRow(1), turn.GetRow(2));
    Wml::Frame3f mirrored = turned;
    // Negating Y makes the frame left-handed, so a mirrored frame must also come back unchanged.
    mirrored.SetFrame(turned.X(), -turned.Y(), turned.Z());
    for (int code : {SO_Cylinder, SO_CappedLinearSweep, SO_BezierCurve, SO_PolyLine})
        for (const Wml::Frame3f& f : {turned, mirrored}) {
            Scene scene;
            BlobTreeNodeSceneObject* object = scene.factory->Create(code);
            object->SetNodeFrame(f);
            const Wml::Frame3f got = object->GetFrame();
            // Origin and axes are compared exactly, so no rounding may happen between SetNodeFrame
            // and GetFrame.
            EXPECT_EQ(got.Origin(), f.Origin()) << code;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(got.Axis(i), f.Axis(i)) << code;
            // Create() returns an object the test deletes itself at the end of each pass.
            delete object;
        }
}

TEST(BlobTreeHandles, ASliceHandleMovedAlongATurnedSweepChangesOnlyItsPosition)
{
    Scene scene;
    auto* sweep = static_cast<InterpolatingLinearSweepSceneObject*>(
        scene.factory->CreateNode(nullptr, SO_InterpolatingLinearSweep, -1));
    // Slice 0 sits at -0.5 with offsets (0.05, 0.02), and slice 1 at 0.5. CreateSliceHandles makes
    // one handle per slice, which is why two sub-objects are expected.
    sweep->AddSlice(EllipseTemplate(), -0.5f, 0.05f, 0.02f);
    sweep->AddSlice(PolygonTemplate(), 0.5f);
    sweep->CreateSliceHandles();
    ASSERT_EQ(sweep->GetSubObjects().size(), 2u);
    Wml::Matrix3f turn;
    turn.FromAxisAngle(Vector3f(1, 1, 0) / std::sqrt(2.0f), 0.9f);
    sweep->Rotate(turn);
    const Vector3f z = sweep->GetFrame().Z();

    auto* handle = static_cast<InterpolatingLinearSweep_SlicePositionTarget*>(sweep->GetSubObjects()[0]);
    const Vector3f start = handle->GetFrame().Origin();
    // With true the argument is a displacement. Moving 0.5 along the turned Z axis takes slice 0
    // from -0.5 to 0, keeps its offsets, and leaves slice 1 untouched.
    handle->Translate(z * 0.5f, true);
    EXPECT_NEAR(sweep->GetSweep()->GetSlicePosition(0), 0.0f, 1e-5f);
    EXPECT_NEAR(sweep->GetSweep()->GetSliceXOffset(0), 0.05f, 1e-5f);
    EXPECT_NEAR(sweep->GetSweep()->GetSliceYOffset(0), 0.02f, 1e-5f);
    EXPECT_EQ(sweep->GetSweep()->GetSlicePosition(1), 0.5f);
    EXPECT_LT((handle->GetFrame().Origin() - (start + z * 0.5f)).Length(), 1e-5f);

    // Across the sweep the offset moves along the frame's own axes, and the handle follows.
    const Vector3f across = sweep->GetFrame().X() * 0.2f - sweep->GetFrame().Y() * 0.1f;
    handle->Translate(handle->GetFrame().Origin() + across, false);
    EXPECT_NEAR(sweep->GetSweep()->GetSliceXOffset(0), 0.25f, 1e-5f);
    EXPECT_NEAR(sweep->GetSweep()->GetSliceYOffset(0), -0.08f, 1e-5f);
    EXPECT_NEAR(sweep->GetSweep()->GetSlicePosition(0), 0.0f, 1e-5f);
}

TEST(BlobTreeHandles, ControlAndWarpPointsMoveWhereTheHandleGoes)
{
    Scene scene;
    std::vector<BlobTreeNodeSceneObject*> objects = {BuildShape(scene, SO_BezierCurve), BuildShape(scene, SO_QuadraticCurveSweep),
                                                     BuildShape(scene, SO_VariationalWarp)};
    for (BlobTreeNodeSceneObject* object : objects) {
        SCOPED_TRACE(object->GetTypeName());
        ASSERT_FALSE(object->GetSubObjects().empty());
        // Each handle must land exactly where a relative move sends it, must notify the root
        // listener, and must return to its start with an absolute move.
        for (vrkui::SceneObject* handle : object->GetSubObjects()) {
            EXPECT_TRUE(handle->SupportsTool("Translation3D"));
            const Vector3f start = handle->GetFrame().Origin();
            scene.listener.calls.clear();
            handle->Translate(Vector3f(0.1f, -0.05f, 0.2f), true);
            EXPECT_LT((handle->GetFrame().Origin() - start - Vector3f(0.1f, -0.05f, 0.2f)).Length(), 1e-5f);
            EXPECT_FALSE(scene.listener.calls.empty());
            handle->Translate(start, false);
            EXPECT_LT((handle->GetFrame().Origin() - start).Length(), 1e-5f);
        }
    }
}

}  // namespace
