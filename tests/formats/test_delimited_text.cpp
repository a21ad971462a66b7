// The friendly list's delimited text file: files as the Windows system wrote
// them, what we write and read back, delimiter detection, markup removal,
// and damaged or hostile input.
#include "DelimitedRows.h"
#include "DelimitedText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Without a size the bytes end at the first NUL, as QByteArray(const char*) reads them; an
// explicit size keeps embedded NULs, which the 17-byte input further down relies on.
QByteArray Bytes(const char* text, qsizetype size = -1)
{
    return size < 0 ? QByteArray(text) : QByteArray(text, size);
}

// One read case: the file's bytes, the rows DelimitedText::Read must return, the delimiter it must
// leave behind and the column count it must leave, starting from 1.
struct ReadCase {
    const char* Name;
    QByteArray File;
    QList<Row> Rows;
    // Zero stands for a null QChar, the value Read leaves when no delimiter is detected; the
    // checking loop maps it that way.
    char Detected;  // 0: none
    // The value Read writes back through its columns parameter, which every loop here sets to 1
    // before the call.
    int Columns;    // of a list that had one
};

// Reading with no known delimiter: line splitting on CR and CR LF, per-line encoding, delimiter
// detection across several lines, and the quoting of fields that are written quoted.
TEST(DelimitedTextRead, FilesAsWrittenElsewhereAndByUs)
{
    const ReadCase cases[] = {
        {"empty file", Bytes(""), {}, 0, 1},
        {"one line with one comma: nothing detected", Bytes("PC,10.0.0.1"), {R("PC", {"10.0.0.1"})}, 0, 1},
        {"two semicolons beat one comma",
         Bytes("A;B,C;D\r\nE;F,G;H\r\n"),
         {R("A", {"B,C", "D"}), R("E", {"F,G", "H"})},
         ';',
         3},  // each line may add one: the second finds two and wants three
        {"a Windows name holding the delimiter is split",
         Bytes("Mein, PC,10.0.0.1\r\nDrucker,10.0.0.2\r\n"),
         {R("Mein", {" PC", "10.0.0.1"}), R("Drucker", {"10.0.0.2"})},
         0,
         2},
        {"a Windows name in quotes loses the text after them", Bytes("\"Big\" Box,10.0.0.1\r\n"),
         {R("Big", {"10.0.0.1"})}, 0, 1},
        {"a Windows <br> name is two rows",
         Bytes("Alpha\r\nBeta,10.0.0.1\r\n"),
         {R("Alpha"), R("Beta", {"10.0.0.1"})},
         0,
         1},
        {"no delimiter, and an empty line",
         Bytes("Solo\r\n\r\nX,10.0.0.3\r\n"),
         {R("Solo"), R(""), R("X", {"10.0.0.3"})},
         0,
         1},
        {"LF alone does not end a line",
         Bytes("A,1\nB,2\n"),
         {R("A", {"1\nB", "2\n"})},
         0,
         2},
        {"CR alone ends a line", Bytes("A,1\rB,2\r"), {R("A", {"1"}), R("B", {"2"})}, ',', 1},
        {"four fields add two columns", Bytes("a,b,c,d"), {R("a", {"b", "c", "d"})}, 0, 3},
        {"ends with the delimiter: an empty sub-item", Bytes("a,"), {R("a", {""})}, 0, 1},
        {"Windows-1252", Bytes("M\xfcller \x80,10.0.0.1\r\n"), {R("Müller €", {"10.0.0.1"})}, 0, 1},
        {"the encoding is each line's own",
         Bytes("B\xc3\xbcro,10.0.0.1\r\nM\xfcller,10.0.0.2\r\n\xef\xbb\xbf\xc3\x9f,10.0.0.3\r\n"),
         {R("Büro", {"10.0.0.1"}), R("Müller", {"10.0.0.2"}), Row{QChar(0xFEFF) + QStringLiteral("ß"), {QStringLiteral("10.0.0.3")}}},
         ',',
         1},
        {"a Windows-1252 line first", Bytes("\xef\xbb\xbf\xfc,1\r\n\xc3\xbc,2\r\n"), {R("ï»¿ü", {"1"}), R("ü", {"2"})},
         ',', 1},
        {"UTF-8", Bytes("Müller €,10.0.0.1\r\n"), {R("Müller €", {"10.0.0.1"})}, 0, 1},
        {"UTF-8 with a byte-order mark", Bytes("\xef\xbb\xbfPC,10.0.0.1\r\n"), {R("PC", {"10.0.0.1"})}, 0, 1},
        {"tab wins when only it is there twice",
         Bytes("a\tb\tc\r\nd\te\tf\r\n"),
         {R("a", {"b", "c"}), R("d", {"e", "f"})},
         '\t',
         3},
        {"equal counts: the earlier candidate", Bytes("a|b#c\r\nd|e#f\r\n"), {R("a|b", {"c"}), R("d|e", {"f"})}, '#', 1},
        {"doubled delimiters are not single",
         Bytes("a;;b|c\r\nd;;e|f\r\n"),
         {R("a;;b", {"c"}), R("d;;e", {"f"})},
         '|',
         1},
        {"a delimiter ending the line counts after another",
         Bytes("a#b##\r\nc#d##\r\n"),
         {R("a", {"b", "", ""}), R("c", {"d", "", ""})},
         '#',
         4},
        {"counts that differ detect nothing", Bytes("a;b\r\nc;d;e\r\n"), {R("a;b"), R("c;d;e")}, 0, 1},
        // Ours: fields quoted where needed.
        {"quoted name with the delimiter and quotes",
         Bytes("\"a,b \"\"c\"\"\",10.0.0.1\r\nd,10.0.0.2\r\n"),
         {R("a,b \"c\"", {"10.0.0.1"}), R("d", {"10.0.0.2"})},
         ',',
         1},
        {"a quote does not hold a line end",
         Bytes("\"x\r\ny\",10.0.0.1\r\nz,10.0.0.2\r\n"),
         {R("x"), R("y\"", {"10.0.0.1"}), R("z", {"10.0.0.2"})},
         0,
         1},
        {"detection ignores quoted text",
         Bytes("\"a;b;c\";10.0.0.1\r\n\"d;e;f\";10.0.0.2\r\n"),
         {R("a;b;c", {"10.0.0.1"}), R("d;e;f", {"10.0.0.2"})},
         ';',
         1},
        // One line detects nothing, whatever it holds.
        {"one line of a semicolon", Bytes("PC;10.0.0.1\r\n"), {R("PC;10.0.0.1")}, 0, 1},
        {"one line with a comma and a hash", Bytes("PC #3,,10.0.0.1"), {R("PC #3", {"", "10.0.0.1"})}, 0, 2},
        {"one line with a hash alone", Bytes("Drucker #2\r\n"), {R("Drucker #2")}, 0, 1},
        // Quotes that are not ours count as characters: two "," in the first
        // line, one in the second.
        {"a Windows name with quotes around a comma",
         Bytes("A,\"B,C\";10.0.0.1\r\nD,E;10.0.0.2\r\n"),
         {R("A,\"B,C\"", {"10.0.0.1"}), R("D,E", {"10.0.0.2"})},
         ';',
         1},
        {"rows of unequal width from Windows detect nothing",
         Bytes("Labor\r\nServer;10.0.0.4\r\n"),
         {R("Labor"), R("Server;10.0.0.4")},
         0,
         1},
        {"a quoted name alone", Bytes("\"a,b\"\r\n"), {R("a,b")}, 0, 1},
        {"text after a quoted name without a delimiter is the next field", Bytes("\"a,b\" xyz"),
         {R("a,b", {" xyz"})}, 0, 1},
        {"a name in quotes without a delimiter loses only its quotes", Bytes("\"Bob\""), {R("Bob")}, 0, 1},
        {"last field: a quoted one, a leading or a trailing quote",
         Bytes("a,\"1,\"\"2\"\r\nb,\"3\r\nc,4\"\r\nd,\"\r\n"),
         {R("a", {"1,\"2"}), R("b", {"3"}), R("c", {"4"}), R("d", {""})},
         ',',
         1},
        {"a quote inside a Windows name", Bytes("12\" Monitor;10.0.0.1\r\nTV;10.0.0.2\r\n"),
         {R("12\" Monitor", {"10.0.0.1"}), R("TV", {"10.0.0.2"})}, ';', 1},
    };
    // Each case starts with a null delimiter and columns at 1, so detection runs afresh; a
    // delimiter already set is kept, as AKnownDelimiterIsNotDetectedAgain shows.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QChar delimiter;
        int columns = 1;
        // Read returns the rows and reports the detected delimiter and the widened column count
        // through its reference parameters, so all three are checked after the same call.
        EXPECT_EQ(DelimitedText::Read(c.File, delimiter, columns), c.Rows);
        // A zero Detected must leave the delimiter null rather than ',', even though such files
        // are split at ','.
        EXPECT_EQ(delimiter, c.Detected ? QChar(c.Detected) : QChar());
        EXPECT_EQ(columns, c.Columns);
    }
}

