/*
 * Builds the texture settings dialog and moves values between its controls and the public members.
 * The constructor creates each control under its template id with CControlDialog's helpers,
 * arranges them in groups, and wires each action button to one listener operation.
 * UpdateData(false) copies the members into the controls while m_transferring holds back the
 * sliders' applies. UpdateData(true) reads the three edits first and writes the members only when
 * all three pass. The static conversions map patch radii and sine factors to the slider positions
 * 1 to 1000 and back.
 */
#include "dialogs/CTextureSettingsDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

CTextureSettingsDialog::CTextureSettingsDialog(QWidget* owner, CTextureSettingsDialogListener* listener)
    : CControlDialog(owner, QStringLiteral("Texture Settings"), 194, 308), m_listener(listener)
{
    // Each button calls one listener operation. A plain function rather than a pointer to a
    // virtual member keeps the captured state trivially initialised.
    using Operation = void (*)(CTextureSettingsDialogListener&);
    // Turns an operation into a slot that reads m_listener at click time; with no listener set,
    // the click does nothing.
    auto call = [this](Operation operation) {
        return [this, operation] {
            if (m_listener) operation(*m_listener);
        };
    };
    // Both sliders share the range 1 to 1000 with steps of 1 and are registered under their
    // template ids.
    auto slider = [this](int id) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setRange(SLIDER_MINIMUM, SLIDER_MAXIMUM);
        s->setSingleStep(1);
        RegisterControl(id, s);
        // Every move applies the whole dialog, pending edits included.
        connect(s, &QSlider::valueChanged, this, [this] {
            // m_transferring is true only inside UpdateData(false), so its setValue calls do not
            // run the listener's Apply in the middle of a transfer.
            if (!m_transferring && m_listener) m_listener->Apply();
        });
        return s;
    };

    QAbstractButton* generate = AddButton(1075, QStringLiteral("Generate Surface Points"));
    m_spacingEdit = AddEdit(1055);
    m_checkerboardBox = AddCheckBox(1064, QStringLiteral("Apply Checkerboard"));
    m_chamferBox = AddCheckBox(1061, QStringLiteral("Chamfer SDT"));
    m_linfBox = AddCheckBox(1060, QStringLiteral("Apply Linf Norm"));
    m_accumulateBox = AddCheckBox(1067, QStringLiteral("Accumulate Points"));
    QAbstractButton* furthest = AddButton(1071, QStringLiteral("Add Furthest"));
    m_curvatureWeightsBox = AddCheckBox(1072, QStringLiteral("Curvature Weights"));
    m_weightEdit = AddEdit(1076);
    m_curvatureStopBox = AddCheckBox(1073, QStringLiteral("Curvature Stop"));
    m_thresholdEdit = AddEdit(1077);
    m_sinModulateBox = AddCheckBox(1056, QStringLiteral("Sin-Modulate"));
    m_sinSlider = slider(1057);
    m_showPointsBox = AddCheckBox(1070, QStringLiteral("Show Surface Points"));
    m_showInfoBox = AddCheckBox(1058, QStringLiteral("Show Surface Info"));
    m_distanceSlider = slider(1062);
    m_vertexColorsBox = AddCheckBox(1068, QStringLiteral("Set Vertex Colors"));
    m_voronoiBox = AddCheckBox(1069, QStringLiteral("Color Voronoi Regions"));
    QAbstractButton* texture = AddButton(1050, QStringLiteral("Texture!"));
    QAbstractButton* load = AddButton(1065, QStringLiteral("Load Texture"));
    QAbstractButton* checker = AddButton(1066, QStringLiteral("CheckerTex"));
    QAbstractButton* patch = AddButton(1078, QStringLiteral("Add Patch"));
    auto* apply = static_cast<QPushButton*>(AddButton(130, QStringLiteral("Apply")));
    apply->setDefault(true);  // Enter applies

    auto* points = new QGroupBox(QStringLiteral("Mesh Points Parameters"), this);
    auto* pointsLayout = new QFormLayout(points);
    pointsLayout->addRow(generate);
    pointsLayout->addRow(QStringLiteral("Spacing:"), m_spacingEdit);
    pointsLayout->addRow(m_checkerboardBox);
    pointsLayout->addRow(m_chamferBox);
    pointsLayout->addRow(m_linfBox);
    pointsLayout->addRow(m_accumulateBox);
    pointsLayout->addRow(furthest);

    auto* fmm = new QGroupBox(QStringLiteral("FMM Settings"), this);
    auto* fmmLayout = new QFormLayout(fmm);
    fmmLayout->addRow(m_curvatureWeightsBox);
    fmmLayout->addRow(QStringLiteral("Weight:"), m_weightEdit);
    fmmLayout->addRow(m_curvatureStopBox);
    fmmLayout->addRow(QStringLiteral("Threshold:"), m_thresholdEdit);

    auto* rendering = new QGroupBox(QStringLiteral("Surface Point Rendering Options"), this);
    auto* renderingLayout = new QFormLayout(rendering);
    renderingLayout->addRow(m_sinModulateBox);
    renderingLayout->addRow(QStringLiteral("Sin Modulation Factor"), m_sinSlider);
    renderingLayout->addRow(m_showPointsBox);
    renderingLayout->addRow(m_showInfoBox);
    renderingLayout->addRow(QStringLiteral("Max Distance Range"), m_distanceSlider);

    auto* mesh = new QGroupBox(QStringLiteral("Mesh Options"), this);
    auto* meshLayout = new QVBoxLayout(mesh);
    meshLayout->addWidget(m_vertexColorsBox);
    meshLayout->addWidget(m_voronoiBox);

    // Top to bottom: the four groups, the 2 x 2 grid of texture and patch actions, then Apply.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(points);
    layout->addWidget(fmm);
    layout->addWidget(rendering);
    layout->addWidget(mesh);
    auto* actions = new QGridLayout;
    actions->addWidget(texture, 0, 0);
    actions->addWidget(load, 0, 1);
    actions->addWidget(checker, 1, 0);
    actions->addWidget(patch, 1, 1);
    layout->addLayout(actions);
    layout->addWidget(apply);

    // The lambdas capture nothing, so each converts to the Operation pointer that call expects.
    connect(generate, &QAbstractButton::clicked, this, call([](CTextureSettingsDialogListener& l) { l.GenerateSurfacePoints(); }));
    connect(furthest, &QAbstractButton::clicked, this, call([](CTextureSettingsDialogListener& l) { l.AddFurthestPoint(); }));
    connect(texture, &QAbstractButton::clicked, this, call([](CTextureSettingsDialogListener& l) { l.AssignTextureParameters(); }));
    connect(load, &QAbstractButton::clicked, this, call([](CTextureSettingsDialogListener& l) { l.LoadTexture(); }));
    connect(checker, &QAbstractButton::clicked, this, call([](CTextureSettingsDialogListener& l) { l.MakeCheckerTexture(); }));
    connect(patch, &QAbstractButton::clicked, this, call([](CTextureSettingsDialogListener& l) { l.AddPatch(); }));
    connect(apply, &QAbstractButton::clicked, this, call([](CTextureSettingsDialogListener& l) { l.Apply(); }));
}

