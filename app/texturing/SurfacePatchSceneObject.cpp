/*
 * Wraps an owned surface patch as a scene object together with a 3×3 grid of thin-plate deformer
 * handles and an optional texture. Each edit changes the patch frame, radius, handles or control
 * points and clears m_upToDate. Draw calls BringUpToDate, which asks the controller to recompute
 * the patch, applies the deformer, and compiles a display list when a GL context is current and
 * the mesh is small enough; it then draws with blending and alpha test. The native and legacy
 * store and restore paths share StoreValues and RestoreValues under the object lock, and restoring
 * replaces non-finite or inconsistent values. SurfaceLineSceneObject adds two control points, a
 * width parameter and a texture-matrix scale.
 */
#include "texturing/SurfacePatchSceneObject.h"

#include <GL/gl.h>

#include <cmath>

#include "debuglog/DebugLog.h"
#include "rendering/GLStateScope.h"
#include "texturing/GLTexture.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/Serializer.h"

namespace vrkui_tex {

namespace {

using Guard = boost::recursive_mutex::scoped_lock;

// Checks all three components, so a NaN or infinite position or axis is rejected before it reaches
// the patch frame.
bool IsFinite(const Wml::Vector3f& v) { return std::isfinite(v.X()) && std::isfinite(v.Y()) && std::isfinite(v.Z()); }

// Gram-Schmidt on the stored axes; a degenerate or non-finite frame becomes the identity axes.
Wml::Frame3f Orthonormalised(const Wml::Frame3f& frame)
{
    Wml::Frame3f result;
    // A non-finite origin becomes zero, so the returned frame always has a finite origin.
    const Wml::Vector3f origin = IsFinite(frame.Origin()) ? frame.Origin() : Wml::Vector3f::ZERO;
    Wml::Vector3f x = frame.Axis(0), y = frame.Axis(1);
    // Normalize returns the length before normalising, so an x shorter than 1e-6, or a non-finite
    // axis, leaves a default-constructed frame with only the origin set.
    if (!IsFinite(x) || !IsFinite(y) || x.Normalize() < 1e-6f) {
        result.SetOrigin(origin);
        return result;
    }
    // Removes x's component from y. For example, x=(2,0,0) normalises to (1,0,0), and y=(1,1,0)
    // then becomes (0,1,0).
    y -= x * x.Dot(y);
    // After the projection, y is near zero only when the stored y was parallel to x.
    if (y.Normalize() < 1e-6f) {
        Wml::Frame3f aligned(origin, x);
        // x became the Z of an aligned frame: take its perpendicular axes.
        result.SetFrame(origin, x, aligned.Axis(0), x.Cross(aligned.Axis(0)));
        return result;
    }
    // Taking Z as x×y makes the frame right-handed; with the example above, Z is (0,0,1).
    result.SetFrame(origin, x, y, x.Cross(y));
    return result;
}

}  // namespace

// The unique_ptr owns whichever patch results, including the one made here when none is given.
SurfacePatchSceneObject::SurfacePatchSceneObject(vrkimplicit::SurfacePatch* patch, ISurfacePatchController* controller,
                                                 int recordKind)
    : m_patch(patch ? patch : new vrkimplicit::SurfacePatch()), m_controller(controller), m_recordKind(recordKind)
{
    SetName(UniqueName("SurfaceDecal"));
    SceneObject::InitializeParameters();
    // Fills the deformer with its default grid before any record can replace it.
    ResetHandles();
}

SurfacePatchSceneObject::~SurfacePatchSceneObject()
{
    // The controller is told first, while the object is still complete, so it can drop its
    // references before the GL resources go.
    if (m_controller) m_controller->PatchDestroyed(this);
    ReleaseGL();
}

// Handle index is 3*row+column. For example, handle 4 sits at UV (0.5,0.5) and handle 8 at (1,1).
void SurfacePatchSceneObject::ResetHandles()
{
    m_deformer.ClearHandles();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) m_deformer.AddHandle(Wml::Vector2f(0.5f * column, 0.5f * row));
}

void SurfacePatchSceneObject::SetControlPoint(int index, const Wml::Vector3f&)
{
    // Only logs the call. The patch, frame and handles stay unchanged.
    dravvel::DebugLog("SurfacePatchSceneObject: control point %d set without the recompute flag; ignored\n", index);
}

