// A tube around a polyline (vertices in frame coordinates): the Wyvill falloff of the
// distance to the nearest segment, with a radius that changes linearly along the line from
// `radius` at the first vertex to `radius * taper` at the last. Falloff width is 1.2 times
// the local radius (as for a Point). A single vertex makes a sphere.
#pragma once
#include <vector>

#include "vrkimplicit/ScalarField.h"
#include "wml/Frame3.h"

namespace vrkimplicit {

class PolyLinePrimitive : public ScalarField {
public:
    explicit PolyLinePrimitive(float radius = 1.0f);

    const Wml::Frame3f& GetFrame() const { return m_frame; }
    void SetFrame(const Wml::Frame3f& frame) { m_frame = frame; }
    void AppendVertex(const Wml::Vector3f& v);
    void ClearVertices();
    unsigned int GetNumVertices() const { return static_cast<unsigned int>(m_vertices.size()); }
    const Wml::Vector3f& GetVertex(unsigned int i) const { return m_vertices[i]; }
    const std::vector<Wml::Vector3f>& GetVertices() const { return m_vertices; }

    float GetRadius() const { return m_radius; }
    void SetRadius(float radius);   // non-positive values are ignored
    float GetTaper() const { return m_taper; }
    void SetTaper(float taper);     // non-positive values are ignored

    float Value(float x, float y, float z) override;
    // Without a virtual call per point; equal to Value point by point.
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void FieldBounds(Wml::AxisAlignedBox3f& box) override;
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;

private:
    void UpdateArcLengths();
    // Max over segments of the segment's field; the index of the winning segment.
    float Evaluate(const Wml::Vector3f& local, Wml::Vector3f* localGradient) const;
    Wml::Frame3f m_frame;
    std::vector<Wml::Vector3f> m_vertices;
    std::vector<float> m_arc;  // normalised arc length at each vertex
    std::vector<Wml::AxisAlignedBox3f> m_segmentBounds;  // where each segment's field is not 0
    void UpdateSegmentBounds();
    float m_radius;
    float m_taper = 1.0f;
};

}  // namespace vrkimplicit
