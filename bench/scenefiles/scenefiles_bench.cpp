// Scene files: writing and reading a scene-shaped record set (1,000 objects of 12 keys, one
// 128 x 128 template per 10 objects) through our ".xml" serializer, against pugixml alone
// building and parsing the same document (checked byte for byte before timing). The ".ssn"
// serializer runs on the same records for comparison.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vrkimplicit/DiscreteScalarField2D.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/NumberText.h"
#include "wml/Serializer.h"

namespace {

using Wml::Vector3f;
// Every object whose index k is 1 modulo kObjectsPerTemplate stores one template (k = 1, 11, …,
// 991 use templates 0 to 99), so each of the kObjects / kObjectsPerTemplate templates is written
// exactly once.
constexpr int kObjects = 1000;
constexpr int kObjectsPerTemplate = 10;
// Each template holds kGrid × kGrid = 16,384 samples, written as a single "Values" list of that
// count.
constexpr unsigned kGrid = 128;

// What one scene object stores: 12 keys.
struct Object {
    // Set to k + 1, so ids run from 1 to 1,000 and a blend's children, id + 1 onward, are the
    // objects that follow it.
    unsigned id;
    std::string type, name;
    Vector3f position, orientation;
    float x, y, z, radius, falloff;
    int capStyle;
    std::vector<unsigned> children;  // empty for leaves, which refer to a template instead
    int templateIndex;               // -1: none
};

// Built once by TheScene and only read after that; the templates are owned here and referenced by
// index from Object::templateIndex.
struct Scene {
    std::vector<Object> objects;
    std::vector<std::unique_ptr<vrkimplicit::DiscreteScalarField2D>> templates;
};

const Scene& TheScene()
{
    // A function-local static, so the lambda runs on the first call only and every later call
    // returns the same scene.
    static Scene scene = [] {
        Scene s;
        for (int t = 0; t < kObjects / kObjectsPerTemplate; ++t) {
            auto f = std::make_unique<vrkimplicit::DiscreteScalarField2D>(kGrid, kGrid);
            // Every template gets the same bounds; only the sample values differ between
            // templates.
            f->SetFieldBounds(Wml::AxisAlignedBox2f(-1.1f, 1.3f, -0.9f, 1.2f));
            for (unsigned j = 0; j < kGrid; ++j)
                for (unsigned i = 0; i < kGrid; ++i) {
                    // A cone centred on sample (64, 60) with radii of 50 and 45 samples, its slope
                    // growing with t. At i = 114, j = 60 (dx = 1, dy = 0), template 0 holds 1 −
                    // 0.9 = 0.1, and templates with t ≥ 10 hold 0 there.
                    const float dx = (float(i) - 64.0f) / 50.0f, dy = (float(j) - 60.0f) / 45.0f;
                    f->SetValue(i, j, std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) * (0.9f + 0.01f * t)));
                }
            s.templates.push_back(std::move(f));
        }
        for (int k = 0; k < kObjects; ++k) {
            Object o;
            o.id = unsigned(k + 1);
            // Objects 0, 10, 20, … are blends; all others are sweeps.
            const bool blend = k % kObjectsPerTemplate == 0;
            o.type = blend ? "SumBlend" : "CappedLinearSweep";
            o.name = o.type + std::to_string(k);
            // k + 3 keeps the divisor at least 3, so z is finite for k = 0.
            o.position = Vector3f(0.37f * k, -0.011f * k, 1.0f / (k + 3));
            // fmod keeps the first angle in [0, 360) and the third in (−90, 0].
            o.orientation = Vector3f(std::fmod(7.3f * k, 360.0f), 12.5f, -std::fmod(0.7f * k, 90.0f));
            o.x = o.position.X(), o.y = o.position.Y(), o.z = o.position.Z();
            o.radius = 0.25f + 0.001f * k;
            // Cycles through seven values, e.g. k = 3 gives 0.5 / 4 = 0.125.
            o.falloff = 0.5f / (1 + k % 7);
            o.capStyle = k % 5;
            if (blend) {
                // Children are ids id + 1 to id + 9; for the last blend, k = 990 (id 991), that is
                // 992 to 1,000, so the k + c < kObjects guard never shortens a list at these
                // constants.
                for (int c = 1; c < kObjectsPerTemplate && k + c < kObjects; ++c) o.children.push_back(o.id + c);
                o.templateIndex = -1;
            } else {
                // Only the first sweep after each blend refers to a template; the other eight
                // sweeps keep −1 and an empty children list.
                o.templateIndex = (k % kObjectsPerTemplate == 1) ? k / kObjectsPerTemplate : -1;
            }
            s.objects.push_back(std::move(o));
        }
        return s;
    }();
    return scene;
}

