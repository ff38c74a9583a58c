// Mesh export: the surface the view shows, in every polygonizer mode and both formats, after
// pending edits; nothing without a surface.
#include <gtest/gtest.h>

#include "blobtreeobjects/SceneObjectTypes.h"
#include "mesh/MeshChecks.h"
#include "scenefile_fixtures.h"
#include "scenefiles/MeshExport.h"
#include "surface/CSurfaceManager.h"
#include "vrkimplicit/mesh/TriangleMesh.h"

using dravvel::CSurfaceManager;
using dravvel::MeshExportResult;

TEST(MeshExport, WritesTheShownSurfaceInEveryModeAndFormat)
{
    sf_test::FileScene scene;
    // A single sum blend gives the surface a non-empty mesh to export.
    vrkui_bt::BlobTreeNodeSceneObject* blend = scene.Add(vrkui_bt::SO_SumBlend);
    const std::string dir = sf_test::TempFolder("mesh_export");
    // Each polygonizer mode gets a fresh surface manager, so no mesh carries over between modes.
    for (int algorithm : {CSurfaceManager::MarchingCubes, CSurfaceManager::ExtendedMarchingCubes,
                          CSurfaceManager::MarchingTriangles, CSurfaceManager::BoundedMarchingCubes}) {
        SCOPED_TRACE(algorithm);
        CSurfaceManager surfaces;
        surfaces.GetSettings().cellSize = 0.08f;
        surfaces.GetSettings().algorithm = algorithm;
        surfaces.AddBlobTree(scene.scene->Root());
        ASSERT_NE(dravvel::ShownMesh(surfaces), nullptr);
        // An edit not yet meshed: the export meshes it first.
        blend->Translate(Wml::Vector3f(0.2f, 0.0f, 0.0f), true);
        for (int format : {0, 1}) {
            // Format 0 writes .obj and 1 writes .m, and the same index selects the reader's
            // FileFormat.
            const std::string path = dir + (format ? "/m.m" : "/m.obj");
            ASSERT_EQ(dravvel::ExportShownMesh(surfaces, path, format), MeshExportResult::Written);
            vrkimplicit::TriangleMesh written;
            ASSERT_TRUE(written.read(path.c_str(), vrkimplicit::FileFormat(format)));
            EXPECT_EQ(meshtest::TriangleSet(written), meshtest::TriangleSet(*dravvel::ShownMesh(surfaces)));
            EXPECT_GT(written.GetNumTriangles(), 100u);
        }
        // The root is detached before this surface manager is destroyed.
        surfaces.RemoveBlobTree(scene.scene->Root());
    }
    CSurfaceManager none;
    // A manager with no blob tree has no mesh, so nothing is written.
    EXPECT_EQ(dravvel::ExportShownMesh(none, dir + "/none.obj", 0), MeshExportResult::NoMesh);
}
