/*
 * Shows a history held in a HistoryStore as wrapped, formatted text in a scroll area, with a
 * caret, mouse and keyboard selection, clipboard export and an interface for screen readers. Each
 * store line is cut into pieces of kPiece characters, and each piece is laid out by its own cached
 * QTextLayout, so drawing and hit tests touch only the rows near m_top. The scroll bar works from
 * row estimates per chunk of lines, built by RebuildEstimates and kept current by
 * LineLengthChanged; SyncScrollBar maps m_top to its value and TopFromValue maps back. A change of
 * width, font or whole content must drop the layouts and mark the estimates invalid before the
 * next SyncScrollBar.
 */
#include "RichEdit.h"

#include "AtomicSave.h"
#include "Exception.h"
#include "Rtf.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLine>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <tuple>

#include <fcntl.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A line is laid out in pieces of this many characters; each piece starts a
// row of its own. History lines are far shorter; a damaged file's one huge
// line is then drawn without laying out all of it.
constexpr qsizetype kPiece = 4096;
// Lines per entry of the scroll bar's table of estimated rows.
constexpr qsizetype kChunk = 4096;
// Space between the frame and the text, as a text document keeps it.
constexpr int kMargin = 4;
// Layouts kept for drawing; a few screens' worth.
constexpr int kMaxLayouts = 512;
// How often a selection dragged beyond the edge scrolls on.
constexpr int kDragScrollMs = 50;

quint64 LayoutKey(qsizetype line, int piece)
{
    return (quint64(line) << 24) | quint64(piece);
}

// Only a regular file is read: a pipe would block until something writes to
// it, and a device may never end.
QByteArray ReadRegularFile(const QString& path)
{
    Files::RequireRegularFileOrNothing(QStringLiteral("Cannot open"), path);
    // Opened here, so that the failure's error number is known.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // errno is saved before strerror and the QString calls run.
        const int err = errno;
        throw Exception(QStringLiteral("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err))),
                        {FileFault::System, 0, err});
    }
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor when it goes out of scope, also when
    // the read below throws.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        const int err = errno;  // the failed read's
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()), {FileFault::System, 0, err});
    }
    return data;
}

// Gives the memory of a large load or clear back to the system at once.
void ReturnFreeMemory()
{
#ifdef __GLIBC__
    // malloc_trim(0) asks glibc to hand free heap pages back without keeping any padding; other C
    // libraries do nothing here.
    malloc_trim(0);
#endif
}

bool IsLowSurrogate(QStringView text, qsizetype i)
{
    // True only when position i holds the second half of a surrogate pair; i at 0 or at the end of
    // the text is false, so callers may pass either bound.
    return i > 0 && i < text.size() && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate();
}

} // namespace

namespace {
// Declared here so that the constructor can install the factory defined at the end of the file.
QAccessibleInterface* AccessibleRichEdit(const QString& className, QObject* object);
}

TJvRichEdit::TJvRichEdit(QWidget* parent) : QAbstractScrollArea(parent)
{
    // A function-local static, so the factory is installed once per process, on the first view
    // built.
    static const bool accessible = (QAccessible::installFactory(AccessibleRichEdit), true);
    Q_UNUSED(accessible);
    // With the vertical bar always shown, the viewport width, and with it the wrapping, does not
    // change as the text grows past one screen.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // The view takes no typed text, only navigation and copy keys.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Builds the estimates and bar range for the empty store, so the bar is valid before any
    // content arrives.
    SyncScrollBar();
}

TJvRichEdit::~TJvRichEdit() = default;

// --- Content --------------------------------------------------------------

void TJvRichEdit::SetSelAttributes(bool bold, TColor color)
{
    // Starting from a fresh run leaves family and size unset, so text inserted with it takes the
    // view's font.
    m_formatRun = Rtf::Run();
    m_formatRun.Bold = bold;
    m_formatRun.Color = color;
    // While set, each Insert registers m_formatRun with the store; after ClearSelAttributes
    // inserts pass -1.
    m_hasFormat = true;
}

void TJvRichEdit::ClearSelAttributes()
{
    m_hasFormat = false;
}

int TJvRichEdit::LinesCount() const
{
    const qsizetype n = m_store.LineCount();
    // Text ending in a line break has an empty last store line, which is not counted: "a\nb\n" is
    // three store lines and two lines here.
    return int(m_store.LineLength(n - 1) == 0 ? n - 1 : n);
}

QStringList TJvRichEdit::Lines() const
{
    QStringList lines;
    const int n = LinesCount();
    lines.reserve(n);
    for (int i = 0; i < n; ++i)
        lines.append(m_store.LineText(i).toString());
    return lines;
}

Rtf::Line TJvRichEdit::LineRuns(int line) const
{
    Rtf::Line out;
    // Out-of-range lines give a line without runs.
    if (line < 0 || line >= m_store.LineCount())
        return out;
    const QStringView text = m_store.LineText(line);
    for (const HistoryStore::Span& s : m_store.Spans(line)) {
        Rtf::Run run = m_store.Format(s.format);
        // Each span becomes one run: a copy of its stored format with the span's part of the line
        // as its text.
        run.Text = text.mid(s.from, s.to - s.from).toString();
        out.Runs.append(std::move(run));
    }
    return out;
}

void TJvRichEdit::Insert(Pos at, const QString& text)
{
    // The growth of this line's length is the number of characters inserted, used for the caret,
    // the estimate and the accessibility event.
    const qsizetype before = m_store.LineLength(at.line);
    m_store.Insert(at, text, m_hasFormat ? m_store.AddFormat(m_formatRun) : -1);
    const qsizetype added = m_store.LineLength(at.line) - before;
    // The old length lets the estimate subtract the rows it had counted for this line before
    // adding the new count.
    LineLengthChanged(at.line, before, false);
    // Cached pieces of this line are stale now; other lines' layouts stay.
    ForgetLayouts(at.line);
    if (added > 0) {
        QAccessibleTextInsertEvent inserted(this, int(m_store.Offset(at)),
                                            m_store.LineText(at.line, at.col, added).toString());
        QAccessible::updateAccessibility(&inserted);
    }
    // The selection collapses to just after the inserted text.
    m_caret = m_anchor = {at.line, at.col + added};
    ReportCaret();
    EnsureVisible(m_caret);
}

void TJvRichEdit::AppendLine(const QString& text)
{
    // The content ends with a line break when its last line is empty (an
    // empty view has no line to break).
    const qsizetype last = m_store.LineCount() - 1;
    // A text always starts a line of its own: on "a" a break comes first, giving "a\nb"; after a
    // trailing break, or on an empty view, it goes straight onto the empty last line.
    if (m_store.LineLength(last) > 0) {
        m_store.AppendLineBreak();
        // The new line had no earlier estimate, so nothing is subtracted for it.
        LineLengthChanged(last + 1, 0, true);
        // The break just appended is the last character of the text.
        QAccessibleTextInsertEvent inserted(this, int(m_store.TextLength() - 1), QStringLiteral("\n"));
        QAccessible::updateAccessibility(&inserted);
    }
    Insert(m_store.End(), text);
}

