// The details dialog opened from the two lists, with the echo, the own-address
// lookup and the ARP request replaced so that nothing is sent: what it shows,
// its size and place, its move and close, and the hardware-address text.

#include "Twicku.h"

#include "AppInfo.h"
#include "Application.h"
#include "Arp.h"
#include "Detailsu.h"
#include "HTLabel.h"
#include "ListView.h"
#include "Menus.h"
#include "Notebook.h"
#include "StdCtrls.h"
#include "Winsock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{

// The selected row's address; the echo and ARP fakes record it so tests can check that only it was
// probed.
const QString kAddress = QStringLiteral("192.168.1.20");
const QString kOwnAddress = QStringLiteral("192.168.1.2");
// Copied into the ARP buffer when m_macFound is set; shown as "00:1A:2B:3C:4D:5E".
const std::uint8_t kMac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

// What the open dialog showed.
struct Shown {
    // Set on the first timer tick that finds the dialog, so later ticks record nothing more; it
    // stays false if no dialog ever opens.
    bool Seen = false;
    QString Name;
    QString Title;
    QStringList Values;
    QStringList Links;
    int Page = -1;
    QString Titles;     // Label1
    QString CloseText;  // Label2
    int Width = 0;
    int ValuesWidth = 0;
    QPoint Pos;
    // Becomes null once the dialog object is destroyed, which the tests check after closing it.
    QPointer<TDetailsFrm> Dialog;
};

// A mouse event; `button` is the one pressed, released, or held during a move.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, QPoint global)
{
    // Press and move report the button as held and release reports none; a move's own button field
    // is NoButton. Example: a LeftButton release sends button LeftButton with buttons NoButton.
    const bool held = type != QEvent::MouseButtonRelease;
    QMouseEvent e(type, QPointF(at), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held ? Qt::MouseButtons(button) : Qt::MouseButtons(Qt::NoButton), Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void ClickLabel(QWidget* label)
{
    // A point just inside the label's top-left corner, given in both local and global coordinates.
    const QPoint at(2, 2);
    SendMouse(label, QEvent::MouseButtonPress, at, Qt::LeftButton, label->mapToGlobal(at));
    SendMouse(label, QEvent::MouseButtonRelease, at, Qt::LeftButton, label->mapToGlobal(at));
}

TDetailsFrm* OpenDialog()
{
    // Returns the first visible top-level widget named DetailsFrm, or nullptr while none is open.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("DetailsFrm") && w->isVisible())
            return qobject_cast<TDetailsFrm*>(w);
    return nullptr;
}

class Details : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        ASSERT_TRUE(m_folder.isValid());
        // Points XDG_CONFIG_HOME at the temporary folder; TearDown does not restore it.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        // A program folder of the test's own, without translation files
        // unless a test puts them there.
        SetProgramFolder(m_folder.path());
        // Error texts are collected instead of shown, so tests can count them.
        SetShowExceptionHook([this](const QString&, const QString& text) { m_errors << text; });
        W = std::make_unique<TTarnwick>();
        // The echo fake records each probed address and returns m_roundTrip; nullopt stands for no
        // answer, which the dialog shows as "Unbekannt".
        W->DetailsNetwork.RespondTime = [this](const QString& address) {
            m_echoes << address;
            return m_roundTrip;
        };
        W->DetailsNetwork.OwnAddress = [] { return kOwnAddress; };
        // The ARP fake records destination and source as dotted text. With m_macFound false it
        // returns ARP_ERROR_BAD_NET_NAME without touching the buffer; otherwise it writes the six
        // bytes of kMac, sets the length to 6 and returns 0.
        W->DetailsNetwork.SendARP = [this](std::uint32_t destination, std::uint32_t source, void* mac,
                                           std::uint32_t* length) -> std::uint32_t {
            m_arps << platform::inet_ntoa(destination);
            m_arpSources << platform::inet_ntoa(source);
            if (!m_macFound)
                return platform::ARP_ERROR_BAD_NET_NAME;
            std::memcpy(mac, kMac, sizeof kMac);
            *length = sizeof kMac;
            return 0;
        };
    }

    void TearDown() override
    {
        // W is destroyed while the error hook and program folder are still set; only then are
        // those two reset.
        W.reset();
        SetShowExceptionHook({});
        SetProgramFolder(QString());
    }

    void WriteFile(const char* name, const QByteArray& content) const
    {
        // Writes into the test's program folder, where the translation files are looked up;
        // Truncate replaces any file copied there earlier.
        QFile file(m_folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
    }

    // Runs `open`, takes down what the dialog shows once it is up and closes
    // it with its "Schließen" label.
    Shown OpenAndClose(const std::function<void()>& open)
    {
        // The watch timer runs every 5 ms. open() is expected to stay inside the modal dialog's
        // loop, so the timer fires while the dialog is up. The first tick that finds it records
        // the snapshot and clicks Label2, which closes it and lets open() return. If no dialog
        // opens, open() returns at once and Seen stays false.
        Shown shown;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            TDetailsFrm* dialog = OpenDialog();
            if (!dialog || shown.Seen)
                return;
            shown.Seen = true;
            shown.Dialog = dialog;
            shown.Name = dialog->LMDLabel1->Caption();
            shown.Title = dialog->LMDLabel2->Caption();
            shown.Values = dialog->DetailsLabel->PlainLines();
            for (const auto& line : dialog->DetailsLabel->Lines())
                for (const auto& run : line)
                    if (!run.Link.isEmpty())
                        shown.Links << run.Link;
            shown.Page = dialog->Notebook1->PageIndex();
            shown.Titles = dialog->Label1->Caption();
            shown.CloseText = dialog->Label2->Caption();
            shown.Width = dialog->width();
            shown.Pos = dialog->pos();
            shown.ValuesWidth = dialog->DetailsLabel->width();
            EXPECT_TRUE(dialog->isModal());
            ClickLabel(dialog->Label2);
        });
        watch.start();
        open();
        watch.stop();
        return shown;
    }

    // A null address adds no sub-item, giving a row that has only a name; an empty but non-null
    // string would still add one.
    TListItem* AddRow(TListView* list, const QString& name, const QString& address)
    {
        TListItem* row = list->Items()->Add();
        row->SetCaption(name);
        if (!address.isNull())
            row->AddSubItem(address);
        return row;
    }

    QTemporaryDir m_config;
    QTemporaryDir m_folder;
    std::unique_ptr<TTarnwick> W;
    // Default echo answer of 3 ms and a found hardware address; tests change both before opening.
    std::optional<std::uint32_t> m_roundTrip = 3;
    bool m_macFound = true;
    QStringList m_echoes;
    QStringList m_arps;
    QStringList m_arpSources;
    QStringList m_errors;
};