Wml::Frame3f SurfacePatchSceneObject::GetFrame()
{
    Guard guard(GetLock());
    return m_patch->GetFrame();
}

void SurfacePatchSceneObject::SetFrame(const Wml::Frame3f& frame)
{
    Guard guard(GetLock());
    m_patch->SetFrame(frame);
}

void SurfacePatchSceneObject::Translate(const Wml::Vector3f& v, bool relative)
{
    // A relative move or a non-finite target returns before locking, so no change notice is sent.
    if (relative || !IsFinite(v)) return;
    {
        Guard guard(GetLock());
        Wml::Frame3f frame = m_patch->GetFrame();
        frame.SetOrigin(v);
        m_patch->SetFrame(frame);
    }
    // Called after the lock scope closes, so the controller and listeners run without this
    // object's lock held.
    MarkChanged();
}

void SurfacePatchSceneObject::Rotate(const Wml::Matrix3f& m)
{
    {
        Guard guard(GetLock());
        Wml::Frame3f frame = m_patch->GetFrame();
        frame.Rotate(m);
        // Re-orthonormalising after each rotation keeps the axes unit length and perpendicular
        // even as rounding accumulates over many small ring-drag rotations.
        m_patch->SetFrame(Orthonormalised(frame));
    }
    MarkChanged();
}

bool SurfacePatchSceneObject::SupportsTool(const std::string& toolName)
{
    // Only these three tool names are accepted; SurfaceLineSceneObject replaces the list with a
    // single name.
    return toolName == "SurfaceTranslation3D" || toolName == "SurfacePatchTransform" || toolName == "SurfacePatchDeform";
}

void SurfacePatchSceneObject::MarkChanged()
{
    // Clears the flag before notifying, so a controller that redraws in PatchChanged sees the
    // patch as stale.
    m_upToDate = false;
    if (m_controller) m_controller->PatchChanged(this);
    NotifyListeners(nullptr);
}

void SurfacePatchSceneObject::SetPatchType(int type)
{
    // Only types 0, 1 and 2 are accepted. Unlike MarkChanged, this only clears the flag and sends
    // no notice.
    if (type < 0 || type > 2) return;
    m_patchType = type;
    m_upToDate = false;
}

void SurfacePatchSceneObject::SetDeformerEnabled(bool enabled)
{
    m_deformerEnabled = enabled;
    m_upToDate = false;
}

float SurfacePatchSceneObject::GetRadius() const { return m_patch->GetRadius(); }

void SurfacePatchSceneObject::SetRadius(float radius)
{
    // Any finite radius is accepted here, including values below kMinimumRadius, which only Resize
    // enforces.
    if (!std::isfinite(radius)) return;
    m_patch->SetRadius(radius);
    m_upToDate = false;
}

void SurfacePatchSceneObject::Resize(float amount)
{
    if (!std::isfinite(amount)) return;
    // Example: radius 0.08 with amount -0.1 gives -0.02, which is raised to 0.05.
    m_patch->SetRadius(std::max(kMinimumRadius, m_patch->GetRadius() + amount));
    MarkChanged();
}

void SurfacePatchSceneObject::Mirror(int axis)
{
    // Negating one axis without Z makes the frame left-handed. Axis 2 and any other value are
    // ignored.
    if (axis != 0 && axis != 1) return;
    Wml::Frame3f frame = m_patch->GetFrame();
    Wml::Vector3f axes[3] = {frame.Axis(0), frame.Axis(1), frame.Axis(2)};
    axes[axis] = -axes[axis];
    frame.SetFrame(axes[0], axes[1], axes[2]);
    // The protected SetFrame takes the object lock around the patch update.
    SetFrame(frame);
    MarkChanged();
}

void SurfacePatchSceneObject::SetDeformationHandle(unsigned index, const Wml::Vector3f& q)
{
    // An out-of-range handle or non-finite point is ignored.
    if (index >= m_deformer.GetNumHandles() || !IsFinite(q)) return;
    const Wml::Vector2f uv = m_patch->GetProjectedUV(q, false);
    if (!std::isfinite(uv.X()) || !std::isfinite(uv.Y())) return;
    m_deformer.SetDeformedHandle(index, uv);
    // Only clears the flag. The deform tool calls MarkChanged afterwards so the controller hears
    // of it.
    m_deformerEnabled = true;
    m_upToDate = false;
}

