// The main window on a real X desktop (tests/desktop/with-desktop.sh): what
// the window manager and the X server make of hiding into the tray and
// showing again, of minimising without a notification area, and of the
// boxes' titles; the history view under a real pointer and keyboard.
// Outside such a desktop every test is skipped.
#include "MachineNetworkGuard.h"
#include "AppInfo.h"
#include "Application.h"
#include "Checkipthread.h"
#include "Detailsu.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "ListView.h"
#include "Menus.h"
#include "NoWaitingBoxes.h"
#include "Notebook.h"
#include "LabEnv.h"
#include "RichEdit.h"
#include "SpinEdit.h"
#include "StdCtrls.h"
#include "TerminationWatch.h"
#include "TestSandbox.h"
#include "TrayIcon.h"
#include "Twicku.h"

#include <QAccessible>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace {
// The session manager stand-in (fake_session_manager), when the run names
// one in TARNWICK_FAKE_SESSION_MANAGER: started before the application, which
// connects to it as it starts.
struct FakeSession {
    pid_t Pid = -1;
    int In = -1;   // its commands
    int Out = -1;  // its events
    std::string Said;

    bool Start(const char* program)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return false;
        Pid = ::fork();
        if (Pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::execl(program, program, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        In = in[1];
        Out = out[0];
        ::fcntl(Out, F_SETFL, O_NONBLOCK);
        // Its first line names where it listens.
        for (int i = 0; i < 100 && Said.find('\n') == std::string::npos; ++i) {
            pollfd p{Out, POLLIN, 0};
            ::poll(&p, 1, 50);
            Read();
        }
        const std::string prefix = "SESSION_MANAGER=";
        const size_t end = Said.find('\n');
        if (end == std::string::npos || Said.compare(0, prefix.size(), prefix) != 0)
            return false;
        ::setenv("SESSION_MANAGER", Said.substr(prefix.size(), end - prefix.size()).c_str(), 1);
        Said.erase(0, end + 1);
        return true;
    }
    void Read()
    {
        char buffer[256];
        ssize_t n;
        while ((n = ::read(Out, buffer, sizeof buffer)) > 0)
            Said.append(buffer, size_t(n));
    }
    // Whether it said `event` (a whole line) since it was last asked.
    bool Heard(const std::string& event)
    {
        Read();
        const size_t at = Said.find(event + "\n");
        if (at == std::string::npos)
            return false;
        Said.erase(0, at + event.size() + 1);
        return true;
    }
    void Tell(const char* command)
    {
        const std::string line = std::string(command) + "\n";
        [[maybe_unused]] auto written = ::write(In, line.data(), line.size());
    }
    void Stop()
    {
        if (Pid <= 0)
            return;
        Tell("quit");
        ::close(In);
        ::waitpid(Pid, nullptr, 0);
        ::close(Out);
        Pid = -1;
    }
};
FakeSession g_session;
} // namespace

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    // `done` is asked once per round: it may take what it found.
    QElapsedTimer t;
    t.start();
    bool ok = false;
    while (!(ok = done()) && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return ok;
}

void Settle(int ms = 300)
{
    WaitFor([] { return false; }, ms);
}

// One property of a window as the X server holds it, as xprop prints it.
QString XProperty(WId window, const char* name)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(name)});
    if (!xprop.waitForFinished(5000))
        return QString();
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

// Asks the window manager for something about a window with a client
// message, as a taskbar or the window's own menu does: "WM_CHANGE_STATE" 3
// minimises it, "_NET_ACTIVE_WINDOW" 2 (from a taskbar) activates it and so
// brings it back.
void AskTheWindowManager(WId window, const char* request, std::uint32_t value)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* connection = x11->connection();
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(request)), request), nullptr);
    if (!atom)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = atom->atom;
    message.data.data32[0] = value;
    message.data.data32[1] = XCB_CURRENT_TIME;
    std::free(atom);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// Whether the X server has the window mapped and viewable.