// Example: radius 1.5 gives 1000 x 0.5 = 500, radius 3 gives 1000, radius 0 is raised to 1, and
// radius 5 (about 1666) is lowered to 1000.
int CTextureSettingsDialog::PatchRadiusToPosition(float radius)
{
    // Clamped to the slider before the conversion, so no radius can overflow it.
    const float position = float(SLIDER_MAXIMUM) * (radius * 0.33333334f);
    // The negated comparison is also true for NaN, so NaN and anything below 1 give the minimum.
    if (!(position >= float(SLIDER_MINIMUM))) return SLIDER_MINIMUM;
    // Taking the minimum before the int conversion keeps huge or infinite radii from reaching an
    // out-of-range cast.
    return int(std::min(position, float(SLIDER_MAXIMUM)));
}

float CTextureSettingsDialog::PositionToPatchRadius(int position)
{
    // Position 1 gives 0 and 1000 gives 3. Position 500 gives 499 x 3 / 999 = 1.4985, so radius
    // 1.5 shows at 500 and reads back as 1.4985.
    return float(position - SLIDER_MINIMUM) * 3.0f / float(SLIDER_MAXIMUM - SLIDER_MINIMUM);
}

int CTextureSettingsDialog::SineFactorToPosition(float factor)
{
    // +inf gives 1000; -inf and NaN give 1, because NaN > 0 is false.
    if (!std::isfinite(factor)) return factor > 0 ? SLIDER_MAXIMUM : SLIDER_MINIMUM;
    // Example: factor 25 gives 25 x 999 / 50 = 499.5 steps. lround rounds that away from zero to
    // 500, plus the minimum gives position 501, which reads back as 500 x 50 / 999 = 25.025.
    const float steps = factor * float(SLIDER_MAXIMUM - SLIDER_MINIMUM) / 50.0f;
    const long position = std::lround(double(steps)) + SLIDER_MINIMUM;
    // The clamp is done in long, so negative factors end at 1 and factors above 50 end at 1000.
    return int(std::clamp(position, long(SLIDER_MINIMUM), long(SLIDER_MAXIMUM)));
}

