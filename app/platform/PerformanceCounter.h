// High-resolution monotonic counter for frame timing and time events.
#pragma once
#include <cstdint>

namespace dravvel {

// Current counter value in ticks.
std::int64_t QueryPerformanceCounter();
// Ticks per second.
std::int64_t QueryPerformanceFrequency();
// Seconds between two counter values.
double PerformanceCounterSeconds(std::int64_t from, std::int64_t to);

}  // namespace dravvel
