// The auxiliary windows of one 3D view: its field-image window and its ray-traced window,
// created hidden when the view is initialised and deleted with the view (so the field the
// field-image view remembers never outlives the scene it came from).
#pragma once
#include <QPointer>

#include "auxviews/CFieldImageFrm.h"
#include "auxviews/CRayTracedFrm.h"

namespace dravvel {

// The window of an auxiliary kind: 0 the field-image window, 2 the ray-traced window; null
// for any other kind.
QMdiSubWindow* MakeAuxiliaryFrame(int kind);

class AuxiliaryWindows {
public:
    // Asks the application for both windows, hidden; without an application's main frame
    // they are made here.
    AuxiliaryWindows();
    ~AuxiliaryWindows();
    AuxiliaryWindows(const AuxiliaryWindows&) = delete;
    AuxiliaryWindows& operator=(const AuxiliaryWindows&) = delete;

    // Null once a window is gone.
    CFieldImageFrm* GetFieldImageFrame() const { return m_fieldImage; }
    CRayTracedFrm* GetRayTracedFrame() const { return m_rayTraced; }
    CFieldImageView* GetFieldImageView() const;
    CRayTracedView* GetRayTracedView() const;

    // kind 0 or 2: shown, restored and activated; visible (for the Window menu's check mark).
    void Show(int kind);
    bool IsVisible(int kind) const;

private:
    QPointer<CFieldImageFrm> m_fieldImage;
    QPointer<CRayTracedFrm> m_rayTraced;
};

}  // namespace dravvel
