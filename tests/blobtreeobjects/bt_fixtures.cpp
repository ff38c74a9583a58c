/*
 * Helpers for the BlobTree scene-object tests. They build objects of every creatable code filled
 * with non-default shape data, sample points near a surface and write a scene in the new or old
 * record format. They also read a scene back and compare two scenes by tree shape, parameter text
 * and field values. UncachedScope toggles the shared FieldCacheManager switch around exact
 * evaluations and puts it back afterwards. ReadXml relies on an order: templates are restored,
 * then every node is created under the root, then children are moved under their parents.
 */
#include "bt_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "sceneobjects/GenericParameter.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrkimplicit/Polygon2D.h"

namespace bt_test {

namespace {

// Caching off for exact values; put back as it was.
struct UncachedScope {
    // The constructor remembers the manager's caching switch and the destructor restores it, so
    // nested scopes each put back what they saw.
    UncachedScope() : was(vrkbt::FieldCacheManager::Get().IsCachingEnabled())
    {
        vrkbt::FieldCacheManager::Get().EnableCaching(false);
    }
    ~UncachedScope() { vrkbt::FieldCacheManager::Get().EnableCaching(was); }
    bool was;
};

// The axis is normalised first, so an axis like (1,2,3) can be passed as it is.
Wml::Matrix3f Turn(const Vector3f& axis, float angle)
{
    Wml::Matrix3f m;
    m.FromAxisAngle(axis / axis.Length(), angle);
    return m;
}

// These names are skipped when changing an object's own parameters; the frame and name are changed
// separately or not at all.
bool IsCommonParameter(const std::string& name)
{
    for (const char* common : {"Position", "Orientation", "Name", "X", "Y", "Z"})
        if (name == common) return true;
    return false;
}

// Parent before children, in child order; children that are not BlobTreeNodeSceneObjects are
// skipped along with their subtrees.
void PreOrder(BlobTreeNodeSceneObject* object, std::vector<BlobTreeNodeSceneObject*>& out)
{
    out.push_back(object);
    for (vrkui::SceneObject* child : object->GetChildren())
        if (auto* node = dynamic_cast<BlobTreeNodeSceneObject*>(child)) PreOrder(node, out);
}

}  // namespace

// Scans every code up to SO_Mirror and drops the ready-made model range, whose data the library
// lacks.
std::vector<int> CreatableCodes()
{
    std::vector<int> codes;
    for (int code = 0; code <= SO_Mirror; ++code)
        if (IsCreatableCode(code) && !(code >= SO_MedusaNeck && code <= SO_MedusaTete)) codes.push_back(code);
    return codes;
}

// Compositions are the contiguous range SumBlend..DisplacementMap plus every code from
// LinearSweepWarp upward.
bool IsCompositionCode(int code)
{
    return (code >= SO_SumBlend && code <= SO_DisplacementMap) || code >= SO_LinearSweepWarp;
}

TemplatePtr EllipseTemplate()
{
    // A 24 by 24 grid over [-1.2, 1.2] squared holds (1 - (u² + 1.6w²))³, clamped at 0. Index 0
    // maps to -1.2 and index 23 to 1.2; no sample lies at exactly 0, the nearest being u = -1.2 +
    // 2.4·11/23 ≈ -0.052. A corner gives 1 - (1.44 + 2.304) < 0, which clamps to 0. The 1.6 makes
    // the shape narrower along w.
    auto field = std::make_shared<vrkimplicit::DiscreteScalarField2D>(24, 24);
    field->SetFieldBounds(Wml::AxisAlignedBox2f(-1.2f, 1.2f, -1.2f, 1.2f));
    for (unsigned j = 0; j < 24; ++j)
        for (unsigned i = 0; i < 24; ++i) {
            const float u = -1.2f + 2.4f * float(i) / 23.0f, w = -1.2f + 2.4f * float(j) / 23.0f;
            const float t = std::max(0.0f, 1.0f - (u * u + 1.6f * w * w));
            field->SetValue(i, j, t * t * t);
        }
    return field;
}

TemplatePtr PolygonTemplate()
{
    return std::make_shared<vrkimplicit::Polygon2D>(
        std::vector<Wml::Vector2f>{{-0.5f, -0.4f}, {0.6f, -0.3f}, {0.4f, 0.5f}, {-0.3f, 0.6f}}, 0.3f);
}

void ChangeOwnParameters(vrkui::SceneObject& object)
{
    for (vrkui::IParameter* p : object.GetParameterList()) {
        if (IsCommonParameter(p->GetName())) continue;
        if (auto* f = dynamic_cast<vrkui::GenericFloatParameter*>(p)) {
            float lo, hi;
            f->GetRange(lo, hi);
            const float v = f->GetFloatValue();
            const float wanted = std::clamp(v * 1.2f + 0.01f, lo, hi);
            // The value is raised first; if clamping leaves it unchanged, because v is at hi, it
            // is lowered by 0.8 instead. For example, v=0 becomes 0.01, and v=hi becomes 0.8·hi. A
            // failed set aborts only this function, through ASSERT_TRUE.
            ASSERT_TRUE(f->SetFloatValue(wanted != v ? wanted : std::clamp(v * 0.8f, lo, hi))) << p->GetName();
        } else if (auto* i = dynamic_cast<vrkui::GenericIntegerParameter*>(p)) {
            int lo, hi;
            i->GetRange(lo, hi);
            const int v = i->GetIntValue();
            // Integers step up, or down when already at the top of their range.
            ASSERT_TRUE(i->SetIntValue(v < hi ? v + 1 : v - 1)) << p->GetName();
        }
    }
}

BlobTreeNodeSceneObject* BuildShape(Scene& scene, int code, BlobTreeNodeSceneObject* parent)
{
    BlobTreeNodeSceneObject* object = scene.factory->CreateNode(parent, code, -1);
    // Codes the factory cannot make give null, which callers must check.
    if (!object) return nullptr;
    if (auto* sweep = dynamic_cast<CappedLinearSweepSceneObject*>(object)) {
        sweep->SetSweepTemplate(EllipseTemplate());
        sweep->EditField([&] {
            sweep->GetSweep()->SetSweepMode(vrkimplicit::DiscreteLinearSweep::BlobbyInflation);
            sweep->GetSweep()->SetExtension(0.15f);
            sweep->GetSweep()->SetValue(0.45f);
        });
    } else if (auto* revolution = dynamic_cast<RevolutionSceneObject*>(object)) {
        revolution->SetProfile(PolygonTemplate());
    } else if (auto* curve = dynamic_cast<CurveSweepSceneObject*>(object)) {
        curve->SetSweepTemplate(EllipseTemplate());
        // Moving control point 1 off its default bends the curve, so a reload must restore a
        // non-default control point.
        curve->SetControlPointWorld(1, curve->GetControlPointWorld(1) + Vector3f(0.1f, 0.3f, -0.1f));
        curve->EditField([&] {
            curve->GetSweep()->SetSweepMode(1);
            curve->GetSweep()->SetValue(0.4f);
        });
    } else if (auto* bezier = dynamic_cast<BezierCurveSceneObject*>(object)) {
        bezier->SetControlPointWorld(2, bezier->GetControlPointWorld(2) + Vector3f(0.0f, 0.4f, 0.2f));
    } else if (auto* slices = dynamic_cast<InterpolatingLinearSweepSceneObject*>(object)) {
        slices->AddSlice(EllipseTemplate(), -0.4f);
        // Two different templates at two positions give the sweep slices that a default object
        // never has.
        slices->AddSlice(PolygonTemplate(), 0.5f, 0.1f, -0.05f);
        slices->CreateSliceHandles();
    } else if (auto* line = dynamic_cast<PolyLineSceneObject*>(object)) {
        line->SetVertices({{0, 0, 0}, {0.5f, 0.2f, 0}, {1.0f, 0, 0.3f}});
    } else if (IsCompositionCode(code)) {
        // A composition gets a point and a cylinder, the cylinder shifted by (0.5, 0.1, 0) so the
        // two children do not coincide.
        BuildShape(scene, SO_Point, object);
        BlobTreeNodeSceneObject* second = BuildShape(scene, SO_Cylinder, object);
        second->Translate(Vector3f(0.5f, 0.1f, 0.0f), true);
        if (auto* warp = dynamic_cast<WarpPointsSceneObject*>(object)) {
            warp->EditNode([&] { warp->GetWarpNode()->SetWarpBounds(Vector3f(0.2f, 0, 0), 1.4f); });
            // Both point lists differ slightly from each other, so the warp actually moves space.
            warp->SetWarpPoints({{0.2f, 0.0f, 0.0f}, {-0.3f, 0.2f, 0.1f}}, {{0.35f, 0.12f, 0.0f}, {-0.3f, 0.25f, 0.1f}});
            if (auto* handles = dynamic_cast<VariationalWarpSceneObject*>(object)) handles->CreateWarpHandles();
        } else if (auto* drag = dynamic_cast<LinearSweepWarpSceneObject*>(object)) {
            drag->EditNode([&] {
                drag->GetWarpNode()->SetWarpBounds(Vector3f(0.3f, 0.05f, 0), 1.2f);
                drag->GetWarpNode()->SetWarpVector(Vector3f(0.1f, 0.2f, -0.05f));
            });
        }
    }
    ChangeOwnParameters(*object);
    object->Translate(Vector3f(0.3f, -0.2f, 0.1f), true);
    object->Rotate(Turn(Vector3f(1, 2, 3), 0.7f));
    // Only leaves are mirrored; compositions keep a plain rotated frame.
    if (!IsCompositionCode(code)) {
        // Mirrored: the X axis flipped, which Euler angles cannot hold.
        Wml::Frame3f frame = object->GetFrame();
        // Negating X alone turns the frame left-handed.
        frame.SetFrame(-frame.X(), frame.Y(), frame.Z());
        object->SetNodeFrame(frame);
    }
    return object;
}

// Samples a 40³ grid (64,000 points) inside the node's field bounds, offset 0.37 of a cell so no
// point sits on a cell edge or the box face. It keeps the points whose uncached value lies
// strictly between 0.1 and 0.9. An empty box gives no points.
std::vector<Vector3f> PointsNearSurface(vrkbt::BlobTreeNode& node, std::size_t count)
{
    UncachedScope uncached;
    Wml::AxisAlignedBox3f box;
    node.FieldBounds(box);
    std::vector<Vector3f> points;
    if (box.IsEmpty()) return points;
    const int n = 40;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int idx[3] = {i, j, k};
                Vector3f p;
                for (int a = 0; a < 3; ++a) p[a] = box.Min[a] + (box.Max[a] - box.Min[a]) * (idx[a] + 0.37f) / n;
                const float v = node.Value(p.X(), p.Y(), p.Z());
                if (v > 0.1f && v < 0.9f) points.push_back(p);
            }
    if (points.size() > count) {
        std::vector<Vector3f> picked;
        // Thinning keeps evenly spaced indices i·size/count, e.g. 1000 hits and count 10 keep
        // indices 0, 100, …, 900.
        for (std::size_t i = 0; i < count; ++i) picked.push_back(points[i * points.size() / count]);
        points.swap(picked);
    }
    return points;
}

