// Lighting options of the rendering manager: lighting and shading model, mesh colouring,
// coordinate axes, background and mesh colours and the ambient level.
#pragma once
#include "dialogs/CControlDialog.h"

class QButtonGroup;
class QCheckBox;

class CLightingControlDialogListener {
public:
    virtual ~CLightingControlDialogListener() = default;
    virtual void Apply() = 0;
};

class CLightingControlDialog : public CControlDialog {
public:
    CLightingControlDialog(QWidget* owner, CLightingControlDialogListener* listener);

    bool UpdateData(bool saveAndValidate) override;

    // Colours are 8-bit red, green, blue with red in the low byte.
    static unsigned int MakeColour(int red, int green, int blue);
    static int Red(unsigned int colour) { return int(colour & 0xFF); }
    static int Green(unsigned int colour) { return int((colour >> 8) & 0xFF); }
    static int Blue(unsigned int colour) { return int((colour >> 16) & 0xFF); }

    CLightingControlDialogListener* m_listener;
    int m_lightingIndex = 0;   // "Diffuse Only", "Diffuse + Specular", "Diffuse Warm To Cool"
    int m_shadingIndex = 0;    // smooth, flat
    int m_coloringIndex = 0;   // constant, selection, vertex error, approximation error
    bool m_showCoordinateAxes = false;
    unsigned int m_backgroundColor = 0;
    unsigned int m_meshColor = 0;
    float m_ambientLevel = 0.0f;

private:
    void ChooseColour(unsigned int& colour);
    void ChooseAmbient();

    QButtonGroup* m_lightingGroup;
    QButtonGroup* m_shadingGroup;
    QButtonGroup* m_coloringGroup;
    QCheckBox* m_axes;
};
