// RTF reader: the subset that rich-text editors write for plain formatted
// text. Formatting beyond font, size, bold and colour is skipped, as are
// pictures, objects, style sheets and every ignorable destination. Input may
// be damaged or hostile: every byte is looked at a bounded number of times,
// group nesting is bounded, and numbers are clamped.
#include "Rtf.h"
#include "CodePage.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <iconv.h>
#include <vector>

namespace Rtf {

namespace {

// Deeper groups are still read, but share the formatting state of the group
// at this depth; editors nest a handful of levels.
constexpr int kMaxGroupDepth = 256;
// A longer run of letters is still consumed in full, but only its first 32 letters are compared;
// no control word this code knows is that long, so a cut word matches nothing.
constexpr int kMaxWordLength = 32;
// Digits saturate at this value while they are read, so `param * 10` never overflows and the later
// conversion to int keeps the value; a negative parameter ends at -0x7FFFFFFF at most.
constexpr long long kParamLimit = 0x7FFFFFFF;

// Where the text of the current group goes: Text reaches the sink, FontTable builds a font name,
// ColorTable builds colour entries, and Skip drops everything except group structure and \bin
// data.
enum class Dest { Text, FontTable, ColorTable, Skip };

// The destination and character format in force; a copy is pushed on each '{' and restored on the
// matching '}'.
struct State {
    Dest dest = Dest::Text;
    int font = -1;       // \fN; -1: the default font
    int halfPoints = 0;  // \fsN; 0: none given
    bool bold = false;
    int color = 0;       // \cfN
    int uc = 1;          // characters that stand in for a \uN
};

// Destinations whose content is not document text. The group that names one is switched to
// Dest::Skip until it closes.
bool IsSkippedDestination(std::string_view w)
{
    // Built once on the first call. The string_view keys point at literals, which live as long as
    // the program.
    static const std::unordered_set<std::string_view> words = {
        "info", "stylesheet", "pict", "object", "objdata", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "annotation",
        "atnid", "atnauthor", "fldinst", "pntext", "pntxta", "pntxtb", "listtext", "xe", "tc",
        "txe", "comment", "author", "title", "subject", "operator", "keywords", "doccomm",
        "company", "category", "manager", "hlinkbase", "creatim", "revtim", "printim",
        "buptim", "nonshppict", "shp", "shpinst", "sp", "sn", "sv", "bkmkstart", "bkmkend",
        "generator", "themedata", "colorschememapping", "latentstyles", "datastore",
        "rsidtbl", "xmlnstbl", "listtable", "listoverridetable", "revtbl", "filetbl",
        "pgdsctbl", "userprops", "template", "private", "falt", "panose", "fname",
        "mmathPr", "wgrffmtfilter", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc",
        "aftncn", "upr",
    };
    return words.contains(w);
}

// Bytes of the document's code page to text: Windows-1252 by table, other
// code pages through iconv (falling back to 1252 when iconv lacks them).
class DocumentCodePage {
public:
    ~DocumentCodePage() { Close(); }

    // Picks the decoder for the document's code page: 1252 and non-positive numbers keep the
    // built-in table, 10000 asks iconv for "MACINTOSH", and any other N for "CPN". A failed
    // iconv_open yields iconv_t(-1), which Decode treats as 1252. The previous descriptor is
    // closed first, so repeated \ansicpg words leave none open.
    void Set(int cp)
    {
        Close();
        if (cp == 1252 || cp <= 0)
            return;
        const QByteArray name = cp == 10000 ? QByteArray("MACINTOSH") : "CP" + QByteArray::number(cp);
        m_cd = iconv_open("UTF-16LE", name.constData());
    }

    void Decode(const QByteArray& bytes, QString& out) const
    {
        // Table path: exactly one QChar per byte, written into space grown once.
        if (m_cd == iconv_t(-1)) {
            const qsizetype at = out.size();
            out.resize(at + bytes.size());
            QChar* o = out.data() + at;
            for (char b : bytes)
                *o++ = ::CodePage::FromCp1252(static_cast<unsigned char>(b));
            return;
        }
        // Resets the conversion state, so nothing from an earlier run of bytes carries over into
        // this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // Room for one UTF-16 unit per input byte plus a little. If a code page produces more,
        // iconv stops with E2BIG and the loop below hands out what it has and goes round with an
        // emptied buffer.
        std::vector<char16_t> buf(size_t(bytes.size()) + 4);
        char* in = const_cast<char*>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        while (inLeft > 0) {
            char* o = reinterpret_cast<char*>(buf.data());
            size_t outLeft = buf.size() * sizeof(char16_t);
            const size_t r = iconv(m_cd, &in, &inLeft, &o, &outLeft);
            // Appends what this pass produced, whether iconv stopped at a full buffer, at a bad
            // sequence or at the end of the input.
            out += QStringView(buf.data(), qsizetype((reinterpret_cast<char16_t*>(o) - buf.data())));
            // Any error other than E2BIG gives one replacement character and skips one byte, so
            // every pass makes progress. An incomplete sequence at the end therefore yields one
            // replacement per remaining byte.
            if (r == size_t(-1) && errno != E2BIG) {
                // Invalid or incomplete sequence: one replacement, go on.
                out += QChar::ReplacementCharacter;
                ++in;
                --inLeft;
            }
        }
    }

private:
    // Leaves m_cd at iconv_t(-1), so Set and the destructor may call it at any time.
    void Close()
    {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
        m_cd = iconv_t(-1);
    }

