// The parameters bar: a two-column list of the one selected object's parameters, "Name" on
// the left and "Value" on the right, where one click on a value edits it in place. An edit
// goes to the parameter's SetValueFromString only when the bar's view is the current 3D view.
#pragma once
#include <QWidget>
#include <string>

#include "panels/ScenePanel.h"

class QDockWidget;
class QLabel;
class QTableWidget;
class QTableWidgetItem;

namespace vrkui {
class IParameter;
class SceneObject;
}  // namespace vrkui

namespace dravvel {

class CParametersDialogBar : public QWidget, public ScenePanel {
    Q_OBJECT
public:
    // The one bar, made in the dock on first use; Get is null until then.
    static CParametersDialogBar* Create(QDockWidget* dock);
    static CParametersDialogBar* Get();
    ~CParametersDialogBar() override;

    // Column 0 "Value", column 1 "Name", shown in the order Name, Value.
    QTableWidget* GetList() const { return m_list; }
    // The object whose parameters are listed, or null.
    vrkui::SceneObject* GetShownObject() const;

    void OnSelectionChanged(const Selection& selection) override { Fill(selection); }
    void OnSelectionPicked(const Selection& selection) override { Fill(selection); }
    void OnSelectionModified(const Selection& selection) override;

protected:
    void OnBindingChanged() override;

private:
    explicit CParametersDialogBar(QWidget* parent);
    void Fill(const Selection& selection);
    void Clear();
    // The row's parameter, null when its object is gone.
    vrkui::IParameter* RowParameter(int row) const;
    void WriteRow(int row);
    void OnValueEdited(QTableWidgetItem* item);

    QTableWidget* m_list = nullptr;
    QLabel* m_text = nullptr;
    // The listed object and its id: the pointer is used only while the id finds it alive.
    vrkui::SceneObject* m_object = nullptr;
    unsigned m_objectId = 0;
    bool m_writing = false;
};

}  // namespace dravvel
