// The main window: its components by name, page switches, hiding to the tray
// and showing again, the two timers, arrivals and departures, and the history
// entries.

#include "AppInfo.h"
#include "Twicku.h"

#include "AppInfo.h"
#include "Components.h"
#include "ExplorerBar.h"
#include "ExtCtrls.h"
#include "Graphics.h"
#include "ListView.h"
#include "Menus.h"
#include "Notebook.h"
#include "RichEdit.h"
#include "SpinEdit.h"
#include "StdCtrls.h"
#include "TrayIcon.h"
#include "UrlRecorder.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

// Readable rectangles in failure messages.
void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

namespace
{

// Runs the event loop until `done` holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 2000)
{
    // The loop runs events in slices of up to 10 ms until done holds or the time is up. The last
    // check is what gets returned, so a caller sees the state at the deadline. With a predicate
    // that is never true it serves as a plain wait.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Counts the events of one type that reach an object.
class EventCounter : public QObject {
public:
    // The filter is installed on construction. The counter has to outlive the calls whose events
    // it counts.
    EventCounter(QObject* target, QEvent::Type type)
        : m_type(type)
    {
        target->installEventFilter(this);
    }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Only events the program sends itself are counted, such as the show from show(); events
        // from the window system are left out. Returning false lets every event go on to its
        // target.
        if (e->type() == m_type && !e->spontaneous())
            ++Count;
        return false;
    }

private:
    QEvent::Type m_type;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every window stores its placement when it goes; each test starts
        // from an empty store of its own.
        ASSERT_TRUE(m_config.isValid());
        // The environment is set before the window is built, so the window reads its stored
        // placement from an empty folder.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        // The history a close stores goes to a program folder of its own.
        m_oldFolder = ProgramFolder();
        ASSERT_TRUE(QDir().mkpath(m_config.filePath(QStringLiteral("program"))));
        SetProgramFolder(m_config.filePath(QStringLiteral("program")));
        // Every test gets a window of its own, built after the config and program folders have
        // been redirected.
        W = std::make_unique<TTarnwick>();
    }
    void TearDown() override
    {
        // The window goes first, because its close stores the history while the program folder
        // still points into the test's folder.
        W.reset();
        SetProgramFolder(m_oldFolder);
    }

    QTemporaryDir m_config;
    QString m_oldFolder;

    // The history's lines as the view holds them.
    QStringList HistoryLines() const
    {
        return W->RtfHistory->Lines();
    }

    // The format runs of one history line: text, bold, colour.
    struct Run {
        QString Text;
        bool Bold;
        TColor Color;
    };
    // A run that leaves Bold unset takes the view font's weight, and one that leaves Color unset
    // counts as clBlack. Runs from the file and runs from new entries can then be compared in the
    // same way.
    std::vector<Run> RunsOf(int line) const
    {
        std::vector<Run> runs;
        const bool baseBold = W->RtfHistory->font().bold();
        for (const Rtf::Run& run : W->RtfHistory->LineRuns(line).Runs)
            runs.push_back({run.Text, run.Bold.value_or(baseBold), run.Color.value_or(clBlack)});
        return runs;
    }

    // For an empty history this gives -1.
    int LastLine() const { return W->RtfHistory->LinesCount() - 1; }

    TListItem* RowOf(const QString& address) const
    {
        TListItems* rows = W->CompListView->Items();
        for (int i = 0; i < rows->Count(); ++i)
            if (rows->Item(i)->SubItemCount() > 0 && rows->Item(i)->SubItem(0) == address)
                return rows->Item(i);
        return nullptr;
    }

    // Both stores are filled: the whitelist by address, and the friendly list by a row with the
    // display name as caption and the address as sub-item.
    void MakeFriendly(const QString& address, const QString& displayName)
    {
        W->Whitelist->Add(address);
        TListItem* row = W->WhitelistListView->Items()->Add();
        row->SetCaption(displayName);
        row->AddSubItem(address);
    }

    std::unique_ptr<TTarnwick> W;
};

// The tray's own behaviour, on a platform that reports a notification area.
class TrayWindowTest : public WindowTest {
protected:
    // The tray is reported available before the window exists. WindowTest::SetUp then points the
    // program folder into m_config, which is where the close test looks for history.dat.
    void SetUp() override
    {
        TTrayIcon::SetTrayAvailableForTesting(true);
        // A close writes the history into the program folder: one of the
        // test's own.
        ASSERT_TRUE(m_programFolder.isValid());
        SetProgramFolder(m_programFolder.path());
        WindowTest::SetUp();
    }
    void TearDown() override
    {
        W.reset();
        SetProgramFolder(QString());
        // nullopt hands the answer about tray availability back to the platform.
        TTrayIcon::SetTrayAvailableForTesting(std::nullopt);
    }
    QTemporaryDir m_programFolder;
};

// This matches an entry's prefix, such as "2024.03.07 09:05:02: ", the stamp followed by a colon
// and a space.
const QString kStamp = QStringLiteral(R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}: )");

// ---------------------------------------------------------------- components

