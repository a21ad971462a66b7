// The main window on a real X desktop (tests/desktop/with-desktop.sh): what
// the window manager and the X server make of hiding into the tray and
// showing again, of minimising without a notification area, and of the
// boxes' titles. Outside such a desktop every test is skipped.
#include "AppInfo.h"
#include "Application.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "TrayIcon.h"
#include "Twicku.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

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
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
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
        SetProgramFolder(m_folder.path());
    }
    void TearDown() override { SetProgramFolder(QString()); }

    void StoreSettings(const QByteArray& text)
    {
        ASSERT_TRUE(QDir().mkpath(m_config.filePath(QStringLiteral("Brackenfold Software"))));
        QFile file(m_config.filePath(QStringLiteral("Brackenfold Software/Tarnwick.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_config;
    QTemporaryDir m_folder;
};

class Desktop : public DesktopTest {};

TEST_F(Desktop, BoxTitlesAreExactlyTheirCaptions)
{
    TTarnwick window;
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    EXPECT_EQ(XProperty(window.winId(), "_NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = \"Tarnwick\"");

    QString title;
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

} // namespace

int main(int argc, char** argv)
{
    // Nothing a window stores goes to the user's folders.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("TARNWICK_DESKTOP"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Tarnwick"));
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
