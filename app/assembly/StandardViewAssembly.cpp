#include "assembly/StandardViewAssembly.h"

#include <GL/gl.h>

#include <memory>
#include <mutex>
#include <string>

#include "animation/CAnimationManager.h"
#include "assembly/SceneSketchAdapter.h"
#include "auxviews/AuxiliaryViewCommands.h"
#include "auxviews/AuxiliaryWindows.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "blobtreeobjects/ThreadSafeScalarField.h"
#include "hud/CHUDManager.h"
#include "panels/CCachingControlDialog.h"
#include "panels/PanelBinding.h"
#include "platform/CommandIds.h"
#include "platform/DataFolder.h"
#include "rendering/CRenderingManager.h"
#include "scene/CSceneManager.h"
#include "scene/SceneViewLink.h"
#include "scenefiles/SceneFileCommands.h"
#include "sceneobjects/ParameterEditorRegistry.h"
#include "shell/CMainFrame.h"
#include "shell/CStandard3DView.h"
#include "shell/ResourceRoot.h"
#include "shell/ViewManagers.h"
#include "sketch/CSketchManager.h"
#include "sketch/SketchViewLink.h"
#include "surface/CBackgroundProcessManager.h"
#include "surface/CSurfaceManager.h"
#include "texturing/CTextureManager.h"
#include "texturing/PatchComputation.h"
#include "texturing/SurfacePatchTools.h"
#include "sketch/GestureEngine.h"
#include "tools/LocalRotationTool3D.h"
#include "tools/LocalTranslationTool3D.h"
#include "tools/Tool3DManager.h"
#include "wml/ExtendedWmlCamera.h"

namespace dravvel {

namespace {

// The surface patch tools among the tool manager's tools.
template <class F>
void ForEachSurfaceTool(ViewManagers& m, F f)
{
    // The dynamic_cast filters the tool map down to surface patch tools; the other tools are
    // skipped.
    for (const auto& [id, tool] : m.tools->GetTools())
        if (auto* surfaceTool = dynamic_cast<vrkui_tex::SurfaceToolBase*>(tool)) f(*surfaceTool);
}

// The view's playback over the animation manager: the frames it sets follow from the keys,
// so they become the scene history's current state rather than undo steps.
class HistoryTimeline final : public IAnimationTimeline {
public:
    HistoryTimeline(CAnimationManager& animation, CSceneManager& scene) : m_animation(animation), m_scene(scene) {}
    unsigned GetFrameCount() const override { return m_animation.GetFrameCount(); }
    unsigned GetCurrentFrame() const override { return m_animation.GetCurrentFrame(); }
    void SetFrame(unsigned frame) override
    {
        m_animation.SetFrame(frame);
        // The history change is absorbed after the frame is applied, so the absorbed state
        // includes the new pose.
        m_scene.AbsorbHistoryChange();
    }

private:
    CAnimationManager& m_animation;
    CSceneManager& m_scene;
};

// Each manager's steps, as overrides of the numbered steps, kept in step order.
class StandardViewAssembly final : public ViewAssembly {
protected:
    void C2_SceneAndSketchManagers(CStandard3DView& view, ViewManagers& m) override
    {
        // The scene manager comes from GetSceneManager and the sketch manager is the shared
        // instance; neither is passed to view.Own, unlike the managers below.
        m.scene = GetSceneManager(&view);
        m.sketch = &CSketchManager::Get();
        m.sketchLink = view.Own(std::make_unique<SketchViewLink>(view, *m.sketch));
    }

    void C3_SurfaceManager(CStandard3DView& view, ViewManagers& m) override
    {
        m.surface = view.Own(std::make_unique<CSurfaceManager>());
    }

    void C4_RenderingManager(CStandard3DView& view, ViewManagers& m) override
    {
        // This depends on m.surface from C3.
        m.rendering = view.Own(std::make_unique<CRenderingManager>(m.surface));
        // Colouring starts constant: the surface manager colours the selection only when asked.
        m.surface->SetSelectionColoring(false);
        // "NPR Mode" shows the sketch manager's window, which also stops the scene objects drawing.
        m.rendering->SetShowSketchWindow([] { CSketchManager::Get().SetSketchingActive(true); });
        m.rendering->SetStippleImagePath(GetResourceRoot() + "images/stipple.png");
        // This uses m.scene from C2 and m.surface from C3.
        m.texture = view.Own(std::make_unique<CTextureManager>(m.scene, m.surface));
        m.texture->SetPatchComputation(std::make_unique<PatchComputation>(m.texture->GetSettings()));
        m.rendering->SetTextureManager(m.texture, m.texture);
        m.texture->SetDialogParent(&view);
        m.texture->SetViewKey(&view);
        // Commands are posted only when the view's top-level window is a CMainFrame; otherwise the
        // id is dropped.
        m.texture->SetCommandPoster([&view](unsigned id) {
            if (auto* frame = qobject_cast<CMainFrame*>(view.window())) frame->GetCommands().Post(id);
        });
    }