bool Viewable(const QWidget& window)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    info.waitForFinished(5000);
    return info.readAllStandardOutput().contains("IsViewable");
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TARNWICK_DESKTOP"))
            GTEST_SKIP() << "needs an X desktop (tests/desktop/with-desktop.sh)";
        ASSERT_TRUE(m_config.isValid());
        ASSERT_TRUE(m_folder.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        m_oldFolder = ProgramFolder();
        SetProgramFolder(m_folder.path());
    }
    void TearDown() override
    {
        if (!m_oldFolder.isEmpty())
            SetProgramFolder(m_oldFolder);
    }

    void StoreSettings(const QByteArray& text)
    {
        ASSERT_TRUE(QDir().mkpath(m_config.filePath(QStringLiteral("Brackenfold Software"))));
        QFile file(m_config.filePath(QStringLiteral("Brackenfold Software/Tarnwick.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The English translation file beside the program.
    void WriteEnglish(const QByteArray& xml)
    {
        QFile file(m_folder.filePath(QStringLiteral("english.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(xml), xml.size());
    }

    QTemporaryDir m_config;
    QTemporaryDir m_folder;
    QString m_oldFolder;
};

class Desktop : public DesktopTest {};

TEST_F(Desktop, BoxTitlesAreExactlyTheirCaptions)
{
    TTarnwick window;
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    EXPECT_EQ(XProperty(window.winId(), "_NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = \"Tarnwick\"");

    QString title;
    RealBoxes realBoxes;
    QTimer::singleShot(0, [&] {
        QWidget* box = nullptr;
        WaitFor([&] {
            box = QApplication::activeModalWidget();
            return box && box->windowHandle() && box->windowHandle()->isExposed();
        });
        if (!box)
            return;
        title = XProperty(box->winId(), "_NET_WM_NAME");
        box->close();
    });
    ShowMessageBox(QStringLiteral("Informationen zu"), QStringLiteral("Die Tarnwick Logdatei ..."),
                   QMessageBox::Warning);
    EXPECT_EQ(title, "_NET_WM_NAME(UTF8_STRING) = \"Informationen zu\"");
}

TEST_F(Desktop, TheDetailsDialogBackFromMinimisedStaysWhereTheUserMovedItAtItsWidth)
{
    // Translated and widened when it opens.
    WriteEnglish("<Translation><DetailsFrm><LMDLabel1 Caption=\"from the file\"/>"
                 "<DetailsLabel Caption=\"a&lt;BR&gt;WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\"/>"
                 "</DetailsFrm></Translation>");
    TTarnwick window;
    Tarnwick = &window;
    // Nothing is sent; the window stays on screen when the window manager
    // minimises it with its dialog.
    window.DetailsNetwork.RespondTime = [](const QString&) { return std::optional<std::uint32_t>(3); };
    window.DetailsNetwork.OwnAddress = [] { return QStringLiteral("192.0.2.1"); };
    window.DetailsNetwork.SendARP = [](std::uint32_t, std::uint32_t, void*, std::uint32_t*) { return 31u; };
    window.ApplicationEvents1->OnMinimize = nullptr;
    window.ComboLanguage->SetItemIndex(1);
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.windowHandle()->isExposed(); }));
    TListItem* row = window.CompListView->Items()->Add();
    row->SetCaption(QStringLiteral("pc"));
    row->AddSubItem(QStringLiteral("192.0.2.20"));
    window.CompListView->SetSelected(row);

    QSize opened, restored;
    QPoint moved, back;
    QString caption;
    bool minimised = false;
    QTimer::singleShot(0, [&] {
        TDetailsFrm* dialog = nullptr;
        WaitFor([&] {
            dialog = window.findChild<TDetailsFrm*>();
            return dialog && dialog->windowHandle() && dialog->windowHandle()->isExposed();
        });
        if (!dialog)
            return;
        // Managed by the window manager before anything is asked of it.
        WaitFor([&] { return XProperty(dialog->winId(), "WM_STATE").contains(QStringLiteral("Normal")); }, 10000);
        Settle();
        opened = dialog->size();
        moved = dialog->pos() + QPoint(40, 30);
        dialog->move(moved);
        WaitFor([&] { return dialog->pos() == moved; });
        Settle();
        moved = dialog->pos();
        dialog->LMDLabel1->SetCaption(QStringLiteral("kept"));

        // Minimised by the window manager, and brought back by it as a
        // taskbar asks it to.
        QWindow* handle = dialog->windowHandle();
        AskTheWindowManager(dialog->winId(), "WM_CHANGE_STATE", 3);
        minimised = WaitFor([&] {
            return !handle->isExposed() && XProperty(dialog->winId(), "WM_STATE").contains(QStringLiteral("Iconic"));
        }, 10000);
        AskTheWindowManager(dialog->winId(), "_NET_ACTIVE_WINDOW", 2);
        WaitFor([&] {
            return handle->isExposed() && XProperty(dialog->winId(), "WM_STATE").contains(QStringLiteral("Normal"));
        }, 10000);
        Settle(500);
        restored = dialog->size();
        back = dialog->pos();
        caption = dialog->LMDLabel1->Caption();
        dialog->Label2Click(nullptr);
    });
    window.Details1->trigger();
    Tarnwick = nullptr;
    ASSERT_TRUE(minimised) << "the window manager did not minimise the dialog";
    EXPECT_GT(opened.width(), 350);
    EXPECT_EQ(restored, opened);
    EXPECT_EQ(back, moved);
    EXPECT_EQ(caption, QStringLiteral("kept")) << "the language is not applied again";
}

// Placed far below the screen by a translation before it is shown: the
// window comes back with its whole frame, as the window manager draws it,
// on the screen.
TEST_F(Desktop, AWindowATranslationPlacesFarBelowComesBackWithItsWholeFrame)
{
    WriteEnglish("<Translation><Tarnwick Left=\"50\" Top=\"2000000000\"/></Translation>");
    TTarnwick window;
    window.ComboLanguage->SetItemIndex(1);
    window.ApplyLanguage();
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.windowHandle()->isExposed(); }));
    WaitFor([&] { return XProperty(window.winId(), "WM_STATE").contains(QStringLiteral("Normal")); }, 10000);
    const QRect area = window.screen()->availableGeometry();
    WaitFor([&] { return area.contains(window.frameGeometry()); });
    Settle();
    EXPECT_GT(window.frameGeometry().height(), window.height()) << "framed by the window manager";
    EXPECT_TRUE(area.contains(window.frameGeometry())) << ::testing::PrintToString(window.frameGeometry());
    EXPECT_EQ(window.size(), QSize(TarnwickClientWidth, TarnwickClientHeight));
}

TEST_F(Desktop, AMenuItemsShortCutFromATranslationWorksWhereItsMenuBelongs)
{
    WriteEnglish("<Translation><Tarnwick><Alsbekanntkennzeichnen1 ShortCut=\"Ctrl+K\"/></Tarnwick></Translation>");
    TTarnwick window;
    window.ComboLanguage->SetItemIndex(1);
    window.ApplyLanguage();
    ASSERT_EQ(window.Alsbekanntkennzeichnen1->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &window; }));
    TListItem* row = window.CompListView->Items()->Add();
    row->SetCaption(QStringLiteral("pc"));
    row->AddSubItem(QStringLiteral("192.0.2.20"));
    row->SetImageIndex(1);
    window.CompListView->SetSelected(row);

    // Elsewhere in the window the key does nothing.
    window.LMDExplorerBarStorage1Sections2Items0Click(nullptr);
    window.RtfHistory->setFocus();
    ASSERT_TRUE(WaitFor([&] { return window.RtfHistory->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(row->ImageIndex(), 1);

    // On the connected list it marks the selected computer known.
    window.LMDExplorerBarStorage1Sections0Items0Click(nullptr);
    window.CompListView->setFocus();
    ASSERT_TRUE(WaitFor([&] { return window.CompListView->isAncestorOf(QApplication::focusWidget()) ||
                                     window.CompListView->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return row->ImageIndex() == 0; }));
}

TEST_F(Desktop, OnlyTheFirstActivationMovesThePageWhereverTheFocusGoesLater)
{
    TTarnwick window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &window; }));
    EXPECT_EQ(window.LMDNoteBook1->PageIndex(), 0);  // off the logo
    EXPECT_EQ(window.Notebook1->PageIndex(), 0);

    // A context menu opened and closed.
    window.LMDExplorerBarStorage1Sections1Items0Click(nullptr);
    window.RtfHistoryPopup->popup(window.mapToGlobal(QPoint(300, 100)));
    ASSERT_TRUE(WaitFor([&] { return window.RtfHistoryPopup->isVisible(); }));
    Settle();
    window.RtfHistoryPopup->close();
    Settle();
    EXPECT_EQ(window.LMDNoteBook1->PageIndex(), 2);

    // Away to another program and back.
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--other-program")});
    ASSERT_TRUE(other.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([] { return QApplication::activeWindow() == nullptr; }));
    other.terminate();
    other.waitForFinished(5000);
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &window; }));
    Settle();
    EXPECT_EQ(window.LMDNoteBook1->PageIndex(), 2);

    // Back from a dialog opened on the friendly page: still the friendly page.
    window.LMDExplorerBarStorage1Sections0Items1Click(nullptr);
    QDialog details(&window);
    details.show();
    details.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &details; }));
    details.close();
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &window; }));
    Settle();
    EXPECT_EQ(window.LMDNoteBook1->PageIndex(), 1);
    EXPECT_EQ(window.Notebook1->PageIndex(), 1);
}