TEST_F(WindowTest, ComponentsAreFoundByNameWithTheirDefaults)
{
    struct Row {
        const char* Component;
        const char* Property;
        QVariant Expected;
    };
    // FindComponent ignores letter case, as "ipstart" shows. A page index of 5 on the body is the
    // about page until the first activation, while the header starts at page 0.
    const Row rows[] = {
        {"Tarnwick", "windowTitle", QStringLiteral("Tarnwick")},
        {"ipstart", "Value", 1},  // letter case ignored
        {"IPStart", "MinValue", 1},
        {"IPStart", "MaxValue", 254},
        {"IPEnd", "Value", 254},
        {"CSPingTimeout", "Value", 250},
        {"CSPingTimeout", "MinValue", 50},
        {"CSPingTimeout", "MaxValue", 10000},
        {"CkbNotInform", "Checked", false},
        {"CkbWinStart", "Checked", false},
        {"CkbWinStart", "Caption", QStringLiteral("Tarnwick starten, wenn ich mich anmelde")},
        {"ComboLanguage", "ItemIndex", 0},
        {"ComboLanguage", "Items", QStringList{QStringLiteral("Tarnwick soll in Deutsch betrieben werden"),
                                               QStringLiteral("Tarnwick soll in Englisch betrieben werden")}},
        {"GroupBox4", "Caption", QStringLiteral(" Ping Antwortzeit ")},
        {"ProgressBar1", "Min", 1},
        {"ProgressBar1", "Max", 254},
        {"ProgressBar1", "Position", 1},
        {"ProgressBar1", "Step", 1},
        {"ProgressBar1", "Hint", QStringLiteral("Scanne Netzwerk nach neuen Computern")},
        {"LMDLabel5", "Caption", QString()},  // the range labels: empty until a segment is found
        {"LMDLabel6", "Caption", QString()},
        {"Panel1", "Caption", QStringLiteral("Es wurden keine Computer als befreundet markiert")},
        {"Panel1", "Visible", true},
        {"Whitelist", "Count", 0},
        {"Notebook1", "PageIndex", 0},     // header: connected computers
        {"LMDNoteBook1", "PageIndex", 5},  // body: about, until the first activation
        {"LMDLabel1", "Caption", QStringLiteral("Verbundene Computer")},
        {"LMDLabel16", "Caption", QStringLiteral("Hier sehen Sie die letzten Ereignisse, die Tarnwick festgestellt hat.")},
        {"LMDLabel11", "Caption", QStringLiteral("Tarnwick")},
        {"BaloonHint", "Caption", QStringLiteral("Es wurde der neue Computer %s in Ihrem Netzwerk gefunden")},
        {"HisNewFriendly", "Caption",
         QStringLiteral("Der als befreundet markierte Computer %s wurde in Ihrem Netzwerk gefunden.")},
        {"LogErrMsg", "Caption",
         QStringLiteral("Die Tarnwick Logdatei konnte nicht geschrieben werden. Prüfen Sie, ob genug Rechte und "
                        "Speicherplatz vorhanden sind:")},
        {"Verlauflschen1", "Caption", QStringLiteral("Verlauf löschen")},
        {"Details1", "Default", true},
        {"Tarnwickanzeigen1", "Default", true},
        {"CoolTrayIcon1", "Hint", QStringLiteral("Tarnwick")},
        {"CoolTrayIcon1", "IconVisible", true},
        {"ListViewIconTimer", "Enabled", false},
        {"ListViewIconTimer", "Interval", 1000},
        {"StartupMinTimer", "Enabled", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.Component) + "." + row.Property);
        QObject* c = FindComponent(W.get(), QString::fromLatin1(row.Component));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(GetPropertyByName(c, QString::fromLatin1(row.Property)), row.Expected);
    }
    EXPECT_EQ(W->CompListView->ViewStyle(), TListView::vsReport);
    EXPECT_EQ(W->CompListView->ColumnCount(), 0);
    EXPECT_EQ(W->WhitelistListView->ViewStyle(), TListView::vsReport);
    EXPECT_EQ(W->WhitelistListView->ColumnCount(), 1);
    EXPECT_TRUE(W->RtfHistory->isReadOnly());
    // There are three list images: known, unknown and friendly. The arrival rows use 1 for unknown
    // and 2 for friendly.
    EXPECT_EQ(W->ImageList1->Count(), 3);
    EXPECT_GE(W->ImageListExBar->Count(), 7);
    EXPECT_EQ(W->ExpBarStrings->Count(), 10);
}

TEST_F(WindowTest, PicturesAreDrawnAtTheirSizes)
{
    // A drawing missing from the resources renders as nothing, silently.
    for (int i = 0; i < W->ImageList1->Count(); ++i)
        EXPECT_FALSE(W->ImageList1->Icon(i).pixmap(32, 32).toImage().isNull()) << "list image " << i;
    for (int i = 0; i < W->ImageListExBar->Count(); ++i)
        EXPECT_FALSE(W->ImageListExBar->Icon(i).pixmap(16, 16).isNull()) << "explorer-bar image " << i;
    EXPECT_EQ(W->Image1->Picture().size(), QSize(96, 96));
    const QList<QSize> sizes = W->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(128, 128)));
    // The tray icon offers exactly the same sizes as the window icon.
    EXPECT_EQ(W->CoolTrayIcon1->icon().availableSizes(), sizes);
    // Known, unknown and friendly differ from one another.
    const QImage known = W->ImageList1->Icon(0).pixmap(32, 32).toImage();
    EXPECT_NE(known, W->ImageList1->Icon(1).pixmap(32, 32).toImage());
    EXPECT_NE(known, W->ImageList1->Icon(2).pixmap(32, 32).toImage());
    // Drawn, not blank.
    int opaque = 0;
    for (int y = 0; y < known.height(); ++y)
        for (int x = 0; x < known.width(); ++x)
            opaque += qAlpha(known.pixel(x, y)) > 0;
    // More than a third of the 1024 pixels, which is over 341, has to be drawn with some opacity.
    EXPECT_GT(opaque, 32 * 32 / 3);
}

TEST_F(WindowTest, DescribedBoundsHoldAtTheDesignedSize)
{
    struct Row {
        QWidget* Control;
        QRect Bounds;
    };
    // Bounds are given as left, top, width and height, in the designed window size checked below.
    const Row rows[] = {
        {W->LMDExplorerBar1, {0, 0, 201, 358}}, {W->Notebook1, {201, 0, 504, 63}},
        {W->Bevel1, {200, 64, 513, 2}},         {W->LMDNoteBook1, {210, 77, 471, 268}},
        {W->ProgressBar1, {8, 330, 185, 17}},   {W->GroupBox5, {16, 95, 441, 81}},
        {W->CkbNotInform, {32, 33, 371, 27}},   {W->IPEnd, {321, 72, 47, 23}},
        {W->CSPingTimeout, {49, 72, 112, 23}},  {W->Panel1, {32, 32, 353, 41}},
        {W->Image1, {328, 8, 96, 96}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Control->objectName().toStdString());
        EXPECT_EQ(row.Control->geometry(), row.Bounds);
    }
    EXPECT_EQ(W->size(), QSize(TarnwickClientWidth, TarnwickClientHeight));
    // Metric-compatible Arial, so the captions fit the designed bounds.
    EXPECT_EQ(QFontInfo(W->GroupBox1->font()).family(), QStringLiteral("Liberation Sans"));
}