void TJvRichEdit::InsertAtCaret(const QString& text)
{
    Insert(m_caret, text);
}

void TJvRichEdit::Truncate(int length)
{
    // A negative length truncates everything; a length at or past the end changes nothing.
    const qsizetype from = std::max(length, 0);
    if (from >= m_store.TextLength())
        return;
    if (QAccessible::isActive()) {
        // The removed text is taken before the store drops it.
        QAccessibleTextRemoveEvent removed(this, int(from), toPlainText().mid(from));
        QAccessible::updateAccessibility(&removed);
    }
    // Read before SyncScrollBar recomputes it below.
    const bool atEnd = m_atEnd;
    m_store.Truncate(from);
    m_caret = m_store.Clamp(m_caret);
    m_anchor = m_store.Clamp(m_anchor);
    ReportCaret();
    // Rare (a close taken back): everything is laid out and estimated anew.
    ForgetAllLayouts();
    m_estimatesValid = false;
    // A view that followed the end, or whose top line is gone, is put back at the end; otherwise
    // it keeps its top row.
    if (atEnd || m_top.line >= m_store.LineCount() - 1) {
        m_top = Row();
        ScrollToEnd();
    } else {
        SyncScrollBar();
        viewport()->update();
    }
}

void TJvRichEdit::ClearAll()
{
    // The whole text is copied for the event only while a screen reader
    // listens.
    if (QAccessible::isActive() && m_store.TextLength() > 0) {
        // Offset 0 and the whole text: everything is removed.
        QAccessibleTextRemoveEvent removed(this, 0, toPlainText());
        QAccessible::updateAccessibility(&removed);
    }
    m_store.Clear();
    ContentReplaced();
}

void TJvRichEdit::ContentReplaced()
{
    // Shared by ClearAll and LoadFromFile: caret, selection and scroll position start over, and a
    // pending scroll to the end is dropped.
    m_caret = m_anchor = Pos();
    ReportCaret();
    m_top = Row();
    m_endPending = false;
    ForgetAllLayouts();
    m_estimatesValid = false;
    SyncScrollBar();
    viewport()->update();
    ReturnFreeMemory();
}

void TJvRichEdit::LoadFromFile(const QString& path)
{
    // Read into a separate store, so a file that fails to read leaves the current content as it
    // was.
    HistoryStore store;
    {
        const QByteArray data = ReadRegularFile(path);
        // Text takes at most one character per byte of the file.
        if (Rtf::IsRtf(data)) {
            // Room for one character per byte; the number of lines is not known before reading
            // RTF.
            store.Reserve(data.size(), 0);
            // What follows a document read only in part would be lost at
            // the close: such a file is one that failed to load.
            if (!Rtf::Read(data, store))
                throw Exception(QStringLiteral("Cannot read %1: it goes on after the end of its RTF document, which "
                                               "would be lost")
                                    .arg(path),
                                {FileFault::ReadInPart});
        } else {
            const qsizetype breaks = Rtf::CountLineBreaks(data);
            // Each line break byte is no character of the text, and each one adds a line: "ab\ncd"
            // is 5 bytes, 4 characters and 2 lines.
            store.Reserve(data.size() - breaks, breaks + 1);
            Rtf::ReadPlainText(data, store);
        }
    }
    // Gives back the reserve the read did not use.
    store.Squeeze();
    // The old text is copied only when a screen reader needs it for the update event.
    const QString before = QAccessible::isActive() ? toPlainText() : QString();
    m_store = std::move(store);
    // The event carries the old and the new text, so a screen reader sees the whole content
    // replaced.
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent updated(this, 0, before, toPlainText());
        QAccessible::updateAccessibility(&updated);
    }
    ContentReplaced();
}

std::vector<Rtf::Run> TJvRichEdit::ResolvedFormats() const
{
    // What a run leaves unset is the view's font: written out, so that other
    // readers show the same.
    const QFont base = font();
    std::vector<Rtf::Run> formats;
    formats.reserve(size_t(m_store.FormatCount()));
    for (int i = 0; i < m_store.FormatCount(); ++i) {
        Rtf::Run f = m_store.Format(i);
        if (f.Family.isEmpty())
            f.Family = base.family();
        // A font set in pixels is turned into points at 72 of 96: 16 pixels give 12 points.
        if (f.PointSize <= 0)
            f.PointSize = base.pointSizeF() > 0 ? base.pointSizeF() : base.pixelSize() * 0.75;
        // Bold is an optional here: unset takes the view font's weight, while an explicit false is
        // kept.
        if (!f.Bold)
            f.Bold = base.bold();
        formats.push_back(std::move(f));
    }
    return formats;
}

QByteArray TJvRichEdit::RtfOf(Pos from, Pos to) const
{
    const std::vector<Rtf::Run> formats = ResolvedFormats();
    Rtf::Writer writer;
    // Spans are passed with their format index, which also indexes the resolved formats; line
    // breaks are written between them.
    m_store.ForEach(
        from, to, [&](int format, QStringView text) { writer.Text(formats[size_t(format)], text); },
        [&] { writer.LineBreak(); });
    return writer.Finish();
}

void TJvRichEdit::SaveToFile(const QString& path)
{
    // The whole content is written as RTF, with the view font filled in for what the runs leave
    // unset.
    Files::SaveFileAtomically(path, RtfOf(Pos(), m_store.End()));
}

// --- Selection and clipboard ----------------------------------------------

int TJvRichEdit::SelStart() const
{
    // The anchor may lie after the caret when a selection was made backwards, so the smaller
    // position is the start.
    return int(m_store.Offset(std::min(m_anchor, m_caret)));
}

int TJvRichEdit::SelLength() const
{
    return int(m_store.Offset(std::max(m_anchor, m_caret)) - m_store.Offset(std::min(m_anchor, m_caret)));
}

void TJvRichEdit::SetSelStart(int start)
{
    // A negative start clamps to 0 and collapses any selection there.
    SetCaret(m_store.PosOf(std::max(start, 0)), false);
}

void TJvRichEdit::SetSelLength(int length)
{
    // The selection is rebuilt from its start: start 10 with length -4 puts the anchor at 10 and
    // the caret at 6, selecting backwards.
    const qsizetype start = SelStart();
    m_anchor = m_store.PosOf(start);
    SetCaret(m_store.PosOf(std::max<qsizetype>(start + length, 0)), true);
}

int TJvRichEdit::TextLength() const
{
    return int(m_store.TextLength());
}

QPoint TJvRichEdit::CaretPos() const
{
    // x is the column and y the line, both counted from 0.
    return QPoint(int(m_caret.col), int(m_caret.line));
}

