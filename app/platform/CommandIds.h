// Command ids of the menus and toolbars. Every menu entry, toolbar button and accelerator
// carries one of these; command targets answer them (see CommandTarget.h). The framework's
// standard commands keep their usual numbers; the program's own sit in 32768 and up.
#pragma once

// Framework commands.
inline constexpr unsigned ID_FILE_NEW = 57600;
inline constexpr unsigned ID_FILE_OPEN = 57601;
inline constexpr unsigned ID_FILE_CLOSE = 57602;
inline constexpr unsigned ID_FILE_SAVE = 57603;
inline constexpr unsigned ID_FILE_SAVE_AS = 57604;
inline constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
inline constexpr unsigned ID_FILE_PRINT = 57607;
// Recent-file entry k (from 0) has the id ID_FILE_MRU_FILE1 + k, so 57617 is the second entry.
inline constexpr unsigned ID_FILE_MRU_FILE1 = 57616;  // four recent files: FILE1 .. FILE1 + 3
// Ids 57616 through 57633 are unused, so the count can reach 18 (57634 - 57616) before it meets
// ID_EDIT_COPY.
inline constexpr unsigned ID_FILE_MRU_COUNT = 4;
inline constexpr unsigned ID_EDIT_COPY = 57634;
inline constexpr unsigned ID_EDIT_CUT = 57635;
inline constexpr unsigned ID_EDIT_PASTE = 57637;
inline constexpr unsigned ID_EDIT_UNDO = 57643;
inline constexpr unsigned ID_EDIT_REDO = 57644;
inline constexpr unsigned ID_WINDOW_NEW = 57648;
inline constexpr unsigned ID_WINDOW_ARRANGE = 57649;
inline constexpr unsigned ID_WINDOW_CASCADE = 57650;
inline constexpr unsigned ID_WINDOW_TILE_HORZ = 57651;
inline constexpr unsigned ID_NEXT_PANE = 57680;
inline constexpr unsigned ID_PREV_PANE = 57681;
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_APP_EXIT = 57665;
inline constexpr unsigned ID_VIEW_TOOLBAR = 59392;
inline constexpr unsigned ID_VIEW_STATUS_BAR = 59393;

// File: scene files, mesh and texture export.
inline constexpr unsigned ID_FILE_EXPORT_SELECTION = 33040;
inline constexpr unsigned ID_EXPORT_MESH_OBJ = 33041;
inline constexpr unsigned ID_EXPORT_MESH_MESHLITE = 33042;
inline constexpr unsigned ID_EXPORT_MESH_STL = 33080;  // binary STL
inline constexpr unsigned ID_EXPORT_MESH_PLY = 33081;  // binary little-endian PLY
// The texture exports sit in the 329xx range with the texture commands, apart from the mesh
// exports.
inline constexpr unsigned ID_EXPORT_TEXTURE_COMPOSITED = 32946;
inline constexpr unsigned ID_EXPORT_TEXTURE_PATCH = 32947;
inline constexpr unsigned ID_EXPORT_TEXTURE_RESAMPLED_PATCH = 32986;

// Edit.
inline constexpr unsigned ID_EDIT_CLEAR_SELECTION = 33043;
inline constexpr unsigned ID_EDIT_CLEAR_CUTTING_PLANE = 32922;
inline constexpr unsigned ID_EDIT_FLIP_X = 33044;
inline constexpr unsigned ID_EDIT_FLIP_Y = 33045;
inline constexpr unsigned ID_EDIT_FLIP_Z = 33046;
inline constexpr unsigned ID_EDIT_FINER_MESH = 32910;
inline constexpr unsigned ID_EDIT_COARSER_MESH = 32909;
inline constexpr unsigned ID_EDIT_REFINE_MESH = 33047;
inline constexpr unsigned ID_EDIT_QUICK_REFINE = 32939;
inline constexpr unsigned ID_EDIT_CYCLE_TOOL = 32914;
inline constexpr unsigned ID_EDIT_TOGGLE_CACHING = 32925;
inline constexpr unsigned ID_EDIT_CLEAR_STROKES = 32827;
inline constexpr unsigned ID_EDIT_POP_STROKE = 32875;

