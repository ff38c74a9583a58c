// The field-image window: its view as the single pane, under its own menu (the window's
// menu 132: saving, the display switches, image type, resolution and plane).
#pragma once
#include "auxviews/AuxiliaryFrame.h"
#include "auxviews/CFieldImageView.h"

namespace dravvel {

class CFieldImageFrm : public AuxiliaryFrame {
    Q_OBJECT
public:
    explicit CFieldImageFrm(QWidget* parent = nullptr);
    CFieldImageView* GetView() const { return m_fieldView; }

    // Menu 132 as data.
    static const std::vector<MenuEntry>& Menu132();

private:
    CFieldImageView* m_fieldView;
};

}  // namespace dravvel
