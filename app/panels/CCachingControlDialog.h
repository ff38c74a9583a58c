// The "Caching Control Panel": the field caches' default value and gradient modes, their
// default resolution and the global caching switch. Modal; "Apply" validates, hands the
// defaults to the cache manager (every cache follows) and closes.
#pragma once
#include <functional>

#include "dialogs/CControlDialog.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace dravvel {

class CCachingControlDialog : public CControlDialog {
public:
    // Preset from the cache manager: its default modes and resolution, and its switch.
    explicit CCachingControlDialog(QWidget* owner = nullptr);

    // 0 "Tri Linear", 1 "Tri Quadratic".
    int m_valueMode = 0;
    int m_gradientMode = 0;
    unsigned m_resolution = 0;
    bool m_cachingEnabled = false;

    static constexpr unsigned kMinimumResolution = 4;
    static constexpr unsigned kMaximumResolution = 1024;

    bool UpdateData(bool saveAndValidate) override;

    // "Apply": nothing happens when validation fails; otherwise the defaults go to the cache
    // manager and the dialog closes accepted.
    void OnApply();

private:
    QButtonGroup* m_valueGroup = nullptr;
    QButtonGroup* m_gradientGroup = nullptr;
    QLineEdit* m_resolutionEdit = nullptr;
    QCheckBox* m_enabledBox = nullptr;
};

// The view's "Caching Control": the dialog preset with the current state; after "Apply" the
// cache manager's switch follows the check box and `redraw` runs. True when applied.
bool RunCachingControl(QWidget* owner, const std::function<void()>& redraw);

}  // namespace dravvel
