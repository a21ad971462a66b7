#pragma once
// A spin edit: a whole number held as text, with up and down buttons.
//
// - Value reads the text as a whole number, NOT held to the bounds: what the
//   user types counts unchanged until the field loses the focus, which then
//   sets a value outside the bounds to the nearer bound.
// - A text that is no whole number reads as MinValue, and the text is then
//   replaced by MinValue.
// - Setting Value (code, buttons, Up/Down keys) keeps it within the bounds.
// - ValueFromAnyThread() gives the value of the moment to another thread
//   without waiting for the main thread; when the text is no number it
//   returns MinValue and has the main thread put MinValue into the text.

#include "Components.h"

#include <QAbstractSpinBox>

#include <atomic>
#include <optional>

class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    explicit TSpinEdit(QWidget* parent = nullptr, const QString& name = QString());

    // Main thread (from another thread it is ValueFromAnyThread).
    int Value();
    void SetValue(int value);
    int MinValue() const { return m_min.load(std::memory_order_relaxed); }
    void SetMinValue(int value);
    int MaxValue() const { return m_max.load(std::memory_order_relaxed); }
    void SetMaxValue(int value);
    int Increment() const { return m_increment; }
    void SetIncrement(int value) { m_increment = value; }
    QString Text() const;
    // Sets the text as the user would type it (no bounds applied).
    void SetText(const QString& text);

    // Any thread.
    int ValueFromAnyThread();

    // The text read as a whole number (blanks around it allowed); nothing when
    // it is none or does not fit 32 bits.
    static std::optional<int> ParseWholeNumber(const QString& text);

    TNotifyEvent OnChange;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void TextChanged(const QString& text);
    void ReplaceInvalidText();
    int Clamp(int value) const;

    std::atomic<int> m_min{0};
    std::atomic<int> m_max{100};
    int m_increment = 1;
    // The mirror of the text: its number, or NoNumber.
    static constexpr long long NoNumber = -(1LL << 40);
    std::atomic<long long> m_mirror{0};
    std::atomic<bool> m_replacePending{false};
};

// Other names the window description uses for the same control.
using TJvSpinEdit = TSpinEdit;
using TCSpinEdit = TSpinEdit;
