// RTF writer and reader of the history file: round trips, RTF as editors
// write it, the plain-text fallback and damaged or hostile input.
#include "CodePage.h"
#include "Rtf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace Rtf;

namespace {

// Builds a run with every format field set; family and size default to Arial at 8 points, the
// values the history entries use.
Rtf::Run MakeRun(const QString& text, std::optional<bool> bold, std::optional<TColor> color,
            const QString& family = QStringLiteral("Arial"), double size = 8)
{
    Rtf::Run r;
    r.Text = text;
    r.Family = family;
    r.PointSize = size;
    r.Bold = bold;
    r.Color = color;
    return r;
}

// The stamp prefix every Entry starts with; the whole-file test compares read text against it.
const QString kStampText = QStringLiteral("2026.03.01 10:11:12: ");

// One history entry: bold black stamp, regular coloured text.
Line Entry(const QString& text, TColor color)
{
    // The stamp is bold black and the text regular in the given colour, so each entry has two runs
    // with differing formats.
    return Line{{MakeRun(kStampText, true, clBlack),
                 MakeRun(text, false, color)}};
}

// The fixtures folder is compiled in as TARNWICK_FORMATS_FIXTURES because the working folder
// differs from the source tree.
QByteArray Fixture(const char* name)
{
    // By its full path: the test runs in a folder of its own.
    QFile f(QStringLiteral(TARNWICK_FORMATS_FIXTURES "/") + QLatin1String(name));
    // A missing fixture records a failure without stopping the test, so the caller's assertions
    // then fail on the content as well.
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "fixture missing: " << name;
    return f.readAll();
}

// Reduces content to one string per line, dropping formats, for the tests that check only text.
QStringList Texts(const Content& c)
{
    QStringList l;
    for (const Line& line : c.Lines)
        l << line.Text();
    return l;
}

} // namespace

// Content with braces, backslashes, markup-like text, non-ASCII, a character beyond the BMP, a
// tab, an empty line and a font name holding ';' must read back equal, runs included.
TEST(Rtf, RoundTripKeepsTextLinesBoldAndColours)
{
    Content c;
    c.Lines = {
        Entry(QStringLiteral("Das Programm wurde gestartet."), clBlack),
        Entry(QStringLiteral("Der unbekannte Computer {\\rtf1 wurde gefunden"), clRed),
        Entry(QStringLiteral("Der Computer <b>x</b> &amp; hat sich abgemeldet"), clBlue),
        Entry(QStringLiteral("Käthe Müßig, 5 €, \u201EZitat\u201C, \\\\server\\share;"), clGreen),
        Entry(QStringLiteral("日本語 \U0001F600 tab\there"), 0x123456),
        Line(),  // an empty line
        Line{{MakeRun(QString(35, u'-'), false, clBlack)}},
        Line{{MakeRun(QStringLiteral("other font"), true, std::nullopt, QStringLiteral("Liberation Sans; Bold"), 11.5)}},
    };
    // Both values of EndsWithLineBreak are written, so the trailing break is stored in the RTF and
    // not guessed on reading.
    for (bool endsWithBreak : {false, true}) {
        c.EndsWithLineBreak = endsWithBreak;
        const QByteArray rtf = Write(c);
        EXPECT_TRUE(IsRtf(rtf));
        EXPECT_EQ(Read(rtf), c) << rtf.constData();
        // Everything beyond ASCII is escaped: the file is 7-bit text.
        EXPECT_TRUE(std::all_of(rtf.begin(), rtf.end(), [](char ch) { return ch > 0; }));
    }
}

TEST(Rtf, WritesCodePageEscapesAndUnicode)
{
    Content c;
    c.Lines = {Line{{MakeRun(QStringLiteral("ä€{}\\日"), false, clRed)}}};
    const QByteArray rtf = Write(c);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
    EXPECT_TRUE(rtf.contains("\\'e4\\'80\\{\\}\\\\\\u26085?")) << rtf.constData();
    // Red goes into the colour table as its three components.
    EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0;"));
}

// Empty content and content of one empty line ending in a break must stay apart after a round
// trip.
TEST(Rtf, EmptyContentRoundTrips)
{
    for (bool endsWithBreak : {false, true}) {
        Content c;
        if (endsWithBreak) {
            // EndsWithLineBreak is only set together with one empty line, the form Read is
            // expected to return for a lone break.
            c.Lines = {Line()};
            c.EndsWithLineBreak = true;
        }
        EXPECT_EQ(Read(Write(c)), c);
    }
}

