/*
 * Counts steady_clock nanoseconds, so the frequency is fixed at 1e9 ticks per second; for example,
 * a difference of 1,500,000,000 ticks gives 1.5 seconds.
 */
#include "platform/PerformanceCounter.h"

#include <chrono>

namespace dravvel {

std::int64_t QueryPerformanceCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t QueryPerformanceFrequency() { return 1000000000; }

double PerformanceCounterSeconds(std::int64_t from, std::int64_t to)
{
    return double(to - from) / double(QueryPerformanceFrequency());
}

}  // namespace dravvel
