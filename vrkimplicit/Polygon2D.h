// A closed polygon turned into a 2D field: the Wyvill falloff of the signed distance to
// the outline, 0.5 on the outline, 1 at depth >= 0.83 falloff inside, 0 at falloff outside.
#pragma once
#include <string>
#include <vector>

#include "vrkimplicit/ScalarField2D.h"
#include "wml/Polygon2.h"
#include "wml/Vector2.h"

namespace vrkimplicit {

class Polygon2D : public ScalarField2D {
public:
    Polygon2D() = default;
    // Falloff <= 0 picks a quarter of the polygon's larger side.
    explicit Polygon2D(const std::vector<Wml::Vector2f>& vertices, float falloff = 0.0f);
    explicit Polygon2D(const Wml::Polygon2f& polygon, float falloff = 0.0f);

    void SetPolygon(const std::vector<Wml::Vector2f>& vertices, float falloff = 0.0f);
    void SetPolygon(const Wml::Polygon2f& polygon, float falloff = 0.0f);
    const std::vector<Wml::Vector2f>& GetVertices() const { return m_vertices; }
    float GetFalloff() const { return m_falloff; }

    // Signed distance to the outline, negative inside (even-odd rule).
    float SignedDistance(float x, float y) const;

    // The bounds are the polygon's box grown by the falloff; setting them maps that box onto
    // the new one (the polygon is scaled and moved with it; the falloff by the smaller of the
    // two scales, so the field still reaches 0 inside the bounds).
    void SetBounds(const Wml::AxisAlignedBox2f& bounds) override;

    float Value(float x, float y) override;
    void Gradient(float x, float y, float& gx, float& gy) override;
    const char* GetTypeName() const override { return "PolygonField2D"; }
    unsigned int GetOldRecordType() const override { return kPolygonField2DOldRecordType; }

    // ".poly2d" files in Wml::Polygon2's format. False on bad input, leaving the field unchanged.
    bool LoadFromFile(const std::string& path, float falloff = 0.0f);
    bool SaveToFile(const std::string& path) const;

protected:
    // "Vertices" (Vector2 list), "Falloff" (float, positive), "Bounds" (kept as they are, since
    // SetBounds would rescale the polygon).
    bool StoreValues(Wml::SerializerValues& values) const override;
    bool RestoreValues(const Wml::SerializerValues& values) override;

private:
    void UpdateBounds();
    std::vector<Wml::Vector2f> m_vertices;
    float m_falloff = 0.25f;
};

}  // namespace vrkimplicit
