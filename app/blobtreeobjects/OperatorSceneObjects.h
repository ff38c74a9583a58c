// Scene objects of the BlobTree's operator nodes (blends, set operations, warps) and of the
// ready-made models. Each owns its node and operator; composition objects also own their
// child objects.
#pragma once
#include <vector>

#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/FastQuadricPointSet.h"
#include "vrkimplicit/MirrorOperator.h"
#include "vrkimplicit/WarpOperators.h"

namespace vrkui_bt {

// An operator with no values of its own: the common parameters and "X", "Y", "Z".
class PlainCompositionSceneObject : public CompositionNodeSceneObject {
public:
    PlainCompositionSceneObject(int typeCode, const char* typeName, vrkbt::CompositionNode* node,
                                vrkimplicit::ScalarField* op);
    const char* GetTypeName() const override { return m_typeName; }
    void InitializeParameters() override;

private:
    const char* m_typeName;
};

struct SumBlendSceneObject : PlainCompositionSceneObject {
    SumBlendSceneObject(vrkbt::SumBlendNode* node, vrkimplicit::SumBlend* op);
};
struct MinMaxUnionSceneObject : PlainCompositionSceneObject {
    MinMaxUnionSceneObject(vrkbt::MinMaxUnionNode* node, vrkimplicit::MinMaxUnion* op);
};
struct MinMaxIntersectionSceneObject : PlainCompositionSceneObject {
    MinMaxIntersectionSceneObject(vrkbt::MinMaxIntersectionNode* node, vrkimplicit::MinMaxIntersection* op);
};
struct MinMaxDifferenceSceneObject : PlainCompositionSceneObject {
    MinMaxDifferenceSceneObject(vrkbt::MinMaxDifferenceNode* node, vrkimplicit::MinMaxDifference* op);
};
struct BartheSharpUnionSceneObject : PlainCompositionSceneObject {
    BartheSharpUnionSceneObject(vrkbt::BartheSharpUnionNode* node, vrkimplicit::BartheSharpUnion* op);
};
struct BartheSharpIntersectionSceneObject : PlainCompositionSceneObject {
    BartheSharpIntersectionSceneObject(vrkbt::BartheSharpIntersectionNode* node,
                                       vrkimplicit::BartheSharpIntersection* op);
};
struct BartheSharpDifferenceSceneObject : PlainCompositionSceneObject {
    BartheSharpDifferenceSceneObject(vrkbt::BartheSharpDifferenceNode* node, vrkimplicit::BartheSharpDifference* op);
};
// Made by code 14, stored as 40.
struct MultiSweepSceneObject : PlainCompositionSceneObject {
    MultiSweepSceneObject(vrkbt::MultiSweepNode* node, vrkimplicit::MultiSweep* op);
};

class RicciBlendSceneObject : public PlainCompositionSceneObject {
public:
    RicciBlendSceneObject(vrkbt::RicciBlendNode* node, vrkimplicit::RicciBlend* op);
    void InitializeParameters() override;
    vrkbt::RicciBlendNode* GetRicciNode() const { return NodeAs<vrkbt::RicciBlendNode>(); }
};

class BartheSmoothDifferenceSceneObject : public PlainCompositionSceneObject {
public:
    BartheSmoothDifferenceSceneObject(vrkbt::BartheSmoothDifferenceNode* node, vrkimplicit::BartheSmoothDifference* op);
    void InitializeParameters() override;
    vrkbt::BartheSmoothDifferenceNode* GetDifferenceNode() const { return NodeAs<vrkbt::BartheSmoothDifferenceNode>(); }
};

// Mirror symmetry. The object's frame is the mirror plane (Z its normal): "Position",
// "Orientation" and the 3D tools move and turn the plane alone, the children stay where they
// are. Then "Blend Power" and "Sharp Union" (0 or 1: the maximum in place of the smooth blend).
// Records keep "MirrorPlane". Drawn selected, the plane shows as a translucent square.
class MirrorSceneObject : public PlainCompositionSceneObject {
public:
    MirrorSceneObject(vrkbt::MirrorNode* node, vrkimplicit::Mirror* op);
    void InitializeParameters() override;
    vrkbt::MirrorNode* GetMirrorNode() const { return NodeAs<vrkbt::MirrorNode>(); }
    void Translate(const Wml::Vector3f& v, bool relative) override;
    void Rotate(const Wml::Matrix3f& m) override;
    void Render(bool highlighted) override;

protected:
    bool StoreShape(Wml::SerializerValues& record, TemplateIO& templates) override;
    bool RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates) override;
};

