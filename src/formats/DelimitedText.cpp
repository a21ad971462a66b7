#include "DelimitedText.h"

#include "CodePage.h"

#include <array>
#include <iterator>
#include <utility>

namespace DelimitedText {

namespace {

constexpr QChar kQuote = u'"';
constexpr QChar kEndOfFile = QChar(0x1A);
constexpr char kEndByte = 0x1A;

bool IsCandidate(QChar c)
{
    for (char16_t candidate : kCandidates) {
        if (c == QChar(candidate))
            return true;
    }
    return false;
}

// The closing quote of a quoted field whose text starts at `from`: the first
// quote not followed by another one (a doubled quote stands for one quote).
// -1 when there is none. The field's text, quotes made single, goes to
// `text` when given.
qsizetype FindClosingQuote(QStringView line, qsizetype from, QString* text = nullptr)
{
    const qsizetype n = line.size();
    qsizetype runStart = from;
    for (qsizetype j = from; j < n; ++j) {
        if (line[j] != kQuote)
            continue;
        if (j + 1 < n && line[j + 1] == kQuote) {
            if (text)
                *text += line.mid(runStart, j + 1 - runStart);
            ++j;
            runStart = j + 1;
            continue;
        }
        if (text)
            *text += line.mid(runStart, j - runStart);
        return j;
    }
    return -1;
}

constexpr int kCandidateCount = int(std::size(kCandidates));

// The single occurrences of each candidate in a line (none of the same
// character right before or after it; the line's last character counts also
// with one before it), outside quoted fields as our writer makes them: a
// quote at the line's start or right after a candidate, closed by a quote
// that ends the line or stands before the same candidate (any candidate for
// a field at the line's start), quotes inside doubled. Any other quote is an
// ordinary character, as it is in a file of the Windows system, which never
// quotes: `A,"B,C";x` counts two "," and one ";".
std::array<int, kCandidateCount> CountSingles(QStringView line)
{
    std::array<int, kCandidateCount> counts{};
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (c == kQuote && (i == 0 || IsCandidate(line[i - 1]))) {
            const qsizetype close = FindClosingQuote(line, i + 1);
            if (close >= 0) {
                const QChar before = i == 0 ? QChar() : line[i - 1];
                const QChar after = close + 1 == n ? QChar() : line[close + 1];
                if ((after.isNull() || IsCandidate(after)) && (before.isNull() || after.isNull() || before == after)) {
                    i = close;
                    continue;
                }
            }
        }
        for (int k = 0; k < kCandidateCount; ++k) {
            if (c != QChar(kCandidates[k]))
                continue;
            const bool last = i + 1 == n;
            if (last || (line[i + 1] != c && (i == 0 || line[i - 1] != c)))
                ++counts[size_t(k)];
        }
    }
    return counts;
}

// The text of a last field that is quoted as a whole, its quotes made
// single; false when it is not.
bool UnquoteWhole(const QString& field, QString& text)
{
    if (field.size() < 2 || field[0] != kQuote)
        return false;
    QString inner;
    return FindClosingQuote(field, 1, &inner) == field.size() - 1 && (text = inner, true);
}

} // namespace

LineReader::LineReader(const QByteArray& data) : m_data(data)
{
    // A 0x1A that only 0x1A bytes and line ends follow is the DOS end mark:
    // the file ends there.
    qsizetype tail = data.size();
    while (tail > 0 && (data[tail - 1] == kEndByte || data[tail - 1] == '\r' || data[tail - 1] == '\n'))
        --tail;
    const qsizetype mark = data.indexOf(kEndByte, tail);
    m_end = mark < 0 ? data.size() : mark;
}

void LineReader::SkipEndMark()
{
    ++m_pos;
    if (m_pos < m_end && m_data[m_pos] == '\r') {
        ++m_pos;
        if (m_pos < m_end && m_data[m_pos] == '\n')
            ++m_pos;
    }
}

bool LineReader::Next(QString& line)
{
    // Any other 0x1A ends what stands before it as the end of the file
    // would (files joined after their DOS end marks, or a stray byte), and
    // the reading starts again after it: a line ends there, and one that
    // would begin there adds no empty row.
    while (m_pos < m_end && m_data[m_pos] == kEndByte)
        SkipEndMark();
    if (m_pos >= m_end)
        return false;
    const char* begin = m_data.constData() + m_pos;
    const char* end = m_data.constData() + m_end;
    const char* stop = begin;
    while (stop < end && *stop != '\r' && *stop != kEndByte)
        ++stop;
    const qsizetype length = stop - begin;
    // Each line by itself: UTF-8 when it is valid UTF-8, else Windows-1252,
    // so one line from elsewhere does not garble the others. A byte-order
    // mark counts only at the start of the file.
    const QByteArrayView bytes(begin, length);
    line = m_first ? CodePage::DecodeText(bytes) : CodePage::DecodeLine(bytes);
    m_first = false;
    m_pos += length;
    if (stop == end)
        return true;
    if (*stop == kEndByte) {
        SkipEndMark();
    } else {
        ++m_pos;
        if (m_pos < m_end && m_data[m_pos] == '\n')
            ++m_pos;
    }
    return true;
}

