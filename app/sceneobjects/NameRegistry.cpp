/*
 * Implements the process-wide registry; every method holds the one mutex for its whole body.
 */
#include "sceneobjects/NameRegistry.h"

namespace vrkui {

NameRegistry& NameRegistry::Instance()
{
    static NameRegistry registry;
    return registry;
}

bool NameRegistry::IsTaken(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_names.count(name) != 0;
}

bool NameRegistry::Take(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_names.insert(name).second;
}

std::string NameRegistry::UniqueName(const std::string& prefix)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A new prefix starts at 1; with Point1 and Point2 taken, the scan stops at Point3 and stores
    // 3, so later calls for "Point" start there.
    auto [entry, added] = m_firstFree.try_emplace(prefix, 1ull);
    unsigned long long n = entry->second;
    std::string name = prefix + std::to_string(n);
    while (m_names.count(name)) name = prefix + std::to_string(++n);
    entry->second = n;
    return name;
}

}  // namespace vrkui
