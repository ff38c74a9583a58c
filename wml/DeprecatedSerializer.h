// Older scene files (".ssn") and "Export Selection": records with a numeric type and id,
// holding the same typed values as the ".xml" documents (see SerializerValues.h) in a
// compact binary layout described in DeprecatedSerializer.cpp. Floats keep their bits.
#pragma once
#include "wml/SerializerBase.h"
#include "wml/SerializerValues.h"

namespace WmlDeprecated {

class Serializer;

class SerializerRecord : public Wml::SerializerValues {
public:
    // The type of a record nobody claims.
    static constexpr unsigned int UnknownType = 0;

    SerializerRecord(unsigned int id, unsigned int type) : m_id(id), m_type(type) {}
    unsigned int GetID() const { return m_id; }
    unsigned int GetType() const { return m_type; }

private:
    unsigned int m_id;
    unsigned int m_type;
};

class SerializerRecordReader {
public:
    virtual ~SerializerRecordReader() = default;
    // Called by RestoreRecords for every record.
    virtual bool ReadRecord(Serializer* serializer, SerializerRecord* record) = 0;
};

class Serializer : public Wml::SerializerBase<Serializer, SerializerRecord, SerializerRecordReader> {
public:
    static constexpr unsigned int UnknownType = SerializerRecord::UnknownType;
    // Layout version written to files; files of a later version are refused.
    static constexpr unsigned int VERSION = 1;

    // A new record with a fresh id (never 1 to 3); null when every id is taken.
    SerializerRecord* CreateRecord(unsigned int type);
    // A record with a chosen id (the fixed top-level records use 1 to 3); null when id is 0
    // or already taken.
    SerializerRecord* CreateRecord(unsigned int id, unsigned int type) { return AddRecord(id, type); }

protected:
    bool Encode(std::string& bytes) const override;
    bool Decode(const char* data, std::size_t size, RecordList& records) const override;
};

}  // namespace WmlDeprecated