// A 0x1A ends the file where only 0x1A bytes and line ends follow it (the
// DOS end mark). With more after it, what stands before it reads as it does
// when the file ends there, and what follows starts a line of its own.
TEST(DelimitedTextRead, A0x1AEndsTheTextBeforeIt)
{
    // Same shape as the cases above; the rows show that a 0x1A both ends a line and is dropped
    // from the text, and that it never yields an empty row of its own.
    const ReadCase cases[] = {
        {"at the end", Bytes("A,1\r\nB,2\r\n\x1a\x1a\r\n\x1a"), {R("A", {"1"}), R("B", {"2"})}, ',', 1},
        {"at the end of a last line without a line end", Bytes("A,1\r\nB,2\x1a"), {R("A", {"1"}), R("B", {"2"})}, ',', 1},
        {"inside a line", Bytes("Chef, \"B\xfcro\";10.0.0.11\x1aJunk;10.0.0.1\r\n"),
         {R("Chef, \"Büro\"", {"10.0.0.11"}), R("Junk", {"10.0.0.1"})}, ';', 1},
        {"inside a caption", Bytes("A,10.0.0.1\r\nB\x1a,10.0.0.2\r\nC,10.0.0.3\r\n"),
         {R("A", {"10.0.0.1"}), R("B"), R("", {"10.0.0.2"}), R("C", {"10.0.0.3"})}, 0, 1},
        {"with a line end after it", Bytes("A,1\x1a\r\nB,2\x1a\rC,3\r\n"),
         {R("A", {"1"}), R("B", {"2"}), R("C", {"3"})}, ',', 1},
        {"at the start of a line: no empty row", Bytes("A,1\r\n\x1a" "B,2\r\n\x1a\r\nC,3"),
         {R("A", {"1"}), R("B", {"2"}), R("C", {"3"})}, ',', 1},
        {"several in a row", Bytes("A,1\x1a\x1a\x1a" "B,2\r\n"), {R("A", {"1"}), R("B", {"2"})}, ',', 1},
        {"first in the file", Bytes("\x1a" "A,1\r\nB,2"), {R("A", {"1"}), R("B", {"2"})}, ',', 1},
        {"empty lines before it are kept", Bytes("A,1\r\r\x1a" "B,2"), {R("A", {"1"}), R(""), R("B", {"2"})}, 0, 1},
    };
    // Fresh delimiter and columns per case, as in the loop above, so one case's detection cannot
    // leak into the next.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QChar delimiter;
        int columns = 1;
        EXPECT_EQ(DelimitedText::Read(c.File, delimiter, columns), c.Rows);
        EXPECT_EQ(delimiter, c.Detected ? QChar(c.Detected) : QChar());
        EXPECT_EQ(columns, c.Columns);
    }
}

