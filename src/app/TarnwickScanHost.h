#pragma once
// The main window as the scan worker sees it: forwards the worker's
// requests to the window's components. The worker calls the main-thread
// members only inside its blocking hand-off.

#include "CheckIPsHost.h"

class TTarnwick;

class TarnwickScanHost final : public CheckIPsHost {
public:
    explicit TarnwickScanHost(TTarnwick& window) : m_window(window) {}

    void ShowRange(const QString& prefix) override;
    void AddConnectedComputer(const QString& name, const QString& address) override;
    void ShowNewComputerBalloon(const QString& name, const QString& address) override;
    void RemoveConnectedComputer(const QString& address) override;

    int CompListViewCount() override;
    QString CompListViewAddress(int row) override;
    QStringList WhitelistItems() override;

    void SetProgressBar1Min(int value) override;
    void SetProgressBar1Max(int value) override;
    void SetProgressBar1Position(int value) override;

    int IPStartValue() override;
    int IPEndValue() override;
    int CSPingTimeoutValue() override;
    bool CkbNotInformChecked() override;
    TUlmgardLogFile& LogFile() override;

private:
    TTarnwick& m_window;
};
