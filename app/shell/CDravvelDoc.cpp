/*
 * Keeps the list of widgets showing a document, with no nulls or duplicates, and emits
 * LastViewClosed when a removal empties it; closing goes through each view's parent frame, and the
 * Close command first lets every standard 3D view refuse.
 */
#include "shell/CDravvelDoc.h"

#include <QWidget>
#include <algorithm>

#include "platform/CommandIds.h"
#include "shell/CStandard3DView.h"

CDravvelDoc::CDravvelDoc(QObject* parent) : QObject(parent) {}

CDravvelDoc::~CDravvelDoc() = default;

void CDravvelDoc::AddView(QWidget* view)
{
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CDravvelDoc::RemoveView(QWidget* view)
{
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return;
    m_views.erase(it);
    if (m_views.empty()) emit LastViewClosed(this);
}

void CDravvelDoc::CloseAllViews()
{
    // Copied first, because closing a frame may destroy its view, whose RemoveView would erase
    // from m_views during the loop.
    const std::vector<QWidget*> views = m_views;
    for (QWidget* view : views) {
        QWidget* frame = view->parentWidget();
        if (frame) frame->close();
        else view->close();
    }
}

bool CDravvelDoc::OnUpdateCommandUI(unsigned id, dravvel::CommandUIState&) { return id == ID_FILE_CLOSE; }

bool CDravvelDoc::OnCommand(unsigned id)
{
    if (id != ID_FILE_CLOSE) return false;
    // The user's "Close": each view with unsaved changes asks first.
    for (QWidget* view : m_views)
        if (auto* standard = qobject_cast<CStandard3DView*>(view); standard && !standard->AskToClose()) return true;
    CloseAllViews();
    return true;
}
