// Common ground of the modeless option dialogs: controls addressed by their numeric ids,
// transfer of member values to and from the controls with validation, and showing the
// dialog on top of the application's windows without taking the focus.
#pragma once
#include <QDialog>
#include <QString>

#include <map>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLineEdit;

class CControlDialog : public QDialog {
public:
    // Dialog-unit size as in the dialog's template; converted with the font's metrics.
    CControlDialog(QWidget* owner, const QString& title, int widthUnits, int heightUnits);

    // The owner has written the members: move them to the controls and show on top.
    void ShowDialog();

    // false: members to controls. true: controls to members, refusing (with a message and
    // the focus on the offending edit) a text that is not a number or out of range; on
    // refusal nothing is changed and false returned.
    virtual bool UpdateData(bool saveAndValidate) = 0;

    // The control with that template id, or null.
    QWidget* GetControl(int id) const;

protected:
    void RegisterControl(int id, QWidget* control);
    QCheckBox* AddCheckBox(int id, const QString& text);
    QAbstractButton* AddButton(int id, const QString& text);
    QLineEdit* AddEdit(int id);

    // Radio groups: ids in template order; index -1 when none is checked. Setting an index
    // outside the group leaves the group as it is.
    QButtonGroup* AddRadioGroup(const std::initializer_list<int>& ids, const std::initializer_list<const char*>& texts);
    static void SetRadioIndex(QButtonGroup* group, int index);
    static int GetRadioIndex(QButtonGroup* group);

    static void SetEditFloat(QLineEdit* edit, float value);
    static void SetEditInt(QLineEdit* edit, int value);
    // Reads a whole-text number; a range check applies when minimum <= maximum.
    bool ReadEditFloat(QLineEdit* edit, float& value, float minimum, float maximum);
    bool ReadEditInt(QLineEdit* edit, int& value, int minimum, int maximum);

    // Guards programmatic control changes from looking like user actions.
    bool m_transferring = false;

private:
    void Refuse(QLineEdit* edit, const QString& message);

    std::map<int, QWidget*> m_controls;
};
