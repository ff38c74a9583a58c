/*
 * Lists the parameters of the single selected object in a two-column table, with the value column
 * edited in place. Row i stands for parameter i. RowParameter finds that parameter again through
 * the object, and only while the object's id still finds it alive, so a deleted object's rows lead
 * nowhere. m_writing marks text set by the bar itself, so the itemChanged signals it causes are
 * not taken as user edits. A user edit goes to SetValueFromString, the scene is told the selection
 * was modified, and the row is rewritten from the parameter.
 */
#include "panels/CParametersDialogBar.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "scene/CSceneManager.h"
#include "sceneobjects/IParameter.h"
#include "sceneobjects/SceneObject.h"

namespace dravvel {

namespace {
// The single bar that Create makes and Get returns; the bar's destructor resets it to null.
CParametersDialogBar* g_bar = nullptr;
// Model columns: the value is column 0 and the name column 1. The header move below puts the name
// first on screen.
constexpr int kValueColumn = 0;
constexpr int kNameColumn = 1;
}  // namespace

CParametersDialogBar* CParametersDialogBar::Create(QDockWidget* dock)
{
    if (g_bar || !dock) return g_bar;
    delete dock->widget();
    g_bar = new CParametersDialogBar(dock);
    dock->setWidget(g_bar);
    return g_bar;
}

CParametersDialogBar* CParametersDialogBar::Get() { return g_bar; }

CParametersDialogBar::CParametersDialogBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("ParametersDialogBar");
    setMinimumSize(220, 160);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_list = new QTableWidget(0, 2, this);
    m_list->setObjectName("ParameterList");
    m_list->setHorizontalHeaderLabels({"Value", "Name"});
    m_list->horizontalHeader()->moveSection(kNameColumn, kValueColumn);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->verticalHeader()->hide();
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // One click on a value edits it; the name column is read only.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click on a value cell whose row still has a live parameter opens its editor. Other clicks
    // only select the row.
    connect(m_list, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == kValueColumn && RowParameter(row)) m_list->editItem(m_list->item(row, kValueColumn));
    });
    connect(m_list, &QTableWidget::itemChanged, this, &CParametersDialogBar::OnValueEdited);
    layout->addWidget(m_list, 1);
    m_text = new QLabel(this);
    m_text->setObjectName("ParametersText");
    layout->addWidget(m_text);
}

CParametersDialogBar::~CParametersDialogBar()
{
    if (g_bar == this) g_bar = nullptr;
}

vrkui::SceneObject* CParametersDialogBar::GetShownObject() const
{
    if (!m_object || vrkui::SceneObject::FindLiveObject(m_objectId) != m_object) return nullptr;
    return m_object;
}

void CParametersDialogBar::OnBindingChanged()
{
    Clear();
    if (CSceneManager* scene = GetBoundSceneManager()) Fill(scene->GetSelection());
}

void CParametersDialogBar::Clear()
{
    // Forgets the object as well, so GetShownObject and RowParameter return null until the next
    // Fill.
    m_writing = true;
    m_list->setRowCount(0);
    m_writing = false;
    m_object = nullptr;
    m_objectId = 0;
    m_text->clear();
}

void CParametersDialogBar::Fill(const Selection& selection)
{
    Clear();
    // Only exactly one non-null selected object is listed; an empty or multiple selection leaves
    // the table empty.
    if (selection.size() != 1 || !selection.front()) return;
    m_object = selection.front();
    m_objectId = m_object->GetID();
    m_text->setText(QString::fromStdString(m_object->GetName()));
    const vrkui::ParameterList& parameters = m_object->GetParameterList();
    // The rows are made with empty values under the flag, then WriteRow fills each one. Name items
    // lack ItemIsEditable, so only values can be edited.
    m_writing = true;
    m_list->setRowCount(int(parameters.Size()));
    for (std::size_t i = 0; i < parameters.Size(); ++i) {
        auto* name = new QTableWidgetItem(QString::fromStdString(parameters.Get(i)->GetName()));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_list->setItem(int(i), kNameColumn, name);
        auto* value = new QTableWidgetItem;
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        m_list->setItem(int(i), kValueColumn, value);
    }
    m_writing = false;
    for (int row = 0; row < m_list->rowCount(); ++row) WriteRow(row);
}

void CParametersDialogBar::OnSelectionModified(const Selection&)
{
    // Rereads every value, because the selected object's parameters may have changed; the row
    // count stays as Fill left it.
    for (int row = 0; row < m_list->rowCount(); ++row) WriteRow(row);
}

vrkui::IParameter* CParametersDialogBar::RowParameter(int row) const
{
    vrkui::SceneObject* object = GetShownObject();
    if (!object || row < 0) return nullptr;
    const vrkui::ParameterList& parameters = object->GetParameterList();
    return std::size_t(row) < parameters.Size() ? parameters.Get(std::size_t(row)) : nullptr;
}

void CParametersDialogBar::WriteRow(int row)
{
    // A missing parameter or cell leaves the row untouched. Refresh runs before the value is read
    // as text.
    vrkui::IParameter* parameter = RowParameter(row);
    QTableWidgetItem* item = m_list->item(row, kValueColumn);
    if (!parameter || !item) return;
    parameter->Refresh();
    std::string text;
    parameter->GetValueString(text);
    m_writing = true;
    item->setText(QString::fromStdString(text));
    m_writing = false;
}

void CParametersDialogBar::OnValueEdited(QTableWidgetItem* item)
{
    // Ignores the bar's own writes and the name column.
    if (m_writing || !item || item->column() != kValueColumn) return;
    const int row = item->row();
    vrkui::IParameter* parameter = RowParameter(row);
    if (!parameter) return;
    // Only the main view's scene takes edits; anything else changes nothing.
    if (!IsBoundToCurrentView()) {
        // Puts the parameter's current value back over the rejected text before telling the user.
        WriteRow(row);
        ShowMessageBox("ack! current view is not main view... ignored option change!");
        return;
    }
    CSceneManager* scene = GetBoundSceneManager();
    // A refused text leaves the parameter as it was; the rows show the values either way.
    parameter->SetValueFromString(item->text().toStdString());
    scene->SendSelectionModified();
    WriteRow(row);
}

}  // namespace dravvel
