/*
 * Keeps the pairing a panel shows. Bind moves its change-listener registration from the old scene
 * manager to the new one, and DropView clears both pointers without touching the manager. Each
 * real change ends in OnBindingChanged so the derived panel redraws.
 */
#include "panels/ScenePanel.h"

#include "scene/CSceneManager.h"

namespace dravvel {

ScenePanel::~ScenePanel()
{
    if (m_scene) m_scene->RemoveChangeListener(this);
}

void ScenePanel::Bind(CStandard3DView* view, CSceneManager* scene)
{
    // Binding the same pair again, as repeated focus-ins do, neither registers twice nor redraws.
    if (scene == m_scene && view == m_view) return;
    if (m_scene) m_scene->RemoveChangeListener(this);
    m_scene = scene;
    m_view = view;
    if (m_scene) m_scene->AddChangeListener(this);
    OnBindingChanged();
}

void ScenePanel::DropView(CStandard3DView* view, const CSceneManager* scene)
{
    // A match on either pointer is enough, so a scene bound with a null view is still dropped.
    const bool showsView = view && m_view == view;
    const bool showsScene = scene && m_scene == scene;
    if (!showsView && !showsScene) return;
    // The manager is deleted with its view (possibly already): no call on it.
    m_scene = nullptr;
    m_view = nullptr;
    OnBindingChanged();
}

bool ScenePanel::IsBoundToCurrentView() const
{
    return m_scene && m_view && m_view == CStandard3DView::GetCurrentView();
}

}  // namespace dravvel