// One row of the snapshot table: where the row comes from, the network answers, and the texts and
// page expected back.
struct ShowCase {
    bool FromFriendlyList;
    bool OnWhitelist;
    std::optional<std::uint32_t> RoundTrip;
    bool MacFound;
    const char* Title;
    const char* Time;
    const char* Mac;
    const char* Query;
    const char* Friendly;
    int Page;
};

TEST_F(Details, ShowsTheSnapshotOfTheSelectedRow)
{
    // Page 1 and "Ja" appear when the row is on the whitelist or comes from the friendly list;
    // only friendly-list rows get a title suffix, " (online)" with an answer and " (offline)"
    // without. The query is the hardware-address text's first eight characters with colons as
    // dashes, e.g. "00-1A-2B" or "Unbekann".
    const ShowCase cases[] = {
        // list     whitelist rtt           mac    title suffix   time            mac text               query       answer page
        {false, false, 3u,           true,  "",            "3 ms ",        "00:1A:2B:3C:4D:5E ", "00-1A-2B", "Nein", 0},
        {false, true,  0u,           true,  "",            "0 ms ",        "00:1A:2B:3C:4D:5E ", "00-1A-2B", "Ja",   1},
        {false, true,  std::nullopt, false, "",            "Unbekannt",    "Unbekannt ",         "Unbekann", "Ja",   1},
        {false, false, std::nullopt, true,  "",            "Unbekannt",    "00:1A:2B:3C:4D:5E ", "00-1A-2B", "Nein", 0},
        {true,  false, 12u,          true,  " (online)",   "12 ms ",       "00:1A:2B:3C:4D:5E ", "00-1A-2B", "Ja",   1},
        {true,  true,  std::nullopt, false, " (offline)",  "Unbekannt",    "Unbekannt ",         "Unbekann", "Ja",   1},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "friendly list " << c.FromFriendlyList << ", whitelist " << c.OnWhitelist
                                        << ", answer " << c.RoundTrip.has_value() << ", mac " << c.MacFound);
        // Both lists, the whitelist and the recorded probes are reset for each case; m_arpSources
        // is cleared at the end of the case instead.
        W->CompListView->Items()->Clear();
        W->WhitelistListView->Items()->Clear();
        W->Whitelist->Clear();
        if (c.OnWhitelist)
            W->Whitelist->Add(kAddress);
        m_roundTrip = c.RoundTrip;
        m_macFound = c.MacFound;
        m_echoes.clear();
        m_arps.clear();

        TListView* list = c.FromFriendlyList ? W->WhitelistListView : W->CompListView;
        // A second row makes sure that only the selected row is probed.
        AddRow(list, QStringLiteral("other"), QStringLiteral("192.168.1.99"));
        list->SetSelected(AddRow(list, QStringLiteral("PC-KUECHE"), kAddress));
        const Shown shown = OpenAndClose([&] {
            // Opens the dialog through the list's double-click handler.
            FireGuarded(list->OnDblClick, list);
        });

        ASSERT_TRUE(shown.Seen);
        EXPECT_EQ(shown.Name, QStringLiteral("PC-KUECHE"));
        EXPECT_EQ(shown.Title, QStringLiteral("Informationen zu PC-KUECHE") + QLatin1String(c.Title));
        EXPECT_EQ(shown.Values, QStringList({kAddress, QString(), QString::fromUtf8(c.Time), QString(),
                                             QLatin1String(c.Mac), QString(), QLatin1String(c.Friendly)}));
        EXPECT_EQ(shown.Links, QStringList(QStringLiteral("http://standards.ieee.org/cgi-bin/ouisearch?") +
                                           QLatin1String(c.Query)));
        EXPECT_EQ(shown.Page, c.Page);
        // One echo and one ARP request, to the selected row's address only.
        EXPECT_EQ(m_echoes, QStringList(kAddress));
        EXPECT_EQ(m_arps, QStringList(kAddress));
        EXPECT_EQ(m_arpSources, QStringList(kOwnAddress));
        // Cleared here so that the next case's source check starts from nothing.
        m_arpSources.clear();
        // The QPointer shows the closed dialog was destroyed, not just hidden.
        EXPECT_TRUE(shown.Dialog.isNull()) << "the dialog is destroyed once closed";
        EXPECT_TRUE(m_errors.isEmpty());
    }
}

