// The scene manager's commands: the "Shapes" menu, the selection and cutting-plane entries,
// "Remove", and the developer entries.
#include "scene/SceneCommands.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>

#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/OperatorSceneObjects.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"
#include "debuglog/DebugLog.h"
#include "platform/CommandIds.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "scene/CSceneManager.h"
#include "shell/ResourceRoot.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrkimplicit/GalinMedusaGenerator.h"
#include "vrkimplicit/Polygon2D.h"
#include "wml/PGMImage.h"

namespace dravvel {

using vrkui_bt::BlobTreeNodeSceneObject;
using vrkui_bt::TemplatePtr;
using Lock = std::lock_guard<boost::recursive_mutex>;

// Pairs of display name and pattern list separated by '|' and ended by '||'. The first pair lets
// the open dialog show both template kinds together. AskTemplate passes this string as its
// dialog's filter.
const char* const kTemplateFilter =
    "Any Field (*.bsvalue2d;*.poly2d)|*.bsvalue2d; *.poly2d|Discrete Fields (*.bsvalue2d)|*.bsvalue2d|"
    "Polygons (*.poly2d)|*.poly2d|All Files (*.*)|*.*||";

namespace {

// Same '|'-separated form. Both image questions use it: the several-file contour pick and the
// single-file displacement map.
const char* const kImageFilter = "PGM Images (*.pgm)|*.pgm|All Files (*.*)|*.*||";

// A square centred on the origin with side 2 * half: Square(1.0f) spans [-1, 1] on both axes and
// Square(0.2f) spans [-0.2, 0.2].
Wml::AxisAlignedBox2f Square(float half) { return Wml::AxisAlignedBox2f(-half, half, -half, half); }

// Every load or conversion failure in this file reports through this box, which has a single OK
// button.
void ShowError(const char* text) { ShowMessageBox(text, "Error!", MessageButtons::Ok, MessageIcon::Error); }

// A grey slice image as a 2D field over [-1, 1]: the image's brightness, rows flipped so that
// y grows upward. Null for an image too small to interpolate.
TemplatePtr FieldFromImage(const Wml::PGMImage& image)
{
    // Both sides must be at least 2 pixels. A 1-pixel-wide, 1-pixel-high or empty image gives
    // null, which CreateContourStack reports as "Error creating field".
    const unsigned w = image.GetWidth(), h = image.GetHeight();
    if (w < 2 || h < 2) return nullptr;
    auto field = std::make_shared<vrkimplicit::DiscreteScalarField2D>(w, h);
    for (unsigned j = 0; j < h; ++j)
        for (unsigned i = 0; i < w; ++i) field->SetValue(i, j, image.GetPixelFloat(i, h - 1 - j));
    // The field spans [-1, 1]^2 whatever the pixel size, so slices of different resolutions line
    // up when stacked into one sweep.
    field->SetFieldBounds(Square(1.0f));
    return field;
}

// The developer series of slice images: every ".pgm" of the folder, by name.
std::vector<std::string> SeriesFiles(const char* folder)
{
    // The folder is the resource root followed by "images/" and the given name, e.g.
    // "images/vertebra".
    const QDir dir(QString::fromStdString(GetResourceRoot() + "images/" + folder));
    std::vector<std::string> files;
    // Both extension cases are listed. Sorting by name fixes the slice order, and so each slice's
    // height in the sweep. A missing or empty folder gives an empty list, which CreateContourStack
    // reports as an error.
    for (const QString& name : dir.entryList({"*.pgm", "*.PGM"}, QDir::Files, QDir::Name))
        files.push_back(dir.filePath(name).toStdString());
    return files;
}

}  // namespace

// Several entries share a code (41, 17 and 7 each appear more than once), so only the id tells
// entries apart. OnCommand never reads the code of a Developer entry; it dispatches those by id.
const std::vector<ShapeCommand>& ShapeCommands()
{
    using R = ShapeRecipe;
    // A function-local static: the table is built on the first call and lives for the rest of the
    // program.
    static const std::vector<ShapeCommand> commands = {
        {ID_SHAPES_POINT, 1, R::Plain},
        {ID_SHAPES_CAPPED_LINEAR_SWEEP, 2, R::Template},
        {ID_SHAPES_REVOLUTION, 3, R::Template},
        {ID_SHAPES_CYLINDER, 4, R::Plain},
        {ID_SHAPES_BEZIER_CURVE, 6, R::Plain},
        {ID_SHAPES_CUBIC_CURVE_SWEEP, 41, R::CurveTemplate},
        {ID_SHAPES_QUADRATIC_CURVE_SWEEP, 42, R::CurveTemplate},
        {ID_SHAPES_INTERPOLATING_LINEAR_SWEEP, 7, R::Developer},
        {ID_SHAPES_PARAMETRIC_TO_IMPLICIT_SWEEP, 41, R::Developer},
        {ID_SHAPES_SUM_BLEND, 9, R::Plain},
        {ID_SHAPES_RICCI_BLEND, 13, R::Plain},
        {ID_SHAPES_MINMAX_UNION, 10, R::Plain},
        {ID_SHAPES_MINMAX_DIFFERENCE, 11, R::Plain},
        {ID_SHAPES_MINMAX_INTERSECTION, 12, R::Plain},
        {ID_SHAPES_VESTREL_UNION, 14, R::Plain},
        {ID_SHAPES_BARTHE_SHARP_UNION, 15, R::Plain},
        {ID_SHAPES_BARTHE_SHARP_INTERSECTION, 16, R::Plain},
        {ID_SHAPES_BARTHE_SHARP_DIFFERENCE, 44, R::Plain},
        {ID_SHAPES_BARTHE_SMOOTH_DIFFERENCE, 45, R::Plain},
        {ID_SHAPES_VARIATIONAL_WARP, 17, R::WarpPoints},
        {ID_SHAPES_VARIATIONAL_DISPLACEMENT_MAP, 17, R::Developer},
        {ID_SHAPES_TEST_LINEAR_SWEEP_WARP, 43, R::Plain},
        {ID_SHAPES_MEDUSA_NECK, 19, R::ReadyMade},
        {ID_SHAPES_MEDUSA_TAIL, 20, R::ReadyMade},
        {ID_SHAPES_MEDUSA_LEFT_HAND, 21, R::ReadyMade},
        {ID_SHAPES_MEDUSA_BODY, 22, R::ReadyMade},
        {ID_SHAPES_MEDUSA_BREAST, 23, R::ReadyMade},
        {ID_SHAPES_MEDUSA_CHEVEUX, 24, R::ReadyMade},
        {ID_SHAPES_MEDUSA_TETE, 25, R::ReadyMade},
        {ID_SHAPES_PICK_CONTOUR_STACK, 7, R::Developer},
        {ID_SHAPES_CONTOUR_VERTEBRA, 7, R::Developer},
        {ID_SHAPES_CONTOUR_EG2005, 7, R::Developer},
    };
    return commands;
}

// Linear search by id. The pointer returned points into the static table. Null for any id not in
// the table, and both command handlers then fall through to their own switch.
const ShapeCommand* FindShapeCommand(unsigned id)
{
    for (const ShapeCommand& command : ShapeCommands())
        if (command.id == id) return &command;
    return nullptr;
}

// `loaded` is assigned only on success. On Failed it keeps whatever it held before.
TemplateAnswer LoadTemplate(const QString& path, TemplatePtr& loaded)
{
    // The kind goes by the extension alone, in any case.
    if (QFileInfo(path).suffix().compare("poly2d", Qt::CaseInsensitive) == 0) {
        auto polygon = std::make_shared<vrkimplicit::Polygon2D>();
        if (!polygon->LoadFromFile(path.toStdString())) {
            ShowError("Error loading poly file");
            return TemplateAnswer::Failed;
        }
        loaded = polygon;
        return TemplateAnswer::Loaded;
    }
    auto grid = std::make_shared<vrkimplicit::DiscreteScalarField2D>();
    if (!grid->LoadFromFile(path.toStdString())) {
        ShowError("Error loading file!");
        return TemplateAnswer::Failed;
    }
    // Only discrete fields get their bounds reset to [-1, 1]; a polygon keeps its own.
    // CreateShapeFromTemplate later narrows either kind for curve sweeps.
    grid->SetFieldBounds(Square(1.0f));
    loaded = grid;
    return TemplateAnswer::Loaded;
}

TemplateAnswer AskTemplate(TemplatePtr& loaded)
{
    // A single existing file. The name box starts with both patterns, so both template kinds show
    // at first.
    FileDialogRequest request;
    request.mode = FileDialogMode::OpenOne;
    request.defaultExtension = "bsvalue2d";
    request.fileName = "*.bsvalue2d;*.poly2d";
    request.filter = kTemplateFilter;
    request.mustExist = true;
    const QString path = AskFileName(request);
    // An empty path means the user cancelled: no message, and Cancelled rather than Failed.
    // CreateInterpolatingSweep relies on this to tell "stop asking" from "try again".
    if (path.isEmpty()) return TemplateAnswer::Cancelled;
    return LoadTemplate(path, loaded);
}

// ---- the commands ----

bool CSceneManager::OnUpdateCommandUI(unsigned id, CommandUIState& state)
{
    // Every table entry is claimed here. Only ReadyMade entries depend on
    // GalinMedusaGenerator::HasModels(); all others are always enabled.
    if (const ShapeCommand* command = FindShapeCommand(id)) {
        state.Enable(command->recipe != ShapeRecipe::ReadyMade || vrkimplicit::GalinMedusaGenerator::HasModels());
        return true;
    }
    switch (id) {
    case ID_EDIT_CLEAR_SELECTION:
    case ID_EDIT_FLIP_X:
    case ID_EDIT_FLIP_Y:
    case ID_EDIT_FLIP_Z:
    case ID_EDIT_CLEAR_CUTTING_PLANE:
    case ID_SCENE_REMOVE:
    case ID_SHAPES_MIRROR_SELECTION_X:
    case ID_SHAPES_MIRROR_SELECTION_Y:
    case ID_SHAPES_MIRROR_SELECTION_Z:
    case ID_SHAPES_REMOVE_MIRROR: state.Enable(true); return true;
    // Only the check mark is set here, from the flag that OnCommand toggles.
    case ID_SHAPES_SYMMETRIC_SKETCHING: state.SetCheck(m_symmetricSketching); return true;
    case ID_EDIT_UNDO: state.Enable(CanUndo()); return true;
    case ID_EDIT_REDO: state.Enable(CanRedo()); return true;
    // False tells the caller that this manager does not handle the id.
    default: return false;
    }
}

bool CSceneManager::OnCommand(unsigned id)
{
    if (const ShapeCommand* command = FindShapeCommand(id)) {
        // Plain and ReadyMade both create the node straight from the code. Template and
        // CurveTemplate share CreateShapeFromTemplate, which tells curve sweeps apart by type
        // code, not by recipe.
        switch (command->recipe) {
        case ShapeRecipe::Plain:
        case ShapeRecipe::ReadyMade: CreateNode(command->code); break;
        case ShapeRecipe::Template:
        case ShapeRecipe::CurveTemplate: CreateShapeFromTemplate(command->code); break;
        case ShapeRecipe::WarpPoints:
            CreateNodeWith(command->code, nullptr, [](BlobTreeNodeSceneObject* object) {
                std::vector<Wml::Vector3f> points;
                // Three values per axis (-0.5, 0, 0.5) give 27 points. The same vector is passed
                // as source and target, so the new warp starts by mapping each point to itself.
                for (int i = -1; i <= 1; ++i)
                    for (int j = -1; j <= 1; ++j)
                        for (int k = -1; k <= 1; ++k) points.emplace_back(0.5f * i, 0.5f * j, 0.5f * k);
                // The setter's result becomes the setup callback's result and goes back to
                // CreateNodeWith.
                return static_cast<vrkui_bt::WarpPointsSceneObject*>(object)->SetWarpPoints(points, points);
            });
            break;
        // Developer entries share codes with other entries, so the id picks the recipe.
        case ShapeRecipe::Developer:
            if (id == ID_SHAPES_INTERPOLATING_LINEAR_SWEEP) CreateInterpolatingSweep();
            else if (id == ID_SHAPES_PARAMETRIC_TO_IMPLICIT_SWEEP) CreateParametricSweep();
            else if (id == ID_SHAPES_VARIATIONAL_DISPLACEMENT_MAP) CreateDisplacementMap();
            else if (id == ID_SHAPES_PICK_CONTOUR_STACK) {
                FileDialogRequest request;
                // Several files at once. Cancelling gives an empty list and nothing is created;
                // otherwise the dialog's order becomes the slice order.
                request.mode = FileDialogMode::OpenMany;
                request.defaultExtension = "pgm";
                request.filter = kImageFilter;
                std::vector<std::string> files;
                for (const QString& file : AskFileNames(request)) files.push_back(file.toStdString());
                if (!files.empty()) CreateContourStack(files);
            } else if (id == ID_SHAPES_CONTOUR_VERTEBRA) CreateContourStack(SeriesFiles("vertebra"));
            else if (id == ID_SHAPES_CONTOUR_EG2005) CreateContourStack(SeriesFiles("eg2005"));
            break;
        }
        return true;
    }
    switch (id) {
    case ID_EDIT_CLEAR_SELECTION: {
        // The tree's lock is held while the selection is cleared. It is a recursive mutex, so the
        // calls below may lock it again.
        Lock lock(m_tree->GetLock());
        m_objects.ClearSelection();
        UpdateTools(false);
        SendSelectionChanged();
        return true;
    }
    // Mirrors on purpose: the frames stay mirrored, and flipping twice restores them exactly.
    case ID_EDIT_FLIP_X: Flip(Wml::Matrix3f(-1, 0, 0, 0, 1, 0, 0, 0, 1)); return true;
    // Each flip matrix negates one axis and keeps the other two.
    case ID_EDIT_FLIP_Y: Flip(Wml::Matrix3f(1, 0, 0, 0, -1, 0, 0, 0, 1)); return true;
    case ID_EDIT_FLIP_Z: Flip(Wml::Matrix3f(1, 0, 0, 0, 1, 0, 0, 0, -1)); return true;
    case ID_EDIT_CLEAR_CUTTING_PLANE: ClearCuttingPlane(); return true;
    case ID_SCENE_REMOVE: RemoveSelected(); return true;
    // The axis index 0, 1 or 2 becomes the mirror plane's normal (x, y or z) through the origin.
    case ID_SHAPES_MIRROR_SELECTION_X: MirrorSelection(0); return true;
    case ID_SHAPES_MIRROR_SELECTION_Y: MirrorSelection(1); return true;
    case ID_SHAPES_MIRROR_SELECTION_Z: MirrorSelection(2); return true;
    case ID_SHAPES_REMOVE_MIRROR: RemoveMirror(); return true;
    // Only the flag changes here. SketchParent reads it when the next sketch is made, so shapes
    // already in the scene stay where they are.
    case ID_SHAPES_SYMMETRIC_SKETCHING: m_symmetricSketching = !m_symmetricSketching; return true;
    case ID_EDIT_UNDO:
        // A text field gets the first chance to undo. The scene's own undo runs only when
        // UndoInTextField(false) returns false; redo does the same with true.
        if (!UndoInTextField(false)) Undo();
        return true;
    case ID_EDIT_REDO:
        if (!UndoInTextField(true)) Redo();
        return true;
    default: return false;
    }
}

bool CSceneManager::CreateShapeFromTemplate(int type)
{
    TemplatePtr field;
    // Both a cancel and a failed load end the command without creating a node. A failed load has
    // already shown its message.
    if (AskTemplate(field) != TemplateAnswer::Loaded) return false;
    // The recipe is not passed in, so curve sweeps are recognised by type code. They get a
    // template narrowed to [-0.2, 0.2].
    const bool curve = type == vrkui_bt::SO_CubicCurveSweep || type == vrkui_bt::SO_QuadraticCurveSweep;
    if (curve) field->SetBounds(Square(0.2f));
    // The callback captures `field` by reference, which works only because CreateNodeWith runs it
    // before this method returns.
    return CreateNodeWith(type, nullptr, [&](BlobTreeNodeSceneObject* object) {
        // Three object kinds take a template. Any other type code makes the setup return false.
        if (auto* sweep = dynamic_cast<vrkui_bt::CappedLinearSweepSceneObject*>(object)) sweep->SetSweepTemplate(field);
        else if (auto* revolution = dynamic_cast<vrkui_bt::RevolutionSceneObject*>(object)) revolution->SetProfile(field);
        else if (auto* curveSweep = dynamic_cast<vrkui_bt::CurveSweepSceneObject*>(object)) curveSweep->SetSweepTemplate(field);
        else return false;
        return true;
    }) != nullptr;
}

// Slices spaced evenly from 0 to 1; fewer than two make no sweep.
static BlobTreeNodeSceneObject* BuildInterpolatingSweep(const std::vector<TemplatePtr>& slices,
                                                        const std::function<BlobTreeNodeSceneObject*(
                                                            const std::function<bool(BlobTreeNodeSceneObject*)>&)>& create)
{
    // The guard also keeps the division below from being by zero.
    if (slices.size() < 2) {
        DebugLog("An interpolating sweep needs two slices or more; %d given\n", int(slices.size()));
        return nullptr;
    }
    // `create` makes the node and runs the setup lambda on it. The result is null when the slices
    // are too few or when `create` fails.
    return create([&](BlobTreeNodeSceneObject* object) {
        auto* sweep = static_cast<vrkui_bt::InterpolatingLinearSweepSceneObject*>(object);
        for (size_t i = 0; i < slices.size(); ++i)
            if (sweep->AddSlice(slices[i], float(i) / float(slices.size() - 1)) < 0) return false;
        // Handles are made only after every slice has been added.
        sweep->CreateSliceHandles();
        return true;
    });
}

bool CSceneManager::CreateInterpolatingSweep()
{
    std::vector<TemplatePtr> slices;
    // The loop ends only on a cancel. A failed load was already reported and is skipped, so the
    // user can pick another file. Fewer than two loaded slices fail in BuildInterpolatingSweep.
    for (;;) {
        TemplatePtr field;
        const TemplateAnswer answer = AskTemplate(field);
        if (answer == TemplateAnswer::Cancelled) break;
        if (answer == TemplateAnswer::Loaded) slices.push_back(field);
    }
    return BuildInterpolatingSweep(slices, [&](const auto& setUp) {
        return CreateNodeWith(vrkui_bt::SO_InterpolatingLinearSweep, nullptr, setUp);
    }) != nullptr;
}

// A curve sweep whose control points lie on a small circle (radius 0.15), swept with a small
// round template (radius 0.03).
bool CSceneManager::CreateParametricSweep()
{
    std::vector<Wml::Vector2f> ring;
    // 32 vertices on a circle of radius 0.03 about the template's origin.
    for (int i = 0; i < 32; ++i) {
        const float a = Wml::Math<float>::TWO_PI * float(i) / 32.0f;
        ring.emplace_back(0.03f * std::cos(a), 0.03f * std::sin(a));
    }
    TemplatePtr field = std::make_shared<vrkimplicit::Polygon2D>(ring);
    // These are the same [-0.2, 0.2] bounds that CreateShapeFromTemplate gives curve templates.
    field->SetBounds(Square(0.2f));
    return CreateNodeWith(vrkui_bt::SO_CubicCurveSweep, nullptr, [&](BlobTreeNodeSceneObject* object) {
        auto* sweep = static_cast<vrkui_bt::CurveSweepSceneObject*>(object);
        // Control points are laid out in the node frame's XY plane at z = 0 and then converted to
        // world space.
        const Wml::Frame3f frame = sweep->GetFrame();
        const unsigned count = sweep->GetSweep()->GetNumControlPoints();
        for (unsigned i = 0; i < count; ++i) {
            // Angles run from 0 to 1.5 pi, three quarters of a circle. With 4 control points they
            // are 0, 0.5 pi, pi and 1.5 pi. The std::max keeps the divisor at 1 when there is only
            // one control point.
            const float a = 1.5f * Wml::Math<float>::PI * float(i) / float(std::max(1u, count - 1));
            sweep->SetControlPointWorld(i, frame.ToWorld(Wml::Vector3f(0.15f * std::cos(a), 0.15f * std::sin(a), 0.0f)));
        }
        sweep->SetSweepTemplate(field);
        return true;
    }) != nullptr;
}

// A warp whose points lift a 5 x 5 grid over [-1, 1]^2 by a quarter of the image's brightness.
bool CSceneManager::CreateDisplacementMap()
{
    // Mode is left at its default here, unlike the contour pick, which sets OpenMany.
    FileDialogRequest request;
    request.defaultExtension = "pgm";
    request.filter = kImageFilter;
    const QString path = AskFileName(request);
    // A cancel returns false with no message.
    if (path.isEmpty()) return false;
    Wml::PGMImage image;
    // An image that loads but has no pixels is reported like a failed load.
    if (!image.Load(path.toStdString()) || image.IsEmpty()) {
        ShowError("Error loading file!");
        return false;
    }
    std::vector<Wml::Vector3f> from, to;
    constexpr int kGrid = 5;
    // Grid point (i, j) gives u = i / 4 and v = j / 4. For a 101-pixel-wide image, u = 0.25
    // samples column 25. Rows are flipped, so v = 0 reads the bottom row, as in FieldFromImage.
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            const float u = float(i) / float(kGrid - 1), v = float(j) / float(kGrid - 1);
            const unsigned px = unsigned(std::lround(u * float(image.GetWidth() - 1)));
            const unsigned py = unsigned(std::lround((1.0f - v) * float(image.GetHeight() - 1)));
            // The source point lies in the z = 0 plane over [-1, 1]^2. Its target is raised along
            // z by 0.25 times the pixel value.
            const Wml::Vector3f p(2.0f * u - 1.0f, 2.0f * v - 1.0f, 0.0f);
            from.push_back(p);
            to.push_back(p + Wml::Vector3f(0.0f, 0.0f, 0.25f * image.GetPixelFloat(px, py)));
        }
    return CreateNodeWith(vrkui_bt::SO_VariationalWarp, nullptr, [&](BlobTreeNodeSceneObject* object) {
        return static_cast<vrkui_bt::WarpPointsSceneObject*>(object)->SetWarpPoints(from, to);
    }) != nullptr;
}

bool CSceneManager::CreateContourStack(const std::vector<std::string>& files)
{
    // The timer covers loading and converting every image, up to just before the sweep is built.
    const auto start = std::chrono::steady_clock::now();
    std::vector<TemplatePtr> slices;
    // Any file that fails to load or convert aborts the whole stack: nothing is created and only
    // the first failure is shown.
    for (const std::string& file : files) {
        Wml::PGMImage image;
        if (!image.Load(file)) {
            ShowError("Error loading pgm");
            return false;
        }
        TemplatePtr field = FieldFromImage(image);
        if (!field) {
            ShowError("Error creating field");
            return false;
        }
        slices.push_back(field);
    }
    // An empty file list gets the same message as a failed load.
    if (files.empty()) {
        ShowError("Error loading pgm");
        return false;
    }
    // duration_cast truncates, so a run of 1.9 s is logged as 1.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    DebugLog("Fitting time was %d seconds\n", int(seconds.count()));
    return BuildInterpolatingSweep(slices, [&](const auto& setUp) {
        return CreateNodeWith(vrkui_bt::SO_InterpolatingLinearSweep, nullptr, setUp);
    }) != nullptr;
}

}  // namespace dravvel