// With trayer as the notification area.
class Tray : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        if (qgetenv("TARNWICK_DESKTOP") != "tray")
            GTEST_SKIP() << "needs a notification area (with-desktop.sh --tray)";
        ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    }
};

TEST_F(Tray, TheFirstShowAfterAHiddenStartShowsTheWindowAtItsPlace)
{
    struct Case {
        const char* What;
        bool Stored;  // a stored minimised state; otherwise "-min"
    };
    for (const Case& c : {Case{"-min", false}, Case{"a stored minimised state", true}}) {
        SCOPED_TRACE(c.What);
        const QRect place(300, 200, 705, 358);
        StoreSettings(QStringLiteral("[Settings]\nFormVersion=0\nShowCmd=%1\nNormPos=300,200,1005,558\n")
                          .arg(c.Stored ? 2 : 1)
                          .toLatin1());
        TTarnwick window;
        window.show();
        if (!c.Stored) {
            window.StartupMinTimer->SetInterval(1000);
            window.StartupMinTimer->SetEnabled(true);
        }
        ASSERT_TRUE(WaitFor([&] { return !window.isVisible(); }));
        Settle();
        ASSERT_FALSE(Viewable(window));

        window.Tarnwickanzeigen1Click(nullptr);
        EXPECT_TRUE(WaitFor([&] { return window.windowHandle()->isExposed() && Viewable(window); }));
        Settle();
        EXPECT_TRUE(Viewable(window));
        EXPECT_EQ(window.geometry(), place);
    }
}

