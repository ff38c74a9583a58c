// What a 3D view asks of the assembly that builds it: run the steps of its construction,
// initialisation, resize and release. ViewAssembly (shell/ViewAssembly.h) is the
// implementation and holds the steps.
#pragma once

class CStandard3DView;

namespace dravvel {

class IViewAssembly {
public:
    virtual ~IViewAssembly() = default;
    virtual void Construct(CStandard3DView& view) = 0;
    virtual void Initialise(CStandard3DView& view, bool firstContext) = 0;
    virtual void Resize(CStandard3DView& view, int width, int height) = 0;
    virtual void Release(CStandard3DView& view) = 0;
};

}  // namespace dravvel
