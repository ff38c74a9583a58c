// Scene files through the save-load manager: round trips of every shape in both formats,
// selection export, and reads that must fail without changing anything.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "blobtreeobjects/SceneObjectTypes.h"
#include "scenefile_fixtures.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/Serializer.h"

using namespace sf_test;
using namespace vrkui_bt;
using Result = dravvel::CSaveLoadManager::ReadResult;

namespace {

std::vector<std::string> ChildNames(vrkui::SceneObject* object)
{
    std::vector<std::string> names;
    // Type names, not object names, are collected, so copies read from a file compare equal
    // whatever names they were given.
    for (vrkui::SceneObject* child : object->GetChildren()) names.push_back(child->GetTypeName());
    return names;
}

BlobTreeNodeSceneObject* Child(vrkui::SceneObject* object, std::size_t i)
{
    // `at` throws on a missing index instead of reading past the list. The cast assumes every
    // child is a blob-tree node.
    return static_cast<BlobTreeNodeSceneObject*>(object->GetChildren().at(i));
}

// The first record of a type name in a ".xml" document.
Wml::SerializerRecord* FirstOfType(Wml::Serializer& s, const std::string& type)
{
    for (std::size_t i = 0; i < s.GetRecordCount(); ++i)
        if (s.GetRecord(i)->GetTypeName() == type) return s.GetRecord(i);
    return nullptr;
}

}  // namespace

TEST(SceneFiles, EveryShapeComesBackFromBothFormats)
{
    FileScene original;
    BuildCorpusScene(original);
    const std::string dir = TempFolder("every_shape");
    AddCorpusPatches(original, dir + "/images", true);
    // At least 150 of 200 points must lie near the surface, so SameScene below compares field
    // values where the shapes are.
    const std::vector<Wml::Vector3f> points = bt_test::PointsNearSurface(*original.scene->Root(), 200);
    ASSERT_GE(points.size(), 150u);
    ASSERT_TRUE(original.Save(dir + "/scene.xml"));
    // The texture made in memory went beside the scene as a PNG.
    EXPECT_FALSE(std::filesystem::is_empty(dir + "/scene_textures"));
    const std::string before = Snapshot(original);
    ASSERT_TRUE(original.Files().ExportSelection({original.Root()}, dir + "/scene.ssn"));
    EXPECT_EQ(Snapshot(original), before) << "export changed the scene";

    for (const char* name : {"scene.xml", "scene.ssn"}) {
        SCOPED_TRACE(name);
        FileScene copy;
        // Textures are set up before the read, so the patches in the file have a manager to join.
        copy.UseTextures();
        ASSERT_TRUE(copy.Open(dir + "/" + name));
        EXPECT_EQ(copy.loads, 1);
        EXPECT_TRUE(copy.tidy);
        std::string why;
        // SameScene compares the two trees at the sample points within 1e-5 and writes into `why`
        // where they differ.
        EXPECT_TRUE(bt_test::SameScene(*original.scene, *copy.scene, points, 1e-5f, &why)) << why;
        if (std::string(name) == "scene.xml") {
            EXPECT_EQ(copy.camera.GetEye(), original.camera.GetEye());
            EXPECT_EQ(DescribePatches(copy), DescribePatches(original));
        } else {
            EXPECT_NE(copy.camera.GetEye(), original.camera.GetEye()) << "an export holds no camera";
            EXPECT_EQ(DescribePatches(copy), "0 textures\n") << "an export holds shapes only";
        }
    }
}

TEST(SceneFiles, OpeningTwiceDoublesTheShapesAndKeepsEachBlendsChildren)
{
    FileScene original;
    BlobTreeNodeSceneObject* blend = original.Add(SO_SumBlend);  // Point, Cylinder
    original.Add(SO_BezierCurve, blend);
    original.Add(SO_Cylinder);
    const std::string dir = TempFolder("twice");
    ASSERT_TRUE(original.Save(dir + "/s.xml"));

    FileScene copy;
    copy.Add(SO_Point);
    ASSERT_TRUE(copy.Open(dir + "/s.xml"));
    ASSERT_TRUE(copy.Open(dir + "/s.xml"));
    // The Point added before the reads stays first. Each read appends a SumBlend and a Cylinder
    // after it.
    const std::vector<std::string> top = {"Point", "SumBlend", "Cylinder", "SumBlend", "Cylinder"};
    EXPECT_EQ(ChildNames(copy.Root()), top);
    for (std::size_t i : {1u, 3u})
        EXPECT_EQ(ChildNames(Child(copy.Root(), i)), (std::vector<std::string>{"Point", "Cylinder", "BezierCurve"}));
    // Two for the tree and root, one for the first Point, and five per read (SumBlend, its Point,
    // Cylinder and BezierCurve, and the top Cylinder): 2 + 1 + 10 = 13.
    EXPECT_EQ(copy.objects.GetObjects().size(), 2u + 1u + 2u * 5u);
}