bool WriteXml(Scene& scene, std::string& bytes)
{
    Wml::Serializer serializer;
    std::vector<BlobTreeNodeSceneObject*> objects;
    PreOrder(scene.RootObject(), objects);
    bool ok = true;
    for (BlobTreeNodeSceneObject* object : objects) {
        Wml::SerializerRecord* record = serializer.CreateRecord(object->GetTypeName());
        // ok comes last in the && chain, so Store still runs for every object after an earlier
        // failure.
        ok = record && object->Store(&serializer, record) && ok;
    }
    // Writing happens even when a store failed; both results decide the return value.
    return serializer.WriteToMemory(bytes) && ok;
}

bool MoveNode(Scene& scene, BlobTreeNodeSceneObject* child, BlobTreeNodeSceneObject* parent)
{
    // Only composition parents take children, and never the child itself. The child is detached
    // and then appended at the end; a failed detach skips the add.
    if (!dynamic_cast<CompositionNodeSceneObject*>(parent) || parent == child) return false;
    return scene.factory->RemoveChildNode(child) && scene.factory->AddChildNode(parent, child, -1);
}

bool ReadXml(Scene& scene, const std::string& bytes)
{
    Wml::Serializer serializer;
    if (!serializer.ReadFromMemory(bytes.data(), bytes.size())) return false;
    TemplateRecordRestorer templates;
    std::map<unsigned int, BlobTreeNodeSceneObject*> byObjectID;
    bool ok = true;
    for (std::size_t i = 0; i < serializer.GetRecordCount(); ++i) {
        Wml::SerializerRecord* record = serializer.GetRecord(i);
        const std::string& type = record->GetTypeName();
        // The first pass restores only template records, so every template is known before any
        // node record is restored.
        if (type == "DiscreteScalarField2D" || type == "PolygonField2D")
            ok = templates.RestoreTemplateRecord(&serializer, record) && ok;
    }
    for (std::size_t i = 0; i < serializer.GetRecordCount(); ++i) {
        Wml::SerializerRecord* record = serializer.GetRecord(i);
        unsigned int objectID = 0, stored = 0;
        // Records without an ObjectID, such as templates, are not nodes.
        if (!record->GetValue("ObjectID", objectID, 0u)) continue;
        // A missing NodeType passes -1, leaving the type name alone to choose the code.
        const int storedCode = record->GetValue("NodeType", stored, 0u) ? int(stored) : -1;
        const int code = CreationCodeForTypeName(record->GetTypeName(), storedCode);
        // Codes of 0 or below are skipped, including the root's record (code 0), so the scene's
        // existing root stays the only root.
        if (code <= 0) continue;
        BlobTreeNodeSceneObject* object = scene.factory->CreateNode(nullptr, code, -1);
        if (!object) return false;
        ok = object->Restore(&serializer, record) && ok;
        // Each node was created under the root; a repeated ObjectID maps to the later object.
        byObjectID[objectID] = object;
    }
    for (std::size_t i = 0; i < serializer.GetRecordCount(); ++i) {
        Wml::SerializerRecord* record = serializer.GetRecord(i);
        unsigned int objectID = 0;
        std::vector<unsigned int> children;
        // Only records that list children and carry an ObjectID are parents here. The root's
        // record has no map entry, so its children stay under the scene root where the second pass
        // put them.
        if (!record->GetValue("Children", children) || !record->GetValue("ObjectID", objectID, 0u)) continue;
        auto parent = byObjectID.find(objectID);
        if (parent == byObjectID.end()) continue;
        for (unsigned int id : children) {
            auto child = byObjectID.find(id);
            if (child != byObjectID.end()) ok = MoveNode(scene, child->second, parent->second) && ok;
        }
    }
    return ok;
}

