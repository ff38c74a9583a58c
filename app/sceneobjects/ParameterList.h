// The parameters of one scene object, in the order they were added. The list owns them: they
// live exactly as long as their object. Record operations visit every parameter in order with
// the same record.
#pragma once
#include "sceneobjects/IParameter.h"

#include <string>
#include <vector>

namespace vrkui {

class ParameterList {
public:
    ParameterList() = default;
    virtual ~ParameterList();
    ParameterList(const ParameterList&) = delete;
    ParameterList& operator=(const ParameterList&) = delete;

    // Each returns true when every parameter succeeded; a failing parameter does not stop the
    // others.
    virtual bool StoreOld(WmlDeprecated::SerializerRecord* record);
    virtual bool RestoreOld(WmlDeprecated::SerializerRecord* record);
    virtual bool Store(Wml::SerializerRecord* record);
    virtual bool Restore(Wml::SerializerRecord* record);

    // Whether every parameter would restore from the record (see IParameter::CanRestore); call
    // it first to leave everything unchanged when a record holds a bad value.
    bool CanRestore(const Wml::SerializerValues* record) const;

    // Takes ownership; null is ignored.
    void Add(IParameter* parameter);
    std::size_t Size() const { return m_parameters.size(); }
    IParameter* Get(std::size_t index) const { return m_parameters[index]; }
    // The first parameter with this name, or null.
    IParameter* Find(const std::string& name) const;
    const std::vector<IParameter*>& GetParameters() const { return m_parameters; }
    std::vector<IParameter*>::const_iterator begin() const { return m_parameters.begin(); }
    std::vector<IParameter*>::const_iterator end() const { return m_parameters.end(); }

private:
    template <class F>
    bool ForEach(F f);

    std::vector<IParameter*> m_parameters;
};

}  // namespace vrkui