// A delimiter the list already has is used as it stands, even when the file plainly uses another
// one.
TEST(DelimitedTextRead, AKnownDelimiterIsNotDetectedAgain)
{
    // With '|' preset and no '|' in the file, each line stays one caption; detection would
    // otherwise have found ';' in both lines.
    QChar delimiter = u'|';
    int columns = 1;
    // The semicolons stay inside the captions because '|' is used, not a detected ';'.
    EXPECT_EQ(DelimitedText::Read("a;b;c\r\nd;e;f\r\n", delimiter, columns), (QList<Row>{R("a;b;c"), R("d;e;f")}));
    // The preset delimiter comes back unchanged; Read does not replace it with the one the file
    // suggests.
    EXPECT_EQ(delimiter, QChar(u'|'));
}

// What the program writes reads back to the same rows, with every
// delimiter it may have detected, whatever the names hold.
TEST(DelimitedTextRoundTrip, OddNamesComeBackExactly)
{
    // Each name probes one rule of Write and Read: the candidate delimiters, quotes at the start,
    // end or doubled, markup and <br>, RTF-like text, a leading blank, non-ASCII text, empty and
    // null strings, a bare LF and an embedded NUL.
    const QStringList names = {
        QStringLiteral("Name unavailable"),
        QStringLiteral("a,b"),
        QStringLiteral("x;y|z#w\tv"),
        QStringLiteral("\"quoted\" start"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("<b>bold</b> & <z>gone</z>"),
        QStringLiteral("Line<br>break"),
        QStringLiteral("{\\rtf1 not rtf}"),
        QStringLiteral(" leading blank"),
        QStringLiteral("Ünïcödé € 日本"),
        QStringLiteral("a\"\"b"),
        QStringLiteral("\""),
        QStringLiteral("\"\""),
        QString(),
        QStringLiteral("lf\nonly"),
        QStringLiteral("trailing\""),
        QStringLiteral("a,\"b\",c"),
        QString::fromUtf8("nul\0byte", 8),
    };
    // Every candidate delimiter gets the whole list; a file of several rows that all use it must
    // be detected as that candidate.
    for (char16_t d : DelimitedText::kCandidates) {
        SCOPED_TRACE(QString(QChar(d)).toStdString());
        QList<Row> rows;
        // Row i gets address 10.0.0.(i+1), so every row has exactly one sub-item and rows differ
        // even where names are empty.
        for (int i = 0; i < names.size(); ++i)
            rows.append({names[i], {QStringLiteral("10.0.0.%1").arg(i + 1)}});
        // The final true keeps markup, so names such as "<b>bold</b>" must come back unchanged
        // rather than stripped.
        const QByteArray file = DelimitedText::Write(rows, QChar(d), 1, true);
        // The written bytes start with no UTF-8 byte-order mark.
        EXPECT_FALSE(file.startsWith("\xef\xbb\xbf"));
        QChar detected;
        int columns = 1;
        // Read must return the same rows, which includes null and empty names comparing equal
        // after the round trip.
        EXPECT_EQ(DelimitedText::Read(file, detected, columns), rows);
        // Detection must find the delimiter that was written, even when names hold the other
        // candidates.
        EXPECT_EQ(detected, QChar(d));
        // One sub-item per row keeps the column count at 1; a name that leaked a delimiter would
        // raise it.
        EXPECT_EQ(columns, 1);

        // Each name alone: a file of one row.
        for (const Row& row : rows) {
            // The same variable is passed to Write as a null delimiter and then to Read, which may
            // set it.
            QChar one;
            columns = 1;
            // Each single-row file must come back as exactly that row.
            EXPECT_EQ(DelimitedText::Read(DelimitedText::Write({row}, one, 1, true), one, columns),
                      QList<Row>{row});
        }
    }
}

// Whatever the rows' widths, a file we wrote reads back with the same rows
// and no fewer columns: the friendly list of a Windows file read with ";"
// whose first rows were removed, rows without an address, wider rows.
TEST(DelimitedTextRoundTrip, RowsOfAnyWidthComeBackWithEveryDelimiter)
{
    // Rows of unequal width, each with the column count Write is given for it.
    const struct {
        const char* Name;
        QList<Row> Rows;
        int Columns;
    } cases[] = {
        {"a row without an address first", {R("Labor"), R("Server", {"10.0.0.4"})}, 1},
        {"a wider row second", {R("PC1", {"10.0.0.1"}), R("Printer", {"10.0.0.3", "Floor 2"})}, 2},
        {"a wider row first", {R("Printer", {"10.0.0.3", "Floor 2"}), R("PC1", {"10.0.0.1"})}, 2},
        {"one row", {R("PC", {"10.0.0.1"})}, 1},
        {"one row without an address", {R("PC")}, 1},
        {"empty fields", {R("", {""}), R("a", {"", "c"}), R(""), R("", {"", "", ""})}, 3},
        {"names holding every candidate",
         {R("a,b;c", {"10.0.0.1"}), R("d#e\tf|g", {"10.0.0.2"}), R("#", {"10.0.0.3"})},
         1},
        {"doubled delimiters in names", {R(";;", {";;"}), R(",,", {",,"})}, 1},
    };
    // Every case is written with every candidate, so detection is tested across widths the reader
    // cannot assume.
    for (const auto& c : cases) {
        for (char16_t d : DelimitedText::kCandidates) {
            SCOPED_TRACE(std::string(c.Name) + " with " + QString(QChar(d)).toStdString());
            // Columns limits how many sub-items Write emits per row, so c.Columns must cover the
            // widest row for the rows to come back intact.
            const QByteArray file = DelimitedText::Write(c.Rows, QChar(d), c.Columns, true);
            QChar detected;
            // Read starts from the case's width; it may widen the count but must not lose
            // sub-items.
            int columns = c.Columns;
            EXPECT_EQ(DelimitedText::Read(file, detected, columns), c.Rows) << file.toStdString();
            EXPECT_GE(columns, c.Columns);  // every sub-item is written again
            // Read again by a list that detected "," or nothing before.
            QChar comma = u',';
            columns = c.Columns;
            // Only files that detected ',' or nothing are expected to read correctly with ','; a
            // file detected as another delimiter splits differently.
            if (detected.isNull() || detected == QChar(u',')) {
                EXPECT_EQ(DelimitedText::Read(file, comma, columns), c.Rows);
            }
        }
    }
}

// A one-row file cannot show its delimiter to detection, so a row written with any candidate must
// still read back the same with no preset delimiter.
TEST(DelimitedTextRoundTrip, OneRowWithAnotherDelimiterIsDetectedOnTheNextRead)
{
    for (char16_t d : DelimitedText::kCandidates) {
        SCOPED_TRACE(QString(QChar(d)).toStdString());
        const QList<Row> rows = {R("PC", {"10.0.0.1"})};
        QChar detected;
        int columns = 1;
        // Write falls back to ',' for a single row, and a null-delimiter Read splits at ',', so
        // the row comes back whatever d was.
        EXPECT_EQ(DelimitedText::Read(DelimitedText::Write(rows, QChar(d), 1, true), detected, columns), rows);
    }
}

TEST(DelimitedTextWrite, LinesAsTheWindowsSystemReadsThem)
{
    // One line as WriteLine produces it: the row, the column limit, whether markup is kept, and
    // the expected text without a line end.
    struct Case {
        const char* Name;
        DelimitedText::Row Line;
        int Columns;
        bool KeepMarkup;
        const char* Text;
    };
    // Columns cap the sub-items written but never pad them, and CR LF, CR and 0x1A inside a field
    // are rewritten because each would end a line on reading.
    const Case cases[] = {
        {"name and address", R("Name unavailable", {"10.0.0.1"}), 1, true, "Name unavailable,10.0.0.1"},
        {"no sub-item", R("Solo"), 1, true, "Solo"},
        {"sub-items beyond the columns are left out", R("a", {"b", "c"}), 1, true, "a,b"},
        {"missing sub-items are not padded", R("a", {"b"}), 3, true, "a,b"},
        {"no sub-items, three columns", R("a"), 3, true, "a"},
        {"every sub-item up to the columns", R("a", {"b", "", "d", "e"}), 3, true, "a,b,,d"},
        {"markup kept is quoted", R("<b>x</b>", {"1"}), 1, true, "\"<b>x</b>\",1"},
        {"markup removed", R("<b>x</b>", {"1"}), 1, false, "x,1"},
        {"<br> removed becomes an LF", R("a<BR>b", {"1"}), 1, false, "a\nb,1"},
        {"CR LF and CR become LF", R("a\r\nb\rc", {"1"}), 1, true, "a\nb\nc,1"},
        {"0x1A cannot be kept", R("a\x1a" "b", {"1"}), 1, true, "ab,1"},
    };
    // The cases use ',' so the expected texts stay readable; WriteLine returns a QString, so the
    // expected bytes are decoded as UTF-8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // WriteLine adds no line end; Write adds CR LF after every row.
        EXPECT_EQ(DelimitedText::WriteLine(c.Line, u',', c.Columns, c.KeepMarkup), QString::fromUtf8(c.Text));
    }
    // A null delimiter writes ','; every row, the last one too, ends with CR LF.
    EXPECT_EQ(DelimitedText::Write({R("a", {"1"}), R("b", {"2"})}, QChar(), 1, true), QByteArray("a,1\r\nb,2\r\n"));
    // With two rows that both use it, '|' is written because it will be detected again.
    EXPECT_EQ(DelimitedText::Write({R("a", {"1"}), R("b", {"2"})}, u'|', 1, true), QByteArray("a|1\r\nb|2\r\n"));
    // What would not be detected again is written with ",".
    EXPECT_EQ(DelimitedText::Write({R("a", {"1"})}, u'|', 1, true), QByteArray("a,1\r\n"));
    // Row "a" has no delimiter and row "b" one, so the counts differ and ';' would not be
    // detected; Write therefore writes ','.
    EXPECT_EQ(DelimitedText::Write({R("a"), R("b", {"2"})}, u';', 1, true), QByteArray("a\r\nb,2\r\n"));
}

