// A sweep along the frame's Z axis whose cross-section changes: slices (2D fields, not owned)
// sit at positions along local z, each moved by a 2D offset; between two slices the offset
// slides smoothly from one to the next and the slices' values at the slid point are
// interpolated by the blend mode; beyond the first and last slice the end slices carry on
// for the cap. Cross-section coordinates are local (x, y) divided by the radius. The ends are
// the extrusion of SweepProfile with cap styles 0 to 2.
#pragma once
#include <vector>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/ScalarField2D.h"
#include "vrkimplicit/SweepProfile.h"
#include "wml/Frame3.h"
#include "wml/Vector2.h"

namespace vrkimplicit {

class InterpolatingLinearSweep : public ScalarField {
public:
    // 0 linear, 1 smooth (Catmull-Rom through the slice values, C1), 2 smoothstep between
    // neighbouring slices (C1, flat at each slice).
    enum BlendMode { Linear = 0, Smooth = 1, SmoothStep = 2 };

    InterpolatingLinearSweep();

    Wml::Frame3f& GetFrame() { return m_frame; }
    const Wml::Frame3f& GetFrame() const { return m_frame; }
    void SetFrame(const Wml::Frame3f& frame) { m_frame = frame; }

    // A slice keeps its index (the order of adding) whatever its position, so that handles and
    // stored records stay with their slice; evaluation takes the slices in position order.
    // Returns the new index; a null field or a non-finite position or offset is rejected (-1).
    int AddSlice(ScalarField2D* field, float position, float xOffset = 0.0f, float yOffset = 0.0f);
    void ClearSlices();
    unsigned int GetNumSlices() const { return static_cast<unsigned int>(m_slices.size()); }
    ScalarField2D* GetSlice(unsigned int i) const;
    float GetSlicePosition(unsigned int i) const;
    float GetSliceXOffset(unsigned int i) const;
    float GetSliceYOffset(unsigned int i) const;
    // Moves slice i (it may pass its neighbours; its index stays); false for a bad index or a
    // non-finite position or offset.
    bool SetSlicePosition(unsigned int i, float position, float xOffset, float yOffset);
    // Outlines a slice was made from (cross-section coordinates), for handles and display.
    void SetSlicePolygons(unsigned int i, const std::vector<std::vector<Wml::Vector2f>>& polygons);
    bool SliceHasPolygons(unsigned int i) const;
    const std::vector<std::vector<Wml::Vector2f>>& GetSlicePolygons(unsigned int i) const;

    BlendMode GetBlendMode() const { return m_blendMode; }
    void SetBlendMode(BlendMode mode);
    // Half the span of the slice positions (with one slice, the stored half-length).
    float GetHalfLength() const;
    // Stretches the slice positions about their middle to span `length`; non-positive ignored.
    void SetLength(float length);
    float GetRadius() const { return m_radius; }
    void SetRadius(float radius);
    float GetFalloffLength() const { return m_profile.falloffLength; }
    void SetFalloffLength(float length);
    // 0 to 2; others are rejected.
    int GetCapStyle() const { return m_profile.capStyle; }
    bool SetCapStyle(int style);
    float GetEndcapSmoothness() const { return m_endcapAngle; }
    void SetEndcapSmoothness(float degrees);
    void ComputeEndcapParams();

    float Value(float x, float y, float z) override;
    // Without a virtual call per point; equal to Value point by point.
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void FieldBounds(Wml::AxisAlignedBox3f& box) override;
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;

private:
    struct Slice {
        ScalarField2D* field = nullptr;
        float position = 0.0f;
        float xOffset = 0.0f, yOffset = 0.0f;
        std::vector<std::vector<Wml::Vector2f>> polygons;
    };
    // Rebuilds m_order after any change of positions or slices.
    void SortSlices();
    // The k-th slice by position.
    const Slice& Sorted(std::size_t k) const { return m_slices[m_order[k]]; }
    // Interpolated template value (and cross-section gradient, and d/dz) at local point.
    float SliceValue(const Wml::Vector3f& local, float zc, float* gx, float* gy, float* gz) const;
    float Evaluate(const Wml::Vector3f& local, Wml::Vector3f* localGradient) const;
    Wml::Frame3f m_frame;
    std::vector<Slice> m_slices;       // in index order
    std::vector<unsigned int> m_order;  // slice indices by position (ties by index)
    BlendMode m_blendMode = Linear;
    float m_singleHalfLength = 0.5f;
    float m_radius = 1.0f;
    float m_endcapAngle = 20.0f;
    SweepProfile m_profile;
};

}  // namespace vrkimplicit
