// 2D template records: both fields round-trip exactly through both formats (every value they
// give is the same), and records that do not describe a consistent field are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrkimplicit/Polygon2D.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/Serializer.h"

using namespace vrkimplicit;

namespace {

// Builds a 7 x 5 grid whose samples 1/(1 + i + 3j) differ from one another, e.g. sample (2, 1) is
// 1/6, with off-centre bounds and biquadratic interpolation. A round trip that swapped axes, lost
// the bounds or reset the mode would then change some sampled value.
std::unique_ptr<DiscreteScalarField2D> Grid()
{
    auto f = std::make_unique<DiscreteScalarField2D>(7, 5);
    f->SetFieldBounds(Wml::AxisAlignedBox2f(-1.3f, 2.1f, -0.7f, 0.9f));
    for (unsigned j = 0; j < 5; ++j)
        for (unsigned i = 0; i < 7; ++i) f->SetValue(i, j, 1.0f / float(1 + i + 3 * j));
    f->SetValue(3, 2, 1e-42f);  // a denormal sample keeps its bits too
    f->SetInterpolationMode(DiscreteScalarField2D::BiQuadratic);
    return f;
}

// Builds a skewed quadrilateral with falloff 0.3 and then moves its bounds, so the stored record
// holds bounds that differ from the polygon's own extent.
std::unique_ptr<Polygon2D> Outline()
{
    auto p = std::make_unique<Polygon2D>(std::vector<Wml::Vector2f>{{0, 0}, {1, 0.1f}, {0.7f, 1.3f}, {-0.2f, 0.6f}}, 0.3f);
    // Rescaled bounds: restoring must not rescale a second time.
    p->SetBounds(Wml::AxisAlignedBox2f(-2.0f, 1.5f, -1.0f, 3.0f));
    return p;
}

// Compares raw bit patterns instead of using ==, so 0.0f and -0.0f count as different and a NaN
// matches the same NaN; the round trips are required to be exact to the bit.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Same type, bounds, and bit-identical values and gradients over and around the bounds.
void ExpectSameField(ScalarField2D& a, ScalarField2D& b)
{
    // ASSERT, so a type mismatch stops here instead of comparing the values of two unrelated
    // fields.
    ASSERT_STREQ(a.GetTypeName(), b.GetTypeName());
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(SameBits(a.GetBounds().Min[k], b.GetBounds().Min[k]));
        EXPECT_TRUE(SameBits(a.GetBounds().Max[k], b.GetBounds().Max[k]));
    }
    const auto& box = a.GetBounds();
    // i and j run from -2 to 22 in steps of 1/20 of the box, so the 25 x 25 points reach two steps
    // past every side. For a box with Min 0 and width 2, i = -2 gives x = -0.2. This checks the
    // region outside the bounds as well as inside.
    for (int j = -2; j <= 22; ++j)
        for (int i = -2; i <= 22; ++i) {
            const float x = box.Min[0] + (box.Max[0] - box.Min[0]) * float(i) / 20.0f;
            const float y = box.Min[1] + (box.Max[1] - box.Min[1]) * float(j) / 20.0f;
            float agx, agy, bgx, bgy;
            a.Gradient(x, y, agx, agy);
            b.Gradient(x, y, bgx, bgy);
            ASSERT_TRUE(SameBits(a.Value(x, y), b.Value(x, y)) && SameBits(agx, bgx) && SameBits(agy, bgy))
                << "at " << x << ", " << y;
        }
}

// Writes the field in one format, reads the file back from memory and restores a new field by type.
std::unique_ptr<ScalarField2D> ThroughXml(const ScalarField2D& field)
{
    // Store fills a record created under the field's type name. The whole serializer is written to
    // a byte string and parsed by a fresh one, so only what reached the bytes can come back.
    Wml::Serializer out;
    Wml::SerializerRecord* record = out.CreateRecord(field.GetTypeName());
    EXPECT_TRUE(field.Store(&out, record));
    std::string bytes;
    EXPECT_TRUE(out.WriteToMemory(bytes));
    Wml::Serializer in;
    EXPECT_TRUE(in.ReadFromMemory(bytes.data(), bytes.size()));
    // The record is found again by the ID it was given at creation, and RestoreScalarField2D picks
    // the concrete field type from that record.
    return RestoreScalarField2D(&in, in.FindRecord(record->GetID()));
}

