// Marking computers known or friendly and removing them from the friendly
// list: the two menus' enabling, and each handler over a selected row or
// none, an address on the whitelist or not, and the whitelist and the
// friendly list agreeing or not.

#include "Twicku.h"

#include "Dialogs.h"
#include "ExtCtrls.h"
#include "ListView.h"
#include "Menus.h"
#include "StdCtrls.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// kA is the computer the cases select, mark and remove; kB is a second connected computer that no
// case marks friendly.
const QString kA = QStringLiteral("10.0.0.1");
const QString kB = QStringLiteral("10.0.0.2");

// A friendly-list row reduced to what the tests compare, its caption and subitems; the defaulted
// == lets a whole list of rows be checked in one EXPECT_EQ.
struct Friendly {
    QString Caption;
    QStringList SubItems;
    bool operator==(const Friendly&) const = default;
};

// gtest finds this overload by argument-dependent lookup and prints a Friendly in failure messages
// as "[caption | sub|items]".
void PrintTo(const Friendly& f, std::ostream* os)
{
    *os << '[' << f.Caption.toStdString() << " | " << f.SubItems.join(QLatin1Char('|')).toStdString() << ']';
}

class MarkingTest : public ::testing::Test {
protected:
    // SetUp is also called again inside the table loops below: each call builds a new window, and
    // the unique_ptr releases the previous one, while m_config stays the same folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        // XDG_CONFIG_HOME points into the empty temporary folder, so whatever the window looks up
        // there starts from nothing.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        // Message boxes are recorded rather than shown, as "caption | text" with their icon, so a
        // test can assert that exactly one box appeared and what it said.
        SetMessageBoxHook([this](const QString& caption, const QString& text, QMessageBox::Icon icon) {
            Boxes << caption + QStringLiteral(" | ") + text;
            Icons << icon;
        });
        // The window is built after the hook is set, so any box raised while it is built is
        // captured as well.
        W = std::make_unique<TTarnwick>();
    }
    // The hook is cleared so that no later test writes into the lists of a fixture that has gone.
    void TearDown() override { SetMessageBoxHook({}); }

    // Adds a row to the connected list with its caption, an image index and the address as its
    // first subitem; the cases use image 0 for known, 1 for unknown and 2 for friendly.
    TListItem* AddConnected(const QString& caption, const QString& address, int image)
    {
        TListItem* row = W->CompListView->Items()->Add();
        row->SetCaption(caption);
        row->SetImageIndex(image);
        row->AddSubItem(address);
        return row;
    }
    // A friendly-list row, always given image 2.
    TListItem* AddFriendly(const QString& caption, const QStringList& subItems)
    {
        TListItem* row = W->WhitelistListView->Items()->Add();
        row->SetCaption(caption);
        row->SetSubItems(subItems);
        row->SetImageIndex(2);
        return row;
    }
    // The friendly list in display order, in the form the cases' expected rows are written.
    QList<Friendly> FriendlyRows() const
    {
        QList<Friendly> rows;
        TListItems* items = W->WhitelistListView->Items();
        for (int i = 0; i < items->Count(); ++i)
            rows.append({items->Item(i)->Caption(), items->Item(i)->SubItems()});
        return rows;
    }

    QTemporaryDir m_config;
    std::unique_ptr<TTarnwick> W;
    QStringList Boxes;
    QList<QMessageBox::Icon> Icons;
};

// Each menu's items as its open handler leaves them, with a row selected or
// not; the handlers run as the menu's opening fires them.
TEST_F(MarkingTest, MenusEnableWhatNeedsASelectedRow)
{
    TListItem* connected = AddConnected(QStringLiteral("PC"), kA, 1);
    TListItem* friendly = AddFriendly(QStringLiteral("PC"), {kA});
    // The sequence true, false, true checks that the handlers switch items off and on again,
    // rather than leaving them as an earlier pass set them.
    for (bool selected : {true, false, true}) {
        SCOPED_TRACE(selected);
        W->CompListView->SetSelected(selected ? connected : nullptr);
        W->WhitelistListView->SetSelected(selected ? friendly : nullptr);
        // Emitting aboutToShow runs each menu's open handler, as opening the menu would; both
        // menus are opened on every pass.
        Q_EMIT W->PopupMenu1->aboutToShow();
        Q_EMIT W->PopupFriendly->aboutToShow();
        EXPECT_EQ(W->Details1->Enabled(), selected);
        EXPECT_EQ(W->ZurWhitelisthinzufgen1->Enabled(), selected);
        EXPECT_EQ(W->Alsbekanntkennzeichnen1->Enabled(), selected);
        // The commands for the whole list and the friendly details stay enabled even with nothing
        // selected.
        EXPECT_TRUE(W->AlleComputeralsbekanntkennzeichnen1->Enabled());
        EXPECT_EQ(W->ComputervonListeEntfernen1->Enabled(), selected);
        EXPECT_TRUE(W->DetailsFriendly->Enabled());
        EXPECT_TRUE(W->AllevonListeentfernen1->Enabled());
    }
}

