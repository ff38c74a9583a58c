// Both scene-file serializers: every value type at its edges through file and memory, ids,
// typed items, all-or-nothing reads, safe writes and refusal of malformed input.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "support/decimal_comma_locale.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/Serializer.h"

using namespace Wml;
namespace fs = std::filesystem;

namespace {

// What differs between the two formats, for the typed tests.
struct XmlFormat {
    using S = Serializer;
    using Record = SerializerRecord;
    // Builds the XML type name from the kind, so kind 2 becomes "Kind2". Two records made with the
    // same kind then compare equal in SameType by name.
    static Record* Create(S& s, int kind) { return s.CreateRecord("Kind" + std::to_string(kind)); }
    static bool SameType(const Record& a, const Record& b) { return a.GetTypeName() == b.GetTypeName(); }
    static const char* Extension() { return ".xml"; }
};
// The deprecated format names record types by number. Kind 1 becomes type 1001, the same type the
// hand-made ".ssn" files below use.
struct SsnFormat {
    using S = WmlDeprecated::Serializer;
    using Record = WmlDeprecated::SerializerRecord;
    static Record* Create(S& s, int kind) { return s.CreateRecord(1000u + unsigned(kind)); }
    static bool SameType(const Record& a, const Record& b) { return a.GetType() == b.GetType(); }
    static const char* Extension() { return ".ssn"; }
};

// Compares raw bytes rather than using ==, so -0.0f and 0.0f count as different and a denormal
// must come back with exactly the same bits.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }
bool SameBits(const Vector2f& a, const Vector2f& b) { return SameBits(a.X(), b.X()) && SameBits(a.Y(), b.Y()); }
bool SameBits(const Vector3f& a, const Vector3f& b)
{
    return SameBits(a.X(), b.X()) && SameBits(a.Y(), b.Y()) && SameBits(a.Z(), b.Z());
}
bool SameBits(const Frame3f& a, const Frame3f& b)
{
    return SameBits(a.Origin(), b.Origin()) && SameBits(a.X(), b.X()) && SameBits(a.Y(), b.Y()) &&
           SameBits(a.Z(), b.Z());
}
// Checks sizes first, so two empty lists are equal and the element loop never indexes past the
// shorter list.
template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameBits(a[i], b[i])) return false;
    return true;
}
bool SameBits(int a, int b) { return a == b; }
bool SameBits(unsigned int a, unsigned int b) { return a == b; }
bool SameBits(const std::string& a, const std::string& b) { return a == b; }

// Entries are compared by position, so a read that brings back the same keys in another order
// still fails.
bool SameValues(const SerializerValues& a, const SerializerValues& b)
{
    if (a.GetEntries().size() != b.GetEntries().size()) return false;
    for (std::size_t i = 0; i < a.GetEntries().size(); ++i) {
        const auto& ea = a.GetEntries()[i];
        const auto& eb = b.GetEntries()[i];
        if (ea.key != eb.key || ea.value.index() != eb.value.index()) return false;
        // The variant indexes already match at this point, so std::get with the type visited in ea
        // never throws for eb.
        const bool same = std::visit(
            [&](const auto& va) { return SameBits(va, std::get<std::decay_t<decltype(va)>>(eb.value)); }, ea.value);
        if (!same) return false;
    }
    return true;
}

// Both record kinds are passed to SameValues as SerializerValues, so one value comparison serves
// both formats. Records must match in count, order, id, type and values.
template <class F>
bool SameRecords(const typename F::S& a, const typename F::S& b)
{
    if (a.GetRecordCount() != b.GetRecordCount()) return false;
    for (std::size_t i = 0; i < a.GetRecordCount(); ++i) {
        const auto* ra = a.GetRecord(i);
        const auto* rb = b.GetRecord(i);
        if (ra->GetID() != rb->GetID() || !F::SameType(*ra, *rb) || !SameValues(*ra, *rb)) return false;
    }
    return true;
}

// The fixed seed 7 gives the same 5000 floats on every run, so a failure can be reproduced.
std::vector<float> LongFloats()
{
    std::vector<float> v(5000);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1e6f, 1e6f);
    for (float& f : v) f = d(rng);
    return v;
}

