/*
 * Binds a view's file commands: opening and saving scene files, exporting the selection, and
 * exporting the shown mesh in four formats. Each operation builds a short-lived ViewFiles. It
 * points the process-wide save-load manager at adapters for this view's scene, camera and
 * textures, and clears them when the call ends. Textures come from a per-view registry that
 * SetSceneFileTextures fills, so textures take part only after that call. A successful open or
 * save marks the scene history saved.
 */
#include "scenefiles/SceneFileCommands.h"

#include "history/SceneHistory.h"
#include "platform/CommandIds.h"
#include "platform/CommandTarget.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "scene/CSceneManager.h"
#include "scenefiles/CSaveLoadManager.h"
#include "scenefiles/MeshExport.h"
#include "scenefiles/SceneManagerFileScene.h"
#include "scenefiles/ViewControllerCamera.h"
#include "shell/CStandard3DView.h"
#include "shell/PerViewRegistry.h"
#include "wml/DeprecatedSerializer.h"

namespace dravvel {

namespace {

void ShowError(const QString& text) { ShowMessageBox(text, "Error", MessageButtons::Ok, MessageIcon::Error); }

// Each view's texture records (its texture manager), set by the view's assembly.
struct ViewTextures {
    ISceneFileTextures* textures = nullptr;
};
PerViewRegistry<ViewTextures>& TextureRegistry()
{
    // Created on first use; the lambda makes an empty entry whenever Get meets a view it has not
    // seen.
    static PerViewRegistry<ViewTextures> registry([](CStandard3DView*) { return std::make_unique<ViewTextures>(); });
    return registry;
}

// The process's save-load manager set up for the view; the adapters live for one call.
struct ViewFiles {
    // Members are built in declaration order, so scene and camera exist before files is pointed at
    // them. A view with no registry entry leaves textures null.
    explicit ViewFiles(CStandard3DView& view)
        : scene(*GetSceneManager(&view)), camera(view.GetViewController()), files(CSaveLoadManager::Get())
    {
        files.SetScene(&scene);
        files.SetCamera(&camera);
        const ViewTextures* textures = TextureRegistry().Find(&view);
        files.SetTextures(textures ? textures->textures : nullptr);
    }
    // Runs before the members are destroyed, so the shared manager never keeps pointers to the
    // adapters after this object is gone.
    ~ViewFiles()
    {
        files.SetScene(nullptr);
        files.SetCamera(nullptr);
        files.SetTextures(nullptr);
    }
    SceneManagerFileScene scene;
    ViewControllerCamera camera;
    CSaveLoadManager& files;
};

// Returns false only for a format outside 0 to 3. A missing mesh, a cancelled dialog and a failed
// write all return true, the last after an error box. Each kQuestions row gives the dialog's
// extension, default name and filter.
bool ExportMesh(CSurfaceManager& surfaces, int format)
{
    // Without a mesh nothing happens and nothing is asked.
    if (!ShownMesh(surfaces)) return true;
    // Save questions per format, in ExportShownMesh's numbering: OBJ, MeshLite, STL, PLY.
    static const char* const kQuestions[4][3] = {
        {"obj", "mesh.obj", "OBJ Files (*.obj)|*.obj|All Files (*.*)|*.*"},
        {"m", "mesh.m", "MeshLite Files (*.m)|*.m|All Files (*.*)|*.*"},
        {"stl", "mesh.stl", "STL Files (*.stl)|*.stl|All Files (*.*)|*.*"},
        {"ply", "mesh.ply", "PLY Files (*.ply)|*.ply|All Files (*.*)|*.*"},
    };
    if (format < 0 || format > 3) return false;
    const QString path = AskSaveName(kQuestions[format][0], kQuestions[format][1], kQuestions[format][2]);
    if (path.isEmpty()) return true;
    // Only Failed brings up the box; NoMesh passes silently, like the check at the top.
    if (ExportShownMesh(surfaces, path.toStdString(), format) == MeshExportResult::Failed)
        ShowError("Error Saving File");
    return true;
}

bool ExportSelection(CStandard3DView& view, CSceneManager& scene)
{
    const std::vector<vrkui::SceneObject*> selection = scene.GetSelection();
    ViewFiles files(view);
    WmlDeprecated::Serializer serializer;
    // The export is built before the name is asked, so an empty selection or a failed build shows
    // the error without any dialog.
    if (selection.empty() || !files.files.BuildSelectionExport(selection, serializer)) {
        ShowError("Error Saving File");
        return true;
    }
    const QString path = AskSaveName("ssn", "new.ssn", "Scene Files (*.ssn)|*.ssn|All Files (*.*)|*.*");
    if (!path.isEmpty() && !serializer.Write(path.toStdString())) ShowError("Error Saving File");
    return true;
}

}  // namespace

bool OpenSceneFile(CStandard3DView& view, const QString& path)
{
    if (!GetSceneManager(&view)) return false;
    // Decided from the path before reading, because it picks which error text a failed read shows.
    const bool old = CSaveLoadManager::IsOldFormatPath(path.toStdString());
    ViewFiles files(view);
    SetStatusText("Reading File...");
    if (files.files.Read(path.toStdString())) {
        SetStatusText("Reading File...Done!");
        // The added content is one step, and the scene now is what was opened.
        GetSceneManager(&view)->GetHistory().MarkSaved();
        return true;
    }
    // Clears the status line so "Reading File..." does not stay up after a failure.
    SetStatusText("");
    if (!old) ShowError("Error Reading File");
    else if (files.files.GetLastReadResult() == CSaveLoadManager::ReadResult::Unreadable) ShowError("Error Loading File");
    else ShowError("Error Loading Scene");
    return false;
}

bool SaveSceneFile(CStandard3DView& view, const QString& path)
{
    if (!GetSceneManager(&view)) return false;
    ViewFiles files(view);
    SetStatusText("Writing File...");
    if (files.files.Write(path.toStdString())) {
        SetStatusText("Writing File...Done!");
        GetSceneManager(&view)->GetHistory().MarkSaved();
        return true;
    }
    SetStatusText("");
    ShowError("Error Saving File");
    return false;
}

void SetSceneFileTextures(CStandard3DView& view, ISceneFileTextures* textures)
{
    // Get makes the view's entry if needed, so this may run before any file command.
    TextureRegistry().Get(&view)->textures = textures;
}

void InstallSceneFileCommands(CStandard3DView& view, CSceneManager& scene, CSurfaceManager& surfaces)
{
    CStandard3DView* v = &view;
    // Open accepts .xml and .ssn files; a cancelled dialog does nothing.
    view.SetViewCommand(ID_FILE_OPEN, {[v] {
                                           FileDialogRequest request;
                                           request.mode = FileDialogMode::OpenOne;
                                           request.defaultExtension = "xml";
                                           request.fileName = "new.xml";
                                           request.filter =
                                               "Kelmora Scene Files (*.xml;*.ssn)|*.xml;*.ssn|All Files (*.*)|*.*";
                                           const QString path = AskFileName(request);
                                           if (!path.isEmpty()) OpenSceneFile(*v, path);
                                           return true;
                                       },
                                       {}});
    const auto save = [v] {
        const QString path =
            AskSaveName("xml", "new.xml", "Kelmora SceneXML Files (*.xml)|*.xml|All Files (*.*)|*.*");
        if (!path.isEmpty()) SaveSceneFile(*v, path);
        return true;
    };
    view.SetViewCommand(ID_FILE_SAVE, {save, {}});
    // Closing with changes since the last save or open: "Save &As...", discard, or stay open.
    CSceneManager* changed = &scene;
    // True lets the view close. An unmodified scene closes without asking, and No discards the
    // changes. Yes closes only when a name was chosen and the save worked. Cancel or any other
    // answer keeps the view open.
    view.SetCloseQuestion([v, changed] {
        if (!changed->IsModified()) return true;
        switch (ShowMessageBox("Save changes to the scene?", "Kelmora", MessageButtons::YesNoCancel,
                               MessageIcon::Question)) {
        case MessageAnswer::No: return true;
        case MessageAnswer::Yes: {
            const QString path =
                AskSaveName("xml", "new.xml", "Kelmora SceneXML Files (*.xml)|*.xml|All Files (*.*)|*.*");
            return !path.isEmpty() && SaveSceneFile(*v, path);
        }
        default: return false;
        }
    });
    // Save and Save As share one lambda, so both always ask for a name.
    view.SetViewCommand(ID_FILE_SAVE_AS, {save, {}});
    CSceneManager* s = &scene;
    // The update handler enables Export Selection only while something is selected.
    view.SetViewCommand(ID_FILE_EXPORT_SELECTION, {[v, s] { return ExportSelection(*v, *s); },
                                                   [s](CommandUIState& state) { state.Enable(!s->GetSelection().empty()); }});
    CSurfaceManager* mesh = &surfaces;
    // The numbers follow ExportShownMesh's format order: 0 OBJ, 1 MeshLite, 2 STL, 3 PLY.
    view.SetViewCommand(ID_EXPORT_MESH_OBJ, {[mesh] { return ExportMesh(*mesh, 0); }, {}});
    view.SetViewCommand(ID_EXPORT_MESH_MESHLITE, {[mesh] { return ExportMesh(*mesh, 1); }, {}});
    view.SetViewCommand(ID_EXPORT_MESH_STL, {[mesh] { return ExportMesh(*mesh, 2); }, {}});
    view.SetViewCommand(ID_EXPORT_MESH_PLY, {[mesh] { return ExportMesh(*mesh, 3); }, {}});
}

}  // namespace dravvel
