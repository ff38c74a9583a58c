// Parameters: validation, text in both directions (also under a decimal-comma locale), the
// general-purpose parameters and the parameter list.
#include "sceneobjects/BasicParameters.h"
#include "sceneobjects/NumberText.h"
#include "sceneobjects/SceneObject.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/Serializer.h"

#include "sceneobjects/sceneobject_fixture.h"
#include "support/decimal_comma_locale.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>

using namespace vrkui;
using namespace sotest;
using testsupport::ScopedDecimalCommaLocale;

namespace {

// Makes the "Held" float parameter with its default range, or with -10 to 10 when widened; as the
// range cases show, the default range refuses 0, negatives and infinities but accepts FLT_MIN to
// FLT_MAX.
HeldFloat Held(float value, bool widened = false)
{
    return widened ? HeldFloat("Held", value, -10.0f, 10.0f) : HeldFloat("Held", value);
}

// Cached 7 until the first read; holds 2; range 0 to 4.
HeldInt Count() { return HeldInt("Count", 7, 0, 4); }

// Normalize changes its vector in place, so the argument is taken by value and the normalized copy
// is returned.
Wml::Vector3f Unit(Wml::Vector3f v)
{
    v.Normalize();
    return v;
}

TEST(FloatParameter, SettingValidatesAgainstTheRange)
{
    struct Case {
        bool widened;
        float value;
        bool accepted;
    } cases[] = {
        {false, 0.0f, false},       {false, -1.0f, false},      {false, FLT_MIN, true},
        {false, FLT_MAX, true},     {false, INFINITY, false},   {false, NAN, false},
        {true, 0.0f, true},         {true, -10.0f, true},       {true, 10.5f, false},
    };
    // Every case starts from a fresh parameter at 3, so a refused value must leave both the live
    // value and the cached one at 3.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        HeldFloat p = Held(3.0f, k.widened);
        EXPECT_EQ(p.SetFloatValue(k.value), k.accepted);
        EXPECT_EQ(p.GetFloatValue(), k.accepted ? k.value : 3.0f);
        EXPECT_EQ(p.GetCachedValue(), k.accepted ? k.value : 3.0f);
    }
    HeldFloat widened = Held(1.0f, true);
    EXPECT_EQ(widened.GetMinimum(), -10.0f);
}

TEST(FloatParameter, TextIsParsedStrictlyAndWrittenWithSixDecimals)
{
    struct Case {
        const char* text;
        bool accepted;
        float value;
    } cases[] = {
        {"0", true, 0.0f},         {" 2.5\t", true, 2.5f},   {"+4", false, 0},     {"-1e1", true, -10.0f},
        {"abc", false, 0},         {"", false, 0},           {"1.5x", false, 0},     {"1,5", false, 0},
        {"nan", false, 0},         {"inf", false, 0},        {"1e39", false, 0},     {"2 3", false, 0},
        {"11", false, 0},          {"- 1", false, 0},
    };
    // The strtod check shows the C locale now reads "1,5" as 1.5, so accepting "2.5" and refusing
    // "1,5" prove the parser ignores the locale.
    ScopedDecimalCommaLocale locale;
    ASSERT_TRUE(locale.Active());
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // The widened range -10 to 10 lets "-1e1" pass and makes "11" fail on range rather than on
        // syntax.
        HeldFloat p = Held(1.0f, true);
        EXPECT_EQ(p.SetValueFromString(k.text), k.accepted);
        EXPECT_EQ(p.GetFloatValue(), k.accepted ? k.value : 1.0f);
    }
    HeldFloat p = Held(1.25f);
    std::string text;  // still under the decimal-comma locale
    p.GetValueString(text);
    // Writing ignores the locale as well: a point and six decimals.
    EXPECT_EQ(text, "1.250000");
    // Rounding a tiny negative value must not show a signed zero; real negatives keep their sign.
    EXPECT_EQ(FormatFixed(-1e-7, 6), "0.000000");
    EXPECT_EQ(FormatVector3(Wml::Vector3f(-0.0f, -3e-5f, -0.5f)), "0.0000 0.0000 -0.5000");
    float denormal = 0;
    // 1e-40 lies below FLT_MIN but is still parsed, as a positive denormal rather than zero.
    EXPECT_TRUE(ParseFloatText("1e-40", denormal));
    EXPECT_GT(denormal, 0.0f);
}

