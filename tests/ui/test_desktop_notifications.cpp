// Balloons without a notification area: handed to the desktop's
// notification service on the session bus. Runs only on a bus of its own
// (CTest starts it under dbus-run-session with TARNWICK_PRIVATE_BUS set), where
// a small stand-in for the service records what it is sent.
#include "TrayIcon.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Polls done while processing events in 10 ms slices until it holds or ms elapse. It returns one
// final check, so a condition met right at the deadline still counts.
bool WaitFor(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Exported slots become the service's D-Bus methods. Notify records each call, and GetCapabilities
// answers from Capabilities as Offer set it.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString App;
        uint Replaces;
        QString Icon, Summary, Body;
        int Timeout;
    };
    QList<Call> Calls;
    QStringList Capabilities;

public slots:
    QStringList GetCapabilities() { return Capabilities; }
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int timeout)
    {
        Calls.append({app, replaces, icon, summary, body, timeout});
        // The id is 40 plus the count after the append, so the first call gets 41, the id the
        // second call is expected to replace.
        return 40 + uint(Calls.size());
    }
};

// SetUp skips unless the private-bus variable is set. It opens a separate named connection,
// distinct from the process's default session connection, to serve the fake service.
class Notifications : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TARNWICK_PRIVATE_BUS"))
            GTEST_SKIP() << "needs a session bus of its own (ctest -R notifications)";
        ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // offscreen has no tray
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications")));
        ASSERT_TRUE(m_bus->isConnected());
    }
    // Unregisters the path and the name, then drops the object before disconnecting by name, so
    // the next test can register again.
    void TearDown() override
    {
        if (m_bus) {
            m_bus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            m_bus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            m_bus.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
        }
    }
    // Must run before the tray sends anything. It sets the capabilities first, then registers the
    // object path, then the service name.
    void Offer(const QStringList& capabilities)
    {
        m_service.Capabilities = capabilities;
        ASSERT_TRUE(m_bus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_service,
                                          QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_bus->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    std::unique_ptr<QDBusConnection> m_bus;
    FakeNotificationService m_service;
};

TEST_F(Notifications, WithoutATrayBalloonsBecomeNotificationsThatReplaceTheLastOne)
{
    struct Row {
        const char* What;
        QStringList Capabilities;
        QString Body;  // as the service gets "Der Computer <b>x</b> & y"
    };
    // With body-markup offered, the text arrives escaped; without it, the text arrives unchanged.
    const Row rows[] = {
        {"a service that reads markup", {"body", "body-markup"}, "Der Computer &lt;b&gt;x&lt;/b&gt; &amp; y"},
        {"a service of plain text", {"body"}, "Der Computer <b>x</b> & y"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        m_service.Calls.clear();
        Offer(row.Capabilities);
        TTrayIcon tray(nullptr, QStringLiteral("CoolTrayIcon1"));
        const QString longTitle = QString(70, QLatin1Char('T'));
        // The 70-letter title is sent, and it arrives as 63 letters.
        EXPECT_TRUE(tray.ShowBalloonHint(longTitle, QStringLiteral("Der Computer <b>x</b> & y"), bitInfo, 10));
        // Notify arrives asynchronously, so each call is awaited before the next balloon is sent.
        ASSERT_TRUE(WaitFor([&] { return m_service.Calls.size() == 1; }));
        EXPECT_TRUE(tray.ShowBalloonHint(QStringLiteral("Zweiter"), QStringLiteral("Text"), bitInfo, 10));
        ASSERT_TRUE(WaitFor([&] { return m_service.Calls.size() == 2; }));

        const auto& first = m_service.Calls[0];
        EXPECT_EQ(first.App, "Tarnwick");
        EXPECT_EQ(first.Replaces, 0u);
        EXPECT_EQ(first.Icon, "dialog-information");
        EXPECT_EQ(first.Summary, QString(63, QLatin1Char('T')));  // cut as the tray cuts it
        EXPECT_EQ(first.Body, row.Body);
        EXPECT_EQ(first.Timeout, 10000);
        EXPECT_EQ(m_service.Calls[1].Replaces, 41u);  // the one still shown goes
        // Unregistered after each row so that the next row's Offer can register the name again.
        m_bus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
}

// With no Offer there is no service: ShowBalloonHint returns false but still counts the balloon.
// The 100 ms wait lets any stray call arrive before checking.
TEST_F(Notifications, WithoutTheServiceBalloonsAreDroppedQuietly)
{
    TTrayIcon tray(nullptr, QStringLiteral("CoolTrayIcon1"));
    EXPECT_FALSE(tray.ShowBalloonHint(QStringLiteral("Titel"), QStringLiteral("Text"), bitInfo, 10));
    EXPECT_EQ(tray.BalloonCount(), 1);
    WaitFor([] { return false; }, 100);
    EXPECT_TRUE(m_service.Calls.isEmpty());
}

} // namespace

#include "test_desktop_notifications.moc"
