/*
 * Global hands out one function-local static store, built on its first call; Clear empties both
 * lists; DrawGL sends the points, then the lines, in immediate mode between a push and pop of the
 * enable, current-colour, point and line attributes it changes.
 */
#include "wml/DebugData.h"

#include <GL/gl.h>

namespace Wml {

DebugData& DebugData::Global()
{
    static DebugData data;
    return data;
}

void DebugData::Clear()
{
    m_points.clear();
    m_lines.clear();
}

void DebugData::DrawGL(float pointSize, float lineWidth) const
{
    // An empty store returns before making any GL call.
    if (IsEmpty()) return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    if (!m_points.empty()) {
        glPointSize(pointSize);
        glBegin(GL_POINTS);
        for (const Point& p : m_points) {
            glColor4fv(static_cast<const float*>(p.color));
            glVertex3fv(static_cast<const float*>(p.position));
        }
        glEnd();
    }
    if (!m_lines.empty()) {
        glLineWidth(lineWidth);
        glBegin(GL_LINES);
        for (const Line& l : m_lines) {
            glColor4fv(static_cast<const float*>(l.color));
            glVertex3fv(static_cast<const float*>(l.from));
            glVertex3fv(static_cast<const float*>(l.to));
        }
        glEnd();
    }
    glPopAttrib();
}

}  // namespace Wml
