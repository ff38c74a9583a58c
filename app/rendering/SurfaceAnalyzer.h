// The surface analyzer behind "Surface Analysis Options": it owns the options dialog, which
// offers nothing to set yet, so applying it changes nothing.
#pragma once
#include <QPointer>

#include "dialogs/CSurfaceAnalyzerDialog.h"

class QWidget;

namespace dravvel {

class SurfaceAnalyzer : public CSurfaceAnalyzerDialogListener {
public:
    SurfaceAnalyzer() = default;
    ~SurfaceAnalyzer() override;
    SurfaceAnalyzer(const SurfaceAnalyzer&) = delete;
    SurfaceAnalyzer& operator=(const SurfaceAnalyzer&) = delete;

    // Makes the dialog as a child of `owner` (once).
    void CreateDialog(QWidget* owner);
    CSurfaceAnalyzerDialog* GetDialog() const { return m_dialog; }
    // Shows the dialog; false without one.
    bool ShowDialog();

    // The dialog's "Apply": there are no options to take over.
    void Apply() override {}

private:
    QPointer<CSurfaceAnalyzerDialog> m_dialog;
};

}  // namespace dravvel
