/*
 * Draws icons as one white textured quad over a HUD box. A file icon loads an image, converts it
 * to RGBA and uploads it into a texture it owns. An external icon draws a texture it only points
 * to. Both share DrawTexturedQuad.
 */
#include "hud/HUDIcon.h"

#include "texturing/PixelImage.h"

#include <GL/gl.h>

namespace vrkui {

void HUDIcon::DrawTexturedQuad(GLTexture& texture, const Wml::AxisAlignedBox2f& box, bool withAlpha)
{
    if (!texture.HasTexels()) return;
    // File icons set alpha to 1 as well. External icons set only RGB, so the current alpha stays
    // as it was.
    if (withAlpha)
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    else
        glColor3f(1.0f, 1.0f, 1.0f);
    texture.Bind();
    glBegin(GL_QUADS);
    // Texture coordinate (0, 0) goes to the box's minimum corner and (1, 1) to its maximum corner,
    // so the whole image fills the box.
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(box.Min[0], box.Min[1]);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(box.Max[0], box.Min[1]);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(box.Max[0], box.Max[1]);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(box.Min[0], box.Max[1]);
    glEnd();
    texture.Unbind();
}

HUDFileIcon::HUDFileIcon(const std::string& path) : m_path(path)
{
    PixelImage image;
    // On a failed load the texture stays without texels, and Draw then skips it.
    if (!image.Load(path)) return;
    std::vector<uint8_t> rgba;
    // Identity channel order: the bytes keep their order while being converted to RGBA.
    static const unsigned sameOrder[3] = {0, 1, 2};
    PixelImage::ConvertBytes(image.GetWidth(), image.GetHeight(), image.GetChannels(), image.Pixels().data(),
                             sameOrder, true, rgba);
    m_texture.SetTexels(image.GetWidth(), image.GetHeight(), rgba.data(), GL_RGBA);
    m_texture.FlipVertical();
    m_texture.SetParameters(GL_TEXTURE_2D, GL_LINEAR, GL_REPEAT);
    m_texture.SetEnvironmentMode(GL_MODULATE);
}

HUDFileIcon::~HUDFileIcon() { m_texture.Release(); }

void HUDFileIcon::Draw(const Wml::AxisAlignedBox2f& box) { DrawTexturedQuad(m_texture, box, true); }

void HUDExternalImageIcon::Draw(const Wml::AxisAlignedBox2f& box)
{
    // A null texture draws nothing.
    if (m_texture) DrawTexturedQuad(*m_texture, box, false);
}

}  // namespace vrkui
