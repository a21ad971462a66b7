#pragma once
// Notebooks: a stack of named pages of which one shows at a time. The header
// and the body of the main window are two of them, switched together.

#include "Components.h"

#include <QStackedWidget>

class TPopupMenu;

// One page. Its objectName is its component name (may be empty); Caption is
// the page's own name in its notebook ("Vorgabe", "Einstellungen", ...).
class TNotebookPage : public QWidget {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TNotebookPage(QWidget* parent = nullptr, const QString& name = QString(),
                           const QString& caption = QString());

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }

    // The menu a right-click on the page (or on a child without a menu of
    // its own) opens.
    TPopupMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(TPopupMenu* menu) { m_popupMenu = menu; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString m_caption;
    TPopupMenu* m_popupMenu = nullptr;
};

class TNotebook : public QStackedWidget {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(int PageIndex READ PageIndex WRITE SetPageIndex)
    Q_PROPERTY(QString ActivePage READ ActivePage WRITE SetActivePage)
    Q_PROPERTY(int PageCount READ PageCount)
public:
    explicit TNotebook(QWidget* parent = nullptr, const QString& name = QString());

    // Appends a page and returns it; the first page added shows.
    TNotebookPage* AddPage(const QString& name, const QString& caption = QString());
    TNotebookPage* Page(int index) const;  // nullptr outside the pages
    int PageCount() const { return count(); }

    int PageIndex() const { return currentIndex(); }
    // An index outside the pages changes nothing.
    void SetPageIndex(int index);
    // The caption of the page that shows; setting it shows the first page of
    // that caption (letter case ignored), or changes nothing.
    QString ActivePage() const;
    void SetActivePage(const QString& caption);

    TNotifyEvent OnChange;  // after the page index changed, from code or not
};

// The window description's name for the component pack's notebook.
using TLMDNoteBook = TNotebook;
