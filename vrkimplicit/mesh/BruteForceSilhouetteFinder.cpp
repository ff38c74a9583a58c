/*
 * Finds silhouette lines and suggestive contours on a mesh as the zero crossings of one scalar per
 * vertex, keeping the result until the mesh, field, eye or chosen kinds change. ComputeLines
 * decides whether to recompute. ComputeSilhouettes fills m_values with n . (eye - p) / |n|, and
 * ComputeSuggestive fills it with the radial curvature plus per-vertex slope, facing and usable
 * arrays. Both pass their values to ZeroCrossings, which walks every triangle and emits one
 * segment wherever the values change sign. PrepareDerivatives queries the field once per mesh and
 * field, guarded by m_derivativesValid, which the setters and NotifyMeshChanged reset.
 */
#include "vrkimplicit/mesh/BruteForceSilhouetteFinder.h"

#include <GL/gl.h>

#include <cmath>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/IMesh.h"
#include "wml/ExtendedWmlCamera.h"

namespace vrkimplicit {

namespace {

// Bit flags OR-ed into `kinds` (both kinds give 3), so comparing with m_kinds detects a changed
// choice.
constexpr int kSilhouettes = 1;
constexpr int kSuggestive = 2;

bool Finite(float v) { return std::isfinite(v); }

// w^T H w with H stored as xx, xy, xz, yy, yz, zz.
float QuadraticForm(const float h[6], const Wml::Vector3f& w)
{
    const float x = w.X(), y = w.Y(), z = w.Z();
    return h[0] * x * x + h[3] * y * y + h[5] * z * z + 2.0f * (h[1] * x * y + h[2] * x * z + h[4] * y * z);
}

// T(w, w, w) with T stored as xxx, xxy, xxz, xyy, xyz, xzz, yyy, yyz, yzz, zzz.
float CubicForm(const float t[10], const Wml::Vector3f& w)
{
    const float x = w.X(), y = w.Y(), z = w.Z();
    return t[0] * x * x * x + 3.0f * t[1] * x * x * y + 3.0f * t[2] * x * x * z + 3.0f * t[3] * x * y * y +
           6.0f * t[4] * x * y * z + 3.0f * t[5] * x * z * z + t[6] * y * y * y + 3.0f * t[7] * y * y * z +
           3.0f * t[8] * y * z * z + t[9] * z * z * z;
}

}  // namespace

void BruteForceSilhouetteFinder::SetCurrentMesh(const IMesh* mesh)
{
    // Setting the same pointer again keeps the cached lines and derivatives; only a different one
    // drops them.
    if (mesh != m_mesh) {
        m_valid = false;
        m_derivativesValid = false;
    }
    m_mesh = mesh;
}

void BruteForceSilhouetteFinder::SetCurrentScalarField(ScalarField* field)
{
    if (field != m_field) {
        m_valid = false;
        m_derivativesValid = false;
    }
    m_field = field;
}

void BruteForceSilhouetteFinder::NotifyMeshChanged()
{
    // With no mesh, the next ComputeLines clears the lines and returns until a mesh is set again.
    m_mesh = nullptr;
    m_valid = false;
    m_derivativesValid = false;
}

void BruteForceSilhouetteFinder::ComputeLines(bool silhouettes, bool suggestive)
{
    const int kinds = (silhouettes ? kSilhouettes : 0) | (suggestive ? kSuggestive : 0);
    if (kinds == 0 || !m_mesh || !m_camera) {
        m_lines.clear();
        m_suggestive.clear();
        m_valid = false;
        return;
    }
    const Wml::Vector3f eye = m_camera->GetEye();
    // The eye is compared exactly, so any camera move recomputes the lines, but the cached field
    // derivatives are reused.
    if (m_valid && eye == m_eye && kinds == m_kinds) return;
    m_lines.clear();
    m_suggestive.clear();
    if (silhouettes) ComputeSilhouettes(eye);
    // Without a field only silhouettes are produced and m_suggestive stays empty.
    if (suggestive && m_field) ComputeSuggestive(eye);
    m_eye = eye;
    m_kinds = kinds;
    m_valid = true;
}

template <class Keep>
void BruteForceSilhouetteFinder::ZeroCrossings(const std::vector<float>& values, const std::vector<bool>* usable,
                                               std::vector<Wml::Vector3f>& out, Keep&& keep)
{
    const unsigned vertices = m_mesh->GetNumVertices();
    const unsigned triangles = m_mesh->GetNumTriangles();
    for (unsigned t = 0; t < triangles; ++t) {
        unsigned v[3];
        m_mesh->GetTriangle(t, v[0], v[1], v[2]);
        // Triangles with out-of-range or repeated indices are skipped rather than read.
        if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices) continue;
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
        if (usable && !((*usable)[v[0]] && (*usable)[v[1]] && (*usable)[v[2]])) continue;
        Wml::Vector3f p[3];
        for (int k = 0; k < 3; ++k) m_mesh->GetVertex(v[k], p[k]);
        // The negated test also rejects NaN areas, not just zero-area triangles.
        if (!((p[1] - p[0]).Cross(p[2] - p[0]).SquaredLength() > 0.0f)) continue;
        Wml::Vector3f ends[2];
        unsigned from[2], to[2];
        float at[2];
        int found = 0;
        // Signs split a triangle either 3-0 (no edge crosses) or 2-1 (exactly two edges cross), so
        // a segment has two ends.
        for (int e = 0; e < 3 && found < 2; ++e) {
            const int a = e, b = (e + 1) % 3;
            const float ga = values[v[a]], gb = values[v[b]];
            // Zero counts as non-negative, so differing signs make ga - gb nonzero and s lies in
            // (0, 1]. With ga = -1 and gb = 3, s = 0.25, a quarter of the way from p[a]; with gb =
            // 0, s = 1, exactly at p[b].
            if ((ga < 0.0f) == (gb < 0.0f)) continue;
            const float s = ga / (ga - gb);
            ends[found] = p[a] + (p[b] - p[a]) * s;
            from[found] = v[a];
            to[found] = v[b];
            at[found] = s;
            ++found;
        }
        // `keep` sees both ends' edge vertices and parameters, so it can interpolate per-vertex
        // data at the same points.
        if (found == 2 && keep(from, to, at)) {
            out.push_back(ends[0]);
            out.push_back(ends[1]);
        }
    }
}

