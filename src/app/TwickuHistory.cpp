// TTarnwick: computers that arrive and leave, their balloons, and the
// history view with its pop-up menu.

#include "Twicku.h"

#include "Graphics.h"
#include "ListView.h"
#include "RichEdit.h"
#include "StdCtrls.h"
#include "TrayIcon.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace
{

// Seconds each tray balloon stays up; every balloon goes through ShowBalloon, so all of them share
// this duration.
constexpr int kBalloonSeconds = 10;
// Thirty-five dashes, appended as a rule after each shutdown entry so that one run's history is
// set off from the next.
const QString kDashLine = QString(35, QLatin1Char('-'));

// The time separator of the user's regional settings, taken from the
// locale's short time format ("HH:mm" gives ":"); ":" when it names none.
QString TimeSeparator()
{
    // Worked out on the first call only and kept for the rest of the run, so a change to the
    // regional settings while the program runs is not picked up.
    static const QString separator = [] {
        const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
        const qsizetype hour = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
        if (hour < 0)
            return QStringLiteral(":");
        qsizetype i = hour;
        // Skips the whole hour field, "HH" or "h" alike, then collects every following character
        // up to the next letter or quote; "h.mm" yields "." and "HH:mm:ss" yields ":".
        while (i < format.size() && (format[i] == u'h' || format[i] == u'H'))
            ++i;
        QString sep;
        while (i < format.size() && !format[i].isLetter() && format[i] != u'\'')
            sep += format[i++];
        // A format whose hour runs straight into a letter, as in "HHmm", collects nothing here and
        // falls back to ":".
        return sep.isEmpty() ? QStringLiteral(":") : sep;
    }();
    return separator;
}

} // namespace

QString TTarnwick::HistoryStamp(const QDateTime& when)
{
    const QString sep = TimeSeparator();
    const QDate d = when.date();
    const QTime t = when.time();
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    // The first arg fills %1 with the year padded to four digits, the second fills %2 and %3 at
    // once; month 3, day 7 and hour 9 all come out with a leading zero, as "03", "07" and "09".
    return QStringLiteral("%1.%2.%3 ").arg(d.year(), 4, 10, QLatin1Char('0')).arg(two(d.month()), two(d.day())) +
           two(t.hour()) + sep + two(t.minute()) + sep + two(t.second());
}

QString TTarnwick::FriendlyDisplayName(const QString& address, const QString& fallback) const
{
    // Searches the visible friendly list, not the hidden Whitelist box. The first row whose first
    // sub-item equals the address gives its caption, rows without sub-items are skipped, and with
    // no match the caller's name is kept.
    TListItems* rows = WhitelistListView->Items();
    for (int i = 0; i < rows->Count(); ++i) {
        TListItem* row = rows->Item(i);
        if (row->SubItemCount() > 0 && row->SubItem(0) == address)
            return row->Caption();
    }
    return fallback;
}

void TTarnwick::ShowBalloon(const QString& title, const QString& text)
{
    CoolTrayIcon1->ShowBalloonHint(title, text, bitInfo, kBalloonSeconds);
}

void TTarnwick::AddConnectedComputer(const QString& name, const QString& address)
{
    // The row is appended at the end. Its image index follows the image list's order (2 friendly,
    // 1 unknown), and the history entry uses the same shown name as the row.
    TListItem* row = CompListView->Items()->Add();
    const bool friendly = Whitelist->IndexOf(address) >= 0;
    const QString shown = friendly ? FriendlyDisplayName(address, name) : name;
    row->SetCaption(shown);
    row->SetImageIndex(friendly ? 2 : 1);
    row->AddSubItem(address);
    AddHistoryEntry(friendly ? QStringLiteral("New-Friendly") : QStringLiteral("New-Unknown"), shown);
}

void TTarnwick::ShowNewComputerBalloon(const QString& name, const QString& address)
{
    // Chooses the name the same way AddConnectedComputer does, so the balloon and the list row
    // agree.
    const QString shown = Whitelist->IndexOf(address) >= 0 ? FriendlyDisplayName(address, name) : name;
    ShowBalloon(BaloonHintCaption->Caption(), FillCaption(BaloonHint->Caption(), shown));
}

void TTarnwick::RemoveConnectedComputer(const QString& address)
{
    // Only the first row carrying the address is taken; when none matches, no balloon is shown and
    // no history entry is written.
    TListItems* rows = CompListView->Items();
    TListItem* row = nullptr;
    for (int i = 0; i < rows->Count(); ++i) {
        TListItem* candidate = rows->Item(i);
        if (candidate->SubItemCount() > 0 && candidate->SubItem(0) == address) {
            row = candidate;
            break;
        }
    }
    if (!row)
        return;

    // On departure the option silences computers that are not friendly;
    // friendly departures are always announced.
    const bool friendly = Whitelist->IndexOf(address) >= 0;
    // The caption is read before the row is deleted, because both the balloon and the history
    // entry need it.
    const QString caption = row->Caption();
    if (friendly || !CkbNotInform->Checked())
        ShowBalloon(BaloonRemoveHintCaption->Caption(), FillCaption(BaloonRemoveHint->Caption(), caption));
    AddHistoryEntry(QStringLiteral("Logoff"), caption);
    rows->Delete(row->Index());
}

void TTarnwick::AppendHistoryStamp()
{
    // The stamp opens a new line ending in ": "; AddHistoryLine then switches attributes and
    // inserts its text at the caret, so stamp and text share one line.
    RtfHistory->SetSelAttributes(true, clBlack);
    RtfHistory->AppendLine(HistoryStamp(QDateTime::currentDateTime()) + QStringLiteral(": "));
}

void TTarnwick::AddHistoryLine(TColor color, const QString& text)
{
    AppendHistoryStamp();
    RtfHistory->SetSelAttributes(false, color);
    RtfHistory->InsertAtCaret(text);
}

void TTarnwick::AddHistoryEntry(const QString& kind, const QString& name)
{
    // Members are held as pointers to members, so the static table can name the labels of
    // whichever window calls. Captions are read at call time and follow the current language.
    struct KindRow {
        const char* Kind;
        TLabel* TTarnwick::*Label;
        bool HasName;
        TColor Color;
    };
    static const KindRow kinds[] = {
        {"Startup", &TTarnwick::HisStartup, false, clBlack},
        {"Shutdown", &TTarnwick::HisShutdown, false, clBlack},
        {"New-Unknown", &TTarnwick::HisNewUnknown, true, clRed},
        {"New-Friendly", &TTarnwick::HisNewFriendly, true, clGreen},
        {"Logoff", &TTarnwick::BaloonRemoveHint, true, clBlue},
    };
    // The kind must match one table entry exactly; an unknown kind falls through to a bare stamp
    // line with no text.
    for (const KindRow& row : kinds) {
        if (kind != QLatin1String(row.Kind))
            continue;
        const QString caption = (this->*row.Label)->Caption();
        AddHistoryLine(row.Color, row.HasName ? FillCaption(caption, name) : caption);
        // A shutdown is recognised by its label, not by its kind string.
        if (row.Label == &TTarnwick::HisShutdown)
            RtfHistory->AppendLine(kDashLine);  // in the format the entry ended with
        return;
    }
    AppendHistoryStamp();
}

void TTarnwick::Allesmarkieren1Click(QObject*)
{
    RtfHistory->SelectAllText();
}

void TTarnwick::Kopieren1Click(QObject*)
{
    RtfHistory->CopyToClipboard();
}

void TTarnwick::Verlauflschen1Click(QObject*)
{
    // Empties the view; nothing shown here saves the old text first.
    RtfHistory->ClearAll();
}
