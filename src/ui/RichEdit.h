#pragma once
// TJvRichEdit: the rich-text history view. Read-only for the user; code adds
// lines at the end with a format of its own, and the whole content is loaded
// from and saved to an RTF file.
// Built on QPlainTextEdit: it keeps a format per run of text like QTextEdit,
// but lays out only what is shown, so a long history stays cheap to extend
// and to load.

#include "Graphics.h"

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

class QMimeData;

class TJvRichEdit : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ Lines)

public:
    explicit TJvRichEdit(QWidget* parent = nullptr);

    // Character format for text inserted from code from now on: the view's
    // font, bold or regular (never italic, underlined or struck out), colour.
    void SetSelAttributes(bool bold, TColor color);
    // Drops the format set above: inserted text then takes the format of the
    // text it follows, as typing would.
    void ClearSelAttributes();

    // Lines are the paragraphs; a final line break does not start a line.
    int LinesCount() const;
    QStringList Lines() const;

    // Adds `text` as a new last line (after a line break when the content does
    // not end with one), puts the caret at the end of its text with nothing
    // selected and scrolls to it. Cost does not grow with the content.
    void AppendLine(const QString& text);
    // Inserts `text` at the caret as plain text with the current format; the
    // caret then stands after it and is scrolled into view.
    void InsertAtCaret(const QString& text);

    void SelectAllText();
    void CopyToClipboard();  // the selection as RTF, HTML and plain text
    void ClearAll();

    // Replaces the content with the file's: RTF, or plain text lines when the
    // file is not RTF. Throws Exception when the file cannot be read; the view
    // is then unchanged. Afterwards the caret is at the start, the top shown.
    void LoadFromFile(const QString& path);
    // Writes the whole content as RTF. The file is replaced atomically (new
    // file, flushed, renamed over the old one); throws Exception on failure,
    // leaving any old file as it was.
    void SaveToFile(const QString& path);

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    QTextCharFormat m_format;
    bool m_hasFormat = false;
};
