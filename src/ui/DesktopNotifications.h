#pragma once
// Balloons where there is no notification area: the desktop's notification
// service (org.freedesktop.Notifications on the session bus), which Qt's
// own tray uses too. Without a session bus or such a service a balloon is
// dropped quietly.

#include <QObject>
#include <QString>

#include <optional>

class TDesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit TDesktopNotifications(QObject* parent = nullptr);

    // Hands a notification to the service, replacing the one this object
    // showed last. Returns whether it was handed over (the service answers
    // later; a failure then is dropped).
    bool Show(const QString& title, const QString& text, const QString& iconName, int timeoutMs);

    // Whether the session offers the service.
    static bool Available();

private:
    struct Request {
        QString Title, Text, IconName;
        int TimeoutMs;
    };
    void SendWaiting();

    uint m_lastId = 0;
    bool m_knowsCapabilities = false;
    bool m_markup = false;
    bool m_busy = false;                // a request is with the service
    std::optional<Request> m_waiting;  // the newest balloon not yet sent
};
