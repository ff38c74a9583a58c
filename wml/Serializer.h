// Scene documents (".xml"): records with a text type and a numeric id, each holding typed
// values under keys (see SerializerValues.h). Floats are written in their shortest form
// that reads back to the same bits; numbers are read and written the same way under any
// locale. The layout is described in Serializer.cpp.
#pragma once
#include <string>

#include "wml/SerializerBase.h"
#include "wml/SerializerValues.h"

namespace Wml {

class Serializer;

class SerializerRecord : public SerializerValues {
public:
    SerializerRecord(unsigned int id, std::string typeName) : m_id(id), m_typeName(std::move(typeName)) {}
    unsigned int GetID() const { return m_id; }
    const std::string& GetTypeName() const { return m_typeName; }

private:
    unsigned int m_id;
    std::string m_typeName;
};

class SerializerRecordReader {
public:
    virtual ~SerializerRecordReader() = default;
    // Called by RestoreRecords for every record.
    virtual bool ReadRecord(Serializer* serializer, SerializerRecord* record) = 0;
};

class Serializer : public SerializerBase<Serializer, SerializerRecord, SerializerRecordReader> {
public:
    // Layout version written to files; files of a later version are refused.
    static constexpr unsigned int VERSION = 1;

    // A new record with a fresh id (never 1 to 3). Null for an empty type name or one with
    // control characters, or when every id is taken.
    SerializerRecord* CreateRecord(const std::string& typeName);

protected:
    bool Encode(std::string& bytes) const override;
    bool Decode(const char* data, std::size_t size, RecordList& records) const override;
};

}  // namespace Wml
