// Records: every creatable shape, moved, turned, mirrored, with non-default parameters and
// shape data, comes back the same through both scene-file formats; every shape key matters;
// unusable records fail without breaking the object. (Non-finite values never reach a record:
// the serializers refuse to write or read them.)
#include <gtest/gtest.h>

#include <string>

#include "bt_fixtures.h"

using namespace bt_test;

namespace {

// Old is the serializer-record format, labelled "ssn" in traces.
enum class Format { Xml, Old };

bool Write(Format f, Scene& scene, std::string& bytes) { return f == Format::Xml ? WriteXml(scene, bytes) : WriteOld(scene, bytes); }
bool Read(Format f, Scene& scene, const std::string& bytes) { return f == Format::Xml ? ReadXml(scene, bytes) : ReadOld(scene, bytes); }

class EveryCode : public testing::TestWithParam<int> {};

TEST_P(EveryCode, ComesBackTheSameThroughBothFormats)
{
    // Each format starts from fresh scenes, so the two round trips do not share state.
    for (Format format : {Format::Xml, Format::Old}) {
        SCOPED_TRACE(format == Format::Xml ? "xml" : "ssn");
        Scene original;
        ASSERT_TRUE(BuildShape(original, GetParam()));
        const std::vector<Vector3f> points = PointsNearSurface(*original.Root(), 1000);
        // At least 200 sample points are required, so the comparison covers enough of the surface.
        ASSERT_GE(points.size(), 200u);
        std::string bytes;
        ASSERT_TRUE(Write(format, original, bytes));
        Scene restored;
        ASSERT_TRUE(Read(format, restored, bytes));
        std::string why;
        EXPECT_TRUE(SameScene(original, restored, points, 1e-5f, &why)) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(BlobTreeRecords, EveryCode, testing::ValuesIn(CreatableCodes()),
                         [](const testing::TestParamInfo<int>& info) { return "Code" + std::to_string(info.param); });

// Removes one key from every record of a document.
std::string DropXmlKey(const std::string& xml, const std::string& key)
{
    // Every entry is one element "<type key="...">text</type>" with no child elements.
    const std::string attribute = " key=\"" + key + "\"";
    std::string result;
    std::size_t copied = 0;
    // For each match, the loop backs up to the element's '<', then goes forward to its closing
    // "</" and that tag's '>'. It keeps the text before the element and resumes after it. For
    // example, key X turns <a/><f key="X">1</f><b/> into <a/><b/>. If either end is missing, the
    // rest is kept as it is.
    for (std::size_t at = xml.find(attribute); at != std::string::npos; at = xml.find(attribute, copied)) {
        const std::size_t open = xml.rfind('<', at);
        const std::size_t end = xml.find('>', xml.find("</", at));
        if (open == std::string::npos || end == std::string::npos) break;
        result.append(xml, copied, open - copied);
        copied = end + 1;
    }
    return result.append(xml, copied, std::string::npos);
}
// Rebuilds every record with the same ID and type but without the entries named key. Unreadable
// input, or a failed write, returns the input unchanged, which the caller treats as the key being
// absent.
std::string DropOldKey(const std::string& bytes, const std::string& key)
{
    WmlDeprecated::Serializer in, out;
    if (!in.ReadFromMemory(bytes.data(), bytes.size())) return bytes;
    for (std::size_t i = 0; i < in.GetRecordCount(); ++i) {
        WmlDeprecated::SerializerRecord* from = in.GetRecord(i);
        WmlDeprecated::SerializerRecord* to = out.CreateRecord(from->GetID(), from->GetType());
        for (const auto& entry : from->GetEntries())
            if (entry.key != key) to->SetEntry(entry.key, entry.value);
    }
    std::string result;
    return out.WriteToMemory(result) ? result : bytes;
}

TEST(BlobTreeRecords, EveryShapeKeyIsNeeded)
{
    const char* keys[] = {"NodeFrame",     "NodeType",      "SweepMode",      "SweepExtension", "SweepValue",
                          "ControlPoints", "FieldID",       "2DFieldID",      "PolyLinePoints", "NumSlices",
                          "SliceIDs",      "SlicePostions", "SliceXOffsets",  "SliceYOffsets",  "WarpCenter",
                          "WarpFrom",      "WarpTo",        "WarpVector"};
    // For every code and format, each key is dropped in turn. The document must then either fail
    // to read or give a scene that differs at the sample points.
    for (int code : CreatableCodes())
        for (Format format : {Format::Xml, Format::Old}) {
            Scene original;
            BuildShape(original, code);
            const std::vector<Vector3f> points = PointsNearSurface(*original.Root(), 400);
            std::string bytes;
            ASSERT_TRUE(Write(format, original, bytes));
            for (const char* key : keys) {
                const std::string dropped = format == Format::Xml ? DropXmlKey(bytes, key) : DropOldKey(bytes, key);
                // An unchanged document means this shape or format never writes the key, so there
                // is nothing to test.
                if (dropped == bytes) continue;
                // NodeType only chooses between the two curve sweeps; the old format takes the
                // record type instead.
                if (std::string(key) == "NodeType" && (code != SO_QuadraticCurveSweep || format == Format::Old)) continue;
                // In ".xml" the position and angles are parameters, so "NodeFrame" adds only the
                // mirroring, which compositions ignore and which points, revolutions and
                // cylinders (round about their Z axis) do not show.
                if (std::string(key) == "NodeFrame" && format == Format::Xml &&
                    (IsCompositionCode(code) || code == SO_Point || code == SO_Revolution || code == SO_Cylinder))
                    continue;
                Scene restored;
                const bool read = Read(format, restored, dropped);
                EXPECT_FALSE(read && SameScene(original, restored, points, 1e-5f, nullptr))
                    << "code " << code << (format == Format::Xml ? " xml" : " ssn") << " without " << key;
            }
        }
}

TEST(BlobTreeRecords, UnusableRecordsFailAndLeaveAValidObject)
{
    // Each case gives a description, a shape code and a function that fills an otherwise empty
    // record badly. The first case leaves the record empty.
    struct Case {
        const char* what;
        int code;
        std::function<void(Wml::SerializerRecord&)> spoil;
    };
    const std::vector<Case> cases = {
        {"no FieldID", SO_CappedLinearSweep, [](Wml::SerializerRecord&) {}},
        {"FieldID naming nothing", SO_Revolution, [](Wml::SerializerRecord& r) { r.SetValue("FieldID", 9999u); }},
        {"FieldID of the wrong type", SO_CappedLinearSweep, [](Wml::SerializerRecord& r) { r.SetValue("FieldID", 1.5f); }},
        {"point count disagreeing", SO_PolyLine,
         [](Wml::SerializerRecord& r) {
             r.SetValue("PolyLineNumPoints", 3u);
             r.SetValue("PolyLinePoints", std::vector<Vector3f>{{0, 0, 0}, {1, 0, 0}});
         }},
        {"slice lists disagreeing", SO_InterpolatingLinearSweep,
         [](Wml::SerializerRecord& r) {
             r.SetValue("NumSlices", 2u);
             r.SetValue("SliceIDs", std::vector<unsigned int>{4});
             r.SetValue("SlicePostions", std::vector<float>{0, 1});
         }},
        {"too few control points", SO_BezierCurve,
         [](Wml::SerializerRecord& r) { r.SetValue("ControlPoints", std::vector<Vector3f>{{0, 0, 0}}); }},
        {"warp lists disagreeing", SO_VariationalWarp,
         [](Wml::SerializerRecord& r) {
             r.SetValue("WarpFrom", std::vector<Vector3f>{{0, 0, 0}});
             r.SetValue("WarpTo", std::vector<Vector3f>{});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        Wml::Serializer serializer;
        Wml::SerializerRecord* record = serializer.CreateRecord("Record");
        c.spoil(*record);
        BlobTreeNodeSceneObject* object = scene.factory->CreateNode(nullptr, c.code, -1);
        // Restoring from the spoiled record must report failure.
        EXPECT_FALSE(object->Restore(&serializer, record));
        // Still a working object: it evaluates, moves and stores.
        EXPECT_EQ(object->GetNode()->Value(0.1f, 0.2f, 0.3f), object->GetNode()->Value(0.1f, 0.2f, 0.3f));
        object->Translate(Vector3f(0.1f, 0, 0), true);
        // After the failed restore the object must still store into a new record named after its
        // type.
        EXPECT_TRUE(object->Store(&serializer, serializer.CreateRecord(object->GetTypeName())));
    }
}

TEST(BlobTreeRecords, OldFormatNeedsItsTemplateRecord)
{
    Scene original;
    BuildShape(original, SO_CappedLinearSweep);
    std::string bytes;
    ASSERT_TRUE(WriteOld(original, bytes));
    Scene restored;
    // Without the template's ID, the old format cannot rebuild the sweep, so reading must fail.
    EXPECT_FALSE(ReadOld(restored, DropOldKey(bytes, "2DFieldID")));
}

TEST(BlobTreeRecords, RefusedValuesKeepTheirParameter)
{
    Scene scene;
    BlobTreeNodeSceneObject* sweep = scene.factory->CreateNode(nullptr, SO_CappedLinearSweep, -1);
    static_cast<CappedLinearSweepSceneObject*>(sweep)->SetSweepTemplate(EllipseTemplate());
    Wml::Serializer serializer;
    Wml::SerializerRecord* record = serializer.CreateRecord("CappedLinearSweep");
    ASSERT_TRUE(sweep->Store(&serializer, record));
    TemplateRecordRestorer templates;
    // The sweep's own record was created first, so the template record written by Store is the
    // second one.
    ASSERT_TRUE(templates.RestoreTemplateRecord(&serializer, serializer.GetRecord(1)));
    // A cap style of 7 and a negative radius are out of range. The restore as a whole still
    // succeeds, but both parameters must keep their earlier values.
    record->SetValue("Cap Style", 7);
    record->SetValue("Radius", -2.0f);
    const int capStyle = sweep->GetParameterList().Find("Cap Style")->GetIntValue();
    const float radius = sweep->GetParameterList().Find("Radius")->GetFloatValue();
    EXPECT_TRUE(sweep->Restore(&serializer, record));
    EXPECT_EQ(sweep->GetParameterList().Find("Cap Style")->GetIntValue(), capStyle);
    EXPECT_EQ(sweep->GetParameterList().Find("Radius")->GetFloatValue(), radius);
}

}  // namespace
