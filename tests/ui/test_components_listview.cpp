// The list view: rows, selection, in-place editing, views, images.
#include "Application.h"
#include "ListView.h"
#include "Menus.h"
#include "Notebook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QListView>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

// A connected list with three rows: caption, address, image.
class ListViewTest : public ::testing::Test {
protected:
    // Builds three 32 by 32 images, gray, red and green at indexes 0, 1 and 2, then three rows in
    // report style: the first two use red, the third green.
    void SetUp() override
    {
        images = new TImageList(&form, "ImageList1", 32, 32);
        for (QColor c : {QColor(Qt::gray), QColor(Qt::red), QColor(Qt::green)}) {
            QPixmap p(32, 32);
            p.fill(c);
            images->Add(QIcon(p));
        }
        list = new TListView(&form, "CompListView");
        list->SetLargeImages(images);
        list->SetViewStyle(TListView::vsReport);
        AddRow("PC-KUECHE", "192.168.1.20", 1);
        AddRow("Name unavailable", "192.168.1.7", 1);
        AddRow("NAS", "192.168.1.2", 2);
    }

    // The address becomes sub-item 0, the column after the caption in report view.
    TListItem* AddRow(const QString& caption, const QString& address, int image)
    {
        TListItem* item = list->Items()->Add();
        item->SetCaption(caption);
        item->SetImageIndex(image);
        item->AddSubItem(address);
        return item;
    }

    // Column 0 of the report view's model, which holds a row's caption, image and edits.
    QModelIndex ModelIndex(int row) const { return list->ReportView()->model()->index(row, 0); }

    QWidget form;
    TImageList* images = nullptr;
    TListView* list = nullptr;
};

// Delete renumbers the rows behind it and the report model follows: after deleting row 0, "Name
// unavailable" is row 0 and the model has two rows; a new row starts empty, with image -1 and no
// sub-items.
TEST_F(ListViewTest, RowsKeepCaptionSubItemsAndImageInOrder)
{
    TListItems* items = list->Items();
    ASSERT_EQ(items->Count(), 3);
    EXPECT_EQ(items->Item(0)->Caption(), "PC-KUECHE");
    EXPECT_EQ(items->Item(1)->SubItem(0), "192.168.1.7");
    EXPECT_EQ(items->Item(2)->ImageIndex(), 2);
    EXPECT_EQ(items->Item(2)->Index(), 2);

    items->Delete(0);
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->Item(0)->Caption(), "Name unavailable");
    EXPECT_EQ(items->Item(1)->Index(), 1);
    EXPECT_EQ(list->ReportView()->model()->rowCount(), 2);

    TListItem* fresh = items->Add();
    EXPECT_EQ(fresh->Caption(), "");
    EXPECT_EQ(fresh->ImageIndex(), -1);
    EXPECT_EQ(fresh->SubItemCount(), 0);

    items->Clear();
    EXPECT_EQ(items->Count(), 0);
    EXPECT_EQ(list->ReportView()->model()->rowCount(), 0);
}

TEST_F(ListViewTest, IndexesOutsideTheListRaiseTheListError)
{
    // A fourth row without sub-items, so SubItem(0) is out of range as well.
    TListItem* noSub = list->Items()->Add();
    EXPECT_THROW(noSub->SubItem(0), EListError);
    EXPECT_THROW(list->Items()->Item(4), EListError);
    EXPECT_THROW(list->Items()->Item(-1), EListError);
    // A failed Delete removes nothing: the three rows and noSub remain, four in all.
    EXPECT_THROW(list->Items()->Delete(7), EListError);
    EXPECT_EQ(list->Items()->Count(), 4);
    // Caught through the Exception base to check the message, which carries the bad index.
    try {
        noSub->SubItem(0);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "List index out of bounds (0)");
    }
}

// At most one row is selected: selecting row 2 deselects row 1, the choice carries over to icon
// view, and it follows its row as rows are deleted.
TEST_F(ListViewTest, OneSelectedRowFollowsDeletionAndViewSwitch)
{
    EXPECT_EQ(list->Selected(), nullptr);
    EXPECT_EQ(list->ItemIndex(), -1);
    list->SetItemIndex(1);
    EXPECT_EQ(list->Selected(), list->Items()->Item(1));
    list->Items()->Item(2)->SetSelected(true);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_FALSE(list->Items()->Item(1)->Selected());

    list->SetViewStyle(TListView::vsIcon);  // the same selection in icon view
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(list->IconView()->selectionModel()->selectedIndexes().first().row(), 2);

    list->Items()->Delete(0);  // the selected row moves up
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(list->Selected()->Caption(), "NAS");
    list->Items()->Delete(1);  // the selected row goes
    EXPECT_EQ(list->Selected(), nullptr);

    // An index past the end clears the selection rather than keeping the old one.
    list->SetItemIndex(9);
    EXPECT_EQ(list->ItemIndex(), -1);
}

// Only changes written through the model, as the editor writes them, reach OnEdited; the handler
// may rewrite the string, and the trimmed "Drucker" becomes the caption.
TEST_F(ListViewTest, UserEditOfACaptionReachesOnEditedButCodeChangesDoNot)
{
    int edits = 0;
    TListItem* edited = nullptr;
    list->OnEdited = [&](QObject*, TListItem* item, QString& s) {
        ++edits;
        edited = item;
        s = s.trimmed();  // a handler may adjust the text
    };
    // Caption, image and sub-item changes from code leave edits at 0.
    list->Items()->Item(0)->SetCaption("Code");
    list->Items()->Item(0)->SetImageIndex(0);
    list->Items()->Item(0)->AddSubItem("x");
    EXPECT_EQ(edits, 0);

    // What the in-place editor writes back when the user confirms.
    list->ReportView()->model()->setData(ModelIndex(1), QStringLiteral("  Drucker  "));
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(edited, list->Items()->Item(1));
    EXPECT_EQ(list->Items()->Item(1)->Caption(), "Drucker");
    EXPECT_EQ(list->Items()->Item(1)->SubItem(0), "192.168.1.7");  // the key stays
}

