// Puts images onto the implicit surface as surface patches. One per view, inside the
// rendering manager, which draws what it prepares and offers it every command first.
// It keeps the loaded textures (registry in ascending id order, file names, the current
// texture, private copies, the built-in textures), the patch list in compositing order (the
// last entry on top; every entry is also registered with the view's scene manager), the
// batch count, the clipboard texture, the menu switches and the settings dialog's values, the
// texture toolbar on the HUD, and the texture records of scene files. Patches are computed on
// the surface through an IPatchComputation. User-interface thread only.
#pragma once
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/CTextureSettingsDialog.h"
#include "hud/HUDButton.h"
#include "hud/HUDToolbar.h"
#include "platform/CommandTarget.h"
#include "rendering/ITextureDisplay.h"
#include "rendering/ITextureManagerListener.h"
#include "scene/CSceneManager.h"
#include "scenefiles/SceneFileInterfaces.h"
#include "sceneobjects/IChangeListener.h"
#include "shell/IInputEventListener.h"
#include "sketch/IGestureEventListener.h"
#include "sketch/ISketchInterfaceComponent.h"
#include "surface/ISurfaceManagerListener.h"
#include "texturing/GLTexture.h"
#include "texturing/GLTextureRegistry.h"
#include "texturing/IPatchComputation.h"
#include "texturing/SurfacePatchSceneObject.h"
#include "texturing/TextureCompositor.h"
#include "texturing/TextureSettings.h"
#include "texturing/TextureSketchActions.h"

class QWidget;
namespace Wml {
class ExtendedWmlCamera;
}
namespace vrkimplicit {
class IMesh;
class ScalarField;
}  // namespace vrkimplicit

