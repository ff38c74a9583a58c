// The step counts of one mesh refinement ("Refine Mesh"), run modally: six flow counts, each
// 0 to 500 and 0 whenever the dialog opens, and whether to subdivide once first.
#pragma once
#include "dialogs/CControlDialog.h"

class QCheckBox;
class QLineEdit;

class CMeshRefinementOptionsDialog : public CControlDialog {
public:
    static constexpr int IDD = 144;  // the dialog's template
    enum : int {
        IDC_RZN_STEPS = 1121,
        IDC_ZN_STEPS = 1122,
        IDC_RN_STEPS = 1123,
        IDC_R_STEPS = 1124,
        IDC_Z_STEPS = 1125,
        IDC_N_STEPS = 1126,
        IDC_SUBDIVIDE_ONCE = 1127,
        IDOK = 1,
        IDCANCEL = 2,
    };
    static constexpr unsigned kMaxSteps = 500;

    explicit CMeshRefinementOptionsDialog(QWidget* owner);

    bool UpdateData(bool saveAndValidate) override;

    unsigned int m_rznSteps = 0;
    unsigned int m_znSteps = 0;
    unsigned int m_rnSteps = 0;
    unsigned int m_rSteps = 0;
    unsigned int m_zSteps = 0;
    unsigned int m_nSteps = 0;
    bool m_subdivideOnce = false;

    // Shows the members, runs modally; OK ends the dialog only when every count is valid.
    int DoModal();

private:
    QLineEdit* m_edits[6];
    QCheckBox* m_subdivideBox;
};