// Every value type at its edges, one key each.
void FillEdgeValues(SerializerValues& r)
{
    // These basis vectors are reused for the turned frame and the vector3 list.
    const Vector3f x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // One third has no short decimal form, so a text writer has to print enough digits for the
    // exact bits to come back.
    const float third = 1.0f / 3.0f;
    // Each initializer picks a variant alternative by its C++ type, so "int zero" (0) and
    // "unsigned zero" (0u) are stored as different types.
    const struct {
        const char* key;
        SerializerValues::Value value;
    } cases[] = {
        {"int min", INT_MIN},
        {"int max", INT_MAX},
        {"int zero", 0},
        {"unsigned max", UINT_MAX},
        {"unsigned zero", 0u},
        {"float max", FLT_MAX},
        {"float lowest", -FLT_MAX},
        {"float denormal", std::numeric_limits<float>::denorm_min()},
        {"float negative denormal", -1.1754e-40f},
        {"float smallest normal", FLT_MIN},
        {"float negative zero", -0.0f},
        {"float third", third},
        {"string empty", std::string()},
        {"string quotes", std::string("say \"hi\" and 'bye'")},
        {"string markup", std::string("<a href=\"x\">&amp; &<>]]></a>")},
        {"string utf8", std::string("Größe \xe2\x86\x92 \xe5\xbd\xa2 \xf0\x9f\x8e\xa8")},
        {"string newlines", std::string("line one\nline two\r\nline three\r")},
        {"string spaces", std::string("  padded \t ")},
        {"string blank", std::string(" ")},
        {"string controls", std::string("a\x01" "b\x7f" "c", 5)},
        {"string nul", std::string("a\0b", 3)},
        {"string not utf8", std::string("\xff\xfe\xc3")},
        {"string long", std::string(100000, 'x')},
        {"vector3", Vector3f(-FLT_MAX, std::numeric_limits<float>::denorm_min(), third)},
        {"frame identity", Frame3f()},
        {"frame turned", Frame3f(Vector3f(1.5f, -2.25f, 1e30f), y, z, x)},
        {"unsigned list empty", std::vector<unsigned int>()},
        {"unsigned list", std::vector<unsigned int>{0u, 1u, UINT_MAX, 42u}},
        {"vector2 list empty", std::vector<Vector2f>()},
        {"vector2 list", std::vector<Vector2f>{{FLT_MAX, -FLT_MAX}, {third, -0.0f}}},
        {"float list empty", std::vector<float>()},
        {"float list long", LongFloats()},
        {"vector3 list", std::vector<Vector3f>{x, y, {FLT_MIN, -FLT_MIN, 1e-45f}}},
        {"vector3 list empty", std::vector<Vector3f>()},
    };
    // Every key is distinct, so each SetEntry adds a new entry. The streamed key names the case
    // that was refused.
    for (const auto& c : cases) ASSERT_TRUE(r.SetEntry(c.key, c.value)) << c.key;
}

template <class F>
class SerializerFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name includes the process id, so test processes running at the same time do
        // not share files.
        m_dir = fs::temp_directory_path() / ("serializer_test_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Adds the format's extension, so the same test names give ".xml" or ".ssn" files.
    std::string Path(const char* name) const { return (m_dir / (std::string(name) + F::Extension())).string(); }
    // A small valid file's bytes: three records with a few values each.
    static std::string SmallFile()
    {
        // Built in a fresh serializer, so the records get automatic ids. This is the input that
        // the cut and bit-flip tests damage.
        typename F::S s;
        for (int i = 0; i < 3; ++i) {
            auto* r = F::Create(s, i);
            r->SetValue("Name", "object " + std::to_string(i));
            r->SetValue("Size", 0.5f * float(i));
            r->SetValue("Children", std::vector<unsigned int>{4u, 5u});
            r->SetValue("Origin", Vector3f(1, 2, 3));
        }
        std::string bytes;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from functions
        // that return void.
        EXPECT_TRUE(s.WriteToMemory(bytes));
        return bytes;
    }
    fs::path m_dir;
};

using Formats = ::testing::Types<XmlFormat, SsnFormat>;
// Runs every TYPED_TEST below once for each format.
TYPED_TEST_SUITE(SerializerFormat, Formats);

