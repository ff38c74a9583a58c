#include "shell/CChildFrame.h"

#include <QCloseEvent>

#include "shell/CStandard3DView.h"
#include "shell/ToolbarIcons.h"

namespace {
bool g_quietCloses = false;
}  // namespace

void CChildFrame::SetClosingWithoutQuestion(bool quiet) { g_quietCloses = quiet; }

void CChildFrame::closeEvent(QCloseEvent* event)
{
    // The user closes through the window's controls, its menu or the window manager (a signal
    // or a spontaneous event); code closes by calling close() and is never asked.
    if (!g_quietCloses && (event->spontaneous() || sender()) && m_view && !m_view->AskToClose()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

CChildFrame::CChildFrame(CStandard3DView* view, QWidget* parent) : QMdiSubWindow(parent), m_view(view)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(dravvel::ApplicationIcon());
    setWidget(view);
    setWindowTitle("Dravvel");
}

CChildFrame::~CChildFrame() = default;
