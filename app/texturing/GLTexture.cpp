/*
 * Implements the texture's texel storage and its lazily made GL object. SetTexels keeps a private
 * copy of the bytes and works out the bytes per texel from them. CreateGLObject, run from the
 * first Bind, uploads those bytes and describes them by their real size. Release deletes the GL
 * name when a context is current; otherwise the name is parked as pending. A pending name is
 * deleted by the next CreateGLObject or by the destructor. Names that cannot be deleted there go
 * to a shared orphan list, which any texture's next CreateGLObject empties.
 */
#include "texturing/GLTexture.h"

#include "debuglog/DebugLog.h"

#include <QOpenGLContext>
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#ifndef GL_CLAMP
#define GL_CLAMP 0x2900
#endif

namespace {

// Backs id -1 and every copy; fetch_add keeps the ids distinct even when textures are made on
// several threads.
std::atomic<int> s_nextId{0};

// Names of textures destroyed while no context was current; all contexts share one
// namespace, so the next texture that makes a GL object deletes them.
std::mutex s_orphanLock;
std::vector<GLuint> s_orphans;

// Bytes of one texel in a pixel format; 0 when the format is not one of ours.
unsigned BytesPerTexelOf(unsigned format)
{
    // BGR orders count the same as their RGB twins, so 0 tells callers the format is not one of
    // these. Example: GL_RGB gives 3.
    switch (format) {
    case GL_RGBA: case GL_BGRA: return 4;
    case GL_RGB: case GL_BGR: return 3;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_LUMINANCE: case GL_ALPHA: case GL_RED: return 1;
    default: return 0;
    }
}

// The pixel format that describes texels of the given size.
GLenum FormatOfBytesPerTexel(unsigned bytes)
{
    // The inverse of BytesPerTexelOf for 1 to 4 bytes; any other size falls to GL_RGBA. Example: 3
    // bytes gives GL_RGB.
    switch (bytes) {
    case 1: return GL_LUMINANCE;
    case 2: return GL_LUMINANCE_ALPHA;
    case 3: return GL_RGB;
    default: return GL_RGBA;
    }
}

// Deletes every parked name in one call and needs a current context, which is why only
// CreateGLObject calls it; the lock stays held so a concurrent push cannot be lost by the clear.
void DeleteOrphans()
{
    std::lock_guard<std::mutex> lock(s_orphanLock);
    if (s_orphans.empty()) return;
    glDeleteTextures(GLsizei(s_orphans.size()), s_orphans.data());
    s_orphans.clear();
}

}  // namespace

// Defaults are an RGBA format, a 2D target, modulate environment, linear filtering and clamp
// wrapping.
GLTexture::GLTexture(int id)
    : m_id(id == -1 ? s_nextId.fetch_add(1) : id), m_format(GL_RGBA), m_target(GL_TEXTURE_2D),
      m_environmentMode(GL_MODULATE), m_filter(GL_LINEAR), m_wrap(GL_CLAMP)
{
}

// GL names are not copied, so the copy makes its own object on its first Bind and the two never
// delete the same name.
GLTexture::GLTexture(const GLTexture& other)
    : m_id(s_nextId.fetch_add(1)), m_width(other.m_width), m_height(other.m_height),
      m_bytesPerTexel(other.m_bytesPerTexel), m_texels(other.m_texels), m_format(other.m_format),
      m_target(other.m_target), m_environmentMode(other.m_environmentMode), m_filter(other.m_filter),
      m_wrap(other.m_wrap)
{
}

GLTexture::~GLTexture()
{
    // Release first turns a live name into a pending one when no context is current; the pending
    // name is then deleted now or orphaned, since no later CreateGLObject of this texture can
    // delete it.
    Release();
    if (m_pendingGLName != 0) {
        if (IsContextCurrent()) {
            GLuint name = m_pendingGLName;
            glDeleteTextures(1, &name);
        } else {
            std::lock_guard<std::mutex> lock(s_orphanLock);
            s_orphans.push_back(m_pendingGLName);
        }
    }
}

