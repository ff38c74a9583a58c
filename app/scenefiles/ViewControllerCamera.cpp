/*
 * Forwards camera record reads and writes to a view controller; each call returns false when no
 * controller was given.
 */
#include "scenefiles/ViewControllerCamera.h"

#include "shell/CViewController.h"

namespace dravvel {

bool ViewControllerCamera::WriteCamera(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    return m_controller && m_controller->Write(serializer, record);
}

bool ViewControllerCamera::RestoreCamera(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    return m_controller && m_controller->Restore(serializer, record);
}

bool ViewControllerCamera::RestoreOldCamera(WmlDeprecated::Serializer* serializer, WmlDeprecated::SerializerRecord* record)
{
    // The controller's old-format restore takes the record first, then the serializer.
    return m_controller && m_controller->RestoreOld(record, serializer);
}

}  // namespace dravvel
