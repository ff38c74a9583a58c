// The parameter bases. GenericParameter holds the name and type; the four typed bases add a
// cached copy of the value, refreshed after every accepted set and on Refresh, and leave the
// binding to the target to ApplyValue and ReadValue. A set is: IsValidValue, ApplyValue, cache
// from ReadValue; a refused value changes nothing. The generic classes take no lock; parameters
// of shared objects lock inside ApplyValue and ReadValue.
// Records hold the value under the parameter's name. Restoring a record without the key is a
// success that changes nothing; a value of another type, or one the set refuses, fails.
#pragma once
#include "sceneobjects/IParameter.h"
#include "wml/Vector3.h"

namespace vrkui {

class GenericParameter : public IParameter {
public:
    GenericParameter(const std::string& name, int type) : m_name(name), m_type(type) {}

    const std::string& GetName() const override { return m_name; }
    int GetType() const override { return m_type; }
    // "0" for integers, "0.0" for floats, empty otherwise; the typed bases answer their value.
    void GetValueString(std::string& out) override;

private:
    std::string m_name;
    int m_type;
};

// Default range: the smallest positive normalised float to the largest float, so zero and
// negative values are refused unless a class widens the range. Non-finite values are always
// refused.
class GenericFloatParameter : public GenericParameter {
public:
    GenericFloatParameter(const std::string& name, float initialValue)
        : GenericParameter(name, PARAMETER_FLOAT), m_value(initialValue) {}

    float GetFloatValue() override { return ReadValue(); }
    bool SetFloatValue(float value) override;
    // "%f"
    void GetValueString(std::string& out) override;
    bool SetValueFromString(const std::string& text) override;
    void Refresh() override { m_value = ReadValue(); }
    bool StoreOld(WmlDeprecated::SerializerRecord* record) override;
    bool RestoreOld(WmlDeprecated::SerializerRecord* record) override;
    bool Store(Wml::SerializerRecord* record) override;
    bool Restore(Wml::SerializerRecord* record) override;

    bool CanRestore(const Wml::SerializerValues* record) override;

    // The first value of GetRange.
    virtual float GetMinimum();
    virtual bool IsValidValue(float value);
    virtual void GetRange(float& minimum, float& maximum);
    virtual void ApplyValue(float value) = 0;
    virtual float ReadValue() = 0;

    float GetCachedValue() const { return m_value; }

private:
    float m_value;
};

// Default range: every int.
class GenericIntegerParameter : public GenericParameter {
public:
    explicit GenericIntegerParameter(const std::string& name, int initialValue = 0)
        : GenericParameter(name, PARAMETER_INTEGER), m_value(initialValue) {}

    int GetIntValue() override { return ReadValue(); }
    bool SetIntValue(int value) override;
    // "%d"
    void GetValueString(std::string& out) override;
    bool SetValueFromString(const std::string& text) override;
    void Refresh() override { m_value = ReadValue(); }
    bool StoreOld(WmlDeprecated::SerializerRecord* record) override;
    bool RestoreOld(WmlDeprecated::SerializerRecord* record) override;
    bool Store(Wml::SerializerRecord* record) override;
    bool Restore(Wml::SerializerRecord* record) override;

    bool CanRestore(const Wml::SerializerValues* record) override;

    virtual bool IsValidValue(int value);
    virtual void GetRange(int& minimum, int& maximum);
    virtual void ApplyValue(int value) = 0;
    virtual int ReadValue() = 0;

    int GetCachedValue() const { return m_value; }

private:
    int m_value;
};

// Every text is valid here; the target may still refuse it (ApplyValue answers false, as the
// name parameter does for a name already taken).
class GenericStringParameter : public GenericParameter {
public:
    explicit GenericStringParameter(const std::string& name, const std::string& initialValue = std::string())
        : GenericParameter(name, PARAMETER_STRING), m_value(initialValue) {}

    void GetStringValue(std::string& out) override { out = m_value; }
    bool SetStringValue(const std::string& text) override;
    void GetValueString(std::string& out) override { out = m_value; }
    bool SetValueFromString(const std::string& text) override { return SetStringValue(text); }
    void Refresh() override { m_value = ReadValue(); }
    bool StoreOld(WmlDeprecated::SerializerRecord* record) override;
    bool RestoreOld(WmlDeprecated::SerializerRecord* record) override;
    bool Store(Wml::SerializerRecord* record) override;
    bool Restore(Wml::SerializerRecord* record) override;

    bool CanRestore(const Wml::SerializerValues* record) override;

    virtual bool IsValidValue(const std::string& text) { return true; }
    // Whether the target took the text.
    virtual bool ApplyValue(const std::string& text) = 0;
    virtual std::string ReadValue() = 0;

    const std::string& GetCachedValue() const { return m_value; }

private:
    std::string m_value;
};

// Three floats with no range beyond finiteness. Vectors have no old-format record form.
class GenericVector3fParameter : public GenericParameter {
public:
    explicit GenericVector3fParameter(const std::string& name, const Wml::Vector3f& initialValue = Wml::Vector3f::ZERO);

    void GetVectorText(std::string& out) override;
    bool SetStringValue(const std::string& text) override { return SetValueFromString(text); }
    // "%.4f %.4f %.4f" of a fresh read.
    void GetValueString(std::string& out) override { GetVectorText(out); }
    // Exactly three finite numbers; applied without a range check.
    bool SetValueFromString(const std::string& text) override;
    void Refresh() override;
    bool Store(Wml::SerializerRecord* record) override;
    bool Restore(Wml::SerializerRecord* record) override;
    bool CanRestore(const Wml::SerializerValues* record) override;

    virtual void ApplyValue(const Wml::Vector3f& value) = 0;
    virtual Wml::Vector3f ReadValue() = 0;

    // Applies a finite vector and refreshes the cache; false for a non-finite one.
    bool SetVectorValue(const Wml::Vector3f& value);
    const Wml::Vector3f& GetCachedValue() const { return m_value; }
    const std::string& GetCachedText() const { return m_text; }

private:
    Wml::Vector3f m_value;
    std::string m_text;
};

}  // namespace vrkui
