#pragma once
// Text formatting for the log: the date-time patterns of timestamps and
// archive names, and a printf-like Format over a typed argument list.

#include "Exception.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <array>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>

// The user's regional settings that formatting reads. Taken from a QLocale;
// "/", ":", English month abbreviations and "." where the locale gives none.
struct TFormatSettings {
    QString DateSeparator = QStringLiteral("/");
    QString TimeSeparator = QStringLiteral(":");
    std::array<QString, 12> ShortMonthNames {
        QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
        QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    QString DecimalSeparator = QStringLiteral(".");
    QString ThousandSeparator = QStringLiteral(",");

    static TFormatSettings FromLocale(const QLocale& Locale);
    static TFormatSettings System() { return FromLocale(QLocale::system()); }
};

// Formats the date and time of Moment (as it stands, without conversion) by
// Pattern: "yyyy" year, "mm" month, "mmm" abbreviated month name, "dd" day,
// "hh" hour 00..23, "nn" minutes, "ss" seconds, "/" the date separator, ":"
// the time separator; every other character is copied.
QString FormatDateTime(const QString& Pattern, const QDateTime& Moment,
                       const TFormatSettings& Settings = {});

// A format string that does not fit its arguments.
class ELogFormatError : public Exception {
public:
    using Exception::Exception;
};

// One argument of LogFormat. Integers, floating-point numbers, strings and
// pointers only; a bool or an enum has to be converted by the caller.
class TFormatArg {
public:
    enum class TKind { Int, UInt, Float, String, Pointer };

    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t>
                 && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>)
    TFormatArg(T Value)
        : m_kind(std::is_signed_v<T> ? TKind::Int : TKind::UInt)
        , m_bytes(int(sizeof(T)))
    {
        if constexpr (std::is_signed_v<T>)
            m_int = Value;
        else
            m_uint = Value;
    }
    TFormatArg(bool) = delete;
    TFormatArg(char Value) : m_kind(TKind::String), m_string(QChar::fromLatin1(Value)) {}
    TFormatArg(QChar Value) : m_kind(TKind::String), m_string(Value) {}
    TFormatArg(double Value) : m_kind(TKind::Float), m_float(Value) {}
    TFormatArg(float Value) : m_kind(TKind::Float), m_float(Value) {}
    TFormatArg(const QString& Value) : m_kind(TKind::String), m_string(Value) {}
    TFormatArg(const char* Value) : m_kind(TKind::String), m_string(QString::fromUtf8(Value)) {}
    TFormatArg(const void* Value) : m_kind(TKind::Pointer), m_uint(reinterpret_cast<std::uintptr_t>(Value)) {}
    TFormatArg(std::nullptr_t) : m_kind(TKind::Pointer) {}

    TKind Kind() const { return m_kind; }
    std::int64_t Int() const { return m_int; }
    std::uint64_t UInt() const { return m_uint; }
    int Bytes() const { return m_bytes; }
    double Float() const { return m_float; }
    const QString& String() const { return m_string; }

private:
    TKind m_kind;
    int m_bytes = 8;
    std::int64_t m_int = 0;
    std::uint64_t m_uint = 0;
    double m_float = 0;
    QString m_string;
};

using TFormatArgs = std::initializer_list<TFormatArg>;

// printf-like formatting: "%" [index ":"] ["-"] [width] ["." precision] type,
// where index, width and precision may be "*" (taken from the arguments) and
// type is one of d u x (integers), e f g n (floating point), s (string),
// p (pointer); "%%" is a percent sign. A specifier without a fitting argument
// raises ELogFormatError; surplus arguments are ignored.
QString LogFormat(const QString& Fmt, std::span<const TFormatArg> Args, const TFormatSettings& Settings = {});
inline QString LogFormat(const QString& Fmt, TFormatArgs Args, const TFormatSettings& Settings = {})
{
    return LogFormat(Fmt, std::span<const TFormatArg>(Args.begin(), Args.size()), Settings);
}
