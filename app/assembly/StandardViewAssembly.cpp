#include "assembly/StandardViewAssembly.h"

#include <GL/gl.h>

#include <memory>

#include "platform/CommandIds.h"
#include "shell/CStandard3DView.h"
#include "shell/ViewManagers.h"
#include "surface/CBackgroundProcessManager.h"
#include "surface/CSurfaceManager.h"
#include "surface/SurfaceDrawing.h"
#include "wml/ExtendedWmlCamera.h"

namespace dravvel {

namespace {

// Each manager's steps, as overrides of the numbered steps, kept in step order.
class StandardViewAssembly final : public ViewAssembly {
protected:
    void C3_SurfaceManager(CStandard3DView& view, ViewManagers& m) override
    {
        m.surface = view.Own(std::make_unique<CSurfaceManager>());
    }

    void D_DrawLayers(CStandard3DView& view, ViewManagers& m) override
    {
        // D2. Until the rendering manager draws the scene: background, camera and the
        // surfaces plainly lit.
        CSurfaceManager* surface = m.surface;
        view.AddDrawer(CStandard3DView::DrawLayer::Scene, [&view, surface] {
            glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if (view.GetCamera()) view.GetCamera()->Update();
            DrawSurfacesPlainlyLit(*surface);
        });
    }

    void K_Keys(CStandard3DView& view, ViewManagers& m) override
    {
        CSurfaceManager* surface = m.surface;
        view.SetKeyAction('+', [surface] { surface->ScaleCellSizeDown(0.9f, true); });
        view.SetKeyAction('-', [surface] { surface->ScaleCellSizeUp(1.1f, true); });
    }

    void V1_ViewCommands(CStandard3DView& view, ViewManagers& m) override
    {
        CSurfaceManager* surface = m.surface;
        view.SetViewCommand(ID_EDIT_REFINE_MESH, {[surface] {
                                                      surface->RunRefinementDialog();
                                                      return true;
                                                  },
                                                  {}});
        view.SetViewCommand(ID_EDIT_QUICK_REFINE, {[surface] {
                                                       surface->QuickRefine();
                                                       return true;
                                                   },
                                                   {}});
    }

    void I7_ManagerWindows(CStandard3DView& view, ViewManagers& m) override
    {
        m.surface->CreateHiddenWindow(&view);
        view.SetManagerCommandTarget(CStandard3DView::ManagerSlot::Surface, m.surface);
    }

    void I17_BackgroundThread(CStandard3DView& view, ViewManagers& m) override
    {
        m.background = view.Own(std::make_unique<CBackgroundProcessManager>());
        m.background->Start();
    }
};

}  // namespace

std::shared_ptr<ViewAssembly> MakeStandardViewAssembly() { return std::make_shared<StandardViewAssembly>(); }

}  // namespace dravvel
