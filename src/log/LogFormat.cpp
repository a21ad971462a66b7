/*
 * Formats dates and printf-style log messages using regional separators held in a TFormatSettings
 * value. FromLocale fills that value from a QLocale. FormatDateTime expands a pattern of letter
 * codes. LogFormat runs a TFormatter, whose Run copies literal text and hands each "%" to
 * Specifier; Specifier reads an optional index, a width and a precision, and Convert checks the
 * next argument's kind against the type letter. Any malformed specifier or mismatched argument
 * throws ELogFormatError through Invalid, so a caller never gets partial output. m_next, the index
 * of the next argument, is shared by all specifiers of one run.
 */
#include "LogFormat.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>

namespace {

// The first separator between the fields of a Qt date or time format, e.g.
// "." of "dd.MM.yy"; quoted literals are skipped.
QString FirstSeparator(const QString& Format, const QString& Fallback)
{
    // quoted flips at each "'", so everything between a pair of quotes is skipped.
    bool quoted = false;
    bool seenField = false;
    for (QChar c : Format) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c.isLetter()) {
            seenField = true;
            continue;
        }
        // Characters before the first field and all spaces are passed over. For "h:mm AP" the
        // result is ":", while "dd MMM yyyy", which has only spaces between its fields, gives
        // Fallback.
        if (seenField && !c.isSpace())
            return QString(c);
    }
    return Fallback;
}

QString TwoDigits(int v)
{
    // The value is padded to at least two digits and never cut short.
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

}  // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& Locale)
{
    TFormatSettings s;
    // The C locale keeps every default.
    if (Locale.language() == QLocale::C)
        return s;
    s.DateSeparator = FirstSeparator(Locale.dateFormat(QLocale::ShortFormat), s.DateSeparator);
    s.TimeSeparator = FirstSeparator(Locale.timeFormat(QLocale::ShortFormat), s.TimeSeparator);
    for (int m = 1; m <= 12; ++m) {
        const QString name = Locale.monthName(m, QLocale::ShortFormat);
        // An empty month name keeps the default name for that month.
        if (!name.isEmpty())
            s.ShortMonthNames[std::size_t(m - 1)] = name;
    }
    if (!Locale.decimalPoint().isEmpty())
        s.DecimalSeparator = Locale.decimalPoint();
    // Unlike the decimal point, the group separator is taken even when it is empty, and grouping
    // then inserts nothing.
    s.ThousandSeparator = Locale.groupSeparator();
    return s;
}

QString FormatDateTime(const QString& Pattern, const QDateTime& Moment, const TFormatSettings& Settings)
{
    const QDate date = Moment.date();
    const QTime time = Moment.time();
    const QStringView p(Pattern);
    QString out;
    out.reserve(Pattern.size() + 8);
    // Longer codes are tried first, so "mmm" wins over "mm". A character that begins no code is
    // copied as written, including a lone "m" or "d" and any quote mark.
    for (qsizetype i = 0; i < p.size();) {
        const QStringView rest = p.mid(i);
        if (rest.startsWith(u"yyyy")) {
            // The year is padded to four digits.
            out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            i += 4;
        } else if (rest.startsWith(u"mmm")) {
            out += Settings.ShortMonthNames[std::size_t(date.month() - 1)];
            i += 3;
        } else if (rest.startsWith(u"mm")) {
            out += TwoDigits(date.month());
            i += 2;
        } else if (rest.startsWith(u"dd")) {
            out += TwoDigits(date.day());
            i += 2;
        } else if (rest.startsWith(u"hh")) {
            out += TwoDigits(time.hour());
            i += 2;
        } else if (rest.startsWith(u"nn")) {
            out += TwoDigits(time.minute());
            i += 2;
        } else if (rest.startsWith(u"ss")) {
            out += TwoDigits(time.second());
            i += 2;
        } else if (p[i] == u'/') {
            out += Settings.DateSeparator;
            ++i;
        } else if (p[i] == u':') {
            out += Settings.TimeSeparator;
            ++i;
        } else {
            out += p[i];
            ++i;
        }
    }
    return out;
}

// ------------------------------------------------------------------ Format

namespace {

// Widths and precisions above this are refused rather than allocated.
constexpr int MaxFieldSize = 65535;
// More digits than a double carries are not shown.
constexpr int MaxFloatDigits = 18;

class TFormatter {
public:
    TFormatter(const QString& Fmt, std::span<const TFormatArg> Args, const TFormatSettings& Settings)
        : m_fmt(Fmt), m_args(Args), m_settings(Settings)
    {
    }

