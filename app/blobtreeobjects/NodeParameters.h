// The parameters of the BlobTree scene objects: each binds one value of one node or library
// field, answers its range (inclusive), reads under the scene lock and writes through its
// scene object, which reports the changed region to the tree and then tells its listeners.
#pragma once
#include "sceneobjects/GenericParameter.h"

namespace vrkui_bt {

// Forward declarations are enough here. These types' members are used only in the parameter
// constructors, which are defined in NodeParameters.cpp, where the full types are included.
class PointSceneObject;
class PolyLineSceneObject;
class CappedLinearSweepSceneObject;
class RevolutionSceneObject;
class CylinderSceneObject;
class CurveSweepSceneObject;
class BezierCurveSceneObject;
class InterpolatingLinearSweepSceneObject;
class RicciBlendSceneObject;
class BartheSmoothDifferenceSceneObject;
class LinearSweepWarpSceneObject;
class VariationalWarpSceneObject;
class VariationalDisplacementMapSceneObject;
class CompositionNodeSceneObject;
class MirrorSceneObject;

// A float of a scene object, read and written by two plain functions.
template <class Owner>
class NodeFloatParameter : public vrkui::GenericFloatParameter {
public:
    using Reader = float (*)(Owner&);
    using Writer = void (*)(Owner&, float);
    // The base starts with a value read under the scene lock, so the owner's node and field must
    // already exist when a parameter is built. Reader and Writer are plain function pointers, so
    // only capture-free lambdas or function instances fit.
    NodeFloatParameter(Owner* owner, const char* name, float minimum, float maximum, Reader read, Writer write)
        : GenericFloatParameter(name, owner->ReadLocked([&] { return read(*owner); })),
          m_owner(owner), m_minimum(minimum), m_maximum(maximum), m_read(read), m_write(write),
          m_readLocked([](Owner* o, Reader r) { return o->ReadLocked([&] { return r(*o); }); })
    {
    }
    // Reports the inclusive bounds given at construction, for example 0.001 and 10000 for most
    // radii.
    void GetRange(float& minimum, float& maximum) override
    {
        minimum = m_minimum;
        maximum = m_maximum;
    }
    // Any locking is left to the writer, which takes it through its scene object's EditNode or
    // EditField.
    void ApplyValue(float value) override { m_write(*m_owner, value); }
    // Always reads through m_readLocked, so the value comes from the node or field with the scene
    // lock held.
    float ReadValue() override { return m_readLocked(m_owner, m_read); }
    Owner* GetSceneObject() const { return m_owner; }

private:
    // The scene object handed to the reader and writer. The parameter never deletes it.
    Owner* m_owner;
    // Inclusive bounds, reported exactly as given.
    float m_minimum, m_maximum;
    // A reader that receives the owner and takes no lock itself.
    Reader m_read;
    // The writer, which receives the owner and the new value.
    Writer m_write;
    // Made where the owner's type is complete (the constructor), so that virtual members never
    // need it: compilers may instantiate those wherever this header is included.
    float (*m_readLocked)(Owner*, Reader);
};

// An integer of a scene object, the same way.
template <class Owner>
class NodeIntegerParameter : public vrkui::GenericIntegerParameter {
public:
    using Reader = int (*)(Owner&);
    using Writer = void (*)(Owner&, int);
    // Like the float constructor, it reads the starting value under the scene lock.
    NodeIntegerParameter(Owner* owner, const char* name, int minimum, int maximum, Reader read, Writer write)
        : GenericIntegerParameter(name, owner->ReadLocked([&] { return read(*owner); })),
          m_owner(owner), m_minimum(minimum), m_maximum(maximum), m_read(read), m_write(write),
          m_readLocked([](Owner* o, Reader r) { return o->ReadLocked([&] { return r(*o); }); })
    {
    }
    // Inclusive on both ends. For "Sharp Union", 0 and 1 pass and 2 fails.
    bool IsValidValue(int value) override { return value >= m_minimum && value <= m_maximum; }
    void GetRange(int& minimum, int& maximum) override
    {
        minimum = m_minimum;
        maximum = m_maximum;
    }
    // As for floats, any locking is left to the writer.
    void ApplyValue(int value) override { m_write(*m_owner, value); }
    // Reads under the scene lock through m_readLocked.
    int ReadValue() override { return m_readLocked(m_owner, m_read); }
    Owner* GetSceneObject() const { return m_owner; }

private:
    Owner* m_owner;
    int m_minimum, m_maximum;
    Reader m_read;
    Writer m_write;
    int (*m_readLocked)(Owner*, Reader);  // as for the float parameter
};

// "Radius" of a point: its size (the point stores the reciprocal).
struct PointParameter_Size final : NodeFloatParameter<PointSceneObject> {
    // Range 0.001 to 10000, through the point node's size accessors.
    explicit PointParameter_Size(PointSceneObject* object);
};

struct PolyLineParameter_Radius final : NodeFloatParameter<PolyLineSceneObject> {
    // Range 0.001 to 10000, through the polyline node's setter.
    explicit PolyLineParameter_Radius(PolyLineSceneObject* object);
};
struct PolyLineParameter_Taper final : NodeFloatParameter<PolyLineSceneObject> {
    // Range 0.001 to 100.
    explicit PolyLineParameter_Taper(PolyLineSceneObject* object);
};

// "Length" of a capped linear sweep: twice the stored half-length.
struct LinearSweepParameter_Length final : NodeFloatParameter<CappedLinearSweepSceneObject> {
    // Range 0.001 to 100. A write that is not positive stores half-length 0.1.
    explicit LinearSweepParameter_Length(CappedLinearSweepSceneObject* object);
};
struct LinearSweepParameter_Radius final : NodeFloatParameter<CappedLinearSweepSceneObject> {
    // Range 0.001 to 10000, set on the sweep field.
    explicit LinearSweepParameter_Radius(CappedLinearSweepSceneObject* object);
};
struct LinearSweepParameter_FalloffLength final : NodeFloatParameter<CappedLinearSweepSceneObject> {
    // Range 0.01 to 10.
    explicit LinearSweepParameter_FalloffLength(CappedLinearSweepSceneObject* object);
};
struct LinearSweepParameter_CapStyle final : NodeIntegerParameter<CappedLinearSweepSceneObject> {
    // Range 0 to 4.
    explicit LinearSweepParameter_CapStyle(CappedLinearSweepSceneObject* object);
};
// "Endcap Smoothness".
struct LinearSweepParameter_EndcapBlendAngle final : NodeFloatParameter<CappedLinearSweepSceneObject> {
    // Range 0.001 to 44.9. The endcap values are recomputed after each write.
    explicit LinearSweepParameter_EndcapBlendAngle(CappedLinearSweepSceneObject* object);
};

struct RevolutionParameter_EvalMode final : NodeIntegerParameter<RevolutionSceneObject> {
    // Range 0 to 3.
    explicit RevolutionParameter_EvalMode(RevolutionSceneObject* object);
};
struct RevolutionParameter_Radius final : NodeFloatParameter<RevolutionSceneObject> {
    // Range 0.001 to 10000, set on the revolution field.
    explicit RevolutionParameter_Radius(RevolutionSceneObject* object);
};

struct CylinderParameter_Length final : NodeFloatParameter<CylinderSceneObject> {
    // Range 0.001 to 10000, stored as the full length.
    explicit CylinderParameter_Length(CylinderSceneObject* object);
};
struct CylinderParameter_Radius final : NodeFloatParameter<CylinderSceneObject> {
    explicit CylinderParameter_Radius(CylinderSceneObject* object);
};

// Set on the curve sweep field inside EditField.
struct CurveSweepParameter_Radius final : NodeFloatParameter<CurveSweepSceneObject> {
    explicit CurveSweepParameter_Radius(CurveSweepSceneObject* object);
};
// Range 0 to 360.
struct CurveSweepParameter_StartRotation final : NodeFloatParameter<CurveSweepSceneObject> {
    explicit CurveSweepParameter_StartRotation(CurveSweepSceneObject* object);
};
struct CurveSweepParameter_FalloffLength final : NodeFloatParameter<CurveSweepSceneObject> {
    explicit CurveSweepParameter_FalloffLength(CurveSweepSceneObject* object);
};
// Range 0 to 2.
struct CurveSweepParameter_CapStyle final : NodeIntegerParameter<CurveSweepSceneObject> {
    explicit CurveSweepParameter_CapStyle(CurveSweepSceneObject* object);
};
// Each write recomputes the endcap values and then drops the sweep's cache.
struct CurveSweepParameter_EndcapBlendAngle final : NodeFloatParameter<CurveSweepSceneObject> {
    explicit CurveSweepParameter_EndcapBlendAngle(CurveSweepSceneObject* object);
};
// Range 0 or 1.
struct CurveSweepParameter_EvaluationMode final : NodeIntegerParameter<CurveSweepSceneObject> {
    explicit CurveSweepParameter_EvaluationMode(CurveSweepSceneObject* object);
};

// Range 0.0001 to 10000.
struct BezierCurveParameter_Radius final : NodeFloatParameter<BezierCurveSceneObject> {
    explicit BezierCurveParameter_Radius(BezierCurveSceneObject* object);
};
// "Barthe Blend Angle".
struct BezierCurveParameter_BlendAngle final : NodeFloatParameter<BezierCurveSceneObject> {
    // Range 0.0001 to 44.9. The Barthe union parameters are recomputed after each write.
    explicit BezierCurveParameter_BlendAngle(BezierCurveSceneObject* object);
};
struct BezierCurveParameter_EvalMode final : NodeIntegerParameter<BezierCurveSceneObject> {
    // Range 0 or 1.
    explicit BezierCurveParameter_EvalMode(BezierCurveSceneObject* object);
};
struct BezierCurveParameter_ApproximationLevel final : NodeIntegerParameter<BezierCurveSceneObject> {
    // Range 1 to 10.
    explicit BezierCurveParameter_ApproximationLevel(BezierCurveSceneObject* object);
};

struct InterpolatingLinearSweepParameter_Length final : NodeFloatParameter<InterpolatingLinearSweepSceneObject> {
    // Shown as twice the half-length, written as a full length through SetLength.
    explicit InterpolatingLinearSweepParameter_Length(InterpolatingLinearSweepSceneObject* object);
};
struct InterpolatingLinearSweepParameter_Radius final : NodeFloatParameter<InterpolatingLinearSweepSceneObject> {
    explicit InterpolatingLinearSweepParameter_Radius(InterpolatingLinearSweepSceneObject* object);
};
struct InterpolatingLinearSweepParameter_FalloffLength final
    : NodeFloatParameter<InterpolatingLinearSweepSceneObject> {
    explicit InterpolatingLinearSweepParameter_FalloffLength(InterpolatingLinearSweepSceneObject* object);
};
// Range 0 to 2.
struct InterpolatingLinearSweepParameter_CapStyle final : NodeIntegerParameter<InterpolatingLinearSweepSceneObject> {
    explicit InterpolatingLinearSweepParameter_CapStyle(InterpolatingLinearSweepSceneObject* object);
};
struct InterpolatingLinearSweepParameter_EndcapBlendAngle final
    : NodeFloatParameter<InterpolatingLinearSweepSceneObject> {
    // The endcap values are recomputed after each write, inside the same bracket.
    explicit InterpolatingLinearSweepParameter_EndcapBlendAngle(InterpolatingLinearSweepSceneObject* object);
};
struct InterpolatingLinearSweepParameter_BlendMode final
    : NodeIntegerParameter<InterpolatingLinearSweepSceneObject> {
    // Range 0 to 2, cast to the sweep's blend-mode enum.
    explicit InterpolatingLinearSweepParameter_BlendMode(InterpolatingLinearSweepSceneObject* object);
};

struct RicciBlendParameter_Power final : NodeFloatParameter<RicciBlendSceneObject> {
    // From 0.5 to 10000, written through the node's setter.
    explicit RicciBlendParameter_Power(RicciBlendSceneObject* object);
};
struct BartheSmoothDiffParameter_Sharpness final : NodeFloatParameter<BartheSmoothDifferenceSceneObject> {
    // Range 0.2 to 1.
    explicit BartheSmoothDiffParameter_Sharpness(BartheSmoothDifferenceSceneObject* object);
};

struct MirrorParameter_BlendPower final : NodeFloatParameter<MirrorSceneObject> {
    // From 0.5 to 10000.
    explicit MirrorParameter_BlendPower(MirrorSceneObject* object);
};
// "Sharp Union" (0 or 1).
struct MirrorParameter_Sharp final : NodeIntegerParameter<MirrorSceneObject> {
    explicit MirrorParameter_Sharp(MirrorSceneObject* object);
};

// "Warp Radius" keeps the warp centre.
struct LinearSweepWarpParameter_Radius final : NodeFloatParameter<LinearSweepWarpSceneObject> {
    // Range 0.0001 to 10000.
    explicit LinearSweepWarpParameter_Radius(LinearSweepWarpSceneObject* object);
};
// This warp has no smoothing: it always reads 0 (so 0 is in range) and writing changes nothing.
struct LinearSweepWarpParameter_Smoothing final : NodeFloatParameter<LinearSweepWarpSceneObject> {
    explicit LinearSweepWarpParameter_Smoothing(LinearSweepWarpSceneObject* object);
};
struct VariationalWarpParameter_Radius final : NodeFloatParameter<VariationalWarpSceneObject> {
    // Range 0.0001 to 10000. It shares its reader and writer with the displacement map.
    explicit VariationalWarpParameter_Radius(VariationalWarpSceneObject* object);
};
struct VariationalWarpParameter_Smoothing final : NodeFloatParameter<VariationalWarpSceneObject> {
    // Range 0.0001 to 5, written through the node's setter inside EditNode.
    explicit VariationalWarpParameter_Smoothing(VariationalWarpSceneObject* object);
};
struct VariationalDisplacementMapParameter_Radius final : NodeFloatParameter<VariationalDisplacementMapSceneObject> {
    // Same functions and range as the variational warp's radius.
    explicit VariationalDisplacementMapParameter_Radius(VariationalDisplacementMapSceneObject* object);
};
struct VariationalDisplacementMapParameter_Smoothing final
    : NodeFloatParameter<VariationalDisplacementMapSceneObject> {
    // Same functions and range as the variational warp's smoothing.
    explicit VariationalDisplacementMapParameter_Smoothing(VariationalDisplacementMapSceneObject* object);
};

// "Caching" (0 or 1): the node's own caching switch. A switch drops the node's samples and
// reports its bounds, since cached and exact values differ slightly.
struct CompositionParameter_CachingEnabled final : NodeIntegerParameter<CompositionNodeSceneObject> {
    // A write switches caching and reports the modification within one EditNode call.
    explicit CompositionParameter_CachingEnabled(CompositionNodeSceneObject* object);
};

}  // namespace vrkui_bt