bool GLTexture::IsContextCurrent() { return QOpenGLContext::currentContext() != nullptr; }

void GLTexture::SetTexels(unsigned width, unsigned height, const uint8_t* bytes, unsigned format)
{
    // The old GL object is dropped so it cannot keep showing the previous texels.
    Release();
    m_width = width;
    m_height = height;
    m_format = format;
    const size_t texels = size_t(width) * height;
    m_bytesPerTexel = 0;
    m_texels.clear();
    if (texels == 0 || !bytes) return;
    // The byte count is not passed separately: the format fixes it.
    unsigned perTexel = BytesPerTexelOf(format);
    // An unknown format is read as 4 bytes per texel, so the caller's buffer must hold
    // width*height*4 bytes. Example: a 2x2 GL_RGB image copies 12 bytes and sets 3 bytes per
    // texel.
    if (perTexel == 0) perTexel = 4;
    m_texels.assign(bytes, bytes + texels * perTexel);
    m_bytesPerTexel = unsigned(m_texels.size() / texels);
}

void GLTexture::SetTexels(unsigned width, unsigned height, const std::vector<uint8_t>& bytes, unsigned format)
{
    Release();
    m_width = width;
    m_height = height;
    m_format = format;
    const size_t texels = size_t(width) * height;
    if (texels == 0 || bytes.size() < texels) {
        m_texels.clear();
        m_bytesPerTexel = 0;
        return;
    }
    // Integer division of the byte count by the texel count, with only whole texels kept. Example:
    // 2x2 with 14 bytes gives 3 bytes per texel and keeps 12 bytes.
    m_bytesPerTexel = unsigned(bytes.size() / texels);
    m_texels.assign(bytes.begin(), bytes.begin() + long(texels * m_bytesPerTexel));
}

void GLTexture::SetParameters(unsigned target, unsigned filter, unsigned wrap)
{
    m_target = target;
    m_filter = filter;
    m_wrap = wrap;
}

void GLTexture::FlipVertical()
{
    if (m_texels.empty()) return;
    const size_t rowBytes = size_t(m_width) * m_bytesPerTexel;
    // Swaps row i with row height-1-i over the top half; with height 5, rows 0 and 4 and rows 1
    // and 3 swap, and row 2 stays. Only the stored copy changes.
    for (unsigned i = 0; i < m_height / 2; ++i)
        std::swap_ranges(m_texels.begin() + long(i * rowBytes), m_texels.begin() + long((i + 1) * rowBytes),
                         m_texels.begin() + long((m_height - 1 - i) * rowBytes));
}

void GLTexture::SetBorderAlpha(uint8_t alpha)
{
    // Only 4-byte texels carry the alpha byte at index 3; the outer ring of texels is set, and the
    // corners are written twice.
    if (m_bytesPerTexel != 4 || m_texels.empty()) return;
    for (unsigned x = 0; x < m_width; ++x) {
        Texel(x, 0)[3] = alpha;
        Texel(x, m_height - 1)[3] = alpha;
    }
    for (unsigned y = 0; y < m_height; ++y) {
        Texel(0, y)[3] = alpha;
        Texel(m_width - 1, y)[3] = alpha;
    }
}

void GLTexture::KeyColour(uint8_t r, uint8_t g, uint8_t b, uint8_t alpha)
{
    if (m_bytesPerTexel != 4) return;
    // Steps 4 bytes at a time; every texel whose first three bytes match r, g, b gets the new
    // alpha.
    for (size_t i = 0; i + 3 < m_texels.size(); i += 4)
        if (m_texels[i] == r && m_texels[i + 1] == g && m_texels[i + 2] == b) m_texels[i + 3] = alpha;
}