TEST_F(Details, EveryShowingAppliesTheChosenLanguageAndItsEntriesForTheDialogWin)
{
    // Item 1 of the language combo selects the English file copied into the program folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARNWICK_RESOURCES_DIR "/english.xml"), m_folder.filePath(QStringLiteral("english.xml"))));
    W->ComboLanguage->SetItemIndex(1);
    W->ApplyLanguage();  // as at start-up
    // No echo answer and no hardware address, so each value shows the English unknown text.
    m_roundTrip.reset();
    m_macFound = false;
    W->CompListView->SetSelected(AddRow(W->CompListView, QStringLiteral("pc"), kAddress));

    const Shown english = OpenAndClose([&] { W->Details1->trigger(); });
    ASSERT_TRUE(english.Seen);
    EXPECT_EQ(english.Title, QStringLiteral("Information on pc"));
    EXPECT_EQ(english.Values, QStringList({kAddress, QString(), QStringLiteral("Unknown"), QString(),
                                           QStringLiteral("Unknown "), QString(), QStringLiteral("No")}));
    EXPECT_EQ(english.Links, QStringList(QStringLiteral("http://standards.ieee.org/cgi-bin/ouisearch?Unknown")));
    EXPECT_TRUE(english.Titles.startsWith(QStringLiteral("IP address"))) << english.Titles.toStdString();
    EXPECT_EQ(english.CloseText, QStringLiteral("Close"));

    // A file that carries the computed labels replaces them, and the dialog
    // grows with the replaced values.
    WriteFile("english.xml", "<Translation><DetailsFrm>"
                             "<LMDLabel1 Caption=\"from the file\"/>"
                             "<DetailsLabel Caption=\"a&lt;BR&gt;WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\"/>"
                             "</DetailsFrm></Translation>");
    // The file written above replaces the copy, and this second opening reads it again.
    const Shown replaced = OpenAndClose([&] { W->Details1->trigger(); });
    ASSERT_TRUE(replaced.Seen);
    EXPECT_EQ(replaced.Name, QStringLiteral("from the file"));
    // The escaped <BR> in the XML caption splits the values into two lines.
    EXPECT_EQ(replaced.Values, QStringList({QStringLiteral("a"), QString(36, QLatin1Char('W'))}));
    EXPECT_GT(replaced.ValuesWidth, 155);
    // Grows by the values' excess over 155 pixels; e.g. values 200 pixels wide give 350 + 45 =
    // 395.
    EXPECT_EQ(replaced.Width, 350 + replaced.ValuesWidth - 155);
    // One echo for each of the two openings.
    EXPECT_EQ(m_echoes.size(), 2);
}