TEST(DelimitedTextWrite, MarkupRemoval)
{
    // Input and expected output of StripMarkup: tags are removed, <br> and <hr> in any case become
    // CR LF, <z> sections are dropped, and a '<' that opens no tag stays.
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"plain", "plain"},
        {"<b>word</b>", "word"},
        {"a<br>b<Br>c<HR>d", "a\r\nb\r\nc\r\nd"},
        {"x<z>gone</z>y", "xy"},
        {"x<Z>gone</Z>y<z>too</z>", "x<Z>gone</Z>y"},  // text before a section stays unchanged
        {"x<Z>gone</Z>y", "xy"},
        {"a<z>open", "aopen"},
        {"a < b", "a < b"},
        {"a<b", "a<b"},
        {"<>", ""},
        {"1 > 0 <i>x", "1 > 0 x"},
    };
    // The failing input is printed with each mismatch, so a broken case can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(DelimitedText::StripMarkup(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;

    // Long fields of marks: linear (a quadratic removal would not finish).
    constexpr int kMany = 1 << 20;
    // 1 << 20 copies of "<br>" are about four million characters; each must become CR LF in one
    // pass.
    EXPECT_EQ(DelimitedText::StripMarkup(QStringLiteral("<br>").repeated(kMany)), QStringLiteral("\r\n").repeated(kMany));
    // A million unmatched '<' must all stay, and the scan must not restart at each of them.
    EXPECT_EQ(DelimitedText::StripMarkup(QStringLiteral("<").repeated(kMany)), QStringLiteral("<").repeated(kMany));
    // An unclosed <z> is removed and the text after it kept, as "a<z>open" gives "aopen", so this
    // yields a million 'a'.
    EXPECT_EQ(DelimitedText::StripMarkup(QStringLiteral("<z>a").repeated(kMany)), QStringLiteral("a").repeated(kMany));
    // Each closed <z>a</z> section goes and only the 'b' after it stays.
    EXPECT_EQ(DelimitedText::StripMarkup(QStringLiteral("<z>a</z>b").repeated(kMany)), QStringLiteral("b").repeated(kMany));
}