float CTextureSettingsDialog::PositionToSineFactor(int position)
{
    // Position 1 gives factor 0 and 1000 gives 50.
    return float(position - SLIDER_MINIMUM) * 50.0f / float(SLIDER_MAXIMUM - SLIDER_MINIMUM);
}

// false copies the members into the controls; true validates the controls and copies them into the
// members.
bool CTextureSettingsDialog::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        m_transferring = true;
        SetEditFloat(m_spacingEdit, m_spacing);
        m_checkerboardBox->setChecked(m_applyCheckerboard);
        m_chamferBox->setChecked(m_chamferSDT);
        m_linfBox->setChecked(m_applyLinfNorm);
        m_accumulateBox->setChecked(m_accumulatePoints);
        m_curvatureWeightsBox->setChecked(m_curvatureWeights);
        SetEditFloat(m_weightEdit, m_curvatureWeight);
        m_curvatureStopBox->setChecked(m_curvatureStop);
        SetEditFloat(m_thresholdEdit, m_curvatureThreshold);
        m_sinModulateBox->setChecked(m_sinModulate);
        // QSlider keeps values inside its range, so a stored position outside 1 to 1000 shows
        // clamped and is read back clamped.
        m_sinSlider->setValue(m_sinModulationPosition);
        m_showPointsBox->setChecked(m_showSurfacePoints);
        m_showInfoBox->setChecked(m_showSurfaceInfo);
        m_distanceSlider->setValue(m_maxDistancePosition);
        m_vertexColorsBox->setChecked(m_setVertexColors);
        m_voronoiBox->setChecked(m_colorVoronoiRegions);
        m_transferring = false;
        return true;
    }
    float spacing, weight, threshold;
    // The || chain stops at the first edit that fails and returns before any member is written, so
    // a refusal leaves every member as it was. The header marks weight and threshold as "any";
    // they pass 1 and -1 as bounds.
    if (!ReadEditFloat(m_spacingEdit, spacing, 0.0001f, 100000.0f) || !ReadEditFloat(m_weightEdit, weight, 1, -1) ||
        !ReadEditFloat(m_thresholdEdit, threshold, 1, -1))
        return false;
    m_spacing = spacing;
    m_applyCheckerboard = m_checkerboardBox->isChecked();
    m_chamferSDT = m_chamferBox->isChecked();
    m_applyLinfNorm = m_linfBox->isChecked();
    m_accumulatePoints = m_accumulateBox->isChecked();
    m_curvatureWeights = m_curvatureWeightsBox->isChecked();
    m_curvatureWeight = weight;
    m_curvatureStop = m_curvatureStopBox->isChecked();
    m_curvatureThreshold = threshold;
    m_sinModulate = m_sinModulateBox->isChecked();
    // The sliders are stored as raw positions; the static helpers turn them into radius or factor.
    m_sinModulationPosition = m_sinSlider->value();
    m_showSurfacePoints = m_showPointsBox->isChecked();
    m_showSurfaceInfo = m_showInfoBox->isChecked();
    m_maxDistancePosition = m_distanceSlider->value();
    m_setVertexColors = m_vertexColorsBox->isChecked();
    m_colorVoronoiRegions = m_voronoiBox->isChecked();
    return true;
}