TEST_F(Details, TheMenuItemsOpenItTooAndEveryOpeningIsNewAndProbesAgain)
{
    W->WhitelistListView->SetSelected(AddRow(W->WhitelistListView, QStringLiteral("f"), QStringLiteral("10.0.0.5")));
    W->CompListView->SetSelected(AddRow(W->CompListView, QStringLiteral("c"), QStringLiteral("10.0.0.6")));
    // Details1 opens the computer list's selection and DetailsFriendly the whitelist's; the third
    // opening repeats the second to show that each opening makes a new dialog and probes again.
    const Shown first = OpenAndClose([&] { W->Details1->trigger(); });
    const Shown second = OpenAndClose([&] { W->DetailsFriendly->trigger(); });
    const Shown third = OpenAndClose([&] { W->DetailsFriendly->trigger(); });
    ASSERT_TRUE(first.Seen && second.Seen && third.Seen);
    EXPECT_EQ(first.Name, QStringLiteral("c"));
    EXPECT_EQ(second.Name, QStringLiteral("f"));
    EXPECT_TRUE(first.Dialog.isNull() && second.Dialog.isNull() && third.Dialog.isNull());
    EXPECT_EQ(m_echoes, QStringList({QStringLiteral("10.0.0.6"), QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.5")}));
    EXPECT_EQ(m_arps, m_echoes);
}

TEST_F(Details, WithoutASelectionOrAnAddressNothingIsMadeOrSent)
{
    AddRow(W->CompListView, QStringLiteral("c"), QStringLiteral("10.0.0.6"));
    AddRow(W->WhitelistListView, QStringLiteral("f"), QStringLiteral("10.0.0.5"));
    // Rows exist but none is selected, so none of the four ways opens a dialog or sends anything.
    const Shown none = OpenAndClose([&] {
        FireGuarded(W->CompListView->OnDblClick, W->CompListView);
        FireGuarded(W->WhitelistListView->OnDblClick, W->WhitelistListView);
        W->Details1->trigger();
        W->DetailsFriendly->trigger();
    });
    EXPECT_FALSE(none.Seen);
    EXPECT_TRUE(m_errors.isEmpty());

    // A friendly line read with a single field has no address: the error
    // box, and still nothing made or sent.
    W->WhitelistListView->SetSelected(AddRow(W->WhitelistListView, QStringLiteral("only a name"), QString()));
    const Shown failed = OpenAndClose([&] { W->DetailsFriendly->trigger(); });
    EXPECT_FALSE(failed.Seen);
    EXPECT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_echoes.isEmpty());
    EXPECT_TRUE(m_arps.isEmpty());
    // No details dialog remains among W's children after the failure.
    EXPECT_EQ(W->findChildren<TDetailsFrm*>().size(), 0);
}

TEST_F(Details, AComputerThatLeavesWhileItIsShownChangesNothingInIt)
{
    // Adds the row through the program's own path, and item index 0 selects it.
    W->AddConnectedComputer(QStringLiteral("laptop"), kAddress);
    W->CompListView->SetItemIndex(0);
    QStringList before, after;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TDetailsFrm* dialog = OpenDialog();
        if (!dialog || !before.isEmpty())
            return;
        // Takes down the values and the title before the computer leaves.
        before = dialog->DetailsLabel->PlainLines() << dialog->LMDLabel2->Caption();
        W->RemoveConnectedComputer(kAddress);  // as the worker's hand-off does
        // Lets any queued reactions to the removal run before the texts are read again.
        QCoreApplication::processEvents();
        after = dialog->DetailsLabel->PlainLines() << dialog->LMDLabel2->Caption();
        ClickLabel(dialog->Label2);
    });
    watch.start();
    W->Details1->trigger();
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(after, before);
    // The row is gone from the list while the open dialog kept its texts.
    EXPECT_EQ(W->CompListView->Items()->Count(), 0);
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(Details, NamesAndAddressesNeverDrawAsMarkup)
{
    const struct {
        const char* Name;
        const char* Address;
    } cases[] = {
        {"<A href=\"http://elsewhere/\">x</A>&nbsp;<BR>y", "10.0.0.7"},
        {"", "10.0.0.8"},
        {"pc", "<BR>10.0.0.9<FONT COLOR=clRed>&amp;\"<A href=x>"},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.Name);
        const QString address = QString::fromUtf8(c.Address);
        SCOPED_TRACE(c.Address);
        W->WhitelistListView->Items()->Clear();
        W->WhitelistListView->SetSelected(AddRow(W->WhitelistListView, name, address));
        const Shown shown = OpenAndClose([&] { W->DetailsFriendly->trigger(); });
        ASSERT_TRUE(shown.Seen);
        EXPECT_EQ(shown.Name, name);
        EXPECT_EQ(shown.Title, QStringLiteral("Informationen zu ") + name + QStringLiteral(" (online)"));
        ASSERT_EQ(shown.Values.size(), 7);
        EXPECT_EQ(shown.Values[0], address);
        // Only the hardware-address link appears; anchors in the name or address do not become
        // links.
        EXPECT_EQ(shown.Links.size(), 1);  // the hardware address's, nothing else
        EXPECT_FALSE(shown.Values.join(QString()).contains(QStringLiteral("elsewhere")));
    }
}

