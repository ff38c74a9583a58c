/*
 * Runs each record operation over the owned parameters in insertion order and answers lookups by
 * index or name. The destructor deletes every parameter that Add accepted.
 */
#include "sceneobjects/ParameterList.h"

namespace vrkui {

ParameterList::~ParameterList()
{
    for (IParameter* parameter : m_parameters) delete parameter;
}

template <class F>
bool ParameterList::ForEach(F f)
{
    // The call to f comes before "&& all", so a failure never skips the later parameters. For
    // example, results true, false, true give false, and all three still ran.
    bool all = true;
    for (IParameter* parameter : m_parameters) all = f(*parameter) && all;
    return all;
}

bool ParameterList::StoreOld(WmlDeprecated::SerializerRecord* record)
{
    return ForEach([record](IParameter& p) { return p.StoreOld(record); });
}

bool ParameterList::RestoreOld(WmlDeprecated::SerializerRecord* record)
{
    return ForEach([record](IParameter& p) { return p.RestoreOld(record); });
}

bool ParameterList::Store(Wml::SerializerRecord* record)
{
    return ForEach([record](IParameter& p) { return p.Store(record); });
}

bool ParameterList::Restore(Wml::SerializerRecord* record)
{
    return ForEach([record](IParameter& p) { return p.Restore(record); });
}

bool ParameterList::CanRestore(const Wml::SerializerValues* record) const
{
    // Unlike ForEach, this stops at the first parameter that refuses, because only the combined
    // answer is needed.
    for (IParameter* parameter : m_parameters)
        if (!parameter->CanRestore(record)) return false;
    return true;
}

void ParameterList::Add(IParameter* parameter)
{
    if (parameter) m_parameters.push_back(parameter);
}

IParameter* ParameterList::Find(const std::string& name) const
{
    for (IParameter* parameter : m_parameters)
        if (parameter->GetName() == name) return parameter;
    return nullptr;
}

}  // namespace vrkui
