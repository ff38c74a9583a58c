// The MDI child window around an auxiliary view: its own menu bar above the view, commands
// offered to the view first and then to the frame, and closing only hides it. It stays out of
// the main frame's MDI area while hidden.
#pragma once
#include <QMdiSubWindow>
#include <vector>

#include "platform/CommandActions.h"
#include "platform/CommandTarget.h"
#include "shell/MenuResources.h"

class QMenuBar;

namespace dravvel {

class ImageScrollView;

class AuxiliaryFrame : public QMdiSubWindow, public CommandTarget {
    Q_OBJECT
public:
    // Takes the view; menu: the frame's own menu bar (top-level entries with their items).
    AuxiliaryFrame(ImageScrollView* view, const std::vector<MenuEntry>& menu, const QString& title,
                   QWidget* parent = nullptr);
    ~AuxiliaryFrame() override;

    ImageScrollView* GetImageView() const { return m_view; }
    QMenuBar* GetMenuBar() const { return m_menuBar; }
    CommandActions& GetCommands() { return *m_commands; }

    // Shown (in the application's MDI area, when there is one), restored from minimised and
    // activated.
    void ShowAndActivate();

    // The view, then the frame.
    void AppendCommandRoute(CommandRoute& route) override;

protected:
    // Closing hides the window; it is deleted only with the 3D view it belongs to.
    void closeEvent(QCloseEvent* event) override;

private:
    void FillMenu(class QMenu* menu, const std::vector<MenuEntry>& entries);

    ImageScrollView* m_view;
    QMenuBar* m_menuBar;
    std::unique_ptr<CommandActions> m_commands;
};

}  // namespace dravvel