TEST(Rtf, ReadsWhatEditorsWrite)
{
    // A file saved by an editor: its runs, \line breaks, tables and escapes must come back as
    // these five lines.
    const Content c = Read(Fixture("wordpad_history.rtf"));
    ASSERT_EQ(Texts(c), (QStringList{
        QStringLiteral("2026.01.05 08:15:02: Der unbekannte Computer küche-pc wurde in Ihrem Netzwerk gefunden"),
        QStringLiteral("2026.01.05 08:20:40: Der Computer Käthe hat sich von Ihrem Netzwerk abgemeldet"),
        QStringLiteral("2026.01.05 09:00:00: Preis 5 € und €, \u201CZitat\u201D"),
        QStringLiteral("zweite Zeile"),
        QStringLiteral("Ende  weiter\tx 日 ok"),
    }));
    EXPECT_TRUE(c.EndsWithLineBreak);

    const Line& first = c.Lines[0];
    ASSERT_EQ(first.Runs.size(), 2);
    EXPECT_EQ(first.Runs[0], MakeRun(QStringLiteral("2026.01.05 08:15:02: "), true, clBlack));
    EXPECT_EQ(first.Runs[1].Bold, false);
    EXPECT_EQ(first.Runs[1].Color, clRed);
    EXPECT_EQ(c.Lines[1].Runs[1].Color, clBlue);
    EXPECT_EQ(c.Lines[2].Runs[1].Color, clGreen);
    // The line after a \line break starts with the colour still in effect.
    EXPECT_EQ(c.Lines[3].Runs[0].Color, clGreen);  // \line keeps the format

    const Rtf::Run& last = c.Lines[4].Runs[0];
    EXPECT_EQ(last.Family, QStringLiteral("Calibri"));
    EXPECT_EQ(last.PointSize, 11);
    EXPECT_EQ(last.Bold, false);
    // \cf0 reads as no colour, not as black.
    EXPECT_EQ(last.Color, std::nullopt);  // \cf0: automatic colour
}

TEST(Rtf, LastLineWithoutLineBreak)
{
    // A document that ends without \par has its last line kept and no trailing break.
    const Content c = Read("{\\rtf1\\ansi first\\par second}");
    EXPECT_EQ(Texts(c), (QStringList{"first", "second"}));
    EXPECT_FALSE(c.EndsWithLineBreak);
}

// ReadPlainText splits on CR LF, LF or CR, decodes UTF-8 or else Windows-1252, and keeps
// RTF-looking text literally.
TEST(Rtf, PlainTextFallback)
{
    struct Case {
        QByteArray data;
        QStringList lines;
        bool endsWithBreak;
    };
    const Case cases[] = {
        {"", {}, false},
        {"one", {"one"}, false},
        {"one\r\ntwo\r\n", {"one", "two"}, true},
        {"one\ntwo", {"one", "two"}, false},
        {"one\r\rthree\n", {"one", "", "three"}, true},
        {"K\xc3\xa4the", {QStringLiteral("Käthe")}, false},  // UTF-8
        {"K\xe4the \x80", {QStringLiteral("Käthe €")}, false},  // Windows-1252
        {"{\\rtf1 written as text}\n", {"{\\rtf1 written as text}"}, true},
    };
    for (const Case& tc : cases) {
        const Content c = ReadPlainText(tc.data);
        EXPECT_EQ(Texts(c), tc.lines) << tc.data.constData();
        EXPECT_EQ(c.EndsWithLineBreak, tc.endsWithBreak) << tc.data.constData();
        // Plain text carries no format: every run has an empty family, no bold, no colour and size
        // 0.
        for (const Line& line : c.Lines)
            for (const Rtf::Run& run : line.Runs)
                EXPECT_TRUE(run.Family.isEmpty() && !run.Bold && !run.Color && run.PointSize == 0);
    }
    // IsRtf needs the RTF header at the start; text before it does not count, and a cut-off header
    // is not RTF.
    EXPECT_FALSE(IsRtf("plain text {\\rtf1}"));
    EXPECT_FALSE(IsRtf("{\\rt"));
    // A UTF-8 byte-order mark and leading blanks and line ends before the header are skipped.
    EXPECT_TRUE(IsRtf("\xEF\xBB\xBF \r\n{\\rtf1}"));
}

