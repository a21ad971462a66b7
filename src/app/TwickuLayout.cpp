// The main window's description: every component with its name, kind,
// bounds, defaults and German caption, built in one place. Bounds are left,
// top, width, height in pixels, relative to the parent's client area.

#include "Twicku.h"

#include "AppInfo.h"
#include "FormStorage.h"
#include "Translator.h"
#include "TwickuPictures.h"

#include "ExplorerBar.h"
#include "ExtCtrls.h"
#include "Fonts.h"
#include "ListView.h"
#include "Menus.h"
#include "Notebook.h"
#include "RichEdit.h"
#include "SpinEdit.h"
#include "StdCtrls.h"
#include "TrayIcon.h"

#include "Icmpping.h"
#include "Ulglogfile.h"

#include <QDesktopServices>
#include <QFont>
#include <QListView>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace
{

// Where the about page's link leads.

// Metric-compatible stand-ins: "Arial" resolves to Liberation Sans. The
// window's own "MS Sans Serif" 8 pt has no free twin; Arial at the same pixel
// height keeps the designed bounds.
const QString kArial = QStringLiteral("Arial");

// Sets the bounds in the parent's client coordinates and hands back the same pointer. Creation,
// placement and assignment to a field then fit in one expression.
template <class T>
T* Place(T* control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
    return control;
}

// Sets both the WindowText and Text roles, which covers labels as well as controls that draw with
// the text role; every other role keeps the control's palette.
void SetTextColor(QWidget* control, const QColor& color)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    control->setPalette(palette);
}

// A label sized to its caption, as an auto-size label is.
TLabel* AutoSizeLabel(QWidget* parent, const QString& name, int left, int top, const QString& caption)
{
    // The caption must be set before adjustSize, or the label would be sized to empty text. Only
    // the position is given; width and height follow the caption and the font current at this
    // moment, so a later font change needs another adjustSize, as the about link gets.
    auto* label = new TLabel(parent, name);
    label->SetCaption(caption);
    label->move(left, top);
    label->adjustSize();
    return label;
}

TShadowLabel* ShadowLabel(QWidget* parent, const QString& name, const QString& caption, const QFont& font,
                          const QColor& color, int depth)
{
    // Callers pass depth 1 for the page headers and 2 for the about title; the framed prefix
    // labels on the advanced page make their TShadowLabel directly with depth 0.
    auto* label = new TShadowLabel(parent, name);
    label->SetCaption(caption);
    label->setFont(font);
    SetTextColor(label, color);
    label->SetShadowDepth(depth);
    return label;
}

} // namespace

