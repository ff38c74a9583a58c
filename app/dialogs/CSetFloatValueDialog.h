// Modal dialog asking for one number within a range, as a float or as an integer.
#pragma once
#include <QDialog>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class CSetFloatValueDialog : public QDialog {
public:
    CSetFloatValueDialog(float minimum, float maximum, float current, const char* name, bool integerMode,
                         QWidget* parent = nullptr);

    // Runs the dialog modally and returns QDialog::Accepted or Rejected, as exec(). While a
    // responder is set (tests, scripted runs) nothing is shown: the responder gets the dialog
    // (name, range, value, mode) and answers with the text to type into the edit, or nothing
    // for Cancel. The text is read and checked as on OK; a value out of range is logged and
    // counts as Cancel.
    int Ask();
    using Responder = std::function<std::optional<QString>(const CSetFloatValueDialog&)>;
    // An empty function shows the dialogs again.
    static void SetResponder(Responder responder);
    const char* GetName() const { return m_name; }

    // After exec() or Ask() returned Accepted.
    float GetFloatResult() const { return m_floatResult; }
    int GetIntResult() const { return m_intResult; }

    float GetMinimum() const { return m_minimum; }
    float GetMaximum() const { return m_maximum; }
    float GetCurrentValue() const { return m_current; }
    bool IsIntegerMode() const { return m_integerMode; }

    // Controls by template id: 1083 name label, 1080 edit, 1082 range, 1 OK, 2 Cancel.
    QWidget* GetControl(int id) const;

    // Reads a number from the start of a text as the dialog does: leading blanks skipped,
    // trailing text ignored, 0 when the text does not begin with a number. Integer mode reads
    // a decimal integer (clamped to the int range).
    static double ReadLeadingNumber(const QString& text, bool integerMode);

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Reads the edit into the results; false (results unchanged, `refusal` set) when the value
    // is out of range.
    bool ReadValue(QString& refusal);

    float m_minimum;
    float m_maximum;
    float m_current;
    const char* m_name;
    bool m_integerMode;
    float m_floatResult = 0.0f;
    int m_intResult = 0;

    QLineEdit* m_edit;
    std::map<int, QWidget*> m_controls;
};