TEST_F(Tray, MinimisingHidesIntoTheTrayAndShowingBringsItBack)
{
    TTarnwick window;
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.windowHandle()->isExposed(); }));
    Settle();
    const QRect place = window.geometry();
    window.setWindowState(Qt::WindowMinimized);  // as the minimise button does
    ASSERT_TRUE(WaitFor([&] { return !window.isVisible(); }));
    Settle();
    EXPECT_FALSE(Viewable(window));
    window.Tarnwickanzeigen1Click(nullptr);
    EXPECT_TRUE(WaitFor([&] { return window.windowHandle()->isExposed() && Viewable(window); }));
    Settle();
    EXPECT_EQ(window.geometry(), place);
}

// No notification area: openbox alone.
class NoTray : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        if (qgetenv("TARNWICK_DESKTOP") != "plain")
            GTEST_SKIP() << "needs a desktop without a notification area (with-desktop.sh)";
        ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    }
};

TEST_F(NoTray, AHiddenStartLeavesTheWindowIconicOnTheTaskbar)
{
    TTarnwick window;
    window.show();
    window.StartupMinTimer->SetInterval(300);
    window.StartupMinTimer->SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return window.isMinimized(); }));
    Settle(1000);
    EXPECT_TRUE(window.isVisible());
    // Iconic, not withdrawn: the window manager keeps it on its list.
    EXPECT_TRUE(XProperty(window.winId(), "WM_STATE").contains(QStringLiteral("Iconic")))
        << XProperty(window.winId(), "WM_STATE").toStdString();
}

