/*
 * Implements a notification-area icon that reports tray availability, turns a double-click into
 * handler calls, and shows balloon hints. Availability comes from one function-local optional that
 * tests can set; when it is empty, the desktop is asked. A double-click runs OnDblClick and then
 * the pop-up menu's default item. Each ShowBalloonHint cuts and stores its arguments and counts
 * the call. It then passes the balloon to showMessage, or, without a notification area, to a
 * TDesktopNotifications object made on first need.
 */
#include "TrayIcon.h"

#include "DesktopNotifications.h"
#include "Menus.h"

namespace {
std::optional<bool>& TrayAvailableOverride()
{
    // Shared by every icon and kept for the life of the program; a set value wins over the
    // desktop's answer until it is cleared with {}.
    static std::optional<bool> available;
    return available;
}
}

bool TTrayIcon::TrayAvailable()
{
    if (TrayAvailableOverride())
        return *TrayAvailableOverride();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetTrayAvailableForTesting(std::optional<bool> available)
{
    TrayAvailableOverride() = available;
}

TTrayIcon::TTrayIcon(QObject* parent, const QString& name) : QSystemTrayIcon(parent)
{
    setObjectName(name);
    // Only DoubleClick activations reach DblClick; other activation reasons are ignored here.
    connect(this, &QSystemTrayIcon::activated, this, [this](ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            DblClick();
    });
}

void TTrayIcon::SetPopupMenu(TPopupMenu* menu)
{
    m_popupMenu = menu;
    setContextMenu(menu);
}

void TTrayIcon::DblClick()
{
    FireGuarded(OnDblClick, this);
    if (m_popupMenu) {
        if (TMenuItem* item = m_popupMenu->DefaultItem())
            GuardEvent([item] { item->Click(); });
    }
}

QString TTrayIcon::CutText(const QString& text, int max)
{
    // A limit of zero or below yields an empty string rather than a negative cut.
    if (max <= 0)
        return QString();
    if (text.size() <= max)
        return text;
    // For a 300-unit text and max 255, left keeps units 0 to 254; if unit 254 is a high surrogate,
    // it is chopped and 254 units remain.
    QString cut = text.left(max);
    // Never leave half of a surrogate pair at the end.
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

bool TTrayIcon::ShowBalloonHint(const QString& title, const QString& text, TBalloonHintIcon icon, int seconds)
{
    m_lastTitle = CutText(title, MaxBalloonTitle);
    m_lastText = CutText(text, MaxBalloonText);
    m_lastIcon = icon;
    m_lastSeconds = seconds;
    // Counted before delivery, so calls that reach neither the tray nor the desktop service still
    // count.
    ++m_balloonCount;

    if (!TrayAvailable()) {
        if (!m_notifications)
            m_notifications = new TDesktopNotifications(this);
        // The freedesktop standard icon names.
        QString iconName;
        switch (icon) {
        case bitInfo: iconName = QStringLiteral("dialog-information"); break;
        case bitWarning: iconName = QStringLiteral("dialog-warning"); break;
        case bitError: iconName = QStringLiteral("dialog-error"); break;
        case bitNone: break;
        }
        // Negative seconds become 0 ms; 5 seconds become 5000 ms.
        return m_notifications->Show(m_lastTitle, m_lastText, iconName, qMax(0, seconds) * 1000);
    }

    MessageIcon kind = QSystemTrayIcon::NoIcon;
    switch (icon) {
    case bitInfo: kind = QSystemTrayIcon::Information; break;
    case bitWarning: kind = QSystemTrayIcon::Warning; break;
    case bitError: kind = QSystemTrayIcon::Critical; break;
    case bitNone: break;
    }
    // A new message replaces the one still shown.
    showMessage(m_lastTitle, m_lastText, kind, qMax(0, seconds) * 1000);
    // A hidden icon returns false even though showMessage was called.
    return isVisible();
}
