// Images drawn into a HUD box: a textured quad in white, so the image shows unmodulated.
#pragma once
#include "texturing/GLTexture.h"
#include "wml/AxisAlignedBox2.h"

#include <string>

namespace vrkui {

class HUDIcon {
public:
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void Draw(const Wml::AxisAlignedBox2f& box) = 0;
    virtual ~HUDIcon() = default;

protected:
    // Shared drawing: white, texture bound, one quad over the box. Nothing is drawn for a
    // texture without texels (an incomplete texture would show as a white square).
    static void DrawTexturedQuad(GLTexture& texture, const Wml::AxisAlignedBox2f& box, bool withAlpha);
};

// An icon read from an image file; owns its texture. An unreadable file leaves an empty
// texture: the icon then draws nothing.
class HUDFileIcon : public HUDIcon {
public:
    explicit HUDFileIcon(const std::string& path);
    ~HUDFileIcon() override;

    int GetWidth() const override { return int(m_texture.GetWidth()); }
    int GetHeight() const override { return int(m_texture.GetHeight()); }
    void Draw(const Wml::AxisAlignedBox2f& box) override;

    const std::string& GetPath() const { return m_path; }
    bool IsLoaded() const { return m_texture.HasTexels(); }
    GLTexture& GetTexture() { return m_texture; }

private:
    std::string m_path;
    GLTexture m_texture;
};

// Shows a texture owned by someone else (the texture manager's swatches); never frees it.
class HUDExternalImageIcon : public HUDIcon {
public:
    explicit HUDExternalImageIcon(GLTexture* texture) : m_texture(texture) {}

    int GetWidth() const override { return m_texture ? int(m_texture->GetWidth()) : 0; }
    int GetHeight() const override { return m_texture ? int(m_texture->GetHeight()) : 0; }
    void Draw(const Wml::AxisAlignedBox2f& box) override;

    GLTexture* GetTexture() const { return m_texture; }
    void SetTexture(GLTexture* texture) { m_texture = texture; }

private:
    GLTexture* m_texture;
};

}  // namespace vrkui
