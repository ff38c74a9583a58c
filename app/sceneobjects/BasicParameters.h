// Parameters every scene object can use: its name, and the position, orientation and single
// position coordinates of any tool target.
#pragma once
#include "sceneobjects/GenericParameter.h"
#include "sceneobjects/ITool3DTarget.h"

namespace Wml {
class SerializerValues;
}

namespace vrkui {

class SceneObject;

// "Name": SetName, then NotifyListeners(null). Refused (false, nothing changes) for an empty
// name or one ever taken. Restoring a taken name from a record keeps the object's own name and is no
// error: files written earlier in the same run hold names that are taken now.
class SceneObjectParameter_Name : public GenericStringParameter {
public:
    explicit SceneObjectParameter_Name(SceneObject* object);
    bool ApplyValue(const std::string& text) override;
    std::string ReadValue() override;
    bool RestoreOld(WmlDeprecated::SerializerRecord* record) override;
    bool Restore(Wml::SerializerRecord* record) override;

private:
    bool RestoreName(const Wml::SerializerValues* record);

    SceneObject* m_object;
};

// "Position": the origin of the target's frame; set by an absolute Translate.
class BasicParameterOrigin : public GenericVector3fParameter {
public:
    explicit BasicParameterOrigin(ITool3DTarget* target);
    void ApplyValue(const Wml::Vector3f& value) override;
    Wml::Vector3f ReadValue() override;

private:
    ITool3DTarget* m_target;
};

// "Orientation": the target's axes as X-Y-Z Euler angles in degrees (the local-to-world matrix
// Rx * Ry * Rz). Setting rotates the target's current frame by the entered angles, so on a
// target with identity axes the frame read back is the one entered.
class BasicParameterOrientation : public GenericVector3fParameter {
public:
    explicit BasicParameterOrientation(ITool3DTarget* target);
    void ApplyValue(const Wml::Vector3f& degrees) override;
    Wml::Vector3f ReadValue() override;

private:
    ITool3DTarget* m_target;
};

// "X", "Y" or "Z" for axis 0, 1 or 2: one coordinate of the frame origin, from -100000 to
// 100000. Another axis reads 0 and moves nothing.
class BasicParameterOriginCoordinate : public GenericFloatParameter {
public:
    BasicParameterOriginCoordinate(ITool3DTarget* target, int axis);
    void GetRange(float& minimum, float& maximum) override;
    void ApplyValue(float value) override;
    float ReadValue() override;

private:
    ITool3DTarget* m_target;
    int m_axis;
};

}  // namespace vrkui
