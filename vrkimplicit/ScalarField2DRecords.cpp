/*
 * Moves 2D fields to and from both record formats. Each concrete field fills or reads a key-value
 * set through StoreValues and RestoreValues; the base methods here only check the record's type
 * and copy entries between that set and the record. Store and Serialize_Old stage values in a
 * scratch set, while Restore and RestoreField_Old read the record itself as the value set. The
 * factory functions map a type name or old record number to an empty field, and the
 * RestoreScalarField2D pair creates that field and restores it, dropping it if the restore fails.
 */
#include <cmath>

#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrkimplicit/Polygon2D.h"
#include "vrkimplicit/ScalarField2D.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/Serializer.h"

namespace vrkimplicit {

namespace {

// The field's values go through a scratch record, so a refused store writes nothing.
template <class Record>
bool CopyInto(const Wml::SerializerValues& values, Record* record)
{
    // Stops at the first entry the record refuses; entries already set stay in the record.
    for (const auto& entry : values.GetEntries())
        if (!record->SetEntry(entry.key, entry.value)) return false;
    return true;
}

}  // namespace

bool ScalarField2D::Store(Wml::Serializer*, Wml::SerializerRecord* record) const
{
    Wml::SerializerValues values;
    // The type check runs first, so a record made for another field type is never touched, and
    // StoreValues runs before any entry reaches the record.
    return record && record->GetTypeName() == GetTypeName() && StoreValues(values) && CopyInto(values, record);
}

bool ScalarField2D::Restore(Wml::Serializer*, Wml::SerializerRecord* record)
{
    // The record itself is handed to RestoreValues as the value set; that override alone decides
    // whether the keys are complete.
    return record && record->GetTypeName() == GetTypeName() && RestoreValues(*record);
}

WmlDeprecated::SerializerRecord* ScalarField2D::Serialize_Old(WmlDeprecated::Serializer* serializer) const
{
    Wml::SerializerValues values;
    if (!serializer || !StoreValues(values)) return nullptr;
    // The old record is created only after StoreValues succeeds, so a field that refuses adds no
    // record to the serializer.
    WmlDeprecated::SerializerRecord* record = serializer->CreateRecord(GetOldRecordType());
    return record && CopyInto(values, record) ? record : nullptr;
}

bool ScalarField2D::RestoreField_Old(WmlDeprecated::Serializer*, WmlDeprecated::SerializerRecord* record)
{
    // Old records are matched by number, so a record of the other 2D field type is refused before
    // any value is read.
    return record && record->GetType() == GetOldRecordType() && RestoreValues(*record);
}

bool ScalarField2D::StoreBounds(Wml::SerializerValues& values, const Wml::AxisAlignedBox2f& bounds)
{
    return values.SetValue("Bounds", std::vector<float>{bounds.Min[0], bounds.Max[0], bounds.Min[1], bounds.Max[1]});
}

bool ScalarField2D::RestoreBounds(const Wml::SerializerValues& values, Wml::AxisAlignedBox2f& bounds)
{
    std::vector<float> b;
    // A list of any other length, for example three floats, is refused and leaves bounds
    // unchanged.
    if (!values.GetValue("Bounds", b) || b.size() != 4) return false;
    // Read back in the same order StoreBounds writes: xmin, xmax, ymin, ymax.
    bounds = Wml::AxisAlignedBox2f(b[0], b[1], b[2], b[3]);
    return true;
}

std::unique_ptr<ScalarField2D> CreateScalarField2D(const std::string& typeName)
{
    if (typeName == "DiscreteScalarField2D") return std::make_unique<DiscreteScalarField2D>();
    if (typeName == "PolygonField2D") return std::make_unique<Polygon2D>();
    return nullptr;
}

std::unique_ptr<ScalarField2D> CreateScalarField2D(unsigned int oldRecordType)
{
    if (oldRecordType == kDiscreteScalarField2DOldRecordType) return std::make_unique<DiscreteScalarField2D>();
    if (oldRecordType == kPolygonField2DOldRecordType) return std::make_unique<Polygon2D>();
    return nullptr;
}

std::unique_ptr<ScalarField2D> RestoreScalarField2D(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    std::unique_ptr<ScalarField2D> field = record ? CreateScalarField2D(record->GetTypeName()) : nullptr;
    // A field whose restore fails is dropped, so the caller gets either a restored field or null.
    if (field && !field->Restore(serializer, record)) field.reset();
    return field;
}

std::unique_ptr<ScalarField2D> RestoreScalarField2D_Old(WmlDeprecated::Serializer* serializer,
                                                        WmlDeprecated::SerializerRecord* record)
{
    std::unique_ptr<ScalarField2D> field = record ? CreateScalarField2D(record->GetType()) : nullptr;
    if (field && !field->RestoreField_Old(serializer, record)) field.reset();
    return field;
}

}  // namespace vrkimplicit