// Any bytes load, every line a row; the reading is linear in the file's
// size (a quadratic reader would not finish these within the test's time).
TEST(DelimitedTextRead, DamagedAndHostileInput)
{
    // Each call gets a fresh null delimiter and starts columns at 1; the optional pointer receives
    // the final count.
    auto read = [](const QByteArray& data, int* columns = nullptr) {
        QChar delimiter;
        int c = 1;
        QList<Row> rows = DelimitedText::Read(data, delimiter, c);
        if (columns)
            *columns = c;
        return rows;
    };

    // One MiB of random bytes from a fixed seed, so every run reads the same input.
    QByteArray junk(1 << 20, '\0');
    QRandomGenerator random(7);
    for (char& b : junk)
        b = char(random.bounded(256));
    // 0x1A is replaced because it ends the text before it, which would break the one-row-per-line
    // count checked below.
    junk.replace('\x1a', 'x');
    const QList<Row> junkRows = read(junk);
    // The row count must equal the number of lines Lines finds, so every line of random bytes
    // still yields a row.
    EXPECT_EQ(junkRows.size(), DelimitedText::Lines(junk).size());
    EXPECT_GT(junkRows.size(), 1000);

    // The 17 bytes end in a NUL after CR LF, which makes a second line: one NUL character with no
    // sub-items.
    EXPECT_EQ(read(Bytes("nul\0in,10.0\0.1\r\n\0", 17)),
              (QList<Row>{{QString::fromUtf8("nul\0in", 6), {QString::fromUtf8("10.0\0.1", 7)}}, {QString(1, QChar(0)), {}}}));
    // A lone quote opens a field that never closes; it still gives one row with an empty caption.
    EXPECT_EQ(read("\""), QList<Row>{R("")});
    // A quote does not hold a line end, so each unclosed quote reaches only to the end of its own
    // line.
    EXPECT_EQ(read("\",10.0.0.1\r\n\"abc,10.0.0.2"), (QList<Row>{R("", {"10.0.0.1"}), R("", {"10.0.0.2"})}));
    // The lambda starts its own count at 1; this 0 is only overwritten with the result.
    int columns = 0;
    // Four commas give an empty caption and four empty sub-items, so the count rises from 1 to 4.
    EXPECT_EQ(read(",,,,", &columns), QList<Row>{R("", {"", "", "", ""})});
    EXPECT_EQ(columns, 4);

    // One long line of a name, of delimiters, of quotes; many short lines.
    const qsizetype big = qsizetype(16) << 20;
    QList<Row> rows = read(QByteArray(big, 'n') + ",10.0.0.1");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Caption.size(), big);
    // 16 Mi commas give one row of 16 Mi empty sub-items, and the column count follows them
    // exactly.
    rows = read(QByteArray(big, ','), &columns);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].SubItems.size(), big);
    EXPECT_EQ(columns, big);
    // Each unit repeats quotes, delimiters and line ends to at least 4 MiB; the read must finish
    // and return at least one row.
    for (const char* unit : {"\"", "\",", ",\"", "\"\"", ",\"a", "\"\r", ",\"\r\n\"x"}) {
        SCOPED_TRACE(unit);
        QByteArray data;
        while (data.size() < (4 << 20))
            data += unit;
        EXPECT_FALSE(read(data).isEmpty());
    }
    QByteArray many;
    // Line i carries 10.1.(i/256).(i%256); for i = 99999 that is 390 and 159, since 390 * 256 =
    // 99840.
    for (int i = 0; i < 100000; ++i)
        many += "Host " + QByteArray::number(i) + ",10.1." + QByteArray::number(i / 256) + "." + QByteArray::number(i % 256) + "\r\n";
    rows = read(many);
    ASSERT_EQ(rows.size(), 100000);
    // The last row checks that no line was lost or merged across the 100000.
    EXPECT_EQ(rows.last(), R("Host 99999", {"10.1.390.159"}));
}

} // namespace