TEST_F(Details, AVeryLongNameEndsWithAnEllipsisInsideItsBox)
{
    const QString name = QString(300, QLatin1Char('M'));
    W->CompListView->SetSelected(AddRow(W->CompListView, name, kAddress));
    QStringList drawn;
    QRect box;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Records only on the first tick that finds the dialog.
        if (TDetailsFrm* dialog = OpenDialog(); dialog && drawn.isEmpty()) {
            drawn = dialog->LMDLabel1->EllipsisLines();
            box = dialog->LMDLabel1->geometry();
            ClickLabel(dialog->Label2);
        }
    });
    watch.start();
    W->Details1->trigger();
    ASSERT_FALSE(drawn.isEmpty());
    // The name's box keeps its fixed place and size however long the name is.
    EXPECT_EQ(box, QRect(152, 64, 193, 65));
    // U+2026 is the horizontal ellipsis character.
    EXPECT_TRUE(drawn.last().endsWith(QChar(0x2026)));
}

TEST_F(Details, GrowsByTheValuesExcessOver155PixelsAndIsCentredAtItsFinalWidth)
{
    W->move(100, 80);
    W->show();
    const struct {
        int ValuesWidth;
        int DialogWidth;
    } cases[] = {{100, 350}, {155, 350}, {156, 351}, {200, 395}, {100000, 800}};  // the desktop: 800 pixels
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ValuesWidth);
        auto dialog = std::make_unique<TDetailsFrm>(W.get());
        // With AutoSize off, the resize sets the values' width exactly.
        dialog->DetailsLabel->SetAutoSize(false);
        dialog->DetailsLabel->resize(c.ValuesWidth, 20);
        dialog->show();
        // Only the width grows; the height stays 381.
        EXPECT_EQ(dialog->size(), QSize(c.DialogWidth, 381));
        // The panel sits one pixel inside each edge of the dialog.
        EXPECT_EQ(dialog->JvPanel1->geometry(), QRect(1, 1, c.DialogWidth - 2, 379));
        EXPECT_EQ(dialog->Label2->geometry(), QRect(152, 344, 48, 14));
        const QRect main = W->frameGeometry();
        // Centred on W's frame with integer division; e.g. a 600-wide frame and a 395-wide dialog
        // put it 102 pixels in from the frame's left edge.
        EXPECT_EQ(dialog->pos(), QPoint(main.x() + (main.width() - c.DialogWidth) / 2,
                                        main.y() + (main.height() - 381) / 2));
    }
}

