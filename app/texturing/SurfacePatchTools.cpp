/*
 * Interactive tools that edit the surface patch scene object chosen as their target. The transform
 * tool has a move sphere, a rotation ring and a resize handle with a chevron. The deform tool
 * shows one sphere per deformer handle, and the vector editing tool one per control point. In each
 * tool, HitTest picks the nearest part along the ray and records it. Drag then maps the ray onto
 * the implicit field's surface or onto the patch plane, calls the patch's edit methods, sets
 * changedTarget and notifies. Spheres are placed in a local space centred on the tool frame origin
 * through ToLocal.
 */
#include "texturing/SurfacePatchTools.h"

#include <GL/gl.h>

#include <cmath>

#include "rendering/GLStateScope.h"
#include "texturing/SurfacePatchSceneObject.h"
#include "tools/Tool3DManager.h"
#include "vrkimplicit/ScalarField.h"
#include "wml/ExtendedWmlCamera.h"

namespace vrkui_tex {

namespace {

const Wml::ColorRGBA kGreen(0.0f, 1.0f, 0.0f, 1.0f);
const Wml::ColorRGBA kRingColour(1.0f, 1.0f, 0.0f, 0.75f);
const Wml::ColorRGBA kResizeColour(0.5f, 1.0f, 0.5f, 1.0f);
const Wml::ColorRGBA kRed(1.0f, 0.0f, 0.0f, 1.0f);
const Wml::ColorRGBA kWhite(1.0f, 1.0f, 1.0f, 1.0f);

bool Finite(const Wml::Vector3<float>& v) { return std::isfinite(v.X()) && std::isfinite(v.Y()) && std::isfinite(v.Z()); }

}  // namespace

// ---- shared ----

SurfacePatchSceneObject* SurfaceToolBase::Patch() const { return dynamic_cast<SurfacePatchSceneObject*>(m_target); }

bool SurfaceToolBase::SurfaceHit(const Wml::Ray3<float>& ray, Wml::Vector3<float>& hit) const
{
    // Succeeds only with a field set, an intersection found and a finite hit point.
    return m_field && m_field->FindIntersection(ray.Origin, ray.Direction, hit, nullptr, 0.0f, 0.5f, 10) && Finite(hit);
}

float SurfaceToolBase::LocalScale() const
{
    // Returns 0 without a camera, or when ToolSpace cannot be computed, which collapses ToLocal
    // offsets to the origin.
    if (!m_camera) return 0.0f;
    vrkui::ToolSpace space;
    if (!space.Compute(*m_camera, m_frame.Origin())) return 0.0f;
    float view[16];
    m_camera->GetViewMatrix(view);
    const Wml::Vector3<float>& p = m_frame.Origin();
    // Applies the column-major view matrix, with translation in elements 12–14, to get the frame
    // origin in eye coordinates.
    const Wml::Vector3<float> eye(view[0] * p.X() + view[4] * p.Y() + view[8] * p.Z() + view[12],
                                  view[1] * p.X() + view[5] * p.Y() + view[9] * p.Z() + view[13],
                                  view[2] * p.X() + view[6] * p.Y() + view[10] * p.Z() + view[14]);
    const float distance = eye.Length();
    // The ratio of the tool-space position length to the eye distance. A point at the eye gives 0
    // rather than dividing by zero.
    return distance > 0.0f ? space.position.Length() / distance : 0.0f;
}

Wml::Vector3<float> SurfaceToolBase::ToLocal(const Wml::Vector3<float>& world) const
{
    // Offsets are measured from the tool frame origin, so the origin itself maps to local zero.
    return (world - m_frame.Origin()) * LocalScale();
}

int SurfaceToolBase::PickSphere(const std::vector<vrkui::Sphere>& spheres, const Wml::Ray3<float>& ray,
                                Wml::Vector3<float>& point, float& t)
{
    int best = -1;
    float bestT = 0.0f;
    Wml::Vector3<float> bestPoint;
    for (std::size_t i = 0; i < spheres.size(); ++i) {
        Wml::Vector3<float> p;
        float pt = 0.0f;
        // The strict < keeps the earlier sphere on equal distances.
        if (spheres[i].HitTest(ray, p, pt) && (best < 0 || pt < bestT)) {
            best = int(i);
            bestT = pt;
            bestPoint = p;
        }
    }
    // On a miss, point and t are left unchanged and -1 is returned.
    if (best >= 0) {
        point = bestPoint;
        t = bestT;
    }
    return best;
}

// ---- SurfacePatchTransformTool ----

SurfacePatchTransformTool::SurfacePatchTransformTool()
    : SurfaceToolBase(kName),
      m_move(Wml::Vector3<float>::ZERO, kHandleRadius),
      m_ring(Wml::Vector3<float>::ZERO, Wml::Vector3<float>::UNIT_Z, kRingRadius, 4.0f),
      m_resize(Wml::Vector3<float>::ZERO, kHandleRadius),
      m_chevron(Wml::Vector3<float>::ZERO, Wml::Vector3<float>::UNIT_Z, 0.5f * kRingRadius, 0.0f, 4.0f)
{
    UpdateFromTarget();
}

Wml::Vector3<float> SurfacePatchTransformTool::ResizeDirection() const
{
    // For orthonormal axes this is (Y−X)/√2, the diagonal between −X and +Y.
    Wml::Vector3<float> d = m_frame.Axis(1) * 0.5f - m_frame.Axis(0) * 0.5f;
    d.Normalize();
    return d;
}

void SurfacePatchTransformTool::UpdateFromTarget()
{
    ITool3D::UpdateFromTarget();
    const Wml::Vector3<float> normal = m_frame.Axis(2);
    m_ring.SetNormal(normal);
    // The resize handle sits on the ring along that diagonal, at ring radius.
    m_resize.SetCentre(ResizeDirection() * kRingRadius);
    m_chevron.SetCentre(m_frame.Axis(0) * (1.1f * kRingRadius));
    m_chevron.SetNormal(normal);
    // The patch's turn in its plane, measured from the ring's own first axis.
    const Wml::Matrix3<float>& o = m_ring.GetOrientation();
    // The angle of the frame's X axis in the ring's own basis. For example, X along the ring's
    // second column gives π/2.
    const float rotation = std::atan2(m_frame.Axis(0).Dot(o.GetColumn(1)), m_frame.Axis(0).Dot(o.GetColumn(0)));
    // The chevron is turned a quarter turn back from the patch's X direction.
    m_chevron.SetAngle(rotation - 0.5f * Wml::Math<float>::PI);
}

void SurfacePatchTransformTool::Render(const vrkui::ToolViewport&)
{
    const dravvel::GLStateScope saved(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    m_move.Render(kGreen);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineStipple(1, 0xFF00);
    m_ring.Render(kRingColour);
    glDisable(GL_BLEND);
    m_resize.Render(kResizeColour);
    m_chevron.Render(kResizeColour);
}

bool SurfacePatchTransformTool::HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t)
{
    int best = -1;
    float bestT = 0.0f;
    Wml::Vector3<float> bestPoint;
    // The order fixes the part indices stored in m_part, which Drag compares against kRingPart and
    // kResizePart.
    const vrkui::IShape* parts[3] = {&m_move, &m_ring, &m_resize};
    for (int i = 0; i < 3; ++i) {
        Wml::Vector3<float> p;
        float pt = 0.0f;
        if (parts[i]->HitTest(ray, p, pt) && (best < 0 || pt < bestT)) {
            best = i;
            bestT = pt;
            bestPoint = p;
        }
    }
    if (best < 0) return false;
    m_part = best;
    point = bestPoint;
    t = bestT;
    return true;
}

void SurfacePatchTransformTool::Drag(const vrkui::ToolRays& rays, vrkui::ToolDragState& state,
                                     const vrkui::ToolViewport&, bool begin)
{
    SurfacePatchSceneObject* patch = Patch();
    if (!patch) return;
    // A new drag forgets the previous ring point and resize distance, so the first event only
    // records a reference.
    if (begin) m_haveLast = false;
    const Wml::Vector3<float> origin = m_frame.Origin();
    if (m_part == kRingPart) {
        // The ray against the plane through the origin perpendicular to the normal.
        const Wml::Vector3<float> n = m_frame.Axis(2);
        const float denominator = n.Dot(rays.scene.Direction);
        if (std::fabs(denominator) <= Wml::Math<float>::EPSILON) return;
        // Ray parameter where the ray meets the plane; near-parallel rays returned above.
        const float s = n.Dot(origin - rays.scene.Origin) / denominator;
        const Wml::Vector3<float> point = rays.scene.Origin + rays.scene.Direction * s;
        if (!Finite(point)) return;
        if (m_haveLast) {
            Wml::Vector3<float> a = m_lastPoint - origin, b = point - origin;
            Wml::Vector3<float> axis = a.Cross(b);
            // |a×b| and a·b give the angle by atan2. For example, a=(1,0,0) and b=(0,1,0) rotate
            // by π/2 about Z.
            const float sine = axis.Length(), cosine = a.Dot(b);
            // Collinear points produce no axis, so no rotation is applied.
            if (axis.Normalize() > 0.0f && sine > 0.0f) {
                patch->Rotate(Wml::Matrix3<float>(axis, std::atan2(sine, cosine)));
                state.changedTarget = true;
                NotifyTargetsChanged();
            }
        }
        m_lastPoint = point;
        m_haveLast = true;
        return;
    }
    Wml::Vector3<float> hit;
    if (!SurfaceHit(rays.scene, hit)) return;
    if (m_part == kResizePart) {
        const float along = (hit - origin).Dot(ResizeDirection());
        if (m_haveLast) {
            // Only the change since the last event is applied. For example, 0.35 after 0.3 grows
            // the radius by 0.05.
            patch->Resize(along - m_lastAlong);
            state.changedTarget = true;
            NotifyTargetsChanged();
        }
        m_lastAlong = along;
        m_haveLast = true;
        return;
    }
    // For the move part, the press itself does not move the patch; only later events do.
    if (begin) return;
    // Absolute translation: the patch origin jumps to the surface hit.
    patch->Translate(hit, false);
    state.changedTarget = true;
    NotifyTargetsChanged();
}

// ---- SurfacePatchDeformTool ----

std::vector<vrkui::Sphere> SurfacePatchDeformTool::HandleSpheres() const
{
    std::vector<vrkui::Sphere> spheres;
    SurfacePatchSceneObject* patch = Patch();
    if (!patch) return spheres;
    for (unsigned i = 0; i < patch->GetDeformer().GetNumHandles(); ++i)
        spheres.emplace_back(ToLocal(patch->GetHandlePosition(i)), kHandleRadius);
    return spheres;
}

void SurfacePatchDeformTool::Render(const vrkui::ToolViewport&)
{
    const std::vector<vrkui::Sphere> spheres = HandleSpheres();
    for (std::size_t i = 0; i < spheres.size(); ++i) spheres[i].Render(int(i) == m_selected ? kRed : kWhite);
}

bool SurfacePatchDeformTool::HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t)
{
    m_selected = PickSphere(HandleSpheres(), ray, point, t);
    if (m_selected >= 0) return true;
    // No handle: the patch's centre starts a drag that moves the patch.
    return Patch() && vrkui::Sphere(Wml::Vector3<float>::ZERO, kHandleRadius).HitTest(ray, point, t);
}

