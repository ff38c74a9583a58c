// The view controller as the scene files' camera: its record operations move the camera and
// tell its listeners.
#pragma once
#include "scenefiles/SceneFileInterfaces.h"

class CViewController;

namespace dravvel {

class ViewControllerCamera : public ISceneFileCamera {
public:
    explicit ViewControllerCamera(CViewController* controller) : m_controller(controller) {}
    bool WriteCamera(Wml::Serializer* serializer, Wml::SerializerRecord* record) override;
    bool RestoreCamera(Wml::Serializer* serializer, Wml::SerializerRecord* record) override;
    bool RestoreOldCamera(WmlDeprecated::Serializer* serializer, WmlDeprecated::SerializerRecord* record) override;

private:
    CViewController* m_controller;
};

}  // namespace dravvel