    void C5_HUDAndAnimationManagers(CStandard3DView& view, ViewManagers& m) override
    {
        m.hud = view.Own(std::make_unique<CHUDManager>());
        // The HUD queries the view's flag each time instead of copying it once.
        m.hud->SetShownSource([&view] { return view.IsShowHUD(); });
        m.animation = view.Own(std::make_unique<CAnimationManager>(m.scene->GetSceneObjectManager()));
        // The view gets the HistoryTimeline wrapper, not the animation manager itself, so each
        // played frame goes through AbsorbHistoryChange.
        view.SetAnimationTimeline(view.Own(std::make_unique<HistoryTimeline>(*m.animation, *m.scene)));
        // Playback frames follow from the keys: no undo steps, and edits wait while it runs.
        m.scene->AddHistoryBusyCheck([&view] { return view.IsPlaying(); });
    }

    void C6_ParameterEditor(CStandard3DView& view, ViewManagers& m) override
    {
        // The view's own editor; its resolution button scales this view's cell size.
        vrkui::GetParameterEditor(&view)->SetResolutionTarget(m.surface);
    }

    void C8_HideSketchManager(CStandard3DView& view, ViewManagers& m) override { m.sketch->SetSketchingActive(false); }

    void C9_ToolManager(CStandard3DView& view, ViewManagers& m) override
    {
        // The tools go first, so they outlive the manager that lists them.
        auto* translation = view.Own(std::make_unique<vrkui::LocalTranslationTool3D>());
        auto* rotation = view.Own(std::make_unique<vrkui::LocalRotationTool3D>());
        auto* patchTransform = view.Own(std::make_unique<vrkui_tex::SurfacePatchTransformTool>());
        auto* patchDeform = view.Own(std::make_unique<vrkui_tex::SurfacePatchDeformTool>());
        auto* vectorEditing = view.Own(std::make_unique<vrkui_tex::SurfaceVectorEditingTool>());
        m.tools = view.Own(std::make_unique<vrkui::Tool3DManager>());
        m.tools->AddTool(translation);
        m.tools->AddTool(rotation);
        m.tools->AddTool(patchTransform);
        m.tools->AddTool(patchDeform);
        m.tools->AddTool(vectorEditing);
        // The translation tool is the one active at start.
        m.tools->SelectTool(vrkui::LocalTranslationTool3D::kName);
    }

    void C10_GestureEngine(CStandard3DView& view, ViewManagers& m) override
    {
        m.gestures = view.Own(std::make_unique<vrkui::GestureEngine>());
    }

    void D_DrawLayers(CStandard3DView& view, ViewManagers& m) override
    {
        // D2. The rendering manager: background, lights, camera, surfaces and their decorations.
        CRenderingManager* rendering = m.rendering;
        view.AddDrawer(CStandard3DView::DrawLayer::Scene, [rendering] { rendering->Render(); });
        // D3. The scene objects (bounds and handles of the selected ones).
        CSceneManager* scene = m.scene;
        view.AddDrawer(CStandard3DView::DrawLayer::SceneObjects, [scene] {
            // Scene objects are not drawn while sketching is active, which matches the NPR Mode
            // behaviour set in C4.
            if (!CSketchManager::Get().IsSketchingActive()) scene->GetSceneObjectManager().Render();
        });
        // D4. The strokes, in the view they are drawn over.
        SketchViewLink* link = m.sketchLink;
        view.AddDrawer(CStandard3DView::DrawLayer::Sketch, [link] { link->Draw(); });
        // D5. The active 3D tool, with normal rescaling on.
        vrkui::Tool3DManager* tools = m.tools;
        view.AddDrawer(CStandard3DView::DrawLayer::Tool, [tools] {
            // Normal rescaling is enabled only around the tool's rendering and switched off again,
            // so other layers draw without it.
            glEnable(GL_RESCALE_NORMAL);
            tools->Render();
            glDisable(GL_RESCALE_NORMAL);
        });
        // D6. The HUD (the view skips the layer while "Show HUD" is off).
        CHUDManager* hud = m.hud;
        view.AddDrawer(CStandard3DView::DrawLayer::HUD, [hud] { hud->Render(); });
        // D6a. The stroke in progress.
        vrkui::GestureEngine* gestures = m.gestures;
        view.AddDrawer(CStandard3DView::DrawLayer::HoverFeedback, [gestures, &view] {
            // The viewport size is passed as unsigned values.
            gestures->DrawGL(unsigned(view.GetViewportWidth()), unsigned(view.GetViewportHeight()));
        });
    }

