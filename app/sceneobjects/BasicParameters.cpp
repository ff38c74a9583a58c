/*
 * Parameters that edit a scene object's name and a tool target's position and orientation. Each
 * reads its value from the object or target in ReadValue and writes it back in ApplyValue. The
 * generic bases validate and cache values around these calls.
 */
#include "sceneobjects/BasicParameters.h"

#include "sceneobjects/SceneObject.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/Serializer.h"
#include "wml/WmlMath.h"

namespace vrkui {
namespace {

const char* CoordinateName(int axis)
{
    static const char* const names[] = {"X", "Y", "Z"};
    return axis >= 0 && axis < 3 ? names[axis] : "?";
}

bool IsAxis(int axis) { return axis >= 0 && axis < 3; }

}  // namespace

SceneObjectParameter_Name::SceneObjectParameter_Name(SceneObject* object)
    : GenericStringParameter("Name", object->GetName()), m_object(object)
{
}

bool SceneObjectParameter_Name::ApplyValue(const std::string& text)
{
    // A refused name leaves the object untouched and its listeners unnotified.
    if (!m_object->SetName(text)) return false;
    m_object->NotifyListeners(nullptr);
    return true;
}

std::string SceneObjectParameter_Name::ReadValue() { return m_object->GetName(); }

bool SceneObjectParameter_Name::RestoreOld(WmlDeprecated::SerializerRecord* record)
{
    return RestoreName(record);
}

bool SceneObjectParameter_Name::Restore(Wml::SerializerRecord* record) { return RestoreName(record); }

bool SceneObjectParameter_Name::RestoreName(const Wml::SerializerValues* record)
{
    if (!record) return false;
    std::string name;
    // A record without the key keeps the current name and still succeeds; a key whose value cannot
    // be read fails.
    if (!record->HasValue(GetName())) return true;
    if (!record->GetValue(GetName(), name, std::string())) return false;
    // SetStringValue's result is ignored, so a name that is already taken leaves the old name and
    // the restore still returns true.
    if (name != m_object->GetName()) SetStringValue(name);
    return true;
}

BasicParameterOrigin::BasicParameterOrigin(ITool3DTarget* target)
    : GenericVector3fParameter("Position", target->GetFrame().Origin()), m_target(target)
{
}

void BasicParameterOrigin::ApplyValue(const Wml::Vector3f& value) { m_target->Translate(value, false); }

Wml::Vector3f BasicParameterOrigin::ReadValue() { return m_target->GetFrame().Origin(); }

BasicParameterOrientation::BasicParameterOrientation(ITool3DTarget* target)
    : GenericVector3fParameter("Orientation"), m_target(target)
{
    // The base was given no value, so Refresh fills the cached value and its text from the target.
    Refresh();
}

void BasicParameterOrientation::ApplyValue(const Wml::Vector3f& degrees)
{
    Wml::Matrix3f m;
    // Degrees are turned into radians before the rotation is built; for example, 90 becomes about
    // 1.5708.
    m.FromEulerAnglesXYZ(degrees[0] * Wml::Mathf::DEG_TO_RAD, degrees[1] * Wml::Mathf::DEG_TO_RAD,
                         degrees[2] * Wml::Mathf::DEG_TO_RAD);
    m_target->Rotate(m);
}

Wml::Vector3f BasicParameterOrientation::ReadValue()
{
    float x, y, z;
    m_target->GetFrame().GetLocalToWorld().ToEulerAnglesXYZ(x, y, z);
    return Wml::Vector3f(x * Wml::Mathf::RAD_TO_DEG, y * Wml::Mathf::RAD_TO_DEG, z * Wml::Mathf::RAD_TO_DEG);
}

BasicParameterOriginCoordinate::BasicParameterOriginCoordinate(ITool3DTarget* target, int axis)
    : GenericFloatParameter(CoordinateName(axis), IsAxis(axis) ? target->GetFrame().Origin()[axis] : 0.0f),
      m_target(target), m_axis(axis)
{
}

void BasicParameterOriginCoordinate::GetRange(float& minimum, float& maximum)
{
    minimum = -100000.0f;
    maximum = 100000.0f;
}

void BasicParameterOriginCoordinate::ApplyValue(float value)
{
    if (!IsAxis(m_axis)) return;
    Wml::Vector3f origin = m_target->GetFrame().Origin();
    // Only the chosen coordinate changes: origin (1, 2, 3) with axis 1 and value 5 translates to
    // (1, 5, 3).
    origin[m_axis] = value;
    m_target->Translate(origin, false);
}

float BasicParameterOriginCoordinate::ReadValue() { return IsAxis(m_axis) ? m_target->GetFrame().Origin()[m_axis] : 0.0f; }

}  // namespace vrkui
