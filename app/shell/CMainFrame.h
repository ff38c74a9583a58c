// The main window: the MDI area, the menus (128 without a document, 129 with one), the
// three toolbars, the status bar with its message and lock-key panes, and the two docked
// side panels (parameters above, BlobTree editor below, on the right).
#pragma once
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/CommandActions.h"
#include "platform/CommandTarget.h"
#include "shell/MenuResources.h"

class CChildFrame;
class CDravvelDoc;
class CStandard3DView;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

class CMainFrame : public QMainWindow, public dravvel::CommandTarget {
    Q_OBJECT
public:
    // application: the last target of every command route (not owned; may be null).
    explicit CMainFrame(dravvel::CommandTarget* application, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds toolbars, status bar, side panels and docking; false when a part fails.
    bool Create();

    QMdiArea* GetMdiArea() const { return m_mdiArea; }
    dravvel::CommandActions& GetCommands() { return *m_commands; }

    // Adds a child frame to the MDI area, maximised, and shows the document menu.
    void AddChildFrame(CChildFrame* frame);
    // The active child frame (the last one activated), or null.
    CChildFrame* GetActiveChildFrame() const;
    CStandard3DView* GetActiveView() const;

    // Active view's route (managers, view), its document, the child frame, this frame,
    // the application.
    dravvel::CommandRoute BuildCommandRoute() const;

    // 128 or 129: the menu on the menu bar now.
    int GetShownMenu() const { return m_shownMenu; }
    const std::vector<QMenu*>& GetMenus(int resource) const { return resource == 128 ? m_menu128 : m_menu129; }
    QToolBar* GetToolBar(int resource) const;
    QDockWidget* GetParametersBar() const { return m_parametersBar; }
    QDockWidget* GetBlobTreeEditorBar() const { return m_blobTreeEditorBar; }
    QLabel* GetMessagePane() const { return m_messagePane; }
    // "CAP", "NUM", "SCRL".
    QLabel* GetIndicatorPane(int index) const;

    void SetRecentFiles(const QStringList& files);
    // Opens a further frame and view on a document ("New Window"); installed by the
    // application, which owns the documents. Without it "New Window" is not taken.
    using NewWindowOpener = std::function<bool(CDravvelDoc* document)>;
    void SetNewWindowOpener(NewWindowOpener opener) { m_newWindowOpener = std::move(opener); }

    // Asks every view whether it may close (its unsaved changes); false when one stays open.
    bool AskToCloseViews();

    bool OnCommand(unsigned id) override;
    bool OnUpdateCommandUI(unsigned id, dravvel::CommandUIState& state) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window manager closing the main window: every view with changes asks first.
    void closeEvent(QCloseEvent* event) override;

private:
    std::vector<QMenu*> BuildMenus(const std::vector<dravvel::MenuEntry>& entries);
    void FillMenu(QMenu* menu, const std::vector<dravvel::MenuEntry>& entries);
    QToolBar* BuildToolBar(const QString& name, const QString& title, const std::vector<unsigned>& ids);
    void ShowMenu(int resource);
    void UpdateMenuForChildren();
    void FillWindowList(QMenu* windowMenu);
    void ArrangeIcons();
    void SetIndicator(int index, bool on);

    dravvel::CommandTarget* m_application;
    NewWindowOpener m_newWindowOpener;
    std::unique_ptr<dravvel::CommandActions> m_commands;
    QMdiArea* m_mdiArea = nullptr;
    std::vector<QMenu*> m_menu128;
    std::vector<QMenu*> m_menu129;
    int m_shownMenu = 0;
    QToolBar* m_toolBars[3] = {};
    QDockWidget* m_parametersBar = nullptr;
    QDockWidget* m_blobTreeEditorBar = nullptr;
    QLabel* m_messagePane = nullptr;
    QLabel* m_indicators[3] = {};
    std::vector<QAction*> m_windowListActions;
};
