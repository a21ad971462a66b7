// Date-time patterns, regional settings and the printf-like Format.

#include "LogFormat.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <vector>

TEST(FormatDateTime, Patterns)
{
    // 07:04:09 has single-digit fields, so it shows the zero padding of hh, nn and ss.
    const QDateTime t(QDate(2010, 8, 3), QTime(7, 4, 9), QTimeZone(7200));
    TFormatSettings de;
    de.DateSeparator = QStringLiteral(".");
    de.TimeSeparator = QStringLiteral("-");
    // Index 7 is August, as the months count from 0.
    de.ShortMonthNames[7] = QStringLiteral("Aug.");
    // With de, "/" prints as the date separator and ":" as the time separator, so "dd/mmm/yyyy"
    // becomes "03" "." "Aug." "." "2010". "mmmm" is read as "mmm" followed by a literal "m"; "yy",
    // single letters, upper case and brackets pass through as they are.
    const std::vector<std::tuple<QString, TFormatSettings, QString>> cases {
        {"yyyy-mm-dd hh:nn:ss ", {}, "2010-08-03 07:04:09 "},
        {"dd/mmm/yyyy hh:nn:ss ", {}, "03/Aug/2010 07:04:09 "},
        {"dd/mmm/yyyy hh:nn:ss", de, "03.Aug..2010 07-04-09"},
        {"mm-yyyy", de, "08-2010"},
        {"mmmm yy m d h [x]", {}, "Augm yy m d h [x]"},
        {"YYYY", {}, "YYYY"},
        {"", {}, ""},
    };
    for (const auto& [pattern, settings, expected] : cases) {
        SCOPED_TRACE(pattern.toStdString());
        EXPECT_EQ(FormatDateTime(pattern, t, settings), expected);
    }
    // A year below 1000 is padded to four digits.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy"), QDateTime(QDate(33, 1, 1), QTime(0, 0))), QStringLiteral("0033"));
}

TEST(FormatSettings, FromLocale)
{
    const TFormatSettings c = TFormatSettings::FromLocale(QLocale::c());
    EXPECT_EQ(c.DateSeparator, QStringLiteral("/"));
    EXPECT_EQ(c.TimeSeparator, QStringLiteral(":"));
    EXPECT_EQ(c.ShortMonthNames[7], QStringLiteral("Aug"));
    EXPECT_EQ(c.DecimalSeparator, QStringLiteral("."));

    const TFormatSettings de = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DateSeparator, QStringLiteral("."));
    EXPECT_EQ(de.TimeSeparator, QStringLiteral(":"));
    // Month 3 of the locale is index 2.
    EXPECT_EQ(de.ShortMonthNames[2], QLocale(QLocale::German, QLocale::Germany).monthName(3, QLocale::ShortFormat));
    EXPECT_EQ(de.DecimalSeparator, QStringLiteral(","));

    const TFormatSettings us = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.DateSeparator, QStringLiteral("/"));
    EXPECT_EQ(us.ShortMonthNames[0], QStringLiteral("Jan"));
}

TEST(LogFormat, Conversions)
{
    int local = 0;
    const void* ptr = &local;
    // A pointer prints as 16 upper-case hexadecimal digits, padded with zeros.
    const QString ptrText = QStringLiteral("%1").arg(quintptr(ptr), 16, 16, QLatin1Char('0')).toUpper();
    TFormatSettings de;
    de.DecimalSeparator = QStringLiteral(",");
    de.ThousandSeparator = QStringLiteral(".");
    struct Case {
        QString fmt;
        std::vector<TFormatArg> args;
        QString expected;
        TFormatSettings settings {};
    };
    // For %u and %x the argument's own width decides: int -1 gives 32 bits, int64 -1 gives 64.
    // "%1:s %0:s %s" picks b, then a, then the argument after index 0. Each "*" takes its width
    // from the next argument.
    const std::vector<Case> cases {
        {"plain 100%%", {}, "plain 100%"},
        {"%s-%s.%d", {"Tarnwick.log", "08-2010", 3}, "Tarnwick.log-08-2010.3"},
        {"[%5d|%-5d|%.3d|%5.3d]", {42, 42, 7, -7}, "[   42|42   |007| -007]"},
        {"%d %d", {INT64_MIN, UINT64_MAX}, "-9223372036854775808 18446744073709551615"},
        {"%u %x %x", {-1, -1, std::int64_t(-1)}, "4294967295 FFFFFFFF FFFFFFFFFFFFFFFF"},
        {"%x %.4x", {255u, 10}, "FF 000A"},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"%*d|%-*s|", {4, 7, 3, "x"}, "   7|x  |"},
        {"%.2s|%6s", {"abcdef", "ab"}, "ab|    ab"},
        {"%s", {'c'}, "c"},
        {"%f %.0f %.3f", {1.5, 2.5, -0.25}, "1.50 2 -0.250"},
        {"%e", {1.5}, "1.50000000000000E+000"},
        {"%.3e", {-12345.678}, "-1.23E+004"},
        {"%g %g %g %g", {1.5, 100.0, 1e20, 0.000001}, "1.5 100 1E+020 1E-006"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%n %f", {-1234.5, 0.5}, "-1.234,50 0,50", de},
        {"%f %e", {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}, "INF NAN"},
        {"%p", {ptr}, ptrText},
        {"%s", {"extra", 1, 2}, "extra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt.toStdString());
        EXPECT_EQ(LogFormat(c.fmt, std::span<const TFormatArg>(c.args), c.settings),
                  c.expected);
    }
}

TEST(LogFormat, MismatchesAreRefused)
{
    struct Case {
        QString fmt;
        std::vector<TFormatArg> args;
    };
    // Each case fails a different check: a missing argument, a wrong type, an unknown letter, a
    // format ending at "%" or after a width, an index past the arguments, a non-integer "*", or a
    // width too large as written or as given.
    const std::vector<Case> cases {
        {"%d", {}},
        {"%s %s", {"one"}},
        {"%d", {"text"}},
        {"%s", {5}},
        {"%f", {5}},
        {"%x", {1.5}},
        {"%p", {5}},
        {"%q", {5}},
        {"trailing %", {}},
        {"%5", {5}},
        {"%3:d", {1, 2}},
        {"%*d", {"w", 1}},
        {"%999999999d", {1}},
        {"%*d", {1000000, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt.toStdString());
        try {
            LogFormat(c.fmt, std::span<const TFormatArg>(c.args));
            ADD_FAILURE() << "no exception";
        } catch (const ELogFormatError& e) {
            // Every failure gives the same message with the format quoted, whatever the check was.
            EXPECT_EQ(e.Message, "Format '" + c.fmt + "' invalid or incompatible with argument");
        }
    }
}
