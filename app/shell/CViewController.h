// Owns every change of a view's camera: zoom, pan and orbit, the preset directions, and
// telling the view listeners after each change.
#pragma once
#include <vector>

#include "shell/IViewListener.h"

namespace Wml {
class ExtendedWmlCamera;
class Serializer;
class SerializerRecord;
}  // namespace Wml
namespace WmlDeprecated {
class Serializer;
class SerializerRecord;
}  // namespace WmlDeprecated

class CViewController {
public:
    // The camera is not owned; the view creates and deletes it.
    explicit CViewController(Wml::ExtendedWmlCamera* camera);
    virtual ~CViewController() = default;

    // The camera's scene-file record. A restore changes only the camera and notifies the
    // listeners; it makes no GL call (the next frame loads the matrices). False, with camera
    // and listeners untouched, for a record that does not describe a usable camera.
    virtual bool RestoreOld(WmlDeprecated::SerializerRecord* record, WmlDeprecated::Serializer* serializer);
    // A new old-format record holding the camera, or null.
    virtual WmlDeprecated::SerializerRecord* WriteOld(WmlDeprecated::Serializer* serializer);
    virtual bool Write(Wml::Serializer* serializer, Wml::SerializerRecord* record);
    virtual bool Restore(Wml::Serializer* serializer, Wml::SerializerRecord* record);

    Wml::ExtendedWmlCamera* GetCamera() const { return m_camera; }

    // Listeners are not owned and are told in the order they were added (each once).
    void AddViewListener(IViewListener* listener);
    void RemoveViewListener(IViewListener* listener);
    void NotifyViewChanged();

    // Reloads the camera's matrices into OpenGL (a context must be current), then notifies.
    void Update();
    // DollyZoom(a + b).
    void Zoom(float a, float b);
    // PanLateral(dx), then PanVertical(dy).
    void Pan(float dx, float dy);
    // OrbitLateral(-dx), then OrbitVertical(-dy).
    void Orbit(float dx, float dy);

    // Presets: keep the target and the eye distance, look along an axis.
    void SetLeftView();
    void SetRightView();
    void SetTopView();
    void SetBottomView();
    void SetFrontView();
    void SetBackView();
    void SetThreeQuarterView();

    // Mouse amounts in camera mode, per pixel of motion (window y grows downward).
    static constexpr float ORBIT_PER_PIXEL = 0.02f;
    static constexpr float PAN_PER_PIXEL = 0.01f;
    static constexpr float ZOOM_PER_PIXEL_X = 0.07f;
    static constexpr float ZOOM_PER_PIXEL_Y = 0.02f;

private:
    void SetPreset(float eyeX, float eyeY, float eyeZ, float leftX, float leftY, float leftZ, float upX, float upY,
                   float upZ);

    Wml::ExtendedWmlCamera* m_camera;
    std::vector<IViewListener*> m_listeners;
};
