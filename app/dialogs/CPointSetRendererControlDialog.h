// Options of the point-set (non-photorealistic) renderer: visibility switches, stipple and
// contour sizes, disc density and size, and the two NPR thresholds.
#pragma once
#include "dialogs/CControlDialog.h"

class QCheckBox;
class QLineEdit;

// Notified when the user presses Apply; the dialog calls it only when the pointer is not null.
class CPointSetRendererControlDialogListener {
public:
    virtual ~CPointSetRendererControlDialogListener() = default;
    virtual void Apply() = 0;
};

// The public members are the values the controls show: UpdateData(false) copies them into the
// controls, and UpdateData(true) copies them back out after validation.
class CPointSetRendererControlDialog : public CControlDialog {
public:
    CPointSetRendererControlDialog(QWidget* owner, CPointSetRendererControlDialogListener* listener);

    bool UpdateData(bool saveAndValidate) override;

    // May be null, in which case Apply is ignored.
    CPointSetRendererControlDialogListener* m_listener;
    // Each boolean member matches one check box and is copied only by UpdateData.
    bool m_allPoints = false;
    bool m_lightCulledPoints = false;
    bool m_silhouetteContours = false;
    bool m_suggestiveContours = false;
    bool m_meshZFill = false;
    bool m_discZFill = false;
    float m_stippleSize = 1.0f;       // 0.1 to 10
    int m_stippleDensity = 1;         // 1 to 100
    float m_contourWidth = 1.0f;      // 0.1 to 10
    float m_discDensity = 1.0f;       // 0.000001 to 1
    float m_discSize = 1.0f;          // 0.0001 to 100
    bool m_freezeSilhouette = false;
    float m_lowThreshold = 0.0f;      // any
    float m_highThreshold = 0.0f;     // any

private:
    QCheckBox* m_allPointsBox;
    QCheckBox* m_lightCulledBox;
    QCheckBox* m_silhouetteBox;
    QCheckBox* m_suggestiveBox;
    QCheckBox* m_meshZFillBox;
    QCheckBox* m_discZFillBox;
    QCheckBox* m_freezeBox;
    QLineEdit* m_stippleSizeEdit;
    QLineEdit* m_stippleDensityEdit;
    QLineEdit* m_contourWidthEdit;
    QLineEdit* m_discDensityEdit;
    QLineEdit* m_discSizeEdit;
    QLineEdit* m_lowEdit;
    QLineEdit* m_highEdit;
};