TEST_F(Details, ATranslationSetsTheDialogsSizeWhichStillGrowsForLongValuesAndIsCentred)
{
    W->move(100, 80);
    W->show();
    W->ComboLanguage->SetItemIndex(1);
    W->CompListView->SetSelected(AddRow(W->CompListView, QStringLiteral("pc"), kAddress));
    // The values "a" and 36 W's, split by the escaped <BR>; only this caption exceeds 155 pixels.
    const QByteArray wide = "a&lt;BR&gt;" + QByteArray(36, 'W');
    struct Row {
        const char* What;
        QByteArray Attributes;  // of the dialog's element
        QByteArray Values;      // DetailsLabel's caption from the file
        QSize Size;             // before the values' excess over 155 pixels
    };
    // Attribute names in mixed case; a client size sets the size, and Left/Top give way to
    // centring.
    const Row rows[] = {
        {"width", "Width=\"500\"", "a", QSize(500, 381)},
        {"width and height, and long values", "width=\"500\" HEIGHT=\"420\"", wide, QSize(500, 420)},
        {"client size", "ClientWidth=\"480\" ClientHeight=\"400\"", "a", QSize(480, 400)},
        {"a place of its own gives way to the centre", "Left=\"0\" Top=\"0\" Caption=\"x\"", "a", QSize(350, 381)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        WriteFile("english.xml", "<Translation><DetailsFrm " + row.Attributes + "><DetailsLabel Caption=\"" +
                                     row.Values + "\"/></DetailsFrm></Translation>");
        const Shown shown = OpenAndClose([&] { W->Details1->trigger(); });
        ASSERT_TRUE(shown.Seen);
        // The growth over the size the row expects; zero unless the values pass 155 pixels.
        const int excess = std::max(0, shown.ValuesWidth - 155);
        // The values exceed 155 pixels exactly in the row with the wide values.
        EXPECT_EQ(row.Values == wide, excess > 0);
        EXPECT_EQ(shown.Width, row.Size.width() + excess);
        const QRect main = W->frameGeometry();
        EXPECT_EQ(shown.Pos, QPoint(main.x() + (main.width() - shown.Width) / 2,
                             main.y() + (main.height() - row.Size.height()) / 2));
    }
}

TEST_F(Details, BackFromMinimisedItKeepsItsPlaceWidthAndTexts)
{
    // Translated and widened when it opens.
    WriteFile("english.xml", "<Translation><DetailsFrm><LMDLabel1 Caption=\"from the file\"/>"
                             "<DetailsLabel Caption=\"a&lt;BR&gt;WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\"/>"
                             "</DetailsFrm></Translation>");
    W->ComboLanguage->SetItemIndex(1);
    W->move(100, 80);
    W->show();
    W->CompListView->SetSelected(AddRow(W->CompListView, QStringLiteral("pc"), kAddress));
    // Back as the window system brings it (a spontaneous show), and as a
    // show of its native window does.
    for (const bool throughTheWindow : {false, true}) {
        SCOPED_TRACE(throughTheWindow ? "the native window shown" : "the window system's restore");
        QSize opened, restored;
        QPoint moved, back;
        QString caption;
        bool done = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            TDetailsFrm* dialog = OpenDialog();
            if (!dialog || done)
                return;
            done = true;
            opened = dialog->size();
            // The user moves it and the text is changed after the opening.
            moved = dialog->pos() + QPoint(40, 30);
            dialog->move(moved);
            // A caption changed after opening must survive, which shows the translation is not
            // applied again on restore.
            dialog->LMDLabel1->SetCaption(QStringLiteral("kept"));
            if (throughTheWindow) {
                dialog->windowHandle()->showMinimized();
                QCoreApplication::processEvents();
                dialog->windowHandle()->showNormal();
            } else {
                dialog->setWindowState(Qt::WindowMinimized);
                QCoreApplication::processEvents();
                dialog->setWindowState(Qt::WindowNoState);
            }
            QCoreApplication::processEvents();
            restored = dialog->size();
            back = dialog->pos();
            caption = dialog->LMDLabel1->Caption();
            ClickLabel(dialog->Label2);
        });
        watch.start();
        W->Details1->trigger();
        ASSERT_TRUE(done);
        // Wider than 350 because the translated values passed 155 pixels.
        EXPECT_GT(opened.width(), 350);
        EXPECT_EQ(restored, opened);
        EXPECT_EQ(back, moved);
        EXPECT_EQ(caption, QStringLiteral("kept")) << "the language is not applied again";
    }
}

