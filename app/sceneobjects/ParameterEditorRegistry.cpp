/*
 * Holds one static registry whose factory builds a fresh, default-constructed ParameterEditor for
 * each view.
 */
#include "sceneobjects/ParameterEditorRegistry.h"

namespace vrkui {

PerViewRegistry<ParameterEditor>& GetParameterEditors()
{
    static PerViewRegistry<ParameterEditor> registry([](CStandard3DView*) { return std::make_unique<ParameterEditor>(); });
    return registry;
}

}  // namespace vrkui
