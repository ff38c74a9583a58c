// Menus and file dialogs driven as a user drives them: clicks through the menu bar and its
// sub-menus, and a name typed into the program's own file dialog.
#pragma once
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "dialogs/modal_helper.h"
#include "shell/CMainFrame.h"
#include "shell/shell_fixture.h"

namespace shell_test {

// A menu text without its mnemonic and shortcut.
inline QString PlainMenuText(QString text)
{
    text = text.section('\t', 0, 0);
    return text.remove('&');
}

inline QAction* FindMenuEntry(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* action : actions)
        if (PlainMenuText(action->text()) == text) return action;
    return nullptr;
}

// Clicks through the menu bar and the pop-ups (texts without "&"); the last entry is triggered.
inline bool ClickMenuPath(CMainFrame* frame, const QStringList& path)
{
    QMenuBar* bar = frame->menuBar();
    QAction* top = FindMenuEntry(bar->actions(), path.front());
    if (!top || !top->menu()) return false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    if (!WaitFor([menu] { return menu->isVisible(); })) return false;
    for (int i = 1; i < path.size(); ++i) {
        QAction* entry = FindMenuEntry(menu->actions(), path[i]);
        if (!entry || !entry->isEnabled()) return false;
        QTest::mouseMove(menu, menu->actionGeometry(entry).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        if (i + 1 < path.size()) {
            menu = entry->menu();
            if (!menu || !WaitFor([menu] { return menu->isVisible(); })) return false;
        }
    }
    return true;
}

// Types a name into the next file dialog's name field (it opens in the working directory) and
// presses Enter. `seen` tells whether the dialog was the program's own (not the platform's).
inline QPointer<QTimer> TypeIntoNextFileDialog(const QString& path, bool* seen)
{
    return dravvel_test::OnNextModal<QFileDialog>([path, seen](QFileDialog* dialog) {
        *seen = dialog->testOption(QFileDialog::DontUseNativeDialog);
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!edit) {
            dialog->reject();
            return;
        }
        // A dialog that does not take the name must not hang the run.
        QTimer::singleShot(3000, dialog, [dialog] { dialog->reject(); });
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, path);
        // The name completer's pop-up would take the Return.
        if (QCompleter* completer = edit->completer()) completer->popup()->hide();
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

// Clicks the menu path while a name is typed into the file dialog it opens.
inline bool ClickMenuIntoFileDialog(CMainFrame* frame, const QStringList& path, const QString& name, bool* seen)
{
    const QPointer<QTimer> watch = TypeIntoNextFileDialog(name, seen);
    const bool clicked = ClickMenuPath(frame, path);
    dravvel_test::CancelWatch(watch);
    return clicked;
}

}  // namespace shell_test
