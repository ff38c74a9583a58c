/*
 * Per-context display lists of the unit handle models. Get compiles all three shapes into one
 * consecutive block of names the first time a context asks, stores the block base in a static
 * table keyed by the context, and hooks the context's destruction to drop the entry. Draw falls
 * back to immediate mode when no list is available.
 */
#include "tools/ShapeDisplayLists.h"

#include <QObject>
#include <QOpenGLContext>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <map>

#include "wml/WmlMath.h"

namespace vrkui {

namespace {

struct ContextLists {
    unsigned base = 0;  // the three lists are base, base + 1, base + 2 in UnitShape order
    QMetaObject::Connection connection;
};

std::map<const QOpenGLContext*, ContextLists>& Table()
{
    // A function-local static, so the table is built on first use whatever the static
    // initialisation order.
    static std::map<const QOpenGLContext*, ContextLists> table;
    return table;
}

void DrawModel(UnitShape shape)
{
    switch (shape) {
    case UnitShape::Sphere: ShapeDisplayLists::DrawUnitSphere(); break;
    case UnitShape::Circle: ShapeDisplayLists::DrawUnitCircle(); break;
    case UnitShape::Chevron: ShapeDisplayLists::DrawUnitChevron(); break;
    case UnitShape::Count: break;
    }
}

// Drops the context's entry; the names are freed only when that context is current (the
// driver frees a lone context's lists with it).
void Forget(const QOpenGLContext* context)
{
    auto it = Table().find(context);
    if (it == Table().end()) return;
    if (QOpenGLContext::currentContext() == context) glDeleteLists(it->second.base, int(UnitShape::Count));
    QObject::disconnect(it->second.connection);
    Table().erase(it);
}

}  // namespace

unsigned ShapeDisplayLists::Get(UnitShape shape)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || shape == UnitShape::Count) return 0;
    auto it = Table().find(context);
    if (it == Table().end()) {
        const unsigned base = glGenLists(int(UnitShape::Count));
        // glGenLists gives 0 on failure. Nothing is cached, so the next call tries again, and Draw
        // draws immediately meanwhile.
        if (base == 0) return 0;
        for (int i = 0; i < int(UnitShape::Count); ++i) {
            glNewList(base + unsigned(i), GL_COMPILE);
            DrawModel(UnitShape(i));
            glEndList();
        }
        ContextLists entry;
        entry.base = base;
        // DirectConnection runs Forget inside the signal, while the dying context can still be
        // current, so its lists can be deleted.
        entry.connection = QObject::connect(context, &QOpenGLContext::aboutToBeDestroyed, context,
                                            [context]() { Forget(context); }, Qt::DirectConnection);
        it = Table().emplace(context, entry).first;
    }
    // For example, with base 7: Sphere is 7, Circle 8 and Chevron 9.
    return it->second.base + unsigned(shape);
}

void ShapeDisplayLists::Draw(UnitShape shape)
{
    if (const unsigned list = Get(shape)) glCallList(list);
    else DrawModel(shape);
}

void ShapeDisplayLists::ReleaseCurrent()
{
    if (QOpenGLContext* context = QOpenGLContext::currentContext()) Forget(context);
}

int ShapeDisplayLists::ContextCount() { return int(Table().size()); }

bool ShapeDisplayLists::HasLists(const QOpenGLContext* context) { return Table().count(context) != 0; }

void ShapeDisplayLists::DrawUnitSphere()
{
    // Also called while a list compiles, so these GL calls are recorded into the list rather than
    // drawn.
    GLUquadric* quadric = gluNewQuadric();
    if (!quadric) return;
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluSphere(quadric, 1.0, kSphereSlices, kSphereStacks);
    gluDeleteQuadric(quadric);
}

void ShapeDisplayLists::DrawUnitCircle()
{
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < kCircleSegments; ++i) {
        // Vertex i sits at angle 2πi/60 on the unit circle in the XY plane; GL_LINE_LOOP closes
        // the last segment back to vertex 0.
        const float a = Wml::Math<float>::TWO_PI * float(i) / float(kCircleSegments);
        glVertex3f(std::cos(a), std::sin(a), 0.0f);
    }
    glEnd();
}

void ShapeDisplayLists::DrawUnitChevron()
{
    glBegin(GL_LINE_STRIP);
    glVertex3f(-1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.6f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f);
    glEnd();
}

}  // namespace vrkui
