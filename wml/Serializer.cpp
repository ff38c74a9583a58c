// Layout of ".xml" scene documents, version 1 (UTF-8, one root element):
//   <SceneRecords version="1">
//     <Record id="4" type="Point">                    id: uint32, not 0, unique in the file;
//                                                     type: not empty, no control characters
//       <Int key="Cap Style">-2</Int>                  int32, decimal
//       <Unsigned key="ObjectID">7</Unsigned>          uint32, decimal, no sign
//       <Float key="Radius">0.25</Float>               the shortest text that reads back to the same float
//       <String key="Name">Point1</String>             the text as it is; a text that XML cannot carry
//                                                      unchanged (control characters other than tab and
//                                                      line feed, or bytes that are not UTF-8) is written
//                                                      in hexadecimal: <String key="k" encoding="hex">0d0a</String>
//       <Vector3 key="Position">x y z</Vector3>
//       <Frame3 key="NodeFrame">ox oy oz xx xy xz yx yy yz zx zy zz</Frame3>   origin, then the X, Y, Z axes
//       <UnsignedList key="Children" count="2">5 6</UnsignedList>
//       <Vector2List key="Vertices" count="n">x0 y0 x1 y1 ...</Vector2List>
//       <FloatList key="Values" count="n">v0 v1 ...</FloatList>
//       <Vector3List key="Points" count="n">x0 y0 z0 ...</Vector3List>
//     </Record>
//   </SceneRecords>
// Numbers are separated by whitespace; keys are unique within a record; records keep file order.
// A reader refuses the whole document on an unknown element, a missing or repeated id or key,
// a number that does not parse whole or does not fit its type, a non-finite float, a later
// version, or a count that disagrees with the numbers that follow.
#include "wml/Serializer.h"

#include <pugixml.hpp>

#include <array>

#include "wml/NumberText.h"

namespace Wml {
namespace {

using Value = SerializerValues::Value;

constexpr const char* kRoot = "SceneRecords";
constexpr const char* kRecord = "Record";
// Element name per value alternative, in variant order.
constexpr std::array<const char*, std::variant_size_v<Value>> kElementNames = {
    "Int", "Unsigned", "Float", "String", "Vector3", "Frame3", "UnsignedList", "Vector2List", "FloatList",
    "Vector3List"};

struct StringWriter : pugi::xml_writer {
    std::string* out;
    explicit StringWriter(std::string* o) : out(o) {}
    void write(const void* data, size_t size) override { out->append(static_cast<const char*>(data), size); }
};

bool IsValidUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        unsigned int code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            code = (code << 6) | (cc & 0x3F);
        }
        static constexpr unsigned int kMinForLength[4] = {0, 0x80, 0x800, 0x10000};
        if (code < kMinForLength[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Whether XML text carries s unchanged (carriage returns would come back as line feeds).
bool IsPlainText(const std::string& s)
{
    for (const char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n') return false;
        if (u == 0x7F) return false;
    }
    return IsValidUtf8(s);
}

void AppendHex(std::string& out, const std::string& s)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    out.reserve(out.size() + 2 * s.size());
    for (const char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        out.push_back(kDigits[u >> 4]);
        out.push_back(kDigits[u & 15]);
    }
}

bool ParseHex(std::string_view text, std::string& out)
{
    if (text.size() % 2) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    out = std::move(bytes);
    return true;
}

void AppendFloats(std::string& text, const float* v, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (!text.empty()) text.push_back(' ');
        NumberText::AppendFloat(text, v[i]);
    }
}
void AppendValue(std::string& text, const Vector2f& v)
{
    const float xy[2] = {v.X(), v.Y()};
    AppendFloats(text, xy, 2);
}
void AppendValue(std::string& text, const Vector3f& v)
{
    const float xyz[3] = {v.X(), v.Y(), v.Z()};
    AppendFloats(text, xyz, 3);
}
void AppendValue(std::string& text, float v) { AppendFloats(text, &v, 1); }
void AppendValue(std::string& text, unsigned int v)
{
    if (!text.empty()) text.push_back(' ');
    NumberText::AppendUnsigned(text, v);
}

// Text of a value (and whether it is a hexadecimal string), into a buffer reused across values.
void ValueText(const Value& value, std::string& text, bool& hex)
{
    hex = false;
    text.clear();
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int>) {
                NumberText::AppendInt(text, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                if (IsPlainText(v)) {
                    text.assign(v);
                } else {
                    hex = true;
                    AppendHex(text, v);
                }
            } else if constexpr (std::is_same_v<T, Frame3f>) {
                AppendValue(text, v.Origin());
                for (int axis = 0; axis < 3; ++axis) AppendValue(text, v.Axis(axis));
            } else if constexpr (requires { v.size(); }) {
                text.reserve(v.size() * 12);
                for (const auto& element : v) AppendValue(text, element);
            } else {
                AppendValue(text, v);
            }
        },
        value);
}