// Three records cover the full edge set, a single value and a record with no values at all.
TYPED_TEST(SerializerFormat, EveryValueTypeRoundTripsBitForBitThroughMemoryAndFile)
{
    using F = TypeParam;
    typename F::S written;
    FillEdgeValues(*F::Create(written, 1));
    F::Create(written, 2)->SetValue("only", 1);
    F::Create(written, 3);  // a record without values

    std::string bytes;
    // The memory path and the file path are checked separately, so a difference between the two
    // writers shows up as its own failure.
    ASSERT_TRUE(written.WriteToMemory(bytes));
    typename F::S fromMemory;
    ASSERT_TRUE(fromMemory.ReadFromMemory(bytes.data(), bytes.size()));
    EXPECT_TRUE(SameRecords<F>(written, fromMemory));

    const std::string path = this->Path("edges");
    ASSERT_TRUE(written.Write(path));
    typename F::S fromFile;
    ASSERT_TRUE(fromFile.Read(path));
    EXPECT_TRUE(SameRecords<F>(written, fromFile));
    // A file read remembers the path it came from.
    EXPECT_EQ(path, fromFile.GetFilename());
}

TYPED_TEST(SerializerFormat, NumbersAreWrittenAndReadTheSameUnderADecimalCommaLocale)
{
    using F = TypeParam;
    // Skips, rather than passes, where no decimal-comma locale can be set.
    testsupport::ScopedDecimalCommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no decimal-comma locale available";
    // Shows that printf really uses a comma now. A pass below therefore means number text in the
    // files does not follow the process locale.
    char probe[16];
    std::snprintf(probe, sizeof(probe), "%.1f", 0.5);
    ASSERT_STREQ("0,5", probe);
    typename F::S written;
    auto* r = F::Create(written, 1);
    r->SetValue("half", 0.5f);
    r->SetValue("list", std::vector<float>{1.25f, -3.5e-3f});
    std::string bytes;
    ASSERT_TRUE(written.WriteToMemory(bytes));
    typename F::S read;
    ASSERT_TRUE(read.ReadFromMemory(bytes.data(), bytes.size()));
    EXPECT_TRUE(SameRecords<F>(written, read));
}

// Lookups must name the stored type: an unsigned value is not returned as an int.
TYPED_TEST(SerializerFormat, LookupsAreTypedAndMissingKeysGiveTheDefault)
{
    using F = TypeParam;
    typename F::S s;
    auto* r = F::Create(s, 1);
    r->SetValue("count", 5u);
    r->SetValue("list", std::vector<Vector3f>(3));
    r->SetValue("name", "a");

    // asInt starts at 1 and ends at -7. A failed GetValue writes the default instead of leaving
    // the variable alone.
    int asInt = 1;
    EXPECT_FALSE(r->GetValue("count", asInt, -7));
    EXPECT_EQ(-7, asInt);
    float missing = 1;
    EXPECT_FALSE(r->GetValue("nothing", missing, 2.5f));
    EXPECT_EQ(2.5f, missing);
    unsigned int count = 0;
    EXPECT_TRUE(r->GetValue("count", count, 0u));
    EXPECT_EQ(5u, count);

    // n starts at 99. After the one successful count, the three failing calls leave it at 3,
    // unlike GetValue, which writes its default.
    std::size_t n = 99;
    EXPECT_TRUE(r->GetListCount("list", n));
    EXPECT_EQ(3u, n);
    EXPECT_FALSE(r->GetListCount("count", n));
    EXPECT_FALSE(r->GetListCount("name", n));
    EXPECT_FALSE(r->GetListCount("nothing", n));
    EXPECT_EQ(3u, n);

    // A failed GetStringValue leaves the string unchanged.
    std::string text = "kept";
    EXPECT_FALSE(r->GetStringValue("count", text));
    EXPECT_EQ("kept", text);
    EXPECT_TRUE(r->GetStringValue("name", text));
    EXPECT_EQ("a", text);

    // Setting a key again replaces value and type in place.
    EXPECT_TRUE(r->SetValue("count", -1));
    EXPECT_TRUE(r->GetValue("count", asInt, 0));
    EXPECT_EQ(-1, asInt);
    // The replaced key is still the first entry, so replacing does not append a second entry.
    EXPECT_EQ("count", r->GetEntries()[0].key);
}