QString TJvRichEdit::SelText() const
{
    QString text;
    // Line breaks count as one character each in SelLength, so the reserve fits the text exactly.
    text.reserve(SelLength());
    m_store.ForEach(
        std::min(m_anchor, m_caret), std::max(m_anchor, m_caret), [&](int, QStringView t) { text += t; },
        [&] { text += u'\n'; });
    return text;
}

QString TJvRichEdit::toPlainText() const
{
    QString text;
    text.reserve(m_store.TextLength());
    m_store.ForEach(
        Pos(), m_store.End(), [&](int, QStringView t) { text += t; }, [&] { text += u'\n'; });
    return text;
}

void TJvRichEdit::SelectAllText()
{
    m_anchor = Pos();
    SetCaret(m_store.End(), true);
    // On systems with a primary selection, selecting all also offers the text there.
    OfferSelection();
}

QMimeData* TJvRichEdit::createMimeDataFromSelection() const
{
    const Pos from = std::min(m_anchor, m_caret);
    const Pos to = std::max(m_anchor, m_caret);
    auto* data = new QMimeData;
    data->setText(SelText());

    // Tags made once per format; a history copied whole stays a few times
    // its text's size.
    const QFont base = font();
    // The same conversion from pixels to points as in ResolvedFormats, so the base comparison
    // below matches resolved runs.
    const double basePoints = base.pointSizeF() > 0 ? base.pointSizeF() : base.pixelSize() * 0.75;
    std::vector<std::pair<QString, QString>> tags;
    for (const Rtf::Run& f : ResolvedFormats()) {
        QString open;
        QString close;
        // A span of font is written only where the run differs from the view font, which the outer
        // div already carries.
        if (f.Family != base.family() || f.PointSize != basePoints) {
            open += QStringLiteral("<span style=\"font-family:'%1'; font-size:%2pt\">")
                        .arg(f.Family.toHtmlEscaped())
                        .arg(f.PointSize);
            // Closing tags are prepended so they nest the other way round: a bold, coloured run
            // opens with <b><font> and closes with </font></b>.
            close.prepend(QStringLiteral("</span>"));
        }
        if (f.Bold.value_or(false)) {
            open += QStringLiteral("<b>");
            close.prepend(QStringLiteral("</b>"));
        }
        if (f.Color) {
            open += QStringLiteral("<font color=\"%1\">").arg(ToQColor(*f.Color).name());
            close.prepend(QStringLiteral("</font>"));
        }
        tags.emplace_back(open, close);
    }
    // The fragment markers frame the part other programs paste from the HTML clipboard format.
    QString html = QStringLiteral("<html><body>\n<!--StartFragment--><div style=\"font-family:'%1'; font-size:%2pt\">")
                       .arg(base.family().toHtmlEscaped())
                       .arg(basePoints);
    // Room for the text and about two formatted runs a line.
    html.reserve(qsizetype(SelLength()) * 11 / 10 + (to.line - from.line + 1) * 80);
    m_store.ForEach(
        from, to,
        [&](int format, QStringView text) {
            html += tags[size_t(format)].first;
            // Characters are escaped one by one, so no escaped copy of each run is made.
            for (QChar c : text) {
                switch (c.unicode()) {
                case '<': html += QLatin1String("&lt;"); break;
                case '>': html += QLatin1String("&gt;"); break;
                case '&': html += QLatin1String("&amp;"); break;
                case '"': html += QLatin1String("&quot;"); break;
                default: html += c;
                }
            }
            html += tags[size_t(format)].second;
        },
        [&] { html += QLatin1String("<br>\n"); });
    html += QStringLiteral("</div><!--EndFragment-->\n</body></html>");
    data->setHtml(html);
    // The same selection is offered as plain text, HTML and RTF, and the pasting program chooses.
    data->setData(QStringLiteral("text/rtf"), RtfOf(from, to));
    return data;
}

void TJvRichEdit::CopyToClipboard()
{
    // An empty selection leaves the clipboard as it is.
    if (m_anchor == m_caret)
        return;
    // The clipboard takes ownership of the mime data.
    QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TJvRichEdit::SetCaret(Pos p, bool keepAnchor)
{
    // Any position is clamped into the text before it becomes the caret.
    m_caret = m_store.Clamp(p);
    if (!keepAnchor)
        m_anchor = m_caret;
    ReportCaret();
    viewport()->update();
}

void TJvRichEdit::ReportCaret()
{
    const int caret = int(m_store.Offset(m_caret));
    QAccessibleTextCursorEvent moved(this, caret);
    QAccessible::updateAccessibility(&moved);
    const bool selection = m_anchor != m_caret;
    // A selection event is also sent when a selection has just gone, so the reader learns that it
    // is empty.
    if (selection || m_reportedSelection) {
        QAccessibleTextSelectionEvent selected(this, SelStart(), SelStart() + SelLength());
        selected.setCursorPosition(caret);
        QAccessible::updateAccessibility(&selected);
    }
    m_reportedSelection = selection;
}

void TJvRichEdit::OfferSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only where the system has a primary selection, as on X11, and only for a non-empty
    // selection.
    if (clipboard->supportsSelection() && m_anchor != m_caret)
        clipboard->setText(SelText(), QClipboard::Selection);
}

// --- Layout ---------------------------------------------------------------

int TJvRichEdit::WrapWidth() const
{
    // At least 1, so that layouts and the chars-per-row division never get a zero width.
    return std::max(1, viewport()->width() - 2 * kMargin);
}

int TJvRichEdit::ViewHeight() const
{
    return std::max(1, viewport()->height() - 2 * kMargin);
}

int TJvRichEdit::PieceCount(qsizetype line) const
{
    const qsizetype len = m_store.LineLength(line);
    // Rounds up and gives at least one piece, so an empty line still has a row: 10000 characters
    // make 3 pieces.
    return int(std::max<qsizetype>(1, (len + kPiece - 1) / kPiece));
}

const QTextCharFormat& TJvRichEdit::CharFormat(int format) const
{
    // Formats are converted once per index and kept until ForgetAllLayouts, since layouts hold
    // copies.
    auto it = m_charFormats.constFind(format);
    if (it == m_charFormats.constEnd()) {
        const Rtf::Run& f = m_store.Format(format);
        QTextCharFormat cf;
        // Only what the run sets goes into the format; the rest falls back to the layout's font.
        if (!f.Family.isEmpty())
            cf.setFontFamilies(QStringList{f.Family});
        if (f.PointSize > 0)
            cf.setFontPointSize(f.PointSize);
        if (f.Bold)
            cf.setFontWeight(*f.Bold ? QFont::Bold : QFont::Normal);
        if (f.Color)
            cf.setForeground(ToQColor(*f.Color));
        it = m_charFormats.insert(format, cf);
    }
    return *it;
}

