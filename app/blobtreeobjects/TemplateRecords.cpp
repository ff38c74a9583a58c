/*
 * Moves the shared 2D templates of sweeps and revolutions in and out of files, with one adapter
 * per serializer format. Store writes a field as a record of its own and returns that record's ID,
 * with 0 meaning nothing was written. Find turns an ID back into a shared template. In the XML
 * format Find only sees items registered by TemplateRecordRestorer, so template records must be
 * restored before objects that refer to them.
 */
#include "blobtreeobjects/TemplateRecords.h"

#include "wml/DeprecatedSerializer.h"
#include "wml/Serializer.h"

namespace vrkui_bt {

unsigned int XmlTemplateIO::Store(vrkimplicit::ScalarField2D* field)
{
    if (!field || !m_serializer) return 0;
    Wml::SerializerRecord* record = m_serializer->CreateRecord(field->GetTypeName());
    // Returns 0 both when no record could be created and when the field fails to fill it.
    return record && field->Store(m_serializer, record) ? record->GetID() : 0;
}

TemplatePtr XmlTemplateIO::Find(unsigned int id)
{
    // The serializer returns a pointer to a held TemplatePtr; returning a copy shares ownership
    // with every other object using that ID.
    const TemplatePtr* held = m_serializer ? m_serializer->FindItem<TemplatePtr>(id) : nullptr;
    return held ? *held : nullptr;
}

unsigned int OldTemplateIO::Store(vrkimplicit::ScalarField2D* field)
{
    if (!field || !m_serializer) return 0;
    WmlDeprecated::SerializerRecord* record = field->Serialize_Old(m_serializer);
    return record ? record->GetID() : 0;
}

TemplatePtr OldTemplateIO::Find(unsigned int id)
{
    if (!m_serializer) return nullptr;
    if (const TemplatePtr* held = m_serializer->FindItem<TemplatePtr>(id)) return *held;
    // With no registered item the record is restored directly; the result is not registered, so
    // each such call builds a separate field.
    WmlDeprecated::SerializerRecord* record = m_serializer->FindRecord(id);
    if (!record) return nullptr;
    return TemplatePtr(vrkimplicit::RestoreScalarField2D_Old(m_serializer, record));
}

bool TemplateRecordRestorer::RestoreTemplateRecord(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    if (!serializer || !record) return false;
    TemplatePtr field(vrkimplicit::RestoreScalarField2D(serializer, record));
    if (!field) return false;
    // Each TemplatePtr gets its own heap block, so the address passed to AddItem stays valid when
    // m_held grows. m_held keeps the template alive while the serializer refers to it.
    m_held.push_back(std::make_unique<TemplatePtr>(std::move(field)));
    return serializer->AddItem<TemplatePtr>(record->GetID(), m_held.back().get());
}

}  // namespace vrkui_bt