void SurfacePatchDeformTool::Drag(const vrkui::ToolRays& rays, vrkui::ToolDragState& state, const vrkui::ToolViewport&,
                                  bool begin)
{
    SurfacePatchSceneObject* patch = Patch();
    Wml::Vector3<float> hit;
    // The press event is ignored; edits start with the first movement that hits the surface.
    if (!patch || begin || !SurfaceHit(rays.scene, hit)) return;
    if (m_selected >= 0) {
        patch->SetDeformationHandle(unsigned(m_selected), hit);
        // SetDeformationHandle only clears the up-to-date flag, so MarkChanged is needed to notify
        // the controller.
        patch->MarkChanged();
    } else {
        patch->Translate(hit, false);
    }
    state.changedTarget = true;
    NotifyTargetsChanged();
}

// ---- SurfaceVectorEditingTool ----

std::vector<vrkui::Sphere> SurfaceVectorEditingTool::PointSpheres() const
{
    std::vector<vrkui::Sphere> spheres;
    SurfacePatchSceneObject* patch = Patch();
    if (!patch) return spheres;
    // Uses the target's own control-point count; the base patch has none, so no spheres appear for
    // it.
    for (int i = 0; i < patch->GetControlPointCount(); ++i) {
        Wml::Vector3<float> p;
        if (patch->GetControlPoint(i, p)) spheres.emplace_back(ToLocal(p), kHandleRadius);
    }
    return spheres;
}

void SurfaceVectorEditingTool::Render(const vrkui::ToolViewport&)
{
    const std::vector<vrkui::Sphere> spheres = PointSpheres();
    for (std::size_t i = 0; i < spheres.size(); ++i) spheres[i].Render(int(i) == m_selected ? kRed : kWhite);
}

bool SurfaceVectorEditingTool::HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t)
{
    m_selected = PickSphere(PointSpheres(), ray, point, t);
    return m_selected >= 0;
}

void SurfaceVectorEditingTool::Drag(const vrkui::ToolRays& rays, vrkui::ToolDragState& state,
                                    const vrkui::ToolViewport&, bool begin)
{
    SurfacePatchSceneObject* patch = Patch();
    Wml::Vector3<float> hit;
    // Without a selected point nothing moves, since HitTest reports a miss.
    if (!patch || begin || m_selected < 0 || !SurfaceHit(rays.scene, hit)) return;
    // recompute is true, so the line is invalidated and recomputed on its next draw.
    patch->SetControlPoint(m_selected, hit, true);
    state.changedTarget = true;
    NotifyTargetsChanged();
}

}  // namespace vrkui_tex
