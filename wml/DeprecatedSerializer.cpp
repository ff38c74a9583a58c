// Layout of ".ssn" files, version 1. Every number is little-endian; floats are IEEE-754
// single precision, stored bit for bit.
//   magic        8 bytes  "DRVSSN\r\n" (a text-mode copy that rewrites line ends breaks it)
//   version      uint32   1
//   recordCount  uint32
//   recordCount records, in file order:
//     id         uint32   not 0, unique in the file
//     type       uint32
//     valueCount uint32
//     valueCount values:
//       tag      uint8    1 int, 2 unsigned, 3 float, 4 string, 5 Vector3, 6 Frame3,
//                         7 unsigned list, 8 Vector2 list, 9 float list, 10 Vector3 list
//       keyLength uint32  then the key's bytes (not empty, no control characters, unique in the record)
//       payload  by tag:  1 int32; 2 uint32; 3 float32; 4 uint32 byte count, then the bytes;
//                         5 3 float32; 6 12 float32 (origin, then the X, Y and Z axes);
//                         7-10 uint32 element count, then the elements (1, 2, 1 or 3 numbers each)
//   nothing after the last record.
// A reader refuses the whole file on a bad magic, a later version, an unknown tag, a
// non-finite float, a zero or repeated id, a repeated key, a count or length larger than
// the bytes left, or trailing bytes.
#include "wml/DeprecatedSerializer.h"

#include <cmath>
#include <cstring>