// The side panel's headings name Tahoma, which Linux desktops lack. On a
// desktop with only the Liberation fonts, fontconfig answers Tahoma with
// Liberation Mono (app.liberation_fonts_only runs this there): the headings
// name proportional faces after it and draw in one of those.
TEST_F(WindowTest, SidePanelHeadingsDrawInAProportionalFace)
{
    int headings = 0;
    // The three headings are picked out by their text. Every other label is skipped, and the count
    // at the end makes sure all three were found.
    for (const QLabel* label : W->LMDExplorerBar1->findChildren<QLabel*>()) {
        if (!QStringList{QStringLiteral("Übersicht"), QStringLiteral("Optionen"), QStringLiteral("Info")}.contains(
                label->text()))
            continue;
        ++headings;
        SCOPED_TRACE(label->text().toStdString());
        const QFont font = label->font();
        EXPECT_EQ(font.family(), QStringLiteral("Tahoma"));
        EXPECT_TRUE(font.bold());
        // The family list has to carry a proportional fallback, since fontconfig may answer Tahoma
        // with a fixed-pitch face.
        EXPECT_TRUE(font.families().contains(QStringLiteral("Liberation Sans"))) << font.families().join(',').toStdString();
        const QFontInfo drawn(font);
        EXPECT_FALSE(drawn.fixedPitch()) << drawn.family().toStdString();
    }
    EXPECT_EQ(headings, 3);
}

TEST_F(WindowTest, AnchoredControlsFollowTheWindowSize)
{
    W->show();  // a hidden widget's resize event waits until it is shown
    QCoreApplication::processEvents();  // activation brings the body to page 0
    W->LMDExplorerBarStorage1Sections2Items2Click(nullptr);  // the about page
    QCoreApplication::processEvents();
    // This position is taken at the designed size, before the resize.
    EXPECT_EQ(W->LMDSimpleLabel1->pos(), QPoint(178, 241));
    // The window grows by 100 in width and 50 in height. Controls anchored on the right widen by
    // 100, for example 504 to 604, and those anchored at the bottom move or grow by 50, for
    // example 330 to 380.
    W->resize(TarnwickClientWidth + 100, TarnwickClientHeight + 50);
    QCoreApplication::processEvents();
    EXPECT_EQ(W->Notebook1->geometry(), QRect(201, 0, 604, 63));        // left, top, right
    EXPECT_EQ(W->LMDNoteBook1->geometry(), QRect(210, 77, 571, 318));   // all sides
    EXPECT_EQ(W->ProgressBar1->geometry(), QRect(8, 380, 185, 17));     // left, bottom
    EXPECT_EQ(W->LMDExplorerBar1->geometry(), QRect(0, 0, 201, 408));   // docked left
    EXPECT_EQ(W->Bevel1->geometry(), QRect(200, 64, 513, 2));           // not anchored
    EXPECT_EQ(W->LMDSimpleLabel1->pos(), QPoint(178, 291));             // bottom left of its page
}

TEST_F(WindowTest, SettingsAreSetByNameWithinTheirRanges)
{
    // Out-of-range values are clamped, yet the setter still reports success: 300 becomes the
    // maximum of 254, and 10 becomes the minimum of 50.
    EXPECT_TRUE(SetPropertyByName(FindComponent(W.get(), QStringLiteral("IPEnd")), QStringLiteral("Value"), 300));
    EXPECT_EQ(W->IPEnd->Value(), 254);
    EXPECT_TRUE(SetPropertyByName(FindComponent(W.get(), QStringLiteral("cspingtimeout")), QStringLiteral("value"), 10));
    EXPECT_EQ(W->CSPingTimeout->Value(), 50);
    EXPECT_TRUE(SetPropertyByName(FindComponent(W.get(), QStringLiteral("HisStartup")), QStringLiteral("Caption"),
                                  QStringLiteral("Started.")));
    // The caption set just before is what appears, because it is read when the entry is written.
    W->AddHistoryEntry(QStringLiteral("Startup"), QString());
    EXPECT_TRUE(HistoryLines().last().endsWith(QStringLiteral(": Started.")));  // read at use time
}

// ---------------------------------------------------------------- pages

TEST_F(WindowTest, ExplorerBarItemsSwitchHeaderAndBodyTogether)
{
    struct Row {
        int Section, Item, Page;
        const char* Caption;
    };
    // Each explorer-bar item maps to one page in both notebooks. Section 2 has a hidden item 1, so
    // the about page is reached through item 2.
    const Row rows[] = {{0, 0, 0, "Verbundene Computer"}, {0, 1, 1, "Befreundete Computer"},
                        {1, 0, 2, "Einstellungen"},       {1, 1, 3, "Erweiterte Einstellungen"},
                        {2, 0, 4, "Verlauf"},             {2, 2, 5, "Über Tarnwick"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Caption);
        TExplorerBarItem* item = W->LMDExplorerBar1->Section(row.Section)->Item(row.Item);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Caption(), QString::fromUtf8(row.Caption));
        item->Click();
        EXPECT_EQ(W->LMDNoteBook1->PageIndex(), row.Page);
        EXPECT_EQ(W->Notebook1->PageIndex(), row.Page);
    }
    EXPECT_FALSE(W->LMDExplorerBar1->Section(2)->Item(1)->Visible());
    EXPECT_EQ(W->LMDExplorerBar1->Section(1)->Caption(), QStringLiteral("Optionen"));
}

