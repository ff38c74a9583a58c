// Anything that exposes its editable values as a parameter list.
#pragma once
#include "sceneobjects/ParameterList.h"

namespace vrkui {

class IParameterTarget {
public:
    virtual ~IParameterTarget() = default;
    virtual ParameterList& GetParameterList() = 0;
};

}  // namespace vrkui
