// The application's type codes of BlobTree scene objects: the number a shape is created with
// (menus, sketches, files), stored in every BlobTree scene object and written to old-format
// records as "NodeType". A separate numbering from the library's node kinds.
//
// A few codes create one thing and are stored as another: 14 makes a multi-sweep stored as
// 40, and 19 to 25 make the ready-made models, stored as 39.
#pragma once
#include <string_view>

namespace vrkui_bt {

enum SceneObjectType : int {
    SO_Root = 0,
    SO_Point = 1,
    SO_CappedLinearSweep = 2,
    SO_Revolution = 3,
    SO_Cylinder = 4,
    SO_BezierCurve = 6,
    SO_InterpolatingLinearSweep = 7,
    SO_PolyLine = 8,
    SO_SumBlend = 9,
    SO_MinMaxUnion = 10,
    SO_MinMaxDifference = 11,
    SO_MinMaxIntersection = 12,
    SO_RicciBlend = 13,
    SO_MultiSweep = 14,
    SO_BartheSharpUnion = 15,
    SO_BartheSharpIntersection = 16,
    SO_VariationalWarp = 17,
    SO_DisplacementMap = 18,
    SO_MedusaNeck = 19,
    SO_MedusaTail = 20,
    SO_MedusaLeftHand = 21,
    SO_MedusaBody = 22,
    SO_MedusaChest = 23,
    SO_MedusaCheveux = 24,
    SO_MedusaTete = 25,
    SO_BlackBox = 39,          // stored by the models 19 to 25
    SO_StoredMultiSweep = 40,  // stored by 14
    SO_CubicCurveSweep = 41,
    SO_QuadraticCurveSweep = 42,
    SO_LinearSweepWarp = 43,
    SO_BartheSharpDifference = 44,
    SO_BartheSmoothDifference = 45,
    SO_Mirror = 46,
};

// Old-format record types are the stored code plus this.
constexpr int kOldRecordTypeBase = 1000;

// Whether the factory's Create makes something for this code (the root is made only by the
// factory's constructor, so 0 is not creatable).
bool IsCreatableCode(int code);
// The code a scene object made with `code` stores (14 -> 40, 19..25 -> 39, others unchanged);
// -1 for a code that creates nothing.
int StoredCodeFor(int code);

// Reading files: the creation code for a record, or -1 when the record creates no BlobTree
// node (the tree object, handles, templates, ready-made models, unknown names).
// `storedCode` is the record's "NodeType" when it has one (-1 otherwise); it is used only
// when it names a shape of the same type name, so a "CurveSweep" comes back quadratic or
// cubic and a "MultiSweep" stored as 40 is created with 14. The root ("RootNode", code 0)
// answers 0: the reader takes the tree's existing root.
int CreationCodeForTypeName(std::string_view typeName, int storedCode = -1);
// The same for an old-format record type (1000 + stored code).
int CreationCodeForRecordType(int recordType);

}  // namespace vrkui_bt
