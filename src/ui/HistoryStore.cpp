#include "HistoryStore.h"

#include <algorithm>

namespace {

QString FormatKey(const Rtf::Run& f)
{
    return f.Family + QChar(0x1F) + QString::number(f.PointSize) + QChar(0x1F)
        + (f.Bold ? QString::number(int(*f.Bold)) : QString()) + QChar(0x1F)
        + (f.Color ? QString::number(*f.Color) : QString());
}

// Characters that would end the line (a text layout breaks at them).
bool BreaksLine(char16_t u)
{
    return u == '\n' || u == '\r' || u == '\v' || u == '\f' || u == 0x2028 || u == 0x2029 || u == 0xFDD0
        || u == 0xFDD1;
}

bool NeedsCleaning(char16_t u)
{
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
    m_lineStart.assign(1, 0);
    m_changes.clear();
    m_formats = {Rtf::Run()};
    m_formatIndex.clear();
    m_formatIndex.insert(FormatKey(m_formats[0]), 0);
    m_lastFormat = 0;
}

QStringView HistoryStore::LineText(qsizetype line) const
{
    const qsizetype start = m_lineStart[size_t(line)];
    return QStringView(m_text).mid(start, LineEnd(line) - start);
}

QStringView HistoryStore::LineText(qsizetype line, qsizetype from, qsizetype length) const
{
    return LineText(line).mid(from, length);
}

int HistoryStore::FormatAt(qsizetype at) const
{
    auto it = std::upper_bound(m_changes.begin(), m_changes.end(), at,
                               [](qsizetype v, const Change& c) { return v < qsizetype(c.at); });
    return it == m_changes.begin() ? 0 : int(std::prev(it)->format);
}

std::vector<HistoryStore::Span> HistoryStore::Spans(qsizetype line, qsizetype from, qsizetype to) const
{
    std::vector<Span> spans;
    const qsizetype start = m_lineStart[size_t(line)];
    const qsizetype length = LineEnd(line) - start;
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
    // Offset(line start) grows strictly with the line number.
    qsizetype lo = 0;
    qsizetype hi = LineCount() - 1;
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (qsizetype(m_lineStart[size_t(mid)]) + mid <= offset)
            lo = mid;
        else
            hi = mid - 1;
    }
    const qsizetype col = offset - (qsizetype(m_lineStart[size_t(lo)]) + lo);
    return Clamp({lo, col});
}

HistoryStore::Pos HistoryStore::Clamp(Pos p) const
{
    p.line = std::clamp<qsizetype>(p.line, 0, LineCount() - 1);
    p.col = std::clamp<qsizetype>(p.col, 0, LineLength(p.line));
    return p;
}

int HistoryStore::AddFormat(const Rtf::Run& format)
{
    // A history uses a handful of formats, taken in turn.
    constexpr int kLookedAt = 16;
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
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return NeedsCleaning(c.unicode()); })) {
        cleaned = Clean(text);
        text = cleaned;
    }
    if (text.isEmpty())
        return;
    p = Clamp(p);
    const qsizetype at = m_lineStart[size_t(p.line)] + p.col;
    const qsizetype n = text.size();
    const int before = at > 0 ? FormatAt(at - 1) : 0;
    const int after = at < m_text.size() ? FormatAt(at) : -1;
    if (format < 0)
        format = before;

    if (at == m_text.size())
        m_text.append(text);
    else
        m_text.insert(at, text);
    for (size_t i = size_t(p.line) + 1; i < m_lineStart.size(); ++i)
        m_lineStart[i] += Index(n);

    // Changes at or after the place belong to the text that moved on.
    auto it = std::lower_bound(m_changes.begin(), m_changes.end(), at,
                               [](const Change& c, qsizetype v) { return qsizetype(c.at) < v; });
    for (auto j = it; j != m_changes.end(); ++j)
        j->at += Index(n);
    if (format != before)
        it = std::next(m_changes.insert(it, Change{Index(at), Index(format)}));
    if (after >= 0) {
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
    for (qsizetype line = from.line; line <= to.line; ++line) {
        const qsizetype first = line == from.line ? from.col : 0;
        const qsizetype last = line == to.line ? to.col : LineLength(line);
        const QStringView lineText = LineText(line);
        for (const Span& s : Spans(line, first, last))
            text(s.format, lineText.mid(s.from, s.to - s.from));
        if (line < to.line)
            lineBreak();
    }
}

void HistoryStore::Text(const Rtf::Run& format, QStringView text)
{
    Insert(End(), text, AddFormat(format));
}

void HistoryStore::Squeeze()
{
    m_text.squeeze();
    m_lineStart.shrink_to_fit();
    m_changes.shrink_to_fit();
}

qsizetype HistoryStore::HeldBytes() const
{
    qsizetype formats = 0;
    for (const Rtf::Run& f : m_formats)
        formats += qsizetype(sizeof(Rtf::Run)) + f.Family.capacity() * 2;
    return m_text.capacity() * 2 + qsizetype(m_lineStart.capacity() * sizeof(Index))
        + qsizetype(m_changes.capacity() * sizeof(Change)) + formats * 2;
}
