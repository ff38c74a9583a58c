/*
 * Implements the typed parameter bases for floats, integers, strings and 3-vectors. Setting a
 * value validates it, passes it to the derived ApplyValue, then reads it back through ReadValue
 * into the cached m_value. The cache therefore holds what the target kept, not what was entered.
 * Text input is parsed first and then goes through the same setter. The record helpers store
 * ReadValue under the parameter's name, restore through the setter, and treat a missing key as
 * nothing to do.
 */
#include "sceneobjects/GenericParameter.h"

#include "sceneobjects/NumberText.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/Serializer.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace vrkui {

void GenericParameter::GetValueString(std::string& out)
{
    // Base text for a type with no override: "0" for integers, "0.0" for floats, and empty for
    // anything else.
    if (m_type == PARAMETER_INTEGER)
        out = "0";
    else if (m_type == PARAMETER_FLOAT)
        out = "0.0";
    else
        out.clear();
}

bool GenericFloatParameter::SetFloatValue(float value)
{
    if (!IsValidValue(value)) return false;
    ApplyValue(value);
    // Reading back keeps the cache equal to the target even if ApplyValue adjusted or ignored the
    // value.
    m_value = ReadValue();
    return true;
}

void GenericFloatParameter::GetValueString(std::string& out) { out = FormatFixed(ReadValue(), 6); }

bool GenericFloatParameter::SetValueFromString(const std::string& text)
{
    float value;
    // Text that does not parse fails before any validation or change.
    return ParseFloatText(text, value) && SetFloatValue(value);
}

float GenericFloatParameter::GetMinimum()
{
    float minimum, maximum;
    GetRange(minimum, maximum);
    return minimum;
}

bool GenericFloatParameter::IsValidValue(float value)
{
    float minimum, maximum;
    GetRange(minimum, maximum);
    // NaN and infinities are rejected before the range test. With the coordinate parameter's
    // range, 150000 fails and -5 passes.
    return std::isfinite(value) && minimum <= value && value <= maximum;
}

void GenericFloatParameter::GetRange(float& minimum, float& maximum)
{
    minimum = FLT_MIN;
    maximum = FLT_MAX;
}

bool GenericIntegerParameter::SetIntValue(int value)
{
    if (!IsValidValue(value)) return false;
    ApplyValue(value);
    m_value = ReadValue();
    return true;
}

void GenericIntegerParameter::GetValueString(std::string& out) { out = FormatInt(ReadValue()); }

bool GenericIntegerParameter::SetValueFromString(const std::string& text)
{
    int value;
    return ParseIntText(text, value) && SetIntValue(value);
}

bool GenericIntegerParameter::IsValidValue(int value)
{
    int minimum, maximum;
    GetRange(minimum, maximum);
    return minimum <= value && value <= maximum;
}

void GenericIntegerParameter::GetRange(int& minimum, int& maximum)
{
    minimum = INT_MIN;
    maximum = INT_MAX;
}

bool GenericStringParameter::SetStringValue(const std::string& text)
{
    // A validity refusal or ApplyValue returning false leaves the cache unchanged.
    if (!IsValidValue(text) || !ApplyValue(text)) return false;
    m_value = ReadValue();
    return true;
}

GenericVector3fParameter::GenericVector3fParameter(const std::string& name, const Wml::Vector3f& initialValue)
    : GenericParameter(name, PARAMETER_VECTOR3F), m_value(initialValue), m_text(FormatVector3(initialValue))
{
}

void GenericVector3fParameter::GetVectorText(std::string& out) { out = FormatVector3(ReadValue()); }

bool GenericVector3fParameter::SetValueFromString(const std::string& text)
{
    Wml::Vector3f value;
    return ParseVector3Text(text, value) && SetVectorValue(value);
}

bool GenericVector3fParameter::SetVectorValue(const Wml::Vector3f& value)
{
    // Vectors have no range, only a finiteness check on each component.
    if (!std::isfinite(value[0]) || !std::isfinite(value[1]) || !std::isfinite(value[2])) return false;
    ApplyValue(value);
    // Refresh updates both the cached vector and its text form.
    Refresh();
    return true;
}

void GenericVector3fParameter::Refresh()
{
    m_value = ReadValue();
    m_text = FormatVector3(m_value);
}

}  // namespace vrkui