QStringList Lines(const QByteArray& data)
{
    QStringList lines;
    LineReader reader(data);
    for (QString line; reader.Next(line);)
        lines.append(line);
    return lines;
}

QChar Detect(QStringView line1, QStringView line2)
{
    const auto first = CountSingles(line1);
    const auto second = CountSingles(line2);
    QChar found;
    int best = 0;
    for (int k = 0; k < kCandidateCount; ++k) {
        const int count = first[size_t(k)];
        if (count == second[size_t(k)] && count > best) {
            found = QChar(kCandidates[k]);
            best = count;
        }
    }
    return found;
}

Row ParseLine(const QString& s, QChar d, int& columns)
{
    Row row;
    int i = 0;  // fields taken so far
    auto take = [&](const QString& field) {
        if (i == 0)
            row.Caption = field;
        else
            row.SubItems.append(field);
        ++i;
    };
    auto widen = [&] {
        if (i >= 1 && columns < i + 2)
            ++columns;
    };

    const qsizetype n = s.size();
    qsizetype pos = 0;
    bool closable = true;  // see CountSingles
    for (;;) {
        qsizetype p = s.indexOf(d, pos);
        if (p < 0)
            break;
        if (s[pos] == kQuote) {
            QString field;
            const qsizetype close = closable ? FindClosingQuote(s, pos + 1, &field) : -1;
            if (close >= 0) {
                // Text between the closing quote and the next delimiter is
                // not part of any field.
                p = s.indexOf(d, close + 1);
                if (p < 0 && close + 1 == n) {
                    take(field);  // the last field, quoted
                    return row;
                }
                widen();
                take(field);
                if (p < 0) {
                    pos = close + 1;
                    break;
                }
                pos = p + 1;
                continue;
            }
            // A quote never closed: the field is empty and what follows the
            // quote up to the delimiter is dropped.
            closable = false;
            widen();
            take(QString());
            pos = p + 1;
            continue;
        }
        widen();
        take(s.mid(pos, p - pos));
        pos = p + 1;
    }

    QString rest = s.mid(pos);
    if (!rest.isEmpty() && !UnquoteWhole(rest, rest)) {
        if (rest.startsWith(kQuote))
            rest.remove(0, 1);
        if (rest.endsWith(kQuote))
            rest.chop(1);
    }
    if (!rest.isEmpty() || i >= 1)
        take(rest);
    return row;
}

std::optional<QList<Row>> Read(const QByteArray& data, QChar& delimiter, int& columns, qsizetype largest)
{
    LineReader reader(data);
    QString line1, line2;
    if (!reader.Next(line1))
        return QList<Row>();
    const bool two = reader.Next(line2);
    if (delimiter.isNull()) {
        // A file of one line detects nothing: its second line is empty.
        const QChar found = Detect(line1, two ? QStringView(line2) : QStringView());
        if (!found.isNull())
            delimiter = found;
    }
    const QChar d = delimiter.isNull() ? kDefaultDelimiter : delimiter;
    QList<Row> rows;
    qsizetype written = 0;
    // False once the rows would be written longer than `largest`. A row
    // read is written whole (its line widened the columns for its fields),
    // and quoted alike with any of the candidates as delimiter.
    const auto add = [&](const QString& line) {
        rows.append(ParseLine(line, d, columns));
        if (largest < 0)
            return true;
        written += WriteLine(rows.back(), d, columns, true).size() + 2;
        return written <= largest;
    };
    if (!add(std::exchange(line1, QString())))
        return std::nullopt;
    if (two) {
        if (!add(std::exchange(line2, QString())))
            return std::nullopt;
        for (QString line; reader.Next(line);) {
            if (!add(line))
                return std::nullopt;
        }
    }
    return rows;
}

QList<Row> Read(const QByteArray& data, QChar& delimiter, int& columns)
{
    return *Read(data, delimiter, columns, -1);
}

