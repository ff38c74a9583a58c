// A plain tool target with a frame, and helpers that find the pixel under a tool-local point.
#pragma once
#include <set>
#include <string>

#include "sceneobjects/ITool3DTarget.h"
#include "tools/Tool3DManager.h"
#include "wml/ExtendedWmlCamera.h"

namespace tooltest {

struct FrameTarget : vrkui::ITool3DTarget {
    explicit FrameTarget(const Wml::Vector3<float>& origin = Wml::Vector3<float>::ZERO,
                         std::set<std::string> tools = {"Translation3D", "Rotation3D"})
        : frame(origin), supported(std::move(tools)) {}
    Wml::Frame3<float> GetFrame() override { return frame; }
    void Translate(const Wml::Vector3<float>& v, bool relative) override
    {
        frame.SetOrigin(relative ? frame.Origin() + v : v);
        ++moves;
    }
    void Rotate(const Wml::Matrix3<float>& m) override
    {
        frame.Rotate(m);
        ++moves;
    }
    bool SupportsTool(const std::string& name) override { return supported.count(name) != 0; }

    Wml::Frame3<float> frame;
    std::set<std::string> supported;
    int moves = 0;
};

// The camera of a fresh view: eye (0, 0, 5) looking at the origin, 30 degrees, width x height.
inline Wml::ExtendedWmlCamera MakeCamera(int width = 640, int height = 480)
{
    Wml::ExtendedWmlCamera camera(width, height);
    camera.SetTargetFrame({0, 0, 5}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 0});
    camera.SetViewPort(0, 0, width, height);
    camera.SetFrustum(30.0f, float(width) / float(height), 0.1f, 100.0f);
    return camera;
}

// Pixel (column, row from the bottom) whose tool ray passes nearest a tool-local point, as
// floats (the inverse of ToolSpace::PickRay).
inline void PixelOf(const vrkui::ToolSpace& space, const Wml::Vector3<float>& local, float& x, float& y)
{
    const Wml::Vector3<float> p = space.position + space.orientation * local;
    const float scale = space.perspective ? space.depth / -p.Z() : 0.5f;
    x = p.X() * scale + 0.5f * float(space.viewport.width);
    y = p.Y() * scale + 0.5f * float(space.viewport.height) - 1.0f;
}

inline vrkui::InputEvent Press(int x, int y) { return {0, x, y, true, false}; }
inline vrkui::InputEvent DragTo(int x, int y) { return {0, x, y, true, true}; }
inline vrkui::InputEvent Release(int x, int y) { return {0, x, y, false, true}; }

}  // namespace tooltest