void BruteForceSilhouetteFinder::ComputeSilhouettes(const Wml::Vector3f& eye)
{
    const unsigned vertices = m_mesh->GetNumVertices();
    m_values.resize(vertices);
    for (unsigned i = 0; i < vertices; ++i) {
        Wml::Vector3f p, n;
        m_mesh->GetVertex(i, p, &n);
        const float length = n.Length();
        // Dividing by |n| makes unnormalised normals give the same signed distance along the
        // normal; a zero normal gives 0, which counts as front-facing.
        const float g = length > 0.0f ? n.Dot(eye - p) / length : 0.0f;
        m_values[i] = Finite(g) ? g : 0.0f;
    }
    // Every silhouette crossing is kept.
    ZeroCrossings(m_values, nullptr, m_lines, [](const unsigned*, const unsigned*, const float*) { return true; });
}

// The field's gradient, Hessian and third derivatives at every vertex, once per mesh and field.
void BruteForceSilhouetteFinder::PrepareDerivatives()
{
    if (m_derivativesValid) return;
    // Set before the loop; only a new mesh, a new field or NotifyMeshChanged clears it again.
    m_derivativesValid = true;
    const unsigned vertices = m_mesh->GetNumVertices();
    m_derivatives.assign(vertices, VertexDerivatives{});
    for (unsigned i = 0; i < vertices; ++i) {
        VertexDerivatives& d = m_derivatives[i];
        Wml::Vector3f p;
        m_mesh->GetVertex(i, p);
        float gx = 0, gy = 0, gz = 0;
        m_field->Gradient(p.X(), p.Y(), p.Z(), gx, gy, gz);
        const Wml::Vector3f g(gx, gy, gz);
        const float length = g.Length();
        // Counted for every vertex visited, including those skipped as invalid below.
        ++m_derivativeVertices;
        // A zero or non-finite gradient leaves the vertex at its default, valid = false, so it
        // never contributes.
        if (!(length > 0.0f) || !Finite(length)) continue;
        Wml::Matrix3f h;
        m_field->SecondDerivatives(p.X(), p.Y(), p.Z(), h);
        m_field->ThirdDerivatives(p.X(), p.Y(), p.Z(), d.third);
        // Upper triangle of the symmetric Hessian, in the order QuadraticForm expects.
        const float stored[6] = {h(0, 0), h(0, 1), h(0, 2), h(1, 1), h(1, 2), h(2, 2)};
        bool finite = true;
        for (int k = 0; k < 6; ++k) {
            d.hessian[k] = stored[k];
            finite = finite && Finite(stored[k]);
        }
        for (float t : d.third) finite = finite && Finite(t);
        // Gaussian curvature of the level surface: grad^T adj(H) grad / |grad|^4.
        const float a = h(0, 0), b = h(0, 1), c = h(0, 2), e = h(1, 1), f = h(1, 2), k = h(2, 2);
        // Cofactors of the symmetric H in the same six-entry order, so QuadraticForm gives grad^T
        // adj(H) grad.
        const float adj[6] = {e * k - f * f, c * f - b * k, b * f - c * e, a * k - c * c, b * c - a * f, a * e - b * b};
        const float l2 = length * length;
        d.gaussian = QuadraticForm(adj, g) / (l2 * l2);
        // Outward normal, -grad / |grad|.
        d.normal = g * (-1.0f / length);
        d.gradientLength = length;
        d.valid = finite && Finite(d.gaussian);
    }
}

