// Silhouette lines of a triangle mesh seen from a camera: the zero crossings of
// g(p) = n(p) . (eye - p) over every triangle, n the vertex normal, interpolated linearly
// along the edges. Every triangle is visited (no acceleration structure); the lines are kept
// until the next computation, so a caller may keep drawing them after the mesh is gone.
// Degenerate triangles and zero normals give no line (never NaN).
#pragma once
#include <vector>

#include "wml/Vector3.h"

namespace Wml {
class ExtendedWmlCamera;
}

namespace vrkimplicit {

class IMesh;

class BruteForceSilhouetteFinder {
public:
    // Inputs of the next computation (not owned). A new mesh drops what was cached for the old one.
    void SetCurrentMesh(const IMesh* mesh);
    void SetCurrentCamera(const Wml::ExtendedWmlCamera* camera) { m_camera = camera; }
    // The mesh changed or went away: forget it (the lines stay until the next computation).
    void NotifyMeshChanged();

    // Recomputes the silhouette lines for the current mesh and camera; nothing when either is
    // missing (the lines are then cleared). An unchanged mesh and eye keep the lines as they are.
    void ComputeLines(bool silhouettes);
    // The lines as segment end points, two per segment.
    const std::vector<Wml::Vector3f>& GetLines() const { return m_lines; }
    // Draws the lines with the current GL state.
    void RenderLines() const;

private:
    const IMesh* m_mesh = nullptr;
    const Wml::ExtendedWmlCamera* m_camera = nullptr;
    std::vector<Wml::Vector3f> m_lines;
    std::vector<float> m_values;  // g per vertex, scratch
    bool m_valid = false;         // the lines belong to the current mesh and m_eye
    Wml::Vector3f m_eye;
};

}  // namespace vrkimplicit
