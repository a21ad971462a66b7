// RTF writer and Windows-1252 tables.
#include "Rtf.h"

namespace Rtf {

namespace {

// 0x80..0x9F of Windows-1252; the five unassigned bytes map to the C1
// controls of the same value, as Windows converts them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendNumber(QByteArray& out, const char* word, long long n)
{
    out += word;
    out += QByteArray::number(n);
}

// Text of a run or a font name. `inName` also escapes ";" (a name ends there).
void AppendEscaped(QByteArray& out, const QString& text, bool inName = false)
{
    static const char hex[] = "0123456789abcdef";
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t' && !inName) {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x7F && !(inName && u == ';')) {
            out += char(u);
        } else if (auto b = ToCp1252(c)) {
            const auto v = static_cast<unsigned char>(*b);
            out += "\\'";
            out += hex[v >> 4];
            out += hex[v & 0xF];
        } else {
            // \uN takes a signed 16-bit number; "?" is the fallback for
            // readers without Unicode (\uc1).
            AppendNumber(out, "\\u", u > 0x7FFF ? long(u) - 0x10000 : long(u));
            out += '?';
        }
    }
}

struct Format {
    int font = -1;       // index into the font table; -1: none given
    int halfPoints = 0;  // 0: none given
    bool bold = false;
    int color = 0;       // index into the colour table; 0: automatic
};

} // namespace

std::optional<char> ToCp1252(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u)
            return char(0x80 + i);
    return std::nullopt;
}

QChar FromCp1252(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0)
        return QChar(kCp1252High[b - 0x80]);
    return QChar(char16_t(b));
}

QString Line::Text() const
{
    QString s;
    for (const Run& r : Runs)
        s += r.Text;
    return s;
}

QByteArray Write(const Content& content)
{
    QList<QString> fonts;
    QList<TColor> colors;
    for (const Line& line : content.Lines)
        for (const Run& run : line.Runs) {
            if (!run.Family.isEmpty() && !fonts.contains(run.Family))
                fonts.append(run.Family);
            if (run.Color && !colors.contains(*run.Color))
                colors.append(*run.Color);
        }

    QByteArray out;
    out.reserve(256 + content.Lines.size() * 96);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0";
    if (!fonts.isEmpty()) {
        out += "{\\fonttbl";
        for (int i = 0; i < fonts.size(); ++i) {
            AppendNumber(out, "{\\f", i);
            out += "\\fnil\\fcharset0 ";
            AppendEscaped(out, fonts[i], true);
            out += ";}";
        }
        out += '}';
    }
    out += "\n{\\colortbl ;";
    for (TColor c : colors) {
        AppendNumber(out, "\\red", c & 0xFF);
        AppendNumber(out, "\\green", (c >> 8) & 0xFF);
        AppendNumber(out, "\\blue", (c >> 16) & 0xFF);
        out += ';';
    }
    out += "}\n\\viewkind4\\uc1\\pard";

    Format cur;
    bool wordPending = true;  // a control word was written and wants a delimiter
    for (qsizetype li = 0; li < content.Lines.size(); ++li) {
        for (const Run& run : content.Lines[li].Runs) {
            if (run.Text.isEmpty())
                continue;
            Format want;
            want.font = run.Family.isEmpty() ? -1 : int(fonts.indexOf(run.Family));
            want.halfPoints = run.PointSize > 0 ? int(run.PointSize * 2 + 0.5) : 0;
            want.bold = run.Bold.value_or(false);
            want.color = run.Color ? int(colors.indexOf(*run.Color)) + 1 : 0;
            // "No font/size given" can only be returned to by \plain.
            if ((want.font < 0 && cur.font >= 0) || (want.halfPoints == 0 && cur.halfPoints > 0)) {
                out += "\\plain";
                cur = Format();
                wordPending = true;
            }
            if (want.font != cur.font) {
                AppendNumber(out, "\\f", want.font);
                wordPending = true;
            }
            if (want.halfPoints != cur.halfPoints) {
                AppendNumber(out, "\\fs", want.halfPoints);
                wordPending = true;
            }
            if (want.bold != cur.bold) {
                out += want.bold ? "\\b" : "\\b0";
                wordPending = true;
            }
            if (want.color != cur.color) {
                AppendNumber(out, "\\cf", want.color);
                wordPending = true;
            }
            cur = want;
            if (wordPending)
                out += ' ';
            wordPending = false;
            AppendEscaped(out, run.Text);
        }
        // The last line gets a \par only when a line break follows it.
        if (li + 1 < content.Lines.size() || content.EndsWithLineBreak) {
            out += "\\par\n";
            wordPending = false;
        }
    }
    out += "}\n";
    return out;
}

} // namespace Rtf