void BruteForceSilhouetteFinder::ComputeSuggestive(const Wml::Vector3f& eye)
{
    PrepareDerivatives();
    const unsigned vertices = m_mesh->GetNumVertices();
    // These arrays depend on the eye, so they are rebuilt on every call, unlike m_derivatives.
    m_values.assign(vertices, 0.0f);
    m_slopes.assign(vertices, 0.0f);
    m_facing.assign(vertices, 0.0f);
    m_usable.assign(vertices, false);
    for (unsigned i = 0; i < vertices; ++i) {
        const VertexDerivatives& d = m_derivatives[i];
        if (!d.valid) continue;
        Wml::Vector3f p;
        m_mesh->GetVertex(i, p);
        const Wml::Vector3f v = eye - p;
        // Positive when the vertex faces the eye; w is v with its normal component removed.
        const float along = d.normal.Dot(v);
        Wml::Vector3f w = v - d.normal * along;
        const float wLength = w.Length(), vLength = v.Length();
        // Looking straight at the surface there is no radial direction.
        if (!(wLength > 1e-6f * vLength) || !Finite(wLength)) continue;
        w /= wLength;
        const float radial = -QuadraticForm(d.hessian, w) / d.gradientLength;
        // Because w is unit here, the Gaussian term uses n . v / |w| with the unnormalised |w|.
        const float slope = -CubicForm(d.third, w) / d.gradientLength + 2.0f * d.gaussian * along / wLength;
        if (!Finite(radial) || !Finite(slope)) continue;
        m_values[i] = radial;
        m_slopes[i] = slope;
        // The cosine between normal and view direction, interpolated later to test facing at
        // crossings.
        m_facing[i] = along / vLength;
        m_usable[i] = true;
    }
    // Kept where, at both ends, the surface faces the eye and k_r grows towards it.
    ZeroCrossings(m_values, &m_usable, m_suggestive, [this](const unsigned* from, const unsigned* to, const float* at) {
        for (int k = 0; k < 2; ++k) {
            const float s = at[k];
            const float slope = m_slopes[from[k]] * (1.0f - s) + m_slopes[to[k]] * s;
            const float facing = m_facing[from[k]] * (1.0f - s) + m_facing[to[k]] * s;
            // The negated comparisons also reject NaN; a zero slope or grazing view drops the
            // segment.
            if (!(slope > 0.0f) || !(facing > 0.0f)) return false;
        }
        return true;
    });
}

void BruteForceSilhouetteFinder::RenderLines() const
{
    glEnableClientState(GL_VERTEX_ARRAY);
    // Silhouettes first, then suggestive contours, each as an independent GL_LINES batch.
    for (const std::vector<Wml::Vector3f>* lines : {&m_lines, &m_suggestive}) {
        if (lines->size() < 2) continue;
        // Stride sizeof(Wml::Vector3f) reads three floats per point from the vector's storage.
        glVertexPointer(3, GL_FLOAT, sizeof(Wml::Vector3f), lines->data());
        glDrawArrays(GL_LINES, 0, GLsizei(lines->size()));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace vrkimplicit