// Shapes (the BlobTree editor's "Add Primitive" menu uses the same ids).
inline constexpr unsigned ID_SHAPES_POINT = 32812;
inline constexpr unsigned ID_SHAPES_CAPPED_LINEAR_SWEEP = 32815;
inline constexpr unsigned ID_SHAPES_REVOLUTION = 32816;
inline constexpr unsigned ID_SHAPES_CYLINDER = 32887;
inline constexpr unsigned ID_SHAPES_BEZIER_CURVE = 32897;
inline constexpr unsigned ID_SHAPES_CUBIC_CURVE_SWEEP = 32895;
inline constexpr unsigned ID_SHAPES_QUADRATIC_CURVE_SWEEP = 33048;
inline constexpr unsigned ID_SHAPES_INTERPOLATING_LINEAR_SWEEP = 32899;   // developer
inline constexpr unsigned ID_SHAPES_PARAMETRIC_TO_IMPLICIT_SWEEP = 32900; // developer
inline constexpr unsigned ID_SHAPES_SUM_BLEND = 32820;
inline constexpr unsigned ID_SHAPES_RICCI_BLEND = 32876;
inline constexpr unsigned ID_SHAPES_MINMAX_UNION = 32821;
inline constexpr unsigned ID_SHAPES_MINMAX_DIFFERENCE = 32831;
inline constexpr unsigned ID_SHAPES_MINMAX_INTERSECTION = 32882;
inline constexpr unsigned ID_SHAPES_VESTREL_UNION = 32888;                // developer
inline constexpr unsigned ID_SHAPES_BARTHE_SHARP_UNION = 32890;
inline constexpr unsigned ID_SHAPES_BARTHE_SHARP_INTERSECTION = 32892;
inline constexpr unsigned ID_SHAPES_BARTHE_SHARP_DIFFERENCE = 33049;
inline constexpr unsigned ID_SHAPES_BARTHE_SMOOTH_DIFFERENCE = 33050;
// Live symmetry: "Mirror Selection X/Y/Z" wrap the selected shape (the root's children when
// nothing is selected) in a mirror node whose plane passes through the world origin (X: the YZ
// plane, Y: the XZ plane, Z: the XY plane); "Remove Mirror" puts a selected mirror node's
// children in its place; "Symmetric Sketching" (a check item) puts new sketched shapes under
// the root's mirror node.
inline constexpr unsigned ID_SHAPES_MIRROR_SELECTION_X = 33090;
inline constexpr unsigned ID_SHAPES_MIRROR_SELECTION_Y = 33091;
inline constexpr unsigned ID_SHAPES_MIRROR_SELECTION_Z = 33092;
inline constexpr unsigned ID_SHAPES_REMOVE_MIRROR = 33093;
// Its update handler must call SetCheck: CommandActions::Apply makes an action checkable only when
// hasCheck is set.
inline constexpr unsigned ID_SHAPES_SYMMETRIC_SKETCHING = 33094;
inline constexpr unsigned ID_SHAPES_VARIATIONAL_WARP = 32916;             // developer
inline constexpr unsigned ID_SHAPES_VARIATIONAL_DISPLACEMENT_MAP = 32919; // developer
inline constexpr unsigned ID_SHAPES_TEST_LINEAR_SWEEP_WARP = 33022;       // developer
// Seven consecutive ids, 33051 through 33057.
inline constexpr unsigned ID_SHAPES_MEDUSA_NECK = 33051;                  // "VRK Medusa": 33051 .. 33057
inline constexpr unsigned ID_SHAPES_MEDUSA_TAIL = 33052;
inline constexpr unsigned ID_SHAPES_MEDUSA_LEFT_HAND = 33053;
inline constexpr unsigned ID_SHAPES_MEDUSA_BODY = 33054;
inline constexpr unsigned ID_SHAPES_MEDUSA_BREAST = 33055;
inline constexpr unsigned ID_SHAPES_MEDUSA_CHEVEUX = 33056;
inline constexpr unsigned ID_SHAPES_MEDUSA_TETE = 33057;
// The contour ids continue the run at 33058 through 33060.
inline constexpr unsigned ID_SHAPES_PICK_CONTOUR_STACK = 33058;           // "Contour Stack"
inline constexpr unsigned ID_SHAPES_CONTOUR_VERTEBRA = 33059;
inline constexpr unsigned ID_SHAPES_CONTOUR_EG2005 = 33060;
// Also a command id, so the editor's context menu goes through the same routing as the main menus.
inline constexpr unsigned ID_SCENE_REMOVE = 32818;                        // BlobTree editor context menu

