/*
 * The lazy surface pipeline. Root notifications grow each surface's dirty box and clear upToDate,
 * and only GetSurfaces or Refine call BringUpToDate. BringUpToDate runs the full or bounded
 * polygonizer, then may refine and colour the mesh. The bounded path keeps its lattice and
 * re-meshes only the dirty box unless a setting, the field or a large change forces a full pass.
 * Every settings change, from a command or the dialog, ends in InvalidateAll. Running out of
 * memory leaves an empty or unrefined mesh and a status message instead of an exception.
 */
#include "surface/CSurfaceManager.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <new>

#include "debuglog/DebugLog.h"
#include "dialogs/CMeshRefinementOptionsDialog.h"
#include "platform/CommandIds.h"
#include "platform/PerformanceCounter.h"
#include "platform/StatusText.h"
#include "vrkimplicit/mesh/OhtakeMeshOptimizer.h"

namespace dravvel {

namespace {

// A box that can carry cells: finite, with volume.
bool UsableBounds(const Wml::AxisAlignedBox3f& box)
{
    if (box.IsEmpty()) return false;
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(box.Min[a]) || !std::isfinite(box.Max[a])) return false;
    // Finite corners can still multiply to infinity. For example, extents of 1e13 on each axis
    // give 1e39, beyond float range. A flat box has zero volume and is rejected.
    const float volume = box.Volume();
    return volume > 0.0f && std::isfinite(volume);
}

float CacheReach(const vrkbt::BlobTreeNode* node)
{
    // Only composition nodes have a cache reach; any other node adds nothing.
    return node->IsCompositionNode() ? static_cast<const vrkbt::CompositionNode*>(node)->CacheReach() : 0.0f;
}

Wml::AxisAlignedBox3f Grown(Wml::AxisAlignedBox3f box, float by)
{
    // The negated comparison also rejects a NaN growth, which leaves the box unchanged.
    if (box.IsEmpty() || !(by > 0.0f)) return box;
    for (int a = 0; a < 3; ++a) {
        box.Min[a] -= by;
        box.Max[a] += by;
    }
    return box;
}

}  // namespace

CSurfaceManager::CSurfaceManager() = default;

CSurfaceManager::~CSurfaceManager()
{
    // Leaving each root's listeners means a root that outlives the manager never calls back into
    // it.
    for (auto& surface : m_surfaces) surface->root->RemoveListener(this);
    // QPointer turns null when Qt deletes the widget elsewhere, such as with the view that parents
    // the window. These deletes therefore act only on widgets still alive. The dialog goes first
    // because it is the window's child.
    delete m_dialog.data();
    delete m_window.data();
}

void CSurfaceManager::CreateHiddenWindow(QWidget* view)
{
    // A second call keeps the first window and dialog.
    if (m_window) return;
    m_window = new QWidget(view);
    m_window->setObjectName(QStringLiteral("Invisible CSurfaceManager"));
    m_window->setWindowTitle(QStringLiteral("Invisible CSurfaceManager"));
    m_window->setProperty("controlId", kHiddenWindowId);
    m_window->hide();
    m_dialog = new CPolygonizerControlDialog(m_window, this);
}

