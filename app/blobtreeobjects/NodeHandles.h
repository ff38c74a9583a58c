// Handles of BlobTree scene objects: points the user drags with the translation tool. Each
// is its own point target and holds the scene object it edits and its index there; the scene
// object owns it. Every move goes through the scene object, under the scene lock.
#pragma once
#include "sceneobjects/GenericPointSceneObject.h"

namespace vrkui_bt {

class InterpolatingLinearSweepSceneObject;
class BezierCurveSceneObject;
class CurveSweepSceneObject;
class VariationalWarpSceneObject;

// Slice `index` of an interpolating linear sweep: a move along the sweep's Z axis shifts the
// slice's position, a move across it the slice's offset. Drawn blue.
class InterpolatingLinearSweep_SlicePositionTarget : public vrkui::GenericPointSceneObject,
                                                     public vrkui::GenericPointSceneObjectTarget {
public:
    InterpolatingLinearSweep_SlicePositionTarget(InterpolatingLinearSweepSceneObject* sweep, unsigned int index);
    Wml::Vector3f GetPointPosition() override;
    void SetPointPosition(const Wml::Vector3f& v, bool relative) override;
    void Render(bool highlighted) override;
    unsigned int GetIndex() const { return m_index; }

private:
    InterpolatingLinearSweepSceneObject* m_sweep;
    unsigned int m_index;
};

// Control point `index` of a Bezier curve (world position).
class BezierCurve_ControlPointTarget : public vrkui::GenericPointSceneObject,
                                       public vrkui::GenericPointSceneObjectTarget {
public:
    BezierCurve_ControlPointTarget(BezierCurveSceneObject* curve, unsigned int index);
    Wml::Vector3f GetPointPosition() override;
    void SetPointPosition(const Wml::Vector3f& v, bool relative) override;
    unsigned int GetIndex() const { return m_index; }

private:
    BezierCurveSceneObject* m_curve;
    unsigned int m_index;
};

// Control point `index` of a curve sweep (world position).
class CurveSweep_ControlPointTarget : public vrkui::GenericPointSceneObject,
                                      public vrkui::GenericPointSceneObjectTarget {
public:
    CurveSweep_ControlPointTarget(CurveSweepSceneObject* sweep, unsigned int index);
    Wml::Vector3f GetPointPosition() override;
    void SetPointPosition(const Wml::Vector3f& v, bool relative) override;
    unsigned int GetIndex() const { return m_index; }

private:
    CurveSweepSceneObject* m_sweep;
    unsigned int m_index;
};

// Warp pair `index`: the handle is the target point; its source stays. Drawn as a blue point
// with a white line to the source.
class VariationalWarp_ControlPointTarget : public vrkui::GenericPointSceneObject,
                                           public vrkui::GenericPointSceneObjectTarget {
public:
    VariationalWarp_ControlPointTarget(VariationalWarpSceneObject* warp, unsigned int index);
    Wml::Vector3f GetPointPosition() override;
    void SetPointPosition(const Wml::Vector3f& v, bool relative) override;
    void Render(bool highlighted) override;
    unsigned int GetIndex() const { return m_index; }

private:
    VariationalWarpSceneObject* m_warp;
    unsigned int m_index;
};

}  // namespace vrkui_bt