bool WriteOld(Scene& scene, std::string& bytes)
{
    WmlDeprecated::Serializer serializer;
    WmlDeprecated::SerializerRecord* root = scene.RootObject()->StoreOld(&serializer);
    // Record 1 is the list that ReadOld looks up with FindRecord(1).
    WmlDeprecated::SerializerRecord* list = serializer.CreateRecord(1, 20481);
    if (!root || !list) return false;
    list->SetValue("TreeListSize", 1u);
    list->SetValue("TreeList", std::vector<unsigned int>{root->GetID()});
    return serializer.WriteToMemory(bytes);
}

bool ReadOld(Scene& scene, const std::string& bytes)
{
    WmlDeprecated::Serializer serializer;
    if (!serializer.ReadFromMemory(bytes.data(), bytes.size())) return false;
    WmlDeprecated::SerializerRecord* list = serializer.FindRecord(1);
    std::vector<unsigned int> roots;
    if (!list || !list->GetValue("TreeList", roots)) return false;
    std::function<bool(WmlDeprecated::SerializerRecord*, BlobTreeNodeSceneObject*)> restore =
        [&](WmlDeprecated::SerializerRecord* record, BlobTreeNodeSceneObject* parent) {
            // A negative code aborts the whole read; nodes created before it stay in the scene.
            const int code = CreationCodeForRecordType(int(record->GetType()));
            if (code < 0) return false;
            BlobTreeNodeSceneObject* object =
                code == SO_Root ? scene.RootObject() : scene.factory->CreateNode(parent, code, -1);
            if (!object || !object->RestoreOld(&serializer, record)) return false;
            std::vector<unsigned int> children;
            // Without a ChildrenIDs value the list stays empty, and the node is a leaf.
            record->GetValue("ChildrenIDs", children);
            for (unsigned int id : children)
                if (WmlDeprecated::SerializerRecord* child = serializer.FindRecord(id))
                    if (!restore(child, object)) return false;
            return true;
        };
    for (unsigned int id : roots)
        if (WmlDeprecated::SerializerRecord* record = serializer.FindRecord(id))
            if (!restore(record, nullptr)) return false;
    return true;
}

