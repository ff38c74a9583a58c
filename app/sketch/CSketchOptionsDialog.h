// "Sketch Options": a modeless tool window beside the view while sketching is on. Its list
// names the sketch actions (a double click runs one through the listener); the first slider
// shows the parameter of the last stroke, the second is not used.
#pragma once
#include "dialogs/CControlDialog.h"

#include <QString>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QSlider;

namespace dravvel {

class SketchOptionsDialogListener {
public:
    virtual ~SketchOptionsDialogListener() = default;
    // Runs the sketch action with that index.
    virtual void OnSketchAction(int action) = 0;
};

class CSketchOptionsDialog : public CControlDialog {
public:
    enum ControlId { LIST = 1025, SLIDER1 = 1062, LABEL1 = 1063, SLIDER2 = 1064, LABEL2 = 1065 };

    // The listener is not owned and must outlive the dialog.
    CSketchOptionsDialog(SketchOptionsDialogListener* listener, QWidget* owner = nullptr);

    // The label goes above the first slider, which is enabled unless the label is
    // "No Option"; its position is (current - minimum) / (maximum - minimum) of its 0..1000
    // range, clamped, and 0 when maximum <= minimum or a value is not finite.
    void SetParameter(float minimum, float maximum, float current, const QString& label);
    float GetMinimum() const { return m_minimum; }
    float GetMaximum() const { return m_maximum; }
    float GetCurrent() const { return m_current; }

    // The action index of a list entry's text, or -1.
    static int ActionForText(const QString& text);

    bool UpdateData(bool saveAndValidate) override { return true; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnDoubleClick(QListWidgetItem* item);

    SketchOptionsDialogListener* m_listener;
    QListWidget* m_list;
    QSlider* m_slider1;
    QSlider* m_slider2;
    QLabel* m_label1;
    QLabel* m_label2;
    float m_minimum = 0.0f;
    float m_maximum = 1.0f;
    float m_current = 0.5f;
};

}  // namespace dravvel
