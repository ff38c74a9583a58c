/*
 * Builds the modeless sketch options window and relays double clicks on its action list to the
 * listener as action indices. The list rows are added in kActionTexts order, and a clicked row's
 * text is mapped back through ActionForText, so a row's position and its action index stay equal.
 * The first slider is set from outside through SetParameter, which keeps the raw minimum, maximum
 * and current values for the getters. Every control is registered with the base dialog under its
 * ControlId.
 */
#include "sketch/CSketchOptionsDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dravvel {

namespace {

// The list entries, in action order; a double click runs the action of the entry's text.
const char* const kActionTexts[] = {
    "Linear Sweep", "Blobby Thing", "Bezier Sweep", "Revolution", "Blend Sweep To Surface",
    "Blend Revolution To Surface", "Cut From Surface", "Points Line", "Surface Points Line",
};

QSlider* MakeSlider(QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    // Fixed slider resolution of 1001 steps; SetParameter maps the parameter range onto it.
    slider->setRange(0, 1000);
    return slider;
}

}  // namespace

CSketchOptionsDialog::CSketchOptionsDialog(SketchOptionsDialogListener* listener, QWidget* owner)
    : CControlDialog(owner, "Sketch Options", 136, 162), m_listener(listener)
{
    setWindowFlag(Qt::Tool, true);
    m_list = new QListWidget(this);
    for (const char* text : kActionTexts) m_list->addItem(QString::fromUtf8(text));
    m_label1 = new QLabel("No Option", this);
    m_slider1 = MakeSlider(this);
    m_label2 = new QLabel("No Option", this);
    m_slider2 = MakeSlider(this);
    RegisterControl(LIST, m_list);
    RegisterControl(LABEL1, m_label1);
    RegisterControl(SLIDER1, m_slider1);
    RegisterControl(LABEL2, m_label2);
    RegisterControl(SLIDER2, m_slider2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_label1);
    layout->addWidget(m_slider1);
    layout->addWidget(m_label2);
    layout->addWidget(m_slider2);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { OnDoubleClick(item); });
}

int CSketchOptionsDialog::ActionForText(const QString& text)
{
    // Compares against the raw table, so any edit to the displayed texts must keep their exact
    // spelling for the lookup to still succeed.
    for (int i = 0; i < int(std::size(kActionTexts)); ++i)
        if (text == QLatin1String(kActionTexts[i])) return i;
    return -1;
}

void CSketchOptionsDialog::OnDoubleClick(QListWidgetItem* item)
{
    const int action = item ? ActionForText(item->text()) : -1;
    if (action >= 0 && m_listener) m_listener->OnSketchAction(action);
}

void CSketchOptionsDialog::SetParameter(float minimum, float maximum, float current, const QString& label)
{
    m_label1->setText(label);
    m_minimum = minimum;
    m_maximum = maximum;
    m_current = current;
    m_slider1->setEnabled(label != "No Option");
    // The range is reset before setValue so the computed position always falls within 0..1000.
    m_slider1->setRange(0, 1000);
    int position = 0;
    // Worked example: minimum 0, maximum 2, current 0.5 gives fraction 0.25 and slider position
    // 250. Current 3 gives 1.5, which is clamped to 1000. When maximum equals minimum, the
    // division yields infinity or NaN, so the maximum > minimum test keeps the position at 0.
    const float fraction = (current - minimum) / (maximum - minimum);
    if (maximum > minimum && std::isfinite(fraction)) position = int(std::clamp(fraction * 1000.0f, 0.0f, 1000.0f));
    m_slider1->setValue(position);
}

// Shown on top of the program's windows (the base's window flags), where it was last left.
void CSketchOptionsDialog::showEvent(QShowEvent* event)
{
    CControlDialog::showEvent(event);
    raise();
}

}  // namespace dravvel