std::shared_ptr<QTextLayout> TJvRichEdit::Layout(qsizetype line, int piece) const
{
    const quint64 key = LayoutKey(line, piece);
    if (const auto it = m_layouts.constFind(key); it != m_layouts.constEnd())
        return *it;
    // When full, the whole cache is dropped at once; pieces on screen are laid out again as
    // needed.
    if (m_layouts.size() >= kMaxLayouts)
        m_layouts.clear();

    const qsizetype from = qsizetype(piece) * kPiece;
    // The last piece of a line ends at the line's end and may be short.
    const qsizetype to = std::min(from + kPiece, m_store.LineLength(line));
    auto layout = std::make_shared<QTextLayout>(m_store.LineText(line, from, to - from).toString(), font());
    QList<QTextLayout::FormatRange> ranges;
    for (const HistoryStore::Span& s : m_store.Spans(line, from, to)) {
        // Spans of format 0 get no range and are drawn in the view's font.
        if (s.format != 0)
            ranges.append({int(s.from - from), int(s.to - s.from), CharFormat(s.format)});
    }
    layout->setFormats(ranges);
    QTextOption option;
    // Words too long for the width are broken anywhere instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);

    const qreal width = WrapWidth();
    qreal y = 0;
    layout->beginLayout();
    // Each row takes the full wrap width and sits below the previous one, so a row's y is its
    // offset within the piece.
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout->endLayout();
    m_layouts.insert(key, layout);
    return layout;
}

int TJvRichEdit::RowCount(const Row& r) const
{
    // At least one row, so an empty piece still takes a row in scrolling and hit tests.
    return std::max(1, Layout(r.line, r.piece)->lineCount());
}

qsizetype TJvRichEdit::LaidOutCharacters() const
{
    qsizetype n = 0;
    // Counts the characters of all cached layouts.
    for (const auto& layout : m_layouts)
        n += layout->text().size();
    return n;
}

void TJvRichEdit::ForgetLayouts(qsizetype line)
{
    const int pieces = PieceCount(line);
    // Removes the keys of every piece up to the line's current piece count, and one more.
    for (int p = 0; p <= pieces; ++p)
        m_layouts.remove(LayoutKey(line, p));
}

void TJvRichEdit::ForgetAllLayouts()
{
    m_layouts.clear();
    m_charFormats.clear();
}

// --- Rows -----------------------------------------------------------------

bool TJvRichEdit::NextRow(Row& r) const
{
    // Rows are walked row by row within a piece, then piece by piece, then line by line; at the
    // last row r is left as it is and false is returned.
    if (r.row + 1 < RowCount(r)) {
        ++r.row;
    } else if (r.piece + 1 < PieceCount(r.line)) {
        r = {r.line, r.piece + 1, 0};
    } else if (r.line + 1 < m_store.LineCount()) {
        r = {r.line + 1, 0, 0};
    } else {
        return false;
    }
    return true;
}

bool TJvRichEdit::PrevRow(Row& r) const
{
    if (r.row > 0) {
        --r.row;
    } else if (r.piece > 0) {
        // Stepping back into an earlier piece or line lands on its last row.
        r = {r.line, r.piece - 1, 0};
        r.row = RowCount(r) - 1;
    } else if (r.line > 0) {
        r = {r.line - 1, PieceCount(r.line - 1) - 1, 0};
        r.row = RowCount(r) - 1;
    } else {
        return false;
    }
    return true;
}

qreal TJvRichEdit::RowHeight(const Row& r) const
{
    const auto layout = Layout(r.line, r.piece);
    // A row index past the layout's rows gets the font's line height.
    return r.row < layout->lineCount() ? layout->lineAt(r.row).height() : QFontMetricsF(font()).height();
}

TJvRichEdit::Row TJvRichEdit::LastRow() const
{
    Row r{m_store.LineCount() - 1, 0, 0};
    r.piece = PieceCount(r.line) - 1;
    r.row = RowCount(r) - 1;
    return r;
}

// The first row shown when the last row stands at the bottom.
TJvRichEdit::Row TJvRichEdit::EndTop() const
{
    // Heights are added upwards from the last row; the top is the highest row that still fits.
    // With a view 100 high and rows 20 high, five rows fit and the sixth makes 120 and stops.
    Row top = LastRow();
    qreal height = RowHeight(top);
    for (Row r = top; PrevRow(r);) {
        height += RowHeight(r);
        if (height > ViewHeight())
            break;
        top = r;
    }
    return top;
}

TJvRichEdit::Row TJvRichEdit::RowOf(Pos p) const
{
    p = m_store.Clamp(p);
    // The piece is capped at the line's last: column 8192 of a line of 8192 characters is the end
    // of piece 1, not the start of a piece 2.
    Row r{p.line, int(std::min<qsizetype>(p.col / kPiece, PieceCount(p.line) - 1)), 0};
    const auto layout = Layout(r.line, r.piece);
    const QTextLine row = layout->lineForTextPosition(int(p.col - qsizetype(r.piece) * kPiece));
    // A position the layout has no row for goes to its last row.
    r.row = row.isValid() ? row.lineNumber() : std::max(0, layout->lineCount() - 1);
    return r;
}

TJvRichEdit::Pos TJvRichEdit::HitTest(const QPoint& point) const
{
    Row r = m_top;
    qreal y = kMargin;
    for (;;) {
        const auto layout = Layout(r.line, r.piece);
        const QTextLine row = layout->lineAt(r.row);
        const qreal bottom = y + row.height();
        Row next = r;
        const bool more = NextRow(next);
        // The walk stops at the row under the point, at the last row of the text, or at the first
        // row below the viewport, so points outside the text still hit a position.
        if (point.y() < bottom || !more || bottom > viewport()->height()) {
            const int col = row.xToCursor(point.x() - kMargin);
            // The column found within the piece is turned back into a column of the line.
            return m_store.Clamp({r.line, qsizetype(r.piece) * kPiece + col});
        }
        y = bottom;
        r = next;
    }
}

TJvRichEdit::Pos TJvRichEdit::MoveVertically(Pos p, int rows) const
{
    Row r = RowOf(p);
    const auto layout = Layout(r.line, r.piece);
    const QTextLine row = layout->lineAt(r.row);
    // The x of the caret is kept, so moving up and down stays in the same visual column.
    const qreal x = row.isValid() ? row.cursorToX(int(p.col - qsizetype(r.piece) * kPiece)) : 0;
    // Steps stop at the first or last row of the text, so large page moves never overrun.
    for (; rows > 0 && NextRow(r); --rows) {
    }
    for (; rows < 0 && PrevRow(r); ++rows) {
    }
    const QTextLine target = Layout(r.line, r.piece)->lineAt(r.row);
    return m_store.Clamp({r.line, qsizetype(r.piece) * kPiece + (target.isValid() ? target.xToCursor(x) : 0)});
}

// --- Scrolling ------------------------------------------------------------

