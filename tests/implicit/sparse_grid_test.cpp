// The lattice arithmetic and the sparse block map that the adaptive grid and the polygonizer
// share: keys round-trip over the whole coordinate range and sort by (i, j, k), floors round
// towards minus infinity, the map keeps every block through growth and reuses its blocks
// after Clear, and the concurrent map gives each key one block whatever threads race for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "vrkimplicit/GridIndex.h"
#include "vrkimplicit/SparseBlockMap.h"

using namespace vrkimplicit;

TEST(GridIndex, KeysRoundTripAndSortByIThenJThenK)
{
    constexpr int lo = -gridindex::kKeyOffset, hi = gridindex::kKeyOffset - 1;
    const std::vector<std::array<int, 3>> points = {
        {0, 0, 0}, {-1, -1, -1}, {lo, lo, lo}, {hi, hi, hi}, {lo, hi, 0}, {hi, lo, -1},
        {0, -1, hi}, {-1, 0, lo}, {5, -7, 3}, {5, -7, 4}, {5, -6, lo}, {6, lo, lo},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(::testing::Message() << p[0] << " " << p[1] << " " << p[2]);
        const std::uint64_t key = gridindex::PackKey(p[0], p[1], p[2]);
        EXPECT_NE(key, gridindex::kNoKey);
        int i, j, k;
        gridindex::UnpackKey(key, i, j, k);
        EXPECT_EQ((std::array<int, 3>{i, j, k}), p);
        for (const auto& q : points)
            EXPECT_EQ(key < gridindex::PackKey(q[0], q[1], q[2]), p < q) << q[0] << " " << q[1] << " " << q[2];
    }
}

TEST(GridIndex, FloorsRoundTowardsMinusInfinity)
{
    struct Case {
        int a, b, floor, ceil;
    };
    const Case cases[] = {{7, 4, 1, 2}, {8, 4, 2, 2}, {0, 4, 0, 0}, {-1, 4, -1, 0}, {-4, 4, -1, -1}, {-5, 4, -2, -1}, {-9, 1, -9, -9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(gridindex::FloorDiv(c.a, c.b), c.floor);
        EXPECT_EQ(gridindex::CeilDiv(c.a, c.b), c.ceil);
        EXPECT_EQ(gridindex::FloorDiv<long>(c.a, c.b), c.floor);
    }
    EXPECT_EQ(gridindex::FloorToInt(2.999f), 2);
    EXPECT_EQ(gridindex::FloorToInt(-0.5f), -1);
    EXPECT_EQ(gridindex::FloorToInt(-1.0f), -1);
    EXPECT_EQ(gridindex::FloorToInt(-0.0f), 0);
    // Blocks of 16: coordinate -1 is the last point of block -1.
    EXPECT_EQ(gridindex::BlockOf(-1, 4), -1);
    EXPECT_EQ(gridindex::LocalIn(-1, 4), 15);
    EXPECT_EQ(gridindex::BlockOf(-16, 4), -1);
    EXPECT_EQ(gridindex::LocalIn(-16, 4), 0);
    EXPECT_EQ(gridindex::BlockOf(16, 4), 1);
}

TEST(SparseBlockMap, KeepsEveryBlockThroughGrowthAndReusesThemAfterClear)
{
    struct Block {
        int tag = 0;
    };
    SparseBlockMap<Block> map;
    std::vector<std::uint64_t> keys;
    for (int n = 0; n < 3000; ++n) keys.push_back(gridindex::PackKey(n % 17 - 8, (n / 17) % 13 - 6, n / 221 - 3));
    std::vector<Block*> blocks;
    for (std::size_t n = 0; n < keys.size(); ++n) {
        ASSERT_EQ(map.Find(keys[n]), nullptr);
        Block* b = map.Insert(keys[n]);
        b->tag = int(n) + 1;
        blocks.push_back(b);
    }
    ASSERT_EQ(map.Size(), keys.size());
    for (std::size_t n = 0; n < keys.size(); ++n) {
        ASSERT_EQ(map.Find(keys[n]), blocks[n]);
        EXPECT_EQ(map.At(n), blocks[n]);  // insertion order
        EXPECT_EQ(blocks[n]->tag, int(n) + 1);
    }
    EXPECT_EQ(map.Find(gridindex::PackKey(100, 100, 100)), nullptr);

    // Cleared: nothing is found, and new keys get the pooled blocks (contents as left).
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
    for (std::uint64_t key : keys) ASSERT_EQ(map.Find(key), nullptr);
    Block* reused = map.Insert(gridindex::PackKey(-1, -1, -1));
    EXPECT_EQ(reused, blocks[0]);
    EXPECT_EQ(reused->tag, 1);
    EXPECT_EQ(map.Find(gridindex::PackKey(-1, -1, -1)), reused);

    map.Release();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.Find(gridindex::PackKey(-1, -1, -1)), nullptr);
    EXPECT_NE(map.Insert(keys[5]), nullptr);
    EXPECT_EQ(map.Size(), 1u);
}

// Threads inserting and finding the same keys at once, through the table's growth: each key gets
// one block, initialised once and before any thread sees it; every thread finds that block.
TEST(ConcurrentBlockMap, ThreadsMeetingOnOneKeyShareOneInitialisedBlock)
{
    struct Block {
        std::uint64_t key = 0;
        std::atomic<int> inits{0};
    };
    ConcurrentBlockMap<Block> map;
    constexpr int kKeys = 2048;  // odd steps below permute it
    std::vector<std::uint64_t> keys;
    for (int n = 0; n < kKeys; ++n) keys.push_back(gridindex::PackKey(n % 13 - 6, (n / 13) % 11 - 5, n / 143 - 7));
    constexpr int kThreads = 8;
    std::vector<std::vector<Block*>> seen(kThreads, std::vector<Block*>(kKeys, nullptr));
    std::atomic<int> made{0}, badInit{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < kKeys; ++n) {
                const int k = (n * (2 * t + 1)) % kKeys;  // each thread its own order
                Block* b = map.Find(keys[k]);
                if (!b) {
                    auto [nb, created] = map.FindOrInsert(keys[k], [&](Block& x) {
                        x.key = keys[k];
                        x.inits.fetch_add(1);
                    });
                    b = nb;
                    if (created) made.fetch_add(1);
                }
                if (b->key != keys[k] || b->inits.load() != 1) badInit.fetch_add(1);
                seen[t][k] = b;
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(made.load(), kKeys);
    EXPECT_EQ(badInit.load(), 0);
    ASSERT_EQ(map.Size(), std::size_t(kKeys));
    for (int k = 0; k < kKeys; ++k) {
        EXPECT_EQ(map.Find(keys[k]), seen[0][k]);
        for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t][k], seen[0][k]);
    }
    map.Release();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.Find(keys[0]), nullptr);
}