    iconv_t m_cd = iconv_t(-1);
};

// One forward pass over [p, e) that drives the sink. Text bytes are gathered in `bytes` and
// decoded by Flush when a brace, control word, symbol or font-table ';' arrives, so each decoded
// piece is emitted under the format that was in force while it was gathered.
class Parser {
public:
    Parser(const char* begin, const char* end, Sink& target) : p(begin), e(end), sink(target) {}

    // After Parse: whether the document took the whole input.
    bool TookAll() const { return tookAll; }

    void Parse()
    {
        // Counts every open group, including those past kMaxGroupDepth. Those push nothing and
        // only raise `overflow`, so their closing braces restore nothing and their format changes
        // last until a saved group closes.
        int depth = 0;
        while (p < e) {
            const char c = *p;
            if (c == '{') {
                ++p;
                // Flushes before the group changes the format, so the text gathered so far keeps
                // the format it was written in.
                Flush();
                skip = 0;
                ++depth;
                if (stack.size() < kMaxGroupDepth)
                    stack.push_back(st);
                else
                    ++overflow;
            } else if (c == '}') {
                ++p;
                Flush();
                skip = 0;
                // Commits a font name that the group closes without a ';'; after a ';' the name is
                // already empty and nothing is added.
                if (st.dest == Dest::FontTable)
                    CommitFont();
                if (overflow > 0) {
                    --overflow;
                } else if (!stack.empty()) {
                    st = stack.back();
                    stack.pop_back();
                    // Marks the format for rebuilding, since the restored state may differ from
                    // the one in effect inside the group.
                    dirty = true;
                }
                // Read starts the parser at the first '{', so depth falls to 0 when that outermost
                // group closes. A \bin that ran past the end has already moved p to e, so this
                // assignment never replaces its `false`.
                if (--depth <= 0) {
                    // The document's own group has ended; what may follow
                    // it is what editors and file systems leave behind.
                    tookAll = std::all_of(p, e, [](char b) {
                        return b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '\f' || b == '\v' || b == '\0'
                            || b == '\x1a';
                    });
                    break;
                }
            } else if (c == '\\') {
                ++p;
                Control();
            } else if (skip == 0 && st.dest == Dest::Text && IsPlain(c)) {
                // A stretch of plain text at once.
                const char* from = p;
                while (p < e && IsPlain(*p))
                    ++p;
                bytes.append(from, p - from);
            } else {
                ++p;
                Char(c);
            }
        }
        // Decodes and emits text still gathered when the input ends or the outer group has closed.
        Flush();
    }

private:
    // A plain byte of text.
    void Char(char c)
    {
        if (c == '\r' || c == '\n')
            return;
        if (skip > 0) {
            --skip;
            return;
        }
        switch (st.dest) {
        case Dest::Text:
            // A tab byte becomes a tab piece. The gathered bytes are flushed first, so the tab
            // keeps its place after them.
            if (c == '\t') {
                Flush();
                Emit(QStringLiteral("\t"));
            } else if (static_cast<unsigned char>(c) >= 0x20) {
                bytes += c;
            }
            break;
        case Dest::FontTable:
            // A ';' ends one font-table entry. The name is stored under the last \fN seen in the
            // table.
            if (c == ';') {
                Flush();
                CommitFont();
            } else if (static_cast<unsigned char>(c) >= 0x20) {
                bytes += c;
            }
            break;
        case Dest::ColorTable:
            // Each ';' closes one colour entry, even one without components: the empty first entry
            // of "{\colortbl ;" becomes index 0, unset.
            if (c == ';')
                CommitColor();
            break;
        case Dest::Skip:
            break;
        }
    }

