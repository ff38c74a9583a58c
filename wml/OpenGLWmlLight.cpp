/*
 * Implements the setters that clamp light settings into the ranges fixed-function OpenGL accepts,
 * and the calls that send the stored settings to light GL_LIGHT0 + index in the current context.
 */
#include "wml/OpenGLWmlLight.h"

#include <GL/gl.h>

namespace Wml {

// Goes through SetIndex so the constructor clamps the same way, e.g. 9 becomes 7 and -2 becomes 0.
OpenGLWmlLight::OpenGLWmlLight(int index) : m_index(0) { SetIndex(index); }

void OpenGLWmlLight::SetIndex(int index) { m_index = index < 0 ? 0 : (index >= kMaxLights ? kMaxLights - 1 : index); }

void OpenGLWmlLight::SetSpot(const Vector3<float>& direction, float cutoffDegrees, float exponent)
{
    m_spotDirection = direction;
    // Any cutoff outside 0..90 (say 120, or NaN, which fails both tests) becomes 180, the no-cone
    // value.
    m_spotCutoff = (cutoffDegrees >= 0.0f && cutoffDegrees <= 90.0f) ? cutoffDegrees : 180.0f;
    // Kept within 0..128, e.g. 200 becomes 128.
    m_spotExponent = exponent < 0.0f ? 0.0f : (exponent > 128.0f ? 128.0f : exponent);
}

void OpenGLWmlLight::SetAttenuation(float constant, float linear, float quadratic)
{
    // GL rejects negative factors; keep them non-negative and the constant term alive.
    m_attenuation[0] = constant < 0.0f ? 0.0f : constant;
    m_attenuation[1] = linear < 0.0f ? 0.0f : linear;
    m_attenuation[2] = quadratic < 0.0f ? 0.0f : quadratic;
}

void OpenGLWmlLight::SetupLight() const
{
    const GLenum light = GLenum(GL_LIGHT0 + m_index);
    // w = 0 makes GL treat the position as a direction, w = 1 as a point.
    const GLfloat position[4] = {m_position[0], m_position[1], m_position[2], m_directional ? 0.0f : 1.0f};
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_AMBIENT, static_cast<const float*>(m_ambient));
    glLightfv(light, GL_DIFFUSE, static_cast<const float*>(m_diffuse));
    glLightfv(light, GL_SPECULAR, static_cast<const float*>(m_specular));
    const GLfloat spot[3] = {m_spotDirection[0], m_spotDirection[1], m_spotDirection[2]};
    glLightfv(light, GL_SPOT_DIRECTION, spot);
    glLightf(light, GL_SPOT_CUTOFF, m_spotCutoff);
    glLightf(light, GL_SPOT_EXPONENT, m_spotExponent);
    glLightf(light, GL_CONSTANT_ATTENUATION, m_attenuation[0]);
    glLightf(light, GL_LINEAR_ATTENUATION, m_attenuation[1]);
    glLightf(light, GL_QUADRATIC_ATTENUATION, m_attenuation[2]);
    if (m_enabled) glEnable(light);
    else glDisable(light);
}

void OpenGLWmlLight::Disable() const { glDisable(GLenum(GL_LIGHT0 + m_index)); }

}  // namespace Wml
