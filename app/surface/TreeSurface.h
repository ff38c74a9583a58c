// The polygonization state of one BlobTree: which polygonizer is in use, the region changed
// since the last polygonization, and the meshes. Owned by the surface manager; the renderer,
// the exporter and the texture manager read `Mesh()`.
#pragma once
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/polygonizer/DynamicGG4Polygonizer3D.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"
#include "wml/AxisAlignedBox3.h"

namespace vrkbt {
class RootNode;
}

namespace dravvel {

struct TreeSurface {
    explicit TreeSurface(vrkbt::RootNode* treeRoot, bool useBounded) : root(treeRoot), bounded(useBounded) {}
    TreeSurface(const TreeSurface&) = delete;
    TreeSurface& operator=(const TreeSurface&) = delete;

    // The drawn mesh: the bounded polygonizer's for bounded surfaces, `mesh` otherwise.
    vrkimplicit::IMesh& Mesh()
    {
        if (bounded) return boundedPolygonizer.GetMesh();
        return mesh;
    }

    vrkbt::RootNode* root;  // the tree's root (not owned); the polygonizers' field
    bool upToDate = false;  // false after any change in the tree or the settings
    bool bounded;           // the bounded (regional) polygonizer is in use
    // Union of the regions changed since the last bounded polygonization (empty: MakeEmpty).
    Wml::AxisAlignedBox3f dirtyBox;
    vrkimplicit::TriangleMesh mesh;                          // written by the full polygonizer
    vrkimplicit::GG4CSGPolygonizer3D fullPolygonizer;        // its feature edges give the CSG edges
    vrkimplicit::DynamicGG4Polygonizer3D boundedPolygonizer;  // writes its own VFTriangleMesh
    bool coloursSet = false;  // the mesh's colours show the current selection
    // Cell size last given to the bounded polygonizer (-1: none yet).
    float lastCellSize = -1.0f;
    // The bounded polygonizer's mesh no longer matches its kept cells (after an empty field or
    // a failure): the next bounded polygonization rebuilds.
    bool boundedNeedsRebuild = false;
};

}  // namespace dravvel