Wml::Vector3f SurfacePatchSceneObject::GetHandlePosition(unsigned index) const
{
    // An out-of-range index falls back to the frame origin instead of failing.
    if (index >= m_deformer.GetNumHandles()) return m_patch->GetFrame().Origin();
    return m_patch->Get3DProjection(m_deformer.GetInitialHandle(index));
}

void SurfacePatchSceneObject::BringUpToDate()
{
    // Nothing is recomputed until an edit clears the flag.
    if (m_upToDate) return;
    const bool context = GLTexture::IsContextCurrent();
    // The list id is allocated once and only while a context is current; later calls reuse it.
    if (context && m_displayList == 0) m_displayList = glGenLists(1);
    // The controller rebuilds the patch first, so the deformer is applied to the fresh mesh.
    if (m_controller) m_controller->UpdatePatch(this);
    if (m_deformerEnabled) m_patch->ApplyDeformer(m_deformer);
    vrkimplicit::TriangleMesh& mesh = m_patch->GetMesh();
    // From 5000 vertices up the list is marked invalid, and Draw falls back to drawing the arrays
    // directly.
    if (mesh.GetNumVertices() > kLargestListedMesh) {
        dravvel::DebugLog("DAMN THAT IS A HUGE PATCH!\n");
        m_listValid = false;
    } else if (context && m_displayList != 0) {
        // The list is compiled with texture coordinates, which is why Draw replays it only when a
        // texture is bound.
        glNewList(m_displayList, GL_COMPILE);
        DrawMesh(true);
        glEndList();
        m_listValid = true;
    } else {
        m_listValid = false;
    }
    // Marked up to date even when no list was built. A context that becomes current later does not
    // cause a rebuild until the next edit.
    m_upToDate = true;
}

void SurfacePatchSceneObject::DrawMesh(bool withTextureCoordinates)
{
    vrkimplicit::TriangleMesh& mesh = m_patch->GetMesh();
    // An empty mesh, or one without vertex data, draws nothing.
    if (mesh.GetNumTriangles() == 0 || !mesh.GetVertexPointer()) return;
    const dravvel::GLStateScope saved(0, dravvel::GLStateScope::kClientArrays);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh.GetVertexPointer());
    if (mesh.GetNormalPointer()) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, mesh.GetNormalPointer());
    }
    if (withTextureCoordinates && mesh.GetTextureCoordsPointer()) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, mesh.GetTextureCoordsPointer());
    }
    // Three indices per triangle; for example, 100 triangles draw 300 unsigned indices.
    glDrawElements(GL_TRIANGLES, GLsizei(3 * mesh.GetNumTriangles()), GL_UNSIGNED_INT, mesh.GetIndexPointer());
}

void SurfacePatchSceneObject::Draw(int environmentMode, bool textured)
{
    BringUpToDate();
    // The patch is brought up to date even while hidden, so it is current when shown again.
    if (!m_visible) return;
    const dravvel::GLStateScope saved(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT |
                                          GL_CURRENT_BIT | GL_LIGHTING_BIT,
                                      dravvel::GLStateScope::kMatrices);
    glEnable(GL_LIGHTING);
    // LEQUAL lets the patch pass at the same depth as the surface it lies on.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    // Texels with zero alpha are discarded, so only the textured part of the patch shows.
    glAlphaFunc(GL_NOTEQUAL, 0.0f);
    // Textured drawing needs both the caller's request and a texture that has texels.
    const bool bound = textured && m_texture && m_texture->HasTexels();
    if (bound) {
        m_texture->Bind();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, environmentMode);
        // A white, lit material, so the texture shows its own colours.
        static const GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glDisable(GL_COLOR_MATERIAL);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kWhite);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // Switching to the texture matrix means the subclass transform acts on texture coordinates;
    // the base class applies none.
    glMatrixMode(GL_TEXTURE);
    ApplyTextureTransform();
    // The untextured path always goes through DrawMesh without coordinates, because the list
    // carries texture coordinates.
    if (bound && m_listValid) glCallList(m_displayList);
    else DrawMesh(bound);
    if (bound) m_texture->Unbind();
}

