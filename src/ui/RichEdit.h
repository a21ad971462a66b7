#pragma once
// TJvRichEdit: the rich-text history view. Read-only for the user; code adds
// lines at the end with a format of its own, and the whole content is loaded
// from and saved to an RTF file.
// The content lives in a compact store (HistoryStore); the view lays out and
// draws only the lines on screen, wrapped at its width. A line longer than a
// few thousand characters is laid out in pieces, each starting a new row, so
// that not even one huge line is laid out whole.
// Screen readers read it as a read-only text with caret and selection
// (its accessible interface, installed with the first view); its name is
// the widget's accessibleName.

#include "Graphics.h"
#include "HistoryStore.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextLayout>

#include <memory>
#include <utility>
#include <vector>

class QMimeData;

class TJvRichEdit : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ Lines)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool tabChangesFocus READ tabChangesFocus WRITE setTabChangesFocus)

public:
    explicit TJvRichEdit(QWidget* parent = nullptr);
    ~TJvRichEdit() override;

    // Character format for text inserted from code from now on: the view's
    // font, bold or regular (never italic, underlined or struck out), colour.
    void SetSelAttributes(bool bold, TColor color);
    // Drops the format set above: inserted text then takes the format of the
    // text it follows, as typing would.
    void ClearSelAttributes();

    // Lines are the paragraphs; a final line break does not start a line.
    int LinesCount() const;
    QStringList Lines() const;
    // The formatted runs of one line; parts a run leaves unset take the
    // view's font.
    Rtf::Line LineRuns(int line) const;

    // Adds `text` as a new last line (after a line break when the content does
    // not end with one), puts the caret at the end of its text with nothing
    // selected and scrolls to it. Cost does not grow with the content.
    void AppendLine(const QString& text);
    // Inserts `text` at the caret as plain text with the current format; the
    // caret then stands after it and is scrolled into view.
    void InsertAtCaret(const QString& text);
    // Cuts the content back to its first `length` characters (TextLength()
    // taken before), taking back what code added since; the caret and the
    // selection stay within what is left.
    void Truncate(int length);

    // Selection and caret as character offsets, one per line break.
    int SelStart() const;
    int SelLength() const;
    void SetSelStart(int start);    // moves the caret there, nothing selected
    void SetSelLength(int length);  // selects from SelStart on
    QString SelText() const;        // line breaks as "\n"
    QString toPlainText() const;    // the whole text, line breaks as "\n"
    int TextLength() const;
    QPoint CaretPos() const;        // x: column, y: line

    void SelectAllText();
    void CopyToClipboard();  // the selection as RTF, HTML and plain text
    void ClearAll();

    // Replaces the content with the file's: RTF, or plain text lines when the
    // file is not RTF. Throws Exception when the file cannot be read, or
    // when its RTF document ends before the file does (what follows would
    // be lost); the view is then unchanged. Afterwards the caret is at the start, the top shown.
    void LoadFromFile(const QString& path);
    // Writes the whole content as RTF. The file is replaced atomically (new
    // file, flushed, renamed over the old one); throws Exception on failure,
    // leaving any old file as it was.
    void SaveToFile(const QString& path);

    // The view is never editable by the user; the flag is kept for callers.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    void setTabChangesFocus(bool b) { m_tabChangesFocus = b; }
    bool tabChangesFocus() const { return m_tabChangesFocus; }

    // What the view holds: characters laid out for drawing right now, and
    // bytes of the stored content.
    qsizetype LaidOutCharacters() const;
    qsizetype HeldBytes() const { return m_store.HeldBytes(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;

    QMimeData* createMimeDataFromSelection() const;

private:
    friend class TJvRichEditAccessible;
    using Pos = HistoryStore::Pos;
    // One visual row: a line, a piece of it, a row of that piece's layout.
    struct Row {
        qsizetype line = 0;
        int piece = 0;
        int row = 0;
        auto operator<=>(const Row&) const = default;
    };

    // Layout of one piece of a line, made when it is needed and kept while
    // it may be drawn again.
    std::shared_ptr<QTextLayout> Layout(qsizetype line, int piece) const;
    int PieceCount(qsizetype line) const;
    int RowCount(const Row& r) const;
    void ForgetLayouts(qsizetype line);
    void ForgetAllLayouts();
    const QTextCharFormat& CharFormat(int format) const;

    void Insert(Pos at, const QString& text);
    void ContentReplaced();
    std::vector<Rtf::Run> ResolvedFormats() const;
    QByteArray RtfOf(Pos from, Pos to) const;

    qreal RowHeight(const Row& r) const;
    bool NextRow(Row& r) const;
    bool PrevRow(Row& r) const;
    Row LastRow() const;
    Row EndTop() const;
    Row RowOf(Pos p) const;
    Pos HitTest(const QPoint& point) const;
    void ScrollToEnd();
    void ScrollByRows(int rows);
    void EnsureVisible(Pos p);

    // Scroll bar: rows estimated from line lengths, kept in chunks of lines.
    qsizetype EstimatedRows(qsizetype length) const;
    void LineLengthChanged(qsizetype line, qsizetype oldLength, bool added);
    void RebuildEstimates() const;
    qsizetype RowsBefore(qsizetype line) const;
    void SyncScrollBar();
    Row TopFromValue(int value) const;
    int WrapWidth() const;
    int ViewHeight() const;

    void SetCaret(Pos p, bool keepAnchor);
    Pos MoveVertically(Pos p, int rows) const;

    // What a mouse selection grows by: characters after a click, words after
    // a double click, lines after a triple click.
    enum class Unit { Character, Word, Line };
    std::pair<Pos, Pos> UnitAt(Pos p, Unit unit) const;
    void SelectUnit(Pos p, Unit unit);
    void DragTo(const QPoint& at);
    // The selection as the X11 primary selection, where the system has one.
    void OfferSelection();
    // Tells screen readers where the caret and the selection are now.
    void ReportCaret();

    HistoryStore m_store;
    Rtf::Run m_formatRun;     // format for text from code
    bool m_hasFormat = false;  // without one, text continues the format before it
    bool m_readOnly = true;
    bool m_tabChangesFocus = false;

    Pos m_anchor;
    Pos m_caret;
    Row m_top;
    bool m_selecting = false;
    Unit m_unit = Unit::Character;
    Pos m_unitFrom;  // the word or line clicked first
    Pos m_unitTo;
    QPoint m_dragAt;           // where the held mouse was last seen
    QBasicTimer m_dragScroll;  // scrolls while it is held beyond the edge
    QBasicTimer m_tripleClick;  // runs from a double click for one more click
    QPoint m_tripleClickAt;
    int m_wheelDelta = 0;  // what wheel events added up to less than a row
    bool m_reportedSelection = false;
    bool m_syncing = false;
    bool m_atEnd = true;        // the last row is shown at the bottom
    bool m_endPending = false;  // scroll to the end at the next paint
    int m_laidOutWidth = -1;

    mutable QHash<quint64, std::shared_ptr<QTextLayout>> m_layouts;
    mutable QHash<int, QTextCharFormat> m_charFormats;  // made when first drawn

    mutable std::vector<qsizetype> m_chunkRows;  // estimated rows per chunk of lines
    mutable bool m_estimatesValid = false;
    mutable qsizetype m_totalRows = 0;
    mutable int m_charsPerRow = 1;
};
