/*
 * Builds a modal dialog that shows a name, a valid range and a current value, then reads the typed
 * text back as one number and accepts it only inside the range. The constructor formats every text
 * in the C locale and cuts it to 255 characters. ReadLeadingNumber parses the edit with
 * from_chars. ReadValue checks the range and fills both the float and the int result, and both
 * accept and Ask go through it. A process-wide responder, while set, lets Ask answer without
 * showing anything, and its text takes the same ReadValue path as a typed one.
 */
#include "dialogs/CSetFloatValueDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

#include "debuglog/DebugLog.h"

namespace {

// A function-local static, so one responder is shared by every dialog; SetResponder replaces it
// and Ask reads it.
CSetFloatValueDialog::Responder& TheResponder()
{
    static CSetFloatValueDialog::Responder responder;
    return responder;
}

// Every text of the dialog is formatted into a 256-character buffer.
QString Cut(const QString& text) { return text.left(255); }

// Truncation towards zero that saturates at the int range (NaN reads 0), so odd bounds
// or values handed in by a caller still format.
int Truncate(double v)
{
    // Examples: 3e9 gives INT_MAX, -2.7 gives -2, 2.7 gives 2.
    if (std::isnan(v)) return 0;
    // The bounds are checked before the cast because int(v) is undefined for a double outside the
    // int range.
    if (v <= double(INT_MIN)) return INT_MIN;
    if (v >= double(INT_MAX)) return INT_MAX;
    return int(v);
}

// Decimal magnitude of a number text that does not fit a double: above 0 it overflowed,
// otherwise it underflowed. [p, end) holds digits, an optional point and an optional exponent.
bool Overflows(const char* p, const char* end)
{
    // Counts the digits before the point once the first non-zero digit is seen, and subtracts the
    // zeros right after the point when no non-zero digit has come yet. "123.4" gives 3, "0.001"
    // gives -2, and "1e400" gives 1 + 400 = 401, which is an overflow.
    long long magnitude = 0;
    bool seenNonZero = false, afterPoint = false;
    for (; p < end && ((*p >= '0' && *p <= '9') || *p == '.'); ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (!seenNonZero) {
            if (*p != '0') {
                seenNonZero = true;
                if (!afterPoint) ++magnitude;
            } else if (afterPoint) {
                --magnitude;
            }
        } else if (!afterPoint) {
            ++magnitude;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        long long exponent = 0;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
        // The exponent is capped at 1000000 so that a long run of digits cannot overflow the long
        // long.
        for (; p < end && *p >= '0' && *p <= '9'; ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1000000LL);
        magnitude += negative ? -exponent : exponent;
    }
    // For example "1e-400" gives 1 - 400 = -399, so it underflowed and reads as 0.
    return magnitude > 0;
}

}  // namespace

// m_name keeps the caller's pointer, not a copy, so the name must outlive the dialog because
// GetName returns it.
CSetFloatValueDialog::CSetFloatValueDialog(float minimum, float maximum, float current, const char* name,
                                           bool integerMode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_minimum(minimum), m_maximum(maximum), m_current(current), m_name(name), m_integerMode(integerMode)
{
    // A null name reads as an empty text, so the title becomes "Set " and the label ":".
    const QString nameText = QString::fromUtf8(name ? name : "");
    setWindowTitle(Cut(QStringLiteral("Set %1").arg(nameText)));

    auto* valueLabel = new QLabel(Cut(QStringLiteral("%1:").arg(nameText)), this);
    m_edit = new QLineEdit(this);
    auto* rangeCaption = new QLabel(QStringLiteral("Valid Range:"), this);
    // Locale-independent formatting, as printf in the C locale.
    const QString range = integerMode ? QString::asprintf("%d to %d", Truncate(minimum), Truncate(maximum))
                                      : QString::asprintf("%.3f to %.3f", double(minimum), double(maximum));
    auto* rangeLabel = new QLabel(Cut(range), this);
    // Integer mode shows the current value truncated, so 2.9 shows as "2"; float mode shows five
    // decimals.
    m_edit->setText(Cut(integerMode ? QString::asprintf("%d", Truncate(current))
                                    : QString::asprintf("%.5f", double(current))));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // OK is the default button, so Enter runs accept and its range check. Cancel is not
    // auto-default, so focusing it does not take Enter over.
    ok->setDefault(true);
    ok->setAutoDefault(true);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CSetFloatValueDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CSetFloatValueDialog::reject);

    // These ids match the header's list; GetControl looks them up, and each widget also gets an
    // object name such as "control1080".
    m_controls = {{1083, valueLabel}, {1080, m_edit}, {1082, rangeLabel}, {1, ok}, {2, cancel}};
    for (auto& [id, widget] : m_controls) {
        widget->setObjectName(QStringLiteral("control%1").arg(id));
        widget->setProperty("controlId", id);
    }

    auto* grid = new QGridLayout;
    grid->addWidget(valueLabel, 0, 0);
    grid->addWidget(m_edit, 0, 1);
    grid->addWidget(rangeCaption, 1, 0);
    grid->addWidget(rangeLabel, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// An unknown id gives nullptr.
QWidget* CSetFloatValueDialog::GetControl(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// from_chars ignores the locale and accepts no leading '+', so blanks and one sign are handled
// here and the magnitude is parsed without its sign.
double CSetFloatValueDialog::ReadLeadingNumber(const QString& text, bool integerMode)
{
    const std::string s = text.toStdString();
    const char* p = s.c_str();
    const char* end = p + s.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Without this check, "--5" would reach from_chars as "-5" and the outer sign would turn it
    // back into 5.
    if (p < end && (*p == '+' || *p == '-')) return 0.0;  // a second sign is not a number
    // Decimal digits only, so "12.7" reads 12 and "abc" reads 0. An overflow becomes LLONG_MAX and
    // is then clamped: "99999999999999999999" gives INT_MAX, and with a leading minus it gives
    // INT_MIN.
    if (integerMode) {
        long long value = 0;
        auto [next, error] = std::from_chars(p, end, value);
        if (next == p) return 0.0;
        if (error == std::errc::result_out_of_range) value = LLONG_MAX;
        double v = negative ? -double(value) : double(value);
        return std::fmax(double(INT_MIN), std::fmin(double(INT_MAX), v));
    }
    double value = 0.0;
    auto [next, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (next == p) return 0.0;
    // Out of range leaves the value untouched: an overflow reads as infinite, an underflow as 0.
    if (error == std::errc::result_out_of_range) value = Overflows(p, next) ? HUGE_VAL : 0.0;
    // The sign is applied last, so "-1e400" gives -HUGE_VAL, which no finite minimum accepts.
    return negative ? -value : value;
}

void CSetFloatValueDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus and a full selection let typing replace the shown value at once.
    m_edit->setFocus(Qt::OtherFocusReason);
    m_edit->selectAll();
    m_edit->end(true);  // caret in view with the whole text selected
    m_edit->selectAll();
}

void CSetFloatValueDialog::SetResponder(Responder responder) { TheResponder() = std::move(responder); }

// With no responder the dialog runs through exec. A responder answering nothing gives Rejected
// without reading the edit.
int CSetFloatValueDialog::Ask()
{
    if (!TheResponder()) return exec();
    const std::optional<QString> answer = TheResponder()(*this);
    QString refusal;
    if (answer) {
        m_edit->setText(*answer);
        // The answer becomes the edit's text, so it is parsed and checked exactly as an OK click
        // would be, and the results are filled on success.
        if (ReadValue(refusal)) {
            setResult(QDialog::Accepted);
            return QDialog::Accepted;
        }
        // Scripted runs show no message box; the refusal text goes to the debug log instead.
        dravvel::DebugLog("Invalid Value: %s\n", refusal.toLocal8Bit().constData());
    }
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
}

bool CSetFloatValueDialog::ReadValue(QString& refusal)
{
    // Float mode compares after converting to float: with maximum 1, a typed 1.00000001 rounds to
    // 1.0f and is accepted. Integer mode compares the whole double, so "5" against a maximum of
    // 4.5 is refused.
    const double value = ReadLeadingNumber(m_edit->text(), m_integerMode);
    const float asFloat = float(value);
    // Compared as floating-point; the bounds themselves are accepted. NaN is never in range.
    const bool inRange = m_integerMode ? (value >= double(m_minimum) && value <= double(m_maximum))
                                       : (asFloat >= m_minimum && asFloat <= m_maximum);
    if (!inRange) {
        refusal = Cut(m_integerMode ? QString::asprintf("Value %d is out of range", Truncate(value))
                                    : QString::asprintf("Value %.5f is out of range", double(asFloat)));
        return false;
    }
    // In integer mode ReadLeadingNumber has already made the value whole and within int, so
    // Truncate keeps it and the float result is the same number.
    if (m_integerMode) {
        m_intResult = Truncate(value);
        m_floatResult = float(value);
    } else {
        // In float mode the int result truncates towards zero: 2.9 gives 2 and -2.9 gives -2.
        m_floatResult = asFloat;
        m_intResult = Truncate(asFloat);
    }
    return true;
}

// Overrides accept so that OK and Enter leave the dialog open on an out-of-range value and show
// the refusal in a box on top of it.
void CSetFloatValueDialog::accept()
{
    QString refusal;
    if (!ReadValue(refusal)) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Invalid Value"), refusal, QMessageBox::Ok, this);
        box.exec();
        return;
    }
    QDialog::accept();
}