qsizetype TJvRichEdit::EstimatedRows(qsizetype length) const
{
    // Every line takes at least one row, an empty one too.
    if (length <= m_charsPerRow)
        return 1;
    if (length <= kPiece)
        return (length + m_charsPerRow - 1) / m_charsPerRow;
    // Each piece starts a row of its own, so full pieces are estimated apart: with 100 characters
    // a row, 10000 characters are 2 pieces of 41 rows plus 19 rows for the 1808 left, 101 rows.
    const qsizetype perPiece = (kPiece + m_charsPerRow - 1) / m_charsPerRow;
    const qsizetype rest = length % kPiece;
    return (length / kPiece) * perPiece + (rest + m_charsPerRow - 1) / m_charsPerRow;
}

void TJvRichEdit::RebuildEstimates() const
{
    const qreal charWidth = std::max<qreal>(1, QFontMetricsF(font()).averageCharWidth());
    // An average character width gives the number of characters per row; the estimate is only as
    // good as that average.
    m_charsPerRow = std::max(1, int(WrapWidth() / charWidth));
    const qsizetype lines = m_store.LineCount();
    // One entry per kChunk lines, rounded up: 10000 lines make 3 entries.
    m_chunkRows.assign(size_t((lines + kChunk - 1) / kChunk), 0);
    m_totalRows = 0;
    qsizetype line = 0;
    m_store.ForEachLineLength([&](qsizetype length) {
        const qsizetype rows = EstimatedRows(length);
        m_chunkRows[size_t(line++ / kChunk)] += rows;
        m_totalRows += rows;
    });
    m_estimatesValid = true;
}

void TJvRichEdit::LineLengthChanged(qsizetype line, qsizetype oldLength, bool added)
{
    // While invalid, the next SyncScrollBar counts everything anew, so single changes are not
    // tracked.
    if (!m_estimatesValid)
        return;
    const size_t chunk = size_t(line / kChunk);
    // A line appended into a new chunk grows the table.
    if (chunk >= m_chunkRows.size())
        m_chunkRows.resize(chunk + 1, 0);
    // A line just added had no rows counted, so only its new count is added.
    const qsizetype delta = EstimatedRows(m_store.LineLength(line)) - (added ? 0 : EstimatedRows(oldLength));
    m_chunkRows[chunk] += delta;
    m_totalRows += delta;
}

qsizetype TJvRichEdit::RowsBefore(qsizetype line) const
{
    qsizetype rows = 0;
    const size_t chunk = size_t(line / kChunk);
    // Whole chunks come from the table; only the lines of the last, partial chunk are estimated
    // one by one, at most kChunk - 1 of them.
    for (size_t c = 0; c < chunk; ++c)
        rows += m_chunkRows[c];
    for (qsizetype i = qsizetype(chunk) * kChunk; i < line; ++i)
        rows += EstimatedRows(m_store.LineLength(i));
    return rows;
}

TJvRichEdit::Row TJvRichEdit::TopFromValue(int value) const
{
    const Row end = EndTop();
    // The bar's maximum always means the end, matching SyncScrollBar, which sets the maximum only
    // for a top at EndTop.
    if (value >= verticalScrollBar()->maximum())
        return end;
    qsizetype rows = 0;
    size_t chunk = 0;
    // Whole chunks are skipped while their rows still end at or before the value.
    while (chunk < m_chunkRows.size() && rows + m_chunkRows[chunk] <= value)
        rows += m_chunkRows[chunk++];
    qsizetype line = qsizetype(chunk) * kChunk;
    for (; line < m_store.LineCount(); ++line) {
        const qsizetype est = EstimatedRows(m_store.LineLength(line));
        if (rows + est > value)
            break;
        rows += est;
    }
    // An estimate larger than the real text can run out of lines; the end is shown then.
    if (line >= m_store.LineCount())
        return end;
    // The rows left over pick the piece and then the row in it, each capped at what the line
    // really has.
    const qsizetype within = value - rows;
    const qsizetype perPiece = (kPiece + m_charsPerRow - 1) / m_charsPerRow;
    Row r{line, int(std::min<qsizetype>(within / perPiece, PieceCount(line) - 1)), 0};
    r.row = int(std::min<qsizetype>(within - qsizetype(r.piece) * perPiece, RowCount(r) - 1));
    // No top may lie past EndTop, or the last screen would show empty space.
    return std::min(r, end);
}

void TJvRichEdit::SyncScrollBar()
{
    // Estimates must be valid before the range is computed.
    if (!m_estimatesValid)
        RebuildEstimates();
    const Row end = EndTop();
    if (m_top > end)
        m_top = end;
    // A page is as many font lines as fit in the view, at least one.
    const int page = std::max(1, int(ViewHeight() / std::max<qreal>(1, QFontMetricsF(font()).lineSpacing())));
    qsizetype maximum = std::max<qsizetype>(0, m_totalRows - page);
    if (maximum == 0 && end > Row())
        maximum = 1;  // the estimate says it fits, but it does not
    // The bar holds an int, so huge estimates are capped.
    maximum = std::min<qsizetype>(maximum, std::numeric_limits<int>::max());

    qsizetype value = maximum;
    if (m_top < end) {
        const qsizetype perPiece = (kPiece + m_charsPerRow - 1) / m_charsPerRow;
        const qsizetype within = qsizetype(m_top.piece) * perPiece + m_top.row;
        value = RowsBefore(m_top.line) + std::min(within, EstimatedRows(m_store.LineLength(m_top.line)) - 1);
        // Kept below the maximum, so that only a top at EndTop shows the bar at its end.
        value = std::min(value, maximum - 1);
    }
    // Recorded so a resize or truncation can keep a view that follows the end at the end.
    m_atEnd = !(m_top < end);
    // setValue calls scrollContentsBy; the flag keeps it from turning the estimated value back
    // into a different top row.
    m_syncing = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, int(maximum));
    bar->setPageStep(page);
    bar->setSingleStep(1);
    bar->setValue(int(std::max<qsizetype>(0, value)));
    m_syncing = false;
}

// Pixel deltas are not used; the bar's value is mapped back to a top row.
void TJvRichEdit::scrollContentsBy(int, int)
{
    if (m_syncing)
        return;
    m_top = TopFromValue(verticalScrollBar()->value());
    viewport()->update();
}

void TJvRichEdit::ScrollByRows(int rows)
{
    const Row end = EndTop();
    Row r = m_top;
    // Forward scrolling stops at EndTop, backward at the first row.
    for (; rows > 0 && r < end && NextRow(r); --rows) {
    }
    for (; rows < 0 && PrevRow(r); ++rows) {
    }
    m_top = std::min(r, end);
    SyncScrollBar();
    viewport()->update();
}

void TJvRichEdit::ScrollToEnd()
{
    // Nothing is laid out for a view nobody sees; the first paint does it.
    if (!isVisible()) {
        // paintEvent scrolls to the end when the view is first drawn.
        m_endPending = true;
        return;
    }
    m_endPending = false;
    m_top = EndTop();
    SyncScrollBar();
    viewport()->update();
}

