/*
 * Creates, shows and queries the two auxiliary frames of one view, identified by the kind numbers
 * 0 (field image) and 2 (ray traced). The constructor registers MakeAuxiliaryFrame with the
 * application, then asks the application for each frame. The frames are held by QPointer, so the
 * getters return null once a frame is deleted elsewhere.
 */
#include "auxviews/AuxiliaryWindows.h"

#include "auxviews/CFieldImageFrm.h"
#include "auxviews/CRayTracedFrm.h"
#include "shell/CDravvelApp.h"

namespace dravvel {

QMdiSubWindow* MakeAuxiliaryFrame(int kind)
{
    switch (kind) {
    case 0: return new CFieldImageFrm;
    case 2: return new CRayTracedFrm;
    default: return nullptr;
    }
}

namespace {

template <class Frame>
Frame* CreateFrame(int kind)
{
    CDravvelApp* app = CDravvelApp::GetApp();
    QMdiSubWindow* window = app ? app->CreateAuxiliaryWindow(kind) : nullptr;
    // Made directly when there is no application or it returns null. The static_cast relies on the
    // kind matching Frame: 0 with CFieldImageFrm, 2 with CRayTracedFrm.
    if (!window) window = MakeAuxiliaryFrame(kind);
    window->hide();
    return static_cast<Frame*>(window);
}

}  // namespace

AuxiliaryWindows::AuxiliaryWindows()
{
    if (CDravvelApp* app = CDravvelApp::GetApp()) app->SetAuxiliaryWindowMaker(&MakeAuxiliaryFrame);
    m_fieldImage = CreateFrame<CFieldImageFrm>(0);
    m_rayTraced = CreateFrame<CRayTracedFrm>(2);
}

AuxiliaryWindows::~AuxiliaryWindows()
{
    // A QPointer to a deleted frame yields null, and deleting null does nothing.
    delete m_fieldImage.data();
    delete m_rayTraced.data();
}

CFieldImageView* AuxiliaryWindows::GetFieldImageView() const { return m_fieldImage ? m_fieldImage->GetView() : nullptr; }

CRayTracedView* AuxiliaryWindows::GetRayTracedView() const { return m_rayTraced ? m_rayTraced->GetView() : nullptr; }

void AuxiliaryWindows::Show(int kind)
{
    AuxiliaryFrame* frame = nullptr;
    if (kind == 0) frame = m_fieldImage;
    else if (kind == 2) frame = m_rayTraced;
    if (frame) frame->ShowAndActivate();
}

bool AuxiliaryWindows::IsVisible(int kind) const
{
    if (kind == 0) return m_fieldImage && m_fieldImage->isVisible();
    if (kind == 2) return m_rayTraced && m_rayTraced->isVisible();
    return false;
}

}  // namespace dravvel