TEST_F(ListViewTest, CaptionEditingFollowsReadOnly)
{
    // Editable means both views allow editing; read-only turns editing off in the report view, and
    // clearing it restores both.
    auto editable = [&] {
        return list->ReportView()->editTriggers() != QAbstractItemView::NoEditTriggers &&
               list->IconView()->editTriggers() != QAbstractItemView::NoEditTriggers;
    };
    EXPECT_TRUE(editable());
    // The model marks captions editable, which the in-place editor needs.
    EXPECT_TRUE(list->ReportView()->model()->flags(ModelIndex(0)) & Qt::ItemIsEditable);
    list->SetReadOnly(true);
    EXPECT_FALSE(list->ReportView()->editTriggers() != QAbstractItemView::NoEditTriggers);
    list->SetReadOnly(false);
    EXPECT_TRUE(editable());
}

TEST_F(ListViewTest, ReportWithoutColumnsShowsNothingAndColumnsShowSubItems)
{
    // With no columns the report hides column 0; the first AddColumn shows the captions, and the
    // second shows sub-item 0, which follows SetSubItems.
    QTreeView* report = list->ReportView();
    EXPECT_TRUE(report->isColumnHidden(0));
    list->AddColumn("", -1);
    EXPECT_FALSE(report->isColumnHidden(0));
    EXPECT_EQ(report->model()->columnCount(), 1);
    list->AddColumn("Adresse", 100);
    EXPECT_EQ(report->model()->columnCount(), 2);
    EXPECT_EQ(report->model()->index(0, 1).data().toString(), "192.168.1.20");
    list->Items()->Item(0)->SetSubItems({"10.0.0.1"});
    EXPECT_EQ(report->model()->index(0, 1).data().toString(), "10.0.0.1");
}

TEST_F(ListViewTest, ImagesComeFromTheImageList)
{
    // The icon comes from the large image list by index: row 0 uses 1, red; after SetImageIndex(2)
    // it is green, and -1 leaves no icon.
    auto iconOf = [&](int row) { return ModelIndex(row).data(Qt::DecorationRole).value<QIcon>(); };
    EXPECT_EQ(iconOf(0).pixmap(32, 32).toImage().pixelColor(5, 5), QColor(Qt::red));
    list->Items()->Item(0)->SetImageIndex(2);
    EXPECT_EQ(iconOf(0).pixmap(32, 32).toImage().pixelColor(5, 5), QColor(Qt::green));
    list->Items()->Item(0)->SetImageIndex(-1);
    EXPECT_TRUE(iconOf(0).isNull());
    // The icon view's icon size follows the image list's 32 by 32.
    EXPECT_EQ(list->IconView()->iconSize(), QSize(32, 32));
}

// A double click on the viewport of either view fires OnDblClick once, with the list view as
// sender.
TEST_F(ListViewTest, DoubleClickAnywhereFiresOnDblClickInBothViews)
{
    int clicks = 0;
    list->OnDblClick = [&](QObject* sender) {
        EXPECT_EQ(sender, list);
        ++clicks;
    };
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(list->ReportView()),
                                    static_cast<QAbstractItemView*>(list->IconView())}) {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(1, 1), view->viewport()->mapToGlobal(QPointF(1, 1)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
    EXPECT_EQ(clicks, 2);
}

TEST_F(ListViewTest, PressingAnyMouseButtonOnARowSelectsIt)
{
    // A column is added first, since column 0 stays hidden without one, and the form is shown so
    // rows get real geometry for visualRect.
    list->AddColumn("", -1);
    list->resize(300, 200);
    form.show();
    QCoreApplication::processEvents();
    // A right press selects row 2 just as a left press then selects row 1.
    for (auto [button, row] : {std::pair{Qt::RightButton, 2}, std::pair{Qt::LeftButton, 1}}) {
        QTreeView* view = list->ReportView();
        const QPoint at = view->visualRect(ModelIndex(row)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
        EXPECT_EQ(list->ItemIndex(), row);
    }
}

// A right click on a list with no menu of its own opens its page's menu; once the list has a menu,
// that one opens and the page's stays shut.
TEST_F(ListViewTest, RightClickOpensTheListsMenuOrElseThePagesMenu)
{
    TNotebook body(nullptr, "LMDNoteBook1");
    TNotebookPage* page = body.AddPage("LMDNoteBookPage2");
    auto* friendly = new TListView(page, "WhitelistListView");
    TPopupMenu pageMenu(nullptr, "PopupFriendly");
    TPopupMenu listMenu(nullptr, "PopupMenu1");
    int pagePopups = 0;
    int listPopups = 0;
    pageMenu.OnPopup = [&](QObject*) { ++pagePopups; };
    listMenu.OnPopup = [&](QObject*) { ++listPopups; };
    page->SetPopupMenu(&pageMenu);

    auto rightClick = [](QWidget* target) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &e);
    };
    rightClick(friendly->IconView()->viewport());
    EXPECT_EQ(pagePopups, 1);
    // Closing each menu after its check keeps it from staying open.
    pageMenu.close();

    friendly->SetPopupMenu(&listMenu);
    rightClick(friendly->IconView()->viewport());
    EXPECT_EQ(listPopups, 1);
    EXPECT_EQ(pagePopups, 1);
    listMenu.close();
}

} // namespace