TEST_F(Details, TheBackgroundMovesTheDialogOnTheLeftButtonOnly)
{
    // Made directly and shown without the modal loop, so the test can send mouse events itself.
    TDetailsFrm dialog(W.get());
    dialog.show();
    const struct {
        Qt::MouseButton Button;
        QPoint At;  // on the panel
        bool Moves;
    } cases[] = {
        {Qt::LeftButton, QPoint(300, 20), true},
        {Qt::RightButton, QPoint(300, 20), false},
        {Qt::MiddleButton, QPoint(300, 20), false},
        {Qt::LeftButton, QPoint(40, 220), false},  // on Label1: the label's own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Button << " at " << c.At.x() << "," << c.At.y());
        const QPoint before = dialog.pos();
        // Sends the press to the child under the point, such as Label1 at (40, 220); otherwise it
        // goes to the panel.
        QWidget* target = dialog.JvPanel1->childAt(c.At);
        QWidget* receiver = target ? target : dialog.JvPanel1;
        const QPoint local = receiver->mapFrom(dialog.JvPanel1, c.At);
        const QPoint global = dialog.JvPanel1->mapToGlobal(c.At);
        SendMouse(receiver, QEvent::MouseButtonPress, local, c.Button, global);
        SendMouse(dialog.JvPanel1, QEvent::MouseMove, c.At + QPoint(20, 30), c.Button, global + QPoint(20, 30));
        SendMouse(dialog.JvPanel1, QEvent::MouseButtonRelease, c.At + QPoint(20, 30), c.Button, global + QPoint(20, 30));
        // Lets the window system report the new place before pos() is read.
        QCoreApplication::processEvents();  // the window system reports the new place
        EXPECT_EQ(dialog.pos(), c.Moves ? before + QPoint(20, 30) : before);
        // After the release the mouse moves nothing, even with a button down.
        SendMouse(dialog.JvPanel1, QEvent::MouseMove, c.At, c.Button, global + QPoint(50, 50));
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.pos(), c.Moves ? before + QPoint(20, 30) : before);
    }
}

