// Ties a view to its scene manager for the view's lifetime: it is the view's change listener
// (every notification asks the view for a frame), and the listeners and tool manager that the
// view owns are taken off the scene manager when the view's managers go. The scene manager
// itself lives a little longer (its registry entry goes with the view's QObject).
#pragma once
#include <functional>
#include <vector>

#include "sceneobjects/IChangeListener.h"

namespace vrkui {
class Tool3DManager;
}

namespace dravvel {

class CSceneManager;

class SceneViewLink : public IChangeListener {
public:
    SceneViewLink(CSceneManager& scene, vrkui::Tool3DManager* tools, std::function<void()> redraw);
    ~SceneViewLink() override;
    SceneViewLink(const SceneViewLink&) = delete;
    SceneViewLink& operator=(const SceneViewLink&) = delete;

    // Registers a change listener that the view owns; it is removed again with this link.
    void AddViewOwnedListener(IChangeListener* listener);

    void OnSceneChanged() override { m_redraw(); }
    void OnSketchChanged() override { m_redraw(); }
    void OnSelectionChanged(const Selection&) override { m_redraw(); }
    void OnSelectionPicked(const Selection&) override { m_redraw(); }
    void OnSelectionModified(const Selection&) override { m_redraw(); }
    void OnTreeStructureChanged() override { m_redraw(); }
    void OnRedrawRequested() override { m_redraw(); }
    void OnCuttingPlaneSet(const Wml::Frame3f&) override { m_redraw(); }
    void OnCuttingPlaneCleared() override { m_redraw(); }

private:
    CSceneManager& m_scene;
    vrkui::Tool3DManager* m_tools;
    std::function<void()> m_redraw;
    std::vector<IChangeListener*> m_viewOwned;
};

}  // namespace dravvel
