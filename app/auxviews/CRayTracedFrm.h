// The ray-traced window: its view as the single pane, 512 by 512 when first shown, with a
// small menu for saving and stretching the image.
#pragma once
#include "auxviews/AuxiliaryFrame.h"
#include "auxviews/CRayTracedView.h"

namespace dravvel {

class CRayTracedFrm : public AuxiliaryFrame {
    Q_OBJECT
public:
    explicit CRayTracedFrm(QWidget* parent = nullptr);
    CRayTracedView* GetView() const { return m_rayView; }

    static const std::vector<MenuEntry>& Menu();

private:
    CRayTracedView* m_rayView;
};

}  // namespace dravvel