TEST_F(Details, TheFormIsBorderlessWithItsFixedCaptions)
{
    TDetailsFrm dialog(W.get());
    EXPECT_EQ(dialog.objectName(), QStringLiteral("DetailsFrm"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.size(), QSize(350, 381));
    // Label1 holds seven CRLF-separated lines: four titles, each padded with dots, and three empty
    // lines between them.
    const QStringList titles = dialog.Label1->Caption().split(QStringLiteral("\r\n"));
    ASSERT_EQ(titles.size(), 7);
    // The dot counts differ from title to title, so each is checked exactly: 38, 36, 32 and 5.
    EXPECT_EQ(titles[0], QStringLiteral("IP Adresse") + QString(38, QLatin1Char('.')));
    EXPECT_EQ(titles[2], QStringLiteral("Antwortzeit") + QString(36, QLatin1Char('.')));
    EXPECT_EQ(titles[4], QStringLiteral("MAC Adresse") + QString(32, QLatin1Char('.')));
    EXPECT_EQ(titles[6], QStringLiteral("Als befreundet gekennzeichnet") + QString(5, QLatin1Char('.')));
    EXPECT_TRUE(titles[1].isEmpty() && titles[3].isEmpty() && titles[5].isEmpty());
    EXPECT_EQ(dialog.Label2->Caption(), QStringLiteral("Schließen"));
    EXPECT_EQ(dialog.Label2->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(dialog.Label2->font().underline());
    EXPECT_EQ(dialog.Label2->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(dialog.Notebook1->Page(0)->Caption(), QStringLiteral("Vorgabe"));
    EXPECT_EQ(dialog.Notebook1->Page(1)->Caption(), QStringLiteral("FriendlyIcon"));
    // Before any values are set, the details label holds seven empty lines.
    EXPECT_EQ(dialog.DetailsLabel->PlainLines(), QStringList({"", "", "", "", "", "", ""}));
    // The translator reaches the components by name.
    for (const char* name : {"JvPanel1", "Notebook1", "Image1", "Image2", "LMDLabel1", "LMDLabel2", "DetailsLabel",
                             "Label1", "Label2"})
        EXPECT_NE(FindComponent(&dialog, QLatin1String(name)), nullptr) << name;
    // The lower-case name still finds DetailsLabel, and its <BR> splits the caption into two
    // lines.
    EXPECT_TRUE(SetPropertyByName(FindComponent(&dialog, QStringLiteral("detailslabel")), QStringLiteral("Caption"),
                                  QStringLiteral("a<BR>b")));
    EXPECT_EQ(dialog.DetailsLabel->PlainLines(), QStringList({"a", "b"}));
    EXPECT_FALSE(dialog.Image1->Picture().isNull());
    EXPECT_FALSE(dialog.Image2->Picture().isNull());
}

struct MacCase {
    std::uint32_t Result;
    std::vector<std::uint8_t> Bytes;
    std::uint32_t Length;
    const char* Text;
};

TEST_F(Details, HardwareAddressText)
{
    // With result 0, each byte becomes two upper-case hex digits joined by colons, as long as the
    // length says; a zero length or a non-zero result gives the unknown text.
    const MacCase cases[] = {
        {0, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 6, "00:1A:2B:3C:4D:5E"},
        {0, {0xde, 0xad, 0xbe, 0xef, 0x0a, 0x0b}, 6, "DE:AD:BE:EF:0A:0B"},
        {0, {0x0a}, 1, "0A"},
        {0, {0x02, 0x74, 0x77, 0x00}, 4, "02:74:77:00"},
        {0, {}, 0, "Unbekannt"},
        {67, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 6, "Unbekannt"},
        {31, {}, 0, "Unbekannt"},
    };
    for (const MacCase& c : cases) {
        SCOPED_TRACE(c.Text);
        std::vector<std::uint8_t> given;
        std::uint32_t lengthGiven = 0;
        std::uint32_t destination = 0, source = 0;
        // Captures the buffer and length as they are given before writing the case's answer into
        // them.
        W->DetailsNetwork.SendARP = [&](std::uint32_t d, std::uint32_t s, void* mac, std::uint32_t* length) {
            destination = d;
            source = s;
            // Reads eight bytes, since the buffer is expected to be eight bytes of 0xFF, while the
            // length passed in is 6.
            given.assign(static_cast<std::uint8_t*>(mac), static_cast<std::uint8_t*>(mac) + 8);
            lengthGiven = *length;
            if (!c.Bytes.empty())
                std::memcpy(mac, c.Bytes.data(), c.Bytes.size());
            *length = c.Length;
            return c.Result;
        };
        EXPECT_EQ(W->GetMacAddress(kAddress), QLatin1String(c.Text));
        EXPECT_EQ(destination, platform::inet_addr(kAddress));
        EXPECT_EQ(source, platform::inet_addr(kOwnAddress));
        EXPECT_EQ(given, std::vector<std::uint8_t>(8, 0xFF));
        EXPECT_EQ(lengthGiven, 6u);
    }

    // The caption of the moment, and a failed own-address lookup.
    W->RTTUnknown->SetCaption(QStringLiteral("Unknown"));
    W->DetailsNetwork.OwnAddress = [] { return QString(); };
    std::uint32_t source = 0;
    W->DetailsNetwork.SendARP = [&](std::uint32_t, std::uint32_t s, void*, std::uint32_t*) {
        source = s;
        return platform::ARP_ERROR_BAD_NET_NAME;
    };
    EXPECT_EQ(W->GetMacAddress(kAddress), QStringLiteral("Unknown"));
    // An empty own address reaches SendARP as the source 0xFFFFFFFF.
    EXPECT_EQ(source, 0xFFFFFFFFu);
}

} // namespace
