/*
 * Implements the list view on one QStandardItemModel that a QTreeView (report) and a QListView
 * (icon and list styles) both show from a QStackedWidget, sharing one selection model. Row objects
 * in TListItems stay in the same order as the model rows, keep their sub-items and image index
 * themselves, and copy them into cells in Refresh. Every change made by code runs under an
 * UpdateGuard that sets m_updating, so ItemChanged ignores it and only in-place edits by the user
 * reach OnEdited.
 */
#include "ListView.h"

#include "Menus.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QListView>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Marks changes made by code, so that only the user's edits reach OnEdited.
class UpdateGuard {
public:
    // Saves the old value and restores it, so nested guards work: Refresh's guard inside
    // UpdateColumns' guard puts back true, and only the outer one puts back false.
    explicit UpdateGuard(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~UpdateGuard() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};

EListError IndexError(int index)
{
    return EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}
} // namespace

// --- TImageList --------------------------------------------------------------

TImageList::TImageList(QObject* parent, const QString& name, int width, int height)
    : QObject(parent), m_width(width), m_height(height)
{
    setObjectName(name);
}

int TImageList::Add(const QIcon& icon)
{
    m_icons.append(icon);
    // The new icon is last, so the first Add returns 0.
    return int(m_icons.size()) - 1;
}

QIcon TImageList::Icon(int index) const
{
    // QList::value returns a default QIcon outside the list, so -1 or an index past Count gives a
    // null icon.
    return m_icons.value(index);
}

// --- TListItem ---------------------------------------------------------------

TListItem::TListItem(TListView* owner, QStandardItem* item) : m_owner(owner), m_item(item) {}

QString TListItem::Caption() const
{
    return m_item->text();
}

void TListItem::SetCaption(const QString& caption)
{
    // setText raises itemChanged; the guard keeps it from looking like a user edit.
    UpdateGuard guard(m_owner->m_updating);
    m_item->setText(caption);
}

void TListItem::SetSubItems(const QStringList& subItems)
{
    m_subItems = subItems;
    Refresh();
}

QString TListItem::SubItem(int index) const
{
    if (index < 0 || index >= m_subItems.size())
        throw IndexError(index);
    return m_subItems.at(index);
}

void TListItem::AddSubItem(const QString& text)
{
    m_subItems.append(text);
    Refresh();
}

void TListItem::SetImageIndex(int index)
{
    // Kept so that Refresh can apply the index again after the image list changes.
    m_imageIndex = index;
    UpdateGuard guard(m_owner->m_updating);
    m_item->setIcon(m_owner->IconFor(index));
}

int TListItem::Index() const
{
    return m_item->row();
}

bool TListItem::Selected() const
{
    return m_owner->Selected() == this;
}

void TListItem::SetSelected(bool selected)
{
    // Deselecting a row that is not selected leaves another row's selection alone.
    if (selected)
        m_owner->SetSelected(this);
    else if (Selected())
        m_owner->SetSelected(nullptr);
}

void TListItem::Refresh()
{
    UpdateGuard guard(m_owner->m_updating);
    QStandardItemModel* model = m_owner->m_model;
    const int row = m_item->row();
    // Column 0 holds the caption, and sub-item i goes to column i + 1 for the columns the model
    // has. With 3 columns and one sub-item, column 1 gets it and column 2 gets the empty string
    // that value returns. Sub-items past the model's columns stay only in m_subItems.
    for (int column = 1; column < model->columnCount(); ++column) {
        QStandardItem* cell = model->item(row, column);
        if (!cell) {
            // Cells are made on demand for columns added after the row, and they are not editable,
            // unlike column 0.
            cell = new QStandardItem;
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            model->setItem(row, column, cell);
        }
        cell->setText(m_subItems.value(column - 1));
    }
    // Applied again because the image list may have changed since SetImageIndex.
    m_item->setIcon(m_owner->IconFor(m_imageIndex));
}

// --- TListItems --------------------------------------------------------------

// No name of its own: it is the list's property, not a component.
TListItems::TListItems(TListView* owner) : QObject(owner), m_owner(owner) {}

TListItem* TListItems::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw IndexError(index);
    // Index i here is model row i, because Add appends to both and Delete erases the same index
    // from both.
    return m_items[size_t(index)].get();
}

TListItem* TListItems::Add()
{
    UpdateGuard guard(m_owner->m_updating);
    auto* cell = new QStandardItem;
    // Only the caption cell can be edited in place.
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    m_owner->m_model->appendRow(cell);
    // The model row exists before the object, so Refresh can find the row by m_item->row().
    m_items.push_back(std::unique_ptr<TListItem>(new TListItem(m_owner, cell)));
    TListItem* item = m_items.back().get();
    item->Refresh();
    return item;
}

