/*
 * Holds the application's menu and toolbar layouts as static tables built once on first use, and
 * derives readable command names from them. A menu is a tree of MenuEntry values: a leaf carries a
 * command id and its text, while an entry with id 0 and child entries is a submenu. CommandLabel
 * walks both menus to map each id to its cleaned text, and ToolTipFor prefers its own tooltip
 * table but falls back to that label. Toolbars are flat lists of command ids in display order.
 */
#include "shell/MenuResources.h"

#include <map>

#include "platform/CommandIds.h"

namespace dravvel {
namespace {

using E = MenuEntry;
// A value-initialised entry with no children, shared by every separator position in both menus;
// CollectLabels gives it no label whenever its id or text is zero.
const E kSeparator{};

// The smaller menu, with three top-level menus (File, View, Help). Text follows the usual menu
// conventions: '&' precedes the mnemonic letter, and text after a tab is the shortcut shown at the
// right.
std::vector<MenuEntry> BuildMenu128()
{
    // Leaves are written E{id, text}; a submenu is E{0, text, {children}}, with its children in
    // display order.
    return {
        E{0, "&File", {
            E{ID_FILE_NEW, "&New\tCtrl+N"},
            E{ID_FILE_OPEN, "&Open...\tCtrl+O"},
            kSeparator,
            E{ID_FILE_PRINT_SETUP, "P&rint Setup..."},
            kSeparator,
            E{ID_FILE_MRU_FILE1, "Recent File"},
            kSeparator,
            E{ID_FILE_CLOSE, "&Close"},
            E{ID_APP_EXIT, "E&xit"},
        }},
        E{0, "&View", {
            E{ID_VIEW_TOOLBAR, "&Toolbar"},
            E{ID_VIEW_STATUS_BAR, "&Status Bar"},
        }},
        E{0, "&Help", {
            E{ID_APP_ABOUT, "&About Dravvel..."},
        }},
    };
}

// The full menu bar with nine top-level menus, several holding submenus. Some ids also appear in
// the smaller menu; for those, CommandLabel takes this menu's text because this menu is collected
// first.
std::vector<MenuEntry> BuildMenu129()
{
    // "Flip X" and "Flip Y" appear both under Edit > Flip and under Texture with different ids, so
    // those labels coincide although the commands differ.
    return {
        E{0, "&File", {
            E{ID_FILE_OPEN, "&Open...\tCtrl+O"},
            E{ID_FILE_SAVE, "&Save\tCtrl+S"},
            E{ID_FILE_SAVE_AS, "Save &As..."},
            E{ID_FILE_EXPORT_SELECTION, "Export Selection"},
            kSeparator,
            E{0, "Export Mesh", {
                E{ID_EXPORT_MESH_OBJ, "OBJ Format"},
                E{ID_EXPORT_MESH_MESHLITE, "MeshLite Format"},
                E{ID_EXPORT_MESH_STL, "STL Format"},
                E{ID_EXPORT_MESH_PLY, "PLY Format"},
            }},
            E{0, "Export Texture", {
                E{ID_EXPORT_TEXTURE_COMPOSITED, "Composited Texture"},
                E{ID_EXPORT_TEXTURE_PATCH, "Export Patch"},
                E{ID_EXPORT_TEXTURE_RESAMPLED_PATCH, "Export Resampled Patch"},
            }},
            kSeparator,
            E{ID_FILE_MRU_FILE1, "Recent File"},
            kSeparator,
            E{ID_APP_EXIT, "E&xit"},
        }},
        E{0, "&Edit", {
            E{ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
            E{ID_EDIT_REDO, "&Redo\tCtrl+Shift+Z"},
            kSeparator,
            E{ID_EDIT_CUT, "Cu&t\tCtrl+X"},
            E{ID_EDIT_COPY, "&Copy\tCtrl+C"},
            E{ID_EDIT_PASTE, "&Paste\tCtrl+V"},
            kSeparator,
            E{ID_EDIT_CLEAR_SELECTION, "Clear Selection"},
            E{ID_EDIT_CLEAR_CUTTING_PLANE, "Clear Cutting Plane"},
            E{0, "Flip", {
                E{ID_EDIT_FLIP_X, "Flip X"},
                E{ID_EDIT_FLIP_Y, "Flip Y"},
                E{ID_EDIT_FLIP_Z, "Flip Z"},
            }},
            kSeparator,
            E{ID_EDIT_FINER_MESH, "Finer Mesh"},
            E{ID_EDIT_COARSER_MESH, "Coarser Mesh"},
            E{ID_EDIT_REFINE_MESH, "Refine Mesh"},
            E{ID_EDIT_QUICK_REFINE, "Quick Refine"},
            kSeparator,
            E{ID_EDIT_CYCLE_TOOL, "Cycle Tool"},
            E{ID_EDIT_TOGGLE_CACHING, "Toggle Caching"},
            kSeparator,
            E{ID_EDIT_CLEAR_STROKES, "Clear Strokes"},
            E{ID_EDIT_POP_STROKE, "Pop Stroke"},
        }},
        E{0, "Shapes", {
            E{ID_SHAPES_POINT, "Point"},
            E{ID_SHAPES_CYLINDER, "Cylinder"},
            E{ID_SHAPES_CAPPED_LINEAR_SWEEP, "Capped Linear Sweep"},
            E{ID_SHAPES_REVOLUTION, "Revolution"},
            E{ID_SHAPES_BEZIER_CURVE, "Bezier Curve"},
            E{ID_SHAPES_CUBIC_CURVE_SWEEP, "Cubic Curve Sweep"},
            E{ID_SHAPES_QUADRATIC_CURVE_SWEEP, "Quadratic Curve Sweep"},
            E{ID_SHAPES_INTERPOLATING_LINEAR_SWEEP, "Interpolating Linear Sweep"},
            E{ID_SHAPES_PARAMETRIC_TO_IMPLICIT_SWEEP, "Parametric To Implicit Sweep"},
            kSeparator,
            E{ID_SHAPES_SUM_BLEND, "Sum Blend"},
            E{ID_SHAPES_RICCI_BLEND, "Ricci Blend"},
            E{ID_SHAPES_MINMAX_UNION, "Min Max CSG Union"},
            E{ID_SHAPES_MINMAX_INTERSECTION, "Min Max CSG Intersection"},
            E{ID_SHAPES_MINMAX_DIFFERENCE, "Min Max CSG Difference"},
            E{ID_SHAPES_VESTREL_UNION, "Vestrel Union"},
            E{ID_SHAPES_BARTHE_SHARP_UNION, "Barthe Sharp Union"},
            E{ID_SHAPES_BARTHE_SHARP_INTERSECTION, "Barthe Sharp Intersection"},
            E{ID_SHAPES_BARTHE_SHARP_DIFFERENCE, "Barthe Sharp Difference"},
            E{ID_SHAPES_BARTHE_SMOOTH_DIFFERENCE, "Barthe Smooth Difference"},
            kSeparator,
            E{ID_SHAPES_MIRROR_SELECTION_X, "Mirror Selection X"},
            E{ID_SHAPES_MIRROR_SELECTION_Y, "Mirror Selection Y"},
            E{ID_SHAPES_MIRROR_SELECTION_Z, "Mirror Selection Z"},
            E{ID_SHAPES_REMOVE_MIRROR, "Remove Mirror"},
            E{ID_SHAPES_SYMMETRIC_SKETCHING, "Symmetric Sketching"},
            kSeparator,
            E{ID_SHAPES_VARIATIONAL_WARP, "Variational Warp"},
            E{ID_SHAPES_VARIATIONAL_DISPLACEMENT_MAP, "Variational Displacement Map"},
            E{ID_SHAPES_TEST_LINEAR_SWEEP_WARP, "Test Linear Sweep Warp"},
            E{0, "VRK Medusa", {
                E{ID_SHAPES_MEDUSA_NECK, "Medusa Neck"},
                E{ID_SHAPES_MEDUSA_TAIL, "Medusa Tail"},
                E{ID_SHAPES_MEDUSA_LEFT_HAND, "Medusa Left Hand"},
                E{ID_SHAPES_MEDUSA_BODY, "Medusa Body"},
                E{ID_SHAPES_MEDUSA_BREAST, "Medusa Breast"},
                E{ID_SHAPES_MEDUSA_CHEVEUX, "Medusa Cheveux"},
                E{ID_SHAPES_MEDUSA_TETE, "Medusa Tete"},
            }},
            E{0, "Contour Stack", {
                E{ID_SHAPES_PICK_CONTOUR_STACK, "Pick Contour Stack"},
                E{ID_SHAPES_CONTOUR_VERTEBRA, "Vertebra"},
                E{ID_SHAPES_CONTOUR_EG2005, "EG 2005"},
            }},
        }},
        E{0, "Texture", {
            E{ID_TEXTURE_SETTINGS, "Texture Settings"},
            kSeparator,
            E{ID_TEXTURE_SHOW_PATCHES, "Show Texture Patches"},
            E{ID_TEXTURE_SHOW_LAST_MESH_PARAM, "Show Last Mesh Param"},
            E{ID_TEXTURE_COLOR_DECALS, "Color Decals"},
            E{ID_TEXTURE_MODULATE_VISIBILITY, "Modulate Visibility with Light"},
            kSeparator,
            E{ID_TEXTURE_REFRESH_IMAGES, "Refresh Texture Images"},
            E{ID_TEXTURE_SET_ALL_TO_CURRENT, "Set All To Current"},
            kSeparator,
            E{ID_TEXTURE_MOVE_SELECTION_UP, "Move Selection Up"},
            E{ID_TEXTURE_MOVE_SELECTION_DOWN, "Move Selection Down"},
            E{ID_TEXTURE_MOVE_SELECTION_TO_TOP, "Move Selection To Top"},
            E{ID_TEXTURE_MOVE_SELECTION_TO_BOTTOM, "Move Selection To Bottom"},
            E{ID_TEXTURE_FLIP_X, "Flip X"},
            E{ID_TEXTURE_FLIP_Y, "Flip Y"},
            kSeparator,
            E{ID_TEXTURE_GENERATE_LAPPED, "Generate Lapped Texture"},
            E{ID_TEXTURE_REMOVE_LAST_LAPPED, "Remove Last Lapped Texture"},
            kSeparator,
            E{ID_TEXTURE_DETECT_WRAPPED_DECALS, "Detect Wrapped Decals"},
            E{ID_TEXTURE_REPAIR_WRAPPED_DECALS, "Repair Wrapped Decals"},
            E{ID_TEXTURE_SET_HYBRID_THRESHOLD, "Set Hybrid Threshold"},
            kSeparator,
            E{ID_TEXTURE_ENABLE_PATCH_MIGRATION, "Enable Patch Migration"},
            E{ID_TEXTURE_BAKE_PATCHES, "Bake Patches"},
            E{ID_TEXTURE_USE_BAKED_POSITIONS, "Use Baked  Positions"},
        }},
        E{0, "&View", {
            E{ID_VIEW_TOOLBAR, "&Toolbar"},
            E{ID_VIEW_STATUS_BAR, "&Status Bar"},
            kSeparator,
            E{ID_VIEW_PERSPECTIVE_CAMERA, "Perspective Camera"},
            E{0, "View Directions", {
                E{ID_VIEW_LEFT, "Left"},
                E{ID_VIEW_RIGHT, "Right"},
                E{ID_VIEW_TOP, "Top"},
                E{ID_VIEW_BOTTOM, "Bottom"},
                E{ID_VIEW_FRONT, "Front"},
                E{ID_VIEW_BACK, "Back"},
                E{ID_VIEW_THREE_QUARTER, "ThreeQuarter"},
            }},
            kSeparator,
            E{ID_VIEW_NPR_MODE, "NPR Mode"},
            E{ID_VIEW_LIGHTING_CONTROL, "Lighting Control"},
            E{ID_VIEW_POINT_SET_CONTROL, "Point Set Control"},
            E{ID_VIEW_SURFACE_ANALYSIS_OPTIONS, "Surface Analysis Options"},
            kSeparator,
            E{ID_VIEW_SHOW_MESH, "Show Mesh"},
            E{ID_VIEW_SHOW_GRADIENTS, "Show Gradients"},
            E{ID_VIEW_WIREFRAME, "Wireframe"},
            E{ID_VIEW_SHOW_SELECTION_SURFACE, "Show Selection Surface"},
            E{ID_VIEW_SHOW_SILHOUETTE, "Show Silhouette"},
            E{ID_VIEW_SHOW_CSG_EDGES, "Show CSG Edges"},
            kSeparator,
            E{ID_VIEW_CACHING_CONTROL, "Caching Control"},
            E{ID_VIEW_POLYGONIZER_CONTROL, "Polygonizer Control"},
            kSeparator,
            E{ID_VIEW_SHOW_HUD, "Show HUD"},
            E{ID_VIEW_ENABLE_SKETCHING, "Enable Sketching"},
        }},
        E{0, "&Window", {
            E{ID_WINDOW_NEW, "&New Window"},
            E{ID_WINDOW_CASCADE, "&Cascade"},
            E{ID_WINDOW_TILE_HORZ, "&Tile"},
            E{ID_WINDOW_ARRANGE, "&Arrange Icons"},
            kSeparator,
            E{ID_WINDOW_FIELD_IMAGE, "Field Image"},
            E{ID_WINDOW_RAYTRACE, "RayTrace"},
            E{ID_WINDOW_BLOBTREE_EDITOR, "BlobTree Editor"},
        }},
        E{0, "Statistics", {
            E{ID_STATISTICS_FIELD_VALUE_ERROR, "Field Value Approximation Error"},
            E{ID_STATISTICS_CACHE_MEMORY, "Cache Memory Usage"},
            E{ID_STATISTICS_CACHE_EVALUATION, "Cache Evaluation"},
        }},
        E{0, "Animation", {
            E{ID_ANIMATION_PLAY, "Play"},
            E{ID_ANIMATION_STOP, "Stop"},
            E{ID_ANIMATION_REWIND, "Rewind"},
            E{ID_ANIMATION_PLAY_ONE_FRAME, "Play One Frame"},
            E{ID_ANIMATION_SAVE_FRAMES, "Save Frames"},
            kSeparator,
            E{ID_ANIMATION_SET_LENGTH, "Set Length"},
            E{ID_ANIMATION_RESET, "Reset Animation"},
            E{ID_ANIMATION_SET_CURRENT_FRAME, "Set Current Frame"},
            E{ID_ANIMATION_SET_KEYFRAME, "Set Keyframe"},
            E{ID_ANIMATION_CLEAR_KEYFRAME, "Clear Keyframe"},
        }},
        E{0, "&Help", {
            E{ID_APP_ABOUT, "&About Kelmora..."},
        }},
    };
}

// Fills labels depth-first with the cleaned text of every leaf entry. An entry with children is
// only descended into and never labelled itself, and an id already present keeps its first label,
// so the earlier-collected menu and earlier positions win.
void CollectLabels(const std::vector<MenuEntry>& entries, std::map<unsigned, QString>& labels)
{
    for (const MenuEntry& e : entries) {
        if (!e.entries.empty()) CollectLabels(e.entries, labels);
        else if (e.id && e.text && !labels.count(e.id)) {
            QString label = QString::fromUtf8(e.text);
            // Worked example: "&Open...\tCtrl+O" is cut at the tab to "&Open...", loses the
            // ampersand to become "Open...", and has its three trailing dots chopped, giving
            // "Open". Text without a tab is kept whole because indexOf returns -1.
            label = label.left(label.indexOf('\t') < 0 ? label.size() : label.indexOf('\t'));
            // Every ampersand is removed, not only the first.
            label.remove('&');
            // Only one trailing run of three dots is removed; "Save &As..." ends as "Save As".
            if (label.endsWith("...")) label.chop(3);
            labels.emplace(e.id, label);
        }
    }
}

}  // namespace

// Built on the first call and kept for the life of the program; the C++ rules for function-local
// statics run that construction once even with concurrent callers, and the returned reference
// stays valid afterwards.
const std::vector<MenuEntry>& FrameMenu128()
{
    static const std::vector<MenuEntry> menu = BuildMenu128();
    return menu;
}

// Built once in the same way as the frame menu; CommandLabel reads this tree before the frame
// menu.
const std::vector<MenuEntry>& DocumentMenu129()
{
    static const std::vector<MenuEntry> menu = BuildMenu129();
    return menu;
}

// Command ids in left-to-right order; each 0 stands between two groups of ids, and CommandLabel
// never holds a label for 0.
const std::vector<unsigned>& MainToolbar128()
{
    static const std::vector<unsigned> bar = {
        ID_FILE_OPEN, ID_FILE_SAVE, 0,
        ID_VIEW_SHOW_GRADIENTS, ID_VIEW_WIREFRAME, ID_VIEW_SHOW_MESH, ID_VIEW_SHOW_SELECTION_SURFACE,
        ID_VIEW_SHOW_SILHOUETTE, 0,
        ID_EDIT_FINER_MESH, ID_EDIT_COARSER_MESH, ID_EDIT_CYCLE_TOOL, ID_EDIT_CLEAR_CUTTING_PLANE,
        ID_EDIT_TOGGLE_CACHING, 0,
        ID_VIEW_PERSPECTIVE_CAMERA, 0,
        ID_EDIT_QUICK_REFINE,
    };
    return bar;
}

// Has no zero entries, so there are no group breaks; it mixes the animation commands with two
// texture commands.
const std::vector<unsigned>& AnimationToolbar150()
{
    static const std::vector<unsigned> bar = {
        ID_ANIMATION_REWIND, ID_ANIMATION_PLAY, ID_ANIMATION_STOP, ID_ANIMATION_SET_CURRENT_FRAME,
        ID_ANIMATION_SET_KEYFRAME, ID_TEXTURE_BAKE_PATCHES, ID_TEXTURE_SHOW_PATCHES,
    };
    return bar;
}

// The texture layer ordering commands followed by the image refresh, with no group breaks.
const std::vector<unsigned>& TextureLayerToolbar152()
{
    static const std::vector<unsigned> bar = {
        ID_TEXTURE_MOVE_SELECTION_TO_TOP, ID_TEXTURE_MOVE_SELECTION_UP, ID_TEXTURE_MOVE_SELECTION_DOWN,
        ID_TEXTURE_MOVE_SELECTION_TO_BOTTOM, ID_TEXTURE_REFRESH_IMAGES,
    };
    return bar;
}

QString CommandLabel(unsigned id)
{
    // The id-to-label map is built once, on the first call, from both menus with the document menu
    // first; an id found in neither yields an empty QString. For ID_APP_ABOUT, which both menus
    // hold with different text, the document menu's text is returned.
    static const std::map<unsigned, QString> labels = [] {
        std::map<unsigned, QString> all;
        CollectLabels(DocumentMenu129(), all);
        CollectLabels(FrameMenu128(), all);
        return all;
    }();
    auto it = labels.find(id);
    return it == labels.end() ? QString() : it->second;
}

QString ToolTipFor(unsigned id)
{
    // Tooltip texts keyed partly by named ids and partly by bare numbers; they are returned
    // exactly as written, without the ampersand, tab and dots cleanup that CommandLabel applies.
    static const std::map<unsigned, QString> strings = {
        {ID_FILE_OPEN, "Open"},
        {ID_FILE_SAVE, "Save"},
        {32823, "Show Gradients /  Normals"},
        {32833, "Show Wireframe"},
        {32848, "Toggle Silhouette Rendering"},
        {32849, "Show Surface"},
        {32875, "Undo "},
        {32881, "Toggle CSG Edges"},
        {32909, "Decrease Mesh Resolution"},
        {32910, "Increase Mesh Resolution"},
        {32914, "Cycle Tool"},
        {32921, "Toggle Perspective Camera"},
        {32922, "Toggle Cutting Plane"},
        {32924, "Toggle Selected Shape Rendering"},
        {32925, "Toggle Caching"},
        {32928, "Left View"},
        {32930, "Top View"},
        {32932, "Front View"},
        {32939, "Quickly Refine the Mesh"},
        {32963, "Toggle Sketching HUD"},
    };
    auto it = strings.find(id);
    // An id missing here falls back to its menu label, so menu commands without an entry still get
    // a tooltip, and an id in neither place gets an empty string.
    return it == strings.end() ? CommandLabel(id) : it->second;
}

}  // namespace dravvel
