// The handle shapes of the 3D tools: a sphere, a circle (a ring, picked within 20 tool units)
// and a chevron (a drawn mark that is never picked). Each draws a unit model compiled once
// per GL context (ShapeDisplayLists), scaled and turned into place.
#pragma once
#include "tools/IShape.h"
#include "wml/Circle3.h"
#include "wml/Matrix3.h"
#include "wml/Sphere3.h"

namespace vrkui {

class Sphere : public IShape {
public:
    Sphere() = default;
    Sphere(const Wml::Vector3<float>& centre, float radius) : m_sphere(centre, radius) {}

    // The nearest crossing of the surface in front of the ray origin (the exit point for a
    // ray that starts inside).
    bool HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t) const override;
    // A GLU sphere of 20 slices and 20 stacks.
    void Render(const Wml::ColorRGBA& colour) const override;

    const Wml::Sphere3<float>& GetSphere() const { return m_sphere; }
    void SetCentre(const Wml::Vector3<float>& centre) { m_sphere.Center = centre; }
    void SetRadius(float radius) { m_sphere.Radius = radius; }

private:
    Wml::Sphere3<float> m_sphere;
};

class Circle : public IShape {
public:
    // A ray passes "on" the circle when its line comes within this many tool units.
    static constexpr float kPickDistance = 20.0f;

    Circle() = default;
    Circle(const Wml::Vector3<float>& centre, const Wml::Vector3<float>& normal, float radius, float lineWidth = 2.0f);

    // The ray's line passes within kPickDistance of the ring and the closest ring point lies
    // in front of the ray origin.
    bool HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t) const override;
    // A loop of 60 segments, lighting off.
    void Render(const Wml::ColorRGBA& colour) const override;

    const Wml::Circle3<float>& GetCircle() const { return m_circle; }
    void SetCentre(const Wml::Vector3<float>& centre) { m_circle.Center = centre; }
    void SetNormal(const Wml::Vector3<float>& normal);
    void SetRadius(float radius) { m_circle.Radius = radius; }
    float GetLineWidth() const { return m_lineWidth; }
    // The rotation that takes Z onto the normal (identity for +Z, a half turn about X for -Z).
    const Wml::Matrix3<float>& GetOrientation() const { return m_orientation; }

protected:
    Wml::Circle3<float> m_circle;
    Wml::Matrix3<float> m_orientation = Wml::Matrix3<float>::IDENTITY;
    float m_lineWidth = 2.0f;
};

// Oriented like a circle, drawn as the strip (-1, 0, 0), (0, 0.6, 0), (1, 0, 0) scaled by the
// radius and turned by its angle about the local Z axis.
class Chevron : public Circle {
public:
    Chevron() = default;
    Chevron(const Wml::Vector3<float>& centre, const Wml::Vector3<float>& normal, float size, float angle,
            float lineWidth = 2.0f)
        : Circle(centre, normal, size, lineWidth), m_angle(angle) {}

    // A chevron marks a handle; it is never picked itself.
    bool HitTest(const Wml::Ray3<float>&, Wml::Vector3<float>&, float&) const override { return false; }
    void Render(const Wml::ColorRGBA& colour) const override;

    float GetAngle() const { return m_angle; }
    void SetAngle(float radians) { m_angle = radians; }

private:
    float m_angle = 0.0f;
};

}  // namespace vrkui
