#include "vrkimplicit/mesh/BruteForceSilhouetteFinder.h"

#include <GL/gl.h>

#include <cmath>

#include "vrkimplicit/mesh/IMesh.h"
#include "wml/ExtendedWmlCamera.h"

namespace vrkimplicit {

void BruteForceSilhouetteFinder::SetCurrentMesh(const IMesh* mesh)
{
    if (mesh != m_mesh) m_valid = false;
    m_mesh = mesh;
}

void BruteForceSilhouetteFinder::NotifyMeshChanged()
{
    m_mesh = nullptr;
    m_valid = false;
}

void BruteForceSilhouetteFinder::ComputeLines(bool silhouettes)
{
    if (!silhouettes || !m_mesh || !m_camera) {
        m_lines.clear();
        m_valid = false;
        return;
    }
    const Wml::Vector3f eye = m_camera->GetEye();
    if (m_valid && eye == m_eye) return;
    m_lines.clear();
    const unsigned vertices = m_mesh->GetNumVertices();
    m_values.resize(vertices);
    for (unsigned i = 0; i < vertices; ++i) {
        Wml::Vector3f p, n;
        m_mesh->GetVertex(i, p, &n);
        const float length = n.Length();
        const float g = length > 0.0f ? n.Dot(eye - p) / length : 0.0f;
        m_values[i] = std::isfinite(g) ? g : 0.0f;
    }
    const unsigned triangles = m_mesh->GetNumTriangles();
    for (unsigned t = 0; t < triangles; ++t) {
        unsigned v[3];
        m_mesh->GetTriangle(t, v[0], v[1], v[2]);
        if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices) continue;
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
        Wml::Vector3f p[3];
        for (int k = 0; k < 3; ++k) m_mesh->GetVertex(v[k], p[k]);
        if ((p[1] - p[0]).Cross(p[2] - p[0]).SquaredLength() <= 0.0f) continue;
        Wml::Vector3f ends[2];
        int found = 0;
        for (int e = 0; e < 3 && found < 2; ++e) {
            const int a = e, b = (e + 1) % 3;
            const float ga = m_values[v[a]], gb = m_values[v[b]];
            if ((ga < 0.0f) == (gb < 0.0f)) continue;
            const float s = ga / (ga - gb);
            ends[found++] = p[a] + (p[b] - p[a]) * s;
        }
        if (found == 2) {
            m_lines.push_back(ends[0]);
            m_lines.push_back(ends[1]);
        }
    }
    m_eye = eye;
    m_valid = true;
}

void BruteForceSilhouetteFinder::RenderLines() const
{
    if (m_lines.size() < 2) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Wml::Vector3f), &m_lines[0]);
    glDrawArrays(GL_LINES, 0, GLsizei(m_lines.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace vrkimplicit