    // Called with p just past a backslash. A non-letter is a control symbol. Otherwise letters
    // make the word, then an optional '-' (taken only when a digit follows) and digits make the
    // parameter, and one space, the word's delimiter, is consumed.
    void Control()
    {
        if (p >= e)
            return;
        const char c = *p;
        if (!IsLetter(c)) {
            ++p;
            Symbol(c);
            return;
        }
        const char* wordBegin = p;
        while (p < e && IsLetter(*p))
            ++p;
        const std::string_view word(wordBegin, size_t(std::min<qsizetype>(p - wordBegin, kMaxWordLength)));
        bool hasParam = false;
        long long param = 0;
        bool negative = false;
        // A '-' without a digit behind it stays in the input and is read as text afterwards.
        if (p + 1 < e && *p == '-' && IsDigit(p[1])) {
            negative = true;
            ++p;
        }
        while (p < e && IsDigit(*p)) {
            hasParam = true;
            // Example: "\fs99999999999" stops at 0x7FFFFFFF here, and Word then clamps it to 3276.
            param = std::min(param * 10 + (*p - '0'), kParamLimit);
            ++p;
        }
        if (negative)
            param = -param;
        if (p >= e)
            return;  // cut off by the end of the file: its number may be too
        if (*p == ' ')
            ++p;
        // The parameter is within ±0x7FFFFFFF, so the conversion to int keeps it.
        Word(word, hasParam, int(param));
    }

    void Symbol(char c)
    {
        if (c == '\'') {
            // \'hh: one byte of the code page. An escape with fewer than two
            // hex digits is dropped, with the digit it has.
            int digits = 0;
            // Looks at up to two hex digits without passing the end. For example, "\'4z" gives one
            // digit: the '4' is consumed and no byte is added.
            while (digits < 2 && p + digits < e && IsHex(p[digits]))
                ++digits;
            if (digits == 2) {
                // The byte is added without a flush, so it joins the plain bytes around it and
                // multi-byte sequences of the code page reach the decoder together.
                const char b = char(HexValue(p[0]) * 16 + HexValue(p[1]));
                p += 2;
                if (skip > 0)
                    --skip;
                else if (st.dest == Dest::Text || st.dest == Dest::FontTable)
                    bytes += b;
            } else {
                p += digits;
            }
            return;
        }
        // Every other symbol flushes first, so the character it stands for follows the text before
        // it in order.
        Flush();
        if (skip > 0) {
            --skip;
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}':
            // Inside the font table, an escaped backslash or brace becomes part of the name's
            // bytes.
            if (st.dest == Dest::FontTable)
                bytes += c;
            else
                Emit(QString(QChar(c)));
            break;
        // \~ gives a no-break space (U+00A0) and \_ a non-breaking hyphen (U+2011).
        case '~': Emit(QString(QChar(0x00A0))); break;
        case '_': Emit(QString(QChar(0x2011))); break;
        // \* marks the group as an ignorable destination, and the group is skipped whatever word
        // follows.
        case '*': st.dest = Dest::Skip; break;
        // A backslash before a raw CR or LF is a paragraph mark; the writer uses this form for
        // empty lines.
        case '\r':
        case '\n': NewLine(); break;
        default: break;  // \- optional hyphen, \| \: and unknown symbols
        }
    }

