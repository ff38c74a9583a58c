// The MDI child window around one 3D view; created visible and maximised.
#pragma once
#include <QMdiSubWindow>

#include "platform/CommandTarget.h"

class CStandard3DView;

class CChildFrame : public QMdiSubWindow, public dravvel::CommandTarget {
    Q_OBJECT
public:
    // Takes ownership of the view.
    explicit CChildFrame(CStandard3DView* view, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CStandard3DView* GetView() const { return m_view; }

    // While set, closes never ask (the main window asked already, or the program ends).
    static void SetClosingWithoutQuestion(bool quiet);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CStandard3DView* m_view;
};
