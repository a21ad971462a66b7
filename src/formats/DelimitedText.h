#pragma once
// The delimited text files of the list view ("whitelist.dat"): one line per
// row, its caption first and then its sub-items, separated by one delimiter
// character. Independent of any widget, so the list view, the tests and the
// benchmark share it.
//
// Files from the Windows system are read as they were meant: lines end at
// CR (an LF right after it belongs to the line end), a 0x1A byte that only
// 0x1A and line ends follow ends the file, each line is UTF-8 when valid and
// Windows-1252 otherwise, and a field is never quoted there. Any other 0x1A
// ends the text before it as the end of the file would, and the reading
// starts again after it (and after a line end right behind it): what stood
// before it reads as it did there, and nothing after it is lost or joined
// to it.
//
// What we write is UTF-8 and quotes every field that would not read back as
// it is (one holding a possible delimiter, a double quote or "<", or
// beginning with a blank or a byte-order mark), doubling the quotes inside;
// the reader undoes that, so a caption reads back exactly (a CR in it comes
// back as an LF: a CR always ends a line).
// A file we write is always detected with the delimiter it was written
// with, or written with "," (see Write).

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace DelimitedText {

struct Row {
    QString Caption;
    QStringList SubItems;
    bool operator==(const Row&) const = default;
};

// The delimiters that detection considers, in the order it tries them.
inline constexpr char16_t kCandidates[] = {u',', u';', u'#', u'\t', u'|'};
// The longest list the friendly list reads or writes, in characters of the
// text it is written as (see WriteText): ten times a full segment's list of
// long names, while the rows of the worst list this long (one empty row per
// two characters) still take only some tens of MB in the list view. Bound by
// what is written, not by the bytes of the file, a list keeps its length
// across a close: one from the Windows system grows in UTF-8, not in
// characters.
inline constexpr qsizetype kLargestList = qsizetype(256) << 10;
// The largest file looked at: UTF-8 takes at most three bytes for each
// character of the longest list.
inline constexpr qsizetype kLargestFile = 3 * kLargestList;
// The delimiter used while a list has none.
inline constexpr QChar kDefaultDelimiter = u',';

// The lines of a file's bytes, one at a time, decoded (see above).
class LineReader {
public:
    explicit LineReader(const QByteArray& data);
    // The next line; false at the end of the file.
    bool Next(QString& line);

private:
    // Past a 0x1A and a line end right after it.
    void SkipEndMark();

    const QByteArray& m_data;
    qsizetype m_end = 0;
    qsizetype m_pos = 0;
    bool m_first = true;
};

// All lines of a file's bytes.
QStringList Lines(const QByteArray& data);

// The delimiter of a file whose first two lines are given (line2 empty when
// there is only one line); a null QChar when nothing is detected. A
// candidate counts by its single occurrences (no equal character right
// before or after it; the last character of a line counts also with one
// before it) outside fields quoted as we quote them; it wins when both lines
// hold the same number and that number beats every earlier candidate's. A
// file of one line detects nothing.
QChar Detect(QStringView line1, QStringView line2);

// Splits one line at `delimiter`. `columns` is the list's column count; a
// line with more fields raises it so the list can write them all again.
Row ParseLine(const QString& line, QChar delimiter, int& columns);

// Reads a whole file's bytes. `delimiter` is the list's: when null, it is
// detected over the first two lines and, when found, set.
QList<Row> Read(const QByteArray& data, QChar& delimiter, int& columns);
// The same, but stops and gives nothing once the rows read would be written
// (WriteText, keeping markup) as more than `largest` characters.
std::optional<QList<Row>> Read(const QByteArray& data, QChar& delimiter, int& columns, qsizetype largest);

// Deletes markup from a field: "<br>" and "<hr>" (any letter case) become
// CR LF, a section from "<z>" to "</z>" (or "<Z>" to "</Z>") goes with its
// content, and any other "<...>" tag goes; a "<" with no ">" after it stays.
QString StripMarkup(QString text);

// Quotes a field when reading it back unquoted would change it.
QString QuoteField(const QString& field, QChar delimiter);

// One line, without its line end: the caption, then the delimiter and each
// sub-item the row has, up to `columns` of them.
QString WriteLine(const Row& row, QChar delimiter, int columns, bool keepMarkup);

// The whole file's text: every row's line followed by CR LF. Written with
// `delimiter` when reading detects it again from the first two lines;
// otherwise (one row, or two first rows of unequal width) with ",", which
// reading takes when it detects nothing.
QString WriteText(const QList<Row>& rows, QChar delimiter, int columns, bool keepMarkup);
// The same as UTF-8 without a byte-order mark: the file's bytes.
QByteArray Write(const QList<Row>& rows, QChar delimiter, int columns, bool keepMarkup);

} // namespace DelimitedText
