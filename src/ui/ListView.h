#pragma once
// The list view: rows with a caption, sub-items and an image index, one
// selected row at a time, in-place editing of the caption, report and icon
// views. Report view shows the caption in column 0 and sub-item i in column
// i + 1, for the columns the list has; with no columns it shows nothing.

#include "Components.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QStandardItem;
class QStandardItemModel;
class QStackedWidget;
class QTreeView;
class QListView;
class TListView;
class TPopupMenu;

// A failure of the list view's file operations.
class EAdvListViewError : public Exception {
public:
    using Exception::Exception;
};

// Images of one size, addressed by index.
class TImageList : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Count READ Count)
public:
    explicit TImageList(QObject* parent = nullptr, const QString& name = QString(), int width = 16,
                        int height = 16);

    int Width() const { return m_width; }
    void SetWidth(int w) { m_width = w; }
    int Height() const { return m_height; }
    void SetHeight(int h) { m_height = h; }
    int Count() const { return int(m_icons.size()); }
    int Add(const QIcon& icon);  // returns the new image's index
    // The image at `index`; a null icon outside the list (-1 = no image).
    QIcon Icon(int index) const;

private:
    int m_width;
    int m_height;
    QList<QIcon> m_icons;
};

// One row. Belongs to its list; valid until it is deleted from it.
class TListItem {
public:
    QString Caption() const;
    void SetCaption(const QString& caption);

    QStringList SubItems() const { return m_subItems; }
    void SetSubItems(const QStringList& subItems);
    // Sub-item `index`; EListError when the row has no such sub-item.
    QString SubItem(int index) const;
    void AddSubItem(const QString& text);
    int SubItemCount() const { return int(m_subItems.size()); }

    // -1 = no image.
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);

    int Index() const;  // the row's position in its list
    bool Selected() const;
    void SetSelected(bool selected);
    TListView* ListView() const { return m_owner; }

private:
    friend class TListItems;
    friend class TListView;
    TListItem(TListView* owner, QStandardItem* item);
    void Refresh();

    TListView* m_owner;
    QStandardItem* m_item;  // column 0 of the row, owned by the model
    QStringList m_subItems;
    int m_imageIndex = -1;
};

// The rows of a list view. Published as its `Items` property.
class TListItems : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    int Count() const { return int(m_items.size()); }
    // Row `index`; EListError outside the list.
    TListItem* Item(int index) const;
    TListItem* operator[](int index) const { return Item(index); }
    // Appends an empty row (no caption, no sub-items, no image).
    TListItem* Add();
    // Deletes row `index`; EListError outside the list.
    void Delete(int index);
    void Clear();
    int IndexOf(const TListItem* item) const;

private:
    friend class TListView;
    friend class TListItem;
    explicit TListItems(TListView* owner);

    TListView* m_owner;
    std::vector<std::unique_ptr<TListItem>> m_items;
};

class TListView : public QWidget {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
public:
    enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
    Q_ENUM(TViewStyle)

private:
    Q_PROPERTY(TViewStyle ViewStyle READ ViewStyle WRITE SetViewStyle)
    Q_PROPERTY(TListItems* Items READ Items)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool ShowColumnHeaders READ ShowColumnHeaders WRITE SetShowColumnHeaders)
    Q_PROPERTY(int ColumnCount READ ColumnCount)

public:
    explicit TListView(QWidget* parent = nullptr, const QString& name = QString());
    ~TListView() override;

    TListItems* Items() const { return m_items; }

    TViewStyle ViewStyle() const { return m_viewStyle; }
    void SetViewStyle(TViewStyle style);

    // The selected row, or nullptr.
    TListItem* Selected() const;
    void SetSelected(TListItem* item);  // nullptr clears the selection
    // Index of the selected row, -1 when none.
    int ItemIndex() const;
    void SetItemIndex(int index);  // outside the list: nothing selected

    // When false the user can edit a row's caption in place (a click on the
    // selected row, or F2).
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    // Report-view columns. The view shows the first kShownColumns of them;
    // the rest have no caption and only keep their sub-items in the list's
    // files.
    static constexpr int kShownColumns = 32;
    int ColumnCount() const { return m_columnCount; }
    // A width of -1 makes the column fill the rest of the view.
    void AddColumn(const QString& caption, int width = -1);
    QString ColumnCaption(int index) const { return m_columns.value(index); }
    bool ShowColumnHeaders() const;
    void SetShowColumnHeaders(bool show);

    // The images of the rows (not owned). The list shows them at the image
    // list's size in both views.
    TImageList* LargeImages() const { return m_largeImages; }
    void SetLargeImages(TImageList* images);

    // The menu a right-click opens. Without one the click goes to the parent,
    // so the page's menu opens.
    TPopupMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(TPopupMenu* menu) { m_popupMenu = menu; }

    // Delimited text files (format: DelimitedText.h). The delimiter is null
    // until a read detects one, which is then kept for later writes; ","
    // stands in while there is none.
    QChar Delimiter() const { return m_delimiter; }
    void SetDelimiter(QChar delimiter) { m_delimiter = delimiter; }
    // Writes every row, replacing the file whole or not at all; nothing when
    // the list has no rows or no columns. With keepMarkup false each field
    // loses its markup first. EAdvListViewError "Cannot create file " + name
    // + ": " + why when the file cannot be written, or when its text would
    // be longer than DelimitedText::kLargestList (the old file is kept).
    void SaveToCSV(const QString& fileName, bool keepMarkup);
    // Appends the file's rows (no image) after those the list has, adding
    // columns for longer lines. EAdvListViewError "File cannot be opened: "
    // + why when it cannot be opened (the list is unchanged); a file that is
    // no regular file, larger than DelimitedText::kLargestFile, whose rows
    // would be written longer than DelimitedText::kLargestList or that fails
    // to read raises Exception, the list unchanged too.
    void LoadFromCSV(const QString& fileName);

    // Start editing the caption of `item` in place (as F2 does).
    void EditCaption(TListItem* item);

    // Events. OnEdited runs after the user edited a caption in place; the
    // handler may change the text, which the row then takes.
    TNotifyEvent OnDblClick;
    TNotifyEvent OnSelectItem;
    std::function<void(QObject* Sender, TListItem* Item, QString& S)> OnEdited;

    // The views, for tests and for the window's layout.
    QTreeView* ReportView() const { return m_report; }
    QListView* IconView() const { return m_icon; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TListItem;
    friend class TListItems;
    void ItemChanged(QStandardItem* item);
    void UpdateColumns();
    void UpdateEditTriggers();
    void UpdateIconSize();
    QIcon IconFor(int imageIndex) const;

    QStandardItemModel* m_model;
    QStackedWidget* m_stack;
    QTreeView* m_report;
    QListView* m_icon;
    TListItems* m_items;
    TViewStyle m_viewStyle = vsIcon;
    bool m_readOnly = false;
    int m_columnCount = 0;
    QStringList m_columns;     // of the shown columns
    QList<int> m_columnWidths;  // of the shown columns
    TImageList* m_largeImages = nullptr;
    TPopupMenu* m_popupMenu = nullptr;
    QChar m_delimiter;
    bool m_updating = false;
};

// The window description's name for the list view of the component pack.
using TAdvListView = TListView;
