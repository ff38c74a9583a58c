/*
 * Hands the view's tool manager to its scene manager and subscribes the scene manager to tool
 * actions; destruction reverses this and also removes every listener registered through
 * AddViewOwnedListener.
 */
#include "scene/SceneViewLink.h"

#include "scene/CSceneManager.h"
#include "tools/Tool3DManager.h"

namespace dravvel {

SceneViewLink::SceneViewLink(CSceneManager& scene, vrkui::Tool3DManager* tools, std::function<void()> redraw)
    : m_scene(scene), m_tools(tools), m_redraw(std::move(redraw))
{
    m_scene.SetToolManager(m_tools);
    if (m_tools) m_tools->AddToolActionListener(&m_scene);
}

SceneViewLink::~SceneViewLink()
{
    m_scene.RemoveChangeListener(this);
    for (IChangeListener* listener : m_viewOwned) m_scene.RemoveChangeListener(listener);
    if (m_tools) {
        m_tools->RemoveToolActionListener(&m_scene);
        m_tools->ClearTargets();
    }
    // Cleared only while the scene manager still holds this link's tool manager, so one set later
    // elsewhere stays.
    if (m_scene.GetToolManager() == m_tools) m_scene.SetToolManager(nullptr);
}

void SceneViewLink::AddViewOwnedListener(IChangeListener* listener)
{
    m_scene.AddChangeListener(listener);
    m_viewOwned.push_back(listener);
}

}  // namespace dravvel