// Texture.
inline constexpr unsigned ID_TEXTURE_SETTINGS = 32907;
inline constexpr unsigned ID_TEXTURE_SHOW_PATCHES = 32949;
inline constexpr unsigned ID_TEXTURE_LOAD = 32951;  // the texture toolbar's open button
inline constexpr unsigned ID_TEXTURE_ENABLE_PATCH_MIGRATION = 32953;
inline constexpr unsigned ID_TEXTURE_SHOW_LAST_MESH_PARAM = 32955;
inline constexpr unsigned ID_TEXTURE_GENERATE_LAPPED = 32971;
inline constexpr unsigned ID_TEXTURE_REMOVE_LAST_LAPPED = 32972;
inline constexpr unsigned ID_TEXTURE_USE_BAKED_POSITIONS = 32973;
inline constexpr unsigned ID_TEXTURE_REPAIR_WRAPPED_DECALS = 32974;
inline constexpr unsigned ID_TEXTURE_DETECT_WRAPPED_DECALS = 32976;
inline constexpr unsigned ID_TEXTURE_MODULATE_VISIBILITY = 32985;
inline constexpr unsigned ID_TEXTURE_REFRESH_IMAGES = 32989;
// Up, down, top and bottom are consecutive: 32990 through 32993.
inline constexpr unsigned ID_TEXTURE_MOVE_SELECTION_UP = 32990;
inline constexpr unsigned ID_TEXTURE_MOVE_SELECTION_DOWN = 32991;
inline constexpr unsigned ID_TEXTURE_MOVE_SELECTION_TO_TOP = 32992;
inline constexpr unsigned ID_TEXTURE_MOVE_SELECTION_TO_BOTTOM = 32993;
inline constexpr unsigned ID_TEXTURE_SET_HYBRID_THRESHOLD = 32994;
inline constexpr unsigned ID_TEXTURE_FLIP_X = 33007;
inline constexpr unsigned ID_TEXTURE_FLIP_Y = 33008;
inline constexpr unsigned ID_TEXTURE_SET_ALL_TO_CURRENT = 33009;
inline constexpr unsigned ID_TEXTURE_BAKE_PATCHES = 33014;
inline constexpr unsigned ID_TEXTURE_COLOR_DECALS = 33023;

// View.
inline constexpr unsigned ID_VIEW_PERSPECTIVE_CAMERA = 32921;
// The six axis views and the three-quarter view are consecutive: 32928 through 32934.
inline constexpr unsigned ID_VIEW_LEFT = 32928;
inline constexpr unsigned ID_VIEW_RIGHT = 32929;
inline constexpr unsigned ID_VIEW_TOP = 32930;
inline constexpr unsigned ID_VIEW_BOTTOM = 32931;
inline constexpr unsigned ID_VIEW_FRONT = 32932;
inline constexpr unsigned ID_VIEW_BACK = 32933;
inline constexpr unsigned ID_VIEW_THREE_QUARTER = 32934;
inline constexpr unsigned ID_VIEW_NPR_MODE = 33025;
inline constexpr unsigned ID_VIEW_LIGHTING_CONTROL = 32854;
inline constexpr unsigned ID_VIEW_POINT_SET_CONTROL = 32853;
inline constexpr unsigned ID_VIEW_SURFACE_ANALYSIS_OPTIONS = 32906;
// Show and toggle entries like this one show a check mark only if their handler calls SetCheck.
inline constexpr unsigned ID_VIEW_SHOW_MESH = 32849;
inline constexpr unsigned ID_VIEW_SHOW_GRADIENTS = 32823;
inline constexpr unsigned ID_VIEW_WIREFRAME = 32833;
inline constexpr unsigned ID_VIEW_SHOW_SELECTION_SURFACE = 32924;
inline constexpr unsigned ID_VIEW_SHOW_SILHOUETTE = 32848;
inline constexpr unsigned ID_VIEW_SHOW_CSG_EDGES = 32881;
inline constexpr unsigned ID_VIEW_CACHING_CONTROL = 33061;
inline constexpr unsigned ID_VIEW_POLYGONIZER_CONTROL = 33062;
inline constexpr unsigned ID_VIEW_SHOW_HUD = 32963;
inline constexpr unsigned ID_VIEW_ENABLE_SKETCHING = 33063;