TEST(Rtf, DamagedAndHostileInput)
{
    // 100000 nested groups around one character; reading must keep the text without failing on the
    // depth.
    const QByteArray deep = "{\\rtf1 a" + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "b}";
    struct Case {
        const char* what;
        QByteArray data;
        QStringList lines;  // text that must survive
    };
    const Case cases[] = {
        {"truncated in a control word", "{\\rtf1\\ansi text\\pa", {"text"}},
        {"truncated after a backslash", "{\\rtf1 text\\", {"text"}},
        {"truncated \\'", "{\\rtf1 text\\'e", {"text"}},
        {"invalid hex digits", "{\\rtf1 a\\'zzb\\'4}", {"azzb"}},
        {"100000 nested groups", deep, {"axb"}},
        {"100000 unclosed groups", "{\\rtf1 a" + QByteArray(100000, '{') + "x", {"ax"}},
        {"stray closing braces", "{\\rtf1 a}}}}}b", {"a"}},
        {"huge \\bin", "{\\rtf1 a\\bin99999999999999999999 bcd}", {"a"}},
        {"negative \\bin", "{\\rtf1 a\\bin-5 b}", {"ab"}},
        {"huge \\u", "{\\rtf1 a\\u99999999999999?b\\u-99999999?c}", {"abc"}},
        {"huge \\uc", "{\\rtf1 a{\\uc2147483647\\u228 xyz}b}", {"aäb"}},
        {"huge \\fs and \\cf", "{\\rtf1\\fs99999999999\\cf99999999999 a\\f-7 b}", {"ab"}},
        {"long control word", "{\\rtf1 a\\" + QByteArray(100000, 'x') + " b}", {"ab"}},
        {"long number", "{\\rtf1 a\\b" + QByteArray(100000, '9') + " b}", {"ab"}},
        {"colour table without entries", "{\\rtf1{\\colortbl}\\cf5 a}", {"a"}},
        {"font table without end", "{\\rtf1{\\fonttbl{\\f0 Arial", {}},
        {"ignorable group unclosed", "{\\rtf1 a{\\*\\foo " + QByteArray(1000, 'z'), {"a"}},
    };
    // Each damaged input must still yield the readable text listed; overly long or out-of-range
    // numbers are ignored rather than acted on.
    for (const Case& tc : cases) {
        const Content c = Read(tc.data);
        EXPECT_EQ(Texts(c), tc.lines) << tc.what;
    }

    // Random bytes behind an RTF header, and every prefix of a real document.
    static const char alphabet[] = "{}\\'abcuf0123 -*;\x80\xff\n";
    // A fixed seed, so the 200 random documents are the same on every run.
    QRandomGenerator rng(4711);
    for (int i = 0; i < 200; ++i) {
        QByteArray garbage = "{\\rtf1";
        for (int k = 0; k < 2000; ++k)
            garbage += alphabet[rng.bounded(int(sizeof(alphabet) - 1))];
        (void)Read(garbage);
    }
    Content c;
    c.Lines = {Entry(QStringLiteral("Käthe 日 {x}"), clRed), Entry(QStringLiteral("zwei"), clBlue)};
    const QByteArray full = Write(c);
    // Every prefix from empty to the full file is read, so each cut point inside escapes, groups
    // and tables is hit.
    for (qsizetype n = 0; n <= full.size(); ++n) {
        const Content part = Read(full.left(n));
        // A prefix never yields more lines, nor text that was not written.
        ASSERT_LE(part.Lines.size(), c.Lines.size());
        for (qsizetype i = 0; i < part.Lines.size(); ++i)
            ASSERT_TRUE(c.Lines[i].Text().startsWith(part.Lines[i].Text())) << n;
    }
}

