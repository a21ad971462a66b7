/*
 * Keeps a whole history as one QString, with '\n' between lines, plus two sorted side tables. The
 * samples pin the start offset of a line every so many lines or characters; the changes are the
 * offsets where the format switches. Formats are interned in m_formats behind a hash index, so a
 * change stores only a small index. LineStart and LineLength share a one-line cache (m_cached)
 * that makes walking lines in order cheap. Every edit (Insert, AppendLineBreak, Truncate) keeps
 * the text, samples, changes and cache in step, and Insert cleans its text, so only
 * AppendLineBreak adds line feeds.
 */
#include "HistoryStore.h"

#include <algorithm>

namespace {

// A new sample is taken after this many lines or this many characters since the last one,
// whichever comes first; this bounds how far LineStart and PosOf scan.
constexpr qsizetype kSampleLines = 32;
constexpr qsizetype kSampleChars = 4096;

// The fields are joined with the 0x1F unit separator so no two run together. An unset bold or
// colour leaves its field empty, which differs from a set 0.
QString FormatKey(const Rtf::Run& f)
{
    return f.Family + QChar(0x1F) + QString::number(f.PointSize) + QChar(0x1F)
        + (f.Bold ? QString::number(int(*f.Bold)) : QString()) + QChar(0x1F)
        + (f.Color ? QString::number(*f.Color) : QString());
}

// Characters that would end the line (a text layout breaks at them).
bool BreaksLine(char16_t u)
{
    // Besides CR, LF, VT, FF and the Unicode line and paragraph separators, this also counts the
    // noncharacters U+FDD0 and U+FDD1.
    return u == '\n' || u == '\r' || u == '\v' || u == '\f' || u == 0x2028 || u == 0x2029 || u == 0xFDD0
        || u == 0xFDD1;
}

bool NeedsCleaning(char16_t u)
{
    // Any C0 control other than tab, or any breaking character, means the text must go through
    // Clean.
    return (u < 0x20 && u != '\t') || BreaksLine(u);
}

} // namespace

HistoryStore::HistoryStore()
{
    Clear();
}

void HistoryStore::Clear()
{
    m_text = QString();
    // An empty store still has one empty line; the line count is always one more than the number
    // of line feeds.
    m_lineCount = 1;
    m_samples.assign(1, Sample{0, 0});
    // An end of -1 means the cached line's end is not known yet.
    m_cached = {0, 0, -1};
    m_changes.clear();
    // Format 0 is the default Rtf::Run, which FormatAt reports where no change comes before.
    m_formats = {Rtf::Run()};
    m_formatIndex.clear();
    m_formatIndex.insert(FormatKey(m_formats[0]), 0);
    m_lastFormat = 0;
}

qsizetype HistoryStore::LineStart(qsizetype line) const
{
    if (line == m_cached.line)
        return m_cached.start;
    // The line after a cached line whose end is known needs no scan: it starts one past that line
    // feed.
    if (line == m_cached.line + 1 && m_cached.end >= 0) {
        m_cached = {line, m_cached.end + 1, -1};
        return m_cached.start;
    }
    if (line <= 0) {
        m_cached = {0, 0, -1};
        return 0;
    }
    auto it = std::upper_bound(m_samples.begin(), m_samples.end(), line,
                               [](qsizetype v, const Sample& s) { return v < qsizetype(s.line); });
    qsizetype from = std::prev(it)->line;
    qsizetype start = std::prev(it)->start;
    if (m_cached.line < line && m_cached.line > from) {
        from = m_cached.line;
        start = m_cached.start;
    }
    // Each step passes one line feed.
    for (; from < line; ++from)
        start = NextFeed(start) + 1;
    m_cached = {line, start, -1};
    return start;
}

