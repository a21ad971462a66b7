#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
}

TDesktopNotifications::TDesktopNotifications(QObject* parent) : QObject(parent) {}

bool TDesktopNotifications::Available()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    QDBusConnectionInterface* names = bus.interface();
    if (names->isServiceRegistered(kService))
        return true;
    // Many desktops start the service on the first request.
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

bool TDesktopNotifications::Show(const QString& title, const QString& text, const QString& iconName, int timeoutMs)
{
    if (!Available())
        return false;
    // Only the newest counts: it replaces whatever was shown before. While
    // the service has not yet answered the last request (its id is what the
    // next one replaces), the newest waits for that answer.
    m_waiting = Request{title, text, iconName, timeoutMs};
    if (!m_busy)
        SendWaiting();
    return true;
}

void TDesktopNotifications::SendWaiting()
{
    if (!m_waiting)
        return;
    m_busy = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Nothing here waits for the service: it may be slow to start, and the
    // main thread serves the sweep.
    if (!m_knowsCapabilities) {
        const QDBusMessage capabilities =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(capabilities), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<QStringList> reply = *w;
            w->deleteLater();
            m_busy = false;
            if (!reply.isValid()) {
                m_waiting.reset();  // no service after all: dropped
                return;
            }
            m_knowsCapabilities = true;
            m_markup = reply.value().contains(QStringLiteral("body-markup"));
            SendWaiting();
        });
        return;
    }
    const Request request = *m_waiting;
    m_waiting.reset();
    // The body is markup where the service reads markup; names from the
    // network must stay text.
    const QString body = m_markup ? request.Text.toHtmlEscaped() : request.Text;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Tarnwick") << m_lastId << request.IconName << request.Title << body << QStringList()
         << QVariantMap() << request.TimeoutMs;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (reply.isValid())
            m_lastId = reply.value();  // the next one replaces it
        m_busy = false;
        SendWaiting();
    });
}
