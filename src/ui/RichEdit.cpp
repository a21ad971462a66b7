#include "RichEdit.h"

#include "AtomicSave.h"
#include "Exception.h"
#include "Rtf.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Characters that a text cursor turns into a new paragraph or that break the
// line: a name or caption must stay on its entry's line.
QString OnOneLine(const QString& text)
{
    auto breaks = [](QChar c) {
        const char16_t u = c.unicode();
        return u == '\n' || u == '\r' || u == '\v' || u == '\f' || u == 0x2028 || u == 0x2029
            || u == 0xFDD0 || u == 0xFDD1;
    };
    if (std::none_of(text.begin(), text.end(), breaks))
        return text;
    QString s = text;
    for (QChar& c : s)
        if (breaks(c))
            c = u' ';
    return s;
}

QTextCharFormat ToFormat(const Rtf::Run& run)
{
    QTextCharFormat f;
    if (!run.Family.isEmpty())
        f.setFontFamilies(QStringList{run.Family});
    if (run.PointSize > 0)
        f.setFontPointSize(run.PointSize);
    if (run.Bold)
        f.setFontWeight(*run.Bold ? QFont::Bold : QFont::Normal);
    if (run.Color)
        f.setForeground(ToQColor(*run.Color));
    return f;
}

Rtf::Run FromFormat(const QTextCharFormat& fmt, const QFont& base)
{
    const QFont font = fmt.font().resolve(base);
    Rtf::Run r;
    r.Family = font.family();
    r.PointSize = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    r.Bold = font.bold();
    if (fmt.foreground().style() != Qt::NoBrush)
        r.Color = FromQColor(fmt.foreground().color());
    return r;
}

// The text between two document positions as lines of formatted runs.
Rtf::Content ContentOf(const QTextDocument& doc, int from, int to)
{
    struct Entry {
        Rtf::Line line;
        bool breakIncluded;
    };
    QList<Entry> entries;
    const QFont base = doc.defaultFont();
    for (QTextBlock b = doc.findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        const int blockEnd = b.position() + b.length() - 1;  // position of its line break
        Entry e{Rtf::Line(), blockEnd < to};
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const int s = std::max(frag.position(), from);
            const int t = std::min(frag.position() + frag.length(), to);
            if (s >= t)
                continue;
            Rtf::Run run = FromFormat(frag.charFormat(), base);
            run.Text = frag.text().mid(s - frag.position(), t - s);
            if (!e.line.Runs.isEmpty() && e.line.Runs.back().SameFormat(run))
                e.line.Runs.back().Text += run.Text;
            else
                e.line.Runs.append(std::move(run));
        }
        entries.append(std::move(e));
        if (blockEnd >= to)
            break;
    }
    // A last block reached without its line break and without text is no line.
    if (!entries.isEmpty() && !entries.back().breakIncluded && entries.back().line.Runs.isEmpty())
        entries.removeLast();
    Rtf::Content c;
    for (Entry& e : entries)
        c.Lines.append(std::move(e.line));
    c.EndsWithLineBreak = !entries.isEmpty() && entries.back().breakIncluded;
    return c;
}

} // namespace

TJvRichEdit::TJvRichEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Entries are only ever added; an undo record per entry would only grow.
    setUndoRedoEnabled(false);
    // Lines run left to right (stamp first); this also spares the layout a
    // scan of every new line for its direction.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document()->setDefaultTextOption(option);
}

void TJvRichEdit::SetSelAttributes(bool bold, TColor color)
{
    QTextCharFormat f;
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(false);
    f.setFontUnderline(false);
    f.setFontStrikeOut(false);
    f.setForeground(ToQColor(color));
    m_format = f;
    m_hasFormat = true;
}

void TJvRichEdit::ClearSelAttributes()
{
    m_format = QTextCharFormat();
    m_hasFormat = false;
}

int TJvRichEdit::LinesCount() const
{
    const QTextDocument* doc = document();
    const bool lastEmpty = doc->lastBlock().length() <= 1;
    return doc->blockCount() - (lastEmpty ? 1 : 0);
}

QStringList TJvRichEdit::Lines() const
{
    QStringList lines;
    const int n = LinesCount();
    lines.reserve(n);
    QTextBlock b = document()->firstBlock();
    for (int i = 0; i < n && b.isValid(); ++i, b = b.next())
        lines.append(b.text());
    return lines;
}

void TJvRichEdit::AppendLine(const QString& text)
{
    QTextDocument* doc = document();
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    // The content ends with a line break when its last block is empty (an
    // empty document has no line to break).
    const bool atLineStart = doc->lastBlock().length() <= 1;
    c.beginEditBlock();  // one layout pass for the break and the text
    if (!atLineStart) {
        if (m_hasFormat)
            c.insertBlock(c.blockFormat(), m_format);
        else
            c.insertBlock();
    }
    if (m_hasFormat)
        c.insertText(OnOneLine(text), m_format);
    else
        c.insertText(OnOneLine(text));
    c.endEditBlock();
    setTextCursor(c);
    ensureCursorVisible();
}

void TJvRichEdit::InsertAtCaret(const QString& text)
{
    QTextCursor c = textCursor();
    c.clearSelection();
    if (m_hasFormat)
        c.insertText(OnOneLine(text), m_format);
    else
        c.insertText(OnOneLine(text));
    setTextCursor(c);
    ensureCursorVisible();
}

void TJvRichEdit::SelectAllText()
{
    selectAll();
}

void TJvRichEdit::CopyToClipboard()
{
    copy();
}

void TJvRichEdit::ClearAll()
{
    clear();
    setUndoRedoEnabled(false);
}

void TJvRichEdit::LoadFromFile(const QString& path)
{
    // A pipe would block until something writes to it and a device may never
    // end: only a regular file is read.
    Rtf::RequireRegularFileOrNothing(QStringLiteral("Cannot open"), path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const Rtf::Content content = Rtf::IsRtf(data) ? Rtf::Read(data) : Rtf::ReadPlainText(data);

    // The content is built in a new document that no layout watches yet, and
    // then shown: the view then lays it out lazily, from the top.
    auto* doc = new QTextDocument(this);
    doc->setUndoRedoEnabled(false);
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    doc->setDefaultFont(document()->defaultFont());
    doc->setDefaultTextOption(document()->defaultTextOption());
    QTextCursor c(doc);
    c.beginEditBlock();
    for (qsizetype i = 0; i < content.Lines.size(); ++i) {
        if (i > 0)
            c.insertBlock();
        for (const Rtf::Run& run : content.Lines[i].Runs)
            c.insertText(OnOneLine(run.Text), ToFormat(run));
    }
    if (content.EndsWithLineBreak)
        c.insertBlock();
    c.endEditBlock();

    QPointer<QTextDocument> old = document();
    setDocument(doc);
    if (old && old != doc)
        delete old;

    // A new cursor, so that nothing needs the layout of the end.
    setTextCursor(QTextCursor(doc));
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

void TJvRichEdit::SaveToFile(const QString& path)
{
    const QTextDocument& doc = *document();
    Rtf::SaveFileAtomically(path, Rtf::Write(ContentOf(doc, 0, doc.characterCount() - 1)));
}

QMimeData* TJvRichEdit::createMimeDataFromSelection() const
{
    QMimeData* data = QPlainTextEdit::createMimeDataFromSelection();
    const QTextCursor c = textCursor();
    if (data && c.hasSelection())
        data->setData(QStringLiteral("text/rtf"),
                      Rtf::Write(ContentOf(*document(), c.selectionStart(), c.selectionEnd())));
    return data;
}
