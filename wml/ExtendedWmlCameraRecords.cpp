/*
 * Maps the camera to and from the named values shared by the current and deprecated serializer
 * records. StoreValues writes all nine keys and stops at the first that fails. RestoreValues
 * checks everything and builds a candidate copy. The camera is overwritten only once every check
 * has passed.
 */
#include <cmath>

#include "wml/DeprecatedSerializer.h"
#include "wml/ExtendedWmlCamera.h"
#include "wml/Serializer.h"

namespace Wml {
namespace {

// How far stored unit vectors may stray before they count as hand-edited.
constexpr float kUnitTolerance = 1e-3f;

// The comparison is per component within kUnitTolerance, not by vector length.
bool Near(const Vector3<float>& a, const Vector3<float>& b)
{
    return std::fabs(a.X() - b.X()) <= kUnitTolerance && std::fabs(a.Y() - b.Y()) <= kUnitTolerance &&
           std::fabs(a.Z() - b.Z()) <= kUnitTolerance;
}

}  // namespace

bool ExtendedWmlCamera::StoreValues(SerializerValues& values) const
{
    return values.SetValue("Eye", m_eye) && values.SetValue("Target", m_target) && values.SetValue("Up", m_up) &&
           values.SetValue("Left", m_left) && values.SetValue("Direction", m_direction) &&
           values.SetValue("Perspective", m_perspective ? 1 : 0) && values.SetValue("FieldOfView", m_fovDegrees) &&
           values.SetValue("Near", m_near) && values.SetValue("Far", m_far);
}

bool ExtendedWmlCamera::RestoreValues(const SerializerValues& values)
{
    Vector3<float> eye, target, up, left, direction;
    int perspective = 1;
    float fov = 0.0f, nearPlane = 0.0f, farPlane = 0.0f;
    // Direction is not required here; it is read later with the computed view as its default.
    if (!values.GetValue("Eye", eye, eye) || !values.GetValue("Target", target, target) ||
        !values.GetValue("Up", up, up) || !values.GetValue("Left", left, left) ||
        !values.GetValue("Perspective", perspective, 1) || (perspective != 0 && perspective != 1) ||
        !values.GetValue("FieldOfView", fov, 0.0f) || !values.GetValue("Near", nearPlane, 0.0f) ||
        !values.GetValue("Far", farPlane, 0.0f))
        return false;
    Vector3<float> toTarget = target - eye;
    // A record with the eye on the target gives no view direction and is refused.
    if (toTarget.Normalize() == 0.0f) return false;
    // An up vector along the view leaves no frame.
    const Vector3<float> across = up - toTarget * toTarget.Dot(up);
    // When up = toTarget, across is zero and there is no frame.
    if (across.Length() <= kUnitTolerance) return false;

    // The candidate is a copy, so any failure below leaves *this untouched. Aspect comes from the
    // live camera because it is not stored.
    ExtendedWmlCamera restored = *this;
    if (!restored.SetFrustum(fov, m_aspect, nearPlane, farPlane)) return false;
    restored.m_perspective = perspective == 1;
    const bool hasDirection = values.GetValue("Direction", direction, toTarget);
    // Stored vectors are taken as they stand only when they already form the frame SetTargetFrame
    // would build, to within 1e-3; this is what makes a restore bit for bit.
    const bool orthonormal = Near(direction, toTarget) && std::fabs(up.Length() - 1.0f) <= kUnitTolerance &&
                             std::fabs(up.Dot(direction)) <= kUnitTolerance && Near(left, up.Cross(direction));
    if (hasDirection && orthonormal) {
        restored.m_eye = eye;
        restored.m_target = target;
        restored.m_up = up;
        restored.m_left = left;
        restored.m_direction = direction;
    } else {
        restored.SetTargetFrame(eye, left, up, target);
    }
    *this = restored;
    return true;
}

bool ExtendedWmlCamera::Store(Serializer*, SerializerRecord* record) const
{
    return record && StoreValues(*record);
}

bool ExtendedWmlCamera::Restore(Serializer*, SerializerRecord* record) { return record && RestoreValues(*record); }

WmlDeprecated::SerializerRecord* ExtendedWmlCamera::StoreOld(WmlDeprecated::Serializer* serializer) const
{
    // A null serializer yields null.
    WmlDeprecated::SerializerRecord* record = serializer ? serializer->CreateRecord(OLD_RECORD_TYPE) : nullptr;
    return record && StoreValues(*record) ? record : nullptr;
}

bool ExtendedWmlCamera::RestoreOld(WmlDeprecated::Serializer*, WmlDeprecated::SerializerRecord* record)
{
    return record && RestoreValues(*record);
}

}  // namespace Wml
