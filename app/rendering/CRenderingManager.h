// Draws the scene of one 3D view: the surface manager's meshes in one of the lighting and
// colouring modes, the wireframe, gradient needles and coordinate axes, the cut-away view at
// the cutting plane, CSG edges, a translucent preview of the selected node, and last the
// texture manager's patches. It owns the lighting and point-set dialogs, keeps the display
// state they edit, serves the View menu's display commands (offering each to the texture
// manager first) and asks its own change listeners (the view) for a frame after every change.
// User-interface thread only; Render runs with the view's GL context current.
#pragma once
#include <QPointer>
#include <functional>
#include <string>
#include <map>
#include <memory>
#include <vector>

#include "dialogs/CLightingControlDialog.h"
#include "dialogs/CPointSetRendererControlDialog.h"
#include "platform/CommandTarget.h"
#include "rendering/ITextureManagerListener.h"
#include "rendering/MeshBuffers.h"
#include "rendering/PointSetRenderer.h"
#include "rendering/SurfaceAnalyzer.h"
#include "sceneobjects/IChangeListener.h"
#include "surface/ISurfaceManagerListener.h"
#include "vrkimplicit/mesh/BruteForceSilhouetteFinder.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "wml/ColorRGBA.h"
#include "wml/Frame3.h"
#include "wml/OpenGLWmlLight.h"

class QWidget;

namespace Wml {
class ExtendedWmlCamera;
}
namespace vrkimplicit {
class ScalarField;
}