void TListItems::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw IndexError(index);
    UpdateGuard guard(m_owner->m_updating);
    // The row object goes after the model row, which may still be shown.
    const bool wasSelected = m_owner->ItemIndex() == index;
    // Held until the function ends, so the object outlives the removal of its model row.
    std::unique_ptr<TListItem> item = std::move(m_items[size_t(index)]);
    m_items.erase(m_items.begin() + index);
    m_owner->m_model->removeRow(index);
    // The views move the current row to a neighbour; a deleted selection
    // leaves nothing selected.
    if (wasSelected)
        m_owner->m_report->selectionModel()->clearSelection();
}

void TListItems::Clear()
{
    UpdateGuard guard(m_owner->m_updating);
    m_owner->m_model->removeRows(0, m_owner->m_model->rowCount());
    m_items.clear();
}

int TListItems::IndexOf(const TListItem* item) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        // Linear search, which ItemChanged uses to learn whether a handler deleted the row.
        if (m_items[i].get() == item)
            return int(i);
    }
    return -1;
}

// --- TListView ---------------------------------------------------------------

TListView::TListView(QWidget* parent, const QString& name) : QWidget(parent)
{
    setObjectName(name);
    // Starts with one column for the caption; UpdateColumns never lets it drop below one.
    m_model = new QStandardItemModel(0, 1, this);
    m_items = new TListItems(this);

    m_stack = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    m_report = new QTreeView(m_stack);
    m_report->setModel(m_model);
    m_report->setRootIsDecorated(false);
    m_report->setItemsExpandable(false);
    m_report->setUniformRowHeights(true);
    m_report->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_report->setSelectionMode(QAbstractItemView::SingleSelection);
    m_report->header()->setSectionsClickable(false);
    m_report->header()->setStretchLastSection(true);

    m_icon = new QListView(m_stack);
    m_icon->setModel(m_model);
    m_icon->setModelColumn(0);
    m_icon->setViewMode(QListView::IconMode);
    m_icon->setMovement(QListView::Static);
    m_icon->setResizeMode(QListView::Adjust);
    m_icon->setWordWrap(true);
    m_icon->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_icon->setSelectionMode(QAbstractItemView::SingleSelection);
    // One selection for both views: switching the view keeps the selected row.
    QItemSelectionModel* own = m_icon->selectionModel();
    m_icon->setSelectionModel(m_report->selectionModel());
    // setSelectionModel does not delete the model it replaces, so the icon view's own one is
    // removed here.
    delete own;

    m_stack->addWidget(m_report);
    m_stack->addWidget(m_icon);

    // Double clicks arrive at the viewports, not at the views, so the filter goes there.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_report), static_cast<QAbstractItemView*>(m_icon)})
        view->viewport()->installEventFilter(this);

    // Fires for changes made by code too; ItemChanged filters them out.
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) { ItemChanged(item); });
    connect(m_report->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { FireGuarded(OnSelectItem, this); });

    // The columns come first so the model has its header before the views are set up;
    // UpdateIconSize runs again inside SetViewStyle, after the view mode is set.
    UpdateColumns();
    UpdateEditTriggers();
    UpdateIconSize();
    SetViewStyle(vsIcon);
}

TListView::~TListView() = default;

void TListView::SetViewStyle(TViewStyle style)
{
    m_viewStyle = style;
    // The report view needs no mode change. vsSmallIcon takes the same icon mode and left-to-right
    // flow as vsIcon.
    if (style == vsReport) {
        m_stack->setCurrentWidget(m_report);
        return;
    }
    m_icon->setViewMode(style == vsList ? QListView::ListMode : QListView::IconMode);
    m_icon->setFlow(style == vsList ? QListView::TopToBottom : QListView::LeftToRight);
    m_icon->setWrapping(true);
    UpdateIconSize();
    m_stack->setCurrentWidget(m_icon);
}

TListItem* TListView::Selected() const
{
    // Selection is by whole row, one row at a time, so every selected index has the same row and
    // the first is enough.
    const QModelIndexList selected = m_report->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return nullptr;
    const int row = selected.first().row();
    if (row < 0 || row >= m_items->Count())
        return nullptr;
    return m_items->Item(row);
}

