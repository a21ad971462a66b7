#pragma once
// The notification-area icon with its hint, pop-up menu, double-click and
// balloon tips. Balloon titles are cut at 63 and texts at 255 characters,
// as the notification area takes them; both are shown as plain text. Where
// the desktop has no notification area, balloons become desktop
// notifications where the session offers them, and are dropped otherwise.

#include "Components.h"

#include <QSystemTrayIcon>

#include <optional>

class TDesktopNotifications;
class TPopupMenu;

enum TBalloonHintIcon { bitNone, bitInfo, bitWarning, bitError };

class TTrayIcon : public QSystemTrayIcon {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool IconVisible READ IconVisible WRITE SetIconVisible)
public:
    static constexpr int MaxBalloonTitle = 63;
    static constexpr int MaxBalloonText = 255;

    explicit TTrayIcon(QObject* parent = nullptr, const QString& name = QString());

    QString Hint() const { return toolTip(); }
    void SetHint(const QString& hint) { setToolTip(hint); }
    bool IconVisible() const { return isVisible(); }
    void SetIconVisible(bool on) { setVisible(on); }

    // Opened by the right mouse button (not owned).
    TPopupMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(TPopupMenu* menu);

    // Shows a balloon at the icon for `seconds`; a balloon still shown is
    // replaced. Returns whether one was handed to the notification area or,
    // without one, to the desktop's notification service.
    bool ShowBalloonHint(const QString& title, const QString& text, TBalloonHintIcon icon,
                         int seconds);

    // What the last ShowBalloonHint handed over (after cutting), and how many
    // balloons were shown in all.
    QString LastBalloonTitle() const { return m_lastTitle; }
    QString LastBalloonText() const { return m_lastText; }
    TBalloonHintIcon LastBalloonIcon() const { return m_lastIcon; }
    int LastBalloonSeconds() const { return m_lastSeconds; }
    int BalloonCount() const { return m_balloonCount; }

    // Whether the desktop has a notification area now. Tests of the tray's
    // own behaviour on a platform without one set the answer; {} asks the
    // desktop again.
    static bool TrayAvailable();
    static void SetTrayAvailableForTesting(std::optional<bool> available);

    // Cuts `text` to at most `max` UTF-16 units without splitting a
    // surrogate pair.
    static QString CutText(const QString& text, int max);

    // A double-click on the icon runs OnDblClick, then the default item of
    // the pop-up menu, as the icon has always done; both normally name the
    // same handler, which then must be harmless to run twice.
    TNotifyEvent OnDblClick;
    // Runs the double-click as the icon does (for tests and for code).
    void DblClick();

private:
    TPopupMenu* m_popupMenu = nullptr;
    TDesktopNotifications* m_notifications = nullptr;
    QString m_lastTitle;
    QString m_lastText;
    TBalloonHintIcon m_lastIcon = bitNone;
    int m_lastSeconds = 0;
    int m_balloonCount = 0;
};

// The window description's name for the tray component.
using TCoolTrayIcon = TTrayIcon;
