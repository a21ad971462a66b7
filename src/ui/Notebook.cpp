/*
 * Builds notebooks as QStackedWidgets of named pages, of which one shows at a time. Pages are
 * found by index or by caption, and every change of the current index, from code or not, reaches
 * OnChange through FireGuarded. A page opens its own pop-up menu on a right-click when it has one.
 */
#include "Notebook.h"

#include "Menus.h"

#include <QContextMenuEvent>

TNotebookPage::TNotebookPage(QWidget* parent, const QString& name, const QString& caption)
    : QWidget(parent), m_caption(caption)
{
    setObjectName(name);
}

void TNotebookPage::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_popupMenu) {
        // An ignored context menu event goes on to the parent widget, so an outer menu can still
        // open.
        event->ignore();
        return;
    }
    m_popupMenu->Popup(event->globalPos());
    event->accept();
}

TNotebook::TNotebook(QWidget* parent, const QString& name) : QStackedWidget(parent)
{
    setObjectName(name);
    connect(this, &QStackedWidget::currentChanged, this, [this] { FireGuarded(OnChange, this); });
}

TNotebookPage* TNotebook::AddPage(const QString& name, const QString& caption)
{
    auto* page = new TNotebookPage(this, name, caption);
    addWidget(page);
    return page;
}

TNotebookPage* TNotebook::Page(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    // A widget that was added without AddPage is not a TNotebookPage, and the cast then gives
    // nullptr.
    return qobject_cast<TNotebookPage*>(widget(index));
}

void TNotebook::SetPageIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    setCurrentIndex(index);
}

QString TNotebook::ActivePage() const
{
    TNotebookPage* page = Page(currentIndex());
    return page ? page->Caption() : QString();
}

void TNotebook::SetActivePage(const QString& caption)
{
    for (int i = 0; i < count(); ++i) {
        TNotebookPage* page = Page(i);
        // Captions may repeat; the first match in index order wins.
        if (page && page->Caption().compare(caption, Qt::CaseInsensitive) == 0) {
            setCurrentIndex(i);
            return;
        }
    }
}