    QString Run()
    {
        QString out;
        out.reserve(m_fmt.size());
        const qsizetype n = m_fmt.size();
        qsizetype i = 0;
        // "%%" gives a "%", while a "%" at the very end of the format throws.
        while (i < n) {
            const QChar c = m_fmt[i++];
            if (c != u'%') {
                out += c;
                continue;
            }
            if (i >= n)
                Invalid();
            if (m_fmt[i] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            out += Specifier(i);
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const
    {
        throw ELogFormatError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(m_fmt));
    }

    const TFormatArg& NextArg()
    {
        // m_next can become negative or run past the arguments after an index prefix; both cases
        // throw here.
        if (m_next < 0 || std::size_t(m_next) >= m_args.size())
            Invalid();
        return m_args[std::size_t(m_next++)];
    }

    int IntArg()
    {
        const TFormatArg& a = NextArg();
        // Only integer arguments within ±MaxFieldSize are accepted; IntArg serves "*" widths, "*"
        // precisions and "*:" indexes.
        if (a.Kind() == TFormatArg::TKind::Int && a.Int() >= -MaxFieldSize && a.Int() <= MaxFieldSize)
            return int(a.Int());
        if (a.Kind() == TFormatArg::TKind::UInt && a.UInt() <= std::uint64_t(MaxFieldSize))
            return int(a.UInt());
        Invalid();
    }

    // Digits or "*" at i; nullopt when neither is there.
    std::optional<int> Number(qsizetype& i)
    {
        if (i < m_fmt.size() && m_fmt[i] == u'*') {
            ++i;
            // "*" takes its value from the next argument, which also advances m_next.
            return IntArg();
        }
        if (i >= m_fmt.size() || !m_fmt[i].isDigit())
            return std::nullopt;
        int v = 0;
        while (i < m_fmt.size() && m_fmt[i].isDigit()) {
            v = v * 10 + m_fmt[i].digitValue();
            // Checking after each digit keeps v from overflowing an int: v is at most 65535 before
            // the next step, so v * 10 + 9 stays small.
            if (v > MaxFieldSize)
                Invalid();
            ++i;
        }
        return v;
    }

    QString Specifier(qsizetype& i)
    {
        const qsizetype n = m_fmt.size();
        // [index ":"]
        qsizetype j = i;
        while (j < n && m_fmt[j].isDigit())
            ++j;
        // Digits followed by ":" form an argument index. "%1:s" sets m_next to 1, so the string is
        // the second argument, and later specifiers without an index go on from the third.
        if (j < n && m_fmt[j] == u':' && j > i) {
            m_next = *Number(i);
            ++i;
        } else if (i + 1 < n && m_fmt[i] == u'*' && m_fmt[i + 1] == u':') {
            ++i;
            m_next = IntArg();
            ++i;
        }
        bool left = false;
        if (i < n && m_fmt[i] == u'-') {
            left = true;
            ++i;
        }
        int width = Number(i).value_or(0);
        // A negative width from "*" means left justification: with -5, "%*d" pads on the right to
        // five characters.
        if (width < 0) {
            left = true;
            width = -width;
        }
        std::optional<int> prec;
        if (i < n && m_fmt[i] == u'.') {
            ++i;
            prec = Number(i);
            // A negative precision from "*" counts as none.
            if (prec && *prec < 0)
                prec.reset();
        }
        if (i >= n)
            Invalid();
        // The type letter ignores case, so "%D" works like "%d".
        const QChar type = m_fmt[i++].toLower();
        QString text = Convert(type.unicode(), prec);
        // The width only pads with spaces; it never cuts the text.
        if (text.size() < width)
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        return text;
    }

    QString Convert(char16_t Type, std::optional<int> Prec)
    {
        const TFormatArg& a = NextArg();
        using K = TFormatArg::TKind;
        switch (Type) {
        case u'd':
            if (a.Kind() == K::Int)
                return Integer(a.Int() < 0, a.Int() < 0 ? 0 - std::uint64_t(a.Int()) : std::uint64_t(a.Int()), 10, Prec);
            if (a.Kind() == K::UInt)
                return Integer(false, a.UInt(), 10, Prec);
            break;
        case u'u':
        case u'x':
            if (a.Kind() == K::Int || a.Kind() == K::UInt)
                return Integer(false, Unsigned(a), Type == u'x' ? 16 : 10, Prec);
            break;
        case u'e':
        case u'f':
        case u'g':
        case u'n':
            if (a.Kind() == K::Float)
                return Float(Type, a.Float(), Prec);
            break;
        case u's':
            if (a.Kind() == K::String)
                return Prec ? a.String().left(*Prec) : a.String();
            break;
        case u'p':
            if (a.Kind() == K::Pointer)
                return QStringLiteral("%1").arg(a.UInt(), int(sizeof(void*) * 2), 16, QLatin1Char('0')).toUpper();
            break;
        default:
            break;
        }
        // Reached for an unknown type letter or an argument of the wrong kind. The argument was
        // already consumed by NextArg.
        Invalid();
    }

    // The bits of a as an unsigned number of its own width.
    static std::uint64_t Unsigned(const TFormatArg& a)
    {
        if (a.Kind() == TFormatArg::TKind::UInt)
            return a.UInt();
        const std::uint64_t bits = std::uint64_t(a.Int());
        // An Int of -1 with Bytes 4 keeps the low 32 bits, 4294967295, so "%u" shows that number
        // and "%x" shows FFFFFFFF. The Bytes() >= 8 test avoids a shift by 64.
        return a.Bytes() >= 8 ? bits : bits & ((std::uint64_t(1) << (a.Bytes() * 8)) - 1);
    }

    static QString Integer(bool Negative, std::uint64_t Magnitude, int Base, std::optional<int> Prec)
    {
        QString digits = QString::number(Magnitude, Base).toUpper();
        // The precision is a minimum count of digits, and the sign is not counted: -5 with ".3"
        // gives "-005".
        if (Prec && digits.size() < *Prec)
            digits = digits.rightJustified(*Prec, u'0');
        return Negative ? QChar(u'-') + digits : digits;
    }

    QString Float(char16_t Type, double v, std::optional<int> Prec) const
    {
        if (std::isnan(v))
            return QStringLiteral("NAN");
        if (std::isinf(v))
            return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
        char buf[512];
        QString s;
        if (Type == u'f' || Type == u'n') {
            // "f" and "n" default to two decimals, capped at 18, and "n" also groups thousands.
            const int p = std::min(Prec.value_or(2), MaxFloatDigits);
            std::snprintf(buf, sizeof buf, "%.*f", p, v);
            s = QString::fromLatin1(buf);
            return Localise(s, Type == u'n');
        }
        // For "e" and "g", the precision is a count of significant digits from 1 to 18, default
        // 15; "%.*E" with p - 1 prints p of them.
        const int p = std::clamp(Prec.value_or(15), 1, MaxFloatDigits);
        std::snprintf(buf, sizeof buf, "%.*E", p - 1, v);
        s = QString::fromLatin1(buf);
        const qsizetype e = s.indexOf(u'E');
        const int exponent = s.mid(e + 1).toInt();
        QString mantissa = s.left(e);
        if (Type == u'g') {
            // "g" uses fixed notation when the exponent lies in -5..p-1, or when the value is
            // zero. With the default p of 15, 1234.5 has exponent 3 and prints with 11 decimals,
            // and trimming gives "1234.5"; with "%.3g" it becomes "1.23E+003".
            if (exponent < p && (exponent >= -5 || v == 0)) {
                std::snprintf(buf, sizeof buf, "%.*f", std::max(0, p - 1 - exponent), v);
                return Localise(TrimZeros(QString::fromLatin1(buf)), false);
            }
            mantissa = TrimZeros(mantissa);
        }
        // The exponent is always signed and has at least three digits.
        const QString exp = QStringLiteral("%1").arg(std::abs(exponent), 3, 10, QLatin1Char('0'));
        return Localise(mantissa, false) + (exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+")) + exp;
    }

    static QString TrimZeros(QString s)
    {
        // Without a "." there is nothing to trim, and "100" must not become "1".
        if (!s.contains(u'.'))
            return s;
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
        return s;
    }

    // C formatting to the regional decimal (and thousand) separators.
    QString Localise(const QString& s, bool Group) const
    {
        // The C output is split at its "." and rejoined with the regional separator. Grouping
        // inserts from the right so earlier indexes stay valid: "1234567" becomes "1234,567" and
        // then "1,234,567".
        qsizetype dot = s.indexOf(u'.');
        QString intPart = dot < 0 ? s : s.left(dot);
        const QString frac = dot < 0 ? QString() : s.mid(dot + 1);
        if (Group) {
            const bool neg = intPart.startsWith(u'-');
            QString digits = neg ? intPart.mid(1) : intPart;
            for (qsizetype k = digits.size() - 3; k > 0; k -= 3)
                digits.insert(k, m_settings.ThousandSeparator);
            intPart = neg ? QChar(u'-') + digits : digits;
        }
        return dot < 0 ? intPart : intPart + m_settings.DecimalSeparator + frac;
    }

    const QString& m_fmt;
    std::span<const TFormatArg> m_args;
    const TFormatSettings& m_settings;
    // Shared across all specifiers of one Run, so arguments are consumed in format order unless an
    // index resets it.
    int m_next = 0;
};

}  // namespace

// Throws ELogFormatError on any malformed specifier or mismatched argument.
QString LogFormat(const QString& Fmt, std::span<const TFormatArg> Args, const TFormatSettings& Settings)
{
    return TFormatter(Fmt, Args, Settings).Run();
}
