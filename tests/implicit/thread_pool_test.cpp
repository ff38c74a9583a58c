/*
 * Tests ParallelFor on the shared pool. Every index of a range must run exactly once, in non-empty
 * chunks no longer than the grain, with thread indices below the cap and never two chunks on the
 * same index at once. Further tests check that one thread runs everything on the caller, nested
 * loops run inline, concurrent callers share the workers, a throwing body makes the call return
 * false, and repeated calls start no new workers. Each test sets the thread count through
 * ThreadCountScope, which calls SetThreadCount(0) on exit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vrkimplicit/parallel/ThreadPool.h"

namespace {

using vrkimplicit::ParallelFor;

// Restores the thread count a test changed.
struct ThreadCountScope {
    explicit ThreadCountScope(int n) { vrkimplicit::SetThreadCount(n); }
    ~ThreadCountScope() { vrkimplicit::SetThreadCount(0); }
};

// Every index handled exactly once, thread indices below the cap and unique at a time.
void CheckCoverage(std::int64_t begin, std::int64_t end, std::int64_t grain, int maxThreads)
{
    // With a cap the limit is the smaller of the cap and ThreadCount(); for example, 3 threads
    // with cap 16 give 3.
    const int cap = maxThreads > 0 ? std::min(maxThreads, vrkimplicit::ThreadCount()) : vrkimplicit::ThreadCount();
    // An empty range such as [3, 3) gives no hit counters, so only chunk-shape errors could fail
    // it.
    std::vector<std::atomic<int>> hits(static_cast<std::size_t>(std::max<std::int64_t>(end - begin, 0)));
    // busy counts the chunks running under each thread index; a fetch_add that returns non-zero
    // means two chunks overlapped on one index.
    std::vector<std::atomic<int>> busy(static_cast<std::size_t>(cap));
    std::atomic<int> bad{0};
    const bool ok = ParallelFor(begin, end, grain, [&](std::int64_t i0, std::int64_t i1, int t) {
        if (t < 0 || t >= cap || busy[static_cast<std::size_t>(t)].fetch_add(1) != 0) ++bad;
        // A grain of 0 is treated as 1 when bounding the chunk length.
        if (i1 - i0 > std::max<std::int64_t>(grain, 1) || i0 >= i1) ++bad;
        for (std::int64_t i = i0; i < i1; ++i) hits[static_cast<std::size_t>(i - begin)]++;
        if (t >= 0 && t < cap) busy[static_cast<std::size_t>(t)]--;
    }, maxThreads);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bad.load(), 0);
    for (auto& h : hits) ASSERT_EQ(h.load(), 1);
}

TEST(ThreadPool, EveryIndexRunsOnceForAnyCountGrainAndCap)
{
    struct Case {
        int threads;
        std::int64_t begin, end, grain;
        int maxThreads;
    } cases[] = {{1, 0, 1000, 7, 0},  {2, 0, 1000, 1, 0},   {8, -50, 10007, 13, 0}, {8, 0, 5, 100, 0},
                 {8, 3, 3, 4, 0},     {8, 0, 1, 1, 0},      {8, 0, 4096, 0, 3},     {3, 0, 777, 5, 16},
                 {16, 0, 20000, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.threads << " threads, [" << c.begin << ", " << c.end << ") grain "
                                          << c.grain << " cap " << c.maxThreads);
        ThreadCountScope scope(c.threads);
        CheckCoverage(c.begin, c.end, c.grain, c.maxThreads);
    }
}

TEST(ThreadPool, OneThreadRunsEverythingOnTheCaller)
{
    ThreadCountScope scope(1);
    const auto caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    ParallelFor(0, 1000, 1, [&](std::int64_t, std::int64_t, int) {
        if (std::this_thread::get_id() != caller) ++elsewhere;
    });
    EXPECT_EQ(elsewhere.load(), 0);
}

TEST(ThreadPool, NestedLoopsRunInlineAndFinish)
{
    ThreadCountScope scope(4);
    std::atomic<long> sum{0};
    std::atomic<int> notInline{0};
    ParallelFor(0, 64, 1, [&](std::int64_t i0, std::int64_t i1, int) {
        // The outer body must report being inside a parallel region.
        if (!vrkimplicit::InParallelRegion()) ++notInline;
        for (std::int64_t i = i0; i < i1; ++i) {
            const auto self = std::this_thread::get_id();
            ParallelFor(0, 100, 1, [&](std::int64_t j0, std::int64_t j1, int t) {
                // The inner loops must run on the outer chunk's own thread with index 0. Each adds
                // 0 + ... + 99 = 4950, and there are 64 of them.
                if (std::this_thread::get_id() != self || t != 0) ++notInline;
                for (std::int64_t j = j0; j < j1; ++j) sum += j;
            });
        }
    });
    EXPECT_EQ(sum.load(), 64L * 4950L);
    EXPECT_EQ(notInline.load(), 0);
    // The region flag is cleared once the outer call returns.
    EXPECT_FALSE(vrkimplicit::InParallelRegion());
}

TEST(ThreadPool, ConcurrentCallersShareTheWorkers)
{
    ThreadCountScope scope(4);
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < 6; ++c) {
        callers.emplace_back([&, c] {
            for (int round = 0; round < 50; ++round) {
                std::atomic<long> sum{0};
                ParallelFor(0, 1000 + c, 3, [&](std::int64_t i0, std::int64_t i1, int) {
                    for (std::int64_t i = i0; i < i1; ++i) sum += i;
                });
                const long n = 1000 + c;
                // The sum of 0 to n-1 is n(n-1)/2; for example, n = 1000 gives 499500.
                if (sum.load() != n * (n - 1) / 2) ++wrong;
            }
        });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(vrkimplicit::WorkersStarted(), 15);
}

TEST(ThreadPool, AThrowingBodyFailsTheCallWithoutEscapingAndThePoolStillWorks)
{
    ThreadCountScope scope(4);
    std::atomic<int> ran{0};
    bool ok = true;
    // The chunk starting at 10 throws. EXPECT_NO_THROW shows the exception is caught inside
    // ParallelFor, which returns false instead.
    EXPECT_NO_THROW(ok = ParallelFor(0, 10000, 1, [&](std::int64_t i0, std::int64_t, int) {
        ++ran;
        if (i0 == 10) throw std::runtime_error("boom");
    }));
    EXPECT_FALSE(ok);
    {
        ThreadCountScope serial(1);
        ran = 0;
        // On one thread, a thrown non-standard value also yields false.
        EXPECT_FALSE(ParallelFor(0, 3, 1, [&](std::int64_t, std::int64_t, int) {
            ++ran;
            throw 1;
        }));
        EXPECT_EQ(ran.load(), 1);  // chunks after the failure are skipped
    }
    ThreadCountScope again(4);
    // After both failures the pool must still cover a full range correctly.
    CheckCoverage(0, 5000, 7, 0);
}

TEST(ThreadPool, RepeatedCallsStartNoNewWorkers)
{
    ThreadCountScope scope(4);
    CheckCoverage(0, 100, 1, 0);
    // The first coverage run warms the pool; later runs must leave the started count at this
    // value.
    const int started = vrkimplicit::WorkersStarted();
    for (int k = 0; k < 200; ++k) CheckCoverage(0, 64, 1, 0);
    EXPECT_EQ(vrkimplicit::WorkersStarted(), started);
}

TEST(ThreadPool, ThreadCountText)
{
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{nullptr, 5}, {"1", 1}, {"8", 8}, {"1024", 1024}, {"0", 5},  {"-2", 5},
                 {"1025", 5},  {"", 5},  {"abc", 5}, {"4x", 5},    {"99999999999999999999", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(vrkimplicit::ThreadCountFromText(c.text, 5), c.expected);
    }
    ThreadCountScope scope(3);
    EXPECT_EQ(vrkimplicit::ThreadCount(), 3);
    vrkimplicit::SetThreadCount(-1);
    // A negative count still results in at least one thread.
    EXPECT_GE(vrkimplicit::ThreadCount(), 1);
}

}  // namespace