TEST_F(WindowTest, TheFirstShowingOrActivationLeavesTheLogoForTheConnectedComputers)
{
    struct Case {
        const char* What;
        std::function<void(TTarnwick&)> Before;  // what happens before the window comes up
        std::function<void(TTarnwick&)> Comes;   // how it comes up
        int Page;                                // body and header afterwards
    };
    const auto show = [](TTarnwick& w) { w.show(); };  // no event loop yet: no activation either
    const auto activate = [](TTarnwick& w) {
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(&w, &activation);
    };
    const auto nothing = [](TTarnwick&) {};
    const Case cases[] = {
        {"shown on a desktop that does not activate it", nothing, show, 0},
        {"activated", nothing, activate, 0},
        {"a page chosen before it is shown",
         [](TTarnwick& w) { w.LMDExplorerBarStorage1Sections1Items0Click(nullptr); }, show, 2},
        {"a page chosen before it is activated",
         [](TTarnwick& w) { w.LMDExplorerBarStorage1Sections2Items2Click(nullptr); }, activate, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Every case gets a new window, because only the first showing or activation may move the
        // body off the about page.
        W = std::make_unique<TTarnwick>();
        c.Before(*W);
        c.Comes(*W);
        EXPECT_EQ(W->LMDNoteBook1->PageIndex(), c.Page);
        EXPECT_EQ(W->Notebook1->PageIndex(), c.Page);
    }
}

TEST_F(WindowTest, LaterActivationsLeaveThePageAndItsHeaderAsTheyAre)
{
    W->show();
    // The window is shown and activated once, so the first-activation switch to page 0 is spent
    // before the steps begin.
    QApplication::setActiveWindow(W.get());
    ASSERT_EQ(W->LMDNoteBook1->PageIndex(), 0);
    QDialog details;  // another of the program's windows
    details.show();
    struct Step {
        const char* What;
        std::function<void()> Do;
    };
    const Step steps[] = {
        {"back from the program's own dialog",
         [&] {
             QApplication::setActiveWindow(&details);
             QApplication::setActiveWindow(W.get());
         }},
        {"back from the tray",
         [&] {
             W->hide();
             QApplication::setActiveWindow(nullptr);
             W->show();
             QApplication::setActiveWindow(W.get());
         }},
        {"away to another program and back",
         [&] {
             QApplication::setActiveWindow(nullptr);
             QApplication::setActiveWindow(W.get());
         }},
    };
    const struct {
        const char* What;
        void (TTarnwick::*Click)(QObject*);
        int Page;
    } pages[] = {{"friendly", &TTarnwick::LMDExplorerBarStorage1Sections0Items1Click, 1},
                 {"settings", &TTarnwick::LMDExplorerBarStorage1Sections1Items0Click, 2},
                 {"about", &TTarnwick::LMDExplorerBarStorage1Sections2Items2Click, 5}};
    for (const auto& page : pages) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(page.What) + ", " + step.What);
            (W.get()->*page.Click)(nullptr);
            step.Do();
            ASSERT_EQ(QApplication::activeWindow(), W.get());
            EXPECT_EQ(W->LMDNoteBook1->PageIndex(), page.Page);
            EXPECT_EQ(W->Notebook1->PageIndex(), page.Page);
        }
    }
}

TEST_F(WindowTest, AboutLinkOpensTheManualBesideTheProgram)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SetProgramFolder(folder.path());
    // Opening file URLs is routed to the recorder's Open slot, so the click records the URL
    // instead of launching a viewer.
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
    const QPointF inside(2, 2);
    // A left-button release at (2, 2) inside the label counts as a click on the link.
    QMouseEvent click(QEvent::MouseButtonRelease, inside, W->LMDSimpleLabel1->mapToGlobal(inside), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(W->LMDSimpleLabel1, &click);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    SetProgramFolder(QString());
    ASSERT_EQ(recorder.Urls.size(), 1);
    EXPECT_EQ(recorder.Urls[0], QUrl::fromLocalFile(QDir(folder.path()).filePath(QStringLiteral("Tarnwick.html"))));
    // The build puts the manual beside the program.
    EXPECT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/Tarnwick.html")));
}

// While the whitelist is empty, the friendly page shows its notice panel and a report view without
// images.
TEST_F(WindowTest, FriendlyPageShowsFriendlyIconsOnlyOnceTheWhitelistHoldsALine)
{
    TListItem* loaded = W->WhitelistListView->Items()->Add();  // as read from "whitelist.dat": no image
    loaded->SetCaption(QStringLiteral("Server"));
    loaded->AddSubItem(QStringLiteral("10.0.0.5"));

    W->LMDExplorerBarStorage1Sections0Items1Click(nullptr);
    EXPECT_TRUE(W->Panel1->GetVisible());
    EXPECT_EQ(W->WhitelistListView->ViewStyle(), TListView::vsReport);
    EXPECT_EQ(loaded->ImageIndex(), -1);

    W->Whitelist->Add(QStringLiteral("10.0.0.5"));
    // Choosing another page does not re-evaluate the friendly page. Only opening it again hides
    // the panel, switches to icons and gives the loaded row image 2.
    W->LMDExplorerBarStorage1Sections2Items0Click(nullptr);  // another page changes nothing
    EXPECT_TRUE(W->Panel1->GetVisible());
    W->LMDExplorerBarStorage1Sections0Items1Click(nullptr);
    EXPECT_FALSE(W->Panel1->GetVisible());
    EXPECT_EQ(W->WhitelistListView->ViewStyle(), TListView::vsIcon);
    EXPECT_EQ(loaded->ImageIndex(), 2);
    EXPECT_EQ(W->LMDNoteBook1->PageIndex(), 1);
}

// ---------------------------------------------------------------- tray and timers

