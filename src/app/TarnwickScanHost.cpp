/*
 * Passes each request of the scan worker to a component of the main window it was built with. The
 * setters and the list reads touch the widgets directly. The reads of the range, the timeout and
 * the notify box go through the components' any-thread accessors.
 */
#include "TarnwickScanHost.h"

#include "ExtCtrls.h"
#include "ListView.h"
#include "SpinEdit.h"
#include "StdCtrls.h"
#include "Twicku.h"

void TarnwickScanHost::ShowRange(const QString& prefix)
{
    // Both labels always show the same prefix.
    m_window.LMDLabel5->SetCaption(prefix);
    m_window.LMDLabel6->SetCaption(prefix);
}

void TarnwickScanHost::AddConnectedComputer(const QString& name, const QString& address)
{
    m_window.AddConnectedComputer(name, address);
}

void TarnwickScanHost::ShowNewComputerBalloon(const QString& name, const QString& address)
{
    m_window.ShowNewComputerBalloon(name, address);
}

void TarnwickScanHost::RemoveConnectedComputer(const QString& address)
{
    m_window.RemoveConnectedComputer(address);
}

int TarnwickScanHost::CompListViewCount()
{
    return m_window.CompListView->Items()->Count();
}

QString TarnwickScanHost::CompListViewAddress(int row)
{
    // The address is the item's first sub-item, not its caption. A row the list does not have
    // gives an empty string instead of a failure.
    const TListItem* item = m_window.CompListView->Items()->Item(row);
    return item ? item->SubItem(0) : QString();
}

QStringList TarnwickScanHost::WhitelistItems()
{
    return m_window.Whitelist->Items();
}

void TarnwickScanHost::SetProgressBar1Min(int value)
{
    m_window.ProgressBar1->SetMin(value);
}

void TarnwickScanHost::SetProgressBar1Max(int value)
{
    m_window.ProgressBar1->SetMax(value);
}

void TarnwickScanHost::SetProgressBar1Position(int value)
{
    m_window.ProgressBar1->SetPosition(value);
}

int TarnwickScanHost::IPStartValue()
{
    return m_window.IPStart->ValueFromAnyThread();
}

int TarnwickScanHost::IPEndValue()
{
    return m_window.IPEnd->ValueFromAnyThread();
}

int TarnwickScanHost::CSPingTimeoutValue()
{
    return m_window.CSPingTimeout->ValueFromAnyThread();
}

bool TarnwickScanHost::CkbNotInformChecked()
{
    return m_window.CkbNotInform->CheckedFromAnyThread();
}

TUlmgardLogFile& TarnwickScanHost::LogFile()
{
    // The window's log file has to exist, because it is dereferenced here without a check.
    return *m_window.LogFile;
}