// Each refused SetValue returns false and adds nothing, so a record can only hold values that can
// be written.
TYPED_TEST(SerializerFormat, ValuesAFileCannotCarryAreRefused)
{
    using F = TypeParam;
    typename F::S s;
    auto* r = F::Create(s, 1);
    // NaN and infinity are tried in a scalar, a vector, a list and a frame. The remaining calls
    // use an empty key, a key with a tab and a null string.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(r->SetValue("a", nan));
    EXPECT_FALSE(r->SetValue("b", Vector3f(0, inf, 0)));
    EXPECT_FALSE(r->SetValue("c", std::vector<float>{1, -inf}));
    EXPECT_FALSE(r->SetValue("d", Frame3f(Vector3f(nan, 0, 0))));
    EXPECT_FALSE(r->SetValue("", 1));
    EXPECT_FALSE(r->SetValue("tab\tkey", 1));
    EXPECT_FALSE(r->SetValue("e", static_cast<const char*>(nullptr)));
    // None of the seven calls left an entry.
    EXPECT_TRUE(r->GetEntries().empty());
}

// Automatic ids start at 4, and FindRecord(1) is null because nothing took id 1.
TYPED_TEST(SerializerFormat, AutomaticIdsSkipTheFixedOnesAndStayUniqueAfterARead)
{
    using F = TypeParam;
    typename F::S s;
    EXPECT_EQ(4u, F::Create(s, 1)->GetID());
    EXPECT_EQ(5u, F::Create(s, 1)->GetID());
    std::string bytes;
    ASSERT_TRUE(s.WriteToMemory(bytes));
    typename F::S read;
    ASSERT_TRUE(read.ReadFromMemory(bytes.data(), bytes.size()));
    // After a read, the next automatic id follows the highest id read: 4 and 5 were read, so the
    // new record gets 6.
    EXPECT_EQ(6u, F::Create(read, 1)->GetID());
    EXPECT_EQ(read.GetRecord(2), read.FindRecord(6));
    // Ids below 4 are never given automatically, so nothing here has id 1.
    EXPECT_EQ(nullptr, read.FindRecord(1));
}

// Items are stored by id together with their C++ type.
TYPED_TEST(SerializerFormat, ItemsKeepTheirTypeAndAnIdTakesOneItem)
{
    using F = TypeParam;
    typename F::S s;
    // Two empty local structs are enough to give two distinct item types.
    struct Field {};
    struct Node {};
    Field field;
    Node node;
    EXPECT_TRUE(s.template AddItem<Field>(7, &field));
    // Id 7 is already taken, so adding fails even though the type differs. The next call shows
    // that a null pointer is refused.
    EXPECT_FALSE(s.template AddItem<Node>(7, &node));
    EXPECT_FALSE(s.template AddItem<Node>(8, nullptr));
    EXPECT_EQ(&field, s.template FindItem<Field>(7));
    // Looking up with the wrong type returns null instead of the Field pointer cast to Node.
    EXPECT_EQ(nullptr, s.template FindItem<Node>(7));
    EXPECT_EQ(nullptr, s.template FindItem<Field>(8));
}

// Records are offered record by record: each one goes to every reader in order before the next
// record.
TYPED_TEST(SerializerFormat, RestoreRecordsOffersEveryRecordInFileOrderToEachReader)
{
    using F = TypeParam;
    typename F::S s;
    for (int i = 0; i < 3; ++i) F::Create(s, i);
    using RecordT = typename F::Record;
    using ReaderBase = std::conditional_t<std::is_same_v<F, XmlFormat>, SerializerRecordReader,
                                          WmlDeprecated::SerializerRecordReader>;
    // Appends each id it is offered to a shared log and always gives the same answer.
    struct Log : ReaderBase {
        std::vector<unsigned int>* seen;
        bool answer;
        Log(std::vector<unsigned int>* s, bool a) : seen(s), answer(a) {}
        // Overrides the reader hook that RestoreRecords calls for each record.
        bool ReadRecord(typename F::S*, RecordT* record) override
        {
            seen->push_back(record->GetID());
            return answer;
        }
    };
    std::vector<unsigned int> seen;
    // Both readers share one log, so their calls interleave into a single sequence.
    Log first(&seen, true), second(&seen, false);
    s.AddReader(&first);
    s.AddReader(&second);
    // The second reader always answers false, so RestoreRecords reports failure.
    EXPECT_FALSE(s.RestoreRecords());
    // Every id appears twice. A false answer did not stop the loop: all three records still
    // reached both readers.
    EXPECT_EQ((std::vector<unsigned int>{4, 4, 5, 5, 6, 6}), seen);
}