TEST_F(TrayWindowTest, MinimisingHidesToTheTrayAndShowingAgainRestoresOnce)
{
    W->show();
    ASSERT_TRUE(W->isVisible());
    // Counting starts after the first show, so only the showings that follow are counted.
    EventCounter shows(W.get(), QEvent::Show);

    W->setWindowState(Qt::WindowMinimized);
    // Minimising hides the window, with the tray icon staying as the way back.
    ASSERT_TRUE(WaitFor([&] { return !W->isVisible(); }));
    EXPECT_TRUE(W->CoolTrayIcon1->IconVisible());

    // The tray's double-click runs the show handler twice: one showing.
    W->CoolTrayIcon1->DblClick();
    EXPECT_TRUE(W->isVisible());
    EXPECT_FALSE(W->isMinimized());
    EXPECT_EQ(shows.Count, 1);

    // Shown already: only brought to the front, no new show event.
    W->Tarnwickanzeigen1->Click();
    EXPECT_EQ(shows.Count, 1);
    EXPECT_TRUE(W->isVisible());
}

TEST_F(TrayWindowTest, ANotificationAreaThatGoesAwayGivesTheWindowBackToTheTaskbar)
{
    W->show();
    W->ApplicationEvents1Minimize(nullptr);
    ASSERT_FALSE(W->isVisible());
    TTrayIcon::SetTrayAvailableForTesting(false);
    // Once the tray is reported gone, the hidden window comes back within five seconds and stays
    // minimised on the taskbar.
    EXPECT_TRUE(WaitFor([&] { return W->isVisible(); }, 5000));
    EXPECT_TRUE(W->isMinimized());
}

TEST_F(TrayWindowTest, StartupMinTimerHidesTheWindowOnce)
{
    W->show();
    W->StartupMinTimer->SetInterval(20);
    W->StartupMinTimer->SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return !W->isVisible(); }));
    // The timer switches itself off after its first firing, which is why the 100 ms wait below
    // finds the window still visible.
    EXPECT_FALSE(W->StartupMinTimer->Enabled());
    EXPECT_TRUE(W->CoolTrayIcon1->IconVisible());

    W->Tarnwickanzeigen1Click(nullptr);
    WaitFor([] { return false; }, 100);  // a second firing would hide it again
    EXPECT_TRUE(W->isVisible());
}

TEST_F(WindowTest, IconTimerSwitchesTheConnectedListOnceRowsIncluded)
{
    // A row added before the switch has to be kept when the view becomes icons.
    W->AddConnectedComputer(QStringLiteral("early"), QStringLiteral("10.0.0.9"));
    W->ListViewIconTimer->SetInterval(20);
    W->ListViewIconTimer->SetEnabled(true);
    EXPECT_EQ(W->CompListView->ViewStyle(), TListView::vsReport);
    ASSERT_TRUE(WaitFor([&] { return W->CompListView->ViewStyle() == TListView::vsIcon; }));
    EXPECT_FALSE(W->ListViewIconTimer->Enabled());
    EXPECT_EQ(W->CompListView->Items()->Count(), 1);
}

TEST_F(TrayWindowTest, BeendenClosesAHiddenWindowWithoutShowingIt)
{
    W->show();
    W->ApplicationEvents1Minimize(nullptr);
    ASSERT_FALSE(W->isVisible());
    EventCounter closes(W.get(), QEvent::Close);
    EventCounter shows(W.get(), QEvent::Show);
    W->Beenden1->Click();
    // One close and no show: the hidden window is closed without ever being shown first.
    EXPECT_EQ(closes.Count, 1);
    EXPECT_EQ(shows.Count, 0);
    EXPECT_FALSE(W->isVisible());
    // The name is joined to ProgramFolder() without a separator, so the check expects the folder
    // to end with one.
    EXPECT_TRUE(QFileInfo::exists(ProgramFolder() + QStringLiteral("history.dat")));
    EXPECT_TRUE(ProgramFolder().startsWith(m_config.path()));
}

// ---------------------------------------------------------------- without a notification area

TEST_F(WindowTest, WithoutANotificationAreaEveryMinimiseKeepsTheWindowOnTheTaskbar)
{
    // The offscreen platform reports no notification area, so each way of minimising has to leave
    // the window on the taskbar.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // offscreen has none
    struct Case {
        const char* What;
        std::function<void(TTarnwick&)> Minimise;
    };
    const Case cases[] = {
        {"the minimise button", [](TTarnwick& w) { w.setWindowState(Qt::WindowMinimized); }},
        {"-min",
         [](TTarnwick& w) {
             w.StartupMinTimer->SetInterval(20);
             w.StartupMinTimer->SetEnabled(true);
         }},
        {"a stored minimised state", nullptr},  // the first showing restores it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The path is where the settings land under the redirected XDG_CONFIG_HOME. Removing it
        // gives each case a clean start.
        const QString settings = m_config.filePath(QStringLiteral("Brackenfold Software/Tarnwick.conf"));
        QFile::remove(settings);
        if (!c.Minimise) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
            QFile file(settings);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // ShowCmd=2 is the stored state that the first showing restores as minimised.
            file.write("[Settings]\nFormVersion=0\nShowCmd=2\n");
        }
        TTarnwick window;
        window.show();
        if (c.Minimise)
            c.Minimise(window);
        EXPECT_TRUE(WaitFor([&] { return window.isMinimized(); }));
        // After this wait, a hide would already have happened, so the window has to be still
        // visible and minimised.
        WaitFor([] { return false; }, 100);  // a hide would come by now
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.isMinimized());
    }
}

// ---------------------------------------------------------------- arrivals and departures

