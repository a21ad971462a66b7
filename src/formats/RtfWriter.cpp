// RTF writer.
#include "Rtf.h"
#include "CodePage.h"

namespace Rtf {

namespace {

void AppendNumber(QByteArray& out, const char* word, long long n)
{
    // No delimiter is written after the number; Writer::Text adds the space when text follows.
    out += word;
    out += QByteArray::number(n);
}

// Text of a run or a font name. `inName` also escapes ";" (a name ends there).
void AppendEscaped(QByteArray& out, QStringView text, bool inName = false)
{
    static const char hex[] = "0123456789abcdef";
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Backslash and braces are always escaped. In a name, a tab or ';' is not written as
        // itself but goes on to the code-page branches below.
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t' && !inName) {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x7F && !(inName && u == ';')) {
            out += char(u);
        } else if (auto b = CodePage::ToCp1252(c)) {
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

} // namespace

QString Line::Text() const
{
    QString s;
    for (const Run& r : Runs)
        s += r.Text;
    return s;
}

void Writer::Text(const Run& run, QStringView text)
{
    if (text.isEmpty())
        return;
    Format want;
    // Fonts are numbered in the order they first appear, so m_fonts[i] is entry \fi in the table
    // Finish writes.
    if (!run.Family.isEmpty()) {
        auto it = m_fontIndex.constFind(run.Family);
        if (it == m_fontIndex.constEnd()) {
            it = m_fontIndex.insert(run.Family, int(m_fonts.size()));
            m_fonts.append(run.Family);
        }
        want.font = *it;
    }
    // Rounds to the nearest half-point: 10.3 pt gives 21 (10.5 pt), 10.8 pt gives 22. A size of
    // zero or less means none given.
    want.halfPoints = run.PointSize > 0 ? int(run.PointSize * 2 + 0.5) : 0;
    // An unset Bold is written as not bold.
    want.bold = run.Bold.value_or(false);
    if (run.Color) {
        auto it = m_colorIndex.constFind(*run.Color);
        if (it == m_colorIndex.constEnd()) {
            m_colors.append(*run.Color);
            // Indexes start at 1, because the table Finish writes begins with an empty entry that
            // stands for the automatic colour.
            it = m_colorIndex.insert(*run.Color, int(m_colors.size()));
        }
        want.color = *it;
    }
    QByteArray& out = m_body;
    // "No font/size given" can only be returned to by \plain.
    if ((want.font < 0 && m_cur.font >= 0) || (want.halfPoints == 0 && m_cur.halfPoints > 0)) {
        out += "\\plain";
        m_cur = Format();
        m_wordPending = true;
    }
    if (want.font != m_cur.font) {
        AppendNumber(out, "\\f", want.font);
        m_wordPending = true;
    }
    if (want.halfPoints != m_cur.halfPoints) {
        AppendNumber(out, "\\fs", want.halfPoints);
        m_wordPending = true;
    }
    if (want.bold != m_cur.bold) {
        out += want.bold ? "\\b" : "\\b0";
        m_wordPending = true;
    }
    if (want.color != m_cur.color) {
        AppendNumber(out, "\\cf", want.color);
        m_wordPending = true;
    }
    m_cur = want;
    // The space ends the last control word, so text beginning with a letter, digit or '-' is not
    // read into it; the reader consumes exactly that one space. It starts true because Finish puts
    // \pard right before the body.
    if (m_wordPending)
        out += ' ';
    m_wordPending = false;
    AppendEscaped(out, text);
    m_lineHasText = true;
}

void Writer::LineBreak()
{
    // A backslash before a line feed is a paragraph mark too; empty lines
    // take that short form.
    m_body += m_lineHasText ? "\\par\n" : "\\\n";
    // Both forms end in a line feed, which ends a control word without being read as text, so the
    // next text needs no space.
    m_wordPending = false;
    m_lineHasText = false;
}

QByteArray Writer::Finish()
{
    QByteArray out;
    out.reserve(m_body.size() + 256);
    // \deff0 makes font 0, the first family used, the reader's default font.
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0";
    if (!m_fonts.isEmpty()) {
        out += "{\\fonttbl";
        for (int i = 0; i < m_fonts.size(); ++i) {
            AppendNumber(out, "{\\f", i);
            out += "\\fnil\\fcharset0 ";
            AppendEscaped(out, m_fonts[i], true);
            out += ";}";
        }
        out += '}';
    }
    // The colour table is always written, with its leading empty entry as index 0.
    out += "\n{\\colortbl ;";
    for (TColor c : m_colors) {
        // Red is in the low byte of TColor, green in the next and blue in the third, the same
        // layout the reader builds.
        AppendNumber(out, "\\red", c & 0xFF);
        AppendNumber(out, "\\green", (c >> 8) & 0xFF);
        AppendNumber(out, "\\blue", (c >> 16) & 0xFF);
        out += ';';
    }
    out += "}\n\\viewkind4\\uc1\\pard";
    out += m_body;
    out += "}\n";
    // Only the body is cleared; the tables and the current format stay.
    m_body.clear();
    return out;
}

QByteArray Write(const Content& content)
{
    Writer w;
    for (qsizetype li = 0; li < content.Lines.size(); ++li) {
        // Runs with empty text add nothing, since Writer::Text returns at once for them.
        for (const Run& run : content.Lines[li].Runs)
            w.Text(run, run.Text);
        // The last line gets a line break only when one follows it.
        if (li + 1 < content.Lines.size() || content.EndsWithLineBreak)
            w.LineBreak();
    }
    return w.Finish();
}

} // namespace Rtf
