// The 2D templates of sweeps and revolutions in scene files: each is a record of its own that
// the shape's record names by id. Objects share templates through shared pointers; a file
// read hands every object that names one record the same template.
#pragma once
#include <memory>
#include <vector>

#include "vrkimplicit/ScalarField2D.h"

namespace Wml {
class Serializer;
class SerializerRecord;
class SerializerValues;
}  // namespace Wml
namespace WmlDeprecated {
class Serializer;
class SerializerRecord;
}  // namespace WmlDeprecated

namespace vrkui_bt {

using TemplatePtr = std::shared_ptr<vrkimplicit::ScalarField2D>;

// Writes and finds template records for one serializer.
class TemplateIO {
public:
    virtual ~TemplateIO() = default;
    // The key under which a shape's record names its template.
    virtual const char* FieldKey() const = 0;
    // Writes the template as a record of its own: the record's id, or 0 on failure.
    virtual unsigned int Store(vrkimplicit::ScalarField2D* field) = 0;
    // The template that a record id names, or null.
    virtual TemplatePtr Find(unsigned int id) = 0;
};

// ".xml": "FieldID". Find answers only templates already restored and registered by
// RestoreTemplateRecord (the reader's first pass).
class XmlTemplateIO : public TemplateIO {
public:
    explicit XmlTemplateIO(Wml::Serializer* serializer) : m_serializer(serializer) {}
    const char* FieldKey() const override { return "FieldID"; }
    unsigned int Store(vrkimplicit::ScalarField2D* field) override;
    TemplatePtr Find(unsigned int id) override;

private:
    Wml::Serializer* m_serializer;
};

// ".ssn": "2DFieldID". Find reads the named record (a template registered under the id is
// shared instead).
class OldTemplateIO : public TemplateIO {
public:
    explicit OldTemplateIO(WmlDeprecated::Serializer* serializer) : m_serializer(serializer) {}
    const char* FieldKey() const override { return "2DFieldID"; }
    unsigned int Store(vrkimplicit::ScalarField2D* field) override;
    TemplatePtr Find(unsigned int id) override;

private:
    WmlDeprecated::Serializer* m_serializer;
};

// The first pass of reading a ".xml" scene: every template record becomes a field,
// registered under its record id for the shapes that name it. The holder keeps the fields
// until the read is over; shapes that took one keep it after that.
class TemplateRecordRestorer {
public:
    // False for a record that is not a template, or one that does not restore.
    bool RestoreTemplateRecord(Wml::Serializer* serializer, Wml::SerializerRecord* record);

private:
    std::vector<std::unique_ptr<TemplatePtr>> m_held;
};

}  // namespace vrkui_bt