TEST_F(WindowTest, ArrivalRowsAndHistoryFollowTheWhitelist)
{
    struct Row {
        const char* Case;
        bool Friendly;
        bool FriendlyRow;  // the friendly list holds the address too
        const char* Caption;
        int Image;
        TColor Color;
        const char* Text;
    };
    // An unknown computer keeps its network name, in red with image 1. A friendly one takes its
    // caption from the friendly list, in green with image 2. If only the whitelist holds the
    // address, the row is still green with image 2 but keeps the network name.
    const Row rows[] = {
        {"unknown", false, false, "Name unavailable", 1, clRed,
         "Der unbekannte Computer Name unavailable wurde in Ihrem Netzwerk gefunden"},
        {"friendly", true, true, "Drucker", 2, clGreen,
         "Der als befreundet markierte Computer Drucker wurde in Ihrem Netzwerk gefunden."},
        {"stores out of step", true, false, "Name unavailable", 2, clGreen,
         "Der als befreundet markierte Computer Name unavailable wurde in Ihrem Netzwerk gefunden."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // SetUp is called again for each row, so each row gets a new window and empty stores.
        SetUp();
        const QString address = QStringLiteral("192.168.7.20");
        if (row.Friendly)
            W->Whitelist->Add(address);
        if (row.FriendlyRow) {
            TListItem* f = W->WhitelistListView->Items()->Add();
            f->SetCaption(QStringLiteral("Drucker"));
            f->AddSubItem(address);
        }
        W->AddConnectedComputer(QStringLiteral("Name unavailable"), address);
        TListItem* r = RowOf(address);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Caption(), QString::fromUtf8(row.Caption));
        EXPECT_EQ(r->ImageIndex(), row.Image);
        EXPECT_EQ(W->CoolTrayIcon1->BalloonCount(), 0);  // the balloon is a hand-off of its own

        const auto runs = RunsOf(LastLine());
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[1].Text, QString::fromUtf8(row.Text));
        EXPECT_FALSE(runs[1].Bold);
        EXPECT_EQ(runs[1].Color, row.Color);

        // The balloon text uses the row's caption, such as "Drucker", and not the network name.
        W->ShowNewComputerBalloon(QStringLiteral("Name unavailable"), address);
        EXPECT_EQ(W->CoolTrayIcon1->LastBalloonTitle(), QStringLiteral("Tarnwick hat einen neuen Computer gefunden"));
        EXPECT_EQ(W->CoolTrayIcon1->LastBalloonText(),
                  QStringLiteral("Es wurde der neue Computer %1 in Ihrem Netzwerk gefunden").arg(QString::fromUtf8(row.Caption)));
        EXPECT_EQ(W->CoolTrayIcon1->LastBalloonIcon(), bitInfo);
        EXPECT_EQ(W->CoolTrayIcon1->LastBalloonSeconds(), 10);
    }
}

TEST_F(WindowTest, DepartureBalloonRuleDiffersFromArrival)
{
    struct Row {
        bool FriendlyNow;
        bool NotInform;
        bool Balloon;
    };
    // The option silences computers that are not friendly; friendly
    // departures are always announced.
    const Row rows[] = {{false, false, true}, {false, true, false}, {true, false, true}, {true, true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "friendly " << row.FriendlyNow << ", option " << row.NotInform);
        SetUp();
        const QString address = QStringLiteral("192.168.7.30");
        W->AddConnectedComputer(QStringLiteral("laptop.lan"), address);
        W->AddConnectedComputer(QStringLiteral("other.lan"), QStringLiteral("192.168.7.31"));
        // Marking the computer friendly after it arrived leaves its row caption, so the departure
        // text still names laptop.lan.
        if (row.FriendlyNow)  // marked after its arrival: keeps its caption
            MakeFriendly(address, QStringLiteral("Mein Laptop"));
        W->CkbNotInform->SetChecked(row.NotInform);

        W->RemoveConnectedComputer(address);
        EXPECT_EQ(RowOf(address), nullptr);
        EXPECT_NE(RowOf(QStringLiteral("192.168.7.31")), nullptr);
        EXPECT_EQ(W->CoolTrayIcon1->BalloonCount(), row.Balloon ? 1 : 0);
        if (row.Balloon) {
            EXPECT_EQ(W->CoolTrayIcon1->LastBalloonTitle(), QStringLiteral("Ein Computer hat sich abgemeldet"));
            EXPECT_EQ(W->CoolTrayIcon1->LastBalloonText(),
                      QStringLiteral("Der Computer laptop.lan hat sich von Ihrem Netzwerk abgemeldet"));
        }
        const auto runs = RunsOf(LastLine());
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[1].Text, QStringLiteral("Der Computer laptop.lan hat sich von Ihrem Netzwerk abgemeldet"));
        EXPECT_EQ(runs[1].Color, clBlue);
    }
}

TEST_F(WindowTest, DepartureOfAnUnlistedAddressDoesNothing)
{
    W->AddConnectedComputer(QStringLiteral("a"), QStringLiteral("10.1.1.10"));
    const int lines = W->RtfHistory->LinesCount();
    // The address is a prefix of the listed one. Since matching is exact, the list, the history
    // and the balloons all stay as they were.
    W->RemoveConnectedComputer(QStringLiteral("10.1.1.1"));  // a prefix of a listed address
    EXPECT_EQ(W->CompListView->Items()->Count(), 1);
    EXPECT_EQ(W->RtfHistory->LinesCount(), lines);
    EXPECT_EQ(W->CoolTrayIcon1->BalloonCount(), 0);
}

