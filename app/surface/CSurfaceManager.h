// Turns each BlobTree of the scene into the triangle mesh that is drawn, exported and textured.
// It listens to the trees' roots, adds every changed region to the tree's dirty box and marks
// the surface stale; nothing is meshed until someone asks (GetSurfaces), so several edits
// between two frames cost one polygonization. It owns the polygonizer settings and their
// dialog, the mesh resolution commands, refinement by Ohtake's flows and the colouring that
// marks the selected primitive on the mesh. One per 3D view, on the user-interface thread.
//
// Lifetime: every root given to AddBlobTree must outlive the manager or be removed with
// RemoveBlobTree first; the manager leaves every root it joined when it is destroyed.
#pragma once
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "dialogs/CPolygonizerControlDialog.h"
#include "platform/CommandTarget.h"
#include "sceneobjects/IChangeListener.h"
#include "sceneobjects/IPolygonizerResolution.h"
#include "surface/PolygonizerSettings.h"
#include "surface/ISurfaceManagerListener.h"
#include "surface/TreeSurface.h"
#include "vrkblobtree/RootNode.h"

class QWidget;

namespace dravvel {

// Step counts of one refinement, in the order the flows run.
struct RefinementSteps {
    unsigned rzn = 0, zn = 0, rn = 0, r = 0, z = 0, n = 0;
    bool subdivideOnce = false;
};

class CSurfaceManager : public CommandTarget,
                        public IChangeListener,
                        public CPolygonizerControlDialogListener,
                        public vrkbt::RootNodeListener,
                        public IPolygonizerResolution {
public:
    enum Algorithm : int {
        MarchingCubes = 0,
        ExtendedMarchingCubes = 1,
        MarchingTriangles = 2,
        BoundedMarchingCubes = 3,
    };
    using Settings = PolygonizerSettings;
    static constexpr float kMinCellSize = PolygonizerSettings::kMinCellSize;
    static constexpr unsigned kHiddenWindowId = 12437;

    CSurfaceManager();
    ~CSurfaceManager() override;
    CSurfaceManager(const CSurfaceManager&) = delete;
    CSurfaceManager& operator=(const CSurfaceManager&) = delete;

    // The hidden child window "Invisible CSurfaceManager" of the view, and the polygonizer
    // dialog with it. Until then the dialog commands are disabled (headless use).
    void CreateHiddenWindow(QWidget* view);
    QWidget* GetHiddenWindow() const { return m_window; }
    CPolygonizerControlDialog* GetPolygonizerDialog() const { return m_dialog; }

    // Listeners are told in the order they were added; adding twice has no further effect.
    void AddSurfaceListener(ISurfaceManagerListener* listener);
    void RemoveSurfaceListener(ISurfaceManagerListener* listener);

    // A new tree gets a stale surface and the manager joins its root's listeners; a tree
    // already known, or null, changes nothing.
    void AddBlobTree(vrkbt::RootNode* root);
    void RemoveBlobTree(vrkbt::RootNode* root);

    // Brings every surface up to date (polygonize, auto-refine, colour), then appends them in
    // the order their trees were added.
    void GetSurfaces(std::vector<TreeSurface*>& surfaces);
    // Marks every surface stale and tells the listeners.
    void InvalidateAll();

    // cell size × factor (or − / + factor when not multiplying), at least kMinCellSize, then
    // InvalidateAll. A factor that is not finite is ignored.
    void ScaleCellSizeDown(float factor, bool multiply) override;
    void ScaleCellSizeUp(float factor, bool multiply) override;

    // Refines every full (not bounded) surface after bringing it up to date; tells the
    // listeners unless `notify` is false.
    void Refine(const RefinementSteps& steps, bool notify = true);
    // "Quick Refine": 5 R-flow and 3 Z-flow steps.
    void QuickRefine();
    // "Refine Mesh": the modal refinement dialog; on OK every surface is refined with the
    // entered counts. Nothing without the hidden window.
    void RunRefinementDialog();

    // The first selected primitive, for the selection colouring (null: none). The view wires
    // this to its own scene object manager.
    using SelectedNodeSource = std::function<vrkbt::BlobTreeNode*()>;
    void SetSelectedNodeSource(SelectedNodeSource source) { m_selectedNode = std::move(source); }
    // IChangeListener: a changed or picked selection recolours at the next request; the
    // other notifications are ignored (tree changes arrive through the roots).
    void OnSelectionChanged(const Selection& selection) override;
    void OnSelectionPicked(const Selection& selection) override;
    // The rendering manager's switch; on by default.
    void SetSelectionColoring(bool on);
    bool IsSelectionColoring() const { return m_selectionColoring; }

    Settings& GetSettings() { return m_settings; }
    const Settings& GetSettings() const { return m_settings; }

    // vrkbt::RootNodeListener
    void OnBlobTreeModified(vrkbt::BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region) override;
    // CPolygonizerControlDialogListener: reads the dialog; a refused entry applies nothing.
    void Apply() override;

    // CommandTarget: "Finer Mesh", "Coarser Mesh", "Polygonizer Control". ("Refine Mesh" and
    // "Quick Refine" are the view's commands, which call RunRefinementDialog and QuickRefine.)
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommandUI(unsigned id, CommandUIState& state) override;

    // The colour the selection colouring gives a vertex where the selected node's value is t
    // (t < 0: the vertex is not in the node's box).
    static Wml::ColorRGBA SelectionColour(float t);

private:
    void BringUpToDate(TreeSurface& surface);
    void PolygonizeFull(TreeSurface& surface, const Wml::AxisAlignedBox3f& bounds);
    void PolygonizeBounded(TreeSurface& surface, const Wml::AxisAlignedBox3f& bounds);
    void RefineSurface(TreeSurface& surface, const RefinementSteps& steps);
    void Colour(TreeSurface& surface);
    void SetCellSize(float size);
    void ShowPolygonizerDialog();
    void ForgetColours();
    void NotifySurfaceChanged();
    void NotifyColoursChanged();

    Settings m_settings;
    std::vector<std::unique_ptr<TreeSurface>> m_surfaces;  // in the order the trees were added
    std::vector<ISurfaceManagerListener*> m_listeners;     // not owned
    SelectedNodeSource m_selectedNode;
    bool m_selectionColoring = true;
    QPointer<QWidget> m_window;
    QPointer<CPolygonizerControlDialog> m_dialog;
};

}  // namespace dravvel
