// Textures keyed by id, enumerated in ascending id order. Holds pointers only: whoever adds
// a texture keeps it alive and deletes it.
#pragma once
#include <map>

class GLTexture;

class GLTextureRegistry {
public:
    GLTexture* Find(int id) const;
    // The index-th texture in ascending id order, or null.
    GLTexture* At(int index) const;
    // Position of a texture's id in the order, -1 when absent.
    int IndexOf(int id) const;
    // Stored under the texture's own id, replacing any texture with that id.
    void Add(GLTexture* texture);
    bool Remove(int id);
    void Clear() { m_textures.clear(); }
    int Count() const { return int(m_textures.size()); }

    using Map = std::map<int, GLTexture*>;
    Map::const_iterator begin() const { return m_textures.begin(); }
    Map::const_iterator end() const { return m_textures.end(); }

private:
    Map m_textures;
};