// Records keep "WarpCenter" and "WarpVector".
class LinearSweepWarpSceneObject : public PlainCompositionSceneObject {
public:
    LinearSweepWarpSceneObject(vrkbt::LinearSweepWarpNode* node, vrkimplicit::LinearSweepWarp* op);
    void InitializeParameters() override;
    vrkbt::LinearSweepWarpNode* GetWarpNode() const { return NodeAs<vrkbt::LinearSweepWarpNode>(); }

protected:
    bool StoreShape(Wml::SerializerValues& record, TemplateIO& templates) override;
    bool RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates) override;
};

// A variational warp's pairs of points. Records keep "WarpCenter", "WarpFrom" and "WarpTo".
class WarpPointsSceneObject : public PlainCompositionSceneObject {
public:
    WarpPointsSceneObject(int typeCode, const char* typeName, vrkbt::VariationalWarpNode* node,
                          vrkimplicit::VariationalWarp* op);
    vrkbt::VariationalWarpNode* GetWarpNode() const { return NodeAs<vrkbt::VariationalWarpNode>(); }
    // Pair i; false (outputs unchanged) when there is none.
    bool GetWarpPoint(unsigned int i, Wml::Vector3f& from, Wml::Vector3f& to);
    // Refits the warp and reports it.
    void SetWarpPoint(unsigned int i, const Wml::Vector3f& from, const Wml::Vector3f& to);
    // Replaces every pair; false for unequal lists or non-finite points (nothing changes).
    bool SetWarpPoints(const std::vector<Wml::Vector3f>& from, const std::vector<Wml::Vector3f>& to);

protected:
    bool StoreShape(Wml::SerializerValues& record, TemplateIO& templates) override;
    bool RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates) override;
    // Called after the pairs were replaced.
    virtual void OnWarpPointsReplaced() {}
};

// One handle per pair (CreateWarpHandles).
class VariationalWarpSceneObject : public WarpPointsSceneObject {
public:
    VariationalWarpSceneObject(vrkbt::VariationalWarpNode* node, vrkimplicit::VariationalWarp* op);
    void InitializeParameters() override;
    // Replaces every handle with one per warp pair.
    void CreateWarpHandles();

protected:
    void OnWarpPointsReplaced() override { CreateWarpHandles(); }
};

class VariationalDisplacementMapSceneObject : public WarpPointsSceneObject {
public:
    VariationalDisplacementMapSceneObject(vrkbt::VariationalWarpNode* node, vrkimplicit::VariationalWarp* op);
    void InitializeParameters() override;
};

// A ready-made model: its parts are nodes of the black-box node but have no scene objects,
// so this is a leaf of the scene-object tree. It owns the parts' nodes and fields.
class BlackBoxSceneObject : public BlobTreeNodeSceneObject {
public:
    // `parts` are the model's fields, already children of `node` through their own nodes.
    BlackBoxSceneObject(vrkbt::BlackBoxCachingNode* node, vrkimplicit::SumBlend* model,
                        std::vector<vrkbt::FastQuadricPointSetNode*> parts);
    ~BlackBoxSceneObject() override;
    const char* GetTypeName() const override { return "BlackBox"; }
    void InitializeParameters() override;
    // Compositions keep their place.
    void SetNodeFrame(const Wml::Frame3f&) override {}

private:
    std::vector<vrkbt::FastQuadricPointSetNode*> m_parts;  // owned, with their fields
};

}  // namespace vrkui_bt