void GLTexture::CreateGLObject()
{
    // GL calls follow, so a context is taken to be current; the name parked by an earlier deferred
    // release is deleted first.
    if (m_pendingGLName != 0) {
        GLuint pending = m_pendingGLName;
        glDeleteTextures(1, &pending);
        m_pendingGLName = 0;
    }
    DeleteOrphans();
    GLuint name = 0;
    glGenTextures(1, &name);
    m_glName = name;
    glEnable(m_target);
    glBindTexture(m_target, name);
    glTexParameteri(m_target, GL_TEXTURE_MIN_FILTER, GLint(m_filter));
    glTexParameteri(m_target, GL_TEXTURE_MAG_FILTER, GLint(m_filter));
    glTexParameteri(m_target, GL_TEXTURE_WRAP_S, GLint(m_wrap));
    glTexParameteri(m_target, GL_TEXTURE_WRAP_T, GLint(m_wrap));
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    // Alignment 1 because rows of 3-byte texels need not fill 4-byte multiples (width 5 RGB is 15
    // bytes); the previous value is restored after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The bytes are described by their own size: texels of another size than the format's
    // (RGB bytes handed in as GL_RGBA, say) must not make GL read past them.
    const size_t needed = size_t(m_width) * m_height * m_bytesPerTexel;
    // Without enough well-sized bytes, storage is allocated with null data instead of reading the
    // buffer.
    const bool upload = !m_texels.empty() && m_bytesPerTexel >= 1 && m_bytesPerTexel <= 4 && m_texels.size() >= needed;
    // Example: format GL_RGBA holding 3-byte texels uploads as GL_RGB, while the internal format
    // stays GL_RGBA.
    const GLenum pixelFormat = upload && BytesPerTexelOf(m_format) != m_bytesPerTexel
                                   ? FormatOfBytesPerTexel(m_bytesPerTexel)
                                   : GLenum(m_format);
    glTexImage2D(m_target, 0, GLint(m_format), GLsizei(m_width), GLsizei(m_height), 0, pixelFormat, GL_UNSIGNED_BYTE,
                 upload ? m_texels.data() : nullptr);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    // Leaves nothing bound or enabled; Bind binds the texture again itself.
    glBindTexture(m_target, 0);
    glDisable(m_target);
}

void GLTexture::Bind()
{
    if (m_glName == 0) CreateGLObject();
    glEnable(m_target);
    glBindTexture(m_target, m_glName);
    // The environment mode is texture-unit state, not object state, so it is set on every bind.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, m_environmentMode);
}

void GLTexture::Unbind()
{
    glBindTexture(m_target, 0);
    glDisable(m_target);
}

void GLTexture::Release()
{
    if (m_glName == 0) return;
    if (IsContextCurrent()) {
        GLuint name = m_glName;
        glDeleteTextures(1, &name);
    } else {
        // An older pending name would be lost: hand it to the shared orphan list.
        if (m_pendingGLName != 0) {
            std::lock_guard<std::mutex> lock(s_orphanLock);
            s_orphans.push_back(m_pendingGLName);
        }
        m_pendingGLName = m_glName;
        dravvel::DebugLog("GLTexture %d: release deferred, no GL context\n", m_id);
    }
    m_glName = 0;
}

// Format and parameters survive; only the GL object and the texels go.
void GLTexture::Clear()
{
    Release();
    m_texels.clear();
    m_width = m_height = m_bytesPerTexel = 0;
}

std::vector<uint8_t> MakeCheckerboardTexels(unsigned n, unsigned a, bool withAlpha)
{
    const unsigned channels = withAlpha ? 4 : 3;
    std::vector<uint8_t> bytes(size_t(n) * n * channels);
    // A zero square side is treated as 1. Example: n=4 and a=2 make texel (0,0) white, (0,2) black
    // and (2,2) white, with rows indexed by c.
    if (a == 0) a = 1;
    for (unsigned c = 0; c < n; ++c) {
        for (unsigned i = 0; i < n; ++i) {
            const bool white = ((c / a) % 2) == ((i / a) % 2);
            uint8_t* t = &bytes[(size_t(c) * n + i) * channels];
            t[0] = t[1] = t[2] = white ? 255 : 0;
            if (withAlpha) t[3] = 255;
        }
    }
    return bytes;
}
