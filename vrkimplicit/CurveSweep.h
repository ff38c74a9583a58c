// A 2D template swept along a curve given in frame coordinates. At a point p the sweep finds
// the nearest curve parameter u, the curve's rotation-minimising frame there (turned by the
// start rotation about the tangent), and evaluates the template at p's coordinates in that
// frame divided by the radius; beyond the curve's ends the overshoot along the end tangent is
// the path distance of SweepProfile (sweep mode 1 blobby, mode 2 extrusion with cap
// styles 0 to 2). Evaluation mode 0 finds u exactly (table start plus Newton steps); mode 1
// takes the nearest point of the tabulated curve polyline (faster, slightly faceted).
// The table (points, frames, bounds) is derived data, rebuilt on first use after any change.
#pragma once
#include "vrkimplicit/parallel/LazyFlag.h"
#include <limits>
#include <vector>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/ScalarField2D.h"
#include "vrkimplicit/SweepProfile.h"
#include "wml/Frame3.h"

namespace vrkimplicit {

class CurveSweep : public ScalarField {
public:
    CurveSweep();
    ~CurveSweep() override = default;

    const Wml::Frame3f& GetFrame() const { return m_frame; }
    void SetFrame(const Wml::Frame3f& frame) { m_frame = frame; }

    unsigned int GetNumControlPoints() const { return static_cast<unsigned int>(m_control.size()); }
    // Out-of-range reads give the zero vector; writes are ignored.
    Wml::Vector3f GetControlPoint(unsigned int i) const;
    void SetControlPoint(unsigned int i, const Wml::Vector3f& p);

    ScalarField2D* GetSweepTemplate() const { return m_template; }
    void SetSweepTemplate(ScalarField2D* field) { m_template = field; InvalidateCache(); }

    int GetSweepMode() const { return m_profile.sweepMode; }
    bool SetSweepMode(int mode);              // 1 or 2
    float GetValue() const { return m_profile.value; }
    void SetValue(float value);
    float GetRadius() const { return m_radius; }
    void SetRadius(float radius);             // non-positive ignored
    // Degrees about the tangent at the start.
    float GetStartRotation() const { return m_startRotation; }
    void SetStartRotation(float degrees);
    float GetFalloffLength() const { return m_profile.falloffLength; }
    void SetFalloffLength(float length);
    int GetCapStyle() const { return m_profile.capStyle; }
    bool SetCapStyle(int style);              // 0 to 2
    float GetEndcapSmoothness() const { return m_endcapAngle; }
    void SetEndcapSmoothness(float degrees);
    void ComputeEndcapParams();
    int GetEvaluationMode() const { return m_evalMode; }
    bool SetEvaluationMode(int mode);         // 0 or 1

    // Marks the derived data for recomputation (after direct changes to the template).
    void InvalidateCache() { m_cacheValid.Invalidate(); }

    // Curve position and derivative at parameter u in [0, 1].
    virtual Wml::Vector3f CurvePoint(float u) const = 0;
    virtual Wml::Vector3f CurveTangent(float u) const = 0;
    virtual Wml::Vector3f CurveSecondDerivative(float u) const = 0;

    float Value(float x, float y, float z) override;
    // Without a virtual call per point; equal to Value point by point.
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void FieldBounds(Wml::AxisAlignedBox3f& box) override;
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;

protected:
    std::vector<Wml::Vector3f> m_control;

private:
    static constexpr int kTableSize = 65;
    // Largest accepted control point coordinate.
    static constexpr float kMaxCoordinate = 1.0e15f;
    void UpdateCache();
    void RebuildCache();  // under m_cacheValid
    // Frame (tangent, normal, binormal) at u by interpolating the table.
    void FrameAt(float u, Wml::Vector3f& t, Wml::Vector3f& n, Wml::Vector3f& b) const;
    float ClosestParameter(const Wml::Vector3f& p) const;
    float Evaluate(const Wml::Vector3f& local, Wml::Vector3f* localGradient);

    Wml::Frame3f m_frame;
    ScalarField2D* m_template = nullptr;
    SweepProfile m_profile;
    float m_radius = 1.0f;
    float m_startRotation = 0.0f;
    float m_endcapAngle = 20.0f;
    int m_evalMode = 0;

    LazyFlag m_cacheValid;
    std::vector<Wml::Vector3f> m_tablePoints, m_tableTangents, m_tableNormals;
    std::vector<float> m_tableArc;  // arc length at each table point
    Wml::AxisAlignedBox3f m_localBounds;
    float m_crossRadius = 0.0f;  // reach of the cross-section from the curve
};

class CubicBezierSweep : public CurveSweep {
public:
    // Four control points; the default is a gentle arc of length about 2 along local x.
    CubicBezierSweep();
    Wml::Vector3f CurvePoint(float u) const override;
    Wml::Vector3f CurveTangent(float u) const override;
    Wml::Vector3f CurveSecondDerivative(float u) const override;
};

class QuadraticBezierSweep : public CurveSweep {
public:
    // Three control points; the default is an arc along local x.
    QuadraticBezierSweep();
    Wml::Vector3f CurvePoint(float u) const override;
    Wml::Vector3f CurveTangent(float u) const override;
    Wml::Vector3f CurveSecondDerivative(float u) const override;
};

}  // namespace vrkimplicit
