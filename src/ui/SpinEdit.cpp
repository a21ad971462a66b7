/*
 * Runs a whole-number spin box whose value lives only as the line edit's text. Every text change
 * is parsed and stored in an atomic mirror, which lets ValueFromAnyThread answer from another
 * thread, while Value on the widget's own thread parses the text directly. The bounds are atomics
 * applied by SetValue and stepBy; typed text is held to them only when the focus leaves. Text that
 * is no number is replaced by MinValue, either when it is read or through a queued call made from
 * another thread.
 */
#include "SpinEdit.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QThread>

TSpinEdit::TSpinEdit(QWidget* parent, const QString& name) : QAbstractSpinBox(parent)
{
    setObjectName(name);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // Every text change, including setText from code, passes through TextChanged, which keeps the
    // mirror current and fires OnChange.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) { TextChanged(text); });
    lineEdit()->setText(QStringLiteral("0"));
}

std::optional<int> TSpinEdit::ParseWholeNumber(const QString& text)
{
    // The whole trimmed text must be an optional sign and digits, so " 42 " gives 42, while "1.5",
    // "0x10" and "" give nothing; toInt then rejects values beyond 32 bits, such as "3000000000".
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!wholeNumber.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

void TSpinEdit::TextChanged(const QString& text)
{
    const std::optional<int> value = ParseWholeNumber(text);
    // NoNumber lies outside the int range, so it cannot collide with a parsed value; the release
    // store pairs with the acquire load in ValueFromAnyThread.
    m_mirror.store(value ? *value : NoNumber, std::memory_order_release);
    FireGuarded(OnChange, this);
}

// The upper bound is applied first, so when MinValue exceeds MaxValue the result is MinValue: with
// min 10 and max 5, the value 7 becomes 5 and then 10.
int TSpinEdit::Clamp(int value) const
{
    const int lo = MinValue();
    const int hi = MaxValue();
    if (value > hi)
        value = hi;
    if (value < lo)
        value = lo;
    return value;
}

int TSpinEdit::Value()
{
    if (QThread::currentThread() != thread())
        return ValueFromAnyThread();  // never touch the widget from another thread
    const std::optional<int> value = ParseWholeNumber(Text());
    if (!value) {
        // The replacement goes through setText, so the mirror and OnChange follow it as well.
        ReplaceInvalidText();
        return MinValue();
    }
    return *value;
}

void TSpinEdit::SetValue(int value)
{
    // Comparing the texts avoids a textChanged signal and an OnChange when nothing changes; "+5"
    // still differs from "5" and is rewritten.
    const QString text = QString::number(Clamp(value));
    if (text != Text())
        lineEdit()->setText(text);
}

void TSpinEdit::SetMinValue(int value)
{
    m_min.store(value, std::memory_order_relaxed);
}

void TSpinEdit::SetMaxValue(int value)
{
    m_max.store(value, std::memory_order_relaxed);
}

QString TSpinEdit::Text() const
{
    return lineEdit()->text();
}

void TSpinEdit::SetText(const QString& text)
{
    lineEdit()->setText(text);
}

int TSpinEdit::ValueFromAnyThread()
{
    if (QThread::currentThread() == thread())
        return Value();
    const long long mirror = m_mirror.load(std::memory_order_acquire);
    if (mirror != NoNumber)
        return int(mirror);
    // The text is put back to the minimum on the main thread, once per
    // request and only if it is still no number by then (the user may have
    // typed on meanwhile).
    if (!m_replacePending.exchange(true)) {
        // The exchange keeps at most one queued replacement pending, and the lambda clears the
        // flag before it runs so that a later request can queue again.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_replacePending.store(false);
                ReplaceInvalidText();
            },
            Qt::QueuedConnection);
    }
    return MinValue();
}

void TSpinEdit::ReplaceInvalidText()
{
    if (!ParseWholeNumber(Text()))
        lineEdit()->setText(QString::number(MinValue()));
}

void TSpinEdit::stepBy(int steps)
{
    // 64-bit arithmetic keeps INT_MAX plus a step from wrapping before the clamp.
    const long long next = (long long)Value() + (long long)steps * m_increment;
    // The upper bound is raised to MinValue so that clamp gets lo <= hi; when MaxValue < MinValue,
    // every step lands on MinValue.
    const long long bounded = std::clamp<long long>(next, MinValue(), std::max(MinValue(), MaxValue()));
    SetValue(int(bounded));
    lineEdit()->selectAll();
}

QValidator::State TSpinEdit::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    // Digits with an optional sign; the number need not be in range yet.
    static const QRegularExpression typing(QStringLiteral("^[+-]?[0-9]*$"));
    if (!typing.match(input).hasMatch())
        return QValidator::Invalid;
    // An empty text or a lone sign is Intermediate, and so are digits too long for 32 bits;
    // letters are Invalid, so the line edit refuses them.
    return ParseWholeNumber(input) ? QValidator::Acceptable : QValidator::Intermediate;
}

void TSpinEdit::fixup(QString& input) const
{
    // Text that is no number stays as typed; reading the value deals with it.
    Q_UNUSED(input);
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    // Both buttons stay enabled even at a bound; stepBy then clamps.
    return StepUpEnabled | StepDownEnabled;
}

void TSpinEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    // Value first replaces text that is no number; SetValue then pulls a value outside the bounds
    // to the nearer bound.
    const int value = Value();
    if (Clamp(value) != value)
        SetValue(value);
}
