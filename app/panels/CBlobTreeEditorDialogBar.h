// The BlobTree editor bar: the scene's BlobTree as a tree of scene-object names, rebuilt when
// the tree's structure changes. Clicking an item selects its object (and the scene's selection
// shows in the tree); dragging an item onto another moves its node there; the right button
// opens "Remove" and "Add Primitive", the latter only for compositions.
#pragma once
#include <QTreeWidget>
#include <QWidget>

#include "panels/ScenePanel.h"

class QDockWidget;
class QMenu;

namespace vrkui {
class SceneObject;
}

namespace dravvel {

class CBlobTreeEditorDialogBar;

// The tree control: drag and drop by its own press, move and release handling, the item under
// the cursor highlighted as the drop target.
class BlobTreeEditorTree : public QTreeWidget {
public:
    explicit BlobTreeEditorTree(CBlobTreeEditorDialogBar& bar, QWidget* parent);
    bool IsDragging() const { return m_dragging; }
    QTreeWidgetItem* GetDropTarget() const { return m_dropTarget; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void SetDropTarget(QTreeWidgetItem* item);

    CBlobTreeEditorDialogBar& m_bar;
    QTreeWidgetItem* m_pressed = nullptr;
    QPoint m_pressPosition;
    bool m_dragging = false;
    QTreeWidgetItem* m_dragItem = nullptr;
    QTreeWidgetItem* m_dropTarget = nullptr;
};

class CBlobTreeEditorDialogBar : public QWidget, public ScenePanel {
    Q_OBJECT
public:
    // The one bar, made in the dock on first use; Get is null until then.
    static CBlobTreeEditorDialogBar* Create(QDockWidget* dock);
    static CBlobTreeEditorDialogBar* Get();
    ~CBlobTreeEditorDialogBar() override;

    QTreeWidget* GetTree() const { return m_tree; }
    // The item's scene object while it lives, else null.
    static vrkui::SceneObject* ItemObject(const QTreeWidgetItem* item);
    QTreeWidgetItem* FindItem(const vrkui::SceneObject* object) const;

    // Empties the tree and fills it from the bound scene's BlobTree, root first, children in
    // scene order, everything expanded.
    void Rebuild();
    // Moves the dragged item's node under the target item's node through the scene manager.
    void DropItem(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // The right-button menu of an item: "Remove" and the "Add Primitive" submenu, greyed
    // unless the item's node is a composition. The caller owns the menu.
    QMenu* MakeContextMenu(QTreeWidgetItem* item);
    void ShowContextMenu(QTreeWidgetItem* item, const QPoint& globalPosition);

    void OnSelectionChanged(const Selection& selection) override { ShowSelection(selection); }
    void OnSelectionPicked(const Selection& selection) override { ShowSelection(selection); }
    void OnTreeStructureChanged() override { Rebuild(); }

protected:
    void OnBindingChanged() override { Rebuild(); }

private:
    explicit CBlobTreeEditorDialogBar(QWidget* parent);
    void AddChildren(QTreeWidgetItem* item, vrkui::SceneObject* object);
    void ShowSelection(const Selection& selection);
    void OnCurrentItemChanged(QTreeWidgetItem* item);

    BlobTreeEditorTree* m_tree = nullptr;
    // Set while the tree follows the scene's selection, so it is not sent back.
    bool m_showingSelection = false;
};

}  // namespace dravvel
