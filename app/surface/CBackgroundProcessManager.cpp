/*
 * A start/stop wrapper around one idle thread. Start launches Run, which names the thread and
 * blocks on the condition variable. It wakes when Stop sets the flag under the mutex, notifies and
 * joins.
 */
#include "surface/CBackgroundProcessManager.h"

#include <pthread.h>

#include <system_error>

namespace dravvel {

bool CBackgroundProcessManager::Start()
{
    if (m_thread.joinable()) return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is reset before launching, so a Start after Stop does not end the new thread at
        // once.
        m_stopping = false;
    }
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CBackgroundProcessManager::Stop()
{
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CBackgroundProcessManager::Run()
{
    pthread_setname_np(pthread_self(), kThreadName);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_stopping; });
}

}  // namespace dravvel