std::unique_ptr<ScalarField2D> ThroughSsn(const ScalarField2D& field)
{
    WmlDeprecated::Serializer out;
    // The old format creates its own record inside Serialize_Old. A null record means the field
    // refused to be written, which is reported and returned as null.
    WmlDeprecated::SerializerRecord* record = field.Serialize_Old(&out);
    EXPECT_NE(nullptr, record);
    if (!record) return nullptr;
    std::string bytes;
    EXPECT_TRUE(out.WriteToMemory(bytes));
    WmlDeprecated::Serializer in;
    EXPECT_TRUE(in.ReadFromMemory(bytes.data(), bytes.size()));
    return RestoreScalarField2D_Old(&in, in.FindRecord(record->GetID()));
}

TEST(TemplateRecords, EachFieldRestoresExactlyFromEitherFormat)
{
    // Default-constructed fields of both types are included, so empty grids and polygons must also
    // survive both formats.
    std::unique_ptr<ScalarField2D> fields[] = {Grid(), Outline(), std::make_unique<DiscreteScalarField2D>(),
                                               std::make_unique<Polygon2D>()};
    for (auto& field : fields) {
        SCOPED_TRACE(field->GetTypeName());
        // Every pass starts from the original field; one restore is never fed into the next.
        for (auto* through : {&ThroughXml, &ThroughSsn}) {
            std::unique_ptr<ScalarField2D> back = through(*field);
            ASSERT_NE(nullptr, back);
            ExpectSameField(*field, *back);
        }
    }
    // What the values depend on beyond the samples comes back too.
    auto grid = ThroughSsn(*Grid());
    // Each property is checked through one format only: the interpolation mode through the old
    // format and the falloff through the new one.
    EXPECT_EQ(DiscreteScalarField2D::BiQuadratic, static_cast<DiscreteScalarField2D&>(*grid).GetInterpolationMode());
    auto outline = ThroughXml(*Outline());
    EXPECT_TRUE(SameBits(Outline()->GetFalloff(), static_cast<Polygon2D&>(*outline).GetFalloff()));
}

// The creator takes either a type name or a numeric old record type. The polygon's name is
// PolygonField2D, so its class name Polygon2D is refused, as are an unknown number and a null
// serializer and record.
TEST(TemplateRecords, TheCreatorKnowsBothTypesByNameAndOldNumber)
{
    EXPECT_STREQ("DiscreteScalarField2D", CreateScalarField2D("DiscreteScalarField2D")->GetTypeName());
    EXPECT_STREQ("PolygonField2D", CreateScalarField2D("PolygonField2D")->GetTypeName());
    EXPECT_STREQ("DiscreteScalarField2D", CreateScalarField2D(kDiscreteScalarField2DOldRecordType)->GetTypeName());
    EXPECT_STREQ("PolygonField2D", CreateScalarField2D(kPolygonField2DOldRecordType)->GetTypeName());
    EXPECT_EQ(nullptr, CreateScalarField2D("Polygon2D"));
    EXPECT_EQ(nullptr, CreateScalarField2D(1003u));
    EXPECT_EQ(nullptr, RestoreScalarField2D(nullptr, nullptr));
}

