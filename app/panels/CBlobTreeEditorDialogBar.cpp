/*
 * Shows the bound scene's BlobTree in a tree control and turns gestures on it into scene-manager
 * calls. Each item stores its scene object's address and id. ItemObject accepts the address only
 * while FindLiveObject(id) still returns that same object, so items left over from a changed scene
 * give null instead of a dangling pointer. BlobTreeEditorTree runs its own left-button drag and
 * hands the dragged and target items to DropItem, which calls MoveNode. Selection flows both ways:
 * OnCurrentItemChanged sets the scene's selection, ShowSelection moves the current item, and
 * m_showingSelection stops the second from triggering the first.
 */
#include "panels/CBlobTreeEditorDialogBar.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <type_traits>

#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "debuglog/DebugLog.h"
#include "platform/CommandIds.h"
#include "scene/CSceneManager.h"
#include "vrkblobtree/BlobTreeNodes.h"

namespace dravvel {

namespace {

// The single bar that Create makes and Get returns; the bar's destructor resets it to null.
CBlobTreeEditorDialogBar* g_bar = nullptr;
// Item data roles: the scene object's address as a quintptr, and its id, which ItemObject uses to
// check that the address is still live.
constexpr int kObjectRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;

// Null for a null object or one that is not a BlobTree node scene object.
vrkui_bt::BlobTreeNodeSceneObject* AsNode(vrkui::SceneObject* object)
{
    return dynamic_cast<vrkui_bt::BlobTreeNodeSceneObject*>(object);
}

struct MenuEntry {
    const char* text;
    unsigned id;
};
// "Add Primitive", in menu order; a null text is the separator.
constexpr MenuEntry kAddPrimitive[] = {
    {"Point", ID_SHAPES_POINT},
    {"Capped Linear Sweep", ID_SHAPES_CAPPED_LINEAR_SWEEP},
    {"Revolution", ID_SHAPES_REVOLUTION},
    {"Cylinder", ID_SHAPES_CYLINDER},
    {"Curve Sweep", ID_SHAPES_CUBIC_CURVE_SWEEP},
    {"Bezier Curve", ID_SHAPES_BEZIER_CURVE},
    {nullptr, 0},
    {"Sum Blend", ID_SHAPES_SUM_BLEND},
    {"Ricci Blend", ID_SHAPES_RICCI_BLEND},
    {"Min Max CSG Union", ID_SHAPES_MINMAX_UNION},
    {"Min Max CSG Intersection", ID_SHAPES_MINMAX_INTERSECTION},
    {"Min Max CSG Difference", ID_SHAPES_MINMAX_DIFFERENCE},
    {"Vestrel Union", ID_SHAPES_VESTREL_UNION},
    {"Barthe Sharp Union", ID_SHAPES_BARTHE_SHARP_UNION},
    {"Barthe Sharp Intersection", ID_SHAPES_BARTHE_SHARP_INTERSECTION},
    {"Variational Warp", ID_SHAPES_VARIATIONAL_WARP},
    {"Variational Displacement Map", ID_SHAPES_VARIATIONAL_DISPLACEMENT_MAP},
};

}  // namespace

// Qt's own dragging is off because the mouse handlers below run the drag. Right clicks reach
// contextMenuEvent.
BlobTreeEditorTree::BlobTreeEditorTree(CBlobTreeEditorDialogBar& bar, QWidget* parent) : QTreeWidget(parent), m_bar(bar)
{
    setObjectName("BlobTreeTree");
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

// The base class runs first so a click still selects. Only a left press can start a drag, and a
// press on empty space leaves m_pressed null, so no drag can begin from it.
void BlobTreeEditorTree::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    m_pressed = itemAt(event->position().toPoint());
    m_pressPosition = event->position().toPoint();
}

void BlobTreeEditorTree::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // A drag starts once the cursor's Manhattan distance from the press reaches the start-drag
    // distance. For example, a press at (10,10) and a move to (14,17) give 4+7=11. Grabbing the
    // mouse keeps move and release events coming to the viewport even outside it.
    if (!m_dragging && m_pressed && (event->buttons() & Qt::LeftButton) &&
        (at - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        m_dragItem = m_pressed;
        viewport()->grabMouse();
    }
    if (!m_dragging) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    // Hovering over the dragged item itself highlights nothing.
    QTreeWidgetItem* under = itemAt(at);
    SetDropTarget(under != m_dragItem ? under : nullptr);
}

void BlobTreeEditorTree::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = nullptr;
    // Releases that end no drag go to the base class. During a drag, a release of another button
    // also goes there, and the drag stays active.
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    // The grab and the highlight end before the drop, because DropItem may rebuild the tree and
    // delete the highlighted item.
    viewport()->releaseMouse();
    m_dragging = false;
    SetDropTarget(nullptr);
    DebugLog("Drag Ended!\n");
    // The dragged item is taken out of the member first, so no pointer to a deleted item remains
    // after the rebuild.
    QTreeWidgetItem* dragged = m_dragItem;
    m_dragItem = nullptr;
    // The move rebuilds the tree: no item is used after it.
    if (QTreeWidgetItem* target = itemAt(event->position().toPoint())) m_bar.DropItem(dragged, target);
}

