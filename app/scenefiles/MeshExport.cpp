/*
 * Finds the mesh of the first surface the surface manager lists and writes it to a file. ShownMesh
 * returns that mesh only when it has triangles. ExportShownMesh checks that the format number is 0
 * to 3, asks ShownMesh for the mesh, lists the surfaces again to choose vertex colours, and passes
 * everything to WriteExportFile.
 */
#include "scenefiles/MeshExport.h"

#include <vector>

#include "surface/CSurfaceManager.h"
#include "surface/TreeSurface.h"
#include "vrkimplicit/mesh/IMesh.h"
#include "vrkimplicit/mesh/MeshExportFile.h"

namespace dravvel {

vrkimplicit::IMesh* ShownMesh(CSurfaceManager& surfaces)
{
    std::vector<TreeSurface*> all;
    surfaces.GetSurfaces(all);
    if (all.empty() || !all.front()) return nullptr;
    vrkimplicit::IMesh& mesh = all.front()->Mesh();
    return mesh.GetNumTriangles() > 0 ? &mesh : nullptr;
}

MeshExportResult ExportShownMesh(CSurfaceManager& surfaces, const std::string& path, int format)
{
    if (format < 0 || format > 3) return MeshExportResult::Failed;
    vrkimplicit::IMesh* mesh = ShownMesh(surfaces);
    if (!mesh) return MeshExportResult::NoMesh;
    std::vector<TreeSurface*> all;
    surfaces.GetSurfaces(all);
    const TreeSurface& shown = *all.front();
    // Colours go out only for an unbounded surface whose colours were set; in every other case the
    // writer gets null.
    const float* colours = !shown.bounded && shown.coloursSet ? shown.mesh.GetColorPointer() : nullptr;
    return vrkimplicit::WriteExportFile(*mesh, colours, path, vrkimplicit::ExportFormat(format))
               ? MeshExportResult::Written
               : MeshExportResult::Failed;
}

}  // namespace dravvel
