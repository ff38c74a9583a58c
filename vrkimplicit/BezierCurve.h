// A tube of constant radius around a cubic Bezier curve (control points in frame
// coordinates). Evaluation mode 0: Wyvill falloff of the exact distance to the curve
// (falloff width 1.2 radius, as for a Point). Mode 1: the curve is cut into
// 2^approximationLevel straight pieces, each a capsule field, joined pairwise by a
// Barthe-style blended union whose blend angle (degrees, 0 to 45) sets how far the joints are
// smoothed: ComputeBartheUnionParams turns the angle into the blend width k = 0.6 tan(angle).
#pragma once
#include "vrkimplicit/parallel/LazyFlag.h"
#include <vector>

#include "vrkimplicit/ScalarField.h"
#include "wml/Frame3.h"

namespace vrkimplicit {

class BezierCurve : public ScalarField {
public:
    BezierCurve();

    const Wml::Frame3f& GetFrame() const { return m_frame; }
    void SetFrame(const Wml::Frame3f& frame) { m_frame = frame; }
    unsigned int GetNumControlPoints() const { return 4; }
    Wml::Vector3f GetControlPoint(unsigned int i) const;
    void SetControlPoint(unsigned int i, const Wml::Vector3f& p);

    float GetRadius() const { return m_radius; }
    // Stores the radius and marks the derived data for recomputation; non-positive ignored.
    void SetRadius(float radius);
    float GetBlendAngle() const { return m_blendAngle; }
    // Clamped to [0.0001, 44.9]; takes effect with ComputeBartheUnionParams.
    void SetBlendAngle(float degrees);
    void ComputeBartheUnionParams();
    int GetApproximationLevel() const { return m_level; }
    void SetApproximationLevel(int level);   // clamped to [1, 10]
    int GetEvaluationMode() const { return m_evalMode; }
    bool SetEvaluationMode(int mode);        // 0 or 1
    void InvalidateCache() { m_cacheValid.Invalidate(); }

    Wml::Vector3f CurvePoint(float u) const;

    float Value(float x, float y, float z) override;
    // Without a virtual call per point; equal to Value point by point.
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void FieldBounds(Wml::AxisAlignedBox3f& box) override;
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;

private:
    void UpdateCache();
    void RebuildCache();  // under m_cacheValid
    float Evaluate(const Wml::Vector3f& local, Wml::Vector3f* localGradient);
    Wml::Frame3f m_frame;
    Wml::Vector3f m_control[4];
    float m_radius = 0.2f;
    float m_blendAngle = 20.0f;
    float m_blendK = 0.2f;
    int m_level = 4;
    int m_evalMode = 0;
    LazyFlag m_cacheValid;
    std::vector<Wml::Vector3f> m_polyline;   // 2^level + 1 points
    Wml::AxisAlignedBox3f m_localBounds;
    // The exact mode's search table: pieces with their reciprocal squared lengths, in runs
    // of kGroupSize under a bounding sphere so that runs far from the point are skipped.
    struct Piece {
        Wml::Vector3f start, along;
        float inverseLength2;
    };
    struct PieceGroup {
        Wml::Vector3f center;
        float radius;
    };
    static constexpr int kGroupSize = 8;
    std::vector<Piece> m_pieces;
    std::vector<PieceGroup> m_groups;
};

}  // namespace vrkimplicit