// A file whose bytes go on after what the reader took was read only in part:
// what came back is not the whole file, and the caller must know.
TEST(Rtf, TellsWhetherTheDocumentTookTheWholeFile)
{
    // A file written by Write itself, which must count as read whole.
    Content own;
    own.Lines = {Entry(QStringLiteral("eins"), clRed), Entry(QStringLiteral("zwei"), clBlue)};
    own.EndsWithLineBreak = true;
    // A \bin99999999 before entry 999 claims more binary bytes than the file holds, so entries 0
    // to 998 are all the reader gets.
    QByteArray entries = "{\\rtf1\\ansi ";
    for (int i = 0; i < 2001; ++i) {
        if (i == 999)
            entries += "\\bin99999999 ";
        entries += "entry " + QByteArray::number(i) + "\\par\r\n";
    }
    entries += "}";
    struct Case {
        const char* what;
        QByteArray data;
        bool whole;
        QStringList lines;  // what was read
    };
    // Only blanks, line ends, NUL and 0x1A after the closing brace still count as the whole file;
    // any other byte after it does not.
    const Case cases[] = {
        {"our own file", Write(own), true, {kStampText + "eins", kStampText + "zwei"}},
        {"a stray brace in the middle", "{\\rtf1\\ansi entry one\\par\r\n}entry two\\par\r\nentry three\\par }",
         false, {"entry one"}},
        {"a \\bin longer than the file", entries, false,
         [] {
             QStringList l;
             for (int i = 0; i < 999; ++i)
                 l << QStringLiteral("entry %1").arg(i);
             return l;
         }()},
        {"a \\bin within the file", "{\\rtf1 a{\\*\\pict\\bin3 }}}}b}", true, {"ab"}},
        {"more closing braces", "{\\rtf1 a}}}}}b", false, {"a"}},
        {"a second document", "{\\rtf1 a}{\\rtf1 b}", false, {"a"}},
        {"text after the end", "{\\rtf1 a}\r\nb\r\n", false, {"a"}},
        {"blanks, line ends, NUL and 0x1A after the end",
         QByteArray("{\\rtf1 a}\r\n \t\n\r") + QByteArray(3, '\0') + "\x1a\x1a", true, {"a"}},
        {"cut off before its end", "{\\rtf1 a\\par b", true, {"a", "b"}},
        {"an empty file", "", true, {}},
    };
    for (const Case& tc : cases) {
        // Seeded with the opposite of the expected value, so the check fails unless Read sets the
        // flag.
        bool whole = !tc.whole;
        const Content c = Read(tc.data, &whole);
        EXPECT_EQ(whole, tc.whole) << tc.what;
        EXPECT_EQ(Texts(c), tc.lines) << tc.what;
    }
}

TEST(Rtf, CodePageOfTheDocument)
{
    // \'hh follows the declared code page; 1250 has "ř" at 0xF8, 1252 "ø".
    EXPECT_EQ(Texts(Read("{\\rtf1\\ansi\\ansicpg1250 \\'f8}")), QStringList{QStringLiteral("ř")});
    EXPECT_EQ(Texts(Read("{\\rtf1\\ansi \\'f8}")), QStringList{QStringLiteral("ø")});
    // A double-byte code page pairs its escapes.
    EXPECT_EQ(Texts(Read("{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa}")), QStringList{QStringLiteral("日")});
}

TEST(Rtf, Cp1252Table)
{
    // FromCp1252 and ToCp1252 must invert each other for all 256 byte values.
    for (int b = 0; b < 256; ++b) {
        const QChar c = CodePage::FromCp1252(static_cast<unsigned char>(b));
        ASSERT_EQ(CodePage::ToCp1252(c), std::optional<char>(char(b))) << b;
    }
    EXPECT_EQ(CodePage::FromCp1252(0x80), QChar(0x20AC));
    // A character Windows-1252 lacks gives no byte.
    EXPECT_EQ(CodePage::ToCp1252(QChar(0x263A)), std::nullopt);
}

TEST(Rtf, ManyFontsAndColoursKeepTheirRuns)
{
    // A damaged or hostile file may bring a table entry for every run; the
    // writer looks each one up without a pass over the table.
    constexpr int kRuns = 300000;
    Content c;
    c.Lines.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i)
        c.Lines.append(Line{{MakeRun(QStringLiteral("x"), i % 2 == 0, TColor(i), QStringLiteral("F%1").arg(i % 1000))}});
    const Content back = Read(Write(c));
    ASSERT_EQ(back.Lines.size(), kRuns);
    // The spot checks cover both ends, the middle, and indices 999 and 1000, where the font names
    // start to repeat.
    for (int i : {0, 1, 999, 1000, kRuns / 2, kRuns - 1})
        EXPECT_EQ(back.Lines[i], c.Lines[i]) << i;
}
