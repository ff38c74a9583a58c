// Silhouette lines and suggestive contours of a triangle mesh seen from a camera, every
// triangle visited (no acceleration structure), lines as segments interpolated linearly along
// the edges:
// - silhouettes: zero crossings of g(p) = n(p) . (eye - p), n the vertex normal;
// - suggestive contours: zero crossings of the radial curvature k_r (the normal curvature of
//   the surface along w, the view vector eye - p projected into the tangent plane) where its
//   derivative along w is positive (k_r grows towards the viewer) on the side facing the eye.
//   Both come from the scene field at the vertices: with outward normal n = -grad f / |grad f|,
//   k_r = -(w^T H w) / |grad f| and D_w k_r = -T(w, w, w) / |grad f| + 2 K (n . v) / |w| for unit
//   w, H and T the field's second and third derivatives, K the Gaussian curvature. The
//   derivatives are taken once per mesh; a camera move only recombines them.
// The lines are kept until the next computation, so a caller may keep drawing them after the
// mesh is gone. Degenerate triangles, zero normals and zero gradients give no line (never NaN).
#pragma once
#include <cstddef>
#include <vector>

#include "wml/Vector3.h"

namespace Wml {
class ExtendedWmlCamera;
}

namespace vrkimplicit {

class IMesh;
class ScalarField;

class BruteForceSilhouetteFinder {
public:
    // Inputs of the next computation (not owned). A new mesh or field drops what was cached.
    void SetCurrentMesh(const IMesh* mesh);
    void SetCurrentCamera(const Wml::ExtendedWmlCamera* camera) { m_camera = camera; }
    void SetCurrentScalarField(ScalarField* field);
    // The mesh changed or went away: forget it (the lines stay until the next computation).
    void NotifyMeshChanged();

    // Recomputes the chosen kinds of lines for the current mesh and camera; nothing when the
    // mesh or camera is missing (the lines are then cleared), no suggestive contours without a
    // field. An unchanged mesh, eye and choice keep the lines as they are.
    void ComputeLines(bool silhouettes, bool suggestive = false);
    // The silhouette segments' end points, two per segment.
    const std::vector<Wml::Vector3f>& GetLines() const { return m_lines; }
    // The suggestive contour segments' end points, two per segment.
    const std::vector<Wml::Vector3f>& GetSuggestiveLines() const { return m_suggestive; }
    // Field evaluations made for the derivatives so far (counted in batches of one vertex).
    std::size_t GetDerivativeVertices() const { return m_derivativeVertices; }
    // Draws both kinds of lines with the current GL state.
    void RenderLines() const;

private:
    // The field's derivatives at one mesh vertex.
    struct VertexDerivatives {
        bool valid = false;
        Wml::Vector3f normal;  // outward, unit
        float gradientLength = 0.0f;
        float hessian[6] = {};  // xx, xy, xz, yy, yz, zz
        float third[10] = {};   // xxx, xxy, xxz, xyy, xyz, xzz, yyy, yyz, yzz, zzz
        float gaussian = 0.0f;
    };
    void ComputeSilhouettes(const Wml::Vector3f& eye);
    void ComputeSuggestive(const Wml::Vector3f& eye);
    void PrepareDerivatives();
    // Adds the zero crossing of `values` over every usable triangle to `out`; `keep` (per
    // crossing point, interpolated weights given) may veto a segment.
    template <class Keep>
    void ZeroCrossings(const std::vector<float>& values, const std::vector<bool>* usable, std::vector<Wml::Vector3f>& out,
                       Keep&& keep);

    const IMesh* m_mesh = nullptr;
    const Wml::ExtendedWmlCamera* m_camera = nullptr;
    ScalarField* m_field = nullptr;
    std::vector<Wml::Vector3f> m_lines;
    std::vector<Wml::Vector3f> m_suggestive;
    std::vector<float> m_values;  // per vertex, scratch
    std::vector<float> m_slopes;  // D_w k_r per vertex, scratch
    std::vector<float> m_facing;  // n . v / |v| per vertex, scratch
    std::vector<bool> m_usable;   // per vertex, scratch
    std::vector<VertexDerivatives> m_derivatives;
    bool m_derivativesValid = false;
    std::size_t m_derivativeVertices = 0;
    bool m_valid = false;  // the lines belong to the current mesh, m_eye and m_kinds
    int m_kinds = 0;
    Wml::Vector3f m_eye;
};

}  // namespace vrkimplicit
