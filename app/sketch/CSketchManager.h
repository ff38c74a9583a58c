// The process's one sketch manager. It turns the strokes the gesture engine hands it into
// sketch strokes of its stroke factory, applies the factory's classification (a scribble
// erases, multiple loops smooth), analyses the sketch against the shapes under it, sets a
// cutting plane from the cutting-plane gesture, and otherwise fills the suggestion toolbar
// with the shapes the sketch can become. It takes "Clear Strokes" and "Pop Stroke", draws the
// strokes and hosts the sketch options dialog.
//
// Views: the manager works for one bound view at a time (its camera, scene and drawing area).
// The view that becomes current or delivers a left press binds it; binding another view
// clears the sketch; only the bound view draws it; a dying view unbinds and unregisters
// itself and its components. Everything runs on the user-interface thread.
#pragma once
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "hud/HUDButton.h"
#include "hud/HUDToolbar.h"
#include "platform/CommandTarget.h"
#include "sceneobjects/IChangeListener.h"
#include "sketch/CSketchOptionsDialog.h"
#include "sketch/ISketchInterfaceComponent.h"
#include "sketch/ISketchScene.h"
#include "sketch/IGestureEventListener.h"
#include "sketch/StrokeAnalysis.h"
#include "vrksketch/Stroke.h"
#include "wml/AxisAlignedBox3.h"

namespace Wml {
class ExtendedWmlCamera;
}