    void M_MouseActions(CStandard3DView& view, ViewManagers& m) override
    {
        // M1. A press on a selectable object (a handle of a selected shape) selects it, adding
        // to the selection with Ctrl; shapes themselves are picked by the scene manager's tap.
        CSceneManager* scene = m.scene;
        view.SetPickHandler([scene](const Wml::Vector3f& origin, const Wml::Vector3f& direction, bool additive) {
            vrkui::SceneObjectManager& objects = scene->GetSceneObjectManager();
            const Wml::Ray3f ray(origin, direction);
            // The handler returns false while sketching is active or when the ray hits no object,
            // and touches nothing in either case.
            if (CSketchManager::Get().IsSketchingActive() || !objects.HitTest(ray)) return false;
            // The scene hears about the pick only when SelectAt returns true.
            if (objects.SelectAt(ray, additive)) scene->OnObjectsPicked();
            return true;
        });
    }

    void K_Keys(CStandard3DView& view, ViewManagers& m) override
    {
        CSurfaceManager* surface = m.surface;
        // '+' and '-' scale the cell size by factors 0.9 and 1.1.
        view.SetKeyAction('+', [surface] { surface->ScaleCellSizeDown(0.9f, true); });
        view.SetKeyAction('-', [surface] { surface->ScaleCellSizeUp(1.1f, true); });
        vrkui::Tool3DManager* tools = m.tools;
        view.SetKeyAction('t', [tools] { tools->CycleTool(); });
        CTextureManager* texture = m.texture;
        for (int type = 0; type < 3; ++type)
            view.SetKeyAction(char('1' + type), [texture, type] { texture->SetSelectedPatchType(type); });
        view.SetKeyAction('p', [texture] { texture->CycleSelectedPatchType(); });
        view.SetKeyAction('a', [texture] { texture->AddPatch(); });
        CRenderingManager* rendering = m.rendering;
        view.SetKeyAction('i', [rendering] { rendering->OnRedrawRequested(); });
        CSceneManager* fieldScene = m.scene;
        // The lambda reads the root field each time it runs, not once here.
        InstallAuxiliaryViewKeys(view, [fieldScene] { return fieldScene->GetRootField(); });
    }

    void V1_ViewCommands(CStandard3DView& view, ViewManagers& m) override
    {
        CSketchManager* sketch = m.sketch;
        SketchViewLink* link = m.sketchLink;
        view.SetViewCommand(ID_VIEW_ENABLE_SKETCHING,
                            {[sketch, link, &view] {
                                 // The link is bound before sketching is toggled, then the view
                                 // repaints.
                                 link->Bind();
                                 sketch->SetSketchingActive(!sketch->IsSketchingActive());
                                 view.update();
                                 return true;
                             },
                             [sketch](CommandUIState& state) { state.SetCheck(sketch->IsSketchingActive()); }});
        vrkui::Tool3DManager* tools = m.tools;
        view.SetViewCommand(ID_EDIT_CYCLE_TOOL, {[tools, &view] {
                                                     tools->CycleTool();
                                                     view.update();
                                                     return true;
                                                 },
                                                 {}});
        CSurfaceManager* surface = m.surface;
        view.SetViewCommand(ID_EDIT_REFINE_MESH, {[surface] {
                                                      surface->RunRefinementDialog();
                                                      return true;
                                                  },
                                                  {}});
        view.SetViewCommand(ID_EDIT_QUICK_REFINE, {[surface] {
                                                       surface->QuickRefine();
                                                       return true;
                                                   },
                                                   {}});
        CSceneManager* scene = m.scene;
        CRenderingManager* rendering = m.rendering;
        view.SetViewCommand(ID_VIEW_CACHING_CONTROL, {[rendering, &view] {
                                                          RunCachingControl(&view,
                                                                            [rendering] { rendering->OnRedrawRequested(); });
                                                          return true;
                                                      },
                                                      {}});
        view.SetCachingToggledAction([rendering] { rendering->OnRedrawRequested(); });
        // The Statistics reports of the scene's tree, into the user's data folder; the tree
        // stays locked against the worker while a report reads its caches.
        const unsigned statistics[3] = {ID_STATISTICS_FIELD_VALUE_ERROR, ID_STATISTICS_CACHE_MEMORY,
                                        ID_STATISTICS_CACHE_EVALUATION};
        for (int kind = 0; kind < 3; ++kind) {
            auto report = [rendering, scene, kind] {
                const std::string folder = GetWritableDataFolder();
                // When there is no writable data folder, the path passed on is empty.
                const std::string path = folder.empty() ? std::string() : folder + CRenderingManager::StatisticsFileName(kind);
                // The root field's recursive mutex is held for the whole report and released when
                // the guard leaves scope.
                std::lock_guard<boost::recursive_mutex> lock(scene->GetRootField()->GetLock());
                rendering->WriteStatisticsReport(kind, path);
                return true;
            };
            // kind is captured by value, so each of the three commands writes its own report kind
            // under the id at the same index.
            view.SetViewCommand(statistics[kind], {report, {}});
        }
        InstallSceneFileCommands(view, *m.scene, *m.surface);
        SetSceneFileTextures(view, m.texture);
        InstallAuxiliaryViewCommands(view);
    }

