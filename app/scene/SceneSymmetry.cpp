// Live symmetry in the scene: wrapping shapes in a mirror node through the world origin,
// taking a mirror node out again, and where symmetric sketching puts new shapes.
#include <algorithm>
#include <mutex>

#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/OperatorSceneObjects.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "debuglog/DebugLog.h"
#include "scene/CSceneManager.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkimplicit/MirrorOperator.h"

namespace dravvel {

using vrkui::SceneObject;
using vrkui_bt::BlobTreeNodeSceneObject;
using vrkui_bt::MirrorSceneObject;
using Lock = std::lock_guard<boost::recursive_mutex>;

namespace {

BlobTreeNodeSceneObject* Node(SceneObject* object) { return dynamic_cast<BlobTreeNodeSceneObject*>(object); }

}  // namespace

BlobTreeNodeSceneObject* CSceneManager::MirrorSelection(int axis)
{
    if (axis < 0 || axis > 2 || !m_tree) return nullptr;
    Lock lock(m_tree->GetLock());
    BlobTreeNodeSceneObject* root = GetRootSceneObject();
    BlobTreeNodeSceneObject* parent = root;
    std::vector<BlobTreeNodeSceneObject*> shapes;
    const auto& selection = m_objects.GetSelection();
    if (!selection.empty() && selection.front() != root) {
        BlobTreeNodeSceneObject* selected = Node(selection.front());
        parent = selected ? Node(selected->GetParent()) : nullptr;
        if (!parent) {
            DebugLog("Mirror Selection: the selection is no shape of the tree\n");
            return nullptr;
        }
        shapes.push_back(selected);
    } else {
        for (SceneObject* child : root->GetChildren())
            if (BlobTreeNodeSceneObject* shape = Node(child)) shapes.push_back(shape);
    }
    if (shapes.empty()) return nullptr;

    QuietChanges quiet(*this);
    int index = -1;
    Detach(shapes.front(), &index);
    for (std::size_t i = 1; i < shapes.size(); ++i) Detach(shapes[i]);
    auto* mirror = static_cast<MirrorSceneObject*>(MakeNode(vrkui_bt::SO_Mirror, parent, index));
    Wml::Vector3f normal = Wml::Vector3f::ZERO;
    normal[axis] = 1.0f;
    const Wml::Frame3f plane(Wml::Vector3f::ZERO, normal);
    mirror->EditNode([&] { mirror->GetMirrorNode()->SetPlane(plane); });
    // The mirror blends its children with each other; several of the root's shapes go under
    // one union first, so that they combine as they did under the root (its maximum) and only
    // the mirror's own union across the plane is new.
    BlobTreeNodeSceneObject* holder = mirror;
    if (shapes.size() > 1) holder = MakeNode(vrkui_bt::SO_MinMaxUnion, mirror, -1);
    for (BlobTreeNodeSceneObject* shape : shapes) Attach(holder, shape, -1);
    FinishCreation(mirror);
    return mirror;
}

bool CSceneManager::RemoveMirror()
{
    if (!m_tree) return false;
    Lock lock(m_tree->GetLock());
    const auto& selection = m_objects.GetSelection();
    auto* mirror = selection.empty() ? nullptr : dynamic_cast<MirrorSceneObject*>(selection.front());
    BlobTreeNodeSceneObject* parent = mirror ? Node(mirror->GetParent()) : nullptr;
    if (!parent) return false;
    QuietChanges quiet(*this);
    std::vector<BlobTreeNodeSceneObject*> children;
    for (SceneObject* child : mirror->GetChildren())
        if (BlobTreeNodeSceneObject* shape = Node(child)) children.push_back(shape);
    int index = -1;
    Detach(mirror, &index);
    for (BlobTreeNodeSceneObject* child : children) {
        Detach(child);
        Attach(parent, child, index < 0 ? -1 : index++);
    }
    m_objects.ClearSelection();
    Discard(mirror);
    ClearTools(true);
    if (!children.empty()) {
        FinishCreation(children.front());
    } else {
        SendSceneChanged();
        SendTreeStructureChanged();
        SendSelectionChanged();
    }
    return true;
}

BlobTreeNodeSceneObject* CSceneManager::SketchParent() const
{
    BlobTreeNodeSceneObject* root = GetRootSceneObject();
    if (!m_symmetricSketching || !root) return root;
    for (SceneObject* child : root->GetChildren())
        if (auto* mirror = dynamic_cast<MirrorSceneObject*>(child)) return mirror;
    return root;
}

void CSceneManager::KeepSketchShapeOnce(BlobTreeNodeSceneObject* shape)
{
    auto* mirror = shape ? dynamic_cast<MirrorSceneObject*>(shape->GetParent()) : nullptr;
    if (!mirror) return;
    // A shape across the plane is symmetric where its template is: it is made once, beside
    // the mirror node rather than under it.
    Wml::AxisAlignedBox3f bounds;
    shape->GetNode()->FieldBounds(bounds);
    const Wml::Frame3f plane = mirror->GetMirrorNode()->GetMirror()->GetPlane();
    float lowest = 0.0f, highest = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const Wml::Vector3f p(corner & 1 ? bounds.Max[0] : bounds.Min[0], corner & 2 ? bounds.Max[1] : bounds.Min[1],
                              corner & 4 ? bounds.Max[2] : bounds.Min[2]);
        const float d = plane.ToLocal(p).Z();
        lowest = corner ? std::min(lowest, d) : d;
        highest = corner ? std::max(highest, d) : d;
    }
    if (lowest >= 0.0f || highest <= 0.0f) return;
    Detach(shape);
    Attach(Node(mirror->GetParent()), shape, -1);
}

}  // namespace dravvel