TEST_F(NoTray, ANotificationAreaThatComesLaterGetsTheIconAndOneThatGoesGivesTheWindowBack)
{
    TTarnwick window;
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.windowHandle()->isExposed(); }));
    QProcess trayer;
    trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom"),
                                             QStringLiteral("--widthtype"), QStringLiteral("request")});
    if (!trayer.waitForStarted(5000))
        GTEST_SKIP() << "trayer is not installed";
    EXPECT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    // Embedded: the icon has a place on the screen.
    EXPECT_TRUE(WaitFor([&] { return !window.CoolTrayIcon1->geometry().isEmpty(); }));
    window.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }));

    // The panel ends: the window comes back to the taskbar, minimised.
    trayer.terminate();
    trayer.waitForFinished(5000);
    EXPECT_TRUE(WaitFor([&] { return window.isVisible(); }));
    Settle(500);
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(XProperty(window.winId(), "WM_STATE").contains(QStringLiteral("Iconic")))
        << XProperty(window.winId(), "WM_STATE").toStdString();
}

// A session manager's checkpoint and log-out, through Qt's own session
// management on X11, with a real worker (inside the lab).
class Session : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        if (g_session.Pid <= 0 || !lab::Present())
            GTEST_SKIP() << "needs the session manager stand-in and the lab";
    }
};

TEST_F(Session, ACheckpointLeavesTheSweepAndALogOutRunsOneCloseQueryAndEndsTheProgram)
{
    TTarnwick window;
    Tarnwick = &window;
    const int silent = lab::SilentIp().section(QLatin1Char('.'), 3).toInt();
    window.IPStart->SetValue(silent);
    window.IPEnd->SetValue(silent);
    window.CSPingTimeout->SetValue(50);
    std::optional<int> endedWith;
    TerminationWatch watch([&] { return window.Terminate(); }, [&](int status) { endedWith = status; });
    window.FormCreate();
    window.show();
    watch.Arm();
    ASSERT_TRUE(WaitFor([] { return g_session.Heard("registered"); }));
    const auto shutdowns = [&] {
        return window.RtfHistory->Lines().filter(QStringLiteral(": Das Programm wurde beendet.")).size();
    };

    g_session.Tell("checkpoint");
    ASSERT_TRUE(WaitFor([] { return g_session.Heard("done 1"); }));
    Settle(500);
    EXPECT_FALSE(endedWith.has_value());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(shutdowns(), 0);
    ASSERT_NE(window.Worker, nullptr);
    EXPECT_TRUE(window.Worker->isRunning());

    // What happens between the checkpoint and the end is stored at the end:
    // deferring the close query to the end loses nothing.
    window.AddHistoryEntry(QStringLiteral("New-Unknown"), QStringLiteral("after-the-checkpoint"));

    g_session.Tell("logout");
    ASSERT_TRUE(WaitFor([] { return g_session.Heard("die"); }));
    ASSERT_TRUE(WaitFor([&] { return endedWith.has_value(); }, 10000));
    EXPECT_EQ(*endedWith, 0);
    EXPECT_EQ(window.Worker, nullptr);
    EXPECT_EQ(shutdowns(), 1);
    TJvRichEdit reread;
    reread.LoadFromFile(m_folder.filePath(QStringLiteral("history.dat")));
    EXPECT_EQ(reread.Lines().filter(QStringLiteral(": Das Programm wurde beendet.")).size(), 1);
    EXPECT_EQ(reread.Lines().filter(QStringLiteral("after-the-checkpoint")).size(), 1);
    Tarnwick = nullptr;
}

