/*
 * Implements the shared dialog machinery: the Add helpers fill a map from numeric id to widget,
 * numbers are converted to and from text in the C locale, and a bad entry is reported in a modal
 * warning with the focus put back on it. Subclasses build their controls in their constructors and
 * move values in UpdateData, which ShowDialog calls before showing the window.
 */
#include "dialogs/CControlDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <limits>

CControlDialog::CControlDialog(QWidget* owner, const QString& title, int widthUnits, int heightUnits)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(title);
    setModal(false);
    // Shown on top of the program's windows, without taking the focus from the view.
    setAttribute(Qt::WA_ShowWithoutActivating);
    const QFontMetrics metrics(font());
    const int charWidth = metrics.averageCharWidth();
    const int charHeight = metrics.height();
    // Integer arithmetic truncates. With a 7-pixel average character and a 16-pixel line, 142 by
    // 246 units becomes 142*7/4 = 248 by 246*16/8 = 492 pixels.
    resize(widthUnits * charWidth / 4, heightUnits * charHeight / 8);
}

void CControlDialog::ShowDialog()
{
    // The controls are filled from the members before the window appears, so it never first shows
    // stale values.
    UpdateData(false);
    show();
    raise();
}

QWidget* CControlDialog::GetControl(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void CControlDialog::RegisterControl(int id, QWidget* control)
{
    // A repeated id replaces the earlier map entry; the earlier widget stays in the dialog, but
    // GetControl no longer finds it.
    control->setObjectName(QStringLiteral("control%1").arg(id));
    control->setProperty("controlId", id);
    m_controls[id] = control;
}

QCheckBox* CControlDialog::AddCheckBox(int id, const QString& text)
{
    auto* box = new QCheckBox(text, this);
    RegisterControl(id, box);
    return box;
}

QAbstractButton* CControlDialog::AddButton(int id, const QString& text)
{
    auto* button = new QPushButton(text, this);
    // Not auto-default, so pressing Enter in an edit does not click this button.
    button->setAutoDefault(false);
    RegisterControl(id, button);
    return button;
}

QLineEdit* CControlDialog::AddEdit(int id)
{
    auto* edit = new QLineEdit(this);
    RegisterControl(id, edit);
    return edit;
}

QButtonGroup* CControlDialog::AddRadioGroup(const std::initializer_list<int>& ids,
                                            const std::initializer_list<const char*>& texts)
{
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    int index = 0;
    auto text = texts.begin();
    for (int id : ids) {
        // When there are fewer texts than ids, the extra buttons get blank labels; texts beyond
        // the ids are never used.
        auto* radio = new QRadioButton(text != texts.end() ? QString::fromUtf8(*text++) : QString(), this);
        RegisterControl(id, radio);
        // The group ids are positions counted from 0 in the list, not the control ids.
        group->addButton(radio, index++);
    }
    return group;
}

void CControlDialog::SetRadioIndex(QButtonGroup* group, int index)
{
    if (QAbstractButton* button = group->button(index)) button->setChecked(true);
}

int CControlDialog::GetRadioIndex(QButtonGroup* group) { return group->checkedId(); }

void CControlDialog::SetEditFloat(QLineEdit* edit, float value)
{
    // Uses the C locale, so the decimal point is always '.' whatever the user's locale, matching
    // ReadEditFloat; the value is shown with 6 significant digits.
    edit->setText(QLocale::c().toString(double(value), 'g', 6));
}

void CControlDialog::SetEditInt(QLineEdit* edit, int value) { edit->setText(QString::number(value)); }

namespace {
QString RangeNumber(double v) { return QLocale::c().toString(v, 'g', 7); }
}  // namespace

bool CControlDialog::ReadEditFloat(QLineEdit* edit, float& value, float minimum, float maximum)
{
    bool ok = false;
    const float read = QLocale::c().toFloat(edit->text().trimmed(), &ok);
    const bool ranged = minimum <= maximum;
    // Only a finite number is accepted, so "inf" and "nan" are refused. The range is inclusive,
    // and when minimum > maximum any finite number passes.
    if (!ok || !std::isfinite(read) || (ranged && (read < minimum || read > maximum))) {
        Refuse(edit, ranged ? QStringLiteral("Please enter a number between %1 and %2.")
                                  .arg(RangeNumber(minimum), RangeNumber(maximum))
                            : QStringLiteral("Please enter a number."));
        return false;
    }
    value = read;
    return true;
}

bool CControlDialog::ReadEditInt(QLineEdit* edit, int& value, int minimum, int maximum)
{
    bool ok = false;
    // A fraction such as "1.5" and a value outside int both fail to parse, and both get the same
    // range message.
    const int read = QLocale::c().toInt(edit->text().trimmed(), &ok);
    if (!ok || read < minimum || read > maximum) {
        Refuse(edit, QStringLiteral("Please enter an integer between %1 and %2.").arg(minimum).arg(maximum));
        return false;
    }
    value = read;
    return true;
}

void CControlDialog::Refuse(QLineEdit* edit, const QString& message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kelmora"), message, QMessageBox::Ok, this);
    box.exec();
    // After the message closes, the offending text is focused and selected so the user can type
    // over it.
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}
