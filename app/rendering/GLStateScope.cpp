/*
 * Saves the requested state in the constructor and puts it back in the destructor. Attribute
 * groups are pushed first, then the client groups chosen by the extra flags, then each of the
 * three matrix stacks. The destructor pops them in the reverse order, so nested scopes unwind
 * cleanly.
 */
#include "rendering/GLStateScope.h"

#include <GL/gl.h>

namespace dravvel {

namespace {

constexpr GLenum kMatrixModes[3] = {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW};

}  // namespace

unsigned GLStateScope::ClientBits() const
{
    return ((m_extra & kClientArrays) ? GL_CLIENT_VERTEX_ARRAY_BIT : 0u) |
           ((m_extra & kPixelStore) ? GL_CLIENT_PIXEL_STORE_BIT : 0u);
}

GLStateScope::GLStateScope(unsigned attributeBits, unsigned extra) : m_attributeBits(attributeBits), m_extra(extra)
{
    if (m_attributeBits != 0) glPushAttrib(GLbitfield(m_attributeBits));
    if (ClientBits() != 0) glPushClientAttrib(ClientBits());
    // The current matrix mode is read before the loop changes it, so callers keep drawing in their
    // own mode afterwards; the destructor restores the same mode after popping.
    if (m_extra & kMatrices) {
        GLint mode = GL_MODELVIEW;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        m_matrixMode = mode;
        for (GLenum m : kMatrixModes) {
            glMatrixMode(m);
            glPushMatrix();
        }
        glMatrixMode(GLenum(m_matrixMode));
    }
}

GLStateScope::~GLStateScope()
{
    if (m_extra & kMatrices) {
        for (GLenum m : kMatrixModes) {
            glMatrixMode(m);
            glPopMatrix();
        }
        glMatrixMode(GLenum(m_matrixMode));
    }
    if (ClientBits() != 0) glPopClientAttrib();
    if (m_attributeBits != 0) glPopAttrib();
}

}  // namespace dravvel
