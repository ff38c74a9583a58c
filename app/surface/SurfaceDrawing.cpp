/*
 * Draws every surface the manager lists with fixed-function OpenGL under one directional light.
 * DrawSurfacesPlainlyLit sets the lighting and enables inside a pushed attribute block. It then
 * hands each surface either to the bounded polygonizer's own drawing or to DrawTriangleMesh, which
 * feeds the mesh's arrays to glDrawElements.
 */
#include "surface/SurfaceDrawing.h"

#include <GL/gl.h>

#include <vector>

#include "surface/CSurfaceManager.h"

namespace dravvel {

namespace {

// Draws an indexed triangle list from client-side arrays. An empty mesh returns before any client
// state is touched. Without per-vertex colours, the current glColor applies through colour
// material.
void DrawTriangleMesh(const vrkimplicit::TriangleMesh& mesh, bool coloured)
{
    if (mesh.GetNumTriangles() == 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh.GetVertexPointer());
    glNormalPointer(GL_FLOAT, 0, mesh.GetNormalPointer());
    if (coloured) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, mesh.GetColorPointer());
    }
    // Three unsigned indices per triangle: 100 triangles draw 300 indices.
    glDrawElements(GL_TRIANGLES, GLsizei(3 * mesh.GetNumTriangles()), GL_UNSIGNED_INT, mesh.GetIndexPointer());
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

void DrawSurfacesPlainlyLit(CSurfaceManager& manager)
{
    std::vector<TreeSurface*> surfaces;
    manager.GetSurfaces(surfaces);

    glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT);
    glMatrixMode(GL_MODELVIEW);
    // The light is set while the model-view is the identity, so its direction (0,0,1,0) stays
    // fixed along the eye's +z whatever the camera does. The pop then restores the camera matrix.
    glPushMatrix();
    glLoadIdentity();
    const GLfloat towardsViewer[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    const GLfloat white[4] = {0.85f, 0.85f, 0.85f, 1.0f};
    const GLfloat ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, towardsViewer);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glPopMatrix();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glShadeModel(GL_SMOOTH);

    glColor4f(0.7f, 0.75f, 0.9f, 1.0f);
    for (TreeSurface* surface : surfaces) {
        // Full meshes use their vertex colours only while the manager colours the selection and
        // this surface's colours match it.
        if (surface->bounded)
            surface->boundedPolygonizer.GetMesh().DrawGL(true);
        else
            DrawTriangleMesh(surface->mesh, manager.IsSelectionColoring() && surface->coloursSet);
    }
    glPopAttrib();
}

}  // namespace dravvel
