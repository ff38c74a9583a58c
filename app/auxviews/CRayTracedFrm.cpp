/*
 * Builds the ray-traced window by handing the auxiliary frame a new CRayTracedView and the shared
 * static menu, then keeps a typed pointer to that view.
 */
#include "auxviews/CRayTracedFrm.h"

#include "platform/CommandIds.h"

namespace dravvel {

const std::vector<MenuEntry>& CRayTracedFrm::Menu()
{
    using E = MenuEntry;
    // Built once on the first call and returned by reference, so every frame gets the same
    // entries.
    static const std::vector<MenuEntry> menu = {
        E{0, "&File", {E{ID_FIELDIMAGE_SAVE_IMAGE, "Save Image"}}},
        E{0, "&View", {E{ID_FIELDIMAGE_STRETCH_TO_FIT, "Stretch To Fit"}}},
    };
    return menu;
}

CRayTracedFrm::CRayTracedFrm(QWidget* parent) : AuxiliaryFrame(new CRayTracedView, Menu(), "RayTrace", parent)
{
    // The cast holds because the view given to the base constructor above is a CRayTracedView.
    m_rayView = static_cast<CRayTracedView*>(GetImageView());
    setObjectName("RayTracedFrm");
    resize(512, 512);
}

}  // namespace dravvel
