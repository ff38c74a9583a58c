// The scene manager's operations that turn sketches into shapes.
#include <cmath>
#include <mutex>

#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/OperatorSceneObjects.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "debuglog/DebugLog.h"
#include "scene/CSceneManager.h"
#include "vrkblobtree/FieldCache.h"
#include "wml/PolyLine3.h"

namespace dravvel {

using vrkui::SceneObject;
using vrkui_bt::BlobTreeNodeSceneObject;
using vrkui_bt::TemplatePtr;
using Lock = std::lock_guard<boost::recursive_mutex>;

namespace {

// A new sweep's extent: half the sketched depth, or a small default.
float ExtentFor(float depth) { return depth > 0.0f && std::isfinite(depth) ? depth * 0.5f : 0.1f; }

// True only when all three components are finite; a NaN or an infinity in any of them rejects the
// vector.
bool Finite(const Wml::Vector3f& v) { return std::isfinite(v.X()) && std::isfinite(v.Y()) && std::isfinite(v.Z()); }

// The object's box dimension across which a sweep along z cuts: along Z unless z leans more
// toward X or Y, then along the one it leans toward most.
float CutDepth(const Wml::AxisAlignedBox3f& box, const Wml::Vector3f& z)
{
    // z = (0.8, 0.6, 0) picks X, since |z.Z| is smaller and 0.8 > 0.6. z = (0.2, 0.3, 0.9) keeps
    // Z. A tie between Z and the largest other axis also keeps Z.
    const float ax = std::fabs(z.X()), ay = std::fabs(z.Y()), az = std::fabs(z.Z());
    int axis = 2;
    if (az < ax || az < ay) axis = ax > ay ? 0 : 1;
    return box.Max[axis] - box.Min[axis];
}

}  // namespace

BlobTreeNodeSceneObject* CSceneManager::CreateSweep(vrkimplicit::ScalarField2D* sweepTemplate,
                                                    const Wml::Frame3f& frame, bool mode1, float depth, float value)
{
    // A null template ends the call before any node is made.
    TemplatePtr field(sweepTemplate);
    if (!field) return nullptr;
    // SketchParent is the root's first mirror child while symmetric sketching is on, otherwise the
    // root.
    return CreateNodeWith(vrkui_bt::SO_CappedLinearSweep, SketchParent(), [&](BlobTreeNodeSceneObject* object) {
        auto* sweep = static_cast<vrkui_bt::CappedLinearSweepSceneObject*>(object);
        // The three sweep settings are applied inside one EditField call. A depth of 0.6 gives
        // extent 0.3; a zero, negative or non-finite depth gives 0.1.
        sweep->EditField([&] {
            sweep->GetSweep()->SetSweepMode(mode1 ? 1 : 2);
            sweep->GetSweep()->SetExtent(ExtentFor(depth));
            sweep->GetSweep()->SetValue(value);
        });
        sweep->SetNodeFrame(frame);
        sweep->SetSweepTemplate(field);
        // This runs last because it reads the node's field bounds, which depend on the frame and
        // template set just before. A shape straddling the mirror plane is moved beside the
        // mirror.
        KeepSketchShapeOnce(sweep);
        return true;
    });
}

BlobTreeNodeSceneObject* CSceneManager::CreateRevolution(vrkimplicit::ScalarField2D* profile, const Wml::Frame3f& frame)
{
    TemplatePtr field(profile);
    if (!field) return nullptr;
    // Same parent and mirror-plane handling as CreateSweep, with only a frame and a profile to
    // set.
    return CreateNodeWith(vrkui_bt::SO_Revolution, SketchParent(), [&](BlobTreeNodeSceneObject* object) {
        auto* revolution = static_cast<vrkui_bt::RevolutionSceneObject*>(object);
        revolution->SetNodeFrame(frame);
        revolution->SetProfile(field);
        KeepSketchShapeOnce(revolution);
        return true;
    });
}

BlobTreeNodeSceneObject* CSceneManager::CreateCurveSweep(vrkimplicit::ScalarField2D* sweepTemplate, bool mode2,
                                                         float value)
{
    TemplatePtr field(sweepTemplate);
    if (!field) return nullptr;
    // Curve sweeps always go directly under the root, whatever the symmetric-sketching flag says.
    return CreateNodeWith(vrkui_bt::SO_CubicCurveSweep, GetRootSceneObject(), [&](BlobTreeNodeSceneObject* object) {
        auto* sweep = static_cast<vrkui_bt::CurveSweepSceneObject*>(object);
        sweep->EditField([&] {
            // The sweep mode changes only when mode2 is set; otherwise the sweep keeps the mode it
            // was created with.
            if (mode2) sweep->GetSweep()->SetSweepMode(2);
            sweep->GetSweep()->SetValue(value);
        });
        sweep->SetSweepTemplate(field);
        // The sweep's sub-objects (its handles) are added to the object set so that they exist
        // alongside the sweep.
        for (SceneObject* handle : sweep->GetSubObjects()) m_objects.AddObject(handle, false);
        return true;
    });
}

bool CSceneManager::ResizeSelectedSweep(const Wml::Vector3f& a, const Wml::Vector3f& b)
{
    Lock lock(m_tree->GetLock());
    QuietChanges quiet(*this);
    const auto& selection = m_objects.GetSelection();
    // Acts only when exactly one object is selected and it is a capped linear sweep.
    auto* sweep = selection.size() == 1 ? dynamic_cast<vrkui_bt::CappedLinearSweepSceneObject*>(selection.front()) : nullptr;
    if (!sweep) return false;
    const float length = (b - a).Length();
    // Equal endpoints give length 0 and are refused. `!(length > 0)` also catches a NaN length.
    if (!Finite(a) || !Finite(b) || !(length > 0.0f) || !std::isfinite(length)) {
        DebugLog("ResizeSelectedSweep: ignoring a sweep of length %g\n", double(length));
        return false;
    }
    // The sweep is moved to the midpoint of a and b before its length is changed.
    sweep->Translate((a + b) * 0.5f, false);
    sweep->EditField([&] {
        vrkimplicit::DiscreteLinearSweep* field = sweep->GetSweep();
        if (field->GetSweepMode() == 1) {
            // In mode 1 the extent follows the length (length 0.45 gives about 0.5) and the
            // extension is cleared.
            field->SetExtent(length * 2.2222223f * 0.5f);
            field->SetExtension(0.0f);
        } else {
            // Other modes keep the extent and grow the extension. Extent 1 with length 2 gives
            // extension 1.1; length 0.5 would be negative and is clamped to 0.
            field->SetExtension(std::max(0.0f, length - 0.9f * field->GetExtent()));
        }
    });
    SendSelectionModified();
    return true;
}

BlobTreeNodeSceneObject* CSceneManager::BlendObjects(SceneObject* a, SceneObject* b, bool smooth)
{
    Lock lock(m_tree->GetLock());
    QuietChanges quiet(*this);
    auto* first = dynamic_cast<BlobTreeNodeSceneObject*>(a);
    auto* second = dynamic_cast<BlobTreeNodeSceneObject*>(b);
    BlobTreeNodeSceneObject* root = GetRootSceneObject();
    // Both are checked before either moves, so a refused blend loses nothing.
    if (!first || !second || first == second || first->GetParent() != root || second->GetParent() != root) {
        DebugLog("BlendObjects: both objects must be distinct shapes directly under the root\n");
        return nullptr;
    }
    Detach(first);
    Detach(second);
    // The blend is appended under the root. A smooth blend is a Ricci blend with power 6;
    // otherwise it is a sharp union.
    BlobTreeNodeSceneObject* blend = MakeNode(smooth ? vrkui_bt::SO_RicciBlend : vrkui_bt::SO_BartheSharpUnion, root, -1);
    if (smooth) {
        auto* ricci = static_cast<vrkui_bt::RicciBlendSceneObject*>(blend);
        ricci->EditNode([&] { ricci->GetRicciNode()->SetPower(6.0f); });
    }
    // The two shapes are attached in argument order, after the blend node exists.
    Attach(blend, first, -1);
    Attach(blend, second, -1);
    FinishCreation(blend);
    return blend;
}

BlobTreeNodeSceneObject* CSceneManager::WrapInPlace(SceneObject* object, int type, const char* operation)
{
    auto* target = dynamic_cast<BlobTreeNodeSceneObject*>(object);
    // Callers must already hold the tree lock; this method takes none itself.
    BlobTreeNodeSceneObject* parent = target ? dynamic_cast<BlobTreeNodeSceneObject*>(target->GetParent()) : nullptr;
    if (!target || target == GetRootSceneObject() || !parent) {
        DebugLog("%s: the object is the root or has no parent\n", operation);
        return nullptr;
    }
    int index = -1;
    // Detach reports the target's old child index, so the wrapper takes the target's exact place
    // among its parent's children. The target becomes the wrapper's first child.
    Detach(target, &index);
    BlobTreeNodeSceneObject* wrapper = MakeNode(type, parent, index);
    Attach(wrapper, target, -1);
    return wrapper;
}

BlobTreeNodeSceneObject* CSceneManager::CutSweepIntoObject(SceneObject* object, vrkimplicit::ScalarField2D* sweepTemplate,
                                                           const Wml::Frame3f& frame)
{
    TemplatePtr field(sweepTemplate);
    if (!field) return nullptr;
    Lock lock(m_tree->GetLock());
    QuietChanges quiet(*this);
    BlobTreeNodeSceneObject* difference = WrapInPlace(object, vrkui_bt::SO_BartheSmoothDifference, "CutSweepIntoObject");
    if (!difference) return nullptr;
    Wml::AxisAlignedBox3f box;
    // The bounds come from the object's own node after wrapping, so they cover the object alone.
    static_cast<BlobTreeNodeSceneObject*>(object)->GetNode()->FieldBounds(box);
    // The sweep is added after the object, so the object stays the difference's first child.
    auto* sweep = static_cast<vrkui_bt::CappedLinearSweepSceneObject*>(MakeNode(vrkui_bt::SO_CappedLinearSweep, difference, -1));
    sweep->SetNodeFrame(frame);
    sweep->SetSweepTemplate(field);
    const float depth = CutDepth(box, frame.Z());
    sweep->EditField([&] {
        vrkimplicit::DiscreteLinearSweep* s = sweep->GetSweep();
        s->SetSweepMode(2);
        // Half the box's size across the cut, or 0.1 for an empty box.
        s->SetExtent(depth > 0.0f ? depth * 0.5f : 0.1f);
        s->SetValue(0.1f * s->GetRadius());
    });
    // The difference is selected and the sweep's parameters are shown. The cache tree is
    // reorganised because the tree's shape changed.
    FinishSketchShape(difference, sweep, true);
    return difference;
}

BlobTreeNodeSceneObject* CSceneManager::BlendSweepOntoObject(SceneObject* object, vrkimplicit::ScalarField2D* sweepTemplate,
                                                             const Wml::Frame3f& frame, bool mode1, float depth,
                                                             float value)
{
    TemplatePtr field(sweepTemplate);
    if (!field) return nullptr;
    Lock lock(m_tree->GetLock());
    QuietChanges quiet(*this);
    // The Ricci blend takes the object's place, and its power is set to 6 before the sweep is
    // added.
    auto* blend = static_cast<vrkui_bt::RicciBlendSceneObject*>(WrapInPlace(object, vrkui_bt::SO_RicciBlend, "BlendSweepOntoObject"));
    if (!blend) return nullptr;
    blend->EditNode([&] { blend->GetRicciNode()->SetPower(6.0f); });
    auto* sweep = static_cast<vrkui_bt::CappedLinearSweepSceneObject*>(MakeNode(vrkui_bt::SO_CappedLinearSweep, blend, -1));
    sweep->EditField([&] {
        vrkimplicit::DiscreteLinearSweep* s = sweep->GetSweep();
        // The sweep mode changes only for mode1; otherwise it keeps the mode it was created with.
        if (mode1) s->SetSweepMode(1);
        s->SetExtent(ExtentFor(depth));
        s->SetValue(value);
    });
    sweep->SetNodeFrame(frame);
    sweep->SetSweepTemplate(field);
    // Called once the frame and template are both set, so the node's modification is signalled
    // with its final parameters.
    sweep->GetNode()->OnNodeModified();
    DebugLog("Doing hacky on node modified to try and fix bounding boxes. This is crap!...\n");
    // Unlike CutSweepIntoObject, here the new sweep is selected and the blend's parameters are
    // shown.
    FinishSketchShape(sweep, blend, true);
    return sweep;
}

BlobTreeNodeSceneObject* CSceneManager::CreatePolyLine(const std::vector<Wml::Vector3f>& points, float radius)
{
    Wml::PolyLine3f line(points);
    // Simplify runs before validation, so input points closer together than the 0.025 tolerance
    // can collapse into fewer than two vertices and be refused.
    line.Simplify(0.025f);
    DebugLog("%d %d\n", int(points.size()), int(line.VertexCount()));
    bool finite = true;
    for (const Wml::Vector3f& p : line.Vertices()) finite = finite && Finite(p);
    if (line.VertexCount() < 2 || !finite) {
        DebugLog("CreatePolyLine: needs two distinct finite points\n");
        return nullptr;
    }
    Lock lock(m_tree->GetLock());
    QuietChanges quiet(*this);
    BlobTreeNodeSceneObject* blend = MakeNode(vrkui_bt::SO_SumBlend, SketchParent(), -1);
    auto* polyLine = static_cast<vrkui_bt::PolyLineSceneObject*>(MakeNode(vrkui_bt::SO_PolyLine, blend, -1));
    polyLine->SetVertices(line.Vertices());
    // A zero, negative or non-finite radius leaves the node's own radius in place.
    if (radius > 0.0f && std::isfinite(radius)) polyLine->EditNode([&] { polyLine->GetPolyLineNode()->SetRadius(radius); });
    // The mirror-plane test runs on the sum blend, the node that sits under SketchParent.
    KeepSketchShapeOnce(blend);
    // The polyline's parameters are shown, and the caches are left as they are.
    FinishSketchShape(blend, polyLine, false);
    return blend;
}

void CSceneManager::FinishSketchShape(SceneObject* selected, SceneObject* shown, bool reorganiseCaches)
{
    // Selection first, then the tools and the parameter callback (only when one is set). The three
    // notifications come last, once the tree and its caches are settled.
    SelectAlone(selected);
    UpdateTools(true);
    if (m_showParameters) m_showParameters(shown);
    if (reorganiseCaches) vrkbt::FieldCacheManager::Get().OptimizeCacheTree(GetRootNode());
    SendSceneChanged();
    SendTreeStructureChanged();
    SendSelectionChanged();
}

}  // namespace dravvel