// The records the save path makes: one per object (with its template's record right after it,
// as a sweep stores its template while storing itself).
template <class S, class MakeRecord, class StoreTemplate>
void FillRecords(S& s, MakeRecord make, StoreTemplate storeTemplate)
{
    const Scene& scene = TheScene();
    for (const Object& o : scene.objects) {
        // make creates the object's record before storeTemplate creates the template's, so the
        // template record always gets the next ID after its object; PugiWrite reproduces exactly
        // this order with nextID.
        auto* r = make(s, o.type);
        r->SetValue("ObjectID", o.id);
        r->SetValue("TypeName", o.type);
        r->SetValue("Name", o.name);
        r->SetValue("Position", o.position);
        r->SetValue("Orientation", o.orientation);
        r->SetValue("X", o.x);
        r->SetValue("Y", o.y);
        r->SetValue("Z", o.z);
        r->SetValue("Radius", o.radius);
        r->SetValue("Falloff Length", o.falloff);
        r->SetValue("Cap Style", o.capStyle);
        // An object stores either FieldID or Children, never both; sweeps without a template store
        // an empty Children list.
        if (o.templateIndex >= 0) r->SetValue("FieldID", storeTemplate(s, *scene.templates[o.templateIndex]));
        else r->SetValue("Children", o.children);
    }
}

void FillXml(Wml::Serializer& s)
{
    // Records are typed by the object's type name, and each template record by the field's own
    // type name, filled by the field's Store.
    FillRecords(
        s, [](Wml::Serializer& ser, const std::string& type) { return ser.CreateRecord(type); },
        [](Wml::Serializer& ser, const vrkimplicit::DiscreteScalarField2D& f) {
            Wml::SerializerRecord* t = ser.CreateRecord(f.GetTypeName());
            f.Store(&ser, t);
            return t->GetID();
        });
}

void FillSsn(WmlDeprecated::Serializer& s)
{
    // The deprecated serializer is given the numeric record type 1002 for every object, and the
    // field writes its own record through Serialize_Old, whose ID becomes FieldID.
    FillRecords(
        s, [](WmlDeprecated::Serializer& ser, const std::string&) { return ser.CreateRecord(1002u); },
        [](WmlDeprecated::Serializer& ser, const vrkimplicit::DiscreteScalarField2D& f) {
            return f.Serialize_Old(&ser)->GetID();
        });
}

// ---- pugixml alone: the same document built element by element ----

struct StringWriter : pugi::xml_writer {
    // Not owned; every chunk pugixml emits during save is appended to this string.
    std::string* out;
    explicit StringWriter(std::string* o) : out(o) {}
    void write(const void* data, size_t size) override { out->append(static_cast<const char*>(data), size); }
};

// Emits an element named after the value kind with a "key" attribute; the default count of
// size_t(-1) means no "count" attribute, and empty text adds no text node, so an empty children
// list becomes an element with a count of 0 and no text.
void Text(pugi::xml_node parent, const char* element, const char* key, const std::string& text,
          std::size_t count = std::size_t(-1))
{
    pugi::xml_node e = parent.append_child(element);
    e.append_attribute("key").set_value(key);
    if (count != std::size_t(-1)) e.append_attribute("count").set_value(count);
    if (!text.empty()) e.append_child(pugi::node_pcdata).set_value(text.c_str());
}
// Space-separated values formatted through Wml::NumberText::AppendFloat; the reserve of 12
// characters per value only sizes the buffer up front.
std::string Floats(const float* v, std::size_t n)
{
    std::string s;
    s.reserve(n * 12);
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s.push_back(' ');
        Wml::NumberText::AppendFloat(s, v[i]);
    }
    return s;
}
std::string Vec(const Vector3f& v)
{
    const float xyz[3] = {v.X(), v.Y(), v.Z()};
    return Floats(xyz, 3);
}