void BlobTreeEditorTree::contextMenuEvent(QContextMenuEvent* event)
{
    // Right clicks on empty space show no menu.
    if (QTreeWidgetItem* item = itemAt(event->pos())) m_bar.ShowContextMenu(item, event->globalPos());
}

// Only one item is highlighted at a time. The old target gets its default background back, and the
// new one gets a lightened highlight colour. Setting the same item again does nothing.
void BlobTreeEditorTree::SetDropTarget(QTreeWidgetItem* item)
{
    if (item == m_dropTarget) return;
    if (m_dropTarget) m_dropTarget->setBackground(0, QBrush());
    m_dropTarget = item;
    if (m_dropTarget) m_dropTarget->setBackground(0, palette().brush(QPalette::Highlight).color().lighter(150));
}

// A second call returns the existing bar and ignores its dock. A null dock returns the current
// bar, which may be null. Any widget already in the dock is deleted before the bar takes its
// place.
CBlobTreeEditorDialogBar* CBlobTreeEditorDialogBar::Create(QDockWidget* dock)
{
    if (g_bar || !dock) return g_bar;
    delete dock->widget();
    g_bar = new CBlobTreeEditorDialogBar(dock);
    dock->setWidget(g_bar);
    return g_bar;
}

CBlobTreeEditorDialogBar* CBlobTreeEditorDialogBar::Get() { return g_bar; }

CBlobTreeEditorDialogBar::CBlobTreeEditorDialogBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("BlobTreeEditorDialogBar");
    setMinimumSize(220, 160);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(new QLabel("BlobTree Editor", this));
    m_tree = new BlobTreeEditorTree(*this, this);
    layout->addWidget(m_tree, 1);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnCurrentItemChanged(item); });
}

CBlobTreeEditorDialogBar::~CBlobTreeEditorDialogBar()
{
    if (g_bar == this) g_bar = nullptr;
}

// If the object was deleted, FindLiveObject(id) no longer returns the stored address, so the
// result is null.
vrkui::SceneObject* CBlobTreeEditorDialogBar::ItemObject(const QTreeWidgetItem* item)
{
    if (!item) return nullptr;
    auto* object = reinterpret_cast<vrkui::SceneObject*>(item->data(0, kObjectRole).value<quintptr>());
    const unsigned id = item->data(0, kIdRole).toUInt();
    return object && vrkui::SceneObject::FindLiveObject(id) == object ? object : nullptr;
}

// Walks every item and compares stored addresses only, without checking that the object is live;
// returns the first match.
QTreeWidgetItem* CBlobTreeEditorDialogBar::FindItem(const vrkui::SceneObject* object) const
{
    if (!object) return nullptr;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kObjectRole).value<quintptr>() == reinterpret_cast<quintptr>(object)) return *it;
    return nullptr;
}

void CBlobTreeEditorDialogBar::Rebuild()
{
    // Clearing changes the current item; the flag keeps that change from reaching the scene's
    // selection.
    m_showingSelection = true;
    m_tree->clear();
    m_showingSelection = false;
    CSceneManager* scene = GetBoundSceneManager();
    vrkui_bt::BlobTreeNodeSceneObject* root = scene ? scene->GetRootSceneObject() : nullptr;
    if (!root) return;
    // The root is already a node object, so unlike its children it needs no AsNode check.
    auto* top = new QTreeWidgetItem(m_tree);
    top->setText(0, QString::fromStdString(root->GetName()));
    top->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(root)));
    top->setData(0, kIdRole, root->GetID());
    AddChildren(top, root);
    m_tree->expandAll();
    ShowSelection(scene->GetSelection());
}

