/*
 * Builds the point-set renderer panel. One group holds six visibility check boxes, five size edits
 * and a freeze box; another holds two threshold edits; an Apply button only notifies the listener.
 * UpdateData(false) copies all fourteen members into the controls with m_transferring set, and
 * UpdateData(true) validates every edit before writing any member.
 */
#include "dialogs/CPointSetRendererControlDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CPointSetRendererControlDialog::CPointSetRendererControlDialog(QWidget* owner,
                                                               CPointSetRendererControlDialogListener* listener)
    : CControlDialog(owner, QStringLiteral("Point Set Configuration"), 128, 337), m_listener(listener)
{
    m_allPointsBox = AddCheckBox(1011, QStringLiteral("All Points"));
    m_lightCulledBox = AddCheckBox(1021, QStringLiteral("Light-Culled  Points"));
    m_silhouetteBox = AddCheckBox(1012, QStringLiteral("Silhouette Contours"));
    m_suggestiveBox = AddCheckBox(1013, QStringLiteral("Suggestive Contours"));
    m_meshZFillBox = AddCheckBox(1014, QStringLiteral("Mesh Z Fill"));
    m_discZFillBox = AddCheckBox(1059, QStringLiteral("Disc Z Fill"));
    m_stippleSizeEdit = AddEdit(1023);
    m_stippleDensityEdit = AddEdit(1024);
    m_contourWidthEdit = AddEdit(1025);
    m_discDensityEdit = AddEdit(1015);
    m_discSizeEdit = AddEdit(1022);
    m_freezeBox = AddCheckBox(1064, QStringLiteral("Freeze Silhouette"));
    m_lowEdit = AddEdit(1019);
    m_highEdit = AddEdit(1020);
    QAbstractButton* apply = AddButton(1008, QStringLiteral("Apply"));

    auto* visibility = new QGroupBox(QStringLiteral("Visibility Flags"), this);
    auto* visibilityLayout = new QVBoxLayout(visibility);
    // Each pointer is cast to QWidget so that the braced list has a single element type.
    for (QWidget* w : {static_cast<QWidget*>(m_allPointsBox), static_cast<QWidget*>(m_lightCulledBox),
                       static_cast<QWidget*>(m_silhouetteBox), static_cast<QWidget*>(m_suggestiveBox),
                       static_cast<QWidget*>(m_meshZFillBox), static_cast<QWidget*>(m_discZFillBox)})
        visibilityLayout->addWidget(w);
    auto* sizes = new QFormLayout;
    sizes->addRow(QStringLiteral("Stipple Size:"), m_stippleSizeEdit);
    sizes->addRow(QStringLiteral("Stipple Density:"), m_stippleDensityEdit);
    sizes->addRow(QStringLiteral("Contour Width:"), m_contourWidthEdit);
    sizes->addRow(QStringLiteral("Disc Density:"), m_discDensityEdit);
    sizes->addRow(QStringLiteral("Disc Size:"), m_discSizeEdit);
    visibilityLayout->addLayout(sizes);
    visibilityLayout->addWidget(m_freezeBox);

    auto* npr = new QGroupBox(QStringLiteral("NPR Stuff"), this);
    auto* nprLayout = new QFormLayout(npr);
    nprLayout->addRow(QStringLiteral("Low Thresh:"), m_lowEdit);
    nprLayout->addRow(QStringLiteral("High Thresh:"), m_highEdit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(visibility);
    layout->addWidget(npr);
    layout->addStretch();
    layout->addWidget(apply);

    connect(apply, &QAbstractButton::clicked, this, [this] {
        // With no listener the button does nothing; it does not call UpdateData itself.
        if (m_listener) m_listener->Apply();
    });
}

bool CPointSetRendererControlDialog::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        m_transferring = true;
        m_allPointsBox->setChecked(m_allPoints);
        m_lightCulledBox->setChecked(m_lightCulledPoints);
        m_silhouetteBox->setChecked(m_silhouetteContours);
        m_suggestiveBox->setChecked(m_suggestiveContours);
        m_meshZFillBox->setChecked(m_meshZFill);
        m_discZFillBox->setChecked(m_discZFill);
        m_freezeBox->setChecked(m_freezeSilhouette);
        SetEditFloat(m_stippleSizeEdit, m_stippleSize);
        // The stipple density is the only integer value; every other edit goes through
        // SetEditFloat.
        SetEditInt(m_stippleDensityEdit, m_stippleDensity);
        SetEditFloat(m_contourWidthEdit, m_contourWidth);
        SetEditFloat(m_discDensityEdit, m_discDensity);
        SetEditFloat(m_discSizeEdit, m_discSize);
        SetEditFloat(m_lowEdit, m_lowThreshold);
        SetEditFloat(m_highEdit, m_highThreshold);
        m_transferring = false;
        return true;
    }
    // Everything is read first, so a refused edit leaves every member as it was.
    float stippleSize, contourWidth, discDensity, discSize, low, high;
    int stippleDensity;
    // The reads stop at the first refused edit, so only one message appears. For example, a
    // stipple size of 20 is refused with "between 0.1 and 10", and no later edit is read.
    if (!ReadEditFloat(m_stippleSizeEdit, stippleSize, 0.1f, 10.0f) ||
        !ReadEditInt(m_stippleDensityEdit, stippleDensity, 1, 100) ||
        !ReadEditFloat(m_contourWidthEdit, contourWidth, 0.1f, 10.0f) ||
        !ReadEditFloat(m_discDensityEdit, discDensity, 0.000001f, 1.0f) ||
        !ReadEditFloat(m_discSizeEdit, discSize, 0.0001f, 100.0f) ||
        !ReadEditFloat(m_lowEdit, low, 1.0f, -1.0f) || !ReadEditFloat(m_highEdit, high, 1.0f, -1.0f))
        return false;
    // The check boxes cannot be invalid, so they are copied only after every edit has passed.
    m_allPoints = m_allPointsBox->isChecked();
    m_lightCulledPoints = m_lightCulledBox->isChecked();
    m_silhouetteContours = m_silhouetteBox->isChecked();
    m_suggestiveContours = m_suggestiveBox->isChecked();
    m_meshZFill = m_meshZFillBox->isChecked();
    m_discZFill = m_discZFillBox->isChecked();
    m_freezeSilhouette = m_freezeBox->isChecked();
    m_stippleSize = stippleSize;
    m_stippleDensity = stippleDensity;
    m_contourWidth = contourWidth;
    m_discDensity = discDensity;
    m_discSize = discSize;
    m_lowThreshold = low;
    m_highThreshold = high;
    return true;
}
