/*
 * Builds BlobTree content from type codes. Each case of Create makes a library field, wraps it in
 * a node, and wraps the node in a scene object. Adopt then names the object, ties it to the owning
 * tree and sets up its parameters. A ready-made model comes from the Medusa generator and is split
 * into one point-set node per part, under a caching black-box node. Adding and removing work under
 * the child's tree lock and touch the scene-object tree and the node tree in the same call.
 */
#include "blobtreeobjects/BlobTreeFactory.h"

#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/OperatorSceneObjects.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"
#include "debuglog/DebugLog.h"
#include "vrkimplicit/GalinMedusaGenerator.h"

namespace vrkui_bt {

namespace {

// Field, node and scene object of one table row.
template <class Field, class Node, class Object, class... Args>
BlobTreeNodeSceneObject* Make(Args&&... fieldArgs)
{
    // The field is built first because both the node and the scene object take it; the object gets
    // the same field pointer that the node wraps.
    auto* field = new Field(std::forward<Args>(fieldArgs)...);
    return new Object(new Node(field), field);
}

template <class Field>
BlobTreeNodeSceneObject* MakeCurveSweep(int code)
{
    // Both curve sweeps share one scene-object type, so the code is passed on to tell them apart;
    // the field is built with its defaults.
    auto* field = new Field();
    return new CurveSweepSceneObject(code, new vrkbt::CurveSweepNode(field), field);
}

struct ReadyMadeModel {
    vrkimplicit::GalinMedusaGenerator::Part part;
    const char* namePrefix;
};
// Indexed by code minus SO_MedusaNeck, so the rows must stay in the order of the codes from
// SO_MedusaNeck to SO_MedusaTete. For example, SO_MedusaNeck + 2 picks row 2, the left hand.
constexpr ReadyMadeModel kModels[] = {
    {vrkimplicit::GalinMedusaGenerator::Medusa_Neck, "PtMedusa Neck"},
    {vrkimplicit::GalinMedusaGenerator::Medusa_Tail, "PtMedusa Tail"},
    {vrkimplicit::GalinMedusaGenerator::Medusa_LeftHand, "PtMedusa LeftHand"},
    {vrkimplicit::GalinMedusaGenerator::Medusa_Body, "PtMedusa Body"},
    {vrkimplicit::GalinMedusaGenerator::Medusa_Breast, "PtMedusa Chest"},
    {vrkimplicit::GalinMedusaGenerator::Medusa_Cheveux, "PtMedusa Cheveux"},
    {vrkimplicit::GalinMedusaGenerator::Medusa_Tete, "PtMedusa Tete"},
};

// Walks up from object through its parents. It answers true when top is the object itself or one
// of its ancestors, so a node counts as inside its own subtree.
bool IsInSubtree(vrkui::SceneObject* object, vrkui::SceneObject* top)
{
    for (; object; object = object->GetParent())
        if (object == top) return true;
    return false;
}

}  // namespace

BlobTreeFactory::BlobTreeFactory(BlobTreeSceneObject* owner) : m_owner(owner)
{
    // The root blends its children with a min-max union. The root also goes through Adopt, so it
    // gets a name, the owning tree and parameters like any other node.
    auto* unionOp = new vrkimplicit::MinMaxUnion();
    m_root = new RootNodeSceneObject(new vrkbt::RootNode(unionOp), unionOp);
    Adopt(m_root);
}

// Deleting the root's composition object deletes its children in turn, so this one delete tears
// down the whole tree.
BlobTreeFactory::~BlobTreeFactory() { delete m_root; }

BlobTreeNodeSceneObject* BlobTreeFactory::Adopt(BlobTreeNodeSceneObject* object, const char* namePrefix)
{
    // With no prefix, the object's type name is the base for the unique name.
    object->SetName(vrkui::SceneObject::UniqueName(namePrefix ? namePrefix : object->GetTypeName()));
    object->SetBlobTree(m_owner);
    object->InitializeParameters();
    return object;
}

BlobTreeNodeSceneObject* BlobTreeFactory::Create(int code)
{
    using namespace vrkimplicit;
    using namespace vrkbt;
    BlobTreeNodeSceneObject* object = nullptr;
    // Codes missing from the switch fall to default. The Medusa range goes to
    // CreateReadyMadeModel, which adopts on its own; any other code returns null before Adopt is
    // reached.
    switch (code) {
    case SO_Point: object = Make<Point, PointNode, PointSceneObject>(Wml::Vector3f::ZERO, 1.0f); break;
    case SO_CappedLinearSweep:
        object = Make<DiscreteLinearSweep, CappedLinearSweepNode, CappedLinearSweepSceneObject>();
        break;
    case SO_Revolution: object = Make<DiscreteRevolution, RevolutionNode, RevolutionSceneObject>(); break;
    case SO_Cylinder: object = Make<Cylinder, CylinderNode, CylinderSceneObject>(); break;
    case SO_BezierCurve: object = Make<BezierCurve, BezierCurveNode, BezierCurveSceneObject>(); break;
    case SO_InterpolatingLinearSweep:
        object = Make<InterpolatingLinearSweep, InterpolatingLinearSweepNode, InterpolatingLinearSweepSceneObject>();
        break;
    case SO_PolyLine: object = Make<PolyLinePrimitive, PolyLineNode, PolyLineSceneObject>(1.0f); break;
    case SO_SumBlend: object = Make<SumBlend, SumBlendNode, SumBlendSceneObject>(); break;
    case SO_MinMaxUnion: object = Make<MinMaxUnion, MinMaxUnionNode, MinMaxUnionSceneObject>(); break;
    case SO_MinMaxDifference:
        object = Make<MinMaxDifference, MinMaxDifferenceNode, MinMaxDifferenceSceneObject>();
        break;
    case SO_MinMaxIntersection:
        object = Make<MinMaxIntersection, MinMaxIntersectionNode, MinMaxIntersectionSceneObject>();
        break;
    case SO_RicciBlend: object = Make<RicciBlend, RicciBlendNode, RicciBlendSceneObject>(); break;
    case SO_MultiSweep: object = Make<MultiSweep, MultiSweepNode, MultiSweepSceneObject>(); break;
    case SO_BartheSharpUnion:
        object = Make<BartheSharpUnion, BartheSharpUnionNode, BartheSharpUnionSceneObject>();
        break;
    case SO_BartheSharpIntersection:
        object = Make<BartheSharpIntersection, BartheSharpIntersectionNode, BartheSharpIntersectionSceneObject>();
        break;
    case SO_VariationalWarp:
        object = Make<VariationalWarp, VariationalWarpNode, VariationalWarpSceneObject>();
        break;
    case SO_DisplacementMap:
        // Displacement maps reuse the variational warp field and node; only the scene object
        // differs.
        object = Make<VariationalWarp, VariationalWarpNode, VariationalDisplacementMapSceneObject>();
        break;
    case SO_CubicCurveSweep: object = MakeCurveSweep<CubicBezierSweep>(code); break;
    case SO_QuadraticCurveSweep: object = MakeCurveSweep<QuadraticBezierSweep>(code); break;
    case SO_LinearSweepWarp:
        object = Make<LinearSweepWarp, LinearSweepWarpNode, LinearSweepWarpSceneObject>();
        break;
    case SO_BartheSharpDifference:
        object = Make<BartheSharpDifference, BartheSharpDifferenceNode, BartheSharpDifferenceSceneObject>();
        break;
    case SO_BartheSmoothDifference:
        object = Make<BartheSmoothDifference, BartheSmoothDifferenceNode, BartheSmoothDifferenceSceneObject>();
        break;
    case SO_Mirror:
        // The mirror starts with a frame at the origin, built with the unit X vector.
        object = Make<vrkimplicit::Mirror, MirrorNode, MirrorSceneObject>(Wml::Frame3f(Wml::Vector3f::ZERO, Wml::Vector3f::UNIT_X));
        break;
    default:
        if (code >= SO_MedusaNeck && code <= SO_MedusaTete) return CreateReadyMadeModel(code);
        return nullptr;
    }
    return Adopt(object);
}

BlobTreeNodeSceneObject* BlobTreeFactory::CreateReadyMadeModel(int code)
{
    // Create has already checked that code lies in the Medusa range, so the index is in bounds.
    // For example, SO_MedusaTete gives row 6, the last of seven.
    const ReadyMadeModel& model = kModels[code - SO_MedusaNeck];
    vrkimplicit::SumBlend* blend = vrkimplicit::GalinMedusaGenerator::CreateModel(model.part);
    if (!blend) {
        dravvel::DebugLog("BlobTreeFactory: no ready-made model for code %d\n", code);
        return nullptr;
    }
    // The model's parts become nodes of their own under the black-box node, which adds them
    // back to the blend in the same order.
    auto* node = new vrkbt::BlackBoxCachingNode(blend);
    std::vector<vrkimplicit::ScalarField*> fields;
    // The part fields are copied out first, because ClearChildren empties the blend's list.
    for (unsigned i = 0; i < blend->GetNumChildren(); ++i) fields.push_back(blend->GetChild(i));
    blend->ClearChildren();
    std::vector<vrkbt::FastQuadricPointSetNode*> parts;
    for (vrkimplicit::ScalarField* field : fields) {
        parts.push_back(new vrkbt::FastQuadricPointSetNode(static_cast<vrkimplicit::FastQuadricPointSet*>(field)));
        // Index -1 appends, so the parts keep the blend's original order.
        node->AddChild(parts.back(), -1);
    }
    // The scene object holds the blend as its field along with the part nodes. It is named after
    // the table's prefix instead of its type name.
    return Adopt(new BlackBoxSceneObject(node, blend, std::move(parts)), model.namePrefix);
}

bool BlobTreeFactory::AddChildNode(BlobTreeNodeSceneObject* parent, BlobTreeNodeSceneObject* child, int index)
{
    if (!child) return false;
    // This is the child's tree lock, which is the owning tree's shared lock once Adopt has set the
    // tree.
    std::lock_guard<boost::recursive_mutex> guard(child->GetTreeLock());
    // Both trees are checked for an existing parent, and the root can never become a child.
    if (child->GetParent() || child->GetNode()->GetParent() || child == m_root) {
        dravvel::DebugLog("BlobTreeFactory: %s already has a parent\n", child->GetName().c_str());
        return false;
    }
    // A null parent means the root; a parent that is not a composition makes the cast give null.
    auto* composition = dynamic_cast<CompositionNodeSceneObject*>(parent ? parent : m_root);
    const bool taken = composition != nullptr;
    // The child still lands in the tree, as the root's last child, but the answer false tells the
    // caller it is not where asked.
    if (!taken) {
        dravvel::DebugLog("BlobTreeFactory: %s takes no children; %s goes under the root\n", parent->GetName().c_str(),
                          child->GetName().c_str());
        composition = m_root;
        index = -1;
    } else if (IsInSubtree(composition, child)) {
        dravvel::DebugLog("BlobTreeFactory: %s cannot go below itself\n", child->GetName().c_str());
        return false;
    }
    // The scene object is linked first, then its node under the composition's node at the same
    // index, so the two child lists get the same insertion.
    composition->AddChild(child, index);
    composition->GetCompositionNode()->AddChild(child->GetNode(), index);
    return taken;
}

bool BlobTreeFactory::RemoveChildNode(BlobTreeNodeSceneObject* child)
{
    // The root never has a parent to leave; it stays with the factory.
    if (!child || child == m_root) return false;
    std::lock_guard<boost::recursive_mutex> guard(child->GetTreeLock());
    vrkui::SceneObject* parent = child->GetParent();
    vrkbt::BlobTreeNode* parentNode = child->GetNode()->GetParent();
    // Only a child unlinked in both trees is refused; a child linked in just one tree is cleared
    // there.
    if (!parent && !parentNode) return false;
    if (parent) parent->RemoveChild(child);
    child->SetParent(nullptr);
    // Only composition nodes keep a child list; for any other parent node, clearing the child's
    // parent pointer is all that happens.
    if (parentNode && parentNode->IsCompositionNode())
        static_cast<vrkbt::CompositionNode*>(parentNode)->RemoveChild(child->GetNode());
    child->GetNode()->SetParent(nullptr);
    return true;
}

BlobTreeNodeSceneObject* BlobTreeFactory::CreateNode(BlobTreeNodeSceneObject* parent, int code, int index)
{
    BlobTreeNodeSceneObject* object = Create(code);
    // A null parent means the root. The object is returned whatever AddChildNode answers, so null
    // means only that Create failed.
    if (object) AddChildNode(parent ? parent : m_root, object, index);
    return object;
}

}  // namespace vrkui_bt