// Recursive, in the order of GetChildren. A child that is not a BlobTree node is skipped together
// with its whole subtree.
void CBlobTreeEditorDialogBar::AddChildren(QTreeWidgetItem* item, vrkui::SceneObject* object)
{
    for (vrkui::SceneObject* child : object->GetChildren()) {
        if (!AsNode(child)) continue;
        auto* childItem = new QTreeWidgetItem(item);
        childItem->setText(0, QString::fromStdString(child->GetName()));
        childItem->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(child)));
        childItem->setData(0, kIdRole, child->GetID());
        AddChildren(childItem, child);
    }
}

void CBlobTreeEditorDialogBar::ShowSelection(const Selection& selection)
{
    m_showingSelection = true;
    // Only the first selected object is shown. If the selection is empty or the object has no
    // item, the tree ends up with nothing selected.
    QTreeWidgetItem* first = selection.empty() ? nullptr : FindItem(selection.front());
    m_tree->setCurrentItem(first);
    if (!first) m_tree->clearSelection();
    m_showingSelection = false;
}

void CBlobTreeEditorDialogBar::OnCurrentItemChanged(QTreeWidgetItem* item)
{
    // Ignores changes made by ShowSelection or Rebuild, and items whose object is gone. Otherwise
    // the scene's selection becomes just this object.
    if (m_showingSelection) return;
    CSceneManager* scene = GetBoundSceneManager();
    vrkui::SceneObject* object = ItemObject(item);
    if (!scene || !object) return;
    scene->SetSelection({object});
}

void CBlobTreeEditorDialogBar::DropItem(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    CSceneManager* scene = GetBoundSceneManager();
    vrkui_bt::BlobTreeNodeSceneObject* child = AsNode(ItemObject(dragged));
    vrkui_bt::BlobTreeNodeSceneObject* parent = AsNode(ItemObject(target));
    // Both items must still name live node objects, and different ones. Whether the move is
    // allowed beyond that is up to MoveNode.
    if (!scene || !child || !parent || child == parent) return;
    scene->MoveNode(child, parent);
}

QMenu* CBlobTreeEditorDialogBar::MakeContextMenu(QTreeWidgetItem* item)
{
    CSceneManager* scene = GetBoundSceneManager();
    vrkui_bt::BlobTreeNodeSceneObject* node = AsNode(ItemObject(item));
    const bool composition = node && node->GetNode() && node->GetNode()->IsCompositionNode();
    auto* menu = new QMenu("PopupMenu1", this);
    // Each action captures the scene pointer and a command id, and sends that id to OnCommand when
    // triggered. A null scene makes every action do nothing. "Remove" is always enabled.
    auto run = [scene](unsigned id) {
        return [scene, id]() {
            if (scene) scene->OnCommand(id);
        };
    };
    QAction* remove = menu->addAction("Remove");
    connect(remove, &QAction::triggered, this, run(ID_SCENE_REMOVE));
    QMenu* add = menu->addMenu("Add Primitive");
    for (const MenuEntry& entry : kAddPrimitive) {
        if (!entry.text) {
            add->addSeparator();
            continue;
        }
        QAction* action = add->addAction(entry.text);
        action->setEnabled(composition);
        connect(action, &QAction::triggered, this, run(entry.id));
    }
    return menu;
}

void CBlobTreeEditorDialogBar::ShowContextMenu(QTreeWidgetItem* item, const QPoint& globalPosition)
{
    CSceneManager* scene = GetBoundSceneManager();
    vrkui::SceneObject* object = ItemObject(item);
    if (!scene || !object) return;
    // The item's object is selected first, so the commands act on it.
    scene->SetSelection({object});
    QMenu* menu = MakeContextMenu(FindItem(object));
    // The menu deletes itself once closed, since nothing else keeps it after popup.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

}  // namespace dravvel