namespace dravvel {

class CSceneManager;
class CSurfaceManager;
class CTextureManager;

// The texture toolbar's buttons: kind 0 the open button, 1 a texture's button.
class TextureManagerButtonHandler : public vrkui::HUDButtonEventHandler {
public:
    TextureManagerButtonHandler(CTextureManager* manager, int kind, int textureID)
        : m_manager(manager), m_kind(kind), m_textureID(textureID) {}
    void OnActivate() override;
    int GetKind() const { return m_kind; }
    int GetTextureID() const { return m_textureID; }

private:
    CTextureManager* m_manager;
    int m_kind;
    int m_textureID;
};

class CTextureManager : public CommandTarget,
                        public IChangeListener,
                        public vrkui::IInputEventListener,
                        public CTextureSettingsDialogListener,
                        public ISurfaceManagerListener,
                        public vrkui_tex::ISurfacePatchController,
                        public vrkui::IGestureEventListener,
                        public ISketchInterfaceComponent,
                        public ITextureDisplay,
                        public ISceneFileTextures,
                        public ISceneObjectOwner {
public:
    static constexpr float kToolbarExtent = 0.125f;
    // Record types of the old format's manager record and its texture records.
    static constexpr unsigned kTextureManagerLegacyRecordType = 2100;
    static constexpr unsigned kTextureLegacyRecordType = 2101;
    static constexpr const char* kBuiltInTextures[4] = {"redsquare.png", "lineTexture.png", "roundEndcapTexture.png",
                                                        "triangleEndcapTexture.png"};

    // Loads the built-in textures from the HUD icon folder and makes the toolbar. The scene
    // manager must outlive this manager; the surface manager may be null (no mesh then).
    CTextureManager(CSceneManager* scene, CSurfaceManager* surface);
    ~CTextureManager() override;
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // ---- wiring ----
    void SetCamera(Wml::ExtendedWmlCamera* camera) { m_camera = camera; }
    void SetScalarField(vrkimplicit::ScalarField* field);
    void SetPatchComputation(std::unique_ptr<IPatchComputation> computation);
    IPatchComputation* GetPatchComputation() const { return m_computation.get(); }
    // Posts a command to the main window (the toolbar's open button).
    void SetCommandPoster(std::function<void(unsigned)> post) { m_postCommand = std::move(post); }
    // Without a poster the command runs here at once.
    void PostCommand(unsigned id);
    // Parent of the settings dialog (the view); without one the dialog is not available.
    void SetDialogParent(QWidget* parent) { m_dialogParent = parent; }
    // The view this manager belongs to: stroke actions are offered only while the sketch
    // manager is bound to it (null: always).
    void SetViewKey(const void* view) { m_viewKey = view; }
    void AddTextureListener(ITextureManagerListener* listener);
    void RemoveTextureListener(ITextureManagerListener* listener);
    vrkui::HUDToolbar* GetToolbar() { return &m_toolbar; }
    // Frees the GL objects of the current context (textures and display lists).
    void ReleaseGL();

    // ---- textures ----
    // From a path (or, when empty, a file question). A missing path is tried by its bare
    // name in the current folder. The new texture is registered and current; null on failure.
    GLTexture* LoadTextureFile(const std::string& path);
    // Reads the file into an existing texture object (Refresh Texture Images).
    bool LoadTextureInto(const std::string& path, GLTexture& texture);
    // A size x size checkerboard in squares of `square`, registered and current.
    GLTexture* MakeCheckerboard(int size, int square);
    // A texture made in memory (no file), registered and made current.
    GLTexture* AddTexture(std::unique_ptr<GLTexture> texture);
    const GLTextureRegistry& GetTextures() const { return m_textures; }
    GLTexture* GetCurrentTexture() const { return m_currentTexture; }
    void SetCurrentTexture(GLTexture* texture) { m_currentTexture = texture; }
    // The file a texture came from; empty for textures made in memory.
    std::string GetTextureFileName(int id) const;
    GLTexture* GetBuiltInTexture(int index) const { return m_builtIn[index].get(); }
    const GLTextureRegistry& GetPrivateCopies() const { return m_privateCopies; }
    // The texture is the patch's own from now on (a copy on first use; later uses re-upload it).
    GLTexture* MakePrivateCopy(vrkui_tex::SurfacePatchSceneObject& patch);
    GLTexture* GetClipboardTexture() const { return m_clipboard; }
    void SetClipboardTexture(GLTexture* texture) { m_clipboard = texture; }
    // Registers a texture owned by this manager as a private copy (cut results).
    GLTexture* AddPrivateTexture(std::unique_ptr<GLTexture> texture);
    // A texture button activated: that texture becomes current and goes to every selected patch.
    void SelectTexture(int textureID);
    void RebuildToolbar();

    // ---- patches ----
    const std::vector<vrkui_tex::SurfacePatchSceneObject*>& GetPatches() const { return m_patches; }
    // Registers the object with the scene manager (selected) and appends it to the list.
    void AddPatchObject(vrkui_tex::SurfacePatchSceneObject* patch);
    // A new patch at p with tangent t (null texture: the current one); null when none can be made.
    vrkui_tex::SurfacePatchSceneObject* CreatePatch(const Wml::Vector3f& p, const Wml::Vector3f& tangent, float radius,
                                                    GLTexture* texture);
    // Out of the scene, the list and the batch; the scene's history keeps it while an undo
    // step names it, otherwise it is destroyed.
    void DeletePatch(vrkui_tex::SurfacePatchSceneObject* patch);
    // The first patch in list order that is selected in the scene.
    vrkui_tex::SurfacePatchSceneObject* GetSelectedPatch() const;
    std::vector<vrkui_tex::SurfacePatchSceneObject*> GetSelectedPatches() const;
    // The patches the last batch made (lapped texture, polyline); the ones still alive count.
    void SetBatch(const std::vector<vrkui_tex::SurfacePatchSceneObject*>& patches);
    int GetBatchCount() const { return int(m_batch.size()); }
    int RemoveLastBatch();
    void SetSelectedPatchType(int type);
    void CycleSelectedPatchType();
    // Moves the selected patch in the list: +1 up, -1 down, 2 to the top, -2 to the bottom.
    bool MoveSelectedPatch(int how);

    // ---- stroke actions ----
    // The actions the stroke allows, in index order.
    std::vector<int> OfferedActions(const StrokeAnalysis& analysis);
    // Runs an action on the sketch manager's current stroke when it is offered for it.
    void RunSketchAction(int action);
    vrkui::HUDButton* GetActionButton(int action) const { return m_actionButtons[action].button.get(); }
    // The region under a closed stroke on the surface, cut out of the composite of all patches
    // into a new private texture that becomes the clipboard; null (clipboard kept) when there is
    // no region (no surface under the stroke's centre, no mesh, no off-screen context).
    GLTexture* CutRegion(const StrokeAnalysis& analysis);
    // A surface line from a to b (control points 0 and 1), width 4; null when none can be made.
    vrkui_tex::SurfaceLineSceneObject* CreateSurfaceLine(const Wml::Vector3f& a, const Wml::Vector3f& b,
                                                         GLTexture* strokeTexture);

    // ---- composited pictures ----
    static constexpr int kCompositeSize = 1024;
    static constexpr int kCompositeRegions = 20;
    // The composite of all patches over the surface's texture atlas, written as a BMP picked in a
    // save question. False when nothing was written: no patch or mesh, no off-screen context,
    // Cancel, or a failed write (which shows "Error Saving File").
    bool ExportCompositedTexture();

    // ---- settings ----
    TextureSettings& GetSettings() { return m_settings; }
    const TextureSettings& GetSettings() const { return m_settings; }
    CTextureSettingsDialog* GetSettingsDialog() const { return m_dialog; }
    // The points right presses (with "Accumulate Points") and "Add Furthest" collected.
    const std::vector<Wml::Vector3f>& GetCollectedPoints() const { return m_collectedPoints; }
    void ShowSettingsDialog();
    // The surface's current mesh (the first surface of the surface manager), or null.
    vrkimplicit::IMesh* GetMesh();
    vrkimplicit::ScalarField* GetField() const { return m_field; }
    Wml::ExtendedWmlCamera* GetCamera() const { return m_camera; }
    CSceneManager* GetSceneManager() const { return m_scene; }

    // Pick ray through a view position (pixel column, row from the bottom).
    bool PickRay(const Wml::Vector2f& position, Wml::Vector3f& origin, Wml::Vector3f& direction) const;
    // The field's surface under a view position.
    bool PickSurface(const Wml::Vector2f& position, Wml::Vector3f& hit) const;
    // The last patch of the list (or of the selected ones) under a surface point; null for none.
    vrkui_tex::SurfacePatchSceneObject* FindPatchAt(const Wml::Vector3f& q, bool selectedOnly, bool alphaTest);

    // ---- CommandTarget ----
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommandUI(unsigned id, CommandUIState& state) override;

    // ---- IChangeListener ----
    void OnSceneChanged() override;
    void OnSelectionChanged(const Selection& selection) override;

    // ---- IInputEventListener: right presses probe the mesh ----
    int OnInputEvent(const vrkui::InputEvent& event) override;

    // ---- CTextureSettingsDialogListener ----
    void Apply() override;
    void GenerateSurfacePoints() override;
    void AssignTextureParameters() override;
    void LoadTexture() override { LoadTextureAndRebuild(std::string()); }
    void MakeCheckerTexture() override;
    void AddFurthestPoint() override;
    void AddPatch() override;

    // ---- ISurfaceManagerListener ----
    void OnSurfaceChanged() override;

    // ---- ISurfacePatchController ----
    void PatchChanged(vrkui_tex::SurfacePatchSceneObject* patch) override;
    void UpdatePatch(vrkui_tex::SurfacePatchSceneObject* patch) override;
    void PatchDestroyed(vrkui_tex::SurfacePatchSceneObject* patch) override;

    // ---- IGestureEventListener ----
    bool OnTapGesture(const Wml::Vector2<float>& point) override;
    bool OnScribbleGesture(const Wml::Box2<float>& box) override;

    // ---- ISketchInterfaceComponent ----
    bool ClaimsSuggestions() override;
    bool IsSketchBoundHere();
    void OfferSuggestions(StrokeAnalysis& analysis) override;

    // ---- ITextureDisplay ----
    bool BindCurrentTexture() override;
    void UnbindCurrentTexture() override;
    void DrawPatches() override;
    void CreateCheckerboardTexture(int size, int square) override;
    // The distance display: distances from the probe point, mesh colours and the mesh's texture
    // coordinates, made once after each new mesh, right press or change of settings.
    bool PrepareTextureDisplay() override;

    // ---- ISceneFileTextures ----
    void SetSceneFilePath(const std::string& path) override { m_sceneFilePath = path; }
    bool StoreTextures(Wml::Serializer* serializer, Wml::SerializerRecord* record) override;
    bool RestoreTextures(Wml::Serializer* serializer, Wml::SerializerRecord* record) override;
    bool RestoreOldTextures(WmlDeprecated::Serializer* serializer, WmlDeprecated::SerializerRecord* record) override;
    vrkui::SceneObject* RestorePatch(Wml::Serializer* serializer, Wml::SerializerRecord* record) override;
    // The old format's manager record, with a record per texture and per patch.
    WmlDeprecated::SerializerRecord* StoreLegacy(WmlDeprecated::Serializer* serializer);

    // ---- ISceneObjectOwner: the patches ----
    bool OwnsObject(vrkui::SceneObject* object) const override;
    void RemoveOwnedObject(vrkui::SceneObject* object) override;
    void OnOwnedObjectLeft(vrkui::SceneObject* object) override;
    void OnOwnedObjectReturned(vrkui::SceneObject* object) override;
    void StoreHistoryValues(vrkui::SceneObject* object, Wml::SerializerRecord& record) override;
    void OnOwnedObjectRestored(vrkui::SceneObject* object, const Wml::SerializerRecord& record) override;

    // ---- notifications ----
    void SendTexturesChanged();
    void SendMeshColoringChanged(int mode);
    void SendMeshColorsUpdated();

private:
    struct ToolbarButton {
        std::unique_ptr<vrkui::HUDButton> button;
        std::unique_ptr<TextureManagerButtonHandler> handler;
    };
    struct ActionButton {
        std::unique_ptr<vrkui::HUDButton> button;
        std::unique_ptr<TextureSketchActionButtonHandler> handler;
    };

    void LoadBuiltInTextures();
    // The settings into the dialog's controls, or back from them.
    void TransferSettings(CTextureSettingsDialog& dialog, bool toDialog);
    void CreateActionButtons();
    void RebuildSurfaceLine(vrkui_tex::SurfaceLineSceneObject& line);
    void AlignSurfaceLine(vrkui_tex::SurfaceLineSceneObject& line);
    // The largest distance on the surface from the source to the targets; negative when unknown.
    float SurfaceReach(const Wml::Vector3f& source, const std::vector<Wml::Vector3f>& targets);
    // The frame of a patch at a surface point, turned by the surface normal's own frame.
    bool SurfaceFrameAt(const Wml::Vector3f& p, Wml::Frame3f& frame);
    GLTexture* RegisterTexture(std::unique_ptr<GLTexture> texture, const std::string& path);
    void LoadTextureAndRebuild(const std::string& path);
    bool ReadTextureFile(const std::string& path, GLTexture& texture) const;
    std::string FindTextureFile(const std::string& path) const;
    void RefreshTextureImages();
    void ForEachPatch(const std::function<void(vrkui_tex::SurfacePatchSceneObject&)>& f);
    void InvalidateAllPatches();
    // Every patch (not a surface line) that must be computed again, as one batch, before the
    // patches draw and update themselves one by one.
    void UpdateStalePatches();
    // The mesh's texture coordinates from the particle system's distances, with 0.5 and sqrt 2
    // times the patch radius (the largest distance when the radius is 0): the display mode that
    // shows them, 0 when nothing was written.
    int ReassignMeshTextureParameters();
    // Mesh colours as the settings choose, then MeshColorsUpdated.
    void ColorMesh();
    // A new mesh is coming: the particle system and the surface atlas are made again on next use.
    void ForgetMesh();
    void ForgetPatch(vrkui_tex::SurfacePatchSceneObject* patch);
    // Migration: the centre follows the surface; the current undo state takes the new frame.
    void FollowSurface(vrkui_tex::SurfacePatchSceneObject& patch);
    // Forgotten, then out of the scene (kept by its history) or destroyed.
    void DiscardPatch(vrkui_tex::SurfacePatchSceneObject* patch);
    // The texture of a registry, a private copy or a built-in texture by its id; null for none.
    GLTexture* FindAnyTexture(int id) const;
    bool PatchVisibleUnderLight(vrkui_tex::SurfacePatchSceneObject& patch) const;
    void DrawLineOverlay(vrkui_tex::SurfaceLineSceneObject& line);
    void AskHybridThreshold();
    void GenerateLappedTexture();
    void BakePatches();
    // Texture records: one record per loaded texture; in-memory ones written as PNG files.
    bool StoreTextureRecords(std::vector<unsigned>& ids,
                             const std::function<Wml::SerializerValues*(unsigned& id)>& createRecord);
    bool RestoreTextureRecords(const std::vector<Wml::SerializerValues*>& records, std::map<int, GLTexture*>& mapped);
    void AttachRestoredPatches(const std::map<int, GLTexture*>& mapped);
    std::string WriteInMemoryTexture(GLTexture& texture);
    std::string SceneFolder() const;

    CSceneManager* m_scene;
    CSurfaceManager* m_surface;
    Wml::ExtendedWmlCamera* m_camera = nullptr;
    vrkimplicit::ScalarField* m_field = nullptr;
    std::unique_ptr<IPatchComputation> m_computation;
    std::function<void(unsigned)> m_postCommand;
    QWidget* m_dialogParent = nullptr;
    const void* m_viewKey = nullptr;
    QPointer<CTextureSettingsDialog> m_dialog;
    std::vector<ITextureManagerListener*> m_listeners;

    // Textures.
    std::vector<std::unique_ptr<GLTexture>> m_ownedTextures;
    GLTextureRegistry m_textures;
    std::map<int, std::string> m_fileNames;
    GLTexture* m_currentTexture = nullptr;
    GLTextureRegistry m_privateCopies;
    std::unique_ptr<GLTexture> m_builtIn[4];
    GLTexture* m_clipboard = nullptr;

    // Patches.
    std::vector<vrkui_tex::SurfacePatchSceneObject*> m_patches;
    std::vector<vrkui_tex::SurfacePatchSceneObject*> m_batch;
    std::vector<vrkui_tex::SurfacePatchSceneObject*> m_restored;  // read, waiting for the texture records
    bool m_meshStale = true;
    vrkimplicit::IMesh* m_mesh = nullptr;

    TextureSettings m_settings;
    std::vector<Wml::Vector3f> m_collectedPoints;
    Wml::Vector3f m_probePoint = Wml::Vector3f::ZERO;
    bool m_distanceDisplayStale = true;

    vrkui::HUDToolbar m_toolbar;
    std::unique_ptr<vrkui::HUDButton> m_openButton;
    std::unique_ptr<TextureManagerButtonHandler> m_openHandler;
    std::map<int, ToolbarButton> m_textureButtons;
    ActionButton m_actionButtons[kTextureSketchActionCount];
    CompositeLayout m_surfaceAtlas;  // once per mesh; empty until the first composite

    std::string m_sceneFilePath;
    bool m_deleting = false;
};

}  // namespace dravvel
