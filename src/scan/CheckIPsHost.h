#pragma once
// What the scan worker needs of the main window. The main window implements
// it; the worker calls the main-thread members only through its blocking
// hand-off (CheckIPs::Synchronize), never directly from its own thread.

#include <QString>
#include <QStringList>

class TUlmgardLogFile;

class CheckIPsHost {
public:
    virtual ~CheckIPsHost() = default;

    // --- Main thread only (called inside a hand-off while the worker waits) ---

    // Sets the captions of the two range labels (LMDLabel5, LMDLabel6).
    virtual void ShowRange(const QString& prefix) = 0;
    // Arrival: appends the row and writes its history entry.
    virtual void AddConnectedComputer(const QString& name, const QString& address) = 0;
    // Arrival balloon, right after AddConnectedComputer when one is due.
    virtual void ShowNewComputerBalloon(const QString& name, const QString& address) = 0;
    // Departure: balloon (when due), history entry, row deleted.
    virtual void RemoveConnectedComputer(const QString& address) = 0;

    // CompListView: row count and the address text (sub-item 0) of a row.
    virtual int CompListViewCount() = 0;
    virtual QString CompListViewAddress(int row) = 0;
    // The lines of the hidden Whitelist list box, top to bottom.
    virtual QStringList WhitelistItems() = 0;

    // ProgressBar1.
    virtual void SetProgressBar1Min(int value) = 0;
    virtual void SetProgressBar1Max(int value) = 0;
    virtual void SetProgressBar1Position(int value) = 0;

    // --- Any thread: values of the moment, read without the main thread ---

    virtual int IPStartValue() = 0;        // first host number
    virtual int IPEndValue() = 0;          // last host number
    virtual int CSPingTimeoutValue() = 0;  // echo timeout, ms
    virtual bool CkbNotInformChecked() = 0;
    // The log component: its Tag (1 = logging on) is read before every
    // message; only the worker writes to it while it runs.
    virtual TUlmgardLogFile& LogFile() = 0;
};