void TJvRichEdit::EnsureVisible(Pos p)
{
    // A position at the end of the text scrolls to the end, so a view that follows the end keeps
    // following it.
    if (p == m_store.End()) {
        ScrollToEnd();
        return;
    }
    if (!isVisible())
        return;
    const Row target = RowOf(p);
    // A target above the top becomes the top row.
    if (target < m_top) {
        m_top = target;
    } else {
        // Is it within the rows shown from the top?
        qreal height = 0;
        bool shown = false;
        for (Row r = m_top;;) {
            height += RowHeight(r);
            if (height > ViewHeight())
                break;
            if (r == target) {
                shown = true;
                break;
            }
            if (!NextRow(r))
                break;
        }
        if (!shown) {
            // A target below the screen is brought to the bottom row, walking upwards as EndTop
            // does.
            Row top = target;
            height = RowHeight(top);
            for (Row r = top; PrevRow(r);) {
                height += RowHeight(r);
                if (height > ViewHeight())
                    break;
                top = r;
            }
            m_top = top;
        }
    }
    SyncScrollBar();
    viewport()->update();
}

// --- Events ---------------------------------------------------------------

void TJvRichEdit::paintEvent(QPaintEvent*)
{
    // A scroll to the end deferred while the view was hidden is done now that it is laid out.
    if (m_endPending) {
        m_endPending = false;
        m_top = EndTop();
        SyncScrollBar();
    }
    // Past half the limit the cache is dropped before drawing, so what follows refills it mostly
    // with rows on screen.
    if (m_layouts.size() > kMaxLayouts / 2)
        m_layouts.clear();

    QPainter painter(viewport());
    // Rows above the first one shown stay out of the top margin.
    painter.setClipRect(viewport()->rect().adjusted(0, kMargin, 0, 0));
    const Pos selFrom = std::min(m_anchor, m_caret);
    const Pos selTo = std::max(m_anchor, m_caret);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    // The caret is drawn only with focus and no selection.
    const bool caretShown = hasFocus() && selFrom == selTo;

    Row r = m_top;
    qreal y = kMargin;
    const int height = viewport()->height();
    for (;;) {
        const auto layout = Layout(r.line, r.piece);
        // The whole piece is drawn, shifted up so that its row r.row lands at y; rows above it
        // fall into the clipped margin.
        const qreal dy = y - layout->lineAt(r.row).y();
        const qsizetype from = qsizetype(r.piece) * kPiece;
        const qsizetype to = from + layout->text().size();

        QList<QTextLayout::FormatRange> selections;
        if (selFrom.line <= r.line && r.line <= selTo.line) {
            // The selection is cut to this piece: lines inside it are selected whole, its first
            // and last lines from or up to their column.
            const qsizetype a = std::max(from, r.line == selFrom.line ? selFrom.col : 0);
            const qsizetype b = std::min(to, r.line == selTo.line ? selTo.col : to);
            if (a < b)
                selections.append({int(a - from), int(b - a), selected});
        }
        layout->draw(&painter, QPointF(kMargin, dy), selections);
        // A caret at a piece boundary is drawn at the start of the next piece; only on the last
        // piece of a line is it drawn at the end. With 5000 characters and the caret at 4096,
        // piece 1 draws it at column 0.
        if (caretShown && m_caret.line == r.line && m_caret.col >= from
            && (m_caret.col < to || r.piece + 1 == PieceCount(r.line)))
            layout->drawCursor(&painter, QPointF(kMargin, dy), int(m_caret.col - from));

        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        y = dy + last.y() + last.height();
        if (y >= height)
            break;
        // Pieces, not rows, are stepped, since each draw covers all rows of the piece.
        if (r.piece + 1 < PieceCount(r.line))
            r = {r.line, r.piece + 1, 0};
        else if (r.line + 1 < m_store.LineCount())
            r = {r.line + 1, 0, 0};
        else
            break;
    }
}

void TJvRichEdit::resizeEvent(QResizeEvent* event)
{
    const bool atEnd = m_atEnd;
    QAbstractScrollArea::resizeEvent(event);
    // Only a change of width changes the wrapping; a change of height keeps the layouts.
    if (viewport()->width() != m_laidOutWidth) {
        m_laidOutWidth = viewport()->width();
        ForgetAllLayouts();
        m_estimatesValid = false;
        // Row numbers within a piece change with the width, so the top falls back to the piece's
        // first row.
        m_top.row = 0;  // rows change with the width
    }
    // A view that showed the end before the resize shows it again after.
    if (atEnd)
        m_top = EndTop();
    SyncScrollBar();
}

void TJvRichEdit::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new font changes both the layouts and the characters per row.
    if (event->type() == QEvent::FontChange) {
        ForgetAllLayouts();
        m_estimatesValid = false;
        SyncScrollBar();
        viewport()->update();
    }
}

void TJvRichEdit::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    // Touchpads and fine-step wheels send parts of a notch: they add up, so
    // that many small steps scroll as far as one notch of their sum.
    if ((delta > 0) != (m_wheelDelta > 0))
        m_wheelDelta = 0;
    // Each notch of 120 scrolls as many rows as the system's wheel setting: with 3 lines, one
    // notch gives 360 / 120 = 3 rows, and a step of 40 gives 1 row.
    m_wheelDelta += delta * QApplication::wheelScrollLines();
    const int rows = m_wheelDelta / QWheelEvent::DefaultDeltasPerStep;
    m_wheelDelta -= rows * QWheelEvent::DefaultDeltasPerStep;
    // Turning up gives a positive delta and scrolls towards the start.
    if (rows != 0)
        ScrollByRows(-rows);
    event->accept();
}