std::size_t ListSize(const Value& value)
{
    std::size_t n = 0;
    std::visit(
        [&](const auto& v) {
            if constexpr (requires { v.size(); } && !std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                n = v.size();
        },
        value);
    return n;
}

bool ParseElement(NumberText::Tokens& tokens, unsigned int& v)
{
    std::string_view t;
    return tokens.Next(t) && NumberText::ParseUnsigned(t, v);
}
bool ParseElement(NumberText::Tokens& tokens, float& v)
{
    std::string_view t;
    return tokens.Next(t) && NumberText::ParseFloat(t, v);
}
bool ParseElement(NumberText::Tokens& tokens, Vector2f& v)
{
    return ParseElement(tokens, v.X()) && ParseElement(tokens, v.Y());
}
bool ParseElement(NumberText::Tokens& tokens, Vector3f& v)
{
    return ParseElement(tokens, v.X()) && ParseElement(tokens, v.Y()) && ParseElement(tokens, v.Z());
}

template <class T>
bool ParseList(std::string_view text, const pugi::xml_node& element, Value& out)
{
    unsigned int count = 0;
    if (!NumberText::ParseUnsigned(element.attribute("count").value(), count)) return false;
    // Every number takes at least one character and a separator: refuse counts the text cannot hold.
    constexpr std::size_t kNumbers = sizeof(T) / 4;
    if (count > (text.size() + 1) / (2 * kNumbers)) return false;
    std::vector<T> list(count);
    NumberText::Tokens tokens(text);
    for (T& v : list)
        if (!ParseElement(tokens, v)) return false;
    if (!tokens.AtEnd()) return false;
    out = std::move(list);
    return true;
}

bool ParseValue(std::size_t index, const pugi::xml_node& element, std::string_view text, Value& out)
{
    switch (index) {
    case 0: {
        int v;
        if (!NumberText::ParseInt(text, v)) return false;
        out = v;
        return true;
    }
    case 1: {
        unsigned int v;
        if (!NumberText::ParseUnsigned(text, v)) return false;
        out = v;
        return true;
    }
    case 2: {
        float v;
        if (!NumberText::ParseFloat(text, v)) return false;
        out = v;
        return true;
    }
    case 3: {
        const std::string_view encoding = element.attribute("encoding").value();
        std::string s;
        if (encoding == "hex") {
            if (!ParseHex(text, s)) return false;
        } else if (encoding.empty()) {
            s.assign(text);
        } else {
            return false;
        }
        out = std::move(s);
        return true;
    }
    case 4: {
        float v[3];
        if (!NumberText::ParseFloats(text, v, 3)) return false;
        out = Vector3f(v);
        return true;
    }
    case 5: {
        float v[12];
        if (!NumberText::ParseFloats(text, v, 12)) return false;
        out = Frame3f(Vector3f(v), Vector3f(v + 3), Vector3f(v + 6), Vector3f(v + 9));
        return true;
    }
    case 6: return ParseList<unsigned int>(text, element, out);
    case 7: return ParseList<Vector2f>(text, element, out);
    case 8: return ParseList<float>(text, element, out);
    case 9: return ParseList<Vector3f>(text, element, out);
    default: return false;
    }
}

bool IsBlank(const char* s)
{
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
    return true;
}

// The element's text: no element children, at most one text child.
bool ElementText(const pugi::xml_node& element, std::string_view& text)
{
    const pugi::xml_node child = element.first_child();
    if (!child) {
        text = {};
        return true;
    }
    if ((child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) || child.next_sibling()) return false;
    text = child.value();
    return true;
}

bool ParseRecord(const pugi::xml_node& node, std::unique_ptr<SerializerRecord>& out)
{
    unsigned int id = 0;
    const std::string type = node.attribute("type").value();
    if (!NumberText::ParseUnsigned(node.attribute("id").value(), id) || id == 0 ||
        !SerializerValues::IsValidKey(type))
        return false;
    auto record = std::make_unique<SerializerRecord>(id, type);
    for (pugi::xml_node element = node.first_child(); element; element = element.next_sibling()) {
        if (element.type() == pugi::node_pcdata && IsBlank(element.value())) continue;
        if (element.type() != pugi::node_element) return false;
        const std::string_view name = element.name();
        std::size_t index = 0;
        while (index < kElementNames.size() && name != kElementNames[index]) ++index;
        const std::string key = element.attribute("key").value();
        std::string_view text;
        Value value;
        if (index == kElementNames.size() || record->HasValue(key) || !ElementText(element, text) ||
            !ParseValue(index, element, text, value) || !record->SetEntry(key, std::move(value)))
            return false;
    }
    out = std::move(record);
    return true;
}

}  // namespace

SerializerRecord* Serializer::CreateRecord(const std::string& typeName)
{
    if (!SerializerValues::IsValidKey(typeName)) return nullptr;
    const unsigned int id = NextFreeID();
    return id ? AddRecord(id, typeName) : nullptr;
}

bool Serializer::Encode(std::string& bytes) const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kRoot);
    root.append_attribute("version").set_value(VERSION);
    std::string text;
    for (const auto& record : m_records) {
        pugi::xml_node node = root.append_child(kRecord);
        node.append_attribute("id").set_value(record->GetID());
        node.append_attribute("type").set_value(record->GetTypeName().c_str());
        for (const SerializerValues::Entry& entry : record->GetEntries()) {
            pugi::xml_node element = node.append_child(kElementNames[entry.value.index()]);
            element.append_attribute("key").set_value(entry.key.c_str());
            bool hex = false;
            ValueText(entry.value, text, hex);
            if (hex) element.append_attribute("encoding").set_value("hex");
            if (entry.value.index() >= 6) element.append_attribute("count").set_value(ListSize(entry.value));
            if (!text.empty()) element.append_child(pugi::node_pcdata).set_value(text.c_str());
        }
    }
    StringWriter writer(&bytes);
    doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    return true;
}

bool Serializer::Decode(const char* data, std::size_t size, RecordList& records) const
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(data, size, pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!parsed) return false;
    const pugi::xml_node root = doc.document_element();
    unsigned int version = 0;
    if (std::string_view(root.name()) != kRoot || !NumberText::ParseUnsigned(root.attribute("version").value(), version) ||
        version == 0 || version > VERSION)
        return false;
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_pcdata && IsBlank(node.value())) continue;
        std::unique_ptr<SerializerRecord> record;
        if (node.type() != pugi::node_element || std::string_view(node.name()) != kRecord || !ParseRecord(node, record))
            return false;
        records.push_back(std::move(record));
    }
    return true;
}

}  // namespace Wml
