// One process-wide pool of worker threads for data-parallel loops (polygonization, ray tracing).
// The pool has ThreadCount() threads in all: the caller of ParallelFor works too, so ThreadCount()-1
// workers are started, lazily, at the first parallel call. The count defaults to
// std::thread::hardware_concurrency(); DRAVVEL_THREADS=N in the environment sets it (1 = serial;
// values that are not a whole number in [1, 1024] are ignored with a log line on stderr).
//
// Thread safety: every function here may be called from any thread, at any time. ParallelFor is
// synchronous: it returns when every index has been handled. Called from inside a running
// ParallelFor body (on a worker or on the calling thread) it runs the range inline on that thread,
// so nested loops never wait for a worker and never deadlock. Several threads may run ParallelFor
// at once; their ranges share the workers.
#pragma once
#include <cstdint>
#include <functional>

namespace vrkimplicit {

// Threads a ParallelFor may use (the caller included); at least 1.
int ThreadCount();

// Sets the thread count (n >= 1; n <= 0 restores the default from DRAVVEL_THREADS or the core
// count). Loops already running keep the count they started with. Never stops a thread: workers
// beyond the count sleep, and a larger count starts more at the next parallel call.
void SetThreadCount(int n);

// The thread count a DRAVVEL_THREADS text asks for: a whole number in [1, 1024] with nothing
// after it; otherwise (or for null) `fallback`.
int ThreadCountFromText(const char* text, int fallback);

// Workers started so far (for tests that check no thread is created per use).
int WorkersStarted();

// fn(i0, i1, threadIndex) handles the indices [i0, i1), chunks of at most `grain` indices
// (grain <= 0 counts as 1). threadIndex < min(maxThreads, ThreadCount()) (maxThreads <= 0: no
// extra cap) and is unique among the threads running this call at one time, so a caller may keep
// scratch per index. Chunks run in no set order; a result that must not depend on the thread count
// should be written per index and combined after the call.
// Returns false when fn threw: the exception is swallowed, chunks not yet begun are skipped and the
// call still returns only after every running chunk has finished.
using RangeBody = std::function<void(std::int64_t i0, std::int64_t i1, int threadIndex)>;
bool ParallelFor(std::int64_t begin, std::int64_t end, std::int64_t grain, const RangeBody& fn,
                 int maxThreads = 0);

// True on a pool worker or inside a ParallelFor body.
bool InParallelRegion();

}  // namespace vrkimplicit
