// Every name ever given to a scene object in this process. Names are never removed, so for
// each prefix the first free number only grows: the registry remembers, per prefix, the
// number below which every name is taken and resumes there. That keeps making the next "PointN"
// as cheap with ten thousand points as with none.
#pragma once
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vrkui {

class NameRegistry {
public:
    static NameRegistry& Instance();

    bool IsTaken(const std::string& name) const;
    // False when the name was taken already.
    bool Take(const std::string& name);
    // prefix + the first N >= 1 (in decimal) that is not taken; does not take it.
    std::string UniqueName(const std::string& prefix);

private:
    mutable std::mutex m_mutex;
    std::unordered_set<std::string> m_names;
    // Per prefix: every prefix + n with 1 <= n < value is taken.
    std::unordered_map<std::string, unsigned long long> m_firstFree;
};

}  // namespace vrkui