std::string PugiWrite()
{
    const Scene& scene = TheScene();
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("SceneRecords");
    root.append_attribute("version").set_value(1u);
    // Record IDs start at 4 and go up by one per record; they must equal those our serializer
    // assigns, or XmlBytes aborts on the byte-for-byte comparison.
    unsigned nextID = 4;
    for (const Object& o : scene.objects) {
        pugi::xml_node r = root.append_child("Record");
        r.append_attribute("id").set_value(nextID++);
        r.append_attribute("type").set_value(o.type.c_str());
        Text(r, "Unsigned", "ObjectID", std::to_string(o.id));
        Text(r, "String", "TypeName", o.type);
        Text(r, "String", "Name", o.name);
        Text(r, "Vector3", "Position", Vec(o.position));
        Text(r, "Vector3", "Orientation", Vec(o.orientation));
        Text(r, "Float", "X", Floats(&o.x, 1));
        Text(r, "Float", "Y", Floats(&o.y, 1));
        Text(r, "Float", "Z", Floats(&o.z, 1));
        Text(r, "Float", "Radius", Floats(&o.radius, 1));
        Text(r, "Float", "Falloff Length", Floats(&o.falloff, 1));
        Text(r, "Int", "Cap Style", std::to_string(o.capStyle));
        if (o.templateIndex >= 0) {
            const auto& f = *scene.templates[o.templateIndex];
            // Taken after the object's own ID, so the template record is appended to the root
            // right after the object's record, while FieldID is appended inside the object's
            // record.
            const unsigned fieldID = nextID++;
            pugi::xml_node t = root.append_child("Record");
            t.append_attribute("id").set_value(fieldID);
            t.append_attribute("type").set_value(f.GetTypeName());
            // Written in the order Min[0], Max[0], Min[1], Max[1] as a four-value list.
            const float b[4] = {f.GetBounds().Min[0], f.GetBounds().Max[0], f.GetBounds().Min[1], f.GetBounds().Max[1]};
            Text(t, "FloatList", "Bounds", Floats(b, 4), 4);
            Text(t, "Unsigned", "Width", std::to_string(f.GetWidth()));
            Text(t, "Unsigned", "Height", std::to_string(f.GetHeight()));
            Text(t, "Int", "InterpolationMode", std::to_string(int(f.GetInterpolationMode())));
            // 128 × 128 = 16,384 samples for every template here.
            const std::size_t n = std::size_t(f.GetWidth()) * f.GetHeight();
            Text(t, "FloatList", "Values", Floats(f.GetSamples(), n), n);
            Text(r, "Unsigned", "FieldID", std::to_string(fieldID));
        } else {
            std::string list;
            for (unsigned c : o.children) {
                if (!list.empty()) list.push_back(' ');
                list += std::to_string(c);
            }
            // E.g. the blend with id 1 writes "2 3 4 5 6 7 8 9 10" with count 9.
            Text(r, "UnsignedList", "Children", list, o.children.size());
        }
    }
    std::string out;
    StringWriter writer(&out);
    doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    return out;
}

// Parses the document and every number in it into plain variables: the least a reader must do.
double PugiRead(const std::string& bytes)
{
    pugi::xml_document doc;
    // parse_ws_pcdata_single keeps text that is only whitespace when it is an element's sole
    // child; a document that fails to parse aborts the whole run.
    if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                         pugi::encoding_utf8))
        std::abort();
    double sum = 0;
    std::vector<float> numbers;
    for (pugi::xml_node r : doc.document_element().children("Record")) {
        unsigned id = 0;
        Wml::NumberText::ParseUnsigned(r.attribute("id").value(), id);
        std::string type = r.attribute("type").value();
        // Every value read feeds this sum, which is returned to DoNotOptimize so that no parsing
        // can be skipped.
        sum += id + type.size();
        for (pugi::xml_node e : r.children()) {
            std::string key = e.attribute("key").value();
            const std::string_view name = e.name();
            const char* text = e.child_value();
            if (name == "String") {
                std::string s = text;
                sum += s.size() + key.size();
            } else if (name == "Int") {
                int v = 0;
                Wml::NumberText::ParseInt(text, v);
                sum += v;
            } else if (name == "Unsigned") {
                unsigned v = 0;
                Wml::NumberText::ParseUnsigned(text, v);
                sum += v;
            } else if (name == "UnsignedList") {
                Wml::NumberText::Tokens tokens(text);
                // Sized from the "count" attribute; if the text holds fewer tokens, the remaining
                // entries stay 0.
                std::vector<unsigned> list(e.attribute("count").as_uint());
                std::string_view token;
                for (unsigned& v : list)
                    if (tokens.Next(token)) Wml::NumberText::ParseUnsigned(token, v);
                sum += list.size();
            } else {
                // Float and Vector3 have fixed counts of 1 and 3; any other element name takes its
                // count from the "count" attribute, which as_uint reads as 0 when absent.
                const std::size_t n = name == "Float" ? 1 : name == "Vector3" ? 3 : e.attribute("count").as_uint();
                numbers.assign(n, 0.0f);
                Wml::NumberText::ParseFloats(text, numbers.data(), n);
                // Only the last value joins the sum, but ParseFloats has already converted all n.
                sum += numbers.empty() ? 0.0 : numbers.back();
            }
        }
    }
    return sum;
}