    void I1_AuxiliaryWindows(CStandard3DView& view, ViewManagers& m) override
    {
        // I1 runs again on a later context; the windows are made once.
        if (!m.auxiliaryWindows) m.auxiliaryWindows = view.Own(std::make_unique<AuxiliaryWindows>());
    }

    void I5_CameraToToolManager(CStandard3DView& view, ViewManagers& m) override
    {
        m.tools->SetCamera(view.GetCamera());
        // The surface patch tools are not driven by the tool manager's camera, so each gets the
        // camera separately.
        ForEachSurfaceTool(m, [&view](vrkui_tex::SurfaceToolBase& tool) { tool.SetCamera(view.GetCamera()); });
    }

    void I6_SceneManagerWindow(CStandard3DView& view, ViewManagers& m) override
    {
        // The scene link redraws through view.update; it is created here, before I8 registers it
        // as a listener.
        m.sceneLink = view.Own(std::make_unique<SceneViewLink>(*m.scene, m.tools, [&view] { view.update(); }));
        view.SetManagerCommandTarget(CStandard3DView::ManagerSlot::Scene, m.scene);
        vrkui::ParameterEditor* editor = vrkui::GetParameterEditor(&view);
        // The scene shows an object's parameters through this view's editor.
        m.scene->SetParameterDisplay([editor](vrkui::SceneObject* object) { editor->SetExtraObject(object); });
    }

    void I7_ManagerWindows(CStandard3DView& view, ViewManagers& m) override
    {
        view.SetManagerCommandTarget(CStandard3DView::ManagerSlot::Sketch, m.sketch);
        // Each hidden window is created before its manager becomes the command target for its
        // slot.
        m.rendering->CreateHiddenWindow(&view);
        view.SetManagerCommandTarget(CStandard3DView::ManagerSlot::Rendering, m.rendering);
        m.surface->CreateHiddenWindow(&view);
        view.SetManagerCommandTarget(CStandard3DView::ManagerSlot::Surface, m.surface);
        m.animation->CreateHiddenWindow(&view);
        m.animation->SetToolManager(m.tools);
        CSceneManager* scene = m.scene;
        // Animation commands such as Set Current Frame also absorb their changes into history
        // before the scene redraws, just as playback does.
        m.animation->SetRedrawRequest([scene] {
            scene->AbsorbHistoryChange();
            scene->RequestRedraw();
        });
        view.SetManagerCommandTarget(CStandard3DView::ManagerSlot::Animation, m.animation);
    }

    void I8_ChangeListeners(CStandard3DView& view, ViewManagers& m) override
    {
        m.scene->AddChangeListener(m.sceneLink);  // the view
        AttachViewToPanels(view, *m.scene);        // the parameters bar, the BlobTree editor bar
        m.sceneLink->AddViewOwnedListener(m.rendering);
        m.sceneLink->AddViewOwnedListener(m.texture);
        // The sketch manager sees this scene through the view's sketch link.
        m.sketchLink->SetScene(std::make_unique<SceneSketchAdapter>(*m.scene));
        m.scene->AddChangeListener(m.sketch);
        m.sceneLink->AddViewOwnedListener(m.surface);
        m.scene->AddChangeListener(vrkui::GetParameterEditor(&view));
    }

    void I9_ViewAndCamera(CStandard3DView& view, ViewManagers& m) override
    {
        m.sketch->SetCamera(view.GetCamera());
        m.rendering->SetCamera(view.GetCamera());
        m.texture->SetCamera(view.GetCamera());
        m.texture->AddTextureListener(m.rendering);
        m.texture->CreateCheckerboardTexture(512, 64);
        // The rendering manager's change notices reach the scene link, which repaints the view.
        m.rendering->AddChangeListener(m.sceneLink);  // the view redraws when asked
    }

