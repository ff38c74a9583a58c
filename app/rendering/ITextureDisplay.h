// What the rendering manager asks of the texture manager while drawing a frame: bind and
// unbind the current texture around a textured mesh, draw the surface patches last, and make
// the first texture when the view starts. Kept apart so the renderer draws without one.
#pragma once

namespace dravvel {

class ITextureDisplay {
public:
    virtual ~ITextureDisplay() = default;
    // True when a texture is now bound for the mesh's texture coordinates.
    virtual bool BindCurrentTexture() = 0;
    virtual void UnbindCurrentTexture() = 0;
    // The patches, drawn after everything else of the scene.
    virtual void DrawPatches() = 0;
    // A checkerboard of size x size texels in squares of `square`, made the first and current texture.
    virtual void CreateCheckerboardTexture(int size, int square) = 0;
    // Called before the mesh is drawn with the current texture: true when the mesh's texture
    // coordinates (or colours) were written anew and must be read again.
    virtual bool PrepareTextureDisplay() { return false; }
};

}  // namespace dravvel
