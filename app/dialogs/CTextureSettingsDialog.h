// Settings of the texture manager: surface point generation, fast-marching options, debug
// display of surface points, mesh colouring, and the texture and patch actions.
#pragma once
#include "dialogs/CControlDialog.h"

class QCheckBox;
class QLineEdit;
class QSlider;

class CTextureSettingsDialogListener {
public:
    virtual ~CTextureSettingsDialogListener() = default;
    virtual void Apply() = 0;
    virtual void GenerateSurfacePoints() = 0;
    virtual void AssignTextureParameters() = 0;
    virtual void LoadTexture() = 0;
    virtual void MakeCheckerTexture() = 0;
    virtual void AddFurthestPoint() = 0;
    virtual void AddPatch() = 0;
};

class CTextureSettingsDialog : public CControlDialog {
public:
    enum { SLIDER_MINIMUM = 1, SLIDER_MAXIMUM = 1000 };

    CTextureSettingsDialog(QWidget* owner, CTextureSettingsDialogListener* listener);

    bool UpdateData(bool saveAndValidate) override;

    // "Max Distance Range" slider: radius r shows at trunc(1000 x r x 0.33333334) and a position
    // p reads back as (p - 1) x 3 / 999. Positions are kept within the slider (NaN shows at 1).
    static int PatchRadiusToPosition(float radius);
    static float PositionToPatchRadius(int position);
    // "Sin Modulation Factor" slider: positions 1 to 1000 stand for factors 0 to 50 in equal
    // steps of 50 / 999; a factor shows at the nearest position (clamped to the slider), so
    // position -> factor -> position gives the same position back and a factor comes back to
    // within half a step.
    static int SineFactorToPosition(float factor);
    static float PositionToSineFactor(int position);

    CTextureSettingsDialogListener* m_listener;
    float m_spacing = 1.0f;  // 0.0001 to 100000
    bool m_applyCheckerboard = false;
    bool m_chamferSDT = false;
    bool m_applyLinfNorm = false;
    bool m_accumulatePoints = false;
    bool m_curvatureWeights = false;
    float m_curvatureWeight = 0.0f;     // any
    bool m_curvatureStop = false;
    float m_curvatureThreshold = 0.0f;  // any
    bool m_sinModulate = false;
    int m_sinModulationPosition = SLIDER_MINIMUM;
    bool m_showSurfacePoints = false;
    bool m_showSurfaceInfo = false;
    int m_maxDistancePosition = SLIDER_MINIMUM;
    bool m_setVertexColors = false;
    bool m_colorVoronoiRegions = false;

private:
    QLineEdit* m_spacingEdit;
    QCheckBox* m_checkerboardBox;
    QCheckBox* m_chamferBox;
    QCheckBox* m_linfBox;
    QCheckBox* m_accumulateBox;
    QCheckBox* m_curvatureWeightsBox;
    QLineEdit* m_weightEdit;
    QCheckBox* m_curvatureStopBox;
    QLineEdit* m_thresholdEdit;
    QCheckBox* m_sinModulateBox;
    QSlider* m_sinSlider;
    QCheckBox* m_showPointsBox;
    QCheckBox* m_showInfoBox;
    QSlider* m_distanceSlider;
    QCheckBox* m_vertexColorsBox;
    QCheckBox* m_voronoiBox;
};
