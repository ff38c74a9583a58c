#include "dialogs/CSetFloatValueDialog.h"

#include "dialogs/modal_helper.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

QString Text(const CSetFloatValueDialog& d, int id)
{
    QWidget* w = d.GetControl(id);
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    return QString();
}

TEST(SetFloatValueDialog, TextsAndFormats)
{
    CSetFloatValueDialog floatDialog(0.0f, 1.0f, 0.1f, "Ambient Light", false);
    EXPECT_EQ(floatDialog.windowTitle(), "Set Ambient Light");
    EXPECT_EQ(Text(floatDialog, 1083), "Ambient Light:");
    EXPECT_EQ(Text(floatDialog, 1082), "0.000 to 1.000");
    EXPECT_EQ(Text(floatDialog, 1080), "0.10000");

    CSetFloatValueDialog intDialog(1.0f, 5000.0f, 50.9f, "Texture Patches", true);
    EXPECT_EQ(intDialog.windowTitle(), "Set Texture Patches");
    EXPECT_EQ(Text(intDialog, 1082), "1 to 5000");
    EXPECT_EQ(Text(intDialog, 1080), "50");

    const std::string longName(400, 'n');
    CSetFloatValueDialog longDialog(0.0f, 1.0f, 0.0f, longName.c_str(), false);
    EXPECT_EQ(longDialog.windowTitle().size(), 255);
    EXPECT_EQ(Text(longDialog, 1083).size(), 255);

    // Bounds and values beyond the int range saturate; NaN shows as 0.
    CSetFloatValueDialog wide(-1e20f, 3e9f, std::nanf(""), "Max Frame", true);
    EXPECT_EQ(Text(wide, 1082), "-2147483648 to 2147483647");
    EXPECT_EQ(Text(wide, 1080), "0");
}

TEST(SetFloatValueDialog, ReadsTheLeadingNumber)
{
    struct Case { const char* text; bool integer; double value; };
    const Case cases[] = {
        {"12abc", true, 12}, {"2.7", true, 2}, {"abc", true, 0}, {"", false, 0}, {"  -3x", true, -3},
        {"+4", true, 4}, {"0.5xyz", false, 0.5}, {"-2.5e1", false, -25}, {".25", false, 0.25},
        {"--1", false, 0}, {"99999999999999", true, 2147483647.0},
        // Beyond a double: too large reads as infinite (and is refused), too small as 0.
        {"1e999", false, HUGE_VAL}, {"-1e999x", false, -HUGE_VAL}, {"1e-999", false, 0}, {"1000e-330", false, 0},
        {"0.0001e320", false, HUGE_VAL},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CSetFloatValueDialog::ReadLeadingNumber(QString::fromUtf8(c.text), c.integer), c.value)
            << c.text;
}

// Opens the dialog, checks the edit is focused with its text selected, types the text over it
// and confirms with OK (a click) or Enter. Out-of-range messages are recorded and closed.
struct Outcome {
    int result = -1;
    QStringList messages;
    QString textAfterRefusal;
};

Outcome Enter(CSetFloatValueDialog& dialog, const QString& typed, bool pressEnter)
{
    Outcome run;
    dravvel_test::OnNextModal<CSetFloatValueDialog>([&](CSetFloatValueDialog* d) {
        auto* edit = static_cast<QLineEdit*>(d->GetControl(1080));
        EXPECT_EQ(d->focusWidget(), edit);
        EXPECT_EQ(edit->selectedText(), edit->text());
        QTest::keyClick(edit, Qt::Key_Backspace);  // clears the selected text
        QTest::keyClicks(edit, typed);
        const QPointer<QTimer> watch = dravvel_test::OnNextModal<QMessageBox>([&](QMessageBox* box) {
            run.messages << box->windowTitle() + "|" + box->text();
            box->accept();
        });
        if (pressEnter)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            static_cast<QPushButton*>(d->GetControl(1))->click();
        dravvel_test::CancelWatch(watch);
        if (!d->isVisible()) return;
        // Refused: still open with the text unchanged; give up with Cancel.
        run.textAfterRefusal = edit->text();
        static_cast<QPushButton*>(d->GetControl(2))->click();
    });
    run.result = dialog.exec();
    return run;
}