qsizetype HistoryStore::LineLength(qsizetype line) const
{
    const qsizetype start = LineStart(line);
    // LineStart has just made this line the cached one, so a known end is reused.
    if (m_cached.end < 0) {
        if (line + 1 >= m_lineCount) {
            // The last line has no line feed and runs to the end of the text.
            m_cached.end = m_text.size();
        } else {
            // A short line ends within a few thousand characters; a long
            // one is always followed by a known start.
            m_cached.end = NextFeed(start, start + kSampleChars);
            if (m_cached.end < 0) {
                const auto next = std::upper_bound(m_samples.begin(), m_samples.end(), line,
                                                   [](qsizetype v, const Sample& s) { return v < qsizetype(s.line); });
                // If the next sample is for line + 1, its start minus one is this line's feed;
                // otherwise the feed is searched for to the end of the text.
                m_cached.end = next != m_samples.end() && qsizetype(next->line) == line + 1
                    ? qsizetype(next->start) - 1
                    : NextFeed(start);
            }
        }
    }
    return m_cached.end - start;
}

qsizetype HistoryStore::NextFeed(qsizetype from, qsizetype limit) const
{
    // Empty and short lines are the common case; a long line is searched fast.
    limit = limit < 0 ? m_text.size() : std::min(limit, m_text.size());
    const QChar* text = m_text.constData();
    // For example, a search from 100 with a feed at 103 returns within four checks, while a feed
    // at 5000 is found by indexOf searching from 116.
    const qsizetype end = std::min(limit, from + 16);
    for (qsizetype i = from; i < end; ++i) {
        if (text[i] == u'\n')
            return i;
    }
    if (end >= limit)
        return -1;
    const qsizetype at = QStringView(m_text).mid(end, limit - end).indexOf(u'\n');
    return at < 0 ? -1 : end + at;
}

QStringView HistoryStore::LineText(qsizetype line) const
{
    const qsizetype start = LineStart(line);
    return QStringView(m_text).mid(start, LineLength(line));
}

void HistoryStore::AppendLineBreak()
{
    if (m_cached.line == m_lineCount - 1)
        m_cached.end = -1;  // the last line now ends at the new line feed
    m_text.append(u'\n');
    const Sample& last = m_samples.back();
    if (m_lineCount - qsizetype(last.line) >= kSampleLines || m_text.size() - qsizetype(last.start) >= kSampleChars)
        m_samples.push_back(Sample{Index(m_lineCount), Index(m_text.size())});
    ++m_lineCount;
}

void HistoryStore::Truncate(qsizetype length)
{
    length = std::max<qsizetype>(length, 0);
    if (length >= m_text.size())
        return;
    // Counts the feeds being cut, so the line count drops by one for each.
    m_lineCount -= QStringView(m_text).mid(length).count(u'\n');
    m_text.truncate(length);
    // Line starts and format changes beyond the end described text that is gone.
    while (m_samples.size() > 1 && qsizetype(m_samples.back().start) > length)
        m_samples.pop_back();
    while (!m_changes.empty() && qsizetype(m_changes.back().at) >= length)
        m_changes.pop_back();
    m_cached = {0, 0, -1};
}

QStringView HistoryStore::LineText(qsizetype line, qsizetype from, qsizetype length) const
{
    return LineText(line).mid(from, length);
}

int HistoryStore::FormatAt(qsizetype at) const
{
    auto it = std::upper_bound(m_changes.begin(), m_changes.end(), at,
                               [](qsizetype v, const Change& c) { return v < qsizetype(c.at); });
    // The last change at or before the offset gives the format; before the first change the format
    // is 0.
    return it == m_changes.begin() ? 0 : int(std::prev(it)->format);
}

