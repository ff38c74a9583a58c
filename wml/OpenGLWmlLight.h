// One fixed-function OpenGL light (GL_LIGHT0 + index) with its settings kept on the CPU side.
// SetupLight sends them to the current context; the position goes through the modelview matrix
// that is current at that moment, as OpenGL defines.
#pragma once
#include "wml/ColorRGBA.h"
#include "wml/Vector3.h"

namespace Wml {

class OpenGLWmlLight {
public:
    static constexpr int kMaxLights = 8;

    // Index is clamped to 0..7. Defaults: a positional light at the origin, enabled, ambient
    // black, diffuse and specular white, no spot cone, no attenuation.
    explicit OpenGLWmlLight(int index = 0);

    int GetIndex() const { return m_index; }
    void SetIndex(int index);

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    // A positional light (w = 1) at `position`.
    void SetPosition(const Vector3<float>& position) { m_position = position; m_directional = false; }
    // A light at infinity shining from `towardsLight` (w = 0).
    void SetDirection(const Vector3<float>& towardsLight) { m_position = towardsLight; m_directional = true; }
    const Vector3<float>& GetPosition() const { return m_position; }
    bool IsDirectional() const { return m_directional; }

    void SetAmbient(const ColorRGBA& c) { m_ambient = c; }
    void SetDiffuse(const ColorRGBA& c) { m_diffuse = c; }
    void SetSpecular(const ColorRGBA& c) { m_specular = c; }
    const ColorRGBA& GetAmbient() const { return m_ambient; }
    const ColorRGBA& GetDiffuse() const { return m_diffuse; }
    const ColorRGBA& GetSpecular() const { return m_specular; }

    // Spot cone: cutoff in degrees, 0..90, or 180 for no cone (values outside are clamped to 180).
    void SetSpot(const Vector3<float>& direction, float cutoffDegrees, float exponent = 0.0f);
    void SetAttenuation(float constant, float linear, float quadratic);

    // Sends every setting to light GL_LIGHT0 + index and enables or disables it. Needs a
    // current GL context; does not touch GL_LIGHTING.
    void SetupLight() const;
    // Disables the light in the current context.
    void Disable() const;

private:
    int m_index;
    bool m_enabled = true;
    bool m_directional = false;
    Vector3<float> m_position;
    ColorRGBA m_ambient{0.0f, 0.0f, 0.0f, 1.0f};
    ColorRGBA m_diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBA m_specular{1.0f, 1.0f, 1.0f, 1.0f};
    Vector3<float> m_spotDirection{0.0f, 0.0f, -1.0f};
    float m_spotCutoff = 180.0f;
    float m_spotExponent = 0.0f;
    float m_attenuation[3] = {1.0f, 0.0f, 0.0f};
};

}  // namespace Wml