void TListView::SetSelected(TListItem* item)
{
    QItemSelectionModel* selection = m_report->selectionModel();
    // An item from another list clears the selection instead of selecting a row of this one.
    if (!item || item->ListView() != this) {
        selection->clearSelection();
        return;
    }
    // Makes the row current and selects all of it, and both views follow because they share the
    // selection model.
    selection->setCurrentIndex(m_model->index(item->Index(), 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int TListView::ItemIndex() const
{
    TListItem* item = Selected();
    return item ? item->Index() : -1;
}

void TListView::SetItemIndex(int index)
{
    SetSelected(index >= 0 && index < m_items->Count() ? m_items->Item(index) : nullptr);
}

void TListView::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    UpdateEditTriggers();
}

void TListView::UpdateEditTriggers()
{
    // Read-only turns off every trigger; otherwise a click on the selected row or the edit key
    // opens the editor.
    const QAbstractItemView::EditTriggers triggers =
        m_readOnly ? QAbstractItemView::NoEditTriggers
                   : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed;
    m_report->setEditTriggers(triggers);
    m_icon->setEditTriggers(triggers);
}

void TListView::AddColumn(const QString& caption, int width)
{
    // The count covers every column, but captions and widths are kept only for the first
    // kShownColumns. After 40 calls the count is 40 and m_columns holds 32.
    if (m_columnCount++ < kShownColumns) {
        m_columns.append(caption);
        m_columnWidths.append(width);
    }
    UpdateColumns();
}

bool TListView::ShowColumnHeaders() const
{
    return !m_report->isHeaderHidden();
}

void TListView::SetShowColumnHeaders(bool show)
{
    m_report->setHeaderHidden(!show);
}

void TListView::UpdateColumns()
{
    UpdateGuard guard(m_updating);
    // The model holds a cell per row and column: a file with a line of a
    // million fields must not make it that wide.
    const int columns = qMin(ColumnCount(), kShownColumns);
    // A list without columns still keeps column 0 in the model; it is hidden below instead.
    m_model->setColumnCount(qMax(1, columns));
    for (int c = 0; c < columns; ++c) {
        m_model->setHeaderData(c, Qt::Horizontal, m_columns.at(c));
        // Width -1 leaves the default, and the last section stretches to fill the view.
        if (m_columnWidths.at(c) >= 0)
            m_report->setColumnWidth(c, m_columnWidths.at(c));
    }
    // A report without columns shows no rows at all.
    m_report->setColumnHidden(0, columns == 0);
    // Every row is refreshed so that it gets cells for new columns.
    for (int i = 0; i < m_items->Count(); ++i)
        m_items->Item(i)->Refresh();
}

void TListView::SetLargeImages(TImageList* images)
{
    m_largeImages = images;
    UpdateIconSize();
    for (int i = 0; i < m_items->Count(); ++i)
        m_items->Item(i)->Refresh();
}

QIcon TListView::IconFor(int imageIndex) const
{
    if (!m_largeImages || imageIndex < 0)
        return QIcon();
    return m_largeImages->Icon(imageIndex);
}

void TListView::UpdateIconSize()
{
    // Without an image list the icons are 32 by 32.
    const QSize size = m_largeImages ? QSize(m_largeImages->Width(), m_largeImages->Height()) : QSize(32, 32);
    m_icon->setIconSize(size);
    m_report->setIconSize(size);
    if (m_icon->viewMode() == QListView::IconMode)
        m_icon->setGridSize(QSize(qMax(size.width() * 3, 80), size.height() + 2 * fontMetrics().height() + 12));
    else
        m_icon->setGridSize(QSize());
}

void TListView::EditCaption(TListItem* item)
{
    if (!item || item->ListView() != this || m_readOnly)
        return;
    // Opens the editor in the view the style shows.
    QAbstractItemView* view = m_viewStyle == vsReport ? static_cast<QAbstractItemView*>(m_report)
                                                      : static_cast<QAbstractItemView*>(m_icon);
    view->edit(m_model->index(item->Index(), 0));
}

void TListView::ItemChanged(QStandardItem* cell)
{
    // Changes made under a guard, and changes to sub-item cells, are not user edits of the
    // caption.
    if (m_updating || cell->column() != 0)
        return;
    const int row = cell->row();
    if (row < 0 || row >= m_items->Count())
        return;
    TListItem* item = m_items->Item(row);
    // Without a handler the edited text simply stays in the cell.
    if (!OnEdited)
        return;
    QString text = cell->text();
    // The handler gets the text by reference and may change it. If the row still exists and the
    // text now differs from the cell, for example " a " trimmed to "a", the row takes the
    // handler's text under a guard.
    GuardEvent([&] { OnEdited(this, item, text); });
    // The row may be gone if the handler deleted it.
    if (m_items->IndexOf(item) >= 0 && text != item->Caption())
        item->SetCaption(text);
}

void TListView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_popupMenu) {
        event->ignore();  // the parent's menu, if any
        return;
    }
    m_popupMenu->Popup(event->globalPos());
    event->accept();
}

bool TListView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == m_report->viewport() || watched == m_icon->viewport()))
        FireGuarded(OnDblClick, this);
    // The double click is passed on, so the views still handle it themselves.
    return QWidget::eventFilter(watched, event);
}