void SurfacePatchSceneObject::ReleaseGL()
{
    // Without a current context the list is not deleted; its id is simply dropped.
    if (m_displayList != 0 && GLTexture::IsContextCurrent()) glDeleteLists(m_displayList, 1);
    m_displayList = 0;
    m_listValid = false;
    // Clearing the flag makes the next BringUpToDate allocate and compile a new list.
    m_upToDate = false;
}

// ---- records ----

void SurfacePatchSceneObject::StoreValues(Wml::SerializerValues& record)
{
    // No texture, or a negative id, is stored as 0.
    record.SetValue("TextureID", unsigned(m_texture ? std::max(0, m_texture->GetID()) : 0));
    record.SetValue("DeformerEnabled", m_deformerEnabled ? 1 : 0);
    // Handle vectors are written only when the deformer is on; a restore with it off keeps the
    // default grid.
    if (m_deformerEnabled) {
        std::vector<Wml::Vector2f> initial, deformed;
        for (unsigned i = 0; i < m_deformer.GetNumHandles(); ++i) {
            initial.push_back(m_deformer.GetInitialHandle(i));
            deformed.push_back(m_deformer.GetDeformedHandle(i));
        }
        record.SetValue("HandleCount", int(initial.size()));
        record.SetValue("HandleInitial", initial);
        record.SetValue("HandleDeformed", deformed);
    }
    record.SetValue("PatchRadius", m_patch->GetRadius());
    record.SetValue("PatchFrame", m_patch->GetFrame());
}

bool SurfacePatchSceneObject::RestoreValues(const Wml::SerializerValues& record)
{
    unsigned textureID = 0;
    // A missing TextureID gives -1, so callers can tell "none recorded" from id 0.
    m_storedTextureID = record.GetValue("TextureID", textureID, 0u) ? int(textureID) : -1;
    int enabled = 0;
    record.GetValue("DeformerEnabled", enabled, 0);
    // Resets to the default grid with the deformer off first, so any rejected handle data leaves a
    // known state.
    ResetHandles();
    m_deformerEnabled = false;
    if (enabled != 0) {
        int count = 0;
        std::vector<Wml::Vector2f> initial, deformed;
        const bool complete = record.GetValue("HandleCount", count, 0) && record.GetValue("HandleInitial", initial) &&
                              record.GetValue("HandleDeformed", deformed);
        bool finite = true;
        // Scans only the shorter vector. A length mismatch is rejected by the count test below.
        for (std::size_t i = 0; i < initial.size() && i < deformed.size(); ++i)
            finite = finite && std::isfinite(initial[i].X()) && std::isfinite(initial[i].Y()) &&
                     std::isfinite(deformed[i].X()) && std::isfinite(deformed[i].Y());
        // Vectors that disagree with the count leave the deformer off with its own handles.
        if (complete && finite && count > 0 && std::size_t(count) == initial.size() &&
            std::size_t(count) == deformed.size()) {
            // Replaces the whole grid, so a stored handle count other than nine is kept as stored.
            m_deformer.ClearHandles();
            for (int i = 0; i < count; ++i) {
                m_deformer.AddHandle(initial[i]);
                m_deformer.SetDeformedHandle(unsigned(i), deformed[i]);
            }
            m_deformerEnabled = true;
        }
    }
    float radius = 0.1f;
    record.GetValue("PatchRadius", radius, 0.1f);
    // Non-finite or non-positive radii become kMinimumRadius. A small positive value such as 0.01
    // is kept.
    if (!std::isfinite(radius) || radius <= 0.0f) radius = kMinimumRadius;
    m_patch->SetRadius(radius);
    Wml::Frame3f frame;
    record.GetValue("PatchFrame", frame, Wml::Frame3f());
    // The stored frame is orthonormalised, so a skewed or non-finite record yields a usable frame.
    m_patch->SetFrame(Orthonormalised(frame));
    m_upToDate = false;
    // Always succeeds; bad fields are replaced rather than reported.
    return true;
}

bool SurfacePatchSceneObject::Store(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    // The base scene object data is written first; on failure nothing of the patch is stored.
    if (!SceneObject::Store(serializer, record)) return false;
    Guard guard(GetLock());
    StoreValues(*record);
    return true;
}

