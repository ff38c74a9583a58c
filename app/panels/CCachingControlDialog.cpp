/*
 * A modal dialog for the field-cache defaults, preset from the FieldCacheManager singleton.
 * UpdateData moves values between the public members and the controls: false writes the members
 * into the controls, and true reads them back after checking the resolution. OnApply pushes the
 * default modes and resolution to the manager. RunCachingControl then applies the caching switch
 * once the dialog has been accepted, and calls the redraw callback.
 */
#include "panels/CCachingControlDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "vrkblobtree/FieldCache.h"

namespace dravvel {

namespace {
// Radio index 1 means TriQuadratic. Any other mode maps to 0. Going the other way, any index other
// than 1 gives TriLinear.
int ModeIndex(vrkbt::SampleMode mode) { return mode == vrkbt::TriQuadratic ? 1 : 0; }
vrkbt::SampleMode ModeOf(int index) { return index == 1 ? vrkbt::TriQuadratic : vrkbt::TriLinear; }
}  // namespace

CCachingControlDialog::CCachingControlDialog(QWidget* owner) : CControlDialog(owner, "Caching Control Panel", 160, 120)
{
    setModal(true);
    const vrkbt::FieldCacheManager& caches = vrkbt::FieldCacheManager::Get();
    m_valueMode = ModeIndex(caches.GetDefaultValueMode());
    m_gradientMode = ModeIndex(caches.GetDefaultGradientMode());
    m_resolution = caches.GetDefaultCacheResolution();
    m_cachingEnabled = caches.IsCachingEnabled();

    auto* layout = new QVBoxLayout(this);
    auto* modes = new QGridLayout;
    m_valueGroup = AddRadioGroup({1003, 1004}, {"Tri Linear", "Tri Quadratic"});
    m_gradientGroup = AddRadioGroup({1005, 1006}, {"Tri Linear", "Tri Quadratic"});
    modes->addWidget(new QLabel("Value Mode:", this), 0, 0);
    modes->addWidget(new QLabel("Gradient Mode:", this), 0, 1);
    // Row 0 holds the two labels; rows 1 and 2 hold the value and gradient radio buttons side by
    // side.
    for (int i = 0; i < 2; ++i) {
        modes->addWidget(m_valueGroup->button(i), i + 1, 0);
        modes->addWidget(m_gradientGroup->button(i), i + 1, 1);
    }
    layout->addLayout(modes);
    layout->addWidget(new QLabel("Default Cache Resolution:", this));
    m_resolutionEdit = AddEdit(1021);
    layout->addWidget(m_resolutionEdit);
    m_enabledBox = AddCheckBox(1051, "Caching Enabled");
    layout->addWidget(m_enabledBox);
    auto* buttons = new QHBoxLayout;
    QAbstractButton* apply = AddButton(1007, "Apply");
    QAbstractButton* cancel = AddButton(1008, "Cancel");
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(apply, &QAbstractButton::clicked, this, [this] { OnApply(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
    UpdateData(false);
}

bool CCachingControlDialog::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        m_transferring = true;
        SetRadioIndex(m_valueGroup, m_valueMode);
        SetRadioIndex(m_gradientGroup, m_gradientMode);
        SetEditInt(m_resolutionEdit, int(m_resolution));
        m_enabledBox->setChecked(m_cachingEnabled);
        m_transferring = false;
        return true;
    }
    int resolution = 0;
    // The resolution must read as an integer from 4 to 1024. Otherwise the call returns false
    // before any member changes: "2048", for instance, leaves all four members as they were.
    if (!ReadEditInt(m_resolutionEdit, resolution, int(kMinimumResolution), int(kMaximumResolution))) return false;
    // Any index other than 1, including none checked, is stored as 0, Tri Linear.
    m_valueMode = GetRadioIndex(m_valueGroup) == 1 ? 1 : 0;
    m_gradientMode = GetRadioIndex(m_gradientGroup) == 1 ? 1 : 0;
    m_resolution = unsigned(resolution);
    m_cachingEnabled = m_enabledBox->isChecked();
    return true;
}

void CCachingControlDialog::OnApply()
{
    if (!UpdateData(true)) return;
    vrkbt::FieldCacheManager& caches = vrkbt::FieldCacheManager::Get();
    // Both modes are set on every apply; the resolution is set only when it differs from the
    // manager's current default.
    caches.SetDefaultValueMode(ModeOf(m_valueMode), true);
    caches.SetDefaultGradientMode(ModeOf(m_gradientMode), true);
    if (m_resolution != caches.GetDefaultCacheResolution()) caches.SetDefaultCacheResolution(m_resolution, true);
    // The caching switch is not applied here; RunCachingControl applies it from m_cachingEnabled
    // after exec returns.
    accept();
}

bool RunCachingControl(QWidget* owner, const std::function<void()>& redraw)
{
    CCachingControlDialog dialog(owner);
    // Cancel or closing the dialog returns false, with no change to the manager and no redraw.
    if (dialog.exec() != QDialog::Accepted) return false;
    vrkbt::FieldCacheManager& caches = vrkbt::FieldCacheManager::Get();
    if (caches.IsCachingEnabled() != dialog.m_cachingEnabled) caches.EnableCaching(dialog.m_cachingEnabled);
    if (redraw) redraw();
    return true;
}

}  // namespace dravvel