namespace dravvel {

class CSketchManager;

// Handler of one suggestion button: kind 0 clears the strokes, kinds 1 to 9 run their
// sketch action when the button is crossed.
class SketchActionButtonHandler : public vrkui::HUDButtonEventHandler {
public:
    SketchActionButtonHandler(CSketchManager& manager, int kind) : m_manager(manager), m_kind(kind) {}
    void OnActivate() override;
    int GetKind() const { return m_kind; }

private:
    CSketchManager& m_manager;
    int m_kind;
};

class CSketchManager : public CommandTarget,
                       public SketchOptionsDialogListener,
                       public vrkui::IGestureEventListener,
                       public IChangeListener,
                       public ISketchInterfaceComponent {
public:
    enum { BUTTON_COUNT = 10 };

    CSketchManager();
    ~CSketchManager() override;
    CSketchManager(const CSketchManager&) = delete;
    CSketchManager& operator=(const CSketchManager&) = delete;

    // The process-wide manager, made on first request (a QApplication must exist); it lives
    // until the application object is destroyed.
    static CSketchManager& Get();
    // The process-wide manager if it exists, else null.
    static CSketchManager* Find();

    // Binding. `view` identifies the view (not dereferenced); camera and scene are not owned
    // and must stay valid until UnbindView. Binding another view clears the sketch.
    void BindView(const void* view, Wml::ExtendedWmlCamera* camera, ISketchScene* scene);
    void UnbindView(const void* view);
    bool IsBoundTo(const void* view) const { return view && m_boundView == view; }
    const void* GetBoundView() const { return m_boundView; }
    ISketchScene* GetScene() const { return m_scene; }

    // Listeners and components are not owned; each is registered once.
    void AddChangeListener(IChangeListener* listener);
    void RemoveChangeListener(IChangeListener* listener);
    void AddSketchInterfaceComponent(ISketchInterfaceComponent* component);
    void RemoveSketchInterfaceComponent(ISketchInterfaceComponent* component);

    void SetCamera(Wml::ExtendedWmlCamera* camera) { m_camera = camera; }
    Wml::ExtendedWmlCamera* GetCamera() const { return m_camera; }
    // area = {x, y, width, height}, forwarded to the stroke factory.
    void SetDrawingAreaSize(const unsigned int area[4]);

    // Shows the options dialog while active, hides it otherwise.
    void SetSketchingActive(bool active);
    bool IsSketchingActive() const { return m_sketchingActive; }
    bool IsCuttingPlaneActive() const { return m_cuttingPlaneActive; }

    // Strokes (translucent blue) and, for a closed curve, the polyline (dashed black).
    void DrawSketch();

    // "Clear Strokes" (always enabled) and "Pop Stroke" (enabled with strokes).
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommandUI(unsigned id, CommandUIState& state) override;
    void ClearStrokes();
    void PopStroke();

    // Gestures: a stroke of three or more points becomes a sketch stroke (its last point is
    // dropped); a right-to-left line pops the last stroke when there is one.
    bool OnStrokeGesture(vrkui::GestureStroke* stroke) override;
    bool OnLineGesture(const Wml::Vector2<float> ends[2]) override;

    // Scene changes: shapes may be gone, so the sketch is analysed again (without refitting)
    // and the suggestions rebuilt; the cutting plane state follows the scene.
    void OnSceneChanged() override;
    void OnTreeStructureChanged() override;
    void OnCuttingPlaneSet(const Wml::Frame3f& frame) override;
    void OnCuttingPlaneCleared() override;

    // Runs a sketch action (SketchAction): the current sketch becomes a shape through the
    // bound scene's construction operations. Everything that can fail is checked first; a
    // failed check leaves sketch, analysis and toolbar as they were. Indices out of range,
    // 5 and 7 do nothing.
    void OnSketchAction(int action) override;
    // The two points the resize action stretches the selected sweep between; until they are
    // set the resize action does nothing.
    void SetSweepResizePoints(const Wml::Vector3f& a, const Wml::Vector3f& b);

    bool ClaimsSuggestions() override { return false; }
    void OfferSuggestions(StrokeAnalysis& analysis) override;

    // Casts a pick ray through every stroke and polyline vertex and records the nearest shape
    // hit, under the scene's tree lock.
    void AnalyseStrokes();
    // The toolbar anew: "ClearSketchButton", then the components' buttons; notifies.
    void RebuildSuggestions();
    void NotifySketchChanged();
    // The cutting plane of the strokes: origin the mean hit point, Z axis across the first
    // and last hit rays, pointing away from where the stroke ends. False when it is undefined
    // (fewer than two hits, parallel rays, no camera).
    bool ComputeCuttingPlane(Wml::Frame3f& plane) const;

    vrksketch::StrokeFactory& GetStrokeFactory() { return m_factory; }
    StrokeAnalysis& GetAnalysis() { return m_analysis; }
    vrkui::HUDToolbar* GetSuggestionToolbar() const { return m_toolbar.get(); }
    // Button of a kind (0 "ClearSketchButton" ... 9 "JoinBlendButton").
    vrkui::HUDButton* GetSuggestionButton(int kind) const { return m_buttons[kind].get(); }
    CSketchOptionsDialog* GetOptionsDialog() const { return m_dialog.get(); }

    // Search of each candidate: inside its own field bounds within the root's (true, the
    // default; no hit is lost because a field is 0 outside its bounds), or the root's whole
    // bounds (false).
    void SetSearchWithinCandidateBounds(bool within) { m_searchWithinCandidateBounds = within; }
    // Field evaluations made by the analyses so far.
    std::uint64_t GetEvaluationCount() const { return m_evaluations; }
    // Pick rays cast by the analyses so far.
    std::uint64_t GetRayCount() const { return m_rays; }

private:
    struct PlacedTemplate;
    // The template of the current sketch with its frame and bounds; false (nothing made) when
    // the sketch has no closed loop or the frame is undefined.
    bool PlaceTemplate(bool onSurface, PlacedTemplate& placed);
    void EndOfStroke();
    void AfterStrokesChanged();
    void SetCuttingPlaneFromStrokes(const Wml::Frame3f& plane);
    bool PickRay(const Wml::Vector2<float>& position, Wml::Vector3f& origin, Wml::Vector3f& direction) const;
    void CastSamples(std::vector<SketchSample>& samples, int stroke, const std::vector<Wml::Vector2<float>>& positions,
                     const std::vector<SketchCandidate>& candidates, const Wml::AxisAlignedBox3f& rootBounds,
                     const Wml::Frame3f* cut);

    const void* m_boundView = nullptr;
    Wml::ExtendedWmlCamera* m_camera = nullptr;
    ISketchScene* m_scene = nullptr;
    vrksketch::StrokeFactory m_factory;
    StrokeAnalysis m_analysis;
    std::unique_ptr<CSketchOptionsDialog> m_dialog;
    bool m_sketchingActive = false;
    bool m_inStroke = false;
    bool m_cuttingPlaneActive = false;
    bool m_searchWithinCandidateBounds = true;
    Wml::Vector3f m_sweepResizePoints[2];
    bool m_hasSweepResizePoints = false;
    std::vector<IChangeListener*> m_changeListeners;
    std::vector<ISketchInterfaceComponent*> m_components;

    std::array<std::unique_ptr<vrkui::HUDButton>, BUTTON_COUNT> m_buttons;
    std::array<std::unique_ptr<SketchActionButtonHandler>, BUTTON_COUNT> m_handlers;
    std::unique_ptr<vrkui::HUDToolbar> m_toolbar;

    std::uint64_t m_evaluations = 0;
    std::uint64_t m_rays = 0;
};

}  // namespace dravvel