namespace WmlDeprecated {
namespace {

using Wml::Frame3f;
using Wml::SerializerValues;
using Wml::Vector2f;
using Wml::Vector3f;
using Value = SerializerValues::Value;

constexpr char kMagic[8] = {'D', 'R', 'V', 'S', 'S', 'N', '\r', '\n'};
// The smallest record: id, type and value count. The smallest value: tag, key length, one key byte,
// and the shortest payload (4 bytes).
constexpr std::size_t kMinRecordBytes = 12;
constexpr std::size_t kMinValueBytes = 10;

class Writer {
public:
    explicit Writer(std::string& out) : m_out(out) {}
    void U8(unsigned char v) { m_out.push_back(static_cast<char>(v)); }
    void U32(std::uint32_t v)
    {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        m_out.append(b, 4);
    }
    void F32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Bytes(const std::string& s)
    {
        U32(static_cast<std::uint32_t>(s.size()));
        m_out.append(s);
    }
    void Element(unsigned int v) { U32(v); }
    void Element(float v) { F32(v); }
    void Element(const Vector2f& v) { F32(v.X()), F32(v.Y()); }
    void Element(const Vector3f& v) { F32(v.X()), F32(v.Y()), F32(v.Z()); }

private:
    std::string& m_out;
};

class Reader {
public:
    Reader(const char* data, std::size_t size) : m_data(reinterpret_cast<const unsigned char*>(data)), m_size(size) {}
    std::size_t Left() const { return m_size - m_pos; }
    bool U8(unsigned char& v)
    {
        if (Left() < 1) return false;
        v = m_data[m_pos++];
        return true;
    }
    bool U32(std::uint32_t& v)
    {
        if (Left() < 4) return false;
        const unsigned char* p = m_data + m_pos;
        v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        m_pos += 4;
        return true;
    }
    bool F32(float& v)
    {
        std::uint32_t bits;
        if (!U32(bits)) return false;
        std::memcpy(&v, &bits, 4);
        return std::isfinite(v);
    }
    // A length-prefixed byte string, checked against the bytes left before allocating.
    bool Bytes(std::string& s)
    {
        std::uint32_t n;
        if (!U32(n) || n > Left()) return false;
        s.assign(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return true;
    }
    bool Raw(void* out, std::size_t n)
    {
        if (Left() < n) return false;
        std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    bool Element(unsigned int& v) { return U32(v); }
    bool Element(float& v) { return F32(v); }
    bool Element(Vector2f& v) { return F32(v.X()) && F32(v.Y()); }
    bool Element(Vector3f& v) { return F32(v.X()) && F32(v.Y()) && F32(v.Z()); }

    template <class T>
    bool List(Value& out)
    {
        std::uint32_t n;
        constexpr std::size_t kBytes = sizeof(T);
        if (!U32(n) || n > Left() / kBytes) return false;
        std::vector<T> list(n);
        for (T& v : list)
            if (!Element(v)) return false;
        out = std::move(list);
        return true;
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

static_assert(sizeof(Vector2f) == 8 && sizeof(Vector3f) == 12, "list checks count bytes per element");

void WriteValue(Writer& w, const Value& value)
{
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int>)
                w.U32(static_cast<std::uint32_t>(v));
            else if constexpr (std::is_same_v<T, std::string>)
                w.Bytes(v);
            else if constexpr (std::is_same_v<T, Frame3f>) {
                w.Element(v.Origin());
                for (int axis = 0; axis < 3; ++axis) w.Element(v.Axis(axis));
            } else if constexpr (requires { v.size(); }) {
                w.U32(static_cast<std::uint32_t>(v.size()));
                for (const auto& element : v) w.Element(element);
            } else {
                w.Element(v);
            }
        },
        value);
}

bool ReadValue(Reader& r, unsigned char tag, Value& out)
{
    switch (tag) {
    case 1: {
        std::uint32_t bits;
        if (!r.U32(bits)) return false;
        int v;
        std::memcpy(&v, &bits, 4);
        out = v;
        return true;
    }
    case 2: {
        std::uint32_t v;
        if (!r.U32(v)) return false;
        out = static_cast<unsigned int>(v);
        return true;
    }
    case 3: {
        float v;
        if (!r.F32(v)) return false;
        out = v;
        return true;
    }
    case 4: {
        std::string s;
        if (!r.Bytes(s)) return false;
        out = std::move(s);
        return true;
    }
    case 5: {
        Vector3f v;
        if (!r.Element(v)) return false;
        out = v;
        return true;
    }
    case 6: {
        Vector3f o, x, y, z;
        if (!r.Element(o) || !r.Element(x) || !r.Element(y) || !r.Element(z)) return false;
        out = Frame3f(o, x, y, z);
        return true;
    }
    case 7: return r.List<unsigned int>(out);
    case 8: return r.List<Vector2f>(out);
    case 9: return r.List<float>(out);
    case 10: return r.List<Vector3f>(out);
    default: return false;
    }
}

bool ReadRecord(Reader& r, std::unique_ptr<SerializerRecord>& out)
{
    std::uint32_t id, type, count;
    if (!r.U32(id) || !r.U32(type) || !r.U32(count) || count > r.Left() / kMinValueBytes) return false;
    auto record = std::make_unique<SerializerRecord>(id, type);
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char tag;
        std::string key;
        Value value;
        if (!r.U8(tag) || !r.Bytes(key) || record->HasValue(key) || !ReadValue(r, tag, value) ||
            !record->SetEntry(key, std::move(value)))
            return false;
    }
    out = std::move(record);
    return true;
}

}  // namespace

SerializerRecord* Serializer::CreateRecord(unsigned int type)
{
    const unsigned int id = NextFreeID();
    return id ? AddRecord(id, type) : nullptr;
}

bool Serializer::Encode(std::string& bytes) const
{
    Writer w(bytes);
    bytes.append(kMagic, sizeof(kMagic));
    w.U32(VERSION);
    w.U32(static_cast<std::uint32_t>(m_records.size()));
    for (const auto& record : m_records) {
        w.U32(record->GetID());
        w.U32(record->GetType());
        w.U32(static_cast<std::uint32_t>(record->GetEntries().size()));
        for (const SerializerValues::Entry& entry : record->GetEntries()) {
            w.U8(static_cast<unsigned char>(entry.value.index() + 1));
            w.Bytes(entry.key);
            WriteValue(w, entry.value);
        }
    }
    return true;
}

bool Serializer::Decode(const char* data, std::size_t size, RecordList& records) const
{
    Reader r(data, size);
    char magic[sizeof(kMagic)];
    std::uint32_t version, count;
    if (!r.Raw(magic, sizeof(magic)) || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0 || !r.U32(version) ||
        version == 0 || version > VERSION || !r.U32(count) || count > r.Left() / kMinRecordBytes)
        return false;
    records.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<SerializerRecord> record;
        if (!ReadRecord(r, record)) return false;
        records.push_back(std::move(record));
    }
    return r.Left() == 0;
}

}  // namespace WmlDeprecated