// The history view driven through the X server: xdotool moves the pointer
// and presses buttons and keys as a user does; another program reads the
// primary selection.
class HistoryView : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            if (!qEnvironmentVariableIsEmpty("CI"))
                FAIL() << "xdotool is not installed (scripts/deps.sh --tests)";
            GTEST_SKIP() << "xdotool is not installed";
        }
        QFont font(QStringLiteral("Arial"), 8);
        font.setBold(true);
        m_view.setFont(font);
        m_view.resize(420, 200);
        m_view.move(100, 100);
    }

    void Fill(int entries)
    {
        for (int i = 0; i < entries; ++i) {
            m_view.SetSelAttributes(true, clBlack);
            m_view.AppendLine(QStringLiteral("2026.03.01 10:11:12: "));
            m_view.SetSelAttributes(false, clRed);
            m_view.InsertAtCaret(QStringLiteral("Der Computer pc-%1 wurde gefunden").arg(i));
        }
    }

    // Shows the view, active, at its top.
    void ShowAtTop()
    {
        m_view.show();
        m_view.activateWindow();
        ASSERT_TRUE(WaitFor([&] { return m_view.windowHandle()->isExposed() && QApplication::activeWindow() == &m_view; }));
        Settle();
        ASSERT_TRUE(Xdo({"key", "ctrl+Home"}));
        ASSERT_TRUE(WaitFor([&] { return m_view.verticalScrollBar()->value() == 0 && m_view.SelStart() == 0; }));
    }

    static bool Xdo(const QStringList& args)
    {
        QProcess xdo;
        xdo.start(QStringLiteral("xdotool"), args);
        if (!xdo.waitForStarted(5000))
            return false;
        WaitFor([&] { return xdo.state() == QProcess::NotRunning; }, 10000);
        Settle(100);
        return xdo.exitStatus() == QProcess::NormalExit && xdo.exitCode() == 0;
    }

    // Moves the pointer to a point of the view's text area.
    bool PointAt(const QPoint& at) const
    {
        const QPoint global = m_view.viewport()->mapToGlobal(at);
        return Xdo({"mousemove", QString::number(global.x()), QString::number(global.y())});
    }

    // The primary selection as another program gets it.
    static QString Primary()
    {
        QProcess reader;
        reader.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-primary")});
        if (!reader.waitForStarted(5000))
            return QStringLiteral("<not started>");
        WaitFor([&] { return reader.state() == QProcess::NotRunning; }, 10000);
        return QString::fromUtf8(reader.readAllStandardOutput());
    }

    // Another owner first: what is read after it is the view's.
    static void TakePrimaryAway() { QGuiApplication::clipboard()->setText(QStringLiteral("vorher"), QClipboard::Selection); }

    int RowHeight() const { return QFontMetrics(m_view.font()).lineSpacing(); }

    TJvRichEdit m_view;
};

