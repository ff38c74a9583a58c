// 2D fields used as sweep cross-sections and revolution profiles. Same convention as the 3D
// fields: values in [0, 1], 0.5 on the contour, larger inside, 0 outside the bounds.
// Records: Store writes everything a field's values depend on, and Restore reads it back
// exactly, all or nothing (false leaves the field unchanged); both formats hold the same keys.
#pragma once
#include <algorithm>
#include <memory>
#include <string>

#include "wml/AxisAlignedBox2.h"

namespace Wml {
class Serializer;
class SerializerRecord;
class SerializerValues;
}  // namespace Wml
namespace WmlDeprecated {
class Serializer;
class SerializerRecord;
}  // namespace WmlDeprecated

namespace vrkimplicit {

class ScalarField2D {
public:
    virtual ~ScalarField2D() = default;
    virtual float Value(float x, float y) = 0;
    // Gradient by central differences unless overridden.
    virtual void Gradient(float x, float y, float& gx, float& gy);
    // The field's domain (the field is 0 outside it).
    virtual void SetBounds(const Wml::AxisAlignedBox2f& bounds) { m_bounds = bounds; }
    const Wml::AxisAlignedBox2f& GetBounds() const { return m_bounds; }
    // Record type name of the concrete field ("DiscreteScalarField2D", "PolygonField2D").
    virtual const char* GetTypeName() const = 0;
    // Record type of the concrete field in older scene files.
    virtual unsigned int GetOldRecordType() const = 0;

    // Fills a record made with GetTypeName(); false (record may be partly written) when the
    // field holds what a record cannot carry, such as non-finite samples.
    bool Store(Wml::Serializer* serializer, Wml::SerializerRecord* record) const;
    // False unless the record has this field's type and complete, consistent values.
    bool Restore(Wml::Serializer* serializer, Wml::SerializerRecord* record);
    // A new record of GetOldRecordType() in the serializer, or null.
    WmlDeprecated::SerializerRecord* Serialize_Old(WmlDeprecated::Serializer* serializer) const;
    bool RestoreField_Old(WmlDeprecated::Serializer* serializer, WmlDeprecated::SerializerRecord* record);

protected:
    // The keys of both record formats.
    virtual bool StoreValues(Wml::SerializerValues& values) const = 0;
    virtual bool RestoreValues(const Wml::SerializerValues& values) = 0;
    // "Bounds": a float list xmin, xmax, ymin, ymax.
    static bool StoreBounds(Wml::SerializerValues& values, const Wml::AxisAlignedBox2f& bounds);
    static bool RestoreBounds(const Wml::SerializerValues& values, Wml::AxisAlignedBox2f& bounds);

    Wml::AxisAlignedBox2f m_bounds{-1.0f, 1.0f, -1.0f, 1.0f};
};

// Old-format record types of the 2D fields.
constexpr unsigned int kDiscreteScalarField2DOldRecordType = 3001;
constexpr unsigned int kPolygonField2DOldRecordType = 3002;

// A new, empty field of a record type ("DiscreteScalarField2D", "PolygonField2D", or the old
// numbers above); null for any other type.
std::unique_ptr<ScalarField2D> CreateScalarField2D(const std::string& typeName);
std::unique_ptr<ScalarField2D> CreateScalarField2D(unsigned int oldRecordType);
// Creates the field of the record's type and restores it; null when either fails.
std::unique_ptr<ScalarField2D> RestoreScalarField2D(Wml::Serializer* serializer, Wml::SerializerRecord* record);
std::unique_ptr<ScalarField2D> RestoreScalarField2D_Old(WmlDeprecated::Serializer* serializer,
                                                        WmlDeprecated::SerializerRecord* record);

}  // namespace vrkimplicit
