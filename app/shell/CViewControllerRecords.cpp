/*
 * Passes scene-file reading and writing through to the camera, answering false or null when there
 * is no camera; a successful restore in either format also notifies the view listeners.
 */
#include "shell/CViewController.h"
#include "wml/ExtendedWmlCamera.h"

bool CViewController::RestoreOld(WmlDeprecated::SerializerRecord* record, WmlDeprecated::Serializer* serializer)
{
    if (!m_camera || !m_camera->RestoreOld(serializer, record)) return false;
    NotifyViewChanged();
    return true;
}

WmlDeprecated::SerializerRecord* CViewController::WriteOld(WmlDeprecated::Serializer* serializer)
{
    return m_camera ? m_camera->StoreOld(serializer) : nullptr;
}

bool CViewController::Write(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    // False without a camera, otherwise whatever the camera's Store reports.
    return m_camera && m_camera->Store(serializer, record);
}

bool CViewController::Restore(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    if (!m_camera || !m_camera->Restore(serializer, record)) return false;
    NotifyViewChanged();
    return true;
}
