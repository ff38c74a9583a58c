// The values of one scene-file record: typed values under text keys, kept in the order their
// keys were first set. Both file formats carry exactly these types, so a class can write
// its state once against this interface and be stored in either format.
// A record never holds a value its file could not carry: non-finite floats (alone, in a
// vector, frame or list) and keys that are empty or hold control characters are refused (false, record unchanged).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "wml/Frame3.h"
#include "wml/Vector2.h"
#include "wml/Vector3.h"

namespace Wml {

class SerializerValues {
public:
    // The order of the alternatives is the type tag numbering of both file layouts (tag = index + 1).
    using Value = std::variant<int, unsigned int, float, std::string, Vector3f, Frame3f, std::vector<unsigned int>,
                               std::vector<Vector2f>, std::vector<float>, std::vector<Vector3f>>;
    struct Entry {
        std::string key;
        Value value;
    };

    // Setting a key that exists replaces its value (and its type) in place.
    bool SetValue(const std::string& key, int value) { return Set(key, Value(value)); }
    bool SetValue(const std::string& key, unsigned int value) { return Set(key, Value(value)); }
    bool SetValue(const std::string& key, float value) { return Set(key, Value(value)); }
    bool SetValue(const std::string& key, const std::string& value) { return Set(key, Value(value)); }
    bool SetValue(const std::string& key, const char* value) { return value && Set(key, Value(std::string(value))); }
    bool SetValue(const std::string& key, const Vector3f& value) { return Set(key, Value(value)); }
    bool SetValue(const std::string& key, const Frame3f& value) { return Set(key, Value(value)); }
    bool SetValue(const std::string& key, const std::vector<unsigned int>& value) { return Set(key, Value(value)); }
    bool SetValue(const std::string& key, const std::vector<Vector2f>& value) { return Set(key, Value(value)); }
    bool SetValue(const std::string& key, const std::vector<float>& value) { return Set(key, Value(value)); }
    bool SetValue(const std::string& key, const std::vector<Vector3f>& value) { return Set(key, Value(value)); }

    // Any alternative (what the file readers use).
    bool SetEntry(const std::string& key, Value value) { return Set(key, std::move(value)); }

    // A missing key, or a value of another type, gives false and sets value to the default.
    bool GetValue(const std::string& key, int& value, int def) const { return Get(key, value, def); }
    bool GetValue(const std::string& key, unsigned int& value, unsigned int def) const { return Get(key, value, def); }
    bool GetValue(const std::string& key, float& value, float def) const { return Get(key, value, def); }
    bool GetValue(const std::string& key, std::string& value, const std::string& def) const
    {
        return Get(key, value, def);
    }
    bool GetValue(const std::string& key, Vector3f& value, const Vector3f& def) const { return Get(key, value, def); }
    bool GetValue(const std::string& key, Frame3f& value, const Frame3f& def) const { return Get(key, value, def); }
    bool GetValue(const std::string& key, std::vector<unsigned int>& value,
                  const std::vector<unsigned int>& def = {}) const
    {
        return Get(key, value, def);
    }
    bool GetValue(const std::string& key, std::vector<Vector2f>& value, const std::vector<Vector2f>& def = {}) const
    {
        return Get(key, value, def);
    }
    bool GetValue(const std::string& key, std::vector<float>& value, const std::vector<float>& def = {}) const
    {
        return Get(key, value, def);
    }
    bool GetValue(const std::string& key, std::vector<Vector3f>& value, const std::vector<Vector3f>& def = {}) const
    {
        return Get(key, value, def);
    }
    // The string under key; false (value unchanged) when absent or not a string.
    bool GetStringValue(const std::string& key, std::string& value) const;
    // Element count of a list value, without copying it; false (count unchanged) when the key
    // is absent or its value is not a list.
    bool GetListCount(const std::string& key, std::size_t& count) const;

    bool HasValue(const std::string& key) const { return Find(key) != nullptr; }
    // The entry under key, or null.
    const Value* Find(const std::string& key) const;
    // Every value in key order of first setting (what the writers walk).
    const std::vector<Entry>& GetEntries() const { return m_entries; }

    // Whether a value may be stored: every float in it is finite.
    static bool IsStorable(const Value& value);
    // Keys (and text record types) are not empty and hold no control characters.
    static bool IsValidKey(const std::string& key);

private:
    bool Set(const std::string& key, Value&& value);
    template <class T>
    bool Get(const std::string& key, T& value, const T& def) const
    {
        const Value* found = Find(key);
        if (const T* typed = found ? std::get_if<T>(found) : nullptr) {
            value = *typed;
            return true;
        }
        value = def;
        return false;
    }

    std::vector<Entry> m_entries;
};

}  // namespace Wml
