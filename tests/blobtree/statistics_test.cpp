/*
 * Checks the three BlobTreeStatistics reports on a fixed tree: a union root over a sum blend of
 * two balls centred at x=0 and x=1. Each test either evaluates the root or leaves it untouched, so
 * the blend's field cache holds samples or stays empty. It then writes a report to a text file,
 * reads it back, parses it with sscanf and checks the numbers against each other, and removes the
 * file. The fixture's SetUp must run before any evaluation: it links the tree, empties the blend's
 * cache and turns caching on.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "blobtree/blobtree_test_util.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/mesh/TriangleMesh.h"

using namespace vrkbt;
using blobtree_test::BallNode;
using blobtree_test::CacheDefaultsGuard;
using blobtree_test::CountingBall;
using Wml::Vector3f;

namespace {

// Reads the whole file into one string; an unopenable path gives an empty string, so a missing
// report fails the comparisons instead of crashing.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// True when the path can be opened for reading; used to show that a failed report leaves no file
// behind.
bool Exists(const std::string& path)
{
    return std::ifstream(path).good();
}

// root → blend → {ball, ball}
struct ReportFixture : ::testing::Test {
    vrkimplicit::MinMaxUnion unionOp;
    RootNode root{&unionOp};
    vrkimplicit::SumBlend blendOp;
    SumBlendNode blend{&blendOp};
    CountingBall fa{Vector3f(0, 0, 0), 1}, fb{Vector3f(1, 0, 0), 1};
    BallNode a{&fa}, b{&fb};
    CacheDefaultsGuard guard;

    // Invalidating the blend's cache here gives every test an empty cache; caching must be on so
    // that root.Value calls store samples the reports can count.
    void SetUp() override
    {
        root.AddChild(&blend);
        blend.AddChild(&a);
        blend.AddChild(&b);
        blend.GetCache()->Invalidate();
        FieldCacheManager::Get().EnableCaching(true);
    }
    // The nodes are unlinked before the fixture's members are destroyed in reverse declaration
    // order, so no parent outlives the children it points to.
    void TearDown() override
    {
        blend.ClearChildren();
        root.ClearChildren();
    }
    // Each test gets its own file name, e.g. "alloc" becomes "alloc.txt" in the working directory.
    std::string Path(const char* name) const { return std::string(name) + ".txt"; }
};

// With no cache holding samples, the report is five empty lines, then a summary whose counts,
// percentages and memory are all zero.
const char* const kEmptySummary =
    "\n\n\n\n\nCache Summary\n"
    "  Total Blocks: 0  Allocated: 0  Percent: 0\n"
    "  Total Cells: 0  Allocated: 0  Percent: 0\n"
    "  Total Memory Usage: 0 bytes\n";

}  // namespace

TEST_F(ReportFixture, AllocationReportWithoutSamplesHasOnlyTheSummary)
{
    const std::string path = Path("alloc_empty");
    BlobTreeStatistics::ComputeCellAllocationStats(&root, path.c_str());
    EXPECT_EQ(ReadFile(path), kEmptySummary);
    std::remove(path.c_str());
}

TEST_F(ReportFixture, AllocationReportListsCachesThatHoldSamples)
{
    // The step 0.25 is exact in binary, so x takes exactly nine values from -0.5 to 1.5, all
    // across both balls, and these fill the blend's cache.
    for (float x = -0.5f; x <= 1.5f; x += 0.25f) root.Value(x, 0.1f, 0);
    const std::string path = Path("alloc");
    BlobTreeStatistics::ComputeCellAllocationStats(&root, path.c_str());
    const std::string text = ReadFile(path);

    std::ostringstream header;
    // The report must begin with the blend cache's address; rfind with position 0 matches only a
    // prefix.
    header << "Cache " << static_cast<const void*>(blend.GetCache()) << "\n";
    EXPECT_EQ(text.rfind(header.str(), 0), 0u) << text;
    unsigned totalBlocks = 0, blocks = 0, totalCells = 0, cells = 0;
    float percent = 0;
    // The offset just past the first newline is where the "Total Blocks" line starts.
    const std::size_t line2 = text.find('\n') + 1;
    ASSERT_EQ(std::sscanf(text.c_str() + line2, "  Total Blocks: %u  Allocated: %u  Percent: %f", &totalBlocks, &blocks,
                          &percent),
              3);
    EXPECT_GT(blocks, 0u);
    // Percent is written as a fraction, not times 100; e.g. 3 of 12 blocks gives 0.25.
    EXPECT_NEAR(percent, float(blocks) / totalBlocks, 1e-4f);
    const std::size_t line3 = text.find('\n', line2) + 1;
    ASSERT_EQ(std::sscanf(text.c_str() + line3, "  Total Cells: %u  Allocated: %u", &totalCells, &cells), 2);
    EXPECT_GT(cells, 0u);

    // One cache only (the root's own holds nothing), so the summary repeats its numbers.
    std::ostringstream summary;
    summary << "\n\n\n\n\nCache Summary\n  Total Blocks: " << totalBlocks << "  Allocated: " << blocks;
    EXPECT_NE(text.find(summary.str()), std::string::npos) << text;
    // Memory is 4 bytes per allocated cell, e.g. 10 cells give "40 bytes".
    EXPECT_NE(text.find("  Total Memory Usage: " + std::to_string(4 * cells) + " bytes\n"), std::string::npos);
    std::remove(path.c_str());
}

TEST_F(ReportFixture, EvaluationReportHasOneLinePerUsedCacheAndTheSums)
{
    const std::string path = Path("evals");
    BlobTreeStatistics::ComputeCellEvaluationStats(&root, path.c_str());
    // Before any evaluation there are no per-cache lines, and the sums line is all zeros.
    EXPECT_EQ(ReadFile(path), "\n\n\n\n\n0,0,0,,0,0\n");

    root.Value(0.3f, 0.1f, 0);
    BlobTreeStatistics::ComputeCellEvaluationStats(&root, path.c_str());
    const std::string text = ReadFile(path);
    unsigned a = 0, b = 0, c = 0;
    float ca = 0, cb = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%u,%u,%u,,%f,%f", &a, &b, &c, &ca, &cb), 5) << text;
    EXPECT_GT(b, 0u);
    // The fourth and fifth fields are the third divided by the first and by the second.
    EXPECT_NEAR(ca, float(c) / a, 1e-4f);
    EXPECT_NEAR(cb, float(c) / b, 1e-4f);
    const std::string first = text.substr(0, text.find('\n'));
    // One cache was used, so the report is its line, five empty lines, and a sums line identical
    // to it.
    EXPECT_EQ(text, first + "\n\n\n\n\n\n" + first + "\n");
    std::remove(path.c_str());
}

TEST_F(ReportFixture, FieldValueErrorReportComparesBothInterpolations)
{
    vrkimplicit::TriangleMesh mesh;
    const Vector3f points[] = {{0.2f, 0.1f, 0}, {0.9f, -0.3f, 0.2f}, {0.5f, 0.4f, -0.1f}};
    for (const Vector3f& p : points) mesh.AppendVertex(p, Vector3f::UNIT_Z);
    auto& manager = FieldCacheManager::Get();
    // The report must leave this mode, the blend cache's mode and the caching switch as they were,
    // which the next three checks confirm.
    manager.SetDefaultValueMode(TriQuadratic, true);

    const std::string path = Path("errors");
    BlobTreeStatistics::ComputeFieldValueErrorAtMeshVertices(&mesh, &root, path.c_str());
    EXPECT_EQ(manager.GetDefaultValueMode(), TriQuadratic);
    EXPECT_EQ(blend.GetCache()->GetValueSampleMode(), TriQuadratic);
    EXPECT_TRUE(manager.IsCachingEnabled());

    std::istringstream lines(ReadFile(path));
    std::string line;
    int count = 0;
    // With caching off, root.Value gives the exact field, which the report's first column must
    // match.
    manager.EnableCaching(false);
    while (std::getline(lines, line)) {
        float exact, linear, quadratic, e1, e2;
        ASSERT_EQ(std::sscanf(line.c_str(), "%f, %f, %f, %f, %f", &exact, &linear, &quadratic, &e1, &e2), 5) << line;
        const Vector3f& p = points[count];
        EXPECT_NEAR(exact, root.Value(p.X(), p.Y(), p.Z()), 1e-5f);
        EXPECT_NEAR(e1, std::fabs(exact - linear), 1e-5f);
        EXPECT_NEAR(e2, std::fabs(exact - quadratic), 1e-5f);
        EXPECT_LT(e1, 0.02f);
        EXPECT_LT(e2, 0.02f);
        ++count;
    }
    EXPECT_EQ(count, 3);
    std::remove(path.c_str());
}

TEST_F(ReportFixture, UnopenableFileIsReportedAndNothingIsWritten)
{
    // The directory does not exist, so none of the three reports can create its file.
    const std::string path = "no_such_dir/report.txt";
    using Report = std::function<void()>;
    vrkimplicit::TriangleMesh mesh;
    const Report reports[] = {
        [&] { BlobTreeStatistics::ComputeCellAllocationStats(&root, path.c_str()); },
        [&] { BlobTreeStatistics::ComputeCellEvaluationStats(&root, path.c_str()); },
        [&] { BlobTreeStatistics::ComputeFieldValueErrorAtMeshVertices(&mesh, &root, path.c_str()); },
    };
    for (const Report& report : reports) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        report();
        // Each report prints the same message to both stdout and stderr and writes nothing.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cannot open file " + path + "\n");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Cannot open file " + path + "\n");
        EXPECT_FALSE(Exists(path));
    }
}