// A failed read must leave both the records and the items as they were before the call.
TYPED_TEST(SerializerFormat, AFailedReadKeepsEverythingTheSerializerHeld)
{
    using F = TypeParam;
    typename F::S s;
    F::Create(s, 1)->SetValue("k", 1);
    int item = 0;
    s.template AddItem<int>(4, &item);
    const std::string bytes = this->SmallFile();
    // Cutting three bytes from the end of a valid file leaves it unreadable in both formats.
    const std::string broken = bytes.substr(0, bytes.size() - 3);
    EXPECT_FALSE(s.ReadFromMemory(broken.data(), broken.size()));
    // A missing file is a failed read too, and it must not clear anything either.
    EXPECT_FALSE(s.Read(this->Path("does-not-exist")));
    // Only the one record made before the failed reads remains. Nothing from SmallFile was
    // half-merged.
    ASSERT_EQ(1u, s.GetRecordCount());
    EXPECT_TRUE(s.GetRecord(0)->HasValue("k"));
    EXPECT_EQ(&item, s.template FindItem<int>(4));
}

// Every prefix of a valid file must either fail or read as exactly the whole file.
TYPED_TEST(SerializerFormat, ACutFileNeverReadsAsSomethingElse)
{
    using F = TypeParam;
    const std::string bytes = this->SmallFile();
    typename F::S whole;
    ASSERT_TRUE(whole.ReadFromMemory(bytes.data(), bytes.size()));
    // cut runs from 0, an empty input, up to one byte short of the whole file.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        typename F::S s;
        // A cut in trailing whitespace of a document still reads, and must give the same records.
        if (s.ReadFromMemory(bytes.data(), cut)) {
            // Only a prefix that still parses gets here. It must hold the same records, not fewer.
            EXPECT_TRUE(SameRecords<F>(whole, s)) << "cut at " << cut;
        }
    }
}

// A damaged file must either be refused or give a set that writes and reads back unchanged.
TYPED_TEST(SerializerFormat, RandomByteFlipsGiveFalseOrAConsistentSet)
{
    using F = TypeParam;
    const std::string bytes = this->SmallFile();
    std::mt19937 rng(11);
    for (int trial = 0; trial < 4000; ++trial) {
        std::string damaged = bytes;
        // The number of flips cycles 1, 2, 3, 4: trial 0 flips one bit and trial 3 flips four.
        const int flips = 1 + trial % 4;
        for (int k = 0; k < flips; ++k)
            damaged[rng() % damaged.size()] ^= static_cast<char>(1u << (rng() % 8));
        typename F::S s;
        if (!s.ReadFromMemory(damaged.data(), damaged.size())) {
            // A refused damaged file must leave no records behind.
            EXPECT_EQ(0u, s.GetRecordCount());
            continue;
        }
        // Whatever was read must be writable and read back the same.
        std::string again;
        // If a damaged file was accepted, what it produced must still be writable.
        ASSERT_TRUE(s.WriteToMemory(again));
        typename F::S reread;
        ASSERT_TRUE(reread.ReadFromMemory(again.data(), again.size())) << "trial " << trial;
        EXPECT_TRUE(SameRecords<F>(s, reread));
    }
}