// Window.
inline constexpr unsigned ID_WINDOW_FIELD_IMAGE = 33064;
inline constexpr unsigned ID_WINDOW_RAYTRACE = 33065;
inline constexpr unsigned ID_WINDOW_BLOBTREE_EDITOR = 33066;

// Statistics.
inline constexpr unsigned ID_STATISTICS_FIELD_VALUE_ERROR = 33067;
inline constexpr unsigned ID_STATISTICS_CACHE_MEMORY = 33068;
inline constexpr unsigned ID_STATISTICS_CACHE_EVALUATION = 33069;

// Animation.
inline constexpr unsigned ID_ANIMATION_PLAY = 33070;
inline constexpr unsigned ID_ANIMATION_STOP = 33071;
inline constexpr unsigned ID_ANIMATION_REWIND = 33072;
inline constexpr unsigned ID_ANIMATION_PLAY_ONE_FRAME = 33073;
inline constexpr unsigned ID_ANIMATION_SAVE_FRAMES = 33074;
inline constexpr unsigned ID_ANIMATION_SET_LENGTH = 33075;
inline constexpr unsigned ID_ANIMATION_RESET = 33076;
inline constexpr unsigned ID_ANIMATION_SET_CURRENT_FRAME = 33077;
inline constexpr unsigned ID_ANIMATION_SET_KEYFRAME = 33078;
inline constexpr unsigned ID_ANIMATION_CLEAR_KEYFRAME = 33079;

// Field-image window (its own menu).
inline constexpr unsigned ID_FIELDIMAGE_STRETCH_TO_FIT = 32779;
inline constexpr unsigned ID_FIELDIMAGE_SAVE_IMAGE = 32780;
inline constexpr unsigned ID_FIELDIMAGE_SHOW_ISOSURFACE = 32782;
// The numbers do not follow size order (768 is 32793, after 1024; 2048 stands apart), so sizes
// must be matched id by id, not by offset from ID_FIELDIMAGE_SIZE_128.
inline constexpr unsigned ID_FIELDIMAGE_SIZE_128 = 32788;
inline constexpr unsigned ID_FIELDIMAGE_SIZE_256 = 32789;
inline constexpr unsigned ID_FIELDIMAGE_SIZE_512 = 32790;
inline constexpr unsigned ID_FIELDIMAGE_SIZE_1024 = 32791;
inline constexpr unsigned ID_FIELDIMAGE_SIZE_768 = 32793;
inline constexpr unsigned ID_FIELDIMAGE_SIZE_2048 = 32878;
// The three plane ids are consecutive: 32798 through 32800.
inline constexpr unsigned ID_FIELDIMAGE_PLANE_XY = 32798;
inline constexpr unsigned ID_FIELDIMAGE_PLANE_XZ = 32799;
inline constexpr unsigned ID_FIELDIMAGE_PLANE_YZ = 32800;
inline constexpr unsigned ID_FIELDIMAGE_APPLY_SIN_FILTER = 32802;
inline constexpr unsigned ID_FIELDIMAGE_SAVE_VALUE_FIELD = 32804;
inline constexpr unsigned ID_FIELDIMAGE_TYPE_VALUE = 33029;
inline constexpr unsigned ID_FIELDIMAGE_TYPE_GRADIENT = 33030;
inline constexpr unsigned ID_FIELDIMAGE_TYPE_NORMALIZATION_ERROR = 33031;
inline constexpr unsigned ID_FIELDIMAGE_NORMALIZE_VALUES = 33033;
