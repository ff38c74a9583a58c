// The committed corpus (tests/data/scenes), made by this program: every build must still read
// it into the same scene; cut or flipped, each file either loads or fails without a trace.
// DRAVVEL_WRITE_SCENE_CORPUS=1 rewrites the corpus from the current build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "scenefile_fixtures.h"

using namespace sf_test;

namespace {

const char* const kCorpus[] = {"every_shape.xml", "every_shape.ssn"};

std::string CorpusPath(const char* name) { return SourcePath(std::string("tests/data/scenes/") + name); }

}  // namespace

TEST(SceneCorpus, CommittedFilesReadIntoTheSameScene)
{
    FileScene built;
    BuildCorpusScene(built);
    if (std::getenv("DRAVVEL_WRITE_SCENE_CORPUS")) {
        ASSERT_TRUE(built.Save(CorpusPath(kCorpus[0])));
        ASSERT_TRUE(built.Files().ExportSelection({built.Root()}, CorpusPath(kCorpus[1])));
    }
    const std::vector<Wml::Vector3f> points = bt_test::PointsNearSurface(*built.scene->Root(), 200);
    for (const char* name : kCorpus) {
        SCOPED_TRACE(name);
        FileScene read;
        ASSERT_TRUE(read.Open(CorpusPath(name)));
        std::string why;
        EXPECT_TRUE(bt_test::SameScene(*built.scene, *read.scene, points, 1e-5f, &why)) << why;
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
        const bool xml = std::string(name).ends_with(".xml");
        std::vector<std::string> damaged;
        if (xml) {
            for (std::size_t at = good.find("<Record"); at != std::string::npos; at = good.find("<Record", at + 1))
                damaged.push_back(good.substr(0, at));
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
            std::string before, after;
            ASSERT_TRUE(scene.Files().WriteToMemory(before));
            if (scene.Files().ReadFromMemory(damaged[i], !xml)) {
                ++loaded;
                continue;
            }
            ASSERT_TRUE(scene.Files().WriteToMemory(after));
            ASSERT_EQ(before, after) << "case " << i;
        }
        std::cout << name << ": " << damaged.size() << " damaged files, " << loaded << " loaded\n";
    }
}
