// The "Export Mesh" commands' work without the dialog: the surface the view shows, brought up
// to date, written in one of the library's mesh formats.
#pragma once
#include <string>

namespace vrkimplicit {
class IMesh;
}

namespace dravvel {

class CSurfaceManager;

enum class MeshExportResult { NoMesh, Written, Failed };

// The mesh drawn for the first surface after every pending polygonization (the bounded
// polygonizer's mesh when that is in use); null when there is no surface or it has no
// triangles.
vrkimplicit::IMesh* ShownMesh(CSurfaceManager& surfaces);

// format: 0 OBJ, 1 MeshLite, 2 binary STL, 3 binary PLY (with the vertex colours when the
// surface shows the selection's colours); see vrkimplicit/mesh/MeshExportFile.h. The write
// replaces the file only when complete.
MeshExportResult ExportShownMesh(CSurfaceManager& surfaces, const std::string& path, int format);

}  // namespace dravvel
