#include "vrkimplicit/parallel/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace vrkimplicit {
namespace {

constexpr int kMaxThreads = 1024;
// How long a worker that found no work, and a caller whose chunks are all taken, keep looking
// before they sleep: loops often come in quick succession (a walk runs one or two per level),
// and waking sleeping threads costs more than the gap between them. After a short busy spin
// the thread yields between looks, so a busy machine loses little to the waiting.
constexpr std::chrono::microseconds kBusySpin(20), kSpin(200);

// Waits until done() or kSpin has passed; true when done.
template <class Done>
bool SpinUntil(Done&& done)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int n = 0; n < 32; ++n) {
            if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= kSpin) return done();
        if (waited >= kBusySpin) std::this_thread::yield();
    }
}

// One ParallelFor call. Lives on the caller's stack; the pool lists it while workers may join.
struct Job {
    std::int64_t end = 0;
    std::int64_t grain = 1;
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> failed{false};
    const RangeBody* body = nullptr;
    int cap = 1;     // threads that may take part, the caller included
    int joined = 1;                // thread indices handed out (the caller has 0); pool mutex
    std::atomic<int> active{0};    // workers inside the job; raised under the pool mutex
};

// Depth of ParallelFor bodies running on this thread (workers count their job too).
thread_local int tl_depth = 0;

void RunChunks(Job& job, int threadIndex)
{
    ++tl_depth;
    while (!job.failed.load(std::memory_order_relaxed)) {
        const std::int64_t i0 = job.next.fetch_add(job.grain, std::memory_order_relaxed);
        if (i0 >= job.end) break;
        const std::int64_t i1 = i0 + std::min(job.grain, job.end - i0);
        try {
            (*job.body)(i0, i1, threadIndex);
        } catch (...) {
            job.failed.store(true, std::memory_order_relaxed);
        }
    }
    --tl_depth;
}

int DefaultThreadCount()
{
    const int cores = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
    const char* text = std::getenv("DRAVVEL_THREADS");
    const int asked = ThreadCountFromText(text, 0);
    if (text && asked == 0)
        std::cerr << "DRAVVEL_THREADS=\"" << text << "\" is not a thread count in [1, " << kMaxThreads
                  << "]; using " << cores << " threads" << std::endl;
    return asked > 0 ? asked : cores;
}

class Pool {
public:
    Pool() : m_defaultCount(DefaultThreadCount()), m_count(m_defaultCount) {}

    int Count() const { return m_count.load(std::memory_order_relaxed); }
    void SetCount(int n) { m_count.store(n <= 0 ? m_defaultCount : std::min(n, kMaxThreads)); }

    int Started()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_workers.size());
    }

    bool Run(std::int64_t begin, std::int64_t end, std::int64_t grain, const RangeBody& body, int threads)
    {
        Job job;
        job.end = end;
        job.grain = grain;
        job.next.store(begin, std::memory_order_relaxed);
        job.body = &body;
        job.cap = threads;
        bool sleepers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            StartWorkers(threads - 1);
            m_jobs.push_back(&job);
            m_posted.fetch_add(1, std::memory_order_release);
            sleepers = m_sleepers > 0;
        }
        if (sleepers) m_work.notify_all();
        RunChunks(job, 0);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.erase(std::find(m_jobs.begin(), m_jobs.end(), &job));
        }
        // No worker joins any more; those inside finish their chunks.
        if (!SpinUntil([&] { return job.active.load(std::memory_order_acquire) == 0; })) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_done.wait(lock, [&] { return job.active.load(std::memory_order_acquire) == 0; });
        }
        return !job.failed.load(std::memory_order_relaxed);
    }

private:
    // Pool mutex held. A failed thread start leaves fewer workers; the caller still does the work.
    void StartWorkers(int wanted)
    {
        while (static_cast<int>(m_workers.size()) < wanted) {
            const int index = static_cast<int>(m_workers.size());
            try {
                m_workers.emplace_back([this, index] { WorkerMain(index); });
            } catch (...) {
                return;
            }
        }
    }

    // Pool mutex held: a listed job this worker may join, or null.
    Job* Pick(int worker) const
    {
        if (worker >= Count() - 1) return nullptr;
        for (Job* job : m_jobs) {
            if (job->joined < job->cap && !job->failed.load(std::memory_order_relaxed) &&
                job->next.load(std::memory_order_relaxed) < job->end)
                return job;
        }
        return nullptr;
    }

    void WorkerMain(int worker)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            Job* job = Pick(worker);
            if (!job) {
                // Watch for the next job for a moment before sleeping.
                const std::uint64_t seen = m_posted.load(std::memory_order_relaxed);
                lock.unlock();
                SpinUntil([&] { return m_posted.load(std::memory_order_acquire) != seen; });
                lock.lock();
                ++m_sleepers;
                m_work.wait(lock, [&] { return (job = Pick(worker)) != nullptr; });
                --m_sleepers;
            }
            const int threadIndex = job->joined++;
            job->active.fetch_add(1, std::memory_order_relaxed);
            lock.unlock();
            RunChunks(*job, threadIndex);
            lock.lock();
            // The caller may return (and the job go) as soon as this reaches 0.
            if (job->active.fetch_sub(1, std::memory_order_release) == 1) m_done.notify_all();
        }
    }

    const int m_defaultCount;
    std::atomic<int> m_count;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::vector<Job*> m_jobs;
    std::vector<std::thread> m_workers;
    std::atomic<std::uint64_t> m_posted{0};  // jobs listed so far
    int m_sleepers = 0;                       // workers waiting on m_work; pool mutex
};

// Never destroyed: workers sleep until the process ends, and a loop run by a static destructor
// still finds its pool.
Pool& ThePool()
{
    static Pool* pool = new Pool();
    return *pool;
}

}  // namespace

int ThreadCountFromText(const char* text, int fallback)
{
    if (!text) return fallback;
    char* stop = nullptr;
    errno = 0;
    const long n = std::strtol(text, &stop, 10);
    if (stop == text || *stop != '\0' || errno != 0 || n < 1 || n > kMaxThreads) return fallback;
    return static_cast<int>(n);
}

int ThreadCount() { return ThePool().Count(); }

void SetThreadCount(int n) { ThePool().SetCount(n); }

int WorkersStarted() { return ThePool().Started(); }

bool InParallelRegion() { return tl_depth > 0; }

bool ParallelFor(std::int64_t begin, std::int64_t end, std::int64_t grain, const RangeBody& fn, int maxThreads)
{
    if (end <= begin || !fn) return true;
    grain = std::max<std::int64_t>(grain, 1);
    int threads = ThreadCount();
    if (maxThreads > 0) threads = std::min(threads, maxThreads);
    const std::int64_t chunks = (end - begin - 1) / grain + 1;
    threads = static_cast<int>(std::min<std::int64_t>(threads, chunks));
    if (threads > 1 && tl_depth == 0) return ThePool().Run(begin, end, grain, fn, threads);

    Job job;
    job.end = end;
    job.grain = grain;
    job.next.store(begin, std::memory_order_relaxed);
    job.body = &fn;
    RunChunks(job, 0);
    return !job.failed.load(std::memory_order_relaxed);
}

}  // namespace vrkimplicit
