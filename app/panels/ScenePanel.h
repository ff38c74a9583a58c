// What the two side panels share: each shows the scene of one view at a time, listening to
// that view's scene manager. A panel binds to the view that becomes current and forgets a
// view when it dies, so it never keeps an object of a closed view's scene.
#pragma once
#include "sceneobjects/IChangeListener.h"
#include "shell/CStandard3DView.h"

namespace dravvel {

class CSceneManager;

class ScenePanel : public IChangeListener {
public:
    ScenePanel() = default;
    ~ScenePanel() override;
    ScenePanel(const ScenePanel&) = delete;
    ScenePanel& operator=(const ScenePanel&) = delete;

    // Listens to `scene` (of `view`, which may be null: a scene shown without a main view)
    // instead of the scene it showed; null, null empties the panel.
    void Bind(CStandard3DView* view, CSceneManager* scene);
    // The view is dying and `scene`, its scene manager, goes with it: a panel showing either
    // (also a scene bound without its view) lets go of both without calling the manager.
    void DropView(CStandard3DView* view, const CSceneManager* scene);

    CSceneManager* GetBoundSceneManager() const { return m_scene; }
    CStandard3DView* GetBoundView() const { return m_view; }
    // Whether the bound view is the current 3D view (the main view of edits).
    bool IsBoundToCurrentView() const;

protected:
    // The panel now shows the bound scene (or nothing when unbound).
    virtual void OnBindingChanged() = 0;

private:
    CSceneManager* m_scene = nullptr;
    // Compared only, never used after DropView.
    CStandard3DView* m_view = nullptr;
};

}  // namespace dravvel