    void Word(std::string_view w, bool hasParam, int n)
    {
        Flush();
        // \bin is handled before the skip and destination checks, so its bytes are never parsed as
        // RTF anywhere. A negative N skips nothing. Example: "\bin5" with 3 bytes left sets
        // tookAll false and moves p to the end.
        if (w == "bin") {
            // Binary data: skipped whatever the destination. Data that the
            // file does not hold leaves no end to find.
            if (n > e - p)
                tookAll = false;
            const long long len = std::clamp<long long>(n, 0, e - p);
            p += len;
            return;
        }
        if (skip > 0) {
            --skip;
            return;
        }
        // Inside a skipped destination, only braces and \bin data matter.
        if (st.dest == Dest::Skip)
            return;

        // Each of these five words ends one line.
        if (w == "par" || w == "line" || w == "sect" || w == "page" || w == "row") {
            NewLine();
        } else if (w == "tab" || w == "cell") {
            Emit(QStringLiteral("\t"));
        } else if (w == "u") {
            const int code = n < 0 ? n + 0x10000 : n;
            if (hasParam && code >= 0 && code <= 0xFFFF)
                Emit(QString(QChar(char16_t(code))));
            skip = st.uc;
        } else if (w == "uc") {
            st.uc = std::clamp(n, 0, 255);
        } else if (w == "b") {
            // "\b" and "\b1" turn bold on; "\b0" turns it off.
            st.bold = !hasParam || n != 0;
            dirty = true;
        } else if (w == "plain") {
            st.bold = false;
            st.font = -1;
            st.halfPoints = 0;
            st.color = 0;
            dirty = true;
        } else if (w == "f") {
            // Inside the font table, \fN names the entry that the following name belongs to.
            if (st.dest == Dest::FontTable)
                fontNumber = n;
            else
                st.font = n;
            dirty = true;
        } else if (w == "fs") {
            // 3276 half-points is 1638 points.
            st.halfPoints = std::clamp(n, 0, 3276);
            dirty = true;
        } else if (w == "cf") {
            // Checked against the colour table only in Emit, so it may come before the table is
            // read.
            st.color = n;
            dirty = true;
        } else if (w == "deff") {
            // The font that text uses while st.font is -1. The lookup waits until Emit, so \deff
            // may come before the font table.
            deff = n;
            dirty = true;
        } else if (w == "ansicpg") {
            // The word's Flush has already decoded earlier bytes, so the new code page applies
            // only to bytes from here on.
            codePage.Set(n);
        } else if (w == "mac") {
            codePage.Set(10000);
        } else if (w == "pc") {
            codePage.Set(437);
        } else if (w == "pca") {
            codePage.Set(850);
        } else if (w == "fonttbl") {
            st.dest = Dest::FontTable;
        } else if (w == "colortbl") {
            st.dest = Dest::ColorTable;
        } else if (st.dest == Dest::ColorTable && (w == "red" || w == "green" || w == "blue")) {
            const TColor v = TColor(std::clamp(n, 0, 255));
            const int shift = w == "red" ? 0 : w == "green" ? 8 : 16;
            rgb = (rgb & ~(TColor(0xFF) << shift)) | (v << shift);
            rgbSet = true;
        } else if (IsSkippedDestination(w)) {
            st.dest = Dest::Skip;
        }
        // Any other control word is formatting we do not keep.
    }

    // Text of the current destination, in the current format.
    void Emit(const QString& s)
    {
        // In the font table, decoded bytes and symbols build the pending font name instead.
        if (st.dest == Dest::FontTable) {
            fontName += s;
            return;
        }
        // Other destinations and empty text give nothing, so the sink only ever gets non-empty
        // text.
        if (st.dest != Dest::Text || s.isEmpty())
            return;
        // The Run is rebuilt only after a state change, so a long stretch in one format builds it
        // once. An unknown font number leaves Family empty (the base font). Bold is always set. A
        // colour is set only for index 1 up to the table's last entry, and only when that entry
        // had components.
        if (dirty) {
            fmt = Rtf::Run();
            const auto it = fonts.constFind(st.font >= 0 ? st.font : deff);
            if (it != fonts.constEnd())
                fmt.Family = *it;
            fmt.PointSize = st.halfPoints / 2.0;
            fmt.Bold = st.bold;
            if (st.color > 0 && st.color < colors.size())
                fmt.Color = colors[st.color];
            dirty = false;
        }
        sink.Text(fmt, s);
    }

    // Decodes the code-page bytes gathered so far.
    void Flush()
    {
        // Decoding everything gathered at once lets a multi-byte code page see whole sequences.
        // The buffer is cleared before Emit.
        if (bytes.isEmpty())
            return;
        QString s;
        codePage.Decode(bytes, s);
        bytes.clear();
        Emit(s);
    }

    // Line breaks count only in the text destination; inside tables and skipped groups they are
    // dropped.
    void NewLine()
    {
        if (st.dest == Dest::Text)
            sink.LineBreak();
    }

    // Flushes first, so name bytes still gathered go into fontName. A blank name adds nothing. A
    // number seen again replaces the earlier name, and so does a second name that has no \fN of
    // its own.
    void CommitFont()
    {
        Flush();
        const QString name = fontName.trimmed();
        if (!name.isEmpty())
            fonts.insert(fontNumber, name);
        fontName.clear();
    }

    // Appends one entry per ';', unset when no component was given, so positions match the \cfN
    // numbers. The components are then reset for the next entry.
    void CommitColor()
    {
        colors.append(rgbSet ? std::optional<TColor>(rgb) : std::nullopt);
        rgb = 0;
        rgbSet = false;
    }

    // Bytes that are text as they stand in the text destination.
    static bool IsPlain(char c)
    {
        // Control bytes, CR and LF included, are not plain, so they pass through Char one at a
        // time.
        return c != '{' && c != '}' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
    }
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    // Only called on characters that pass IsHex; `| 0x20` turns an upper-case letter into lower
    // case.
    static int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

