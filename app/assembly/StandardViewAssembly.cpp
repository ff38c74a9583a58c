#include "assembly/StandardViewAssembly.h"

#include "shell/CStandard3DView.h"

namespace dravvel {

namespace {

// Each manager's steps, as overrides of the numbered steps, kept in step order.
class StandardViewAssembly final : public ViewAssembly {};

}  // namespace

std::shared_ptr<ViewAssembly> MakeStandardViewAssembly() { return std::make_shared<StandardViewAssembly>(); }

}  // namespace dravvel
