/*
 * Builds the polygonizer panel: an algorithm radio group, a grid-resolution switch that enables
 * the cell-count edit, edits for edge bisections and the iso value, a quick-refine switch, and an
 * Apply button that only notifies the listener. UpdateData moves the members to and from these
 * controls, validating every edit before any member changes.
 */
#include "dialogs/CPolygonizerControlDialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

CPolygonizerControlDialog::CPolygonizerControlDialog(QWidget* owner, CPolygonizerControlDialogListener* listener)
    : CControlDialog(owner, QStringLiteral("Polygonizer Control"), 160, 200), m_listener(listener)
{
    m_algorithmGroup = AddRadioGroup(
        {IDC_MARCHING_CUBES, IDC_EXTENDED_MARCHING_CUBES, IDC_MARCHING_TRIANGLES, IDC_BOUNDED_MARCHING_CUBES},
        {"Marching Cubes", "Extended Marching Cubes", "Marching Triangles", "Bounded Marching Cubes"});
    m_controlBox = AddCheckBox(IDC_CONTROL_GRID_RESOLUTION, QStringLiteral("Control Grid Resolution"));
    m_cellsEdit = AddEdit(IDC_MC_CELLS);
    m_bisectionsEdit = AddEdit(IDC_MC_EDGE_BISECTIONS);
    m_isoEdit = AddEdit(IDC_ISO_VALUE);
    m_quickRefineBox = AddCheckBox(IDC_ALWAYS_QUICK_REFINE, QStringLiteral("Always Quick Refine"));
    QAbstractButton* apply = AddButton(IDC_APPLY, QStringLiteral("Apply"));

    auto* algorithms = new QGroupBox(QStringLiteral("Algorithm"), this);
    auto* algorithmLayout = new QVBoxLayout(algorithms);
    for (QAbstractButton* radio : m_algorithmGroup->buttons()) algorithmLayout->addWidget(radio);
    auto* values = new QFormLayout;
    values->addRow(m_controlBox);
    values->addRow(QStringLiteral("MC Cells:"), m_cellsEdit);
    values->addRow(QStringLiteral("MC Edge Bisections:"), m_bisectionsEdit);
    values->addRow(QStringLiteral("IsoValue:"), m_isoEdit);
    values->addRow(m_quickRefineBox);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(algorithms);
    layout->addLayout(values);
    layout->addStretch();
    layout->addWidget(apply);

    // The cell-count edit can be used only while the grid-resolution box is checked.
    connect(m_controlBox, &QCheckBox::toggled, m_cellsEdit, &QWidget::setEnabled);
    connect(apply, &QAbstractButton::clicked, this, [this] {
        if (m_listener) m_listener->Apply();
    });
}

bool CPolygonizerControlDialog::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        m_transferring = true;
        SetRadioIndex(m_algorithmGroup, m_algorithm);
        m_controlBox->setChecked(m_controlGridResolution);
        // Set directly as well, since setChecked emits toggled only when the state changes;
        // otherwise the edit's enabled state could stay out of step with the member.
        m_cellsEdit->setEnabled(m_controlGridResolution);
        SetEditInt(m_cellsEdit, int(m_cellCount));
        SetEditInt(m_bisectionsEdit, int(m_edgeBisections));
        SetEditFloat(m_isoEdit, m_isoValue);
        m_quickRefineBox->setChecked(m_alwaysQuickRefine);
        m_transferring = false;
        return true;
    }
    // Everything is read first, so a refused edit leaves every member as it was.
    const bool control = m_controlBox->isChecked();
    // cells starts at the current count, so with the box unchecked the edit is not read, and the
    // count stays the same even if its text is invalid.
    int cells = int(m_cellCount), bisections = 0;
    float iso = 0.0f;
    // Bisections must be 1 to 100, so 0 is refused; the iso value must lie between -100 and 100.
    if ((control && !ReadEditInt(m_cellsEdit, cells, 1, 1000)) || !ReadEditInt(m_bisectionsEdit, bisections, 1, 100) ||
        !ReadEditFloat(m_isoEdit, iso, -100.0f, 100.0f))
        return false;
    const int algorithm = GetRadioIndex(m_algorithmGroup);
    // With no radio button checked the index is -1, and the stored algorithm is kept.
    if (algorithm >= 0) m_algorithm = algorithm;
    m_controlGridResolution = control;
    m_cellCount = unsigned(cells);
    m_edgeBisections = unsigned(bisections);
    m_isoValue = iso;
    m_alwaysQuickRefine = m_quickRefineBox->isChecked();
    return true;
}
