// Joins a 3D view to the main window's side panels: the panels are made on first use in the
// main frame's docks, show the scene of the view that became current last, and let go of a
// view's scene when the view dies.
#pragma once

class CStandard3DView;

namespace dravvel {

class CSceneManager;

// Binds the panels to this view's scene now and whenever the view takes the focus. Without a
// main frame (a view outside the program's window) nothing happens.
void AttachViewToPanels(CStandard3DView& view, CSceneManager& scene);

}  // namespace dravvel
