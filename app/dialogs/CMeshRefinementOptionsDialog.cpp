/*
 * Builds the modal "Refine Mesh" form: six integer edits, a subdivide check box, and OK and Cancel
 * buttons. OK accepts only after UpdateData(true) validates every count. The three parallel tables
 * (kEditIds, kLabels and the members array in UpdateData) share one order, RZN through N, so the
 * i-th edit, label and member belong together.
 */
#include "dialogs/CMeshRefinementOptionsDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const int kEditIds[6] = {CMeshRefinementOptionsDialog::IDC_RZN_STEPS, CMeshRefinementOptionsDialog::IDC_ZN_STEPS,
                         CMeshRefinementOptionsDialog::IDC_RN_STEPS,  CMeshRefinementOptionsDialog::IDC_R_STEPS,
                         CMeshRefinementOptionsDialog::IDC_Z_STEPS,   CMeshRefinementOptionsDialog::IDC_N_STEPS};
const char* const kLabels[6] = {"RZN Steps:", "ZN Steps:", "RN Steps:", "R Steps:", "Z Steps:", "N Steps:"};
}  // namespace

CMeshRefinementOptionsDialog::CMeshRefinementOptionsDialog(QWidget* owner)
    : CControlDialog(owner, QStringLiteral("Refine Mesh"), 150, 150)
{
    // A modal dialog of its own: it takes the focus and is not kept above other programs.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setModal(true);

    auto* form = new QFormLayout;
    for (int i = 0; i < 6; ++i) {
        m_edits[i] = AddEdit(kEditIds[i]);
        form->addRow(QString::fromUtf8(kLabels[i]), m_edits[i]);
    }
    m_subdivideBox = AddCheckBox(IDC_SUBDIVIDE_ONCE, QStringLiteral("Subdivide Once"));
    form->addRow(m_subdivideBox);
    QAbstractButton* ok = AddButton(IDOK, QStringLiteral("OK"));
    QAbstractButton* cancel = AddButton(IDCANCEL, QStringLiteral("Cancel"));
    // AddButton creates a QPushButton, so the cast holds; as the default button, OK is clicked by
    // Enter.
    static_cast<QPushButton*>(ok)->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(ok, &QAbstractButton::clicked, this, [this] {
        // A refused count keeps the dialog open, with the focus on the edit that was refused.
        if (UpdateData(true)) accept();
    });
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

bool CMeshRefinementOptionsDialog::UpdateData(bool saveAndValidate)
{
    unsigned int* members[6] = {&m_rznSteps, &m_znSteps, &m_rnSteps, &m_rSteps, &m_zSteps, &m_nSteps};
    if (!saveAndValidate) {
        m_transferring = true;
        for (int i = 0; i < 6; ++i) SetEditInt(m_edits[i], int(*members[i]));
        m_subdivideBox->setChecked(m_subdivideOnce);
        m_transferring = false;
        return true;
    }
    int read[6];
    // All six counts are read into a local array first, so the first refusal returns with every
    // member unchanged.
    for (int i = 0; i < 6; ++i)
        if (!ReadEditInt(m_edits[i], read[i], 0, int(kMaxSteps))) return false;
    for (int i = 0; i < 6; ++i) *members[i] = unsigned(read[i]);
    m_subdivideOnce = m_subdivideBox->isChecked();
    return true;
}

// Returns exec's result: QDialog::Accepted after a valid OK, Rejected after Cancel or closing the
// window.
int CMeshRefinementOptionsDialog::DoModal()
{
    UpdateData(false);
    return exec();
}
