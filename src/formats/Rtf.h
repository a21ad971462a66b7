#pragma once
// Our own RTF writer and reader for the history file. Content is kept as
// lines of formatted runs, independent of any widget, so that the view, the
// tests and the benchmark share one form.

#include "Color.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace Rtf {

// One run of text with one format. Unset parts take the view's base font.
struct Run {
    QString Text;
    QString Family;                // empty: base font family
    double PointSize = 0;          // 0: base font size
    std::optional<bool> Bold;      // unset: base font weight
    std::optional<TColor> Color;   // unset: the automatic (text) colour

    bool SameFormat(const Run& o) const
    {
        return Family == o.Family && PointSize == o.PointSize && Bold == o.Bold && Color == o.Color;
    }
    bool operator==(const Run&) const = default;
};

struct Line {
    QList<Run> Runs;
    QString Text() const;
    bool operator==(const Line&) const = default;
};

// The lines of a text; EndsWithLineBreak tells whether the last line is
// followed by a line break (an empty line may then follow it).
struct Content {
    QList<Line> Lines;
    bool EndsWithLineBreak = false;
    bool operator==(const Content&) const = default;
};

// Takes a document piece by piece, in order: text in one format, and the
// line breaks between lines. Lets a reader fill a store of its own without a
// Content in between.
class Sink {
public:
    virtual ~Sink() = default;
    // `format` carries no text; `text` is never empty.
    virtual void Text(const Run& format, QStringView text) = 0;
    virtual void LineBreak() = 0;
};

// Builds an RTF document from the same pieces. Font and colour tables are
// made from the formats that occur.
class Writer {
public:
    void Text(const Run& format, QStringView text);
    void LineBreak();
    QByteArray Finish();

private:
    struct Format {
        int font = -1;       // index into the font table; -1: none given
        int halfPoints = 0;  // 0: none given
        bool bold = false;
        int color = 0;       // index into the colour table; 0: automatic
    };
    QList<QString> m_fonts;
    QList<TColor> m_colors;
    QHash<QString, int> m_fontIndex;   // a damaged file may bring many
    QHash<TColor, int> m_colorIndex;
    QByteArray m_body;
    Format m_cur;
    bool m_wordPending = true;  // a control word was written and wants a delimiter
    bool m_lineHasText = false;
};

// True when the bytes begin (after blanks) with "{\rtf".
bool IsRtf(const QByteArray& data);

// Reads RTF. Never fails: damaged or hostile input yields what could be read,
// in time linear in the input size. The document took the whole input unless
// more than blanks, line ends, NUL and 0x1A bytes follow its closing brace,
// or a \binN asks for more bytes than are left: then it was read only in
// part, and what was read is not the whole file (`whole` false).
Content Read(const QByteArray& data, bool* whole = nullptr);
bool Read(const QByteArray& data, Sink& sink);

// Reads text lines split at CR LF, LF or CR, decoded as CodePage::DecodeText
// does.
Content ReadPlainText(const QByteArray& data);
void ReadPlainText(const QByteArray& data, Sink& sink);
// The number of line breaks ReadPlainText finds.
qsizetype CountLineBreaks(const QByteArray& data);

// Writes the content as one RTF document (\ansicpg1252; characters outside
// code page 1252 as \uN). An empty line takes two bytes (a backslash and a
// line feed, which RTF reads as \par), so that a file of line breaks is not
// saved back several times larger.
QByteArray Write(const Content& content);

} // namespace Rtf
