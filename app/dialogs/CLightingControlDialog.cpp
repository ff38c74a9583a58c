/*
 * Builds the lighting panel from three radio groups, an axes check box and four buttons.
 * UpdateData moves the radio choices and the check box to and from the public members. The colour
 * and ambient buttons change their members directly through a modal chooser, outside UpdateData;
 * the Apply button only notifies the listener.
 */
#include "dialogs/CLightingControlDialog.h"

#include "dialogs/CSetFloatValueDialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QVBoxLayout>

CLightingControlDialog::CLightingControlDialog(QWidget* owner, CLightingControlDialogListener* listener)
    : CControlDialog(owner, QString(), 142, 246), m_listener(listener)
{
    // The list order sets the index: index 1 is "Diffuse + Specular" with id 1022, and index 2 is
    // id 1021.
    m_lightingGroup = AddRadioGroup({1020, 1022, 1021}, {"Diffuse Only", "Diffuse + Specular", "Diffuse Warm To Cool"});
    m_shadingGroup = AddRadioGroup({1053, 1054}, {"Smooth Shading", "Flat Shading"});
    m_coloringGroup = AddRadioGroup({1039, 1042, 1040, 1041},
                                    {"Constant Color", "Selection Color", "Vertex Error", "Approximation Error"});
    m_axes = AddCheckBox(1023, QStringLiteral("Show Coordinate Axes"));
    QAbstractButton* background = AddButton(1050, QStringLiteral("Set BG Color"));
    QAbstractButton* mesh = AddButton(1051, QStringLiteral("Set Mesh Color"));
    QAbstractButton* ambient = AddButton(1052, QStringLiteral("Set Ambient Light"));
    QAbstractButton* apply = AddButton(1019, QStringLiteral("Apply"));

    // Moves a group's radio buttons into a framed box; the buttons stay in their group, so only
    // one of them can be checked, as before.
    auto groupBox = [this](const QString& title, QButtonGroup* group) {
        auto* box = new QGroupBox(title, this);
        auto* inner = new QVBoxLayout(box);
        for (QAbstractButton* b : group->buttons()) inner->addWidget(b);
        return box;
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox(QStringLiteral("Lighting Mode"), m_lightingGroup));
    layout->addWidget(groupBox(QString(), m_shadingGroup));
    layout->addWidget(groupBox(QStringLiteral("Mesh Coloring Mode"), m_coloringGroup));
    layout->addWidget(m_axes);
    layout->addWidget(background);
    layout->addWidget(mesh);
    layout->addWidget(ambient);
    layout->addStretch();
    layout->addWidget(apply);

    connect(background, &QAbstractButton::clicked, this, [this] { ChooseColour(m_backgroundColor); });
    connect(mesh, &QAbstractButton::clicked, this, [this] { ChooseColour(m_meshColor); });
    connect(ambient, &QAbstractButton::clicked, this, [this] { ChooseAmbient(); });
    connect(apply, &QAbstractButton::clicked, this, [this] {
        // With no listener, the Apply button does nothing.
        if (m_listener) m_listener->Apply();
    });
}

unsigned int CLightingControlDialog::MakeColour(int red, int green, int blue)
{
    // Each part is masked to its low 8 bits: MakeColour(255, 128, 0) gives 0x0080FF, and a part of
    // 256 would wrap to 0.
    return unsigned(red & 0xFF) | (unsigned(green & 0xFF) << 8) | (unsigned(blue & 0xFF) << 16);
}

bool CLightingControlDialog::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate) {
        m_lightingIndex = GetRadioIndex(m_lightingGroup);
        m_shadingIndex = GetRadioIndex(m_shadingGroup);
        m_coloringIndex = GetRadioIndex(m_coloringGroup);
        m_showCoordinateAxes = m_axes->isChecked();
        // Radio buttons and a check box cannot hold a bad value, so saving always succeeds.
        return true;
    }
    m_transferring = true;
    SetRadioIndex(m_lightingGroup, m_lightingIndex);
    SetRadioIndex(m_shadingGroup, m_shadingIndex);
    SetRadioIndex(m_coloringGroup, m_coloringIndex);
    m_axes->setChecked(m_showCoordinateAxes);
    m_transferring = false;
    return true;
}

void CLightingControlDialog::ChooseColour(unsigned int& colour)
{
    // Qt's own dialog, so it behaves the same on every desktop and can be driven in tests.
    QColorDialog chooser(QColor(Red(colour), Green(colour), Blue(colour)), this);
    chooser.setOption(QColorDialog::DontUseNativeDialog);
    // Cancel leaves the colour as it was; so does an invalid selection, below.
    if (chooser.exec() != QDialog::Accepted) return;
    const QColor chosen = chooser.selectedColor();
    if (chosen.isValid()) colour = MakeColour(chosen.red(), chosen.green(), chosen.blue());
}

void CLightingControlDialog::ChooseAmbient()
{
    CSetFloatValueDialog dialog(0.0f, 1.0f, m_ambientLevel, "Ambient Light", false, this);
    // The level changes only when the value dialog is accepted.
    if (dialog.exec() == QDialog::Accepted) m_ambientLevel = dialog.GetFloatResult();
}
