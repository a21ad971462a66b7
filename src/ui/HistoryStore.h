#pragma once
// The history view's content in a compact form: the text in one string with a
// line feed between lines, the start of every few lines, and where the format
// changes. An empty line costs its line feed, a format is kept once, and
// adding text at the end costs the same however long the history is.

#include "Rtf.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <functional>
#include <vector>

class HistoryStore : public Rtf::Sink {
public:
    // A place between two characters of a line.
    struct Pos {
        qsizetype line = 0;
        qsizetype col = 0;
        auto operator<=>(const Pos&) const = default;
    };
    // A stretch of one line in one format; columns of the line.
    struct Span {
        qsizetype from;
        qsizetype to;
        int format;
    };

    HistoryStore();

    void Clear();

    // There is always at least one line; a last line that is empty means that
    // the content ends with a line break.
    qsizetype LineCount() const { return m_lineCount; }
    qsizetype LineLength(qsizetype line) const;
    QStringView LineText(qsizetype line) const;
    QStringView LineText(qsizetype line, qsizetype from, qsizetype length) const;
    // The spans of a line, or of its columns [from, to).
    std::vector<Span> Spans(qsizetype line, qsizetype from = 0, qsizetype to = -1) const;

    // Positions as offsets into the whole text, one character per line break.
    qsizetype TextLength() const { return m_text.size(); }
    qsizetype Offset(Pos p) const { return LineStart(p.line) + p.col; }
    Pos PosOf(qsizetype offset) const;
    Pos End() const { return {LineCount() - 1, LineLength(LineCount() - 1)}; }
    Pos Clamp(Pos p) const;

    // Formats: Run values without text; 0 is the view's base font.
    int AddFormat(const Rtf::Run& format);
    const Rtf::Run& Format(int index) const { return m_formats[index]; }
    int FormatCount() const { return int(m_formats.size()); }

    // Inserts text on p's line; format -1 continues the format of the text
    // before p. Line breaks and control characters in `text` are mended
    // first (see Clean). Cheap at the end, linear elsewhere.
    void Insert(Pos p, QStringView text, int format);
    void AppendLineBreak();
    // Drops everything after the first `length` characters: what was added
    // at the end since the text was that long goes again.
    void Truncate(qsizetype length);

    // The text with what would break its line turned into blanks and other
    // control characters (NUL and the like, never shown) dropped.
    static QString Clean(QStringView text);

    // Walks the text between two positions: each stretch in one format, and
    // the line breaks between lines.
    void ForEach(Pos from, Pos to, const std::function<void(int format, QStringView text)>& text,
                 const std::function<void()>& lineBreak) const;

    // The length of every line, in order, in one pass over the text.
    template <typename F>
    void ForEachLineLength(F&& f) const
    {
        qsizetype start = 0;
        for (qsizetype line = 0; line + 1 < m_lineCount; ++line) {
            const qsizetype feed = NextFeed(start);
            f(feed - start);
            start = feed + 1;
        }
        f(m_text.size() - start);
    }

    // Loading: pieces are added at the end.
    void Text(const Rtf::Run& format, QStringView text) override;
    void LineBreak() override { AppendLineBreak(); }

    void Reserve(qsizetype characters, qsizetype lines) { m_text.reserve(characters + lines); }
    // Drops the spare room that growing left.
    void Squeeze();
    // Bytes held for the content.
    qsizetype HeldBytes() const;

private:
    using Index = std::uint32_t;
    struct Change {
        Index at;      // first character in the new format
        Index format;
    };

    // Where a line starts: from the nearest known start before it, a line
    // feed at a time. Known are the start of every kSampleLines-th line (or
    // sooner, once kSampleChars have passed) and the line looked up last, so
    // that lines taken in order cost their own length.
    qsizetype LineStart(qsizetype line) const;
    // The next line feed from `from` on, before `limit` (-1: the end); -1: none.
    qsizetype NextFeed(qsizetype from, qsizetype limit = -1) const;
    qsizetype LineEnd(qsizetype line) const
    {
        return line + 1 < m_lineCount ? LineStart(line + 1) - 1 : m_text.size();
    }
    struct Sample {
        Index line;
        Index start;
    };
    int FormatAt(qsizetype at) const;

    QString m_text;
    qsizetype m_lineCount = 1;
    std::vector<Sample> m_samples;  // ordered; the first is line 0
    // The line looked up last; `end` is -1 until its length is asked for.
    struct Cached {
        qsizetype line;
        qsizetype start;
        qsizetype end;
    };
    mutable Cached m_cached{0, 0, -1};
    std::vector<Change> m_changes;  // ordered by position; format 0 before the first
    QList<Rtf::Run> m_formats;
    QHash<QString, int> m_formatIndex;
    int m_lastFormat = 0;
};