    const char* p;
    const char* e;
    bool tookAll = true;
    State st;
    std::vector<State> stack;
    // Groups opened beyond kMaxGroupDepth that are still open.
    int overflow = 0;
    int skip = 0;  // characters still to drop after a \uN
    // True at the start, so the first Emit builds fmt.
    bool dirty = true;
    // Code-page bytes not yet decoded.
    QByteArray bytes;
    DocumentCodePage codePage;

    QHash<int, QString> fonts;
    int deff = 0;
    // The number of the font-table entry being read.
    int fontNumber = 0;
    QString fontName;

    QList<std::optional<TColor>> colors;
    TColor rgb = 0;
    bool rgbSet = false;

    Sink& sink;
    Rtf::Run fmt;  // the format of the text, made again when `dirty`
};

// Collects the pieces as lines of runs.
class ContentSink : public Sink {
public:
    void Text(const Run& format, QStringView text) override
    {
        // Pieces in the same format as the last run are joined to it. A new run copies the format
        // and starts with empty text.
        if (line.Runs.isEmpty() || !line.Runs.back().SameFormat(format)) {
            line.Runs.append(format);
            line.Runs.back().Text.clear();
        }
        line.Runs.back().Text += text;
    }
    // Moves the current line, empty or not, into the content and starts a fresh one.
    void LineBreak() override { out.Lines.append(std::exchange(line, Line())); }

    // Example: "a\par" gives ["a"] with EndsWithLineBreak true; "a\par b" gives ["a", "b"] with
    // false; no text at all gives no lines and false.
    Content Finish()
    {
        if (!line.Runs.isEmpty()) {
            out.Lines.append(std::move(line));
            out.EndsWithLineBreak = false;
        } else {
            out.EndsWithLineBreak = !out.Lines.isEmpty();
        }
        return std::move(out);
    }

private:
    Line line;
    Content out;
};

} // namespace

bool IsRtf(const QByteArray& data)
{
    qsizetype i = 0;
    // A UTF-8 byte-order mark is skipped before the blanks.
    if (data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    // When fewer than five bytes are left, mid gives a shorter array and the test fails.
    return data.mid(i, 5) == "{\\rtf";
}

bool Read(const QByteArray& data, Sink& sink)
{
    // Bytes before the first '{' are ignored. Input with no '{' yields no pieces and counts as
    // read whole.
    const qsizetype i = data.indexOf('{');
    if (i < 0)
        return true;
    Parser parser(data.constData() + i, data.constData() + data.size(), sink);
    parser.Parse();
    return parser.TookAll();
}

Content Read(const QByteArray& data, bool* whole)
{
    ContentSink sink;
    const bool all = Read(data, sink);
    if (whole)
        *whole = all;
    return sink.Finish();
}

void ReadPlainText(const QByteArray& data, Sink& sink)
{
    // Line by line, so that no copy of the whole file is made; line breaks
    // are the same bytes in UTF-8 and in Windows-1252.
    const bool utf8 = data.isValidUtf8();
    const Run plain;
    const qsizetype n = data.size();
    // A byte-order mark is skipped only when the bytes are UTF-8.
    qsizetype start = utf8 && data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    auto text = [&](qsizetype from, qsizetype to) {
        // Empty lines emit no text, only their line break.
        if (to <= from)
            return;
        const QByteArrayView bytes(data.constData() + from, to - from);
        if (utf8) {
            sink.Text(plain, QString::fromUtf8(bytes));
        } else {
            QString line(bytes.size(), Qt::Uninitialized);
            QChar* o = line.data();
            for (char b : bytes)
                *o++ = ::CodePage::FromCp1252(static_cast<unsigned char>(b));
            sink.Text(plain, line);
        }
    };
    for (qsizetype i = start; i < n; ++i) {
        const char ch = data[i];
        if (ch != '\n' && ch != '\r')
            continue;
        text(start, i);
        sink.LineBreak();
        // CR LF is a single break, while a lone CR or LF is one break each. Example: "a\r\n\rb"
        // gives "a", two breaks, then "b".
        if (ch == '\r' && i + 1 < n && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Text after the last line end, when there is any.
    text(start, n);
}

qsizetype CountLineBreaks(const QByteArray& data)
{
    qsizetype count = 0;
    const qsizetype n = data.size();
    // Uses the same rule as ReadPlainText. A byte-order mark holds no line ends, so starting at
    // byte 0 gives the same count.
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] == '\n')
            ++count;
        else if (data[i] == '\r' && (i + 1 >= n || data[i + 1] != '\n'))
            ++count;
    }
    return count;
}

Content ReadPlainText(const QByteArray& data)
{
    ContentSink sink;
    ReadPlainText(data, sink);
    return sink.Finish();
}

} // namespace Rtf