TEST(IntegerParameter, RangeAndTextTable)
{
    struct Case {
        const char* text;
        bool accepted;
        int value;
    } cases[] = {{"0", true, 0},         {"4", true, 4},     {"5", false, 0},     {"-1", false, 0},
                 {"4294967297", false, 0}, {"3.0", false, 0}, {"abc", false, 0},   {" 3 ", true, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        HeldInt p = Count();
        // The held value is set to 2, which lies in range, so a refused text must leave it at 2
        // and not at the cached 7.
        p.m_held = 2;
        EXPECT_EQ(p.SetValueFromString(k.text), k.accepted);
        EXPECT_EQ(p.GetIntValue(), k.accepted ? k.value : 2);
    }
    HeldInt p = Count();
    p.m_held = 2;
    EXPECT_EQ(p.GetCachedValue(), 7);  // the constructor's value until the first read
    p.Refresh();
    EXPECT_EQ(p.GetCachedValue(), 2);
    std::string text;
    p.GetValueString(text);
    EXPECT_EQ(text, "2");
    int big = 0;
    // 2147483648 is one more than INT_MAX and is refused, while INT_MIN itself is accepted.
    EXPECT_FALSE(ParseIntText("2147483648", big));
    EXPECT_TRUE(ParseIntText("-2147483648", big));
    EXPECT_EQ(big, INT_MIN);
}

TEST(VectorParameter, NeedsExactlyThreeFiniteNumbers)
{
    FramedObject target;
    BasicParameterOrigin position(&target);
    EXPECT_EQ(position.GetName(), "Position");
    EXPECT_EQ(position.GetType(), PARAMETER_VECTOR3F);
    ScopedDecimalCommaLocale locale;
    ASSERT_TRUE(locale.Active());
    // Each bad text is checked against an origin still at zero, so no text may set part of the
    // vector before failing.
    for (const char* bad : {"1 2", "1 2 3 4", "nan 0 0", "1 inf 0", "1,2,3", "1e39 0 0", "a b c", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(position.SetValueFromString(bad));
        EXPECT_EQ(target.m_frame.Origin(), Wml::Vector3f::ZERO);
    }
    EXPECT_TRUE(position.SetValueFromString(" 1 2\t3 "));
    EXPECT_EQ(target.m_frame.Origin(), Wml::Vector3f(1, 2, 3));
    // After a successful set, the cached text shows each coordinate with four decimals.
    EXPECT_EQ(position.GetCachedText(), "1.0000 2.0000 3.0000");
    target.m_frame.SetOrigin(Wml::Vector3f(-0.5f, 0.25f, 1e-5f));
    std::string text;
    position.GetValueString(text);
    EXPECT_EQ(text, "-0.5000 0.2500 0.0000");
    // GetValueString reads the live frame, but the cached text keeps the last set value until a
    // refresh.
    EXPECT_EQ(position.GetCachedText(), "1.0000 2.0000 3.0000");  // until Refresh
    EXPECT_TRUE(position.SetStringValue("4 5 6"));
    EXPECT_EQ(position.GetCachedValue(), Wml::Vector3f(4, 5, 6));
}

TEST(CoordinateParameter, AcceptsTheRangeEndsAndMovesOneCoordinate)
{
    FramedObject target(Wml::Frame3f(Wml::Vector3f(1, 2, 3)));
    const char* names[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        BasicParameterOriginCoordinate p(&target, axis);
        EXPECT_EQ(p.GetName(), names[axis]);
        EXPECT_EQ(p.GetFloatValue(), float(axis + 1));
        // The range ends -100000 and 100000 are accepted; a value just above the top end is
        // refused.
        EXPECT_TRUE(p.SetFloatValue(-100000.0f));
        EXPECT_TRUE(p.SetFloatValue(100000.0f));
        EXPECT_FALSE(p.SetFloatValue(100000.01f));
        EXPECT_TRUE(p.SetFloatValue(0.0f));
        Wml::Vector3f expected(1, 2, 3);
        expected[axis] = 0.0f;
        EXPECT_EQ(target.m_frame.Origin(), expected);
        // Resets the origin so that each axis starts from (1, 2, 3) and only its own coordinate is
        // checked.
        target.m_frame.SetOrigin(Wml::Vector3f(1, 2, 3));
    }
    // Axis 3 is outside X, Y and Z: it reads 0, and a set reports success but moves no coordinate.
    BasicParameterOriginCoordinate outside(&target, 3);
    EXPECT_EQ(outside.GetFloatValue(), 0.0f);
    EXPECT_TRUE(outside.SetFloatValue(5.0f));
    EXPECT_EQ(target.m_frame.Origin(), Wml::Vector3f(1, 2, 3));
}

TEST(OrientationParameter, ReadingAndSettingOnAFreshTargetGivesTheFrameBack)
{
    struct Case {
        const char* what;
        Wml::Matrix3f rotation;
    } cases[] = {
        {"general", Wml::Matrix3f(Unit(Wml::Vector3f(1, -2, 0.5f)), 2.1f)},
        {"+90 about Y", Wml::Matrix3f(Wml::Vector3f::UNIT_Y, Wml::Mathf::HALF_PI)},
        {"-90 about Y", Wml::Matrix3f(Wml::Vector3f::UNIT_Y, -Wml::Mathf::HALF_PI)},
        {"+90 about Y then X", Wml::Matrix3f(Wml::Vector3f::UNIT_X, 0.7f) * Wml::Matrix3f(Wml::Vector3f::UNIT_Y, Wml::Mathf::HALF_PI)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Wml::Frame3f frame(Wml::Vector3f(1, 2, 3));
        frame.Rotate(k.rotation);
        FramedObject original(frame), fresh;
        BasicParameterOrientation read(&original), write(&fresh);
        std::string text;
        read.GetValueString(text);
        // The value read from the rotated frame is written into a default frame, and each axis
        // must then match within 1e-5; the cases include quarter turns about Y, both alone and
        // combined with a turn about X.
        ASSERT_TRUE(write.SetVectorValue(read.ReadValue()));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR((fresh.m_frame.Axis(i) - frame.Axis(i)).Length(), 0.0f, 1e-5f) << i;
    }
}

TEST(NameParameter, RefusesATakenNameAndNotifiesOnSuccess)
{
    SceneObject object, other;
    object.InitializeParameters();
    // On a plain scene object, InitializeParameters adds only the name parameter.
    ASSERT_EQ(object.GetParameterList().Size(), 1u);
    IParameter* name = object.GetParameterList().Find("Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetType(), PARAMETER_STRING);
    RecordingListener listener;
    object.AddListener(&listener);
    const std::string before = object.GetName();
    // Another object already holds this name, so it is refused, the name stays the same and no
    // listener hears of it.
    EXPECT_FALSE(name->SetValueFromString(other.GetName()));
    EXPECT_EQ(object.GetName(), before);
    EXPECT_TRUE(listener.calls.empty());

    // A name that no object holds yet, so the set below must succeed.
    const std::string fresh = SceneObject::UniqueName("NameParameterTest");
    EXPECT_TRUE(name->SetStringValue(fresh));
    EXPECT_EQ(object.GetName(), fresh);
    std::string text;
    name->GetStringValue(text);
    EXPECT_EQ(text, fresh);
    // SetName tells the listeners with the object as cause, then the parameter with none.
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[0].second, &object);
    EXPECT_EQ(listener.calls[1].second, nullptr);
}

TEST(GenericParameter, UntypedParametersAnswerNeutralText)
{
    struct Case {
        int type;
        const char* text;
    } cases[] = {{PARAMETER_INTEGER, "0"}, {PARAMETER_FLOAT, "0.0"}, {PARAMETER_STRING, ""}, {PARAMETER_VECTOR3F, ""}};
    for (const Case& k : cases) {
        GenericParameter p("Plain", k.type);
        std::string text = "x";
        p.GetValueString(text);
        EXPECT_EQ(text, k.text);
        EXPECT_FALSE(p.SetFloatValue(1.0f));
        EXPECT_FALSE(p.SetValueFromString("1"));
        EXPECT_FALSE(p.IsExcludedFromAnimation());
    }
}

// One object with a parameter of every type, for the record round trips.
class EveryTypeObject : public FramedObject {
public:
    // Parameters of each kind under test: the position vector, its X coordinate, a float in -10 to
    // 10 and an integer in 0 to 4.
    EveryTypeObject()
    {
        InitializeParameters();
        AddParameter(new BasicParameterOrigin(this));
        AddParameter(new BasicParameterOriginCoordinate(this, 0));
        AddParameter(held = new HeldFloat("Held", 2.5f, -10.0f, 10.0f));
        AddParameter(count = new HeldInt("Count", 2, 0, 4));
    }
    const char* GetTypeName() const override { return "EveryType"; }
    HeldFloat* held;
    HeldInt* count;
};

TEST(ParameterRecords, BothFormsRoundTripAndMissingKeysKeepTheValue)
{
    EveryTypeObject source;
    source.m_frame.SetOrigin(Wml::Vector3f(1.5f, -2, 3));
    ASSERT_TRUE(source.held->SetFloatValue(-7.25f));
    ASSERT_TRUE(source.count->SetIntValue(3));

    Wml::Serializer xml;
    Wml::SerializerRecord* record = xml.CreateRecord("EveryType");
    // The stored record also carries the object's ID and type name besides its parameter values.
    ASSERT_TRUE(source.Store(&xml, record));
    unsigned int id = 0;
    std::string type;
    EXPECT_TRUE(record->GetValue("ObjectID", id, 0u));
    EXPECT_EQ(id, source.GetID());
    EXPECT_TRUE(record->GetValue("TypeName", type, std::string()));
    EXPECT_EQ(type, "EveryType");
    std::string bytes;
    ASSERT_TRUE(xml.WriteToMemory(bytes));
    Wml::Serializer read;
    ASSERT_TRUE(read.ReadFromMemory(bytes.data(), bytes.size()));

    EveryTypeObject target;
    const std::string targetName = target.GetName();
    // The source object still holds its name, so the restored name is refused while everything
    // else is taken.
    ASSERT_TRUE(target.Restore(&read, read.GetRecord(0)));
    EXPECT_EQ(target.m_frame.Origin(), Wml::Vector3f(1.5f, -2, 3));
    EXPECT_EQ(target.held->m_held, -7.25f);
    EXPECT_EQ(target.count->m_held, 3);
    EXPECT_EQ(target.GetName(), targetName);  // the source's name is taken: kept, no error

    // Old form: scalars and names only; vectors have no old form.
    WmlDeprecated::Serializer ssn;
    WmlDeprecated::SerializerRecord* old = ssn.CreateRecord(1001);
    ASSERT_TRUE(source.GetParameterList().StoreOld(old));
    EXPECT_FALSE(old->HasValue("Position"));
    EveryTypeObject oldTarget;
    ASSERT_TRUE(oldTarget.GetParameterList().RestoreOld(old));
    EXPECT_EQ(oldTarget.m_frame.Origin(), Wml::Vector3f(1.5f, 0, 0));  // "X" only
    EXPECT_EQ(oldTarget.held->m_held, -7.25f);

    // A record without the keys changes nothing.
    Wml::SerializerRecord empty(9, "EveryType");
    // Restore needs no serializer for a plain record; a record without any of the keys succeeds
    // and changes nothing, and a null record fails.
    EXPECT_TRUE(oldTarget.Restore(nullptr, &empty));
    EXPECT_EQ(oldTarget.held->m_held, -7.25f);
    EXPECT_FALSE(oldTarget.Restore(nullptr, nullptr));
}

TEST(ParameterRecords, ARecordWithARefusedOrMistypedValueChangesNothing)
{
    struct Case {
        const char* what;
        void (*fill)(Wml::SerializerRecord&);
    } cases[] = {
        {"float out of range", [](Wml::SerializerRecord& r) { r.SetValue("Held", 11.0f); }},
        {"float as text", [](Wml::SerializerRecord& r) { r.SetValue("Held", std::string("1.0")); }},
        {"int out of range", [](Wml::SerializerRecord& r) { r.SetValue("Count", 9); }},
        {"int as unsigned", [](Wml::SerializerRecord& r) { r.SetValue("Count", 1u); }},
        {"vector as float", [](Wml::SerializerRecord& r) { r.SetValue("Position", 1.0f); }},
        {"name as int", [](Wml::SerializerRecord& r) { r.SetValue("Name", 4); }},
    };
    // Each case puts one refused or mistyped value next to a valid "X"; CanRestore checks the
    // whole record first, so nothing, not even X, may change.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EveryTypeObject object;
        const std::string name = object.GetName();
        Wml::SerializerRecord record(5, "EveryType");
        k.fill(record);
        record.SetValue("X", 7.0f);  // good on its own, but the record as a whole is refused
        EXPECT_FALSE(object.GetParameterList().CanRestore(&record));
        EXPECT_FALSE(object.Restore(nullptr, &record));
        EXPECT_EQ(object.held->m_held, 2.5f);
        EXPECT_EQ(object.count->m_held, 2);
        // An origin still at zero proves that the valid "X" value was not applied either.
        EXPECT_EQ(object.m_frame.Origin(), Wml::Vector3f::ZERO);
        EXPECT_EQ(object.GetName(), name);
    }
    // A free name in a record is taken.
    EveryTypeObject object;
    Wml::SerializerRecord record(6, "EveryType");
    const std::string fresh = SceneObject::UniqueName("RestoredName");
    record.SetValue("Name", fresh);
    EXPECT_TRUE(object.Restore(nullptr, &record));
    EXPECT_EQ(object.GetName(), fresh);
}

}  // namespace