bool TJvRichEdit::event(QEvent* event)
{
    // The view's own keys win over shortcuts of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key to keyPressEvent instead of firing the
        // window's shortcut.
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TJvRichEdit::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::SelectAll) {
        SelectAllText();
        return;
    }
    if (event == QKeySequence::Copy) {
        CopyToClipboard();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    // One line fewer than fits, so a page move keeps a line of the old screen in view.
    const int page = std::max(1, int(ViewHeight() / std::max<qreal>(1, QFontMetricsF(font()).lineSpacing())) - 1);
    Pos p = m_caret;
    switch (event->key()) {
    case Qt::Key_Left:
        if (p.col > 0)
            p.col -= IsLowSurrogate(m_store.LineText(p.line), p.col - 1) ? 2 : 1;
        else if (p.line > 0)
            p = {p.line - 1, m_store.LineLength(p.line - 1)};
        break;
    case Qt::Key_Right:
        if (p.col < m_store.LineLength(p.line))
            p.col += IsLowSurrogate(m_store.LineText(p.line), p.col + 1) ? 2 : 1;
        else if (p.line + 1 < m_store.LineCount())
            p = {p.line + 1, 0};
        break;
    case Qt::Key_Up: p = MoveVertically(p, -1); break;
    case Qt::Key_Down: p = MoveVertically(p, 1); break;
    case Qt::Key_PageUp: p = MoveVertically(p, -page); break;
    case Qt::Key_PageDown: p = MoveVertically(p, page); break;
    // Ctrl+Home and Ctrl+End go to the start and end of the whole text.
    case Qt::Key_Home: p = control ? Pos() : Pos{p.line, 0}; break;
    case Qt::Key_End: p = control ? m_store.End() : Pos{p.line, m_store.LineLength(p.line)}; break;
    default:
        // Other keys are left to the scroll area.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Shift keeps the anchor, extending the selection from it.
    SetCaret(p, extend);
    EnsureVisible(m_caret);
    if (extend)
        OfferSelection();
    event->accept();
}

void TJvRichEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    m_dragAt = at;
    m_selecting = true;
    // A press within the double-click interval and close to the double-click is a triple click,
    // which selects the line.
    if (m_tripleClick.isActive() && (at - m_tripleClickAt).manhattanLength() < QApplication::startDragDistance()) {
        m_tripleClick.stop();
        SelectUnit(HitTest(at), Unit::Line);
        return;
    }
    m_unit = Unit::Character;
    // Shift-click extends the selection from the anchor.
    SetCaret(HitTest(at), event->modifiers() & Qt::ShiftModifier);
}

void TJvRichEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting)
        return;
    m_dragAt = event->position().toPoint();
    DragTo(m_dragAt);
    // Beyond the top or bottom edge the view scrolls on by itself while the
    // button is held there, moved or not.
    const bool beyond = m_dragAt.y() < 0 || m_dragAt.y() >= viewport()->height();
    // The timer runs only while the mouse is above or below the viewport.
    if (beyond && !m_dragScroll.isActive())
        m_dragScroll.start(kDragScrollMs, this);
    else if (!beyond)
        m_dragScroll.stop();
}

void TJvRichEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_selecting)
        return;
    // A selection finished by the mouse is offered as the primary selection.
    m_selecting = false;
    m_dragScroll.stop();
    OfferSelection();
}

void TJvRichEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The timer marks the window in which a further press counts as a triple click.
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
    m_tripleClickAt = at;
    m_selecting = true;
    SelectUnit(HitTest(at), Unit::Word);
}

std::pair<HistoryStore::Pos, HistoryStore::Pos> TJvRichEdit::UnitAt(Pos p, Unit unit) const
{
    if (unit == Unit::Line)
        return {{p.line, 0}, {p.line, m_store.LineLength(p.line)}};
    if (unit == Unit::Character)
        return {p, p};
    const QStringView text = m_store.LineText(p.line);
    auto word = [&](qsizetype i) { return text[i].isLetterOrNumber() || text[i] == u'_'; };
    // A word is a run of letters, digits and underscores around the position; between two other
    // characters the word is empty.
    qsizetype a = p.col;
    qsizetype b = p.col;
    while (a > 0 && word(a - 1))
        --a;
    while (b < text.size() && word(b))
        ++b;
    return {{p.line, a}, {p.line, b}};
}

void TJvRichEdit::SelectUnit(Pos p, Unit unit)
{
    m_unit = unit;
    std::tie(m_unitFrom, m_unitTo) = UnitAt(p, unit);
    m_anchor = m_unitFrom;
    SetCaret(m_unitTo, true);
}

// Extends the selection to the mouse, by whole words or lines after a double
// or triple click; the word or line clicked first stays selected.
void TJvRichEdit::DragTo(const QPoint& at)
{
    const Pos p = HitTest(at);
    if (m_unit == Unit::Character) {
        SetCaret(p, true);
        return;
    }
    const auto [from, to] = UnitAt(p, m_unit);
    // Before the clicked unit, the selection runs from that unit's end back to the unit under the
    // mouse; after it, from the unit's start forward.
    if (p < m_unitFrom) {
        m_anchor = m_unitTo;
        SetCaret(from, true);
    } else {
        m_anchor = m_unitFrom;
        // The clicked unit stays whole even when the mouse is inside it.
        SetCaret(std::max(to, m_unitTo), true);
    }
}

void TJvRichEdit::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_tripleClick.timerId()) {
        // Stopped at its first tick, it works as a one-shot timer.
        m_tripleClick.stop();
        return;
    }
    if (event->timerId() != m_dragScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    const int below = m_dragAt.y() - (viewport()->height() - 1);
    // Distance above the top is counted from 0, below the bottom from the last pixel row.
    const int distance = m_dragAt.y() < 0 ? -m_dragAt.y() : below;
    if (!m_selecting || distance <= 0) {
        m_dragScroll.stop();
        return;
    }
    // Faster the farther away the mouse is held.
    const int rows = 1 + distance / std::max(1, QFontMetrics(font()).lineSpacing());
    ScrollByRows(m_dragAt.y() < 0 ? -rows : rows);
    // The selection follows to the row that has scrolled under the mouse.
    DragTo(m_dragAt);
}

void TJvRichEdit::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Redrawn so that the caret appears or disappears with the focus.
    viewport()->update();
}

void TJvRichEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// --- Accessibility --------------------------------------------------------

namespace {

// A few lines of the text for the boundary searches of Qt's text interface,
// which read the whole text they are given: a history of millions of
// characters is then not copied for every word a screen reader asks for.
class Excerpt : public QAccessibleTextInterface {
public:
    Excerpt(QString text) : m_text(std::move(text)) {}
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Enough for Qt's default boundary searches, which work from text() and characterCount();
    // selection and geometry are empty.
    QString text(int start, int end) const override { return m_text.mid(start, end - start); }
    int characterCount() const override { return int(m_text.size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = *end = -1;
        return QString();
    }

private:
    QString m_text;
};

} // namespace

// What screen readers see of the view: a read-only, multi-line text, as Qt
// shows a read-only QTextEdit, with its text, caret and selection.
class TJvRichEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // Reports itself as an editable text role; state() then marks it read-only or editable.
    explicit TJvRichEditAccessible(TJvRichEdit* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.selectableText = true;
        if (View()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return View()->toPlainText();
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The view has at most one selection, index 0.
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && View()->SelLength() > 0) {
            *start = View()->SelStart();
            *end = *start + View()->SelLength();
        }
    }
    int selectionCount() const override { return View()->SelLength() > 0 ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        // Collapses the selection at the caret.
        if (index == 0)
            View()->SetCaret(View()->m_caret, false);
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return;
        TJvRichEdit* view = View();
        // Offsets map to positions with negatives taken as 0; the caret ends at end, which may lie
        // before start.
        view->m_anchor = view->m_store.PosOf(std::max(start, 0));
        view->SetCaret(view->m_store.PosOf(std::max(end, 0)), true);
        view->EnsureVisible(view->m_caret);
    }

