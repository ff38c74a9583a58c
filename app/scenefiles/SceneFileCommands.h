// The file commands of a 3D view: "&Open...", "&Save", "Save &As...", "Export Selection" and
// the two "Export Mesh" formats, with their file questions, status texts and error boxes.
#pragma once
#include <QString>

class CStandard3DView;

namespace dravvel {

class CSceneManager;
class CSurfaceManager;
class ISceneFileTextures;

// Reads a scene file into the view's scene ("Reading File..." / "Reading File...Done!", or the
// error box for the file's kind). True when the file was read.
bool OpenSceneFile(CStandard3DView& view, const QString& path);
// Writes the view's scene ("Writing File..." / "Writing File...Done!", or "Error Saving File").
bool SaveSceneFile(CStandard3DView& view, const QString& path);

// Takes the file commands in the view (its view commands).
void InstallSceneFileCommands(CStandard3DView& view, CSceneManager& scene, CSurfaceManager& surfaces);
// The view's texture records (its texture manager, which must outlive every file operation of the view).
void SetSceneFileTextures(CStandard3DView& view, ISceneFileTextures* textures);

}  // namespace dravvel
