// The committed corpus (tests/data/scenes), made by this program: every build must still read
// it into the same scene, surface patches and textures included; cut or flipped, each file
// either loads or fails without a trace. DRAVVEL_WRITE_SCENE_CORPUS=1 rewrites the corpus from
// the current build (the ".ssn" export carries shapes only).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "scenefile_fixtures.h"
#include "texturing/SurfacePatchSceneObject.h"

using namespace sf_test;

namespace {

const char* const kCorpus[] = {"every_shape.xml", "every_shape.ssn"};

std::string CorpusPath(const char* name) { return SourcePath(std::string("tests/data/scenes/") + name); }

bool IsXml(const char* name) { return std::string(name).ends_with(".xml"); }

}  // namespace

TEST(SceneCorpus, CommittedFilesReadIntoTheSameScene)
{
    FileScene built;
    BuildCorpusScene(built);
    const bool write = std::getenv("DRAVVEL_WRITE_SCENE_CORPUS") != nullptr;
    AddCorpusPatches(built, CorpusPath("textures"), write);
    if (write) {
        ASSERT_TRUE(built.Save(CorpusPath(kCorpus[0])));
        ASSERT_TRUE(built.Files().ExportSelection({built.Root()}, CorpusPath(kCorpus[1])));
    }
    const std::vector<Wml::Vector3f> points = bt_test::PointsNearSurface(*built.scene->Root(), 200);
    for (const char* name : kCorpus) {
        SCOPED_TRACE(name);
        FileScene read;
        read.UseTextures();
        ASSERT_TRUE(read.Open(CorpusPath(name)));
        std::string why;
        EXPECT_TRUE(bt_test::SameScene(*built.scene, *read.scene, points, 1e-5f, &why)) << why;
        if (IsXml(name)) EXPECT_EQ(DescribePatches(read), DescribePatches(built));
        else EXPECT_EQ(DescribePatches(read), "0 textures\n");
    }
}

// Cuts at every record boundary, then seeded cuts and byte flips. A failed read must leave a
// scene whose saves before and after are byte-identical.
TEST(SceneCorpus, DamagedFilesLoadFullyOrChangeNothing)
{
    std::mt19937 random(20261217u);
    for (const char* name : kCorpus) {
        SCOPED_TRACE(name);
        const std::string good = ReadBytes(CorpusPath(name));
        ASSERT_FALSE(good.empty());
        const bool xml = IsXml(name);
        std::vector<std::string> damaged;
        if (xml) {
            // Cut at every record, as it is and closed again; and without each one record in turn
            // (the others then name a record that is gone).
            std::vector<std::size_t> starts;
            for (std::size_t at = good.find("<Record"); at != std::string::npos; at = good.find("<Record", at + 1))
                starts.push_back(at);
            const std::size_t end = good.rfind("</SceneRecords>");
            ASSERT_FALSE(starts.empty());
            ASSERT_NE(end, std::string::npos);
            // A second texture record that fails (it names a record the file lacks) after the first
            // would have loaded its textures.
            damaged.push_back(good.substr(0, end) +
                              "  <Record id=\"9999\" type=\"TextureManager\">\n"
                              "    <UnsignedList key=\"LoadedTextures\" count=\"1\">9998</UnsignedList>\n"
                              "  </Record>\n" +
                              good.substr(end));
            for (std::size_t k = 0; k < starts.size(); ++k) {
                const std::size_t next = k + 1 < starts.size() ? starts[k + 1] : end;
                damaged.push_back(good.substr(0, starts[k]));
                damaged.push_back(good.substr(0, starts[k]) + good.substr(end));
                damaged.push_back(good.substr(0, starts[k]) + good.substr(next));
            }
        } else {
            // Old files: every prefix up to the first few records, then coarser.
            for (std::size_t at = 0; at < good.size(); at += at < 512 ? 1 : 97) damaged.push_back(good.substr(0, at));
        }
        std::uniform_int_distribution<std::size_t> position(0, good.size() - 1);
        for (int i = 0; i < 600; ++i) damaged.push_back(good.substr(0, position(random)));
        for (int i = 0; i < 1200; ++i) {
            std::string flipped = good;
            for (int k = 0; k <= i % 3; ++k) flipped[position(random)] ^= char(1u << (random() % 8));
            damaged.push_back(std::move(flipped));
        }
        int loaded = 0;
        for (std::size_t i = 0; i < damaged.size(); ++i) {
            FileScene scene;
            scene.Add(vrkui_bt::SO_Point);
            // Texture names resolve against the corpus folder, as when the file is opened.
            scene.UseTextures().SetSceneFilePath(CorpusPath(name));
            std::string before, after;
            ASSERT_TRUE(scene.Files().WriteToMemory(before));
            const std::string patchesBefore = DescribePatches(scene);
            if (scene.Files().ReadFromMemory(damaged[i], !xml)) {
                // Every patch the scene lists belongs to the texture manager.
                std::size_t listed = 0;
                for (vrkui::SceneObject* object : scene.objects.GetObjects())
                    listed += dynamic_cast<vrkui_tex::SurfacePatchSceneObject*>(object) != nullptr;
                ASSERT_EQ(listed, scene.textures->GetPatches().size()) << "case " << i;
                ++loaded;
                continue;
            }
            ASSERT_TRUE(scene.Files().WriteToMemory(after));
            ASSERT_EQ(before, after) << "case " << i;
            ASSERT_EQ(DescribePatches(scene), patchesBefore) << "case " << i;
        }
        std::cout << name << ": " << damaged.size() << " damaged files, " << loaded << " loaded\n";
    }
}
