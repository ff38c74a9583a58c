/*
 * Translates between three views of a BlobTree scene object's type: the type name written in
 * records, the code a shape is created with, and the code stored in files. Both readers,
 * CreationCodeForTypeName and CreationCodeForRecordType, pass a stored code through
 * CreationCodeForStored, which relies on IsCreatableCode. StoredCodeFor goes the other way. The
 * name table is the only place names are matched.
 */
#include "blobtreeobjects/SceneObjectTypes.h"

#include <iterator>

namespace vrkui_bt {

namespace {

// Every type name the BlobTree scene objects write, with the code each is created with.
struct NamedType {
    std::string_view name;
    int code;
};
// Names are searched in order and the first match wins. Two names may give one code: "MultiSweep"
// and "VestrelUnion" both give 14. "CurveSweep" gives only the cubic code, so a quadratic sweep
// depends on its stored code.
constexpr NamedType kTypeNames[] = {
    {"RootNode", SO_Root},
    {"Point", SO_Point},
    {"CappedLinearSweep", SO_CappedLinearSweep},
    {"Revolution", SO_Revolution},
    {"Cylinder", SO_Cylinder},
    {"BezierCurve", SO_BezierCurve},
    {"InterpolatingLinearSweep", SO_InterpolatingLinearSweep},
    {"PolyLine", SO_PolyLine},
    {"SumBlend", SO_SumBlend},
    {"MinMaxUnion", SO_MinMaxUnion},
    {"MinMaxDifference", SO_MinMaxDifference},
    {"MinMaxIntersection", SO_MinMaxIntersection},
    {"RicciBlend", SO_RicciBlend},
    {"MultiSweep", SO_MultiSweep},
    {"VestrelUnion", SO_MultiSweep},  // the name older files used for the multi-sweep
    {"BartheSharpUnion", SO_BartheSharpUnion},
    {"BartheSharpIntersection", SO_BartheSharpIntersection},
    {"VariationalWarp", SO_VariationalWarp},
    {"DisplacementMap", SO_DisplacementMap},
    {"CurveSweep", SO_CubicCurveSweep},
    {"LinearSweepWarp", SO_LinearSweepWarp},
    {"BartheSharpDifference", SO_BartheSharpDifference},
    {"BartheSmoothDifference", SO_BartheSmoothDifference},
    {"Mirror", SO_Mirror},
};

// Codes a file may carry in place of the creation code.
int CreationCodeForStored(int stored)
{
    // 40 is the only stored code mapped back to a different creation code. 39, shared by every
    // ready-made model, names none of them and falls to -1.
    if (stored == SO_StoredMultiSweep) return SO_MultiSweep;
    return IsCreatableCode(stored) || stored == SO_Root ? stored : -1;
}

}  // namespace

bool IsCreatableCode(int code)
{
    switch (code) {
    case SO_Point:
    case SO_CappedLinearSweep:
    case SO_Revolution:
    case SO_Cylinder:
    case SO_BezierCurve:
    case SO_InterpolatingLinearSweep:
    case SO_PolyLine:
    case SO_SumBlend:
    case SO_MinMaxUnion:
    case SO_MinMaxDifference:
    case SO_MinMaxIntersection:
    case SO_RicciBlend:
    case SO_MultiSweep:
    case SO_BartheSharpUnion:
    case SO_BartheSharpIntersection:
    case SO_VariationalWarp:
    case SO_DisplacementMap:
    case SO_CubicCurveSweep:
    case SO_QuadraticCurveSweep:
    case SO_LinearSweepWarp:
    case SO_BartheSharpDifference:
    case SO_BartheSmoothDifference:
    case SO_Mirror:
        return true;
    default:
        // The ready-made models 19 to 25 are accepted as a range rather than listed.
        return code >= SO_MedusaNeck && code <= SO_MedusaTete;
    }
}

int StoredCodeFor(int code)
{
    if (!IsCreatableCode(code)) return code == SO_Root ? SO_Root : -1;
    if (code == SO_MultiSweep) return SO_StoredMultiSweep;
    // All seven models store the same code, e.g. 22 -> 39, so which model it was cannot be read
    // back from the code.
    if (code >= SO_MedusaNeck && code <= SO_MedusaTete) return SO_BlackBox;
    return code;
}

int CreationCodeForTypeName(std::string_view typeName, int storedCode)
{
    for (const NamedType& t : kTypeNames) {
        if (t.name != typeName) continue;
        const int fromStored = CreationCodeForStored(storedCode);
        // The stored code wins only where it names a shape of this type name.
        if (fromStored >= 0 && fromStored != t.code &&
            !(t.code == SO_CubicCurveSweep && fromStored == SO_QuadraticCurveSweep))
            return t.code;
        // Example: ("CurveSweep", 42) keeps the quadratic 42. ("Point", 9) ignores 9 and gives 1.
        // ("MultiSweep", 40) maps 40 to 14, matching the table, so 14. An unusable stored code
        // (-1, 39, unknown) gives the table's code, so ("RootNode", -1) gives 0.
        return fromStored >= 0 ? fromStored : t.code;
    }
    // A name missing from the table, such as a handle's or template's record name, gives -1
    // whatever the stored code.
    return -1;
}

int CreationCodeForRecordType(int recordType)
{
    // Accepts 1000 to 1046, since 46 is the highest code. E.g. 1040 -> 40 -> 14, while 1039 and
    // 1005 (5 is no code) give -1.
    if (recordType < kOldRecordTypeBase || recordType > kOldRecordTypeBase + SO_Mirror) return -1;
    return CreationCodeForStored(recordType - kOldRecordTypeBase);
}

}  // namespace vrkui_bt
