/*
 * Builds the about dialog as a row, the application icon at 48 pixels beside an enlarged bold name
 * label, above a single OK button that accepts the dialog.
 */
#include "shell/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/ToolbarIcons.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("About Kelmora");
    auto* icon = new QLabel(this);
    icon->setPixmap(dravvel::ApplicationIcon().pixmap(48, 48));
    auto* name = new QLabel("Kelmora", this);
    name->setObjectName("productName");
    QFont font = name->font();
    // Scales the default point size by 1.4 and makes it bold, so the name stands out beside the
    // icon.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    name->setFont(font);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(12);
    // A stretch factor of 1 gives the name all spare width, and the icon keeps its pixmap size.
    row->addWidget(name, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}