// The connected list's three commands, run through their menu items. Row A
// (the one selected, when one is) and row B, which is never friendly.
TEST_F(MarkingTest, MarkKnownFriendlyAndAllKnown)
{
    enum Action { Known, MarkFriendly, AllKnown };
    struct Case {
        const char* Name;
        Action Do;
        bool Selected;
        // OnWhitelist and FriendlyRow are set apart, so the cases can make the two lists disagree.
        bool OnWhitelist;  // A is a line of Whitelist
        bool FriendlyRow;  // the friendly list holds a row for A ("Alt")
        int ImageBefore;
        int ImageAfter;   // of A
        int ImageAfterB;  // B starts unknown (1)
        QStringList Whitelist;
        QList<Friendly> Rows;
        bool Box;
    };
    // alt is a row already listed for A under another caption; marked is the row a successful
    // marking adds, carrying A's caption as edited.
    const Friendly alt{QStringLiteral("Alt"), {kA}};
    const Friendly marked{QStringLiteral("PC-A edited"), {kA}};
    // Marking friendly shows the box whenever kA is already a line of Whitelist, with or without a
    // friendly row, and then changes neither list nor image; a row without a line gets a second
    // row. Marking known leaves image 2 alone while A is listed, but sets 0 once it was removed.
    const Case cases[] = {
        {"friendly: both lists grow", MarkFriendly, true, false, false, 1, 2, 1, {kA}, {marked}, false},
        {"friendly from known", MarkFriendly, true, false, false, 0, 2, 1, {kA}, {marked}, false},
        {"friendly: a row without a line gets a second row", MarkFriendly, true, false, true, 2, 2, 1, {kA},
         {alt, marked}, false},
        {"friendly again: the box, nothing changes", MarkFriendly, true, true, true, 2, 2, 1, {kA}, {alt}, true},
        {"a line without a row: the box, shown unknown", MarkFriendly, true, true, false, 1, 1, 1, {kA}, {}, true},
        {"a line without a row: the box, shown known", MarkFriendly, true, true, false, 0, 0, 1, {kA}, {}, true},
        {"friendly without a selection", MarkFriendly, false, false, false, 1, 1, 1, {}, {}, false},
        {"known", Known, true, false, false, 1, 0, 1, {}, {}, false},
        {"known: a friendly computer stays friendly", Known, true, true, true, 2, 2, 1, {kA}, {alt}, false},
        {"known after its removal from the lists", Known, true, false, false, 2, 0, 1, {}, {}, false},
        {"known without a selection", Known, false, false, false, 1, 1, 1, {}, {}, false},
        {"all known", AllKnown, false, false, false, 1, 0, 0, {}, {}, false},
        {"all known: friendly rows keep their image", AllKnown, true, true, false, 2, 2, 0, {kA}, {}, false},
        {"all known: a friendly-looking row no longer listed", AllKnown, false, false, true, 2, 0, 0, {}, {alt},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        Boxes.clear();
        TListItem* a = AddConnected(QStringLiteral("PC-A"), kA, c.ImageBefore);
        TListItem* b = AddConnected(QStringLiteral("PC-B"), kB, 1);
        // The caption is edited after the row was added, and the expected row reads "PC-A edited",
        // so the caption is taken at the time of the click.
        a->SetCaption(QStringLiteral("PC-A edited"));  // as the user edits it in place
        if (c.Selected)
            W->CompListView->SetSelected(a);
        if (c.OnWhitelist)
            W->Whitelist->Add(kA);
        if (c.FriendlyRow)
            AddFriendly(QStringLiteral("Alt"), {kA});

        // Picks the menu item for the case's action; Click runs its handler as a choice from the
        // menu would.
        TMenuItem* item = c.Do == Known          ? W->Alsbekanntkennzeichnen1
                          : c.Do == MarkFriendly ? W->ZurWhitelisthinzufgen1
                                                 : W->AlleComputeralsbekanntkennzeichnen1;
        item->Click();

        EXPECT_EQ(a->ImageIndex(), c.ImageAfter);
        EXPECT_EQ(b->ImageIndex(), c.ImageAfterB);
        EXPECT_EQ(W->Whitelist->Items(), c.Whitelist);
        EXPECT_EQ(FriendlyRows(), c.Rows);
        // When a row was added, the last row is the new one, and it must carry the friendly image
        // 2.
        if (c.Do == MarkFriendly && !c.Box && c.Selected) {
            EXPECT_EQ(W->WhitelistListView->Items()->Item(FriendlyRows().size() - 1)->ImageIndex(), 2);
        }
        if (c.Box) {
            // Exactly one box, with the Information icon and the already-friendly message as its
            // text.
            ASSERT_EQ(Boxes.size(), 1);
            EXPECT_EQ(Boxes[0], QStringLiteral("Information | ") + W->MsgAlreadyFriendly->Caption());
            EXPECT_EQ(Icons.last(), QMessageBox::Information);
        } else {
            EXPECT_TRUE(Boxes.isEmpty());
        }
    }
    // The message text is fixed in German, so a changed caption fails here rather than only in the
    // box check.
    EXPECT_EQ(W->MsgAlreadyFriendly->Caption(),
              QStringLiteral("Der Computer wurde bereits der Liste der befreundeten Computer hinzugefügt."));
}

// Removing one friendly computer or all of them, through the menu items.
TEST_F(MarkingTest, RemoveOneOrAll)
{
    struct Case {
        const char* Name;
        bool All;
        // Index into the three rows built below; -1 leaves the friendly list without a selection.
        int Selected;  // friendly row, -1 none
        QStringList WhitelistBefore;
        QStringList WhitelistAfter;
        QList<int> RowsLeft;  // of the three rows below
    };
    // With Whitelist {A, B, B} and row B selected, only the first B line goes, leaving {A, B}. Row
    // "Solo" has no address, so Whitelist stays as it was, and "all" empties both lists, including
    // lines that have no row.
    const Case cases[] = {
        {"one: its first line goes", false, 1, {kA, kB, kB}, {kA, kB}, {0, 2}},
        {"one whose address Whitelist lacks", false, 1, {kA}, {kA}, {0, 2}},
        {"one without an address", false, 2, {kA, kB}, {kA, kB}, {0, 1}},
        {"none selected", false, -1, {kA, kB}, {kA, kB}, {0, 1, 2}},
        {"all", true, -1, {kA, kB, QStringLiteral("10.0.0.3")}, {}, {}},
    };
    const QList<Friendly> rows = {{QStringLiteral("A"), {kA}}, {QStringLiteral("B"), {kB}}, {QStringLiteral("Solo"), {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        // A connected row for B with the friendly image, to check that a removal does not reset
        // it.
        TListItem* connected = AddConnected(QStringLiteral("B"), kB, 2);
        for (const Friendly& f : rows)
            AddFriendly(f.Caption, f.SubItems);
        W->Whitelist->SetItems(c.WhitelistBefore);
        W->WhitelistListView->SetItemIndex(c.Selected);
        // The friendly page is opened before the click, so the check below shows that the removal
        // leaves Panel1 hidden.
        W->LMDExplorerBarStorage1Sections0Items1Click(nullptr);  // the friendly page hides Panel1

        (c.All ? W->AllevonListeentfernen1 : W->ComputervonListeEntfernen1)->Click();

        QList<Friendly> left;
        for (int i : c.RowsLeft)
            left << rows[i];
        EXPECT_EQ(FriendlyRows(), left);
        EXPECT_EQ(W->Whitelist->Items(), c.WhitelistAfter);
        EXPECT_EQ(connected->ImageIndex(), 2);  // friendly until it leaves
        EXPECT_FALSE(W->Panel1->GetVisible());
        EXPECT_TRUE(Boxes.isEmpty());
    }
    // Removing all from empty lists does nothing.
    W->AllevonListeentfernen1->Click();
    // The second click on lists that are already empty must also leave them empty.
    W->AllevonListeentfernen1->Click();
    EXPECT_TRUE(FriendlyRows().isEmpty());
    EXPECT_EQ(W->Whitelist->Count(), 0);
}

// After a friendly computer was removed it can be marked known, and marked
// friendly again under its current caption.
TEST_F(MarkingTest, RemovedComputerCanBeMarkedAgain)
{
    TListItem* a = AddConnected(QStringLiteral("PC-A"), kA, 1);
    W->CompListView->SetSelected(a);
    // Marks A friendly, then selects that one friendly row and removes it; A keeps image 2 until
    // it is marked known.
    W->ZurWhitelisthinzufgen1->Click();
    W->WhitelistListView->SetItemIndex(0);
    W->ComputervonListeEntfernen1->Click();
    EXPECT_EQ(a->ImageIndex(), 2);
    W->Alsbekanntkennzeichnen1->Click();
    EXPECT_EQ(a->ImageIndex(), 0);
    // Renamed before marking again: the new row must carry the current caption, and Whitelist must
    // hold kA only once, with no line left over from the first marking.
    a->SetCaption(QStringLiteral("Renamed"));
    W->ZurWhitelisthinzufgen1->Click();
    EXPECT_EQ(a->ImageIndex(), 2);
    EXPECT_EQ(W->Whitelist->Items(), QStringList{kA});
    EXPECT_EQ(FriendlyRows(), (QList<Friendly>{{QStringLiteral("Renamed"), {kA}}}));
    EXPECT_TRUE(Boxes.isEmpty());
}

} // namespace
