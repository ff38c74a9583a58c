#include "scenefiles/MeshExport.h"

#include <vector>

#include "surface/CSurfaceManager.h"
#include "surface/TreeSurface.h"
#include "vrkimplicit/mesh/IMesh.h"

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
    vrkimplicit::IMesh* mesh = ShownMesh(surfaces);
    if (!mesh) return MeshExportResult::NoMesh;
    return mesh->write(path.c_str(), format) ? MeshExportResult::Written : MeshExportResult::Failed;
}

}  // namespace dravvel
