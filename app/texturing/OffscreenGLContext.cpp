/*
 * Builds an off-screen Qt surface, a context that shares with the application's global share
 * context when there is one, and a framebuffer object of the requested size, all held in one State
 * that Destroy tears down. Create, ReadPixels and Destroy each record the context, surface and
 * framebuffer binding that were current through PreviousBinding and put them back afterwards.
 * MakeCurrent and Done do the same across a pair of calls. ReadPixels works whether or not this
 * context is already current. Failures are logged and, in a widget application, shown in a message
 * box.
 */
#include "texturing/OffscreenGLContext.h"

#include "debuglog/DebugLog.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPointer>
#include <GL/gl.h>

#ifndef GL_FRAMEBUFFER_BINDING
// Fallback definitions for OpenGL headers that lack the framebuffer-object names.
#define GL_FRAMEBUFFER_BINDING 0x8CA6
#endif
#ifndef GL_FRAMEBUFFER
#define GL_FRAMEBUFFER 0x8D40
#endif

namespace {

// Every failure is logged; the message box appears only when the running application is a widget
// QApplication.
void ReportFailure()
{
    dravvel::DebugLog("OffscreenGLContext: ChoosePixelFormat failed\n");
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        dravvel::ShowMessageBox(QStringLiteral("ChoosePixelFormat failed"), QString(), dravvel::MessageButtons::Ok,
                                dravvel::MessageIcon::Error);
}

// The GL binding in force before a switch. The context is a QPointer, so it reads null if that
// context is destroyed meanwhile.
struct PreviousBinding {
    QPointer<QOpenGLContext> context;
    QSurface* surface = nullptr;
    GLint framebuffer = 0;

    void Remember()
    {
        context = QOpenGLContext::currentContext();
        surface = context ? context->surface() : nullptr;
        framebuffer = 0;
        // glGetIntegerv reads from the current context, so it is only asked when one exists;
        // otherwise the framebuffer stays 0.
        if (context) glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    }
    void Restore()
    {
        // When nothing was current, or that context has gone, nothing is restored and no context
        // is made current.
        if (!context || !surface) return;
        // Rebinding the remembered framebuffer puts back an FBO the caller had bound, not just its
        // context.
        if (context->makeCurrent(surface)) context->functions()->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    }
};

}  // namespace

// Members are destroyed in reverse order: framebuffer, then context, then surface.
struct OffscreenGLContext::State {
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
    PreviousBinding previous;  // what MakeCurrent(true) found current
};

OffscreenGLContext::OffscreenGLContext() = default;

OffscreenGLContext::~OffscreenGLContext() { Destroy(); }

// True only when the whole chain up to a valid framebuffer succeeded, because Create keeps m_state
// only then.
bool OffscreenGLContext::IsCreated() const { return m_state && m_state->framebuffer; }

bool OffscreenGLContext::Create(int width, int height)
{
    // Any earlier context is dropped first, so a failed second Create leaves the object uncreated
    // and zero-sized.
    Destroy();
    // Surfaces and contexts need a GUI application; without one there is nothing to choose from.
    if (width <= 0 || height <= 0 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        ReportFailure();
        return false;
    }
    auto state = std::make_unique<State>();
    // Starts from the application's default format, so its other settings carry over, then asks
    // for 8-bit RGBA and at least 16 bits of depth.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    if (format.depthBufferSize() < 16) format.setDepthBufferSize(16);

    state->surface = std::make_unique<QOffscreenSurface>();
    state->surface->setFormat(format);
    state->surface->create();
    state->context = std::make_unique<QOpenGLContext>();
    state->context->setFormat(format);
    if (QOpenGLContext* share = QOpenGLContext::globalShareContext()) state->context->setShareContext(share);
    if (!state->surface->isValid() || !state->context->create()) {
        ReportFailure();
        return false;
    }

    // Making the new context current replaces the caller's binding, which is put back at the end
    // whether or not the framebuffer was made.
    PreviousBinding previous;
    previous.Remember();
    bool ok = state->context->makeCurrent(state->surface.get());
    if (ok) {
        QOpenGLFramebufferObjectFormat fboFormat;
        fboFormat.setAttachment(QOpenGLFramebufferObject::Depth);
        fboFormat.setInternalTextureFormat(GL_RGBA8);
        state->framebuffer = std::make_unique<QOpenGLFramebufferObject>(width, height, fboFormat);
        ok = state->framebuffer->isValid();
        // An invalid framebuffer is freed while its context is still current, before doneCurrent.
        if (!ok) state->framebuffer.reset();
        state->context->doneCurrent();
    }
    previous.Restore();
    if (!ok) {
        ReportFailure();
        return false;
    }
    // Only a fully built state is kept; on failure the local state is destroyed on return.
    m_state = std::move(state);
    m_width = width;
    m_height = height;
    return true;
}

