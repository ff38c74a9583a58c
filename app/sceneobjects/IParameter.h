// One named, typed value of a target (a node property, a frame coordinate, a name), with a
// uniform way to read it, set it with validation, show it as text, parse it from text and keep
// it in a scene-file record under the parameter's name. Values that a parameter refuses change
// nothing. Number text is locale-independent ("1.5", never "1,5").
#pragma once
#include <string>

namespace Wml {
class SerializerRecord;
class SerializerValues;
}
namespace WmlDeprecated {
class SerializerRecord;
}

namespace vrkui {

enum ParameterType { PARAMETER_INTEGER = 0, PARAMETER_FLOAT = 1, PARAMETER_STRING = 2, PARAMETER_VECTOR3F = 5 };

// The base answers 0, 0.0 or empty text, and refuses every set, unless a typed class says more.
class IParameter {
public:
    virtual ~IParameter() = default;

    // The label shown to users and the key in scene files.
    virtual const std::string& GetName() const = 0;
    // A ParameterType.
    virtual int GetType() const = 0;

    virtual int GetIntValue() { return 0; }
    virtual float GetFloatValue() { return 0.0f; }
    // Vector parameters: the text of a fresh read ("%.4f %.4f %.4f").
    virtual void GetVectorText(std::string& out) { out.clear(); }
    // String parameters: the cached text.
    virtual void GetStringValue(std::string& out) { out.clear(); }

    // Each returns whether the value was accepted (and applied).
    virtual bool SetIntValue(int value) { return false; }
    virtual bool SetFloatValue(float value) { return false; }
    virtual bool SetStringValue(const std::string& text) { return false; }

    // The value as text: integer "%d", float "%f", string as is, vector "%.4f %.4f %.4f".
    virtual void GetValueString(std::string& out) { out.clear(); }
    // Parses the whole text (surrounding blanks allowed) and sets the value; false, and nothing
    // changes, for text that is not exactly one value of the type or is out of range.
    virtual bool SetValueFromString(const std::string& text) { return false; }
    // Re-reads the cached value from the target.
    virtual void Refresh() {}

    // Records: the key is GetName(). Store writes the current value. Restore leaves the value
    // unchanged when the key is missing (true) and refuses a present value that does not fit
    // (false); otherwise it sets the value through the normal, validated path.
    virtual bool StoreOld(WmlDeprecated::SerializerRecord* record) { return true; }
    virtual bool RestoreOld(WmlDeprecated::SerializerRecord* record) { return true; }
    virtual bool Store(Wml::SerializerRecord* record) { return true; }
    virtual bool Restore(Wml::SerializerRecord* record) { return true; }

    // Whether Restore/RestoreOld would succeed on this record (either form): the key is missing,
    // or holds a value of the parameter's type that the parameter accepts. Lets an object check
    // a whole record before changing anything.
    virtual bool CanRestore(const Wml::SerializerValues* record) { return record != nullptr; }

    // Parameters that answer true are left out of keyframe animation.
    virtual bool IsExcludedFromAnimation() const { return false; }
};

}  // namespace vrkui
