// The "still valid" flag of state a const-looking query rebuilds on demand (tables, bounds,
// search grids), safe when several threads query at once: the first to find it stale rebuilds
// under a mutex while the others wait, and all then read the finished state. Invalidate only
// while nothing queries (edits happen between evaluations). Copies take the flag's state.
#pragma once
#include <atomic>
#include <mutex>

namespace vrkimplicit {

class LazyFlag {
public:
    LazyFlag() = default;
    LazyFlag(const LazyFlag& o) : m_valid(o.Valid()) {}
    LazyFlag& operator=(const LazyFlag& o)
    {
        m_valid.store(o.Valid(), std::memory_order_release);
        return *this;
    }

    bool Valid() const { return m_valid.load(std::memory_order_acquire); }
    void Invalidate() { m_valid.store(false, std::memory_order_release); }
    // Runs rebuild() once if the state is stale; returns when it is valid.
    template <class Rebuild>
    void Ensure(Rebuild&& rebuild)
    {
        if (Valid()) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_valid.load(std::memory_order_relaxed)) return;
        rebuild();
        m_valid.store(true, std::memory_order_release);
    }

private:
    std::atomic<bool> m_valid{false};
    std::mutex m_mutex;
};

}  // namespace vrkimplicit
