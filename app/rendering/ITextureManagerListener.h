// Observer of the texture manager: told when its textures change, when the mesh's texture
// display mode changes and when it has written colours into the mesh's vertices. Called on
// the user-interface thread.
#pragma once

class ITextureManagerListener {
public:
    virtual ~ITextureManagerListener() = default;
    virtual void TexturesChanged() {}
    virtual void MeshColoringChanged(int mode) {}
    virtual void MeshColorsUpdated() {}
};
