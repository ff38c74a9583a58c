/*
 * Keeps a record's values in a vector of key/value entries. Insertion order is preserved, and
 * setting a key that already exists replaces its value in place. Every write passes through Set,
 * which checks the key and the value before touching the list, so a refused call leaves the record
 * unchanged. Reads go through Find, a linear search by key; the typed getters then check the
 * variant alternative.
 */
#include "wml/SerializerValues.h"

#include <cmath>

namespace Wml {
namespace {

// A frame is finite only when its origin and all three axes are finite.
bool Finite(float v) { return std::isfinite(v); }
bool Finite(const Vector2f& v) { return Finite(v.X()) && Finite(v.Y()); }
bool Finite(const Vector3f& v) { return Finite(v.X()) && Finite(v.Y()) && Finite(v.Z()); }
bool Finite(const Frame3f& f) { return Finite(f.Origin()) && Finite(f.X()) && Finite(f.Y()) && Finite(f.Z()); }
template <class T>
bool Finite(const std::vector<T>& list)
{
    // An empty list has no floats to reject, so it counts as finite.
    for (const T& v : list)
        if (!Finite(v)) return false;
    return true;
}

}  // namespace

bool SerializerValues::IsStorable(const Value& value)
{
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // These alternatives hold no floats and are always storable; every other alternative
            // needs a Finite overload, or this will not compile.
            if constexpr (std::is_same_v<T, int> || std::is_same_v<T, unsigned int> || std::is_same_v<T, std::string> ||
                          std::is_same_v<T, std::vector<unsigned int>>)
                return true;
            else
                return Finite(v);
        },
        value);
}

bool SerializerValues::IsValidKey(const std::string& key)
{
    if (key.empty()) return false;
    // The unsigned cast makes bytes 0x80 and above pass, so UTF-8 keys are accepted; "a\tb" fails
    // because tab is 0x09.
    for (const char c : key)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

const SerializerValues::Value* SerializerValues::Find(const std::string& key) const
{
    // Set never adds a second entry for a key, so the first match is the only one.
    for (const Entry& e : m_entries)
        if (e.key == key) return &e.value;
    return nullptr;
}

bool SerializerValues::Set(const std::string& key, Value&& value)
{
    // The checks come before the lookup, so a refused value never overwrites an existing entry.
    if (!IsValidKey(key) || !IsStorable(value)) return false;
    for (Entry& e : m_entries)
        if (e.key == key) {
            e.value = std::move(value);
            return true;
        }
    m_entries.push_back(Entry{key, std::move(value)});
    return true;
}

bool SerializerValues::GetStringValue(const std::string& key, std::string& value) const
{
    const Value* found = Find(key);
    // get_if gives null when the stored alternative is not a string, which then reads as absent.
    const std::string* text = found ? std::get_if<std::string>(found) : nullptr;
    if (!text) return false;
    value = *text;
    return true;
}

bool SerializerValues::GetListCount(const std::string& key, std::size_t& count) const
{
    const Value* found = Find(key);
    if (!found) return false;
    return std::visit(
        [&count](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The std::vector alternatives report their element count; std::string is excluded by
            // name so that text never counts as a list.
            if constexpr (requires { v.size(); } && !std::is_same_v<T, std::string>) {
                count = v.size();
                return true;
            } else {
                return false;
            }
        },
        *found);
}

}  // namespace Wml