TEST_F(HistoryView, AWheelNotchAndASelectionHeldBelowTheWindowScroll)
{
    Fill(200);
    ShowAtTop();
    QScrollBar* bar = m_view.verticalScrollBar();
    ASSERT_TRUE(PointAt(QPoint(40, 40)));
    ASSERT_TRUE(Xdo({"click", "5"}));  // one notch down
    EXPECT_TRUE(WaitFor([&] { return bar->value() == QApplication::wheelScrollLines(); })) << bar->value();
    ASSERT_TRUE(Xdo({"click", "4"}));
    EXPECT_TRUE(WaitFor([&] { return bar->value() == 0; })) << bar->value();

    // Pressed on the first row, moved below the window and held still there.
    TakePrimaryAway();
    ASSERT_TRUE(PointAt(QPoint(2, 8)));
    ASSERT_TRUE(Xdo({"mousedown", "1"}));
    ASSERT_TRUE(PointAt(QPoint(60, m_view.viewport()->height() + 30)));
    const int held = bar->value();
    EXPECT_TRUE(WaitFor([&] { return bar->value() >= held + 20; })) << bar->value();
    ASSERT_TRUE(Xdo({"mouseup", "1"}));
    const int released = bar->value();
    Settle(300);
    EXPECT_EQ(bar->value(), released);

    EXPECT_EQ(m_view.SelStart(), 0);
    EXPECT_GE(m_view.CaretPos().y(), released + 5);
    EXPECT_EQ(Primary(), m_view.SelText());
}

TEST_F(HistoryView, ATripleClickSelectsTheLineAndKeysFillThePrimarySelection)
{
    Fill(3);
    ShowAtTop();
    const QStringList lines = m_view.Lines();

    TakePrimaryAway();
    ASSERT_TRUE(PointAt(QPoint(80, 6 + RowHeight())));
    ASSERT_TRUE(Xdo({"click", "--repeat", "3", "--delay", "80", "1"}));
    EXPECT_TRUE(WaitFor([&] { return m_view.SelText() == lines[1]; })) << m_view.SelText().toStdString();
    EXPECT_EQ(Primary(), lines[1]);

    struct Case {
        const char* keys;
        QString selected;
    };
    const Case cases[] = {
        {"ctrl+Home shift+End", lines[0]},
        {"ctrl+Home shift+Down shift+Down", lines[0] + "\n" + lines[1] + "\n"},
        {"ctrl+a", lines.join(u'\n')},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.keys);
        TakePrimaryAway();
        ASSERT_TRUE(Xdo(QStringList{QStringLiteral("key")} + QString::fromLatin1(tc.keys).split(u' ')));
        EXPECT_TRUE(WaitFor([&] { return m_view.SelText() == tc.selected; })) << m_view.SelText().toStdString();
        EXPECT_EQ(Primary(), tc.selected);
        // What a screen reader reads as the selection.
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&m_view)->textInterface();
        ASSERT_NE(text, nullptr);
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        EXPECT_EQ(text->text(start, end), tc.selected);
    }
}

} // namespace

// Another program for the activation test: one window that takes the focus.
int OtherProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Another program"));
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);
    return app.exec();
}

// Another program for the view's tests: prints the primary selection.
int PrintPrimary(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::fputs(QGuiApplication::clipboard()->text(QClipboard::Selection).toUtf8().constData(), stdout);
    return 0;
}

int main(int argc, char** argv)
{
    KeepOffTheMachinesNetwork();
    if (argc > 1 && std::strcmp(argv[1], "--other-program") == 0)
        return OtherProgram(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--print-primary") == 0)
        return PrintPrimary(argc, argv);
    if (const char* manager = std::getenv("TARNWICK_FAKE_SESSION_MANAGER");
        manager && *manager && !qEnvironmentVariableIsEmpty("TARNWICK_DESKTOP")) {
        if (!g_session.Start(manager)) {
            std::fprintf(stderr, "the session manager stand-in did not start\n");
            return 1;
        }
    }
    // Nothing a window stores goes to the user's folders, beside the built
    // program or into the current directory.
    TestSandbox sandbox;
    SetProgramFolder(sandbox.ProgramFolder());
    FailOnModalBoxes();
    if (qEnvironmentVariableIsEmpty("TARNWICK_DESKTOP"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    int result;
    {
        TApplication app(argc, argv);
        app.SetTitle(QStringLiteral("Tarnwick"));
        QApplication::setApplicationName(QStringLiteral("Tarnwick"));
        QApplication::setQuitOnLastWindowClosed(false);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    // After the application has left the session, or libSM ends the process.
    g_session.Stop();
    return result;
}