std::vector<HistoryStore::Span> HistoryStore::Spans(qsizetype line, qsizetype from, qsizetype to) const
{
    std::vector<Span> spans;
    const qsizetype start = LineStart(line);
    const qsizetype length = LineLength(line);
    // from and to are clamped to the line, and a negative to means the line's end. For example,
    // take a line at offset 100 of length 10 with one change, at 104 to format 2: Spans(line, 0,
    // -1) gives {0,4,0} and {4,10,2}.
    from = std::clamp<qsizetype>(from, 0, length);
    to = to < 0 ? length : std::clamp<qsizetype>(to, from, length);
    if (from == to)
        return spans;
    auto it = std::upper_bound(m_changes.begin(), m_changes.end(), start + from,
                               [](qsizetype v, const Change& c) { return v < qsizetype(c.at); });
    int format = it == m_changes.begin() ? 0 : int(std::prev(it)->format);
    qsizetype at = from;
    for (; it != m_changes.end() && qsizetype(it->at) < start + to; ++it) {
        const qsizetype next = qsizetype(it->at) - start;
        // A change exactly at the current place, or several at one offset, yields no empty span.
        if (next > at)
            spans.push_back({at, next, format});
        at = next;
        format = int(it->format);
    }
    spans.push_back({at, to, format});
    return spans;
}

HistoryStore::Pos HistoryStore::PosOf(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, m_text.size());
    // Finds the last sample starting at or before the offset, then counts the feeds before it. A
    // feed at the offset itself belongs to that line, so an offset on a '\n' gives the column just
    // past the line's last character.
    auto it = std::upper_bound(m_samples.begin(), m_samples.end(), offset,
                               [](qsizetype v, const Sample& s) { return v < qsizetype(s.start); });
    const Sample& from = *std::prev(it);
    qsizetype line = from.line;
    qsizetype start = from.start;
    for (;;) {
        const qsizetype feed = NextFeed(start);
        if (feed < 0 || feed >= offset)
            break;
        start = feed + 1;
        ++line;
    }
    return {line, offset - start};
}

HistoryStore::Pos HistoryStore::Clamp(Pos p) const
{
    // A line outside the store snaps to the first or last line, and a column to 0..line length.
    p.line = std::clamp<qsizetype>(p.line, 0, LineCount() - 1);
    p.col = std::clamp<qsizetype>(p.col, 0, LineLength(p.line));
    return p;
}

int HistoryStore::AddFormat(const Rtf::Run& format)
{
    // A history uses a handful of formats, taken in turn.
    constexpr int kLookedAt = 16;
    // Tries the last format used, then the first 16 by direct comparison, and only then builds a
    // key string and looks it up in the hash.
    if (m_formats[m_lastFormat].SameFormat(format))
        return m_lastFormat;
    for (int i = 0; i < std::min<int>(kLookedAt, int(m_formats.size())); ++i) {
        if (m_formats[i].SameFormat(format))
            return m_lastFormat = i;
    }
    const QString key = FormatKey(format);
    auto it = m_formatIndex.constFind(key);
    if (it == m_formatIndex.constEnd()) {
        Rtf::Run f = format;
        // The stored copy keeps the format fields without the run's text.
        f.Text.clear();
        m_formats.append(std::move(f));
        it = m_formatIndex.insert(key, int(m_formats.size() - 1));
    }
    m_lastFormat = *it;
    return m_lastFormat;
}

QString HistoryStore::Clean(QStringView text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Breaking characters become blanks so one line stays one line; other controls except tab
        // are dropped.
        if (BreaksLine(u))
            s += u' ';
        else if (u >= 0x20 || u == '\t')
            s += c;
    }
    return s;
}