QString StripMarkup(QString t)
{
    for (const QLatin1String mark : {QLatin1String("<BR>"), QLatin1String("<HR>")}) {
        // A line break cannot form a new mark, so one pass replaces all.
        QString replaced;
        qsizetype from = 0;
        for (qsizetype at; (at = t.indexOf(mark, from, Qt::CaseInsensitive)) >= 0; from = at + mark.size())
            replaced.append(QStringView(t).mid(from, at - from)).append(QLatin1String("\r\n"));
        if (from > 0)
            t = replaced.append(QStringView(t).mid(from));
    }

    QString r;
    r.reserve(t.size());
    // Sections, marks compared exactly. Text before a section goes to r,
    // the section with its content goes.
    const struct {
        QLatin1String Open, Close;
    } sections[] = {{QLatin1String("<z>"), QLatin1String("</z>")}, {QLatin1String("<Z>"), QLatin1String("</Z>")}};
    for (const auto& section : sections) {
        qsizetype from = 0;
        for (;;) {
            const qsizetype open = t.indexOf(section.Open, from);
            if (open < 0)
                break;
            const qsizetype close = t.indexOf(section.Close, open + section.Open.size());
            if (close < 0)
                break;
            r += QStringView(t).mid(from, open - from);
            from = close + section.Close.size();
        }
        t = t.mid(from);
    }

    // Tags.
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = t.indexOf(u'<', from);
        if (open < 0)
            break;
        const qsizetype close = t.indexOf(u'>', open + 1);
        if (close < 0)
            break;
        r += QStringView(t).mid(from, open - from);
        from = close + 1;
    }
    r += QStringView(t).mid(from);
    return r;
}

QString QuoteField(const QString& field, QChar delimiter)
{
    // A byte-order mark first in the file would be taken for the file's own.
    bool needed = !field.isEmpty() && (field[0] == u' ' || field[0] == u'\t' || field[0] == QChar(0xFEFF));
    for (qsizetype k = 0; !needed && k < field.size(); ++k) {
        const QChar c = field[k];
        needed = c == delimiter || IsCandidate(c) || c == kQuote || c == u'<';
    }
    if (!needed)
        return field;
    QString quoted = field;
    quoted.replace(kQuote, QStringLiteral("\"\""));
    return kQuote + quoted + kQuote;
}

QString WriteLine(const Row& row, QChar d, int columns, bool keepMarkup)
{
    auto field = [&](QString text) {
        if (!keepMarkup)
            text = StripMarkup(text);
        // A CR always ends a line when the file is read, and so does 0x1A:
        // a line break is kept as an LF (an ordinary character there), 0x1A
        // cannot be kept. Neither reaches a name from the network or from an
        // edit in place.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(u'\r', u'\n');
        text.remove(kEndOfFile);
        return QuoteField(text, d);
    };
    QString line = field(row.Caption);
    // A row's missing sub-items are not padded with delimiters: they would
    // read back as empty sub-items, and a list widened by one long line
    // would write that width on every row.
    const qsizetype written = qMin<qsizetype>(columns, row.SubItems.size());
    for (qsizetype c = 0; c < written; ++c)
        line += d + field(row.SubItems[c]);
    return line;
}

QString WriteText(const QList<Row>& rows, QChar delimiter, int columns, bool keepMarkup)
{
    const auto text = [&](QChar d) {
        QString all;
        for (const Row& row : rows) {
            all += WriteLine(row, d, columns, keepMarkup);
            all += QLatin1String("\r\n");
        }
        return all;
    };
    const QChar d = delimiter.isNull() ? kDefaultDelimiter : delimiter;
    QString all = text(d);
    if (d != kDefaultDelimiter) {
        // Reading finds another delimiter than "," only in two first lines
        // that hold it equally often. When ours do not (one row; rows of
        // unequal width), the file is written with ",", which needs no
        // detection, so it still reads back with the same rows.
        const qsizetype end1 = all.indexOf(u'\r');
        const qsizetype end2 = end1 < 0 ? -1 : all.indexOf(u'\r', end1 + 2);
        const QStringView line1 = QStringView(all).left(end1);
        const QStringView line2 = end2 < 0 ? QStringView() : QStringView(all).mid(end1 + 2, end2 - end1 - 2);
        if (Detect(line1, line2) != d)
            all = text(kDefaultDelimiter);
    }
    return all;
}

QByteArray Write(const QList<Row>& rows, QChar delimiter, int columns, bool keepMarkup)
{
    return WriteText(rows, delimiter, columns, keepMarkup).toUtf8();
}

} // namespace DelimitedText