TEST_F(WindowTest, NamesFromTheNetworkAreShownAsPlainText)
{
    // The name mixes markup, entities, printf conversions and RTF control words. It has to appear
    // character for character in the row, the history and the balloon.
    const QString name = QStringLiteral("<b>evil</b>&amp;%s%d%n%%\\par{\\rtf1}");
    W->AddConnectedComputer(name, QStringLiteral("10.2.2.2"));
    EXPECT_EQ(RowOf(QStringLiteral("10.2.2.2"))->Caption(), name);
    EXPECT_TRUE(HistoryLines().last().endsWith(QStringLiteral("Der unbekannte Computer %1 wurde in Ihrem Netzwerk gefunden").arg(name)));
    W->ShowNewComputerBalloon(name, QStringLiteral("10.2.2.2"));
    EXPECT_EQ(W->CoolTrayIcon1->LastBalloonText(), QStringLiteral("Es wurde der neue Computer %1 in Ihrem Netzwerk gefunden").arg(name));

    // A caption with other conversions: the name replaces "%s" only.
    W->HisNewUnknown->SetCaption(QStringLiteral("%d %s %n %x %%"));
    W->AddConnectedComputer(QStringLiteral("pc"), QStringLiteral("10.2.2.3"));
    // Only "%s" takes the name and "%%" becomes a single "%", while %d, %n and %x stay as written.
    EXPECT_TRUE(HistoryLines().last().endsWith(QStringLiteral(": %d pc %n %x %")));

    // A name that would break the line stays on its entry's line.
    W->AddConnectedComputer(QStringLiteral("two\nlines"), QStringLiteral("10.2.2.4"));
    const QStringList lines = HistoryLines();
    // The entry with a line break in its name still starts on a line of its own with the stamp.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + kStamp).match(lines.last()).hasMatch());
    EXPECT_TRUE(lines.last().contains(QStringLiteral("two")));
}

TEST_F(WindowTest, LongBalloonTextsAreCutButTheHistoryKeepsThemWhole)
{
    const QString name(400, QLatin1Char('n'));
    W->BaloonHintCaption->SetCaption(QString(100, QLatin1Char('t')));
    W->AddConnectedComputer(name, QStringLiteral("10.3.3.3"));
    W->ShowNewComputerBalloon(name, QStringLiteral("10.3.3.3"));
    // The balloon's title is cut to 63 characters and its text to 255. The history entry keeps the
    // whole 400-character name.
    EXPECT_EQ(W->CoolTrayIcon1->LastBalloonTitle().size(), 63);
    EXPECT_EQ(W->CoolTrayIcon1->LastBalloonText().size(), 255);
    EXPECT_TRUE(HistoryLines().last().contains(name));
}

TEST_F(WindowTest, EachNewBalloonReplacesTheOneBefore)
{
    W->ShowNewComputerBalloon(QStringLiteral("one"), QStringLiteral("10.4.4.1"));
    W->ShowNewComputerBalloon(QStringLiteral("two"), QStringLiteral("10.4.4.2"));
    // Each call shows a balloon and counts once, and the latest one's text is what is kept.
    EXPECT_EQ(W->CoolTrayIcon1->BalloonCount(), 2);
    EXPECT_TRUE(W->CoolTrayIcon1->LastBalloonText().contains(QStringLiteral("two")));
}

// ---------------------------------------------------------------- history entries

TEST_F(WindowTest, HistoryEntryHasStampBoldBlackPrefixAndColouredText)
{
    // The stamp has only whole seconds, so the lower bound is taken a second early and its
    // milliseconds are dropped further down.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // For the Startup kind the second argument is ignored.
    W->AddHistoryEntry(QStringLiteral("Startup"), QStringLiteral("ignored"));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    ASSERT_EQ(W->RtfHistory->LinesCount(), 1);
    const auto runs = RunsOf(0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + kStamp + QStringLiteral("$")).match(runs[0].Text).hasMatch())
        << runs[0].Text.toStdString();
    EXPECT_TRUE(runs[0].Bold);
    EXPECT_EQ(runs[0].Color, clBlack);
    EXPECT_EQ(runs[1].Text, QStringLiteral("Das Programm wurde gestartet."));
    EXPECT_FALSE(runs[1].Bold);
    EXPECT_EQ(runs[1].Color, clBlack);

    // The first 19 characters are the stamp itself, as in "2024.03.07 09:05:02".
    const QDateTime stamp = QDateTime::fromString(runs[0].Text.left(19), QStringLiteral("yyyy.MM.dd HH:mm:ss"));
    EXPECT_TRUE(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after) << runs[0].Text.toStdString();
}

TEST_F(WindowTest, HistoryStampFormat)
{
    // Every field is padded with zeros, and the date parts are separated by dots.
    EXPECT_EQ(TTarnwick::HistoryStamp(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2))), QStringLiteral("2024.03.07 09:05:02"));
    EXPECT_EQ(TTarnwick::HistoryStamp(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("1999.12.31 23:59:59"));
}

TEST_F(WindowTest, ShutdownWritesTheDashLineAndOtherKindsTheStampAlone)
{
    W->HisStartup->SetCaption(QStringLiteral("Start %s"));  // no name for Startup: "%s" stays
    W->AddHistoryEntry(QStringLiteral("Startup"), QString());
    // Kinds are matched with letter case, so "startup" is an unknown kind and writes the stamp
    // alone.
    W->AddHistoryEntry(QStringLiteral("startup"), QStringLiteral("x"));  // case counts: unknown kind
    W->AddHistoryEntry(QStringLiteral("Shutdown"), QString());
    W->AddHistoryEntry(QStringLiteral("Startup"), QString());

    const QStringList lines = HistoryLines();
    // Shutdown adds two lines, its entry and then a dash line, so four entries make five lines.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": Start %s")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + kStamp + QStringLiteral("$")).match(lines[1]).hasMatch());
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(": Das Programm wurde beendet.")));
    // The dash line is 35 hyphens with no stamp.
    EXPECT_EQ(lines[3], QString(35, QLatin1Char('-')));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + kStamp + QStringLiteral("Start %s$")).match(lines[4]).hasMatch());
    // The next entry is bold again after the dash line.
    EXPECT_TRUE(RunsOf(4)[0].Bold);
}