// ---- ours ----

std::string OursXmlWrite()
{
    Wml::Serializer s;
    FillXml(s);
    std::string bytes;
    // A failed write aborts instead of timing a partial document.
    if (!s.WriteToMemory(bytes)) std::abort();
    return bytes;
}

// Reads the document and takes every value out, as the scene loader does (templates restored).
template <class S, class RestoreTemplate>
double OursRead(const std::string& bytes, RestoreTemplate restoreTemplate)
{
    // S is Wml::Serializer or WmlDeprecated::Serializer; both must offer the same record
    // interface, since this body is shared.
    S s;
    if (!s.ReadFromMemory(bytes.data(), bytes.size())) std::abort();
    double sum = 0;
    for (std::size_t i = 0; i < s.GetRecordCount(); ++i) {
        auto* r = s.GetRecord(i);
        unsigned id = 0, fieldID = 0;
        std::string type, name;
        Vector3f pos, orient;
        float x, y, z, radius, falloff;
        int cap = 0;
        std::vector<unsigned> children;
        // Only object records carry ObjectID, so a record that does not yield it is taken to be a
        // template and restored through restoreTemplate; a failed restore aborts.
        if (!r->GetValue("ObjectID", id, 0u)) {
            auto field = restoreTemplate(s, r);
            if (!field) std::abort();
            sum += field->GetBounds().Max[0];
            continue;
        }
        r->GetValue("TypeName", type, std::string());
        r->GetValue("Name", name, std::string());
        r->GetValue("Position", pos, pos);
        r->GetValue("Orientation", orient, orient);
        r->GetValue("X", x, 0.0f);
        r->GetValue("Y", y, 0.0f);
        r->GetValue("Z", z, 0.0f);
        r->GetValue("Radius", radius, 0.0f);
        r->GetValue("Falloff Length", falloff, 0.0f);
        r->GetValue("Cap Style", cap, 0);
        // Every object record is asked for both FieldID and Children although it stores only one,
        // so each read also pays for one lookup that finds nothing.
        r->GetValue("FieldID", fieldID, 0u);
        r->GetValue("Children", children);
        sum += id + type.size() + name.size() + pos.X() + orient.Y() + x + y + z + radius + falloff + cap + fieldID +
               children.size();
    }
    return sum;
}

double OursXmlRead(const std::string& bytes)
{
    return OursRead<Wml::Serializer>(bytes, [](Wml::Serializer& s, Wml::SerializerRecord* r) {
        return vrkimplicit::RestoreScalarField2D(&s, r);
    });
}

double OursSsnRead(const std::string& bytes)
{
    return OursRead<WmlDeprecated::Serializer>(bytes, [](WmlDeprecated::Serializer& s, WmlDeprecated::SerializerRecord* r) {
        return vrkimplicit::RestoreScalarField2D_Old(&s, r);
    });
}

const std::string& XmlBytes()
{
    // Built once, on first use; both documents are made and compared here, outside any timed loop.
    static const std::string bytes = [] {
        std::string ours = OursXmlWrite();
        // The baseline must build exactly our document, or the comparison means nothing.
        if (ours != PugiWrite()) {
            std::fprintf(stderr, "pugixml baseline document differs from ours\n");
            std::abort();
        }
        return ours;
    }();
    return bytes;
}