TEST(SceneFiles, ExportPutsEveryShapeBackAndKeepsTheSelectedHierarchy)
{
    FileScene scene;
    BlobTreeNodeSceneObject* blend = scene.Add(SO_SumBlend);  // Point, Cylinder
    BlobTreeNodeSceneObject* third = scene.Add(SO_RicciBlend, blend);
    const std::string dir = TempFolder("export");
    const std::string before = Snapshot(scene);
    struct Case {
        const char* name;
        std::vector<vrkui::SceneObject*> selection;
        std::vector<std::string> exported;  // the file's top shapes
    };
    // The file keeps the selection's order. A shape selected along with one of its descendants is
    // exported once, as the ancestor.
    const std::vector<Case> cases = {
        {"two adjacent siblings", {Child(blend, 0), Child(blend, 1)}, {"Point", "Cylinder"}},
        {"reverse selection order", {Child(blend, 1), Child(blend, 0)}, {"Cylinder", "Point"}},
        {"first and last sibling", {third, Child(blend, 0)}, {"RicciBlend", "Point"}},
        {"a shape and its own child", {Child(third, 0), blend}, {"SumBlend"}},
        {"the root stands for its children", {scene.Root()}, {"SumBlend"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/e.ssn";
        ASSERT_TRUE(scene.Files().ExportSelection(c.selection, path));
        EXPECT_EQ(Snapshot(scene), before);
        FileScene copy;
        ASSERT_TRUE(copy.Open(path));
        EXPECT_EQ(ChildNames(copy.Root()), c.exported);
    }
    // An empty selection fails and must not leave even an empty file behind.
    EXPECT_FALSE(scene.Files().ExportSelection({}, dir + "/none.ssn"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/none.ssn"));
}

// Each case damages a good file; the read must fail and leave scene, object list, camera and
// tidy flag as they were.
TEST(SceneFiles, ReadsThatFailChangeNothing)
{
    const std::string dir = TempFolder("refused");
    FileScene source;
    BlobTreeNodeSceneObject* outer = source.Add(SO_SumBlend);
    BlobTreeNodeSceneObject* inner = source.Add(SO_RicciBlend, outer);
    source.Add(SO_CappedLinearSweep);
    const unsigned outerID = outer->GetID(), innerID = inner->GetID(), rootID = source.Root()->GetID();
    ASSERT_TRUE(source.Save(dir + "/good.xml"));
    ASSERT_TRUE(source.Files().ExportSelection({source.Root()}, dir + "/good.ssn"));
    const std::string xml = ReadBytes(dir + "/good.xml");

    // The good XML is parsed, one edit is applied, and the result is written back to bytes. Each
    // case thus differs from a valid file in a single field.
    auto editXml = [&](const std::function<void(Wml::Serializer&)>& edit) {
        Wml::Serializer s;
        EXPECT_TRUE(s.ReadFromMemory(xml.data(), xml.size()));
        edit(s);
        std::string bytes;
        EXPECT_TRUE(s.WriteToMemory(bytes));
        return bytes;
    };
    auto recordWithID = [](Wml::Serializer& s, unsigned id) {
        for (std::size_t i = 0; i < s.GetRecordCount(); ++i) {
            unsigned objectID = 0;
            // Records without an ObjectID are skipped, because GetValue then fails and the default
            // 0 is never compared.
            if (s.GetRecord(i)->GetValue("ObjectID", objectID, 0u) && objectID == id) return s.GetRecord(i);
        }
        return static_cast<Wml::SerializerRecord*>(nullptr);
    };
    auto editOld = [&](const std::function<void(WmlDeprecated::Serializer&)>& edit) {
        const std::string bytes = ReadBytes(dir + "/good.ssn");
        WmlDeprecated::Serializer s;
        EXPECT_TRUE(s.ReadFromMemory(bytes.data(), bytes.size()));
        edit(s);
        std::string out;
        EXPECT_TRUE(s.WriteToMemory(out));
        return out;
    };
    auto oldOfType = [](WmlDeprecated::Serializer& s, unsigned type) {
        for (std::size_t i = 0; i < s.GetRecordCount(); ++i)
            if (s.GetRecord(i)->GetType() == type) return s.GetRecord(i);
        return static_cast<WmlDeprecated::SerializerRecord*>(nullptr);
    };
    // A chain of sum blends `depth` deep with a point at the bottom.
    auto chain = [&](int depth) {
        FileScene deep;
        BlobTreeNodeSceneObject* parent = nullptr;
        // Each blend is created under the previous one, so `depth` blends plus the root and the
        // point give depth + 2 levels. With 999 that is 1001, one over the limit.
        for (int i = 0; i < depth; ++i) parent = deep.scene->factory->CreateNode(parent, SO_SumBlend, -1);
        deep.scene->factory->CreateNode(parent, SO_Point, -1);
        deep.RegisterTree();
        EXPECT_TRUE(deep.Save(dir + "/deep.xml"));
        return ReadBytes(dir + "/deep.xml");
    };

    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        Result result;
    };
    std::string nan = xml;
    // `<Float key="Radius">` is 20 characters long, so the offset lands on the first radius value,
    // whose first four characters are replaced by "nan ".
    nan.replace(nan.find("<Float key=\"Radius\">") + 20, 4, "nan ");
    const std::vector<Case> cases = {
        {"cut short", "a.xml", xml.substr(0, xml.size() / 2), Result::Unreadable},
        {"not a number", "a.xml", nan, Result::Unreadable},
        {"a blend below its own child", "a.xml",
         editXml([&](Wml::Serializer& s) { recordWithID(s, innerID)->SetValue("Children", std::vector<unsigned>{outerID}); }),
         Result::Rejected},
        {"the root as a child", "a.xml",
         editXml([&](Wml::Serializer& s) { recordWithID(s, innerID)->SetValue("Children", std::vector<unsigned>{rootID}); }),
         Result::Rejected},
        {"position beyond the limit", "a.xml",
         editXml([&](Wml::Serializer& s) {
             Wml::Frame3f far;
             far.Origin() = Wml::Vector3f(2.0e5f, 0, 0);
             FirstOfType(s, "Point")->SetValue("NodeFrame", far);
         }),
         Result::Rejected},
        {"missing template", "a.xml",
         editXml([&](Wml::Serializer& s) { FirstOfType(s, "CappedLinearSweep")->SetValue("FieldID", 9999u); }),
         Result::Rejected},
        {"one object id twice", "a.xml",
         editXml([&](Wml::Serializer& s) { recordWithID(s, innerID)->SetValue("ObjectID", outerID); }), Result::Rejected},
        {"camera that does not restore", "a.xml",
         editXml([&](Wml::Serializer& s) { FirstOfType(s, "ViewController")->SetValue("FieldOfView", -5.0f); }),
         Result::Rejected},
        {"tree over 1000 levels", "a.xml", chain(999), Result::Rejected},
        {"a tree list shorter than its size", "a.ssn",
         editOld([&](WmlDeprecated::Serializer& s) { s.FindRecord(1)->SetValue("TreeList", std::vector<unsigned>{}); s.FindRecord(1)->SetValue("TreeListSize", 1u); }),
         Result::Rejected},
        {"a child list that loops back", "a.ssn",
         editOld([&](WmlDeprecated::Serializer& s) {
             // Records of the old format are found by their type number. One blend's child list is
             // pointed at a record of another type to build the loop.
             WmlDeprecated::SerializerRecord* blend = oldOfType(s, 1013);
             blend->SetValue("NumChildren", 1u);
             blend->SetValue("ChildrenIDs", std::vector<unsigned>{oldOfType(s, 1009)->GetID()});
         }),
         Result::Rejected},
        {"a root below the top", "a.ssn",
         editOld([&](WmlDeprecated::Serializer& s) {
             WmlDeprecated::SerializerRecord* blend = oldOfType(s, 1013);
             blend->SetValue("NumChildren", 1u);
             blend->SetValue("ChildrenIDs", std::vector<unsigned>{oldOfType(s, 1000)->GetID()});
         }),
         Result::Rejected},
        {"camera record named but missing", "a.ssn",
         editOld([&](WmlDeprecated::Serializer& s) { s.CreateRecord(3, 20483)->SetValue("ViewRecordID", 777u); }),
         Result::Rejected},
        {"old file cut short", "a.ssn", ReadBytes(dir + "/good.ssn").substr(0, 40), Result::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileScene scene;
        // The scene holds a point and an orbited camera, so a read that resets anything to
        // defaults changes the snapshot.
        scene.Add(SO_Point);
        scene.camera.OrbitLateral(0.3f);
        const std::string path = dir + "/" + c.file;
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        const std::string before = Snapshot(scene);
        EXPECT_FALSE(scene.Open(path));
        EXPECT_EQ(scene.Files().GetLastReadResult(), c.result);
        EXPECT_EQ(Snapshot(scene), before);
        // A refused read must not report a load, even after parsing part of the file.
        EXPECT_EQ(scene.loads, 0);
    }
    // One level less (root, 998 blends, point: 1,000 levels) is fine.
    FileScene scene;
    ASSERT_TRUE(WriteBytes(dir + "/ok.xml", chain(998)));
    EXPECT_TRUE(scene.Open(dir + "/ok.xml")) << int(scene.Files().GetLastReadResult());
}

TEST(SceneFiles, FilesAboveOneGibibyteAreRefusedUnread)
{
    const std::string path = TempFolder("huge") + "/huge.xml";
    ASSERT_TRUE(WriteBytes(path, ""));
    // One byte over 2^30, written as a sparse file. The read has to refuse it by its size, before
    // reading the contents.
    std::filesystem::resize_file(path, (std::uintmax_t(1) << 30) + 1);  // sparse
    FileScene scene;
    const std::string before = Snapshot(scene);
    EXPECT_FALSE(scene.Open(path));
    EXPECT_EQ(Snapshot(scene), before);
    std::filesystem::remove(path);
}

TEST(SceneFiles, OldFormatIsDecidedByTheExtension)
{
    struct Case {
        const char* path;
        bool old;
    };
    // Only the final extension decides, without regard to case. A ".ssn" in a folder name, or a
    // name that is only "ssn", does not.
    for (const Case& c : std::vector<Case>{{"a.ssn", true},
                                           {"/x/b.SSN", true},
                                           {"a.ssn.xml", false},
                                           {"/x.ssn/scene.xml", false},
                                           {"/x.ssn/scene", false},
                                           {"ssn", false}})
        EXPECT_EQ(dravvel::CSaveLoadManager::IsOldFormatPath(c.path), c.old) << c.path;
}

// A write that fails midway (here: the process may write no more than a few bytes) leaves the
// previous file byte for byte and no temporary file beside it.
TEST(SceneFiles, FailedWritesKeepThePreviousFile)
{
    const std::string dir = TempFolder("atomic");
    FileScene scene;
    scene.Add(SO_RicciBlend);
    vrkimplicit::TriangleMesh mesh;
    // Two hundred vertices make the mesh file much larger than the 64-byte limit the child process
    // gets.
    for (int i = 0; i < 200; ++i) mesh.AppendVertex(Wml::Vector3f(float(i), 0.5f, 0), Wml::Vector3f(0, 0, 1));
    mesh.AppendTriangle(0, 1, 2);
    struct Case {
        const char* name;
        std::string file;
        std::function<bool()> write;
    };
    const std::vector<Case> cases = {
        {"save", dir + "/s.xml", [&] { return scene.Save(dir + "/s.xml"); }},
        {"export selection", dir + "/s.ssn",
         [&] { return scene.Files().ExportSelection({scene.Root()}, dir + "/s.ssn"); }},
        {"mesh", dir + "/m.obj", [&] { return mesh.write((dir + "/m.obj").c_str(), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.write());
        const std::string good = ReadBytes(c.file);
        scene.Add(SO_Cylinder);  // the next write differs
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // SIGXFSZ is ignored so that writing past the limit fails the write call instead of
            // killing the child. The exit code then reports the write's own result.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{64, 64};
            setrlimit(RLIMIT_FSIZE, &limit);
            // Exit code 0 means the write reported failure, which is what the parent expects.
            _exit(c.write() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail";
        EXPECT_EQ(ReadBytes(c.file), good);
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
        // Case k leaves k + 1 files (s.xml, then s.ssn, then m.obj). Any more means a temporary
        // file was left beside them.
        EXPECT_EQ(files, std::size_t(&c - cases.data()) + 1) << "a temporary file remained";
    }
}