TEST(SetFloatValueDialog, AcceptsTheBoundsAndRefusesBeyond)
{
    struct Case {
        float min, max;
        bool integer;
        const char* typed;
        bool accepted;
        double value;
        const char* message;
    };
    const Case cases[] = {
        {0, 1, false, "1", true, 1.0, ""},
        {0, 1, false, "0", true, 0.0, ""},
        {0, 1, false, "0.25", true, 0.25, ""},
        {0, 1, false, "", true, 0.0, ""},  // "Ambient Light" takes a blank as 0
        {0, 1, false, "1.5", false, 0, "Invalid Value|Value 1.50000 is out of range"},
        {1, 5000, true, "5000", true, 5000, ""},
        {1, 5000, true, "1", true, 1, ""},
        {1, 5000, true, "12abc", true, 12, ""},
        {1, 5000, true, "2.7", true, 2, ""},
        {1, 5000, true, "none", false, 0, "Invalid Value|Value 0 is out of range"},
        {1, 5000, true, "5001", false, 0, "Invalid Value|Value 5001 is out of range"},
        {0, 1, false, "nan", false, 0, "Invalid Value|Value nan is out of range"},
        {0, 1, false, "1e999", false, 0, "Invalid Value|Value inf is out of range"},
    };
    bool enter = false;
    for (const Case& c : cases) {
        enter = !enter;
        CSetFloatValueDialog dialog(c.min, c.max, 0.5f, "Value", c.integer);
        const Outcome run = Enter(dialog, QString::fromUtf8(c.typed), enter);
        SCOPED_TRACE(c.typed);
        if (c.accepted) {
            EXPECT_EQ(run.result, QDialog::Accepted);
            EXPECT_TRUE(run.messages.isEmpty());
            if (c.integer)
                EXPECT_EQ(dialog.GetIntResult(), int(c.value));
            else
                EXPECT_FLOAT_EQ(dialog.GetFloatResult(), float(c.value));
        } else {
            EXPECT_EQ(run.result, QDialog::Rejected);
            ASSERT_EQ(run.messages.size(), 1);
            EXPECT_EQ(run.messages[0], QString::fromUtf8(c.message));
            EXPECT_EQ(run.textAfterRefusal, QString::fromUtf8(c.typed));
        }
    }
}

// With a responder the dialog is answered without being shown: the responder sees the
// request, its text goes through the same reading and range check as a typed one (a refused
// value counts as Cancel), and no answer is Cancel. Clearing the responder shows dialogs again.
TEST(SetFloatValueDialog, AResponderAnswersWithoutShowingAndItsTextIsCheckedAsTyped)
{
    struct Case {
        std::optional<QString> answer;
        bool integer;
        int result;
        double value;
    };
    const Case cases[] = {
        {QString("7"), true, QDialog::Accepted, 7},
        {QString(" 0.25xyz"), false, QDialog::Accepted, 0.25},
        {QString("9000"), true, QDialog::Rejected, 0},
        {std::nullopt, false, QDialog::Rejected, 0},
    };
    for (const Case& c : cases) {
        std::string seen;
        CSetFloatValueDialog::SetResponder([&](const CSetFloatValueDialog& d) {
            EXPECT_FALSE(d.isVisible());
            seen = QString::asprintf("%s %g %g %g", d.GetName(), double(d.GetMinimum()), double(d.GetMaximum()),
                                     double(d.GetCurrentValue()))
                       .toStdString();
            return c.answer;
        });
        CSetFloatValueDialog dialog(0.0f, c.integer ? 5000.0f : 1.0f, 0.5f, "Value", c.integer);
        EXPECT_EQ(dialog.Ask(), c.result);
        EXPECT_EQ(seen, c.integer ? "Value 0 5000 0.5" : "Value 0 1 0.5");
        EXPECT_FALSE(QApplication::activeModalWidget());
        if (c.result != QDialog::Accepted) continue;
        if (c.integer) {
            EXPECT_EQ(dialog.GetIntResult(), int(c.value));
        } else {
            EXPECT_FLOAT_EQ(dialog.GetFloatResult(), float(c.value));
        }
    }
    // Without a responder the dialog is shown again (answered here through its window).
    CSetFloatValueDialog::SetResponder({});
    dravvel_test::OnNextModal<CSetFloatValueDialog>([](CSetFloatValueDialog* d) { d->reject(); });
    CSetFloatValueDialog dialog(0.0f, 1.0f, 0.5f, "Value", false);
    EXPECT_EQ(dialog.Ask(), QDialog::Rejected);
}

}  // namespace