bool SurfacePatchSceneObject::Restore(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    if (!SceneObject::Restore(serializer, record)) return false;
    Guard guard(GetLock());
    return RestoreValues(*record);
}

WmlDeprecated::SerializerRecord* SurfacePatchSceneObject::StoreLegacy(WmlDeprecated::Serializer* serializer)
{
    if (!serializer) return nullptr;
    Guard guard(GetLock());
    WmlDeprecated::SerializerRecord* record =
        serializer->CreateRecord(kLegacyRecordTypeBase + unsigned(std::max(0, m_recordKind)));
    if (!record) return nullptr;
    // Parameters are written in the old format before the patch values; RestoreLegacy reads them
    // in the same order.
    GetParameterList().StoreOld(record);
    record->SetValue("PatchType", unsigned(std::max(0, m_recordKind)));
    StoreValues(*record);
    return record;
}

bool SurfacePatchSceneObject::RestoreLegacy(WmlDeprecated::SerializerRecord* record, WmlDeprecated::Serializer*)
{
    if (!record) return false;
    Guard guard(GetLock());
    GetParameterList().RestoreOld(record);
    return RestoreValues(*record);
}

// ---- SurfaceLineSceneObject ----

SurfaceLineSceneObject::SurfaceLineSceneObject(vrkimplicit::SurfacePatch* patch, ISurfacePatchController* controller,
                                               int recordKind)
    : SurfacePatchSceneObject(patch, controller, recordKind)
{
    SetName(UniqueName("SurfaceVectorLine"));
    // The parameter reads the line's current width, so the default of 1 appears at construction.
    AddParameter(new SurfaceLineParameter_Width(this));
}

void SurfaceLineSceneObject::ApplyTextureTransform()
{
    // A non-positive width is treated as 1, which keeps the division below finite.
    const float width = m_width > 0.0f ? m_width : 1.0f;
    // Scales about the texture centre (0.5,0.5). For example, radius 0.1 and width 1 scale v by
    // 1.6, and u by m_lengthScale.
    glTranslatef(0.5f, 0.5f, 0.0f);
    glScalef(m_lengthScale, 16.0f * GetRadius() / width, 1.0f);
    glTranslatef(-0.5f, -0.5f, 0.0f);
}

bool SurfaceLineSceneObject::GetControlPoint(int index, Wml::Vector3f& point) const
{
    // Only indices 0 and 1 exist. Any other index returns false and leaves point untouched.
    if (index == 0) point = m_start;
    else if (index == 1) point = m_end;
    else return false;
    return true;
}

void SurfaceLineSceneObject::SetControlPoint(int index, const Wml::Vector3f& point, bool recompute)
{
    if ((index != 0 && index != 1) || !IsFinite(point)) return;
    if (index == 0) {
        m_start = point;
        // Moving the start point also moves the frame origin; the end point is only stored.
        Wml::Frame3f frame = GetFrame();
        frame.SetOrigin(point);
        SetFrame(frame);
    } else {
        m_end = point;
    }
    // recompute only clears the flag, but the controller and listeners are told either way.
    if (recompute) Invalidate();
    if (GetController()) GetController()->PatchChanged(this);
    NotifyListeners(nullptr);
}

void SurfaceLineSceneObject::SetWidth(float width)
{
    // Non-finite or non-positive widths are ignored. Range clamping is left to the parameter's
    // GetRange.
    if (!std::isfinite(width) || width <= 0.0f) return;
    m_width = width;
    NotifyListeners(nullptr);
}

SurfaceLineParameter_Width::SurfaceLineParameter_Width(SurfaceLineSceneObject* line)
    : GenericFloatParameter("Width", line->GetWidth()), m_line(line)
{
}

void SurfaceLineParameter_Width::GetRange(float& minimum, float& maximum)
{
    minimum = 0.01f;
    maximum = 10000.0f;
}

void SurfaceLineParameter_Width::ApplyValue(float value)
{
    // Takes the line's lock, since the parameter can be applied from outside the object's own
    // calls.
    Guard guard(m_line->GetLock());
    m_line->SetWidth(value);
}

float SurfaceLineParameter_Width::ReadValue()
{
    Guard guard(m_line->GetLock());
    return m_line->GetWidth();
}

}  // namespace vrkui_tex
