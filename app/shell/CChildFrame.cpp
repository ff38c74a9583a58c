#include "shell/CChildFrame.h"

#include "shell/CStandard3DView.h"
#include "shell/ToolbarIcons.h"

CChildFrame::CChildFrame(CStandard3DView* view, QWidget* parent) : QMdiSubWindow(parent), m_view(view)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(dravvel::ApplicationIcon());
    setWidget(view);
    setWindowTitle("Dravvel");
}

CChildFrame::~CChildFrame() = default;
