// What both scene-file serializers share: records in file order with unique ids, the items
// registered under record ids while a file is restored, the readers, and reading and
// writing whole files or memory buffers. A concrete serializer supplies the byte layout.
// Ids 1 to 3 are kept for fixed top-level records: automatic ids start at 4.
// Read is all or nothing: on any error it returns false and the serializer keeps what it held.
// Write never damages the previous file: it writes a temporary file beside it, flushes it to
// disk and renames it over the old one; on failure the old file is untouched and no
// temporary file remains.
#pragma once
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace Wml {

namespace SerializerFiles {
// The whole file; false for a missing or unreadable file or one above 1 GiB.
bool ReadFile(const std::string& path, std::string& bytes);
// Temporary file in the same folder, flush, sync, rename. False leaves path as it was.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);
}  // namespace SerializerFiles

template <class SerializerT, class RecordT, class ReaderT>
class SerializerBase {
public:
    using RecordList = std::vector<std::unique_ptr<RecordT>>;
    static constexpr unsigned int FIRST_AUTOMATIC_ID = 4;

    SerializerBase() = default;
    SerializerBase(const SerializerBase&) = delete;
    SerializerBase& operator=(const SerializerBase&) = delete;
    virtual ~SerializerBase() = default;

    // The path Write() uses; Read(path) sets it on success.
    void SetFilename(const std::string& path) { m_filename = path; }
    const std::string& GetFilename() const { return m_filename; }

    // Null when no record has this id. Records live as long as the serializer.
    RecordT* FindRecord(unsigned int id) const
    {
        auto it = m_byID.find(id);
        return it == m_byID.end() ? nullptr : it->second;
    }
    std::size_t GetRecordCount() const { return m_records.size(); }
    // In file order (creation order for records made here).
    RecordT* GetRecord(std::size_t index) const
    {
        return index < m_records.size() ? m_records[index].get() : nullptr;
    }

    // Readers are not owned; each is offered every record by RestoreRecords, in the order added.
    void AddReader(ReaderT* reader)
    {
        if (reader) m_readers.push_back(reader);
    }
    void RemoveReader(ReaderT* reader) { std::erase(m_readers, reader); }
    // Every record, in file order, to each reader. True when every call returned true.
    bool RestoreRecords()
    {
        bool all = true;
        // By index: a reader may add records while restoring.
        for (std::size_t i = 0; i < m_records.size(); ++i)
            for (ReaderT* reader : std::vector<ReaderT*>(m_readers))
                all = reader->ReadRecord(static_cast<SerializerT*>(this), m_records[i].get()) && all;
        return all;
    }

    // Items are objects restored from records, registered under the record id so that later
    // records can refer to them. Not owned. An item keeps the type it was added with, and a
    // lookup with any other type gives null, so write the type out: AddItem<ScalarField2D>(id, f).
    // False (nothing registered) for a null item or an id that already has an item.
    template <class T>
    bool AddItem(unsigned int id, std::type_identity_t<T>* item)
    {
        if (!item) return false;
        return m_items.emplace(id, Item{const_cast<std::remove_const_t<T>*>(item), &typeid(T)}).second;
    }
    template <class T>
    T* FindItem(unsigned int id) const
    {
        auto it = m_items.find(id);
        if (it == m_items.end() || *it->second.type != typeid(T)) return nullptr;
        return static_cast<T*>(it->second.object);
    }

    // Replaces every record with the file's (items are forgotten, readers kept).
    [[nodiscard]] bool Read(const std::string& path)
    {
        std::string bytes;
        if (!SerializerFiles::ReadFile(path, bytes) || !ReadFromMemory(bytes.data(), bytes.size())) return false;
        m_filename = path;
        return true;
    }
    [[nodiscard]] bool ReadFromMemory(const char* data, std::size_t size)
    {
        RecordList records;
        if (!data && size) return false;
        if (!Decode(data ? data : "", size, records)) return false;
        std::unordered_map<unsigned int, RecordT*> byID;
        unsigned int maxID = 0;
        for (const auto& r : records) {
            if (r->GetID() == 0 || !byID.emplace(r->GetID(), r.get()).second) return false;
            maxID = std::max(maxID, r->GetID());
        }
        m_records = std::move(records);
        m_byID = std::move(byID);
        m_items.clear();
        m_nextID = std::max(FIRST_AUTOMATIC_ID, maxID + 1);
        m_idsExhausted = maxID == ~0u;
        return true;
    }
    [[nodiscard]] bool Write(const std::string& path) const
    {
        std::string bytes;
        return WriteToMemory(bytes) && SerializerFiles::WriteFileAtomically(path, bytes);
    }
    // Writes to the file name set by SetFilename or the last Read.
    [[nodiscard]] bool Write() const { return !m_filename.empty() && Write(m_filename); }
    [[nodiscard]] bool WriteToMemory(std::string& bytes) const
    {
        std::string out;
        if (!Encode(out)) return false;
        bytes = std::move(out);
        return true;
    }

protected:
    // The layout: every record into bytes, and back (any error: false).
    virtual bool Encode(std::string& bytes) const = 0;
    virtual bool Decode(const char* data, std::size_t size, RecordList& records) const = 0;

    // A new record at the end; null when id is 0 or taken.
    template <class TypeKey>
    RecordT* AddRecord(unsigned int id, const TypeKey& type)
    {
        if (id == 0 || m_byID.count(id)) return nullptr;
        m_records.push_back(std::make_unique<RecordT>(id, type));
        RecordT* record = m_records.back().get();
        m_byID.emplace(id, record);
        if (!m_idsExhausted && id >= m_nextID) {
            m_idsExhausted = id == ~0u;
            m_nextID = id + 1;
        }
        return record;
    }
    // A fresh id from 4 up, or 0 when none is left.
    unsigned int NextFreeID()
    {
        while (!m_idsExhausted && m_byID.count(m_nextID)) {
            m_idsExhausted = m_nextID == ~0u;
            ++m_nextID;
        }
        return m_idsExhausted ? 0u : m_nextID;
    }

    RecordList m_records;

private:
    struct Item {
        void* object;
        const std::type_info* type;
    };
    std::unordered_map<unsigned int, RecordT*> m_byID;
    std::unordered_map<unsigned int, Item> m_items;
    std::vector<ReaderT*> m_readers;
    std::string m_filename;
    unsigned int m_nextID = FIRST_AUTOMATIC_ID;
    bool m_idsExhausted = false;
};

}  // namespace Wml
