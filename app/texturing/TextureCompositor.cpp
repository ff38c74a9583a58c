/*
 * Draws the patches' textures flat into an off-screen picture and reads it back as RGBA bytes.
 * RenderPatchComposite first brings every patch up to date in the caller's context. It then
 * creates and enters an off-screen context, whose exit is tied to an OffscreenPicture guard. For
 * each visible textured patch, LayOutPatch turns the patch mesh into 2D position and texture
 * coordinate arrays through the layout, and a temporary copy of the patch texture is bound and
 * drawn with the patch's texture transform.
 */
#include "texturing/TextureCompositor.h"

#include <GL/gl.h>

#include "texturing/GLTexture.h"
#include "texturing/OffscreenGLContext.h"
#include "texturing/SurfacePatchSceneObject.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"

namespace dravvel {

namespace {

// Gives the context that was current before back when the picture is done, however it ends.
class OffscreenPicture {
public:
    explicit OffscreenPicture(OffscreenGLContext& context) : m_context(context) {}
    // Done(true) runs on every return after the guard is built, including the MakeCurrent failure.
    ~OffscreenPicture() { m_context.Done(true); }
    OffscreenPicture(const OffscreenPicture&) = delete;
    OffscreenPicture& operator=(const OffscreenPicture&) = delete;

private:
    OffscreenGLContext& m_context;
};

// The patch's triangles whose corners the layout places in one chart, as flat arrays.
void LayOutPatch(vrkui_tex::SurfacePatchSceneObject& object, const CompositeLayout& layout,
                 std::vector<float>& positions, std::vector<float>& texCoords)
{
    // Both arrays are cleared because the caller reuses them for each patch; without texture
    // coordinates they stay empty, which the caller reads as nothing to draw.
    positions.clear();
    texCoords.clear();
    const vrkimplicit::SurfacePatch& patch = object.GetPatch();
    const vrkimplicit::TriangleMesh& mesh = patch.GetMesh();
    if (!mesh.GetTextureCoordsPointer()) return;
    for (unsigned t = 0; t < mesh.GetNumTriangles(); ++t) {
        unsigned corner[3];
        mesh.GetTriangle(t, corner[0], corner[1], corner[2]);
        int vertex[3];
        bool placed = true;
        for (int k = 0; k < 3 && placed; ++k) {
            // Corners are looked up as the surface vertices they came from, since the layout is
            // indexed by surface vertex.
            vertex[k] = patch.GetOldVertex(corner[k]);
            // Places bounds the index before chart is read; each corner's chart is compared with
            // corner 0's, so charts {2, 2, 5} stop the loop at the third corner and the triangle
            // is skipped.
            placed = layout.Places(vertex[k]) && layout.chart[vertex[k]] == layout.chart[vertex[0]];
        }
        if (!placed) continue;
        for (int k = 0; k < 3; ++k) {
            const Wml::Vector2f& at = layout.at[std::size_t(vertex[k])];
            // Positions are interleaved x, y pairs, matching the stride 0, two-component vertex
            // pointer set later.
            positions.insert(positions.end(), {at.X(), at.Y()});
            float u = 0.0f, v = 0.0f;
            // The texture is sampled at the patch mesh's own coordinates while the triangle is
            // placed at the layout point.
            mesh.GetTextureCoords(corner[k], u, v);
            texCoords.insert(texCoords.end(), {u, v});
        }
    }
}

}  // namespace

bool RenderPatchComposite(const std::vector<vrkui_tex::SurfacePatchSceneObject*>& patches,
                          const CompositeLayout& layout, int size, std::vector<uint8_t>& rgba)
{
    // Recomputation belongs to the view's context (display lists), not the picture's.
    for (vrkui_tex::SurfacePatchSceneObject* patch : patches) patch->BringUpToDate();

    OffscreenGLContext offscreen;
    // The guard does not exist yet here, so Done is not called on this path.
    if (!offscreen.Create(size, size)) return false;  // the context current before stays current
    const OffscreenPicture restore(offscreen);
    if (!offscreen.MakeCurrent(true)) return false;

    // Clearing to white with alpha 0 leaves every pixel no patch covers transparent.
    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The orthographic projection maps the unit square onto the whole picture, so layout points in
    // [0, 1] fill it.
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_NOTEQUAL, 0.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    std::vector<float> positions, texCoords;
    for (vrkui_tex::SurfacePatchSceneObject* patch : patches) {
        const GLTexture* texture = patch->GetTexture();
        if (!patch->IsVisible() || !texture || !texture->HasTexels()) continue;
        LayOutPatch(*patch, layout, positions, texCoords);
        if (positions.empty()) continue;
        // A copy of its own, so that the view's texture objects are never touched here.
        GLTexture copy(*texture);
        // Replace mode uses the texel colour as it is, not modulated by the vertex colour.
        copy.SetEnvironmentMode(GL_REPLACE);
        copy.Bind();
        glMatrixMode(GL_TEXTURE);
        // The texture matrix is reset for each patch so one patch's transform is not carried over
        // to the next; modelview is selected again afterwards.
        glLoadIdentity();
        patch->ApplyTextureTransform();
        glMatrixMode(GL_MODELVIEW);
        glVertexPointer(2, GL_FLOAT, 0, positions.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
        // Two floats per vertex, so the vertex count is half the array length, three per triangle.
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(positions.size() / 2));
        copy.Unbind();
        copy.Release();
    }
    // Waits until drawing has finished before the pixels are read back.
    glFinish();
    OffscreenGLContext::ReadCurrentPixels(rgba, size, size, true);
    return true;
}

}  // namespace dravvel
