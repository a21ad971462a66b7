#pragma once
// Turns the ways a Linux desktop asks a program to end (SIGTERM from a
// service manager or `kill`, the session manager's commit-data request at
// log-out) into one callback on the main thread, so that they run the same
// close query as the window's close button.

#include <QObject>
#include <functional>

class QSocketNotifier;

class TerminationWatch : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatch(std::function<void()> onCloseRequest, QObject* parent = nullptr);
    ~TerminationWatch() override;

private:
    void ReadSignalPipe();

    std::function<void()> m_onCloseRequest;
    QSocketNotifier* m_notifier = nullptr;
};