TEST_F(WindowTest, EntryGivesUpTheUsersSelectionAndKeepsEarlierFormats)
{
    W->AddConnectedComputer(QStringLiteral("a"), QStringLiteral("10.5.5.1"));
    W->Allesmarkieren1->Click();
    ASSERT_GT(W->RtfHistory->SelLength(), 0);
    // A Logoff entry is written in blue, like a departure.
    W->AddHistoryEntry(QStringLiteral("Logoff"), QStringLiteral("a"));

    // The entry gives up the selection and leaves the caret at the end of the text.
    EXPECT_EQ(W->RtfHistory->SelLength(), 0);
    EXPECT_EQ(W->RtfHistory->SelStart(), W->RtfHistory->TextLength());
    ASSERT_EQ(W->RtfHistory->LinesCount(), 2);
    // The red of the earlier arrival line survives the entry appended after it.
    EXPECT_EQ(RunsOf(0)[1].Color, clRed);
    EXPECT_EQ(RunsOf(1)[1].Color, clBlue);
}

TEST_F(WindowTest, EntriesFollowLoadedPlainTextOnLinesOfTheirOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.dat"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("first line\nlast line without break");
    }
    // The loaded text ends without a line break, so the entry has to start a new line after it.
    W->RtfHistory->LoadFromFile(path);
    W->AddHistoryEntry(QStringLiteral("Startup"), QString());
    const QStringList lines = HistoryLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], QStringLiteral("last line without break"));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(": Das Programm wurde gestartet.")));
}

TEST_F(WindowTest, HistoryMenuSelectsCopiesAndClears)
{
    W->AddConnectedComputer(QStringLiteral("pc1"), QStringLiteral("10.6.6.1"));
    W->AddHistoryEntry(QStringLiteral("Shutdown"), QString());

    W->Allesmarkieren1->Click();
    // Select All covers the whole text, which reads as the view's lines joined by LF.
    EXPECT_EQ(W->RtfHistory->SelText().size(), W->RtfHistory->TextLength());
    EXPECT_EQ(W->RtfHistory->SelText(), HistoryLines().join(u'\n'));

    W->Kopieren1->Click();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->text().contains(QStringLiteral("Der unbekannte Computer pc1")));
    // The copy carries plain text as well as RTF under one of the two usual MIME names.
    EXPECT_TRUE(copied->hasFormat(QStringLiteral("text/rtf")) || copied->hasFormat(QStringLiteral("application/rtf")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.dat"));
    W->RtfHistory->SaveToFile(path);
    W->Verlauflschen1->Click();
    EXPECT_EQ(W->RtfHistory->TextLength(), 0);
    EXPECT_TRUE(QFileInfo::exists(path));  // clearing does not touch the file

    // After clearing, the next entry starts the view.
    W->AddHistoryEntry(QStringLiteral("Shutdown"), QString());
    // After clearing, a Shutdown gives exactly its entry and its dash line.
    EXPECT_EQ(HistoryLines().size(), 2);
}

TEST_F(WindowTest, SavedHistoryReadsBackWithItsColours)
{
    W->AddHistoryEntry(QStringLiteral("Startup"), QString());
    W->AddConnectedComputer(QStringLiteral("pc"), QStringLiteral("10.7.7.1"));
    MakeFriendly(QStringLiteral("10.7.7.2"), QStringLiteral("Freund"));
    W->AddConnectedComputer(QStringLiteral("x"), QStringLiteral("10.7.7.2"));
    W->RemoveConnectedComputer(QStringLiteral("10.7.7.1"));
    W->AddHistoryEntry(QStringLiteral("Shutdown"), QString());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.dat"));
    W->RtfHistory->SaveToFile(path);
    const QStringList before = HistoryLines();

    W = std::make_unique<TTarnwick>();
    W->RtfHistory->LoadFromFile(path);
    EXPECT_EQ(HistoryLines(), before);
    // Startup is black, the unknown arrival red, the friendly arrival green, the departure blue
    // and Shutdown black. The dash line after them is not checked.
    const TColor expected[] = {clBlack, clRed, clGreen, clBlue, clBlack};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto runs = RunsOf(i);
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_TRUE(runs[0].Bold);
        EXPECT_EQ(runs[0].Color, clBlack);
        EXPECT_FALSE(runs[1].Bold);
        EXPECT_EQ(runs[1].Color, expected[i]);
    }
}

TEST_F(WindowTest, HistoryLinesFromAWindowsFileAndNewEntriesShareTheEightPointFont)
{
    // A history as the rich-text control on Windows writes it: 8 pt, \fs16.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.dat"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // \fs16 gives the size in half points, so the loaded run comes out at 8 points.
        f.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}\n"
                "\\viewkind4\\uc1\\pard\\b\\f0\\fs16 2025.01.02 10:11:12: \\cf1\\b0 Der unbekannte Computer pc\\par\n}\n");
    }
    W->RtfHistory->LoadFromFile(path);
    W->AddHistoryEntry(QStringLiteral("Startup"), QString());
    ASSERT_EQ(W->RtfHistory->LinesCount(), 2);
    const double loaded = W->RtfHistory->LineRuns(0).Runs.at(0).PointSize;
    ASSERT_EQ(loaded, 8.0);

    // On screen: the new entry takes the view's font, which asks for the
    // same size as the file's lines, at any screen resolution.
    for (const Rtf::Run& run : W->RtfHistory->LineRuns(1).Runs)
        EXPECT_LE(run.PointSize, 0) << "the new entry takes the view's font";
    // The view's font has to ask for the same 8 points as the loaded lines.
    EXPECT_EQ(W->RtfHistory->font().pointSizeF(), loaded);

    // In the file: every run at 8 pt.
    W->RtfHistory->SaveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString saved = QString::fromLatin1(f.readAll());
    QStringList sizes;
    for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral(R"(\\fs(\d+))")).globalMatch(saved))
        sizes << m.captured(1);
    EXPECT_FALSE(sizes.isEmpty());
    sizes.removeDuplicates();
    // After the save every \fs value is 16, so the new entry is also written at 8 points.
    EXPECT_EQ(sizes, QStringList{QStringLiteral("16")}) << saved.toStdString();
}

} // namespace
