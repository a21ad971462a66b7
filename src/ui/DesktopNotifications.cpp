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
    QDBusConnection bus = QDBusConnection::sessionBus();
    const quint64 number = ++m_sent;
    // Nothing here waits for the service: it may be slow to start, and the
    // main thread serves the sweep.
    const auto notify = [this, number, title, text, iconName, timeoutMs] {
        // The body is markup where the service reads markup; names from the
        // network must stay text.
        const QString body = m_markup ? text.toHtmlEscaped() : text;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        call << QStringLiteral("Tarnwick") << m_lastId << iconName << title << body << QStringList() << QVariantMap()
             << timeoutMs;
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, number](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isValid() && number == m_sent)
                m_lastId = reply.value();  // the next one replaces it
            w->deleteLater();
        });
    };
    if (m_knowsCapabilities) {
        notify();
        return true;
    }
    const QDBusMessage capabilities =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(capabilities), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notify](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        w->deleteLater();
        if (!reply.isValid())
            return;  // no service after all: dropped
        m_knowsCapabilities = true;
        m_markup = reply.value().contains(QStringLiteral("body-markup"));
        notify();
    });
    return true;
}