const std::string& SsnBytes()
{
    // Built once so that BM_Ssn_Read reads the same bytes on every iteration and BM_Ssn_Write can
    // report a size.
    static const std::string bytes = [] {
        WmlDeprecated::Serializer s;
        FillSsn(s);
        std::string out;
        if (!s.WriteToMemory(out)) std::abort();
        return out;
    }();
    return bytes;
}

void BM_Xml_Write_Ours(benchmark::State& state)
{
    // Called before the loop so the first-call build and comparison are not timed, and so a
    // mismatch aborts before anything is measured.
    XmlBytes();
    for (auto _ : state) benchmark::DoNotOptimize(OursXmlWrite());
    // Throughput is counted in bytes of the .xml document produced per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(XmlBytes().size()));
}
BENCHMARK(BM_Xml_Write_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Xml_Write_PugixmlAlone(benchmark::State& state)
{
    XmlBytes();
    for (auto _ : state) benchmark::DoNotOptimize(PugiWrite());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(XmlBytes().size()));
}
BENCHMARK(BM_Xml_Write_PugixmlAlone)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Xml_Read_Ours(benchmark::State& state)
{
    const std::string& bytes = XmlBytes();
    for (auto _ : state) benchmark::DoNotOptimize(OursXmlRead(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Xml_Read_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Xml_Read_PugixmlAlone(benchmark::State& state)
{
    const std::string& bytes = XmlBytes();
    for (auto _ : state) benchmark::DoNotOptimize(PugiRead(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Xml_Read_PugixmlAlone)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Ssn_Write(benchmark::State& state)
{
    // The serializer is created and filled inside the loop, so this times filling plus writing, as
    // OursXmlWrite does for .xml.
    for (auto _ : state) {
        WmlDeprecated::Serializer s;
        FillSsn(s);
        std::string out;
        benchmark::DoNotOptimize(s.WriteToMemory(out));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SsnBytes().size()));
}
BENCHMARK(BM_Ssn_Write)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Ssn_Read(benchmark::State& state)
{
    const std::string& bytes = SsnBytes();
    for (auto _ : state) benchmark::DoNotOptimize(OursSsnRead(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Ssn_Read)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each benchmark's median time so the ratios can be printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // For each benchmark name, a median aggregate wins; a plain iteration run is recorded only
    // while no median has been seen under that name, so it cannot overwrite one.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                times[name] = r.GetAdjustedRealTime();
                medians.insert(name);
            } else if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !medians.count(name)) {
                times[name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Seconds per iteration, as GetAdjustedRealTime reports them, keyed by function name.
    std::map<std::string, double> times;
    // Names whose time already comes from a median.
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* what, const char* ours, const char* baseline, const char* target) {
        // Prints nothing when either benchmark is missing from the run (for instance filtered out)
        // or the baseline time is zero, so no division by zero occurs.
        if (reporter.times.count(ours) && reporter.times.count(baseline) && reporter.times[baseline] > 0)
            std::printf("%-52s %6.2fx  %s\n", what, reporter.times[ours] / reporter.times[baseline], target);
    };
    // XmlBytes and SsnBytes are called here even if their benchmarks were filtered out, so the
    // byte-for-byte check always runs.
    std::printf("\nscene of %d objects, %d templates of %ux%u: .xml %.1f MB, .ssn %.1f MB\n", kObjects,
                kObjects / kObjectsPerTemplate, kGrid, kGrid, XmlBytes().size() / 1e6, SsnBytes().size() / 1e6);
    ratio(".xml write: ours / pugixml alone", "BM_Xml_Write_Ours", "BM_Xml_Write_PugixmlAlone", "(target <= 2x)");
    ratio(".xml read: ours / pugixml alone", "BM_Xml_Read_Ours", "BM_Xml_Read_PugixmlAlone", "(target <= 2x)");
    // For the .ssn lines the baseline is our own .xml serializer, not pugixml, so no target is
    // given.
    ratio(".ssn write / .xml write (ours)", "BM_Ssn_Write", "BM_Xml_Write_Ours", "");
    ratio(".ssn read / .xml read (ours)", "BM_Ssn_Read", "BM_Xml_Read_Ours", "");
    benchmark::Shutdown();
    return 0;
}
