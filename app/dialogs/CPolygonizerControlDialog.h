// Settings of the surface manager's polygonizer: the algorithm, the lattice (a cell count
// while "Control Grid Resolution" is ticked), the edge bisections, the iso value and automatic
// refinement. Modeless; the owner fills the members before each showing and reads them back
// in its Apply.
#pragma once
#include "dialogs/CControlDialog.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

class CPolygonizerControlDialogListener {
public:
    virtual ~CPolygonizerControlDialogListener() = default;
    virtual void Apply() = 0;
};

class CPolygonizerControlDialog : public CControlDialog {
public:
    static constexpr int IDD = 143;  // the dialog's template
    // Control ids of the template.
    enum : int {
        IDC_MARCHING_CUBES = 1101,
        IDC_EXTENDED_MARCHING_CUBES = 1102,
        IDC_MARCHING_TRIANGLES = 1103,
        IDC_BOUNDED_MARCHING_CUBES = 1104,
        IDC_CONTROL_GRID_RESOLUTION = 1105,
        IDC_MC_CELLS = 1106,
        IDC_MC_EDGE_BISECTIONS = 1107,
        IDC_ISO_VALUE = 1108,
        IDC_ALWAYS_QUICK_REFINE = 1109,
        IDC_APPLY = 1110,
    };

    CPolygonizerControlDialog(QWidget* owner, CPolygonizerControlDialogListener* listener);

    // Also enables "MC Cells:" exactly while "Control Grid Resolution" is ticked.
    bool UpdateData(bool saveAndValidate) override;

    CPolygonizerControlDialogListener* m_listener;
    int m_algorithm = 0;               // marching cubes, extended, marching triangles, bounded
    bool m_controlGridResolution = false;
    unsigned int m_cellCount = 1;      // 1 to 1000, checked only while the grid resolution is controlled
    unsigned int m_edgeBisections = 8; // 1 to 100
    float m_isoValue = 0.5f;           // -100 to 100
    bool m_alwaysQuickRefine = false;

private:
    QButtonGroup* m_algorithmGroup;
    QCheckBox* m_controlBox;
    QLineEdit* m_cellsEdit;
    QLineEdit* m_bisectionsEdit;
    QLineEdit* m_isoEdit;
    QCheckBox* m_quickRefineBox;
};
