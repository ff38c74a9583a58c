// Options of the surface analyzer: only an "Apply" button so far.
#pragma once
#include "dialogs/CControlDialog.h"

class CSurfaceAnalyzerDialogListener {
public:
    virtual ~CSurfaceAnalyzerDialogListener() = default;
    virtual void Apply() = 0;
};

class CSurfaceAnalyzerDialog : public CControlDialog {
public:
    CSurfaceAnalyzerDialog(QWidget* owner, CSurfaceAnalyzerDialogListener* listener);

    bool UpdateData(bool) override { return true; }

    CSurfaceAnalyzerDialogListener* m_listener;
};
