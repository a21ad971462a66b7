// The details of one computer: its response time now, its hardware address
// and whether it is friendly, gathered on the main thread and shown in a
// TDetailsFrm made for this one showing.

#include "Twicku.h"

#include "Detailsu.h"

#include "HTLabel.h"
#include "ListView.h"
#include "Notebook.h"
#include "StdCtrls.h"

#include "Arp.h"
#include "Checkipthread.h"
#include "Icmpping.h"
#include "Winsock.h"

#include <QPointer>

#include <algorithm>
#include <cstring>

namespace
{

// The registration authority's public OUI search; the OUI text is the query.
const QString kOuiLookup = QStringLiteral("http://standards.ieee.org/cgi-bin/ouisearch?");

} // namespace

void TTarnwick::Details1Click(QObject*)
{
    ShowDetails(CompListView, /*fromFriendlyList*/ false);
}

void TTarnwick::DetailsFriendlyClick(QObject*)
{
    ShowDetails(WhitelistListView, /*fromFriendlyList*/ true);
}

void TTarnwick::ShowDetails(TListView* list, bool fromFriendlyList)
{
    TListItem* row = list->Selected();
    if (!row)
        return;
    // The hardware address counts only when confirmed from here on.
    const auto opened = std::chrono::steady_clock::now();
    // The row is read here once; the lists may change under the open dialog.
    // A row without an address fails before anything is made or sent.
    const QString name = row->Caption();
    const QString address = row->SubItem(0);

    QPointer<TDetailsFrm> dialog = new TDetailsFrm(this);
    dialog->LMDLabel1->SetCaption(name);
    QString title = LabelInfo->Caption() + QLatin1Char(' ') + name;
    // Values enter the markup escaped: what they hold draws as written, never
    // as a tag, an entity or the end of the link's address.
    QString details = address.toHtmlEscaped() + QLatin1String("<BR><BR>");

    std::optional<std::uint32_t> roundTrip;
    if (DetailsNetwork.RespondTime) {
        roundTrip = DetailsNetwork.RespondTime(address);
    } else {
        CheckRespondTime->Set_HostName(address);
        if (const ICMP_ECHO_REPLY* reply = CheckRespondTime->ping())
            roundTrip = reply->RoundTripTime;
    }
    if (roundTrip) {
        details += QString::number(*roundTrip) + QLatin1String("&nbsp;ms <BR><BR>");
        if (fromFriendlyList)
            title += QLatin1String(" (online)");
    } else {
        details += RTTUnknown->Caption().toHtmlEscaped() + QLatin1String("<BR><BR>");
        if (fromFriendlyList)
            title += QLatin1String(" (offline)");
    }

    const QString hardwareAddress = GetMacAddress(address, opened);
    const QString oui = hardwareAddress.left(8).replace(QLatin1Char(':'), QLatin1Char('-'));
    details += QLatin1String("<FONT COLOR=\"clBlue\"><U><A href=\"") + (kOuiLookup + oui).toHtmlEscaped() +
               QLatin1String("\">") + hardwareAddress.toHtmlEscaped() + QLatin1String("</A></U></FONT>&nbsp;<BR><BR>");

    const bool friendly = fromFriendlyList || Whitelist->IndexOf(address) >= 0;
    details += (friendly ? LabelYes->Caption() : LabelNo->Caption()).toHtmlEscaped();
    dialog->Notebook1->SetPageIndex(friendly ? 1 : 0);

    dialog->LMDLabel2->SetCaption(title);
    dialog->DetailsLabel->SetCaption(details);
    dialog->exec();
    delete dialog;  // already gone when its owner went while it was open
}

QString TTarnwick::GetMacAddress(const QString& Address, std::chrono::steady_clock::time_point openedAt)
{
    const std::uint32_t destination = platform::inet_addr(Address);
    const QString own = DetailsNetwork.OwnAddress ? DetailsNetwork.OwnAddress() : CheckIPs::GetIPAddress(QString());
    const std::uint32_t source = platform::inet_addr(own);

    std::uint8_t buffer[8];
    std::memset(buffer, 0xFF, sizeof buffer);
    std::uint32_t length = 6;
    const std::uint32_t result = DetailsNetwork.SendARP ? DetailsNetwork.SendARP(destination, source, buffer, &length)
                                                        : platform::SendARP(destination, source, buffer, &length, openedAt);
    if (result != platform::ARP_NO_ERROR || length == 0)
        return RTTUnknown->Caption();
    length = std::min<std::uint32_t>(length, sizeof buffer);

    QString text;
    for (std::uint32_t i = 0; i < length; ++i)
        text += QString::asprintf(i + 1 < length ? "%02X:" : "%02X", unsigned(buffer[i]));
    return text;
}