namespace dravvel {

class CSurfaceManager;
class ITextureDisplay;
struct TreeSurface;

namespace rendering_detail {
// The two dialogs share the name of their listener operation; these give each its own.
class PointSetDialogListener : public CPointSetRendererControlDialogListener {
public:
    void Apply() final { ApplyPointSetDialog(); }
    virtual void ApplyPointSetDialog() = 0;
};
class LightingDialogListener : public CLightingControlDialogListener {
public:
    void Apply() final { ApplyLightingDialog(); }
    virtual void ApplyLightingDialog() = 0;
};
}  // namespace rendering_detail

// The settings the frame is drawn with; the defaults are the view's initial look.
struct DisplayState {
    Wml::ColorRGBA backgroundColour{1.0f, 1.0f, 1.0f, 1.0f};
    Wml::ColorRGBA meshColour{0.5f, 1.0f, 0.5f, 1.0f};
    Wml::ColorRGBA wireframeColour{1.0f, 0.0f, 0.0f, 1.0f};
    Wml::ColorRGBA gradientColour{0.0f, 1.0f, 0.0f, 1.0f};
    float gradientLength = 0.05f;
    float ambientLevel = 0.1f;
    int lightingMode = 1;  // 0 off, 1 diffuse, 2 diffuse and specular, 3 warm to cool, 4 single light
    bool flatShading = false;
    bool coordinateAxes = true;
    int colouringMode = 0;  // 0 constant, 1 and 2 the surface manager's vertex colours unlit, 3 selection
    bool useMeshVertexColours = false;
    int textureDisplayMode = 0;
    bool showMesh = true;
    bool showGradients = false;
    bool wireframe = false;
    bool showSelectionSurface = false;
    bool showSilhouette = false;
    bool showCSGEdges = false;
    // The non-photorealistic switches of the point-set dialog.
    bool allPoints = false;
    bool lightCulledPoints = false;
    bool meshZFill = true;
    bool discZFill = false;
    bool suggestiveContours = false;
    bool freezeSilhouette = false;
    Wml::ColorRGBA lineColour{0.0f, 0.0f, 0.0f, 1.0f};
    float contourWidth = 2.0f;
    float stippleSize = 2.0f;
};

class CRenderingManager : public CommandTarget,
                          public IChangeListener,
                          public rendering_detail::PointSetDialogListener,
                          public rendering_detail::LightingDialogListener,
                          public ITextureManagerListener,
                          public ISurfaceManagerListener {
public:
    static constexpr unsigned kHiddenWindowId = 12436;
    static constexpr float kPreviewCellSize = 0.075f;

    // The surface manager must outlive this manager (it leaves its listeners when it goes).
    explicit CRenderingManager(CSurfaceManager* surface);
    ~CRenderingManager() override;
    CRenderingManager(const CRenderingManager&) = delete;
    CRenderingManager& operator=(const CRenderingManager&) = delete;

    // The hidden child window of the view, which owns the two dialogs. Without it the dialog
    // commands are disabled.
    void CreateHiddenWindow(QWidget* view);
    CLightingControlDialog* GetLightingDialog() const { return m_lightingDialog; }
    CPointSetRendererControlDialog* GetPointSetDialog() const { return m_pointSetDialog; }
    SurfaceAnalyzer& GetSurfaceAnalyzer() { return m_analyzer; }

    // The statistics reports of the first surface's tree, written (replaced) at `path`:
    // kind 0 the field value approximation error at the mesh vertices, 1 the caches' memory,
    // 2 their evaluation counts. The status bar names the file written (or the failure).
    // False for an unknown kind, without a surface, or when the file cannot be written.
    bool WriteStatisticsReport(int kind, const std::string& path);
    // The reports' file names, by kind.
    static const char* StatisticsFileName(int kind);

    void SetCamera(Wml::ExtendedWmlCamera* camera) { m_camera = camera; }
    // The scene's field: gradient needles are taken from it.
    void SetScalarField(vrkimplicit::ScalarField* field) { m_field = field; }
    // The selected scene objects, read when the selection preview is remade.
    using SelectionSource = std::function<std::vector<vrkimplicit::ScalarField*>()>;
    void SetSelectionSource(SelectionSource source) { m_selection = std::move(source); }
    // The texture manager: drawn last, asked to bind its texture for the texture display
    // modes, offered every command first. Either may be null.
    void SetTextureManager(ITextureDisplay* display, CommandTarget* commands);
    // "NPR Mode" asks the sketch manager to show its window through this.
    void SetShowSketchWindow(std::function<void()> show) { m_showSketchWindow = std::move(show); }
    // Sets up the eight lights for the current lighting mode (their GL state follows at Render).
    void InitializeLights();

    // Own change listeners, told OnRedrawRequested after every change of the display.
    void AddChangeListener(IChangeListener* listener);
    void RemoveChangeListener(IChangeListener* listener);

    // One frame (with the view's context current). Leaves blending, clip planes, polygon
    // offset and texturing off and depth writes on.
    void Render();
    // Frees the GL objects of the current context (buffers); the next Render makes new ones.
    void ReleaseGL();

    DisplayState& GetDisplayState() { return m_state; }
    const DisplayState& GetDisplayState() const { return m_state; }
    Wml::PointSetRenderer& GetPointSetRenderer() { return m_pointSetRenderer; }
    // The stipple image of "All Points", loaded once per context at first use (unreadable:
    // plain points, logged once).
    void SetStippleImagePath(std::string path) { m_stippleImagePath = std::move(path); }
    bool HasStippleTexture() const { return m_stippleTexture != 0; }
    bool IsCuttingPlaneActive() const { return m_cuttingPlaneActive; }
    const vrkimplicit::BruteForceSilhouetteFinder& GetSilhouetteFinder() const { return m_silhouettes; }
    const Wml::OpenGLWmlLight& GetLight(int i) const { return m_lights[i]; }
    // The selection preview's mesh and whether it holds a surface.
    const vrkimplicit::TriangleMesh& GetPreviewMesh() const { return m_previewMesh; }
    bool IsPreviewPolygonized() const { return m_previewPolygonized; }
    // Bytes the mesh buffers sent to GL so far (an unchanged frame sends none).
    std::size_t GetUploadedBytes() const;

    // CommandTarget: the ten display commands; the texture manager is offered them first.
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommandUI(unsigned id, CommandUIState& state) override;
    void AppendCommandRoute(CommandRoute& route) override;

    // IChangeListener
    void OnSceneChanged() override;
    void OnSelectionChanged(const Selection& selection) override;
    void OnSelectionPicked(const Selection& selection) override;
    void OnSelectionModified(const Selection& selection) override;
    void OnCuttingPlaneSet(const Wml::Frame3f& frame) override;
    void OnCuttingPlaneCleared() override;
    // Sent to the own listeners: the view redraws.
    void OnRedrawRequested() override;

    // Dialog listeners.
    void ApplyPointSetDialog() override;
    void ApplyLightingDialog() override;

    // ITextureManagerListener
    void TexturesChanged() override;
    void MeshColoringChanged(int mode) override;
    void MeshColorsUpdated() override;

    // ISurfaceManagerListener
    void OnSurfaceChanged() override;
    void OnSurfaceColorsChanged() override;

private:
    struct MeshCache {
        MeshBuffers buffers;
        std::vector<float> needles;  // line end points, rebuilt after a geometry change
        bool needlesStale = true;
    };

    void SetupLights();
    void DrawAxes() const;
    void MeshPass(const std::vector<TreeSurface*>& surfaces);
    void DepthPrepass(const std::vector<TreeSurface*>& surfaces);
    void DrawMesh(TreeSurface& surface, float alpha, bool polygonOffset, bool drawWireframe);
    void DrawNeedles(TreeSurface& surface);
    void DrawCSGEdges(const std::vector<TreeSurface*>& surfaces) const;
    void DrawSilhouettes(const std::vector<TreeSurface*>& surfaces);
    void DrawSelectionPreview();
    void PointSetPasses(const std::vector<TreeSurface*>& surfaces);
    void DrawStipplePoints(bool textured, float size, const Wml::ColorRGBA& colour);
    bool LoadStippleTexture();
    void PolygonizePreview();
    MeshCache& CacheFor(TreeSurface& surface);
    void RefreshBuffers(TreeSurface& surface, bool forFlat);
    void ShowLightingDialog();
    void ShowPointSetDialog();
    void NPRMode();
    void Toggle(bool& flag);
    bool LinesNeeded() const;
    void MarkPreviewStale() { m_previewStale = true; }

    CSurfaceManager* m_surface;
    Wml::ExtendedWmlCamera* m_camera = nullptr;
    vrkimplicit::ScalarField* m_field = nullptr;
    SelectionSource m_selection;
    ITextureDisplay* m_textureDisplay = nullptr;
    CommandTarget* m_textureCommands = nullptr;
    std::function<void()> m_showSketchWindow;
    std::vector<IChangeListener*> m_listeners;

    DisplayState m_state;
    Wml::PointSetRenderer m_pointSetRenderer;
    const vrkimplicit::TriangleMesh* m_pointSetMesh = nullptr;
    bool m_pointSetStale = true;
    std::string m_stippleImagePath;
    unsigned m_stippleTexture = 0;  // GL name, 0 when none
    bool m_stippleTried = false;    // loading was tried in this context
    Wml::OpenGLWmlLight m_lights[Wml::OpenGLWmlLight::kMaxLights];
    bool m_cuttingPlaneActive = false;
    Wml::Frame3f m_cuttingPlane;

    std::map<TreeSurface*, std::unique_ptr<MeshCache>> m_caches;
    bool m_geometryStale = true;
    bool m_coloursStale = true;
    bool m_texStale = true;

    vrkimplicit::BruteForceSilhouetteFinder m_silhouettes;
    vrkimplicit::TriangleMesh m_previewMesh;
    MeshBuffers m_previewBuffers;
    bool m_previewPolygonized = false;
    bool m_previewStale = true;

    QPointer<QWidget> m_window;
    QPointer<CLightingControlDialog> m_lightingDialog;
    QPointer<CPointSetRendererControlDialog> m_pointSetDialog;
    SurfaceAnalyzer m_analyzer;
};

}  // namespace dravvel
