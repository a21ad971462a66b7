// TTarnwick: marking computers known or friendly and removing them from the
// friendly list, the two list menus, and the friendly page.
//
// Whether an address is friendly is always asked of Whitelist (it follows
// the settings store); the friendly list WhitelistListView holds the display
// names (it follows "whitelist.dat"). Marking appends to both and removing
// deletes from both, but the two are loaded from different stores and may
// disagree, so no step here relies on them being parallel.

#include "Twicku.h"

#include "Dialogs.h"
#include "ListView.h"
#include "Menus.h"
#include "Notebook.h"
#include "StdCtrls.h"
#include "ExtCtrls.h"

namespace {

constexpr int kKnownImage = 0;
constexpr int kFriendlyImage = 2;

} // namespace

void TTarnwick::PopupMenu1Popup(QObject*)
{
    const bool selected = CompListView->Selected() != nullptr;
    Details1->SetEnabled(selected);
    ZurWhitelisthinzufgen1->SetEnabled(selected);
    Alsbekanntkennzeichnen1->SetEnabled(selected);
}

void TTarnwick::PopupFriendlyPopup(QObject*)
{
    ComputervonListeEntfernen1->SetEnabled(WhitelistListView->Selected() != nullptr);
}

void TTarnwick::Alsbekanntkennzeichnen1Click(QObject*)
{
    TListItem* row = CompListView->Selected();
    // A friendly computer cannot be marked known; it stays friendly quietly.
    if (row && Whitelist->IndexOf(row->SubItem(0)) < 0)
        row->SetImageIndex(kKnownImage);
}

void TTarnwick::ZurWhitelisthinzufgen1Click(QObject*)
{
    TListItem* row = CompListView->Selected();
    if (!row)
        return;
    const QString address = row->SubItem(0);
    if (Whitelist->IndexOf(address) >= 0) {
        ShowScreenCentredMessageBox(QStringLiteral("Information"), MsgAlreadyFriendly->Caption(),
                                    QMessageBox::Information);
        return;
    }
    Whitelist->Add(address);
    row->SetImageIndex(kFriendlyImage);
    // The display name is the caption as it stands now, an edit included.
    TListItem* friendly = WhitelistListView->Items()->Add();
    friendly->SetCaption(row->Caption());
    friendly->SetImageIndex(kFriendlyImage);
    friendly->AddSubItem(address);
}

void TTarnwick::AlleComputeralsbekanntkennzeichnen1Click(QObject*)
{
    TListItems* rows = CompListView->Items();
    for (int i = 0; i < rows->Count(); ++i) {
        TListItem* row = rows->Item(i);
        if (Whitelist->IndexOf(row->SubItem(0)) < 0)
            row->SetImageIndex(kKnownImage);
    }
}

void TTarnwick::ComputervonListeEntfernen1Click(QObject*)
{
    TListItem* row = WhitelistListView->Selected();
    if (!row)
        return;
    // A row read from a line without an address goes alone: Whitelist has
    // no line that belongs to it.
    if (row->SubItemCount() > 0)
        Whitelist->Delete(Whitelist->IndexOf(row->SubItem(0)));  // -1: nothing
    WhitelistListView->Items()->Delete(row->Index());
    // The connected row keeps its friendly image until the computer leaves.
}

void TTarnwick::AllevonListeentfernen1Click(QObject*)
{
    WhitelistListView->Items()->Clear();
    Whitelist->Clear();
}

void TTarnwick::LMDExplorerBarStorage1Sections0Items1Click(QObject*)
{
    ShowPage(1);
    // Once a friendly address exists the hint panel goes for the rest of
    // the run, and the rows (those read from "whitelist.dat" carry no image
    // yet) show as friendly icons. The test is on Whitelist, not the list.
    if (Whitelist->Count() == 0)
        return;
    Panel1->SetVisible(false);
    WhitelistListView->SetViewStyle(TListView::vsIcon);
    TListItems* rows = WhitelistListView->Items();
    for (int i = 0; i < rows->Count(); ++i)
        rows->Item(i)->SetImageIndex(kFriendlyImage);
}