// Each case breaks one thing in a good record; the restore fails and the field keeps its state.
TEST(TemplateRecords, InconsistentRecordsAreRefusedAndChangeNothing)
{
    using Edit = void (*)(Wml::SerializerRecord&);
    // Each case names the fault, picks the grid or the polygon, and edits the stored record before
    // the restore. Some edits keep the value but change the entry's type, such as an unsigned 1
    // for the mode or a single float for the values. These are expected to be refused as well, so
    // entry types count, not just contents.
    const struct {
        const char* what;
        bool grid;
        Edit edit;
    } cases[] = {
        {"samples not width x height", true, [](auto& r) { r.SetValue("Values", std::vector<float>(34, 0.5f)); }},
        {"width 1", true, [](auto& r) { r.SetValue("Width", 1u); r.SetValue("Values", std::vector<float>(5)); }},
        {"huge sides", true, [](auto& r) { r.SetValue("Width", 65536u); r.SetValue("Height", 65536u); }},
        {"only one side empty", true, [](auto& r) { r.SetValue("Width", 0u); r.SetValue("Values", std::vector<float>()); }},
        {"unknown mode", true, [](auto& r) { r.SetValue("InterpolationMode", 2); }},
        {"mode as unsigned", true, [](auto& r) { r.SetValue("InterpolationMode", 1u); }},
        {"no values", true, [](auto& r) { r.SetValue("Values", 3.0f); }},
        {"flat bounds", true, [](auto& r) { r.SetValue("Bounds", std::vector<float>{0, 0, 0, 1}); }},
        {"three bounds", true, [](auto& r) { r.SetValue("Bounds", std::vector<float>{0, 1, 0}); }},
        {"zero falloff", false, [](auto& r) { r.SetValue("Falloff", 0.0f); }},
        {"negative falloff", false, [](auto& r) { r.SetValue("Falloff", -1.0f); }},
        {"no vertices", false, [](auto& r) { r.SetValue("Vertices", 7); }},
        {"no bounds", false, [](auto& r) { r.SetValue("Bounds", std::vector<Wml::Vector2f>()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ScalarField2D> good = c.grid ? std::unique_ptr<ScalarField2D>(Grid()) : Outline();
        Wml::Serializer s;
        Wml::SerializerRecord* record = s.CreateRecord(good->GetTypeName());
        ASSERT_TRUE(good->Store(&s, record));
        // The edit runs after Store, so every other entry in the record is still the valid one
        // written by the good field.
        c.edit(*record);
        // The target starts equal to the good field, so the ExpectSameField below shows that the
        // failed restore left every value, gradient and bound as it was.
        std::unique_ptr<ScalarField2D> target = c.grid ? std::unique_ptr<ScalarField2D>(Grid()) : Outline();
        EXPECT_FALSE(target->Restore(&s, record));
        ExpectSameField(*good, *target);
    }
    // A record of the other type, in either format.
    Wml::Serializer s;
    Wml::SerializerRecord* polygonRecord = s.CreateRecord("PolygonField2D");
    ASSERT_TRUE(Outline()->Store(&s, polygonRecord));
    // A grid must refuse to restore from a polygon record. It must also refuse to store into a
    // record that already carries the polygon type.
    EXPECT_FALSE(Grid()->Restore(&s, polygonRecord));
    EXPECT_FALSE(Grid()->Store(&s, polygonRecord));
    WmlDeprecated::Serializer old;
    WmlDeprecated::SerializerRecord* oldPolygon = Outline()->Serialize_Old(&old);
    // The same refusal holds for a polygon record in the old format.
    EXPECT_FALSE(Grid()->RestoreField_Old(&old, oldPolygon));
}

TEST(TemplateRecords, AFieldARecordCannotCarryWritesNothing)
{
    // A single NaN sample is enough to make both formats refuse the whole field.
    DiscreteScalarField2D nanField(3, 3);
    nanField.SetValue(1, 1, std::numeric_limits<float>::quiet_NaN());
    WmlDeprecated::Serializer old;
    EXPECT_EQ(nullptr, nanField.Serialize_Old(&old));
    // The failed old-format write leaves no record in the serializer.
    EXPECT_EQ(0u, old.GetRecordCount());
    Wml::Serializer s;
    Wml::SerializerRecord* record = s.CreateRecord("DiscreteScalarField2D");
    EXPECT_FALSE(nanField.Store(&s, record));
    // The failed new-format write leaves no entries in the record, so nothing partial is left
    // behind.
    EXPECT_TRUE(record->GetEntries().empty());
}

}  // namespace