// Uses a file-size limit to make a write fail partway, then checks what is left in the folder.
TYPED_TEST(SerializerFormat, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    using F = TypeParam;
    const std::string path = this->Path("scene");
    typename F::S small;
    F::Create(small, 1)->SetValue("k", 1);
    ASSERT_TRUE(small.Write(path));
    std::string before;
    ASSERT_TRUE(SerializerFiles::ReadFile(path, before));

    typename F::S big;
    // 65536 floats are far over 8 KiB in either format, so this write cannot fit under the limit.
    F::Create(big, 1)->SetValue("values", std::vector<float>(1 << 16, 0.123f));
    // Writes beyond 8 KiB fail with EFBIG while the limit holds.
    struct rlimit old {};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    // With SIGXFSZ ignored, going over the size limit makes the write fail with EFBIG instead of
    // ending the test process.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small8k = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so setrlimit can raise the
    // soft limit back.
    small8k.rlim_cur = 8192;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small8k));
    const bool written = big.Write(path);
    // The limit and the signal handler are restored before any assertion, because nothing between
    // setting and restoring them can return early.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    std::string after;
    ASSERT_TRUE(SerializerFiles::ReadFile(path, after));
    EXPECT_EQ(before, after);
    // The folder must hold only the scene file, so no temporary file from the failed write is left
    // behind.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(this->m_dir)) ++files;
    EXPECT_EQ(1u, files);
    // A write into a missing folder fails too, and Write() needs a file name.
    EXPECT_FALSE(small.Write((this->m_dir / "missing" / "x").string()));
    EXPECT_FALSE(small.Write());
}

// Deprecated CreateRecord with two arguments takes a chosen id first and a type second.
TEST(DeprecatedSerializer, ChosenIdsAreRefusedWhenTakenOrZero)
{
    WmlDeprecated::Serializer s;
    // Chosen ids may be below 4. Taking id 1 a second time, or choosing 0, returns null.
    ASSERT_NE(nullptr, s.CreateRecord(1, 20481));
    EXPECT_EQ(nullptr, s.CreateRecord(1, 20482));
    EXPECT_EQ(nullptr, s.CreateRecord(0, 20482));
    ASSERT_NE(nullptr, s.CreateRecord(3, 20483));
    // Ids 1 and 3 are taken, so the automatic id is 4, the same start as when no id was chosen.
    EXPECT_EQ(4u, s.CreateRecord(1001)->GetID());
    // Choosing 5 makes the next automatic id skip to 6 instead of clashing.
    ASSERT_NE(nullptr, s.CreateRecord(5, 1001));
    EXPECT_EQ(6u, s.CreateRecord(1001)->GetID());
    // Once UINT_MAX is taken, the automatic CreateRecord below returns null.
    ASSERT_NE(nullptr, s.CreateRecord(UINT_MAX, 1));
    EXPECT_EQ(nullptr, s.CreateRecord(1));
    // The refused calls did not replace record 3 or change its type.
    EXPECT_EQ(20483u, s.FindRecord(3)->GetType());
}