void CSurfaceManager::AddSurfaceListener(ISurfaceManagerListener* listener)
{
    // Null and duplicate listeners are dropped, so each listener is told once per event.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CSurfaceManager::RemoveSurfaceListener(ISurfaceManagerListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void CSurfaceManager::AddBlobTree(vrkbt::RootNode* root)
{
    if (!root) return;
    for (const auto& surface : m_surfaces)
        if (surface->root == root) return;
    // The surface starts bounded or full according to the current algorithm. Apply later switches
    // all surfaces together.
    m_surfaces.push_back(std::make_unique<TreeSurface>(root, m_settings.algorithm == BoundedMarchingCubes));
    root->AddListener(this);
}

void CSurfaceManager::RemoveBlobTree(vrkbt::RootNode* root)
{
    // Only the matching entry is erased and unlinked; an unknown root changes nothing.
    for (auto it = m_surfaces.begin(); it != m_surfaces.end(); ++it)
        if ((*it)->root == root) {
            root->RemoveListener(this);
            m_surfaces.erase(it);
            return;
        }
}

void CSurfaceManager::OnBlobTreeModified(vrkbt::BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region)
{
    // Cached nodes on the way up answer by interpolation, so the field changed a little beyond
    // the region; the regional update must re-mesh that far out to give the rebuild's mesh.
    float reach = 0.0f;
    vrkbt::BlobTreeNode* top = changed;
    // The climb sums the cache reach of every node below the parentless top, including the changed
    // node itself. For example, leaf → composition of reach 0.1 → root gives a reach of 0.1.
    for (; top && top->GetParent(); top = top->GetParent()) reach += CacheReach(top);
    bool known = false;
    for (auto& surface : m_surfaces) known = known || surface->root == top;
    // A removed subtree reports its removal after it was detached, so its climb ends at itself
    // rather than at the root it left. Only our roots call us: such a change belongs to one of
    // them, and marking them all (as far as their deepest cached path reaches) is never wrong.
    // Another tree's root is ignored.
    if (!known && (!top || top->GetType() == vrkbt::NodeType::Root)) return;
    for (auto& surface : m_surfaces)
        if (!known || surface->root == top) {
            // The union accumulates edits until the next polygonization empties the box.
            surface->dirtyBox.Union(Grown(region, known ? reach : surface->root->DeepestReachBelow()));
            surface->upToDate = false;
        }
    NotifySurfaceChanged();
}

void CSurfaceManager::GetSurfaces(std::vector<TreeSurface*>& surfaces)
{
    for (auto& surface : m_surfaces) {
        // The pointers stay owned by the manager and remain valid until RemoveBlobTree erases that
        // surface.
        BringUpToDate(*surface);
        surfaces.push_back(surface.get());
    }
}

void CSurfaceManager::BringUpToDate(TreeSurface& surface)
{
    // The stale state is captured before upToDate is set, so auto-refinement follows only a new
    // polygonization, not every request.
    const bool wasStale = !surface.upToDate;
    if (wasStale) {
        const std::int64_t start = QueryPerformanceCounter();
        Wml::AxisAlignedBox3f bounds;
        // The bounds are recomputed on every pass, so a tree that grew or shrank gets a matching
        // lattice.
        surface.root->FieldBounds(bounds);
        try {
            if (surface.bounded)
                PolygonizeBounded(surface, bounds);
            else
                PolygonizeFull(surface, bounds);
        } catch (const std::bad_alloc&) {
            // A clean failure: an empty surface now, a full polygonization at the next change.
            surface.mesh.Clear();
            surface.boundedPolygonizer.GetMesh().Clear();
            surface.boundedNeedsRebuild = true;
            DebugLog("Polygonization failed: out of memory\n");
            SetStatusText(QStringLiteral("Out of memory while polygonizing; try a coarser mesh"));
        }
        // upToDate is set even after a failure, so a failing tree is not retried on each request;
        // the next change marks it stale again.
        surface.upToDate = true;
        surface.coloursSet = false;
        DebugLog("Polygonization Time: ");
        DebugLog("%f \n", PerformanceCounterSeconds(start, QueryPerformanceCounter()));
    }
    // Auto-refinement uses 100 R-flow and 20 Z-flow steps, far more than QuickRefine, and runs
    // only on full meshes.
    if (wasStale && !surface.bounded && m_settings.alwaysQuickRefine) {
        DebugLog("Auto Quick-Refining!\n");
        RefinementSteps steps;
        steps.r = 100;
        steps.z = 20;
        RefineSurface(surface, steps);
    }
    // Colours are recomputed only after something has cleared coloursSet: a new mesh, a
    // refinement, a selection change or the switch. Bounded meshes are never coloured.
    if (m_selectionColoring && !surface.bounded && !surface.coloursSet) Colour(surface);
}

void CSurfaceManager::PolygonizeFull(TreeSurface& surface, const Wml::AxisAlignedBox3f& bounds)
{
    vrkimplicit::GG4CSGPolygonizer3D& p = surface.fullPolygonizer;
    // Unusable bounds give an empty mesh instead of a lattice laid over them.
    if (!UsableBounds(bounds)) {
        surface.mesh.Clear();
        return;
    }
    p.SetIsoValue(m_settings.isoValue);
    p.SetEdgeBisections(m_settings.edgeBisections);
    p.SetUseExtendedMarchingCubes(m_settings.extendedMarchingCubes);
    // With grid control on and a positive count, the count divides the bounds. Otherwise the fixed
    // cell size is laid over them.
    if (m_settings.controlGridResolution && m_settings.cellCount > 0)
        p.SetCellCount(bounds, m_settings.cellCount);
    else
        p.SetCellSize(bounds, m_settings.cellSize);
    p.SetOutputMesh(&surface.mesh);
    p.SetScalarField(surface.root);
    p.Polygonize();
}

void CSurfaceManager::PolygonizeBounded(TreeSurface& surface, const Wml::AxisAlignedBox3f& bounds)
{
    vrkimplicit::DynamicGG4Polygonizer3D& p = surface.boundedPolygonizer;
    // The lattice no longer fits, so the next usable pass rebuilds from scratch. The spent dirty
    // box is dropped.
    if (!UsableBounds(bounds)) {
        p.GetMesh().Clear();
        surface.boundedNeedsRebuild = true;
        surface.dirtyBox.MakeEmpty();
        return;
    }
    // This is the share of the field box that changed. For example, a dirty box of volume 8 inside
    // a field box of volume 10 gives 0.8, which is over 0.5, so the whole lattice is rebuilt.
    const float ratio = surface.dirtyBox.Volume() / bounds.Volume();
    bool rebuild = surface.boundedNeedsRebuild;
    // This path bisects each edge at least once. Comparing against the clamped value keeps a
    // setting of 0 from forcing a rebuild on every pass.
    const unsigned bisections = std::max(1u, m_settings.edgeBisections);
    if (p.GetIsoValue() != m_settings.isoValue) {
        p.SetIsoValue(m_settings.isoValue);
        rebuild = true;
    }
    if (p.GetEdgeBisections() != bisections) {
        p.SetEdgeBisections(bisections);
        rebuild = true;
    }
    // A different root, or the first use, installs the field and forces a rebuild.
    if (p.GetScalarField() != surface.root) {
        p.SetScalarField(surface.root);
        // Cached nodes answer by interpolating samples finer than the cells, so the field can
        // change between two corners that kept their values.
        p.SetKeepUnchangedCells(false);
        rebuild = true;
    }
    if (m_settings.controlGridResolution && m_settings.cellCount > 0) {
        // A changed count resizes the lattice over the current bounds and forces a rebuild.
        if (p.GetCellCount() != m_settings.cellCount) {
            p.SetCellCount(bounds, m_settings.cellCount);
            rebuild = true;
        }
    } else if (m_settings.cellSize != surface.lastCellSize || ratio > 0.5f || p.GetCellCount() != 0) {
        // A lattice from the cell count is left behind too when the mode is switched off.
        p.SetCellSize(bounds, m_settings.cellSize);
        rebuild = true;
    }
    // The size is recorded on every pass, even in cell-count mode, so the next comparison sees
    // this pass's size.
    surface.lastCellSize = m_settings.cellSize;
    // Otherwise only the cells inside the dirty box are re-meshed.
    if (ratio > 0.5f || rebuild)
        p.Polygonize(true);
    else
        p.UpdatePolygonize(surface.dirtyBox, bounds);
    // The flags are reset only after a pass completes. A bad_alloc above skips these lines, and
    // BringUpToDate then sets boundedNeedsRebuild.
    surface.boundedNeedsRebuild = false;
    surface.dirtyBox.MakeEmpty();
}

void CSurfaceManager::InvalidateAll()
{
    for (auto& surface : m_surfaces) surface->upToDate = false;
    NotifySurfaceChanged();
}

void CSurfaceManager::SetCellSize(float size)
{
    if (!std::isfinite(size)) return;
    // The clamp stops repeated Finer Mesh steps at kMinCellSize. NaN and infinity never reach the
    // settings.
    m_settings.cellSize = std::max(size, kMinCellSize);
    InvalidateAll();
}

void CSurfaceManager::ScaleCellSizeDown(float factor, bool multiply)
{
    if (!std::isfinite(factor)) return;
    // Subtraction can go below zero; SetCellSize clamps the result.
    SetCellSize(multiply ? m_settings.cellSize * factor : m_settings.cellSize - factor);
}

void CSurfaceManager::ScaleCellSizeUp(float factor, bool multiply)
{
    if (!std::isfinite(factor)) return;
    SetCellSize(multiply ? m_settings.cellSize * factor : m_settings.cellSize + factor);
}

void CSurfaceManager::Refine(const RefinementSteps& steps, bool notify)
{
    for (auto& surface : m_surfaces) {
        // Each surface is polygonized first, so the refinement works on the current tree's mesh.
        BringUpToDate(*surface);
        RefineSurface(*surface, steps);
    }
    if (notify) NotifySurfaceChanged();
}

void CSurfaceManager::QuickRefine()
{
    RefinementSteps steps;
    steps.r = 5;
    steps.z = 3;
    Refine(steps);
}

void CSurfaceManager::RefineSurface(TreeSurface& surface, const RefinementSteps& steps)
{
    // Bounded surfaces and empty meshes are skipped, and their colour flag is left as it is.
    if (surface.bounded || surface.mesh.GetNumTriangles() == 0) return;
    try {
        vrkimplicit::OhtakeMeshOptimizer optimizer(surface.mesh, m_settings.isoValue);
        // A zero count skips its flow; the others run in a fixed order after the optional
        // subdivision.
        if (steps.subdivideOnce) optimizer.Subdivide(1);
        vrkbt::RootNode& field = *surface.root;
        if (steps.rzn) optimizer.RZNFlow(field, steps.rzn);
        if (steps.zn) optimizer.ZNFlow(field, steps.zn);
        if (steps.rn) optimizer.RNFlow(field, steps.rn);
        if (steps.r) optimizer.RFlow(field, steps.r);
        if (steps.z) optimizer.ZFlow(field, steps.z);
        if (steps.n) optimizer.NFlow(field, steps.n);
        // Normals are recomputed from the field after the flows have changed the mesh.
        surface.mesh.ComputeNormalsFromField(field);
    } catch (const std::bad_alloc&) {
        DebugLog("Mesh refinement failed: out of memory\n");
        SetStatusText(QStringLiteral("Out of memory while refining the mesh"));
    }
    // The flag is cleared after success or failure, so the next request recolours the mesh.
    surface.coloursSet = false;
}

Wml::ColorRGBA CSurfaceManager::SelectionColour(float t)
{
    float w = 1.0f;
    if (t >= 0.0f) {
        // Inside the box, a peaks at 0.5 when t is 0.5 and is 0 for t ≤ 0 or t ≥ 1; then b =
        // 1−(2a)² and w = b³. For example, t=0.5 gives colour (1,1,0); t=0.25 gives w≈0.42, colour
        // ≈(0.79,1,0.21); t ≥ 1 or t < 0 gives (0.5,1,0.5).
        const float a = std::max(0.0f, 0.5f - std::fabs(t - 0.5f));
        const float b = std::max(0.0f, 1.0f - (2.0f * a) * (2.0f * a));
        w = b * b * b;
    }
    return Wml::ColorRGBA(1.0f - 0.5f * w, 1.0f, 0.5f * w, 1.0f);
}

void CSurfaceManager::Colour(TreeSurface& surface)
{
    // Without a source or a selection, every vertex gets t = −1, the plain colour.
    vrkbt::BlobTreeNode* node = m_selectedNode ? m_selectedNode() : nullptr;
    Wml::AxisAlignedBox3f box;
    if (node) node->FieldBounds(box);
    vrkimplicit::TriangleMesh& mesh = surface.mesh;
    const unsigned count = mesh.GetNumVertices();
    for (unsigned i = 0; i < count; ++i) {
        float t = -1.0f;
        if (node) {
            Wml::Vector3f p;
            mesh.GetVertex(i, p);
            // Only vertices inside the node's bounds are evaluated; outside them t stays −1.
            if (box.Contained(p)) t = node->Value(p.X(), p.Y(), p.Z());
        }
        mesh.SetColor(i, SelectionColour(t));
    }
    surface.coloursSet = true;
}

void CSurfaceManager::OnSelectionChanged(const Selection&) { ForgetColours(); }

void CSurfaceManager::OnSelectionPicked(const Selection&) { ForgetColours(); }

void CSurfaceManager::ForgetColours()
{
    for (auto& surface : m_surfaces) surface->coloursSet = false;
    // Only the colours go stale; the meshes stay, and listeners get the colour notification.
    NotifyColoursChanged();
}

void CSurfaceManager::SetSelectionColoring(bool on)
{
    // An unchanged value neither recolours nor notifies.
    if (on == m_selectionColoring) return;
    m_selectionColoring = on;
    for (auto& surface : m_surfaces) surface->coloursSet = false;
    NotifyColoursChanged();
}

void CSurfaceManager::Apply()
{
    // UpdateData(true) reads the dialog's fields. When it returns false, every setting stays as it
    // was.
    if (!m_dialog || !m_dialog->UpdateData(true)) return;
    const CPolygonizerControlDialog& d = *m_dialog;
    m_settings.controlGridResolution = d.m_controlGridResolution;
    // The count is taken only while grid control is on, so turning it off keeps the previous
    // count.
    if (d.m_controlGridResolution) m_settings.cellCount = d.m_cellCount;
    m_settings.edgeBisections = d.m_edgeBisections;
    m_settings.isoValue = d.m_isoValue;
    m_settings.alwaysQuickRefine = d.m_alwaysQuickRefine;
    m_settings.algorithm = d.m_algorithm;
    auto setBounded = [this](bool bounded) {
        for (auto& surface : m_surfaces) surface->bounded = bounded;
    };
    // Marching triangles, or any other value, is stored but leaves the extended flag and each
    // surface's mode as they were.
    switch (m_settings.algorithm) {
    case MarchingCubes:
        m_settings.extendedMarchingCubes = false;
        setBounded(false);
        break;
    case ExtendedMarchingCubes:
        m_settings.extendedMarchingCubes = true;
        setBounded(false);
        break;
    case BoundedMarchingCubes:
        m_settings.extendedMarchingCubes = false;
        setBounded(true);
        break;
    default:
        break;
    }
    // Every surface goes stale, so the new settings take effect at the next GetSurfaces.
    InvalidateAll();
}

void CSurfaceManager::ShowPolygonizerDialog()
{
    if (!m_dialog) return;
    CPolygonizerControlDialog& d = *m_dialog;
    d.m_algorithm = m_settings.algorithm;
    d.m_controlGridResolution = m_settings.controlGridResolution;
    d.m_cellCount = m_settings.cellCount;
    d.m_edgeBisections = m_settings.edgeBisections;
    d.m_isoValue = m_settings.isoValue;
    d.m_alwaysQuickRefine = m_settings.alwaysQuickRefine;
    d.ShowDialog();
}

void CSurfaceManager::RunRefinementDialog()
{
    if (!m_window) return;
    // The modal dialog is parented to the view that owns the hidden window. Cancel refines
    // nothing.
    CMeshRefinementOptionsDialog dialog(m_window->parentWidget());
    if (dialog.DoModal() != QDialog::Accepted) return;
    RefinementSteps steps;
    steps.rzn = dialog.m_rznSteps;
    steps.zn = dialog.m_znSteps;
    steps.rn = dialog.m_rnSteps;
    steps.r = dialog.m_rSteps;
    steps.z = dialog.m_zSteps;
    steps.n = dialog.m_nSteps;
    steps.subdivideOnce = dialog.m_subdivideOnce;
    Refine(steps);
}

bool CSurfaceManager::OnCommand(unsigned id)
{
    switch (id) {
    case ID_EDIT_FINER_MESH:
        // Finer Mesh multiplies the cell size by 0.9 and Coarser Mesh by 1.1. For example, 0.1
        // becomes 0.09 or 0.11.
        ScaleCellSizeDown(0.9f, true);
        return true;
    case ID_EDIT_COARSER_MESH:
        ScaleCellSizeUp(1.1f, true);
        return true;
    case ID_VIEW_POLYGONIZER_CONTROL:
        ShowPolygonizerDialog();
        return true;
    default:
        return false;
    }
}

bool CSurfaceManager::OnUpdateCommandUI(unsigned id, CommandUIState& state)
{
    switch (id) {
    case ID_EDIT_FINER_MESH:
    case ID_EDIT_COARSER_MESH:
        return true;
    case ID_VIEW_POLYGONIZER_CONTROL:
        // The command is enabled only once CreateHiddenWindow has made the window and its dialog.
        state.Enable(m_window != nullptr);
        return true;
    default:
        return false;
    }
}

void CSurfaceManager::NotifySurfaceChanged()
{
    // Copy: a listener may add or remove listeners while handling the notification.
    const std::vector<ISurfaceManagerListener*> listeners = m_listeners;
    for (ISurfaceManagerListener* l : listeners) l->OnSurfaceChanged();
}

void CSurfaceManager::NotifyColoursChanged()
{
    // The list is copied for the same reason as in NotifySurfaceChanged.
    const std::vector<ISurfaceManagerListener*> listeners = m_listeners;
    for (ISurfaceManagerListener* l : listeners) l->OnSurfaceColorsChanged();
}

}  // namespace dravvel