namespace {

// Compares type name, code, parameter count, then each parameter's name and value text except
// "Name", then children in order, recursively. The first mismatch fills why with the object's name
// and the differing values.
bool SameObject(BlobTreeNodeSceneObject& a, BlobTreeNodeSceneObject& b, std::string& why)
{
    const std::string where = a.GetName() + ": ";
    // The comma expression stores the reason and then returns false.
    if (std::string(a.GetTypeName()) != b.GetTypeName()) return why = where + "type " + b.GetTypeName(), false;
    if (a.GetSceneObjectType() != b.GetSceneObjectType())
        return why = where + "code " + std::to_string(b.GetSceneObjectType()), false;
    if (a.GetParameterList().Size() != b.GetParameterList().Size()) return why = where + "parameter count", false;
    for (std::size_t i = 0; i < a.GetParameterList().Size(); ++i) {
        vrkui::IParameter* pa = a.GetParameterList().Get(i);
        vrkui::IParameter* pb = b.GetParameterList().Get(i);
        if (pa->GetName() == "Name") continue;
        std::string ta, tb;
        pa->GetValueString(ta);
        pb->GetValueString(tb);
        if (pa->GetName() != pb->GetName() || ta != tb)
            return why = where + pa->GetName() + " " + ta + " became " + pb->GetName() + " " + tb, false;
    }
    if (a.GetChildren().size() != b.GetChildren().size()) return why = where + "child count", false;
    for (std::size_t i = 0; i < a.GetChildren().size(); ++i)
        if (!SameObject(*static_cast<BlobTreeNodeSceneObject*>(a.GetChildren()[i]),
                        *static_cast<BlobTreeNodeSceneObject*>(b.GetChildren()[i]), why))
            return false;
    return true;
}

}  // namespace

bool SameScene(Scene& a, Scene& b, const std::vector<Vector3f>& points, float tolerance, std::string* why)
{
    std::string reason;
    // Structure is checked first; values are compared only when the trees match.
    if (!SameObject(*a.RootObject(), *b.RootObject(), reason)) {
        if (why) *why = reason;
        return false;
    }
    UncachedScope uncached;
    float worst = 0.0f;
    for (const Vector3f& p : points)
        worst = std::max(worst, std::fabs(a.Root()->Value(p.X(), p.Y(), p.Z()) - b.Root()->Value(p.X(), p.Y(), p.Z())));
    // why is set to the worst difference even on success. No points means worst stays 0, so the
    // scenes count as the same.
    if (why) *why = "values differ by " + std::to_string(worst);
    return worst <= tolerance;
}

}  // namespace bt_test