// Hand-made documents: each one is refused whole.
TEST(XmlSerializer, MalformedDocumentsAreRefused)
{
    // Every case fits into this frame unless it replaces the frame itself.
    const std::string head = "<SceneRecords version=\"1\">";
    const std::string tail = "</SceneRecords>";
    // Builds a Record element. The default attributes give a valid id 4 and type "T", so each case
    // changes one thing.
    auto rec = [](const std::string& body, const std::string& attrs = "id=\"4\" type=\"T\"") {
        return "<Record " + attrs + ">" + body + "</Record>";
    };
    // Numbers must be written exactly: no spaces, no plus sign, no trailing junk and no decimal
    // comma. 2147483648 is INT_MAX + 1. Lists need a count that matches the values, and a
    // Vector2List count is in pairs, so count 2 needs four numbers. Hex strings need an even
    // number of hex digits.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not xml", "hello"},
        {"unclosed", head + rec("")},
        {"other root", "<Scene version=\"1\">" + rec("") + "</Scene>"},
        {"no version", "<SceneRecords>" + rec("") + tail},
        {"later version", "<SceneRecords version=\"2\">" + rec("") + tail},
        {"stray element", head + "<Thing/>" + tail},
        {"stray text", head + "words" + rec("") + tail},
        {"no id", head + rec("", "type=\"T\"") + tail},
        {"zero id", head + rec("", "id=\"0\" type=\"T\"") + tail},
        {"negative id", head + rec("", "id=\"-4\" type=\"T\"") + tail},
        {"duplicate id", head + rec("") + rec("") + tail},
        {"no type", head + rec("", "id=\"4\"") + tail},
        {"unknown value tag", head + rec("<Double key=\"a\">1</Double>") + tail},
        {"no key", head + rec("<Int>1</Int>") + tail},
        {"duplicate key", head + rec("<Int key=\"a\">1</Int><Float key=\"a\">1</Float>") + tail},
        {"half-parsed int", head + rec("<Int key=\"a\">12abc</Int>") + tail},
        {"int with spaces", head + rec("<Int key=\"a\"> 12</Int>") + tail},
        {"int too large", head + rec("<Int key=\"a\">2147483648</Int>") + tail},
        {"unsigned wraps", head + rec("<Unsigned key=\"a\">4294967297</Unsigned>") + tail},
        {"negative unsigned", head + rec("<Unsigned key=\"a\">-1</Unsigned>") + tail},
        {"plus sign", head + rec("<Unsigned key=\"a\">+1</Unsigned>") + tail},
        {"float overflows", head + rec("<Float key=\"a\">1e39</Float>") + tail},
        {"float nan", head + rec("<Float key=\"a\">nan</Float>") + tail},
        {"float inf", head + rec("<Float key=\"a\">inf</Float>") + tail},
        {"decimal comma", head + rec("<Float key=\"a\">0,5</Float>") + tail},
        {"empty float", head + rec("<Float key=\"a\"></Float>") + tail},
        {"vector nan", head + rec("<Vector3 key=\"a\">nan 0 0</Vector3>") + tail},
        {"vector short", head + rec("<Vector3 key=\"a\">1 2</Vector3>") + tail},
        {"vector long", head + rec("<Vector3 key=\"a\">1 2 3 4</Vector3>") + tail},
        {"frame short", head + rec("<Frame3 key=\"a\">0 0 0 1 0 0 0 1 0 0 0</Frame3>") + tail},
        {"list without count", head + rec("<FloatList key=\"a\">1 2</FloatList>") + tail},
        {"list count high", head + rec("<FloatList key=\"a\" count=\"3\">1 2</FloatList>") + tail},
        {"list count low", head + rec("<FloatList key=\"a\" count=\"1\">1 2</FloatList>") + tail},
        {"list count huge", head + rec("<UnsignedList key=\"a\" count=\"4000000000\">1</UnsignedList>") + tail},
        {"odd vector2 list", head + rec("<Vector2List key=\"a\" count=\"2\">1 2 3</Vector2List>") + tail},
        {"nested element", head + rec("<Int key=\"a\"><b/>1</Int>") + tail},
        {"bad hex", head + rec("<String key=\"a\" encoding=\"hex\">4g</String>") + tail},
        {"odd hex", head + rec("<String key=\"a\" encoding=\"hex\">414</String>") + tail},
        {"unknown encoding", head + rec("<String key=\"a\" encoding=\"rot13\">x</String>") + tail},
    };
    // Each document is refused whole, with no records kept from the part before the fault.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Serializer s;
        EXPECT_FALSE(s.ReadFromMemory(c.text.data(), c.text.size()));
        EXPECT_EQ(0u, s.GetRecordCount());
    }
    // The same frame around a good record reads.
    const std::string good = head + rec("<Int key=\"a\">-3</Int><String key=\"s\"/>") + tail;
    // A self-closing String element reads as a valid empty string.
    Serializer s;
    ASSERT_TRUE(s.ReadFromMemory(good.data(), good.size()));
    int a = 0;
    EXPECT_TRUE(s.FindRecord(4)->GetValue("a", a, 0));
    EXPECT_EQ(-3, a);
}

}  // namespace