    void I10_ViewControllerToHUD(CStandard3DView& view, ViewManagers& m) override
    {
        m.hud->SetViewController(view.GetViewController());
        CSceneManager* scene = m.scene;
        // HUD redraws go through the scene manager instead of straight to the view.
        m.hud->SetRedrawRequest([scene] { scene->RequestRedraw(); });
    }

    void I11_RootFieldAndLights(CStandard3DView& view, ViewManagers& m) override
    {
        m.rendering->SetScalarField(m.scene->GetRootField());
        m.texture->SetScalarField(m.scene->GetRootField());
        // The lambda captures m by reference, but it only runs inside ForEachSurfaceTool during
        // this step.
        ForEachSurfaceTool(m, [&m](vrkui_tex::SurfaceToolBase& tool) { tool.SetField(m.scene->GetRootField()); });
        CSceneManager* scene = m.scene;
        m.rendering->SetSelectionSource([scene] {
            std::vector<vrkimplicit::ScalarField*> fields;
            for (vrkui::SceneObject* object : scene->GetSelection()) {
                auto* node = dynamic_cast<vrkui_bt::BlobTreeNodeSceneObject*>(object);
                // One entry is pushed per selected object, with null for objects that are not
                // blob-tree shapes, so positions line up with the selection.
                fields.push_back(node ? node->GetNode() : nullptr);
            }
            return fields;
        });
        m.rendering->InitializeLights();
    }

    void I12_SurfaceListeners(CStandard3DView& view, ViewManagers& m) override
    {
        m.surface->AddSurfaceListener(m.rendering);
        m.surface->AddSurfaceListener(m.texture);
        // The surface manager gets the root node of the scene's tree.
        m.surface->AddBlobTree(m.scene->GetRootNode());
        CSceneManager* scene = m.scene;
        m.surface->SetSelectedNodeSource([scene]() -> vrkbt::BlobTreeNode* {
            const auto& selection = scene->GetSelection();
            // Only the first selected object is considered. The result is null when the selection
            // is empty or its first object is not a blob-tree shape, even if later ones are.
            auto* first = selection.empty() ? nullptr : dynamic_cast<vrkui_bt::BlobTreeNodeSceneObject*>(selection.front());
            return first ? first->GetNode() : nullptr;
        });
    }

    void I13_InputListeners(CStandard3DView& view, ViewManagers& m) override
    {
        view.AddInputListener(m.tools);
        view.AddInputListener(m.hud);
        view.AddInputListener(m.gestures);
        view.AddInputListener(m.texture);
    }

    void I14_GestureListeners(CStandard3DView& view, ViewManagers& m) override
    {
        m.gestures->AddGestureListener(m.hud);
        m.gestures->AddGestureListener(m.texture);
        m.gestures->AddGestureListener(m.scene);
        m.gestures->AddGestureListener(m.sketchLink);
    }

    void I15_HUDToolbars(CStandard3DView& view, ViewManagers& m) override
    {
        m.hud->AddItem(m.sketch->GetSuggestionToolbar());
        m.hud->AddItem(m.texture->GetToolbar());
        m.sketch->AddSketchInterfaceComponent(m.texture);
        // The parameter editor's toolbars come last, after the sketch and texture toolbars.
        vrkui::ParameterEditor* editor = vrkui::GetParameterEditor(&view);
        m.hud->AddItem(editor->GetSelectionToolbar());
        // The HUD items go in this order: sketch suggestions, texture, then the editor's selection
        // and global toolbars.
        m.hud->AddItem(editor->GetGlobalToolbar());
    }

    void I16_TimeListeners(CStandard3DView& view, ViewManagers& m) override { view.AddTimeListener(m.hud); }

    void I17_BackgroundThread(CStandard3DView& view, ViewManagers& m) override
    {
        m.background = view.Own(std::make_unique<CBackgroundProcessManager>());
        m.background->Start();
    }

    void S1_DrawingAreaSize(CStandard3DView& view, ViewManagers& m, int width, int height) override
    {
        m.sketchLink->Resize(width, height);
    }

    void G1_ReleaseGLObjects(CStandard3DView& view, ViewManagers& m) override
    {
        // Only the rendering manager, the texture manager and the tool manager release GL objects
        // here.
        m.rendering->ReleaseGL();
        m.texture->ReleaseGL();
        m.tools->ReleaseGL();
    }
};

}  // namespace

// Each call returns a new assembly with no state carried over.
std::shared_ptr<ViewAssembly> MakeStandardViewAssembly() { return std::make_shared<StandardViewAssembly>(); }

}  // namespace dravvel