void TTarnwick::CreateComponents()
{
    // ---------------------------------------------------------------- window
    setObjectName(QStringLiteral("Tarnwick"));
    setWindowTitle(QStringLiteral("Tarnwick"));
    // The 11-pixel Arial set here is the base font for every child that sets none of its own.
    setFont(PixelFont(kArial, 11));
    setWindowIcon(TwickuPictures::ApplicationIcon());
    // The client size comes from TarnwickClientWidth and TarnwickClientHeight; the start position
    // is fixed.
    resize(TarnwickClientWidth, TarnwickClientHeight);
    move(259, 193);

    // ---------------------------------------------------------------- image lists
    ImageList1 = new TImageList(this, QStringLiteral("ImageList1"), 32, 32);
    // Images go in the order TwickuPictures returns them, so their indices are the ones
    // AddConnectedComputer uses: 2 friendly, 1 unknown.
    for (const QPixmap& image : TwickuPictures::ListImages())  // 0 known, 1 unknown, 2 friendly
        ImageList1->Add(QIcon(image));
    // The 16-pixel images are indexed by the Image column of the items table below, 0 through 6.
    ImageListExBar = new TImageList(this, QStringLiteral("ImageListExBar"), 16, 16);
    for (const QPixmap& image : TwickuPictures::ExplorerBarImages())
        ImageListExBar->Add(QIcon(image));

    // ---------------------------------------------------------------- explorer bar
    // Line i of ExpBarStrings is the caption of one section or item; line 8
    // belongs to the item the bar keeps hidden.
    ExpBarStrings = new TStrHolder(this, QStringLiteral("ExpBarStrings"));
    ExpBarStrings->SetItems({QStringLiteral("Übersicht"), QStringLiteral("Verbundene Computer"),
                             QStringLiteral("Befreundete Computer"), QStringLiteral("Optionen"),
                             QStringLiteral("Einstellungen"), QStringLiteral("Erweiterte Einstellungen"),
                             QStringLiteral("Info"), QStringLiteral("Verlauf"), QString(),
                             QStringLiteral("Über Tarnwick")});

    // The bar fills the left 201 pixels of the window; the header and body start at x 201 and 210.
    LMDExplorerBar1 = Place(new TExplorerBar(this, QStringLiteral("LMDExplorerBar1")), 0, 0, 201, 358);
    LMDExplorerBar1->SetImages(ImageListExBar);
    LMDExplorerBar1->SetSectionHeaderStyle(PixelFont(QStringLiteral("Tahoma"), 11, true), QColor(82, 82, 198));
    {
        // A pointer to a member function lets one static table bind handlers of this window;
        // nullptr marks an item that has no handler.
        struct ItemRow {
            int Section;
            const char* SectionName;
            const char* Caption;
            int Image;
            void (TTarnwick::*Click)(QObject*);
        };
        // section  name        caption                       image  handler
        static const ItemRow items[] = {
            {0, "Section1", "Verbundene Computer",      0, &TTarnwick::LMDExplorerBarStorage1Sections0Items0Click},
            {0, "Section1", "Befreundete Computer",     1, &TTarnwick::LMDExplorerBarStorage1Sections0Items1Click},
            {1, "Section2", "Einstellungen",            2, &TTarnwick::LMDExplorerBarStorage1Sections1Items0Click},
            {1, "Section2", "Erweiterte Einstellungen", 3, &TTarnwick::LMDExplorerBarStorage1Sections1Items1Click},
            {2, "Section3", "Verlauf",                  4, &TTarnwick::LMDExplorerBarStorage1Sections2Items0Click},
            {2, "Section3", "",                         5, nullptr},  // hidden
            {2, "Section3", "Über Tarnwick",            6, &TTarnwick::LMDExplorerBarStorage1Sections2Items2Click},
        };
        static const char* const sectionCaptions[] = {"Übersicht", "Optionen", "Info"};
        // Sections are created on demand. The while loop adds one when a row names a section past
        // the current count, using that row's name and sectionCaptions entry. Rows must therefore
        // list sections in ascending order without gaps, or a skipped section would get a later
        // row's name and caption.
        for (const ItemRow& row : items) {
            while (LMDExplorerBar1->SectionCount() <= row.Section)
                LMDExplorerBar1->AddSection(QString::fromLatin1(row.SectionName),
                                            QString::fromUtf8(sectionCaptions[row.Section]));
            TExplorerBarItem* item = LMDExplorerBar1->Section(row.Section)->AddItem(QString::fromUtf8(row.Caption), row.Image);
            // Each lambda captures its own copy of the handler pointer. A row without one gets no
            // click handler and is hidden instead.
            if (row.Click)
                item->OnClick = [this, click = row.Click](QObject* sender) { (this->*click)(sender); };
            else
                item->SetVisible(false);
        }
    }

    // ---------------------------------------------------------------- header, bevel, body
    Notebook1 = Place(new TNotebook(this, QStringLiteral("Notebook1")), 201, 0, 504, 63);
    // The header strip is 504 by 63 pixels, right of the explorer bar, anchored to the right edge
    // only, so it widens but never grows taller.
    AddAnchor(Notebook1, /*right*/ true, /*bottom*/ false);
    // A two-pixel bevel just under the header separates it from the body.
    Bevel1 = Place(new TBevel(this, QStringLiteral("Bevel1")), 200, 64, 513, 2);
    LMDNoteBook1 = Place(new TNotebook(this, QStringLiteral("LMDNoteBook1")), 210, 77, 471, 268);
    // The body notebook is anchored right and bottom, so it grows with the window in both
    // directions.
    AddAnchor(LMDNoteBook1, true, true);

    {
        // Titles are 15-pixel bold in blue; subtitles are 11-pixel bold in black.
        const QFont titleFont = PixelFont(kArial, 15, true);
        const QFont subtitleFont = PixelFont(kArial, 11, true);
        const QColor titleColor(0, 111, 164);
        struct HeaderRow {
            const char* Page;
            const char* TitleName;
            const char* Title;
            const char* SubtitleName;
            const char* Subtitle;
            TShadowLabel* TTarnwick::*TitleField;
            TShadowLabel* TTarnwick::*SubtitleField;
        };
        // Six rows, one header page each, in the order of the first six body pages: connected,
        // friendly, settings, advanced, history, about. Header page i thus belongs to body page i.
        static const HeaderRow headers[] = {
            {"VerbundeneComputer", "LMDLabel1", "Verbundene Computer", "LMDLabel2",
             "Hier sehen Sie alle Computer, die mit Ihrem Netzwerk verbunden sind.",
             &TTarnwick::LMDLabel1, &TTarnwick::LMDLabel2},
            {"Befreundete", "LMDLabel3", "Befreundete Computer", "LMDLabel4",
             "Bei befreundeten Computern werden Sie nicht benachrichtigt, wenn diese sich in Ihrem "
             "Netzwerk an- oder abmelden.",
             &TTarnwick::LMDLabel3, &TTarnwick::LMDLabel4},
            {"Einstellungen", "LMDLabel7", "Einstellungen", "LMDLabel8",
             "Nehmen Sie hier EInstellungen vor, die das Programmverhalten betreffen.",
             &TTarnwick::LMDLabel7, &TTarnwick::LMDLabel8},
            {"ErwEinstellungen", "LMDLabel9", "Erweiterte Einstellungen", "LMDLabel10",
             "Die folgenden Einstellungen sollen nur von erfahrenden Benutzern geändert werden. Nachdem "
             "eine Option geändert wurde, muss das Programm neu gestartet werden.",
             &TTarnwick::LMDLabel9, &TTarnwick::LMDLabel10},
            {"Verlauf", "LMDLabel15", "Verlauf", "LMDLabel16",
             "Hier sehen Sie die letzten Ereignisse, die Tarnwick festgestellt hat.",
             &TTarnwick::LMDLabel15, &TTarnwick::LMDLabel16},
            {"Info", "LMDLabel13", "Über Tarnwick", "LMDLabel14",
             "Hier sehen Sie generelle Informationen über das Programm.",
             &TTarnwick::LMDLabel13, &TTarnwick::LMDLabel14},
        };
        // Each row adds a page to Notebook1, records it in HeaderPages in the same order, and
        // stores both labels in the window through the member pointers.
        for (const HeaderRow& row : headers) {
            TNotebookPage* page = Notebook1->AddPage(QString(), QString::fromLatin1(row.Page));
            HeaderPages.push_back(page);
            this->*row.TitleField = Place(ShadowLabel(page, QString::fromLatin1(row.TitleName),
                                                      QString::fromUtf8(row.Title), titleFont, titleColor, 1),
                                          16, 8, 480, 20);
            this->*row.SubtitleField = Place(ShadowLabel(page, QString::fromLatin1(row.SubtitleName),
                                                         QString::fromUtf8(row.Subtitle), subtitleFont,
                                                         Qt::black, 1),
                                             24, 30, 478, 30);
            (this->*row.SubtitleField)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            (this->*row.SubtitleField)->SetWordWrap(true);  // the long ones take two lines
        }
    }

    // Seven body pages, indices 0 to 6: connected, friendly, settings, advanced settings, history,
    // about, and the page holding the message labels.
    LMDNoteBookPage1 = LMDNoteBook1->AddPage(QStringLiteral("LMDNoteBookPage1"));
    LMDNoteBookPage2 = LMDNoteBook1->AddPage(QStringLiteral("LMDNoteBookPage2"));
    LMDNoteBookPage3 = LMDNoteBook1->AddPage(QStringLiteral("LMDNoteBookPage3"));
    LMDNoteBookPage4 = LMDNoteBook1->AddPage(QStringLiteral("LMDNoteBookPage4"));
    LMDNoteBookPage5 = LMDNoteBook1->AddPage(QStringLiteral("LMDNoteBookPage5"));
    LMDNoteBookPage6 = LMDNoteBook1->AddPage(QStringLiteral("LMDNoteBookPage6"));
    LMDNoteBookPage7 = LMDNoteBook1->AddPage(QStringLiteral("LMDNoteBookPage7"));

    // Its 1 to 254 range matches the range of the IPStart and IPEnd spin edits below.
    ProgressBar1 = Place(new TProgressBar(this, QStringLiteral("ProgressBar1")), 8, 330, 185, 17);
    AddAnchor(ProgressBar1, false, false, /*keepTop*/ false);
    ProgressBar1->SetMin(1);
    ProgressBar1->SetMax(254);
    ProgressBar1->SetPosition(1);
    ProgressBar1->SetStep(1);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->SetHint(QStringLiteral("Scanne Netzwerk nach neuen Computern"));
    // Created after the bar, yet raised explicitly so it stays on top of it.
    ProgressBar1->raise();  // lies over the foot of the explorer bar

    // ---------------------------------------------------------------- menus
    PopupMenu1 = new TPopupMenu(this, QStringLiteral("PopupMenu1"));
    // Details is the default item, and a double-click on the list calls the same Details1Click
    // handler.
    Details1 = PopupMenu1->Add(QStringLiteral("Details1"), QStringLiteral("Details"));
    Details1->SetDefault(true);
    N1 = PopupMenu1->Add(QStringLiteral("N1"), QStringLiteral("-"));
    Alsbekanntkennzeichnen1 = PopupMenu1->Add(QStringLiteral("Alsbekanntkennzeichnen1"), QStringLiteral("Als bekannt kennzeichnen"));
    ZurWhitelisthinzufgen1 = PopupMenu1->Add(QStringLiteral("ZurWhitelisthinzufgen1"), QStringLiteral("Als befreundeten kennzeichnen"));
    N2 = PopupMenu1->Add(QStringLiteral("N2"), QStringLiteral("-"));
    AlleComputeralsbekanntkennzeichnen1 = PopupMenu1->Add(QStringLiteral("AlleComputeralsbekanntkennzeichnen1"), QStringLiteral("Alle als bekannt kennzeichnen"));
    Details1->OnClick = [this](QObject* s) { Details1Click(s); };
    PopupMenu1->OnPopup = [this](QObject* s) { PopupMenu1Popup(s); };
    Alsbekanntkennzeichnen1->OnClick = [this](QObject* s) { Alsbekanntkennzeichnen1Click(s); };
    ZurWhitelisthinzufgen1->OnClick = [this](QObject* s) { ZurWhitelisthinzufgen1Click(s); };
    AlleComputeralsbekanntkennzeichnen1->OnClick = [this](QObject* s) { AlleComputeralsbekanntkennzeichnen1Click(s); };

    // This menu is attached to the friendly page itself rather than to its list view.
    PopupFriendly = new TPopupMenu(this, QStringLiteral("PopupFriendly"));
    DetailsFriendly = PopupFriendly->Add(QStringLiteral("DetailsFriendly"), QStringLiteral("Details"));
    DetailsFriendly->SetDefault(true);
    N3 = PopupFriendly->Add(QStringLiteral("N3"), QStringLiteral("-"));
    ComputervonListeEntfernen1 = PopupFriendly->Add(QStringLiteral("ComputervonListeEntfernen1"), QStringLiteral("Computer von der Liste Entfernen"));
    AllevonListeentfernen1 = PopupFriendly->Add(QStringLiteral("AllevonListeentfernen1"), QStringLiteral("Alle von der Liste entfernen"));
    DetailsFriendly->OnClick = [this](QObject* s) { DetailsFriendlyClick(s); };
    PopupFriendly->OnPopup = [this](QObject* s) { PopupFriendlyPopup(s); };
    ComputervonListeEntfernen1->OnClick = [this](QObject* s) { ComputervonListeEntfernen1Click(s); };
    AllevonListeentfernen1->OnClick = [this](QObject* s) { AllevonListeentfernen1Click(s); };

    // The history menu is not attached with SetPopupMenu; it opens through the custom context-menu
    // request wired to RtfHistory below.
    RtfHistoryPopup = new TPopupMenu(this, QStringLiteral("RtfHistoryPopup"));
    Allesmarkieren1 = RtfHistoryPopup->Add(QStringLiteral("Allesmarkieren1"), QStringLiteral("Alles markieren"));
    Kopieren1 = RtfHistoryPopup->Add(QStringLiteral("Kopieren1"), QStringLiteral("Kopieren"));
    N4 = RtfHistoryPopup->Add(QStringLiteral("N4"), QStringLiteral("-"));
    Verlauflschen1 = RtfHistoryPopup->Add(QStringLiteral("Verlauflschen1"), QStringLiteral("Verlauf löschen"));
    Allesmarkieren1->OnClick = [this](QObject* s) { Allesmarkieren1Click(s); };
    Kopieren1->OnClick = [this](QObject* s) { Kopieren1Click(s); };
    Verlauflschen1->OnClick = [this](QObject* s) { Verlauflschen1Click(s); };

    TrayPopup = new TPopupMenu(this, QStringLiteral("TrayPopup"));
    Tarnwickanzeigen1 = TrayPopup->Add(QStringLiteral("Tarnwickanzeigen1"), QStringLiteral("Tarnwick anzeigen"));
    Tarnwickanzeigen1->SetDefault(true);
    Beenden1 = TrayPopup->Add(QStringLiteral("Beenden1"), QStringLiteral("Beenden"));
    Tarnwickanzeigen1->OnClick = [this](QObject* s) { Tarnwickanzeigen1Click(s); };
    Beenden1->OnClick = [this](QObject* s) { Beenden1Click(s); };

    // ---------------------------------------------------------------- page 0: connected computers
    auto noBorder = [](TListView* list) {
        list->ReportView()->setFrameStyle(QFrame::NoFrame);
        list->IconView()->setFrameStyle(QFrame::NoFrame);
    };
    // A zero-margin vertical layout makes the control fill the page and follow its size. Controls
    // placed on the same page with Place stay outside the layout and must be kept above it, as
    // Panel1 is.
    auto fillPage = [](TNotebookPage* page, QWidget* control) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(control);
    };
    CompListView = new TListView(LMDNoteBookPage1, QStringLiteral("CompListView"));
    CompListView->SetViewStyle(TListView::vsReport);  // icon view once ListViewIconTimer fires
    CompListView->SetShowColumnHeaders(false);
    CompListView->SetLargeImages(ImageList1);
    CompListView->SetReadOnly(false);
    CompListView->SetPopupMenu(PopupMenu1);
    // Double-clicking a computer opens the same details as the menu's Details item.
    CompListView->OnDblClick = [this](QObject* s) { Details1Click(s); };
    noBorder(CompListView);
    fillPage(LMDNoteBookPage1, CompListView);

    // ---------------------------------------------------------------- page 1: friendly computers
    LMDNoteBookPage2->SetPopupMenu(PopupFriendly);
    WhitelistListView = new TListView(LMDNoteBookPage2, QStringLiteral("WhitelistListView"));
    WhitelistListView->AddColumn(QString(), -1);
    WhitelistListView->SetShowColumnHeaders(false);
    WhitelistListView->SetViewStyle(TListView::vsReport);
    WhitelistListView->SetLargeImages(ImageList1);
    WhitelistListView->SetReadOnly(false);
    WhitelistListView->OnDblClick = [this](QObject* s) { DetailsFriendlyClick(s); };
    noBorder(WhitelistListView);
    fillPage(LMDNoteBookPage2, WhitelistListView);
    Panel1 = Place(new TPanel(LMDNoteBookPage2, QStringLiteral("Panel1")), 32, 32, 353, 41);
    Panel1->SetCaption(QStringLiteral("Es wurden keine Computer als befreundet markiert"));
    // Panel1 sits at fixed bounds over the list that fills the page; raising it keeps it visible
    // above that list.
    Panel1->raise();

    // ---------------------------------------------------------------- page 2: settings
    {
        // The font is set on the boxes after their children exist; children with no font of their
        // own inherit it.
        const QFont boxFont = PixelFont(kArial, 11);
        GroupBox1 = Place(new TGroupBox(LMDNoteBookPage3, QStringLiteral("GroupBox1")), 16, 4, 441, 81);
        GroupBox1->SetCaption(QStringLiteral(" Programmstart "));
        CkbWinStart = Place(new TCheckBox(GroupBox1, QStringLiteral("CkbWinStart")), 32, 32, 321, 17);
        CkbWinStart->SetCaption(QStringLiteral("Tarnwick starten, wenn ich mich anmelde"));

        GroupBox5 = Place(new TGroupBox(LMDNoteBookPage3, QStringLiteral("GroupBox5")), 16, 95, 441, 81);
        GroupBox5->SetCaption(QStringLiteral(" Benachrichtigungen "));
        CkbNotInform = Place(new TCheckBox(GroupBox5, QStringLiteral("CkbNotInform")), 32, 33, 371, 27);
        CkbNotInform->SetWordWrap(true);
        CkbNotInform->SetCaption(QStringLiteral("Bei befreundeten Computern nicht benachachrichtigen, wenn diese sich an- oder abmelden"));

        GroupBox2 = Place(new TGroupBox(LMDNoteBookPage3, QStringLiteral("GroupBox2")), 16, 186, 441, 81);
        GroupBox2->SetCaption(QStringLiteral(" Programmsprache "));
        ComboLanguage = Place(new TComboBox(GroupBox2, QStringLiteral("ComboLanguage")), 32, 35, 377, 22);
        // Entry 0 is German and entry 1 English, the same indices ApplyLanguage turns into
        // german.xml and english.xml.
        ComboLanguage->SetItems({QStringLiteral("Tarnwick soll in Deutsch betrieben werden"),
                                 QStringLiteral("Tarnwick soll in Englisch betrieben werden")});
        // Starts on German; a stored ComboLanguage.ItemIndex can replace it once the form storage
        // restores its values.
        ComboLanguage->SetItemIndex(0);
        ComboLanguage->OnChange = [this](QObject* s) { ComboLanguageChange(s); };
        JvTranslator1 = new TJvTranslator(this, QStringLiteral("JvTranslator1"));

        for (QWidget* box : {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(GroupBox5),
                             static_cast<QWidget*>(GroupBox2)})
            box->setFont(boxFont);
    }

    // ---------------------------------------------------------------- page 3: advanced settings
    {
        const QFont boxFont = PixelFont(kArial, 11);
        // Each prefix label is 71 by 22 pixels at y 72: sunken frame, no shadow, text vertically
        // centred.
        auto prefixLabel = [](QWidget* parent, const QString& name, int left) {
            auto* label = Place(new TShadowLabel(parent, name), left, 72, 71, 22);
            label->SetShadowDepth(0);
            label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // No caption: empty until the worker has found the segment it sweeps.
            return label;
        };
        auto spinEdit = [](QWidget* parent, const QString& name, QRect bounds, int min, int max, int value) {
            auto* edit = Place(new TSpinEdit(parent, name), bounds.x(), bounds.y(), bounds.width(), bounds.height());
            edit->SetMinValue(min);
            edit->SetMaxValue(max);
            edit->SetValue(value);
            return edit;
        };

        GroupBox3 = Place(new TGroupBox(LMDNoteBookPage4, QStringLiteral("GroupBox3")), 16, 8, 441, 121);
        GroupBox3->SetCaption(QStringLiteral(" IP Bereich "));
        Label1 = Place(new TLabel(GroupBox3, QStringLiteral("Label1")), 24, 32, 389, 28);
        Label1->SetWordWrap(true);
        Label1->SetCaption(QStringLiteral("Sie können den IP-Adress-Bereich einschränken, in dem nach neuen Computern gesucht werden soll"));
        LMDLabel5 = prefixLabel(GroupBox3, QStringLiteral("LMDLabel5"), 49);
        // Both ends accept 1 to 254, and their defaults, 1 and 254, span that whole range.
        IPStart = spinEdit(GroupBox3, QStringLiteral("IPStart"), {121, 72, 47, 23}, 1, 254, 1);
        Label2 = AutoSizeLabel(GroupBox3, QStringLiteral("Label2"), 196, 76, QStringLiteral("bis"));
        LMDLabel6 = prefixLabel(GroupBox3, QStringLiteral("LMDLabel6"), 249);
        IPEnd = spinEdit(GroupBox3, QStringLiteral("IPEnd"), {321, 72, 47, 23}, 1, 254, 254);

        GroupBox4 = Place(new TGroupBox(LMDNoteBookPage4, QStringLiteral("GroupBox4")), 16, 136, 441, 121);
        GroupBox4->SetCaption(QStringLiteral(" Ping Antwortzeit "));
        Label3 = Place(new TLabel(GroupBox4, QStringLiteral("Label3")), 24, 29, 374, 28);
        Label3->SetWordWrap(true);
        Label3->SetCaption(QStringLiteral("Legen Sie fest, wie hoch die maximale Ping-Zeit sein soll, in der ein Computer antworten soll."));
        // The timeout accepts 50 to 10000 with 250 to start; Label4 beside it names the unit.
        CSPingTimeout = spinEdit(GroupBox4, QStringLiteral("CSPingTimeout"), {49, 72, 112, 23}, 50, 10000, 250);
        Label4 = AutoSizeLabel(GroupBox4, QStringLiteral("Label4"), 196, 76, QStringLiteral("Millisekunden"));

        GroupBox3->setFont(boxFont);
        GroupBox4->setFont(boxFont);
    }

    // ---------------------------------------------------------------- page 4: history
    RtfHistory = new TJvRichEdit(LMDNoteBookPage5);
    RtfHistory->setObjectName(QStringLiteral("RtfHistory"));
    // Read-only, so only the history code writes here; Tab moves the focus instead of inserting a
    // tab character.
    RtfHistory->setReadOnly(true);
    RtfHistory->setTabChangesFocus(true);
    RtfHistory->setFrameStyle(QFrame::NoFrame);
    RtfHistory->setFont(WithProportionalFallbacks(QFont(kArial, 8, QFont::Bold)));  // 8 pt on screen and in the file
    RtfHistory->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RtfHistory, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { RtfHistoryPopup->Popup(RtfHistory->viewport()->mapToGlobal(pos)); });
    fillPage(LMDNoteBookPage5, RtfHistory);

    // A menu item's shortcut (items have none unless a translation gives
    // them one) works while the control whose menu it is, or a control on
    // it, has the focus. The tray's menu belongs to no control.
    for (const auto& [menu, control] : {std::pair<TPopupMenu*, QWidget*>{PopupMenu1, CompListView},
                                        std::pair<TPopupMenu*, QWidget*>{PopupFriendly, LMDNoteBookPage2},
                                        std::pair<TPopupMenu*, QWidget*>{RtfHistoryPopup, RtfHistory}}) {
        // Each item becomes an action of its control with a widget-with-children context, which
        // limits its shortcut to that control and the controls on it.
        for (int i = 0; i < menu->Count(); ++i) {
            menu->Item(i)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            control->addAction(menu->Item(i));
        }
    }

    // ---------------------------------------------------------------- page 5: about
    LMDLabel11 = ShadowLabel(LMDNoteBookPage6, QStringLiteral("LMDLabel11"), QStringLiteral("Tarnwick"),
                             PixelFont(kArial, 27, true), QColor(0, 111, 164), 2);
    // Moved first, then sized to the caption in the font ShadowLabel has already set.
    LMDLabel11->move(62, 29);
    LMDLabel11->adjustSize();
    // The 96-pixel picture sits in the about page's top right.
    Image1 = Place(new TImage(LMDNoteBookPage6, QStringLiteral("Image1")), 328, 8, 96, 96);
    Image1->SetPicture(TwickuPictures::AboutPicture());
    LMDLabel12 = ShadowLabel(LMDNoteBookPage6, QStringLiteral("LMDLabel12"),
                             QStringLiteral("Behalten Sie Ihr Netzwerk unter Kontrolle"), PixelFont(kArial, 11, true),
                             QColor(0, 63, 94), 1);
    LMDLabel12->move(46, 65);
    LMDLabel12->adjustSize();
    LMDSimpleLabel1 = AutoSizeLabel(LMDNoteBookPage6, QStringLiteral("LMDSimpleLabel1"), 178, 241,
                                    QStringLiteral("Tarnwick.html"));
    // This font replaces the one AutoSizeLabel sized the label with, so the label is sized again.
    LMDSimpleLabel1->setFont(PixelFont(kArial, 11, false, true));
    LMDSimpleLabel1->adjustSize();
    SetTextColor(LMDSimpleLabel1, Qt::blue);
    LMDSimpleLabel1->setCursor(Qt::PointingHandCursor);
    AddAnchor(LMDSimpleLabel1, false, false, /*keepTop*/ false, LMDNoteBook1->size());  // bottom left
    // The program's own documentation, installed beside it, in the user's
    // viewer; the result is not used.
    LMDSimpleLabel1->OnClick = [](QObject*) { QDesktopServices::openUrl(ManualUrl()); };

    // ---------------------------------------------------------------- page 6: message labels
    {
        struct MessageRow {
            TLabel* TTarnwick::*Field;
            const char* Name;
            const char* Caption;
        };
        // These labels hold the program's translatable texts. Other code reads their captions: the
        // details dialog uses RTTUnknown, LabelYes, LabelNo and LabelInfo, the balloons and
        // history use the Baloon and His labels, and captions containing %s are passed to
        // FillCaption with a computer's name.
        static const MessageRow messages[] = {
            {&TTarnwick::BaloonHintCaption, "BaloonHintCaption", "Tarnwick hat einen neuen Computer gefunden"},
            {&TTarnwick::BaloonHint, "BaloonHint", "Es wurde der neue Computer %s in Ihrem Netzwerk gefunden"},
            {&TTarnwick::BaloonRemoveHintCaption, "BaloonRemoveHintCaption", "Ein Computer hat sich abgemeldet"},
            {&TTarnwick::RTTUnknown, "RTTUnknown", "Unbekannt"},
            {&TTarnwick::LabelNo, "LabelNo", "Nein"},
            {&TTarnwick::LabelYes, "LabelYes", "Ja"},
            {&TTarnwick::LabelInfo, "LabelInfo", "Informationen zu"},
            {&TTarnwick::MsgAlreadyFriendly, "MsgAlreadyFriendly",
             "Der Computer wurde bereits der Liste der befreundeten Computer hinzugefügt."},
            {&TTarnwick::HisStartup, "HisStartup", "Das Programm wurde gestartet."},
            {&TTarnwick::HisShutdown, "HisShutdown", "Das Programm wurde beendet."},
            {&TTarnwick::HisNewUnknown, "HisNewUnknown", "Der unbekannte Computer %s wurde in Ihrem Netzwerk gefunden"},
            {&TTarnwick::HisNewFriendly, "HisNewFriendly",
             "Der als befreundet markierte Computer %s wurde in Ihrem Netzwerk gefunden."},
            {&TTarnwick::BaloonRemoveHint, "BaloonRemoveHint", "Der Computer %s hat sich von Ihrem Netzwerk abgemeldet"},
            {&TTarnwick::LogErrMsg, "LogErrMsg",
             "Die Tarnwick Logdatei konnte nicht geschrieben werden. Prüfen Sie, ob genug Rechte und Speicherplatz "
             "vorhanden sind:"},
            {&TTarnwick::MsgFileUnsaved, "MsgFileUnsaved",
             "Die Datei %s konnte nicht gespeichert werden und bleibt, wie sie war:"},
            {&TTarnwick::MsgNoWritePermission, "MsgNoWritePermission",
             "Sie haben keine Berechtigung, sie zu schreiben."},
            {&TTarnwick::MsgForeignLink, "MsgForeignLink",
             "Ihr Name führt über einen symbolischen Verweis, der einem anderen Benutzer (uid %s) gehört, weder Ihnen "
             "noch root; ihm wird nicht gefolgt."},
            {&TTarnwick::MsgFileUnread, "MsgFileUnread",
             "Die Datei %s konnte nicht gelesen werden und bleibt beim Beenden unverändert:"},
            {&TTarnwick::MsgIsFolder, "MsgIsFolder", "Es handelt sich um einen Ordner, nicht um eine gewöhnliche Datei."},
            {&TTarnwick::MsgIsPipe, "MsgIsPipe",
             "Es handelt sich um eine benannte Pipe (FIFO), nicht um eine gewöhnliche Datei."},
            {&TTarnwick::MsgIsSocket, "MsgIsSocket", "Es handelt sich um einen Socket, nicht um eine gewöhnliche Datei."},
            {&TTarnwick::MsgIsCharDevice, "MsgIsCharDevice",
             "Es handelt sich um ein zeichenorientiertes Gerät, nicht um eine gewöhnliche Datei."},
            {&TTarnwick::MsgIsBlockDevice, "MsgIsBlockDevice",
             "Es handelt sich um ein blockorientiertes Gerät, nicht um eine gewöhnliche Datei."},
            {&TTarnwick::MsgIsSpecialFile, "MsgIsSpecialFile", "Es handelt sich nicht um eine gewöhnliche Datei."},
            {&TTarnwick::MsgFileTooLarge, "MsgFileTooLarge",
             "Sie ist größer als %s Bytes, mehr als jede Liste befreundeter Computer enthält."},
            {&TTarnwick::MsgNoReadPermission, "MsgNoReadPermission", "Sie haben keine Berechtigung, sie zu lesen."},
            {&TTarnwick::MsgReadInPart, "MsgReadInPart",
             "Sie geht nach dem Ende ihres RTF-Dokuments weiter, und dieser Teil ginge verloren."},
            {&TTarnwick::MsgListTooLong, "MsgListTooLong",
             "Ihre Liste umfasst mehr als %s Zeichen, mehr als jede Liste befreundeter Computer enthält."},
        };
        // Twenty-eight labels stacked 16 pixels apart, starting at y 8, so the last one sits at y
        // 440.
        int top = 8;
        for (const MessageRow& row : messages) {
            this->*row.Field = AutoSizeLabel(LMDNoteBookPage7, QString::fromLatin1(row.Name), 8, top,
                                             QString::fromUtf8(row.Caption));
            top += 16;
        }
    }
    // The hidden box holds the friendly addresses searched with IndexOf by the details and history
    // code; it is stored under "Whitelist.Items".
    Whitelist = new TListBox(LMDNoteBookPage7, QStringLiteral("Whitelist"));
    Whitelist->SetVisible(false);

    // ---------------------------------------------------------------- tray icon
    CoolTrayIcon1 = new TTrayIcon(this, QStringLiteral("CoolTrayIcon1"));
    // The tray shows the same icon as the window, and a double-click on it runs the same handler
    // as the menu's show item.
    CoolTrayIcon1->setIcon(windowIcon());
    CoolTrayIcon1->SetHint(QStringLiteral("Tarnwick"));
    CoolTrayIcon1->SetPopupMenu(TrayPopup);
    CoolTrayIcon1->OnDblClick = [this](QObject* s) { Tarnwickanzeigen1Click(s); };
    CoolTrayIcon1->SetIconVisible(true);

    // ---------------------------------------------------------------- timers, events, probe, log
    ListViewIconTimer = new TTimer(this, QStringLiteral("ListViewIconTimer"));
    // Both timers start disabled with a one-second interval; ListViewIconTimer is the one that
    // switches CompListView to icon view.
    ListViewIconTimer->SetEnabled(false);
    ListViewIconTimer->SetInterval(1000);
    ListViewIconTimer->OnTimer = [this](QObject* s) { ListViewIconTimerTimer(s); };
    StartupMinTimer = new TTimer(this, QStringLiteral("StartupMinTimer"));
    StartupMinTimer->SetEnabled(false);
    StartupMinTimer->SetInterval(1000);
    StartupMinTimer->OnTimer = [this](QObject* s) { StartupMinTimerTimer(s); };

    // Minimizing the application runs ApplicationEvents1Minimize; the form storage's
    // MinimizeApplication below calls the same handler with the window as sender.
    ApplicationEvents1 = new TApplicationEvents(this, QStringLiteral("ApplicationEvents1"));
    ApplicationEvents1->OnMinimize = [this](QObject* s) { ApplicationEvents1Minimize(s); };

    CheckRespondTime = new Ticmp(this);
    CheckRespondTime->setObjectName(QStringLiteral("CheckRespondTime"));
    // ShowDetails calls Set_HostName with the chosen computer before every ping, so the broadcast
    // address set here is only where the probe starts out.
    CheckRespondTime->TimeOut = 1000;
    CheckRespondTime->Set_HostName(QStringLiteral("255.255.255.255"));
    CheckRespondTime->HostIP = QStringLiteral("255.255.255.255");
    CheckRespondTime->AlwaysResolve = false;

    LogFile = new TUlmgardLogFile(this);
    LogFile->setObjectName(QStringLiteral("LogFile"));
    LogFile->SetLogFileName(QStringLiteral("Tarnwick.log"));
    LogFile->SetOptions({logTimestamp, logSource, logCategory});
    // 1048576 is 1024 × 1024; with the archive mode set to none, no archive copy of the log is
    // kept.
    LogFile->SetMaxSize(1048576);
    LogFile->SetArchiveMode(bkNone);
    LogFile->SetTimestampFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss "));
    // With auto-open off, the log file is not opened when the logger is created.
    LogFile->SetAutoOpen(false);

    // Window placement and the seven stored settings, under the user's
    // "Tarnwick\Settings\" key.
    JvAppRegistryStorage1 = new TJvAppRegistryStorage(this, QStringLiteral("JvAppRegistryStorage1"));
    JvFormStorage1 = new TJvFormStorage(this, QStringLiteral("JvFormStorage1"));
    // Each entry names one component and one property; once restored, these values replace the
    // defaults set above, such as the language index 0 or the range 1 to 254.
    JvFormStorage1->SetAppStorage(JvAppRegistryStorage1);
    JvFormStorage1->SetAppStoragePath(QStringLiteral("Tarnwick\\Settings\\"));
    JvFormStorage1->SetStoredProps({QStringLiteral("Whitelist.Items"), QStringLiteral("ComboLanguage.ItemIndex"),
                                    QStringLiteral("CkbWinStart.Checked"), QStringLiteral("IPStart.Value"),
                                    QStringLiteral("IPEnd.Value"), QStringLiteral("CkbNotInform.Checked"),
                                    QStringLiteral("CSPingTimeout.Value")});
    // The window's show and close-query handlers are reached through the form storage, not
    // connected directly here.
    JvFormStorage1->OnFormShow = [this] { FormShow(); };
    JvFormStorage1->OnFormCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    JvFormStorage1->MinimizeApplication = [this] { ApplicationEvents1Minimize(this); };
    // CkbWinStart gets its click handler here, after the storage is set up, not where the check
    // box was made.
    CkbWinStart->OnClick = [this](QObject* s) { CkbWinStartClick(s); };

    // Body shows the about page, header the connected computers, until the
    // window is first shown or activated.
    LMDNoteBook1->SetPageIndex(5);
    // Index 5 on the body is LMDNoteBookPage6, the about page, while index 0 on the header is the
    // connected computers page, so the two notebooks do not match yet.
    Notebook1->SetPageIndex(0);
}
