// The view's worker thread, reserved for background surface work. It has none: all meshing
// runs on the user-interface thread, and the thread waits on a condition variable until it is
// stopped. Stop (or destruction) wakes and joins it at once, so closing a view leaves no thread.
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace dravvel {

class CBackgroundProcessManager {
public:
    CBackgroundProcessManager() = default;
    ~CBackgroundProcessManager() { Stop(); }
    CBackgroundProcessManager(const CBackgroundProcessManager&) = delete;
    CBackgroundProcessManager& operator=(const CBackgroundProcessManager&) = delete;

    // Starts the thread; false when it already runs or could not be started.
    bool Start();
    // Wakes and joins the thread; nothing when it is not running.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // The thread's name, as tools (and /proc/self/task/*/comm) show it.
    static constexpr const char* kThreadName = "view worker";

private:
    void Run();

    // Work items for the thread; nothing puts any here.
    struct WorkItem;
    std::vector<WorkItem*> m_work;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace dravvel
