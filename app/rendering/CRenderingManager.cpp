/*
 * Draws each frame of the surface manager's surfaces with fixed-function OpenGL and keeps GPU
 * copies of their meshes. Render clears the frame, applies the camera and lights, and refreshes
 * one cached MeshBuffers per surface pointer. It then runs the depth, mesh, line-and-point,
 * selection-preview and texture-patch passes in that order; the line and point passes rely on the
 * depth the mesh passes wrote. Listener callbacks and dialog applies only change m_state or set
 * stale flags and call OnRedrawRequested, and the work those flags ask for happens in the next
 * Render.
 */
#include "rendering/CRenderingManager.h"

#include <GL/gl.h>

#include <QFileInfo>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "debuglog/DebugLog.h"
#include "platform/CommandIds.h"
#include "platform/StatusText.h"
#include "rendering/GLStateScope.h"
#include "rendering/ITextureDisplay.h"
#include "surface/CSurfaceManager.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"
#include "wml/ExtendedWmlCamera.h"

namespace dravvel {

namespace {

// Colour and alpha of the far side of a cut mesh, which MeshPass draws translucent.
constexpr float kTranslucentColour[3] = {0.7f, 0.7f, 1.0f};
constexpr float kTranslucentAlpha = 0.4f;
// RGBA of the selection preview; its alpha of 0.25 lets the scene show through, because the
// preview is drawn without a depth test.
constexpr float kPreviewColour[4] = {0.0f, 0.25f, 0.25f, 0.25f};

int ToByte(float c) { return int(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

// Drops alpha, because the dialog's colour holds only red, green and blue bytes.
unsigned PackColour(const Wml::ColorRGBA& c)
{
    return CLightingControlDialog::MakeColour(ToByte(c[0]), ToByte(c[1]), ToByte(c[2]));
}

// Alpha is always 1. A round trip is not exact: 0.5 packs to 128 and unpacks to about 0.502.
Wml::ColorRGBA UnpackColour(unsigned c)
{
    return Wml::ColorRGBA(CLightingControlDialog::Red(c) / 255.0f, CLightingControlDialog::Green(c) / 255.0f,
                          CLightingControlDialog::Blue(c) / 255.0f, 1.0f);
}

// Specular must be set on its own, because colour material tracks only ambient and diffuse.
void SetMaterialSpecular(float r, float g, float b)
{
    const GLfloat specular[4] = {r, g, b, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
}

// The dialog's colouring radio order (constant, selection, vertex error, approximation
// error) against the colouring modes 0, 3, 1, 2.
constexpr int kColouringModeOfIndex[4] = {0, 3, 1, 2};

}  // namespace

// Each light learns its GL light index before InitializeLights configures it.
CRenderingManager::CRenderingManager(CSurfaceManager* surface) : m_surface(surface)
{
    for (int i = 0; i < Wml::OpenGLWmlLight::kMaxLights; ++i) m_lights[i].SetIndex(i);
    InitializeLights();
}

// Stops surface notifications first. The dialogs and the hidden window are deleted only if their
// pointers still read non-null.
CRenderingManager::~CRenderingManager()
{
    if (m_surface) m_surface->RemoveSurfaceListener(this);
    if (m_lightingDialog) delete m_lightingDialog.data();
    if (m_pointSetDialog) delete m_pointSetDialog.data();
    if (m_window) delete m_window.data();
}

void CRenderingManager::CreateHiddenWindow(QWidget* view)
{
    // Repeated calls do nothing, so the dialogs are created once. Until this runs, the dialog
    // commands report themselves disabled and OnCommand returns false for them.
    if (m_window) return;
    m_window = new QWidget(view);
    m_window->setObjectName(QStringLiteral("Invisible CRenderingManager"));
    m_window->hide();
    m_lightingDialog = new CLightingControlDialog(view, this);
    m_pointSetDialog = new CPointSetRendererControlDialog(view, this);
    m_analyzer.CreateDialog(view);
}

void CRenderingManager::SetTextureManager(ITextureDisplay* display, CommandTarget* commands)
{
    // Neither pointer is owned. The command target is placed ahead of this manager in
    // AppendCommandRoute.
    m_textureDisplay = display;
    m_textureCommands = commands;
}

void CRenderingManager::AddChangeListener(IChangeListener* listener)
{
    // Null and already registered listeners are ignored, so each listener is called at most once
    // per redraw.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CRenderingManager::RemoveChangeListener(IChangeListener* listener)
{
    // Removes every copy. Removing a listener that is not registered does nothing.
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void CRenderingManager::OnRedrawRequested()
{
    // Iterates over a copy, so a listener may add or remove listeners during its callback without
    // breaking the loop.
    const std::vector<IChangeListener*> listeners = m_listeners;
    for (IChangeListener* l : listeners) l->OnRedrawRequested();
}

// ---------------------------------------------------------------------------------------
// Lights

void CRenderingManager::InitializeLights()
{
    // Lights sit at multiples of the camera's target distance, floored at 1e-3, or of 5 when there
    // is no camera. For example, at distance 10, mode 1 puts light 0 at (-20,10,10) and light 1 at
    // (20,10,10).
    const float x = m_camera ? std::max(m_camera->GetTargetDistance(), 1e-3f) : 5.0f;
    const Wml::ColorRGBA black(0.0f, 0.0f, 0.0f, 1.0f);
    // Every light is first reset to off and black, so lights the mode does not use, and settings
    // left by the previous mode, add nothing.
    for (Wml::OpenGLWmlLight& light : m_lights) {
        light.SetEnabled(false);
        light.SetAmbient(black);
        light.SetSpecular(black);
        light.SetDiffuse(black);
    }
    Wml::OpenGLWmlLight& l0 = m_lights[0];
    Wml::OpenGLWmlLight& l1 = m_lights[1];
    // Modes 1 and 2 share the two-light rig and differ only in the material specular that
    // SetupLights sets. Mode 4 uses one white light, and any other mode leaves all lights off.
    switch (m_state.lightingMode) {
    case 1:
    case 2:
        l0.SetEnabled(true);
        l0.SetPosition(Wml::Vector3f(-2 * x, x, x));
        l0.SetDiffuse(Wml::ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
        l0.SetSpecular(Wml::ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
        l1.SetEnabled(true);
        l1.SetPosition(Wml::Vector3f(2 * x, x, x));
        l1.SetDiffuse(Wml::ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
        l1.SetSpecular(Wml::ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
        break;
    case 3: {
        // A warm light and a negative one: the surface darkens from yellow towards blue-grey.
        const float warm = 0.24901961f;
        l0.SetEnabled(true);
        l0.SetPosition(Wml::Vector3f(-x, -x, x));
        l0.SetDiffuse(Wml::ColorRGBA(warm, warm, 0.0f, 1.0f));
        l1.SetEnabled(true);
        l1.SetPosition(Wml::Vector3f(x, x, x));
        l1.SetDiffuse(Wml::ColorRGBA(-warm, -warm, 0.0f, 1.0f));
        break;
    }
    case 4:
        l0.SetEnabled(true);
        l0.SetPosition(Wml::Vector3f(-2 * x, x, x));
        l0.SetDiffuse(Wml::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        break;
    default:
        break;
    }
}

// Global ambient, material specular and the lights, with the camera's view on the model-view
// stack so the positions are world positions.
void CRenderingManager::SetupLights()
{
    // All lights go off first, so switching to an unlit mode leaves none enabled.
    for (const Wml::OpenGLWmlLight& light : m_lights) light.Disable();
    // Only modes 1 to 4 are lit; any other value turns lighting off for the frame.
    if (m_state.lightingMode <= 0 || m_state.lightingMode > 4) {
        glDisable(GL_LIGHTING);
        return;
    }
    // Rebuilt every frame so that the light positions follow the current camera distance.
    InitializeLights();
    const float a = m_state.ambientLevel;
    GLfloat ambient[4] = {a, a, a, 1.0f};
    // Mode 3 ignores ambientLevel and uses 0.5 ambient, and mode 4 uses no ambient at all.
    if (m_state.lightingMode == 3) ambient[0] = ambient[1] = ambient[2] = 0.5f;
    if (m_state.lightingMode == 4) ambient[0] = ambient[1] = ambient[2] = 0.0f;
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // Only mode 2 shows highlights (white specular, shininess 40). The other modes use black
    // material specular, so the lights' specular values have no visible effect.
    if (m_state.lightingMode == 2) {
        SetMaterialSpecular(1.0f, 1.0f, 1.0f);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 40.0f);
    } else {
        SetMaterialSpecular(0.0f, 0.0f, 0.0f);
    }
    glEnable(GL_LIGHTING);
    for (const Wml::OpenGLWmlLight& light : m_lights)
        if (light.IsEnabled()) light.SetupLight();
}

// ---------------------------------------------------------------------------------------
// The frame

bool CRenderingManager::LinesNeeded() const
{
    const DisplayState& s = m_state;
    // Decides both whether the depth prepass can run and whether PointSetPasses runs.
    return s.showSilhouette || s.suggestiveContours || s.allPoints || s.lightCulledPoints || s.showCSGEdges || s.wireframe;
}

void CRenderingManager::Render()
{
    // 1. Identity, cleared to the background (alpha 1: Qt composes the widget with its alpha).
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const Wml::ColorRGBA& bg = m_state.backgroundColour;
    glClearColor(bg[0], bg[1], bg[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    // 3. Camera (before the lights, so their positions are in world coordinates).
    if (m_camera) m_camera->Update();
    // 2. Lights.
    glEnable(GL_COLOR_MATERIAL);
    // From here on, each glColor call sets the ambient and diffuse material, which is how every
    // pass picks the surface colour.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    SetupLights();
    // 4. Coordinate axes.
    if (m_state.coordinateAxes) DrawAxes();

    // The surface list is fetched again every frame, so the cache pruning below sees surfaces that
    // have been removed.
    std::vector<TreeSurface*> surfaces;
    if (m_surface) m_surface->GetSurfaces(surfaces);
    // Caches of surfaces that went away go with their buffers.
    for (auto it = m_caches.begin(); it != m_caches.end();) {
        if (std::find(surfaces.begin(), surfaces.end(), it->first) == surfaces.end()) {
            it->second->buffers.Release();
            // erase returns the next iterator, so the loop stays valid while entries are removed.
            it = m_caches.erase(it);
        } else {
            ++it;
        }
    }
    // A true result from PrepareTextureDisplay means the texture coordinates must be rebuilt. It
    // is asked only while a texture mode is on.
    if (m_state.textureDisplayMode != 0 && m_textureDisplay && m_textureDisplay->PrepareTextureDisplay()) m_texStale = true;
    for (TreeSurface* s : surfaces) RefreshBuffers(*s, m_state.flatShading);
    // The flags are cleared only after every surface has been refreshed, because RefreshBuffers
    // reads them for each surface in turn.
    m_geometryStale = m_coloursStale = m_texStale = false;

    // 5., 6. Lines hidden by the invisible surface.
    const bool lines = LinesNeeded();
    // A shown mesh writes its own depth, so the invisible depth-only fill is needed only when the
    // mesh is hidden and lines are drawn.
    if (m_state.meshZFill && lines && !m_state.showMesh) DepthPrepass(surfaces);
    // 7. The meshes.
    if (m_state.showMesh || m_state.wireframe) MeshPass(surfaces);
    // 8. Lines and points.
    if (lines) PointSetPasses(surfaces);
    // 9. Selection preview.
    if (m_state.showSelectionSurface) DrawSelectionPreview();
    // 10. The texture manager's patches.
    if (m_textureDisplay) m_textureDisplay->DrawPatches();

    // Nothing the later layers do not expect stays on.
    glDisable(GL_BLEND);
    // All six clip planes are turned off, including plane 0, which MeshPass uses.
    for (int i = 0; i < 6; ++i) glDisable(GLenum(GL_CLIP_PLANE0 + i));
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glDisable(GL_POLYGON_OFFSET_POINT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void CRenderingManager::DrawAxes() const
{
    // Colour material off, so the axis colours do not become the surface's material.
    const GLStateScope saved(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    // Lighting is off, so the axes keep their pure colours.
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glLineWidth(2.0f);
    // Unit-length axes from the origin in world coordinates (the camera has already been applied):
    // x red, y green, z blue.
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0, 0, 0);
    glVertex3f(1, 0, 0);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 1, 0);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, 1);
    glEnd();
}

CRenderingManager::MeshCache& CRenderingManager::CacheFor(TreeSurface& surface)
{
    // The first call for a surface inserts a null entry and fills it, so callers always get a
    // cache. The reference stays valid until Render prunes that surface.
    std::unique_ptr<MeshCache>& cache = m_caches[&surface];
    if (!cache) cache = std::make_unique<MeshCache>();
    return *cache;
}

void CRenderingManager::RefreshBuffers(TreeSurface& surface, bool forFlat)
{
    MeshCache& cache = CacheFor(surface);
    // New geometry moves the vertices, so the gradient needles are recomputed too.
    if (m_geometryStale) {
        cache.buffers.MarkGeometryStale();
        cache.needlesStale = true;
    }
    if (m_coloursStale) cache.buffers.MarkColoursStale();
    if (m_texStale) cache.buffers.MarkTexCoordsStale();
    MeshBuffers::Needs needs;
    // Vertex colours win over texture coordinates, with the same precedence DrawMesh uses when
    // choosing what to draw.
    needs.colours = m_state.colouringMode != 0 || m_state.useMeshVertexColours;
    needs.texCoords = !needs.colours && m_state.textureDisplayMode != 0 && m_textureDisplay;
    needs.flat = forFlat;
    // The needles are also marked stale when the sum of triangles and vertices changes. For
    // example, 100+52=152 before and 120+62=182 after.
    const unsigned before = cache.buffers.GetTriangleCount() + cache.buffers.GetVertexCount();
    cache.buffers.Refresh(surface.Mesh(), needs);
    if (before != cache.buffers.GetTriangleCount() + cache.buffers.GetVertexCount()) cache.needlesStale = true;
}

void CRenderingManager::DepthPrepass(const std::vector<TreeSurface*>& surfaces)
{
    const GLStateScope saved(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT);
    // Only depth is written. The offset of (1,1) pushes the fill back, so lines lying exactly on
    // the surface still pass the depth test later.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_LIGHTING);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    for (TreeSurface* s : surfaces) CacheFor(*s).buffers.Draw(false, false, false, false);
}

void CRenderingManager::MeshPass(const std::vector<TreeSurface*>& surfaces)
{
    // With no cut, each surface is drawn normally with its polygon offset and wireframe.
    if (!m_cuttingPlaneActive) {
        for (TreeSurface* s : surfaces) DrawMesh(*s, 1.0f, true, true);
        return;
    }
    const Wml::Vector3f n = m_cuttingPlane.Z();
    const Wml::Vector3f p = m_cuttingPlane.Origin();
    // The plane's normal is the frame's Z axis through its origin. For example, n=(0,0,1) and
    // p=(0,0,2) give d=2, so keepNear=(0,0,-1,2) keeps z≤2 and keepFar=(0,0,1,-2) keeps z≥2.
    const double d = n.Dot(p);
    // Keep -n.x + n.p >= 0: the near part.
    const GLdouble keepNear[4] = {-n.X(), -n.Y(), -n.Z(), d};
    const GLdouble keepFar[4] = {n.X(), n.Y(), n.Z(), -d};
    // Clipping, culling and blending end with the scope.
    const GLStateScope glState(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
    // OpenGL transforms the plane by the model-view matrix current at this call. That matrix
    // already holds the camera, so the plane is in world coordinates.
    glClipPlane(GL_CLIP_PLANE0, keepNear);
    glEnable(GL_CLIP_PLANE0);
    glEnable(GL_CULL_FACE);
    // Per surface, the back faces are drawn first as a flat cap and the front faces after. Depth
    // makes the front faces win wherever both cover a pixel, so the cap shows only through the
    // cut.
    for (TreeSurface* s : surfaces) {
        // The cap: the inside seen through the cut, flat in the mesh colour.
        glCullFace(GL_FRONT);
        {
            const GLStateScope capState(GL_ENABLE_BIT | GL_CURRENT_BIT);
            glDisable(GL_LIGHTING);
            const Wml::ColorRGBA& c = m_state.meshColour;
            glColor4f(c[0], c[1], c[2], 1.0f);
            CacheFor(*s).buffers.Draw(false, false, false, false);
        }
        glCullFace(GL_BACK);
        DrawMesh(*s, 1.0f, true, true);
    }
    // The far side, translucent blue-grey.
    glClipPlane(GL_CLIP_PLANE0, keepFar);
    glCullFace(GL_BACK);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // DrawMesh reads its colours from m_state, so the translucent settings are swapped in for this
    // loop and restored after it.
    const Wml::ColorRGBA saved = m_state.meshColour;
    const int savedColouring = m_state.colouringMode;
    const bool savedVertexColours = m_state.useMeshVertexColours;
    m_state.meshColour = Wml::ColorRGBA(kTranslucentColour[0], kTranslucentColour[1], kTranslucentColour[2], 1.0f);
    m_state.colouringMode = 0;
    m_state.useMeshVertexColours = false;
    // Wireframe is off for the far side, so wire lines appear only on the near part.
    for (TreeSurface* s : surfaces) DrawMesh(*s, kTranslucentAlpha, true, false);
    m_state.meshColour = saved;
    m_state.colouringMode = savedColouring;
    m_state.useMeshVertexColours = savedVertexColours;
}

void CRenderingManager::DrawMesh(TreeSurface& surface, float alpha, bool polygonOffset, bool drawWireframe)
{
    MeshCache& cache = CacheFor(surface);
    const MeshBuffers& buffers = cache.buffers;
    const GLStateScope saved(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT);
    // Normals are renormalised after the model-view transform, so scaling in the camera does not
    // change shading.
    glEnable(GL_NORMALIZE);
    if (m_state.showMesh) {
        // The offset pushes the fill back, so wireframe, needles and contour lines at the same
        // depth stay visible.
        if (polygonOffset) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.0f, 1.0f);
        }
        const Wml::ColorRGBA& c = m_state.meshColour;
        // In mode 3 the base colour is white, so the warm and the negative light alone tint the
        // surface.
        if (m_state.lightingMode == 3)
            glColor4f(1.0f, 1.0f, 1.0f, alpha);
        else
            glColor4f(c[0], c[1], c[2], alpha);
        if (m_state.lightingMode > 0 && m_state.lightingMode <= 4) glEnable(GL_LIGHTING);
        glShadeModel(m_state.flatShading ? GL_FLAT : GL_SMOOTH);
        const bool vertexColours = m_state.colouringMode != 0 || m_state.useMeshVertexColours;
        if (vertexColours) {
            // The two error colourings (modes 1 and 2) are drawn unlit so their colours show as
            // computed. Selection colouring (mode 3) stays lit.
            if (m_state.colouringMode == 1 || m_state.colouringMode == 2) glDisable(GL_LIGHTING);
            buffers.Draw(true, true, false, m_state.flatShading);
        } else if (m_state.textureDisplayMode != 0 && m_textureDisplay && m_textureDisplay->BindCurrentTexture()) {
            glEnable(GL_TEXTURE_2D);
            buffers.Draw(true, false, true, false);
            m_textureDisplay->UnbindCurrentTexture();
            glDisable(GL_TEXTURE_2D);
        } else {
            buffers.Draw(true, false, false, m_state.flatShading);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // The wireframe is drawn as 2-pixel unlit lines in the wireframe colour, and the polygon mode
    // goes back to fill afterwards.
    if (drawWireframe && m_state.wireframe) {
        glLineWidth(2.0f);
        glDisable(GL_LIGHTING);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        const Wml::ColorRGBA& w = m_state.wireframeColour;
        glColor4f(w[0], w[1], w[2], alpha);
        buffers.Draw(false, false, false, false);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    // Needles are drawn whenever gradients are on, even when the mesh fill is hidden.
    if (m_state.showGradients) DrawNeedles(surface);
}

// A needle of the set length along the field gradient at every vertex; computed once per
// mesh (the field is not evaluated again until the geometry changes). Zero gradients give
// no needle.
void CRenderingManager::DrawNeedles(TreeSurface& surface)
{
    // No scalar field means there is no gradient and so no needles.
    if (!m_field) return;
    MeshCache& cache = CacheFor(surface);
    if (cache.needlesStale) {
        const vrkimplicit::IMesh& mesh = surface.Mesh();
        cache.needles.clear();
        // Six floats per vertex: the two endpoints of its needle.
        cache.needles.reserve(std::size_t(mesh.GetNumVertices()) * 6);
        for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
            Wml::Vector3f p;
            mesh.GetVertex(i, p);
            float gx = 0, gy = 0, gz = 0;
            m_field->Gradient(p.X(), p.Y(), p.Z(), gx, gy, gz);
            Wml::Vector3f g(gx, gy, gz);
            const float length = g.Length();
            // Zero, NaN (every comparison with it is false) and infinite lengths are skipped.
            if (!(length > 0.0f) || !std::isfinite(length)) continue;
            // The gradient is scaled to exactly gradientLength. For example, p=(0,0,0), g=(0,0,4)
            // and a length of 0.5 give q=(0,0,0.5).
            const Wml::Vector3f q = p + g * (m_state.gradientLength / length);
            cache.needles.insert(cache.needles.end(), {p.X(), p.Y(), p.Z(), q.X(), q.Y(), q.Z()});
        }
        cache.needlesStale = false;
    }
    if (cache.needles.empty()) return;
    glDisable(GL_LIGHTING);
    const Wml::ColorRGBA& c = m_state.gradientColour;
    glColor4f(c[0], c[1], c[2], 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, cache.needles.data());
    // Three floats per vertex: 3 needles are 18 floats and 6 vertices.
    glDrawArrays(GL_LINES, 0, GLsizei(cache.needles.size() / 3));
    glDisableClientState(GL_VERTEX_ARRAY);
}

void CRenderingManager::DrawCSGEdges(const std::vector<TreeSurface*>& surfaces) const
{
    // The edges of the single current mesh (the first surface's full polygonization).
    if (surfaces.empty() || surfaces.front()->bounded) return;
    const std::vector<Wml::Vector3f>& edges = surfaces.front()->fullPolygonizer.GetFeatureEdges();
    // At least one pair of points is needed for a segment.
    if (edges.size() < 2) return;
    const GLStateScope saved(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glLineWidth(m_state.contourWidth);
    const Wml::ColorRGBA& c = m_state.lineColour;
    glColor4f(c[0], c[1], c[2], 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Wml::Vector3f), &edges[0]);
    // The count is rounded down to even so that every segment has both ends: 7 points give 6
    // vertices and 3 lines.
    glDrawArrays(GL_LINES, 0, GLsizei(edges.size() / 2 * 2));
    glDisableClientState(GL_VERTEX_ARRAY);
}

// The silhouette and suggestive contours of the single current mesh for this camera; while
// frozen the last lines stay, even after the mesh they came from is gone.
void CRenderingManager::DrawSilhouettes(const std::vector<TreeSurface*>& surfaces)
{
    // While frozen, neither the inputs nor the lines are updated, so RenderLines redraws the last
    // computed set.
    if (!m_state.freezeSilhouette) {
        m_silhouettes.SetCurrentMesh(surfaces.empty() ? nullptr : &surfaces.front()->Mesh());
        m_silhouettes.SetCurrentCamera(m_camera);
        m_silhouettes.SetCurrentScalarField(m_field);
        m_silhouettes.ComputeLines(m_state.showSilhouette, m_state.suggestiveContours);
    }
    const GLStateScope saved(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    // Contours are drawn twice the set contour width, smoothed and blended.
    glLineWidth(2.0f * m_state.contourWidth);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The lines are still depth-tested against the surface but write no depth, so later stipple
    // points are not hidden behind them.
    glDepthMask(GL_FALSE);
    const Wml::ColorRGBA& c = m_state.lineColour;
    glColor4f(c[0], c[1], c[2], 1.0f);
    m_silhouettes.RenderLines();
}

// The non-photorealistic passes: disc depth fill, CSG edges, contours, then the two kinds of
// stipple points. The point set follows the single current triangle mesh; it is rebuilt only
// after a change of the surface or the scene.
void CRenderingManager::PointSetPasses(const std::vector<TreeSurface*>& surfaces)
{
    const vrkimplicit::TriangleMesh* mesh = nullptr;
    // A point set exists only for exactly one surface whose mesh is a TriangleMesh. Any other case
    // gives null.
    if (surfaces.size() == 1) mesh = dynamic_cast<const vrkimplicit::TriangleMesh*>(&surfaces.front()->Mesh());
    // The renderer is rebuilt only when the mesh pointer changes or a scene, selection or surface
    // change has set the stale flag.
    if (mesh != m_pointSetMesh || m_pointSetStale) {
        m_pointSetRenderer.SetMesh(mesh, m_field);
        m_pointSetMesh = mesh;
        m_pointSetStale = false;
    }
    // Points need both a camera and a mesh. CSG edges and contours below still run without them.
    const bool points = m_camera && mesh;
    if (points) m_pointSetRenderer.Update(*m_camera);
    // The discs write only depth, with a larger offset of (5,5) than the mesh, so they hide the
    // points behind them without hiding the points on them.
    if (points && m_state.discZFill) {
        const GLStateScope saved(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDisable(GL_LIGHTING);
        glShadeModel(GL_FLAT);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(5.0f, 5.0f);
        m_pointSetRenderer.DrawDiscs();
    }
    if (m_state.showCSGEdges) DrawCSGEdges(surfaces);
    if (m_state.showSilhouette || m_state.suggestiveContours) DrawSilhouettes(surfaces);
    // All points are drawn textured in the line colour at the contour width. Light-culled points
    // are drawn plain black at the stipple size.
    if (points && m_state.allPoints) DrawStipplePoints(true, m_state.contourWidth, m_state.lineColour);
    if (points && m_state.lightCulledPoints)
        DrawStipplePoints(false, m_state.stippleSize, Wml::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
}

// The point set's samples for this camera; with the stipple texture each point shows the
// stipple image (point sprites), its transparent texels dropped.
void CRenderingManager::DrawStipplePoints(bool textured, float size, const Wml::ColorRGBA& colour)
{
    const GLStateScope saved(GL_ENABLE_BIT | GL_POINT_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glPointSize(size);
    glColor4f(colour[0], colour[1], colour[2], 1.0f);
    // If the stipple image cannot be loaded, the points are drawn as plain squares.
    if (textured && LoadStippleTexture()) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_stippleTexture);
        // With GL_REPLACE, the texel colour replaces the glColor set above.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glEnable(GL_POINT_SPRITE);
        glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
        glEnable(GL_ALPHA_TEST);
        // Texels with alpha exactly 0 are dropped. An RGB image has alpha 1 everywhere, so nothing
        // is dropped.
        glAlphaFunc(GL_NOTEQUAL, 0.0f);
    }
    // The camera is dereferenced without a check, which relies on PointSetPasses calling this only
    // when a camera exists.
    m_pointSetRenderer.DrawPoints(*m_camera);
}

bool CRenderingManager::LoadStippleTexture()
{
    if (m_stippleTexture != 0) return true;
    // Only one load is tried until ReleaseGL resets the flag, so a missing file is not read again
    // every frame.
    if (m_stippleTried) return false;
    m_stippleTried = true;
    QImage image(QString::fromStdString(m_stippleImagePath));
    if (image.isNull()) {
        // The static is shared by all instances, so the message is logged once per process.
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            DebugLog("Cannot read the stipple image \"%s\"; stipple points are drawn plain\n", m_stippleImagePath.c_str());
        return false;
    }
    const bool alpha = image.hasAlphaChannel();
    // Converted to a fixed format of 4 or 3 bytes per pixel that matches the format passed to
    // glTexImage2D.
    image = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    GLuint name = 0;
    glGenTextures(1, &name);
    {
        const GLStateScope saved(GL_TEXTURE_BIT, GLStateScope::kPixelStore);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // QImage pads rows to 4 bytes. A 3-pixel RGB row is 9 bytes padded to 12, so the row
        // length is 12/3 = 4 pixels, and GL skips the padding.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.bytesPerLine() / (alpha ? 4 : 3)));
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_RGBA : GL_RGB, image.width(), image.height(), 0, alpha ? GL_RGBA : GL_RGB,
                     GL_UNSIGNED_BYTE, image.constBits());
    }
    m_stippleTexture = name;
    return true;
}

// ---------------------------------------------------------------------------------------
// Selection preview

// The node's surface over its whole bounds with the full polygonizer, so every piece of it
// shows (a node cut in two has two pieces that no single seed reaches). A node without a
// surface is remembered as such until the selection or the scene changes.
void CRenderingManager::PolygonizePreview()
{
    // Everything is reset before the checks, so each early return leaves no preview, and the
    // cleared stale flag stops a surfaceless node from being polygonized again every frame.
    m_previewStale = false;
    m_previewPolygonized = false;
    m_previewMesh.Clear();
    m_previewBuffers.MarkGeometryStale();
    // Without a selection callback, the selection counts as empty.
    const std::vector<vrkimplicit::ScalarField*> selected = m_selection ? m_selection() : std::vector<vrkimplicit::ScalarField*>{};
    // A preview is made only when exactly one non-null field is selected.
    if (selected.size() != 1 || !selected.front()) return;
    vrkimplicit::ScalarField* field = selected.front();
    Wml::AxisAlignedBox3f box;
    field->FieldBounds(box);
    vrkimplicit::GG4CSGPolygonizer3D polygonizer;
    polygonizer.SetScalarField(field);
    polygonizer.SetOutputMesh(&m_previewMesh);
    polygonizer.SetIsoValue(0.5f);
    // If no cell size can be set for these bounds, there is no preview.
    if (!polygonizer.SetCellSize(box, kPreviewCellSize)) return;
    // The preview is shown only when polygonizing succeeds and yields at least one triangle.
    m_previewPolygonized = polygonizer.Polygonize(true) && m_previewMesh.GetNumTriangles() > 0;
}

void CRenderingManager::DrawSelectionPreview()
{
    // Polygonized lazily, on the first frame after something marked the preview stale.
    if (m_previewStale) PolygonizePreview();
    if (!m_previewPolygonized) return;
    m_previewBuffers.Refresh(m_previewMesh, MeshBuffers::Needs{});
    const GLStateScope saved(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT);
    // The depth test is off, so the translucent preview shows through everything drawn before it;
    // back-face culling keeps only its near side.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetMaterialSpecular(0.0f, 0.0f, 0.0f);
    glColor4fv(kPreviewColour);
    m_previewBuffers.Draw(true, false, false, false);
}

void CRenderingManager::ReleaseGL()
{
    // Deleting GL names needs the creating context to be current. Resetting m_stippleTried makes
    // the next textured draw load the image again.
    if (m_stippleTexture != 0) {
        const GLuint name = m_stippleTexture;
        glDeleteTextures(1, &name);
    }
    m_stippleTexture = 0;
    m_stippleTried = false;
    // Only the GPU copies go; the caches and their needles stay for the next upload.
    for (auto& [surface, cache] : m_caches) cache->buffers.Release();
    m_previewBuffers.Release();
}

std::size_t CRenderingManager::GetUploadedBytes() const
{
    std::size_t bytes = m_previewBuffers.GetUploadedBytes();
    for (const auto& [surface, cache] : m_caches) bytes += cache->buffers.GetUploadedBytes();
    return bytes;
}

// ---------------------------------------------------------------------------------------
// Statistics

const char* CRenderingManager::StatisticsFileName(int kind)
{
    // Only kinds 0 to 2 have a file name. WriteStatisticsReport uses this function only to reject
    // other kinds.
    switch (kind) {
    case 0: return "vrkbt_field_value_error.txt";
    case 1: return "vrkbt_cache_memory.txt";
    case 2: return "vrkbt_cache_evals.txt";
    default: return nullptr;
    }
}

bool CRenderingManager::WriteStatisticsReport(int kind, const std::string& path)
{
    const QString shown = QString::fromStdString(path);
    std::vector<TreeSurface*> surfaces;
    if (m_surface) m_surface->GetSurfaces(surfaces);
    // An unknown kind returns false without any status text. The checks below set a message before
    // returning.
    if (!StatisticsFileName(kind)) return false;
    if (path.empty()) {
        SetStatusText(QStringLiteral("No statistics written: there is no writable data folder"));
        return false;
    }
    if (surfaces.empty() || !surfaces.front()->root) {
        SetStatusText(QStringLiteral("No statistics written: there is no surface"));
        return false;
    }
    // Only the first surface is reported.
    TreeSurface& surface = *surfaces.front();
    // A stale file must not pass for this report.
    QFile::remove(shown);
    switch (kind) {
    case 0: {
        // The report reads a plain triangle mesh; a regional mesh is copied into one.
        vrkimplicit::TriangleMesh copy;
        // For a bounded surface, the shown mesh's vertices (with normals) and triangles are copied
        // in the same index order, so the triangle indices stay valid.
        vrkimplicit::TriangleMesh* mesh = surface.bounded ? nullptr : &surface.mesh;
        if (!mesh) {
            const vrkimplicit::IMesh& shownMesh = surface.Mesh();
            for (unsigned i = 0; i < shownMesh.GetNumVertices(); ++i) {
                Wml::Vector3f p, n;
                shownMesh.GetVertex(i, p, &n);
                copy.AppendVertex(p, n);
            }
            for (unsigned t = 0; t < shownMesh.GetNumTriangles(); ++t) {
                unsigned a, b, c;
                shownMesh.GetTriangle(t, a, b, c);
                copy.AppendTriangle(a, b, c);
            }
            mesh = &copy;
        }
        vrkbt::BlobTreeStatistics::ComputeFieldValueErrorAtMeshVertices(mesh, surface.root, path.c_str());
        break;
    }
    case 1: vrkbt::BlobTreeStatistics::ComputeCellAllocationStats(surface.root, path.c_str()); break;
    // Reached only for kind 2, because the kind was checked above.
    default: vrkbt::BlobTreeStatistics::ComputeCellEvaluationStats(surface.root, path.c_str()); break;
    }
    // Success is judged by whether the file exists afterwards, which is meaningful only because
    // the old file was removed first.
    if (!QFileInfo::exists(shown)) {
        SetStatusText(QStringLiteral("Cannot write the statistics to %1").arg(shown));
        return false;
    }
    SetStatusText(QStringLiteral("Statistics written to %1").arg(shown));
    return true;
}

// ---------------------------------------------------------------------------------------
// Commands

void CRenderingManager::AppendCommandRoute(CommandRoute& route)
{
    // The texture manager's targets go into the route ahead of this manager.
    if (m_textureCommands) m_textureCommands->AppendCommandRoute(route);
    route.push_back(this);
}

void CRenderingManager::Toggle(bool& flag)
{
    flag = !flag;
    OnRedrawRequested();
}

bool CRenderingManager::OnCommand(unsigned id)
{
    switch (id) {
    case ID_VIEW_SHOW_MESH: Toggle(m_state.showMesh); return true;
    case ID_VIEW_SHOW_GRADIENTS: Toggle(m_state.showGradients); return true;
    case ID_VIEW_WIREFRAME: Toggle(m_state.wireframe); return true;
    case ID_VIEW_SHOW_SILHOUETTE: Toggle(m_state.showSilhouette); return true;
    case ID_VIEW_SHOW_CSG_EDGES: Toggle(m_state.showCSGEdges); return true;
    case ID_VIEW_SHOW_SELECTION_SURFACE:
        // Marked stale before the toggle, so turning the preview on polygonizes the current
        // selection.
        MarkPreviewStale();
        Toggle(m_state.showSelectionSurface);
        return true;
    case ID_VIEW_NPR_MODE: NPRMode(); return true;
    case ID_VIEW_POINT_SET_CONTROL:
        // Returns false, leaving the command unhandled, until CreateHiddenWindow has made the
        // dialog.
        if (!m_pointSetDialog) return false;
        ShowPointSetDialog();
        return true;
    case ID_VIEW_LIGHTING_CONTROL:
        if (!m_lightingDialog) return false;
        ShowLightingDialog();
        return true;
    case ID_VIEW_SURFACE_ANALYSIS_OPTIONS: return m_analyzer.ShowDialog();
    default: return false;
    }
}

bool CRenderingManager::OnUpdateCommandUI(unsigned id, CommandUIState& state)
{
    const bool* flag = nullptr;
    switch (id) {
    case ID_VIEW_SHOW_MESH: flag = &m_state.showMesh; break;
    case ID_VIEW_SHOW_GRADIENTS: flag = &m_state.showGradients; break;
    case ID_VIEW_WIREFRAME: flag = &m_state.wireframe; break;
    case ID_VIEW_SHOW_SILHOUETTE: flag = &m_state.showSilhouette; break;
    case ID_VIEW_SHOW_CSG_EDGES: flag = &m_state.showCSGEdges; break;
    case ID_VIEW_SHOW_SELECTION_SURFACE: flag = &m_state.showSelectionSurface; break;
    // NPR mode is handled here but is never checked or disabled.
    case ID_VIEW_NPR_MODE: return true;
    case ID_VIEW_POINT_SET_CONTROL: state.Enable(m_pointSetDialog != nullptr); return true;
    case ID_VIEW_LIGHTING_CONTROL: state.Enable(m_lightingDialog != nullptr); return true;
    case ID_VIEW_SURFACE_ANALYSIS_OPTIONS: state.Enable(m_analyzer.GetDialog() != nullptr); return true;
    default: return false;
    }
    // Reached only from the six toggle cases, each of which set flag.
    state.SetCheck(*flag);
    return true;
}

void CRenderingManager::NPRMode()
{
    // A fixed preset: axes and mesh off; contours, light-culled points and disc fill on; mesh
    // z-fill off. allPoints is left as it was.
    m_state.coordinateAxes = false;
    m_state.showMesh = false;
    m_state.lightCulledPoints = true;
    m_state.showSilhouette = true;
    m_state.suggestiveContours = true;
    m_state.discZFill = true;
    m_state.meshZFill = false;
    if (m_showSketchWindow) m_showSketchWindow();
    OnRedrawRequested();
}

void CRenderingManager::ShowLightingDialog()
{
    CLightingControlDialog& d = *m_lightingDialog;
    // Modes 1 to 3 map to radios 0 to 2, and any other mode shows radio 0.
    d.m_lightingIndex = (m_state.lightingMode >= 1 && m_state.lightingMode <= 3) ? m_state.lightingMode - 1 : 0;
    d.m_shadingIndex = m_state.flatShading ? 1 : 0;
    d.m_showCoordinateAxes = m_state.coordinateAxes;
    d.m_coloringIndex = 0;
    // Reverse lookup in kColouringModeOfIndex: mode 1 gives index 2. A mode missing from the table
    // leaves index 0.
    for (int i = 0; i < 4; ++i)
        if (kColouringModeOfIndex[i] == m_state.colouringMode) d.m_coloringIndex = i;
    d.m_backgroundColor = PackColour(m_state.backgroundColour);
    d.m_meshColor = PackColour(m_state.meshColour);
    d.m_ambientLevel = m_state.ambientLevel;
    d.ShowDialog();
}

void CRenderingManager::ApplyLightingDialog()
{
    if (!m_lightingDialog) return;
    CLightingControlDialog& d = *m_lightingDialog;
    // If reading the controls fails, nothing is applied.
    if (!d.UpdateData(true)) return;
    // Out-of-range indices leave the current setting unchanged.
    if (d.m_lightingIndex >= 0 && d.m_lightingIndex <= 2) m_state.lightingMode = d.m_lightingIndex + 1;
    if (d.m_shadingIndex >= 0) m_state.flatShading = d.m_shadingIndex == 1;
    m_state.coordinateAxes = d.m_showCoordinateAxes;
    if (d.m_coloringIndex >= 0 && d.m_coloringIndex <= 3) m_state.colouringMode = kColouringModeOfIndex[d.m_coloringIndex];
    // Vertex colours set by MeshColorsUpdated are dropped once the dialog's colouring is applied.
    m_state.useMeshVertexColours = false;
    m_state.backgroundColour = UnpackColour(d.m_backgroundColor);
    m_state.meshColour = UnpackColour(d.m_meshColor);
    m_state.ambientLevel = d.m_ambientLevel;
    m_coloursStale = true;
    // Selection colouring on the surface manager is on only in mode 3.
    if (m_surface) m_surface->SetSelectionColoring(m_state.colouringMode == 3);
    OnRedrawRequested();
}

void CRenderingManager::ShowPointSetDialog()
{
    CPointSetRendererControlDialog& d = *m_pointSetDialog;
    d.m_allPoints = m_state.allPoints;
    d.m_lightCulledPoints = m_state.lightCulledPoints;
    d.m_silhouetteContours = m_state.showSilhouette;
    d.m_suggestiveContours = m_state.suggestiveContours;
    d.m_meshZFill = m_state.meshZFill;
    d.m_discZFill = m_state.discZFill;
    d.m_freezeSilhouette = m_state.freezeSilhouette;
    d.m_stippleSize = m_state.stippleSize;
    d.m_contourWidth = m_state.contourWidth;
    d.m_discDensity = m_pointSetRenderer.GetDiscDensity();
    d.m_discSize = m_pointSetRenderer.GetDiscSize();
    d.m_stippleDensity = m_pointSetRenderer.GetStippleDensity();
    d.m_lowThreshold = m_pointSetRenderer.GetLowThreshold();
    d.m_highThreshold = m_pointSetRenderer.GetHighThreshold();
    d.ShowDialog();
}

void CRenderingManager::ApplyPointSetDialog()
{
    if (!m_pointSetDialog) return;
    CPointSetRendererControlDialog& d = *m_pointSetDialog;
    if (!d.UpdateData(true)) return;
    m_state.allPoints = d.m_allPoints;
    m_state.lightCulledPoints = d.m_lightCulledPoints;
    m_state.showSilhouette = d.m_silhouetteContours;
    m_state.suggestiveContours = d.m_suggestiveContours;
    m_state.meshZFill = d.m_meshZFill;
    m_state.discZFill = d.m_discZFill;
    m_state.freezeSilhouette = d.m_freezeSilhouette;
    m_state.stippleSize = d.m_stippleSize;
    m_state.contourWidth = d.m_contourWidth;
    // The setters reset the renderer only when a value differs from its own.
    m_pointSetRenderer.SetDiscDensity(d.m_discDensity);
    m_pointSetRenderer.SetDiscSize(d.m_discSize);
    m_pointSetRenderer.SetStippleDensity(d.m_stippleDensity);
    m_pointSetRenderer.SetLowThreshold(d.m_lowThreshold);
    m_pointSetRenderer.SetHighThreshold(d.m_highThreshold);
    OnRedrawRequested();
}

// ---------------------------------------------------------------------------------------
// Listeners

void CRenderingManager::OnSceneChanged()
{
    // The point set and the preview are rebuilt on the next frame; the mesh buffers are kept.
    m_pointSetStale = true;
    MarkPreviewStale();
    OnRedrawRequested();
}

void CRenderingManager::OnSelectionChanged(const Selection&)
{
    MarkPreviewStale();
    OnRedrawRequested();
}

void CRenderingManager::OnSelectionPicked(const Selection&)
{
    MarkPreviewStale();
    OnRedrawRequested();
}

void CRenderingManager::OnSelectionModified(const Selection&)
{
    // A modified selection can change the surface, so the point set is rebuilt as well as the
    // preview.
    m_pointSetStale = true;
    MarkPreviewStale();
    OnRedrawRequested();
}

void CRenderingManager::OnCuttingPlaneSet(const Wml::Frame3f& frame)
{
    m_cuttingPlaneActive = true;
    m_cuttingPlane = frame;
    OnRedrawRequested();
}

// Only the flag changes, so the next Render draws without the cut.
void CRenderingManager::OnCuttingPlaneCleared() { m_cuttingPlaneActive = false; }

void CRenderingManager::TexturesChanged()
{
    // New textures matter only while a texture mode is shown.
    if (m_state.textureDisplayMode != 0) m_texStale = true;
    OnRedrawRequested();
}

void CRenderingManager::MeshColoringChanged(int mode)
{
    m_state.textureDisplayMode = mode;
    m_texStale = true;
    OnRedrawRequested();
}

void CRenderingManager::MeshColorsUpdated()
{
    // Switches the mesh to its own vertex colours. They are re-uploaded on the next Render.
    m_state.useMeshVertexColours = true;
    m_coloursStale = true;
    OnRedrawRequested();
}

void CRenderingManager::OnSurfaceChanged()
{
    // A new surface turns texture display off and invalidates its geometry, contours, point set
    // and preview.
    m_state.textureDisplayMode = 0;
    m_geometryStale = true;
    m_silhouettes.NotifyMeshChanged();
    m_pointSetStale = true;
    MarkPreviewStale();
    OnRedrawRequested();
}

void CRenderingManager::OnSurfaceColorsChanged()
{
    m_coloursStale = true;
    OnRedrawRequested();
}

}  // namespace dravvel