    int cursorPosition() const override { return int(View()->m_store.Offset(View()->m_caret)); }
    void setCursorPosition(int position) override
    {
        View()->SetSelStart(position);
        View()->EnsureVisible(View()->m_caret);
    }

    QString text(int start, int end) const override
    {
        const HistoryStore& store = View()->m_store;
        QString text;
        // An empty or backwards range gives an empty text.
        if (end <= start)
            return text;
        store.ForEach(
            store.PosOf(std::max(start, 0)), store.PosOf(end), [&](int, QStringView t) { text += t; },
            [&] { text += u'\n'; });
        return text;
    }
    int characterCount() const override { return View()->TextLength(); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return Around(offset, type, start, end, &QAccessibleTextInterface::textAtOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return Around(offset, type, start, end, &QAccessibleTextInterface::textBeforeOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return Around(offset, type, start, end, &QAccessibleTextInterface::textAfterOffset);
    }

    // Positions off screen have no rectangle; a screen reader then gets an empty one.
    QRect characterRect(int offset) const override
    {
        // Only characters on screen have a place.
        const TJvRichEdit* view = View();
        const TJvRichEdit::Pos p = view->m_store.PosOf(offset);
        const TJvRichEdit::Row target = view->RowOf(p);
        if (target < view->m_top)
            return QRect();
        qreal y = kMargin;
        for (TJvRichEdit::Row r = view->m_top; y < view->viewport()->height();) {
            const auto layout = view->Layout(r.line, r.piece);
            const QTextLine row = layout->lineAt(r.row);
            if (r == target) {
                const int col = int(p.col - qsizetype(r.piece) * kPiece);
                const qreal x = row.cursorToX(col);
                // At the end of a piece there is no next character, so a width of one pixel is
                // used.
                const qreal next = col < layout->text().size() ? row.cursorToX(col + 1) : x + 1;
                const QRectF place(kMargin + std::min(x, next), y, std::max<qreal>(1, std::abs(next - x)),
                                   row.height());
                // The rectangle is mapped to global coordinates.
                return QRect(view->viewport()->mapToGlobal(place.topLeft().toPoint()), place.size().toSize());
            }
            y += row.height();
            if (!view->NextRow(r))
                break;
        }
        return QRect();
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint at = View()->viewport()->mapFromGlobal(point);
        // Points outside the viewport give -1.
        if (!View()->viewport()->rect().contains(at))
            return -1;
        return int(View()->m_store.Offset(View()->HitTest(at)));
    }

    void scrollToSubstring(int start, int end) override
    {
        TJvRichEdit* view = View();
        // End first and then start, so that the start of a range too tall for the screen is the
        // part left in view.
        view->EnsureVisible(view->m_store.PosOf(std::max(end, 0)));
        view->EnsureVisible(view->m_store.PosOf(std::max(start, 0)));
    }

    // The run of one format around the offset, in the words of the
    // IAccessible2 text attributes.
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = -1;
        const TJvRichEdit* view = View();
        const HistoryStore& store = view->m_store;
        if (offset < 0 || offset >= store.TextLength())
            return QString();
        const TJvRichEdit::Pos p = store.PosOf(offset);
        // Offsets count line breaks, so the line's first offset is the offset less its column.
        const qsizetype lineStart = offset - p.col;
        Rtf::Run format;
        // An offset on a line break belongs to no span; it gets one character of range and the
        // base font's attributes.
        if (p.col >= store.LineLength(p.line)) {
            *start = offset;  // the line break
            *end = offset + 1;
        } else {
            for (const HistoryStore::Span& s : store.Spans(p.line)) {
                if (s.from <= p.col && p.col < s.to) {
                    *start = int(lineStart + s.from);
                    *end = int(lineStart + s.to);
                    format = store.Format(s.format);
                    break;
                }
            }
        }
        const QFont base = view->font();
        // Values the run leaves unset fall back to the view's font and text colour.
        const double points = format.PointSize > 0 ? format.PointSize
                              : base.pointSizeF() > 0 ? base.pointSizeF()
                                                      : base.pixelSize() * 0.75;
        const bool bold = format.Bold.value_or(base.bold());
        const QColor color = format.Color ? ToQColor(*format.Color) : view->palette().color(QPalette::Text);
        return QStringLiteral("font-family:\"%1\";font-size:%2pt;font-weight:%3;color:rgb(%4,%5,%6);")
            .arg(format.Family.isEmpty() ? base.family() : format.Family)
            .arg(points)
            .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"))
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue());
    }

private:
    // The widget is always a TJvRichEdit, as only the factory below creates this interface.
    TJvRichEdit* View() const { return static_cast<TJvRichEdit*>(widget()); }

    using Search = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;

    // Runs Qt's own boundary search on the offset's line and the lines on
    // either side; words, sentences and lines end at a line break.
    QString Around(int offset, QAccessible::TextBoundaryType type, int* start, int* end, Search search) const
    {
        const HistoryStore& store = View()->m_store;
        *start = *end = -1;
        // Offsets past the end give an empty result with -1 bounds.
        if (offset < 0 || offset > store.TextLength())
            return QString();
        if (type == QAccessible::NoBoundary) {
            // The whole text is one piece: nothing before or after it.
            if (search != &QAccessibleTextInterface::textAtOffset)
                return QString();
            *start = 0;
            *end = int(store.TextLength());
            return View()->toPlainText();
        }
        const qsizetype line = store.PosOf(offset).line;
        // Only the offset's line and one line on either side are copied, so results can never span
        // more than three lines.
        const qsizetype first = std::max<qsizetype>(0, line - 1);
        const qsizetype last = std::min(store.LineCount() - 1, line + 1);
        const HistoryStore::Pos from{first, 0};
        const HistoryStore::Pos to =
            last + 1 < store.LineCount() ? HistoryStore::Pos{last + 1, 0} : HistoryStore::Pos{last, store.LineLength(last)};
        const int base = int(store.Offset(from));
        QString text;
        store.ForEach(
            from, to, [&](int, QStringView t) { text += t; }, [&] { text += u'\n'; });
        const Excerpt excerpt(std::move(text));
        // The search runs on the excerpt with the offset shifted into it; its bounds are shifted
        // back to the whole text.
        QString found = (excerpt.*search)(offset - base, type, start, end);
        if (*start >= 0)
            *start += base;
        if (*end >= 0)
            *end += base;
        return found;
    }
};

namespace {

QAccessibleInterface* AccessibleRichEdit(const QString& className, QObject* object)
{
    // The class name is matched, so other widgets fall through to Qt's own factories.
    if (className == QLatin1String("TJvRichEdit") && object && object->isWidgetType())
        return new TJvRichEditAccessible(static_cast<TJvRichEdit*>(object));
    return nullptr;
}

} // namespace
