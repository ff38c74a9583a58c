/*
 * Maps texture ids to texture pointers in ascending id order, so a position index follows the ids.
 * Find and IndexOf look up by id, while At walks the map to a position. Add overwrites any entry
 * with the same id, and Remove only erases the entry.
 */
#include "texturing/GLTextureRegistry.h"

#include "texturing/GLTexture.h"

#include <iterator>

GLTexture* GLTextureRegistry::Find(int id) const
{
    auto it = m_textures.find(id);
    return it == m_textures.end() ? nullptr : it->second;
}

GLTexture* GLTextureRegistry::At(int index) const
{
    if (index < 0 || index >= int(m_textures.size())) return nullptr;
    return std::next(m_textures.begin(), index)->second;
}

int GLTextureRegistry::IndexOf(int id) const
{
    auto it = m_textures.find(id);
    return it == m_textures.end() ? -1 : int(std::distance(m_textures.begin(), it));
}

void GLTextureRegistry::Add(GLTexture* texture)
{
    if (texture) m_textures[texture->GetID()] = texture;
}

bool GLTextureRegistry::Remove(int id) { return m_textures.erase(id) > 0; }