void HistoryStore::Insert(Pos p, QStringView text, int format)
{
    QString cleaned;
    // A copy is made only when some character needs cleaning; otherwise the caller's view is used
    // as it is.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return NeedsCleaning(c.unicode()); })) {
        cleaned = Clean(text);
        text = cleaned;
    }
    if (text.isEmpty())
        return;
    p = Clamp(p);
    // at is the place's text offset. before and after are the formats on either side of it, read
    // before the text moves; after is -1 at the end of the text.
    const qsizetype at = LineStart(p.line) + p.col;
    const qsizetype n = text.size();
    const int before = at > 0 ? FormatAt(at - 1) : 0;
    const int after = at < m_text.size() ? FormatAt(at) : -1;
    // A negative format continues the format of the preceding character.
    if (format < 0)
        format = before;

    if (at == m_text.size())
        m_text.append(text);
    else
        m_text.insert(at, text);
    // Samples of later lines shift by the inserted length. This line's own sample, if any, starts
    // at or before the place and stays.
    auto later = std::upper_bound(m_samples.begin(), m_samples.end(), p.line,
                                  [](qsizetype v, const Sample& s) { return v < qsizetype(s.line); });
    for (; later != m_samples.end(); ++later)
        later->start += Index(n);
    // The line's start is unchanged and is cached, with its end left unknown.
    m_cached = {p.line, at - p.col, -1};

    // Changes at or after the place belong to the text that moved on.
    auto it = std::lower_bound(m_changes.begin(), m_changes.end(), at,
                               [](const Change& c, qsizetype v) { return qsizetype(c.at) < v; });
    for (auto j = it; j != m_changes.end(); ++j)
        j->at += Index(n);
    // A change is added only where the new text differs from what precedes it; it then points just
    // past the new change.
    if (format != before)
        it = std::next(m_changes.insert(it, Change{Index(at), Index(format)}));
    if (after >= 0) {
        // For example, inserting "xy" in format 1 at offset 5 inside format 0 text adds {5,1} and
        // then, since no change now sits at 7, adds {7,0} to restore the old format. A change
        // already at 5 would have moved to 7; if its format were 1 it would be erased as
        // redundant.
        const bool changeFollows = it != m_changes.end() && qsizetype(it->at) == at + n;
        if (changeFollows && int(it->format) == format)
            m_changes.erase(it);
        else if (!changeFollows && after != format)
            m_changes.insert(it, Change{Index(at + n), Index(after)});
    }
}

void HistoryStore::ForEach(Pos from, Pos to, const std::function<void(int, QStringView)>& text,
                           const std::function<void()>& lineBreak) const
{
    from = Clamp(from);
    to = Clamp(to);
    // One sweep over the text and the format changes together.
    const QStringView all(m_text);
    // The opening format is that of the last change at or before the range's start.
    auto change = std::upper_bound(m_changes.begin(), m_changes.end(), LineStart(from.line) + from.col,
                                   [](qsizetype v, const Change& c) { return v < qsizetype(c.at); });
    int format = change == m_changes.begin() ? 0 : int(std::prev(change)->format);
    for (qsizetype line = from.line; line <= to.line; ++line) {
        const qsizetype start = LineStart(line);
        const qsizetype a = start + (line == from.line ? from.col : 0);
        const qsizetype b = line == to.line ? start + to.col : start + LineLength(line);
        // Changes up to the line's first character set its opening format, including any that sit
        // on the feed before it.
        for (; change != m_changes.end() && qsizetype(change->at) <= a; ++change)
            format = int(change->format);
        qsizetype at = a;
        for (; change != m_changes.end() && qsizetype(change->at) < b; ++change) {
            // Each call to text receives one stretch in a single format; a change at the current
            // place emits nothing.
            if (qsizetype(change->at) > at)
                text(format, all.mid(at, change->at - at));
            at = change->at;
            format = int(change->format);
        }
        if (b > at)
            text(format, all.mid(at, b - at));
        // lineBreak runs between lines, not after the last one, so the range's final line gets no
        // feed.
        if (line < to.line)
            lineBreak();
    }
}

void HistoryStore::Text(const Rtf::Run& format, QStringView text)
{
    // Appends at the end; Insert records a change only where AddFormat's index differs from the
    // format of the text before.
    Insert(End(), text, AddFormat(format));
}

void HistoryStore::Squeeze()
{
    // Frees the capacity that appending built up; later appends grow it again.
    m_text.squeeze();
    m_samples.shrink_to_fit();
    m_changes.shrink_to_fit();
}

qsizetype HistoryStore::HeldBytes() const
{
    qsizetype formats = 0;
    for (const Rtf::Run& f : m_formats)
        formats += qsizetype(sizeof(Rtf::Run)) + f.Family.capacity() * 2;
    // The text's capacity is counted in UTF-16 units of two bytes each.
    return m_text.capacity() * 2 + qsizetype(m_samples.capacity() * sizeof(Sample))
        + qsizetype(m_changes.capacity() * sizeof(Change)) + formats * 2;
}