namespace {

// Little-endian bytes for hand-made ".ssn" files.
struct SsnBytes {
    // Bytes build up in s, and each method returns *this, so a whole file can be written as one
    // chain.
    std::string s;
    SsnBytes& U8(unsigned v) { s.push_back(char(v)); return *this; }
    // Writes the low byte first: 1001 (0x3E9) becomes E9 03 00 00.
    SsnBytes& U32(std::uint32_t v)
    {
        for (int k = 0; k < 4; ++k) s.push_back(char((v >> (8 * k)) & 0xFF));
        return *this;
    }
    // Copies the float's bit pattern into an integer with memcpy, so NaN and infinity go into the
    // bytes exactly.
    SsnBytes& F32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    // A 32-bit length comes first, then the raw bytes with no terminator, so an empty text is just
    // four zero bytes.
    SsnBytes& Text(const std::string& t) { U32(std::uint32_t(t.size())); s += t; return *this; }
    // Magic, version and record count.
    static SsnBytes Head(std::uint32_t records, std::uint32_t version = 1)
    {
        // The count of 8 keeps all the magic bytes exactly. Version and record count follow.
        SsnBytes b;
        b.s.assign("DRVSSN\r\n", 8);
        return b.U32(version).U32(records);
    }
};

TEST(DeprecatedSerializer, MalformedFilesAreRefused)
{
    // One record (id 4, type 1001) with one value: an unsigned "k" = 7.
    const std::string good = SsnBytes::Head(1).U32(4).U32(1001).U32(1).U8(2).Text("k").U32(7).s;
    // Each case breaks one field of the good file. The huge counts come with only a few bytes
    // behind them, so they have to be checked against the remaining length. "trailing bytes" shows
    // that a file with anything after its last record is refused.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"bad magic", "DRVSSN\n\n" + good.substr(8)},
        {"later version", SsnBytes::Head(1, 2).U32(4).U32(1001).U32(0).s},
        {"version 0", SsnBytes::Head(1, 0).U32(4).U32(1001).U32(0).s},
        {"record count above the data", SsnBytes::Head(2).U32(4).U32(1001).U32(0).s},
        {"huge record count", SsnBytes::Head(0xFFFFFFFFu).U32(4).U32(1001).U32(0).s},
        {"huge value count", SsnBytes::Head(1).U32(4).U32(1001).U32(0x40000000u).s},
        {"id 0", SsnBytes::Head(1).U32(0).U32(1001).U32(0).s},
        {"duplicate id", SsnBytes::Head(2).U32(4).U32(1001).U32(0).U32(4).U32(1002).U32(0).s},
        {"unknown tag", SsnBytes::Head(1).U32(4).U32(1001).U32(1).U8(11).Text("k").U32(7).s},
        {"tag 0", SsnBytes::Head(1).U32(4).U32(1001).U32(1).U8(0).Text("k").U32(7).s},
        {"empty key", SsnBytes::Head(1).U32(4).U32(1001).U32(1).U8(2).Text("").U32(7).s},
        {"key with a newline", SsnBytes::Head(1).U32(4).U32(1001).U32(1).U8(2).Text("a\nb").U32(7).s},
        {"duplicate key", SsnBytes::Head(1).U32(4).U32(1001).U32(2).U8(2).Text("k").U32(7).U8(1).Text("k").U32(7).s},
        {"key longer than the data", SsnBytes::Head(1).U32(4).U32(1001).U32(1).U8(2).U32(1000).s + "k"},
        {"string longer than the data", SsnBytes::Head(1).U32(4).U32(1001).U32(1).U8(4).Text("k").U32(50).s + "abc"},
        {"nan float", SsnBytes::Head(1).U32(4).U32(1001).U32(1).U8(3).Text("k").F32(std::nanf("")).s},
        {"infinite vector", SsnBytes::Head(1).U32(4).U32(1001).U32(1).U8(5).Text("k").F32(0).F32(INFINITY).F32(0).s},
        {"list count above the data", SsnBytes::Head(1).U32(4).U32(1001).U32(1).U8(9).Text("k").U32(3).F32(1).F32(2).s},
        {"huge list count", SsnBytes::Head(1).U32(4).U32(1001).U32(1).U8(10).Text("k").U32(0xFFFFFFFFu).F32(1).s},
        {"truncated frame", SsnBytes::Head(1).U32(4).U32(1001).U32(1).U8(6).Text("k").F32(0).F32(0).F32(0).s},
        {"trailing bytes", good + "x"},
    };
    // As with XML, a refused file leaves the serializer with no records.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WmlDeprecated::Serializer s;
        EXPECT_FALSE(s.ReadFromMemory(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(0u, s.GetRecordCount());
    }
    // Without any damage, the same layout reads, and the unsigned "k" comes back as 7.
    WmlDeprecated::Serializer s;
    ASSERT_TRUE(s.ReadFromMemory(good.data(), good.size()));
    unsigned int k = 0;
    EXPECT_TRUE(s.FindRecord(4)->GetValue("k", k, 0u));
    EXPECT_EQ(7u, k);
}

}  // namespace