bool OffscreenGLContext::MakeCurrent(bool rememberPrevious)
{
    if (!IsCreated()) return false;
    // Remembers only when switching from another context, so a second MakeCurrent does not
    // overwrite the original binding with this context itself.
    if (rememberPrevious && QOpenGLContext::currentContext() != m_state->context.get()) m_state->previous.Remember();
    if (!m_state->context->makeCurrent(m_state->surface.get())) return false;
    // The FBO is bound on each call so drawing lands in it, and the viewport is reset to its full
    // size, e.g. 512x256 gives glViewport(0, 0, 512, 256).
    m_state->framebuffer->bind();
    glViewport(0, 0, m_width, m_height);
    return true;
}

void OffscreenGLContext::Done(bool restore)
{
    if (!m_state) return;
    // Releases whichever context is current, even one that is not this object's.
    if (QOpenGLContext* current = QOpenGLContext::currentContext()) current->doneCurrent();
    if (restore) m_state->previous.Restore();
    // The remembered binding is cleared in every case, so a later Done(true) without a new
    // MakeCurrent(true) restores nothing.
    m_state->previous = PreviousBinding();
}

bool OffscreenGLContext::ReadPixels(std::vector<uint8_t>& bytes, const unsigned channelMap[3], bool withAlpha)
{
    if (!IsCreated()) return false;
    // Works inside a MakeCurrent/Done pair or outside one. Only outside does it switch contexts
    // and put the previous binding back.
    const bool wasCurrent = QOpenGLContext::currentContext() == m_state->context.get();
    PreviousBinding previous;
    if (!wasCurrent) {
        previous.Remember();
        if (!m_state->context->makeCurrent(m_state->surface.get())) return false;
    }
    m_state->framebuffer->bind();
    std::vector<uint8_t> rgba;
    // Always reads four channels, so the source stride is a fixed 4 bytes per pixel whatever is
    // written out.
    ReadCurrentPixels(rgba, m_width, m_height, true);
    if (!wasCurrent) {
        m_state->context->doneCurrent();
        previous.Restore();
    }
    const size_t count = size_t(m_width) * m_height;
    const unsigned channels = withAlpha ? 4 : 3;
    bytes.resize(count * channels);
    for (size_t p = 0; p < count; ++p) {
        const uint8_t* s = &rgba[p * 4];
        uint8_t* d = &bytes[p * channels];
        // Out-of-range map entries fall back to the same channel: with {2,1,0} a pixel (10,20,30)
        // becomes (30,20,10); with {5,1,0} it becomes (10,20,10).
        for (int k = 0; k < 3; ++k) d[k] = s[channelMap[k] < 3 ? channelMap[k] : k];
        if (withAlpha) d[3] = 255;
    }
    return true;
}

void OffscreenGLContext::ReadCurrentPixels(std::vector<uint8_t>& bytes, int width, int height, bool withAlpha)
{
    const int channels = withAlpha ? 4 : 3;
    // Sized and zeroed first, so the caller gets a buffer of the expected length even without a
    // current context; negative sizes count as zero.
    bytes.assign(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * channels, 0);
    if (bytes.empty() || !QOpenGLContext::currentContext()) return;
    GLint previousAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    // Alignment 1 keeps rows tightly packed: an RGB row 3 pixels wide is 9 bytes, which alignment
    // 4 would pad to 12 and write past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, withAlpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
}

void OffscreenGLContext::Destroy()
{
    if (!m_state) return;
    // The framebuffer can only be freed with its context current; whatever was current
    // before is restored afterwards.
    PreviousBinding previous;
    QOpenGLContext* current = QOpenGLContext::currentContext();
    const bool otherWasCurrent = current && current != m_state->context.get();
    if (otherWasCurrent) previous.Remember();
    // The reset after this block releases the framebuffer object in either case.
    if (m_state->framebuffer && m_state->context->makeCurrent(m_state->surface.get())) {
        m_state->framebuffer.reset();
        m_state->context->doneCurrent();
    }
    m_state->framebuffer.reset();
    m_state.reset();
    // Only a different context that was current is restored; if this one was current, none is
    // afterwards.
    if (otherWasCurrent) previous.Restore();
    m_width = m_height = 0;
}
