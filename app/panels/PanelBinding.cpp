/*
 * Connects a 3D view and its scene manager to the parameters and BlobTree editor panels, which are
 * reached only through their static Get. AttachViewToPanels creates the panels in the main frame's
 * bars and binds them to the view at once. It then leaves a watcher that binds them again on each
 * focus-in, and asks both panels to drop the view when it is destroyed. Every step skips a panel
 * whose Get returns null.
 */
#include "panels/PanelBinding.h"

#include <QEvent>
#include <QObject>

#include "panels/CBlobTreeEditorDialogBar.h"
#include "panels/CParametersDialogBar.h"
#include "scene/CSceneManager.h"
#include "shell/CDravvelApp.h"
#include "shell/CMainFrame.h"
#include "shell/CStandard3DView.h"

namespace dravvel {

namespace {

// Each panel is called only when its Get returns one, so this is harmless before the panels exist.
void BindPanels(CStandard3DView* view, CSceneManager* scene)
{
    if (CParametersDialogBar* bar = CParametersDialogBar::Get()) bar->Bind(view, scene);
    if (CBlobTreeEditorDialogBar* bar = CBlobTreeEditorDialogBar::Get()) bar->Bind(view, scene);
}

// Lives as the view's child: rebinds the panels when the view takes the focus.
class ViewFocusWatcher : public QObject {
public:
    // Parenting to the view makes Qt delete the watcher with the view, so the references below
    // never outlive it.
    ViewFocusWatcher(CStandard3DView& view, CSceneManager& scene) : QObject(&view), m_view(view), m_scene(scene)
    {
        view.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_view && event->type() == QEvent::FocusIn) BindPanels(&m_view, &m_scene);
        // Returning false lets the focus event go on to the view unchanged.
        return false;
    }

private:
    CStandard3DView& m_view;
    CSceneManager& m_scene;
};

}  // namespace

void AttachViewToPanels(CStandard3DView& view, CSceneManager& scene)
{
    CDravvelApp* app = CDravvelApp::GetApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    if (!frame) return;
    CParametersDialogBar::Create(frame->GetParametersBar());
    CBlobTreeEditorDialogBar::Create(frame->GetBlobTreeEditorBar());
    BindPanels(&view, &scene);
    // Not owned here: the constructor parents it to the view.
    new ViewFocusWatcher(view, scene);
    // The pointers are only passed on for comparison: when destroyed fires the view is already
    // being torn down, so the lambda never dereferences them.
    CStandard3DView* dying = &view;
    const CSceneManager* dyingScene = &scene;
    QObject::connect(&view, &QObject::destroyed, [dying, dyingScene]() {
        if (CParametersDialogBar* bar = CParametersDialogBar::Get()) bar->DropView(dying, dyingScene);
        if (CBlobTreeEditorDialogBar* bar = CBlobTreeEditorDialogBar::Get()) bar->DropView(dying, dyingScene);
    });
}

}  // namespace dravvel