namespace vrkui {
namespace {

template <class T>
bool StoreValue(Wml::SerializerValues* record, const std::string& key, const T& value)
{
    return record && record->SetValue(key, value);
}

template <class T, class Set>
bool RestoreValue(const Wml::SerializerValues* record, const std::string& key, const T& current, Set set)
{
    // A null record fails; a missing key succeeds with nothing changed. The current value is
    // passed as GetValue's default.
    if (!record) return false;
    if (!record->HasValue(key)) return true;
    T value;
    return record->GetValue(key, value, current) && set(value);
}

template <class T, class Valid>
bool CanRestoreValue(const Wml::SerializerValues* record, const std::string& key, Valid valid)
{
    if (!record) return false;
    const Wml::SerializerValues::Value* value = record->Find(key);
    if (!value) return true;
    // Value is a std::variant, so a key stored with another type, such as an int where a float is
    // expected, makes the record unrestorable.
    const T* typed = std::get_if<T>(value);
    return typed && valid(*typed);
}

}  // namespace

bool GenericFloatParameter::CanRestore(const Wml::SerializerValues* record)
{
    // Lets a caller check a record before anything changes, using the same validity test as the
    // setter.
    return CanRestoreValue<float>(record, GetName(), [this](float v) { return IsValidValue(v); });
}

bool GenericIntegerParameter::CanRestore(const Wml::SerializerValues* record)
{
    return CanRestoreValue<int>(record, GetName(), [this](int v) { return IsValidValue(v); });
}

bool GenericStringParameter::CanRestore(const Wml::SerializerValues* record)
{
    return CanRestoreValue<std::string>(record, GetName(), [this](const std::string& v) { return IsValidValue(v); });
}

bool GenericVector3fParameter::CanRestore(const Wml::SerializerValues* record)
{
    return CanRestoreValue<Wml::Vector3f>(record, GetName(), [](const Wml::Vector3f& v) {
        return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
    });
}

// Stores what ReadValue gives now, not the cached m_value.
bool GenericFloatParameter::StoreOld(WmlDeprecated::SerializerRecord* record) { return StoreValue(record, GetName(), ReadValue()); }
bool GenericFloatParameter::Store(Wml::SerializerRecord* record) { return StoreValue(record, GetName(), ReadValue()); }

bool GenericFloatParameter::RestoreOld(WmlDeprecated::SerializerRecord* record)
{
    return RestoreValue(record, GetName(), m_value, [this](float v) { return SetFloatValue(v); });
}

bool GenericFloatParameter::Restore(Wml::SerializerRecord* record)
{
    return RestoreValue(record, GetName(), m_value, [this](float v) { return SetFloatValue(v); });
}

bool GenericIntegerParameter::StoreOld(WmlDeprecated::SerializerRecord* record) { return StoreValue(record, GetName(), ReadValue()); }
bool GenericIntegerParameter::Store(Wml::SerializerRecord* record) { return StoreValue(record, GetName(), ReadValue()); }

bool GenericIntegerParameter::RestoreOld(WmlDeprecated::SerializerRecord* record)
{
    return RestoreValue(record, GetName(), m_value, [this](int v) { return SetIntValue(v); });
}

bool GenericIntegerParameter::Restore(Wml::SerializerRecord* record)
{
    return RestoreValue(record, GetName(), m_value, [this](int v) { return SetIntValue(v); });
}

bool GenericStringParameter::StoreOld(WmlDeprecated::SerializerRecord* record) { return StoreValue(record, GetName(), ReadValue()); }
bool GenericStringParameter::Store(Wml::SerializerRecord* record) { return StoreValue(record, GetName(), ReadValue()); }

bool GenericStringParameter::RestoreOld(WmlDeprecated::SerializerRecord* record)
{
    // Strings restore through SetValueFromString rather than SetStringValue, so a derived text
    // handler takes part.
    return RestoreValue(record, GetName(), m_value, [this](const std::string& v) { return SetValueFromString(v); });
}

bool GenericStringParameter::Restore(Wml::SerializerRecord* record)
{
    return RestoreValue(record, GetName(), m_value, [this](const std::string& v) { return SetValueFromString(v); });
}

bool GenericVector3fParameter::Store(Wml::SerializerRecord* record)
{
    // Refresh runs first so the stored vector is the target's current one, not an outdated cache.
    Refresh();
    return StoreValue(record, GetName(), m_value);
}

bool GenericVector3fParameter::Restore(Wml::SerializerRecord* record)
{
    return RestoreValue(record, GetName(), m_value, [this](const Wml::Vector3f& v) { return SetVectorValue(v); });
}

}  // namespace vrkui
