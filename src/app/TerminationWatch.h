#pragma once
// The ways a Linux desktop asks a program to end, as callbacks on the main
// thread: SIGTERM (a service manager, `kill`) asks it to close as its close
// button does; the session manager's commit-data request at log-out asks
// only whether the session may end, so the program runs its close query and
// stays until the session really ends (a cancelled log-out leaves it running).

#include <QObject>
#include <functional>

class QSocketNotifier;

class TerminationWatch : public QObject {
    Q_OBJECT
public:
    TerminationWatch(std::function<void()> onTerminate, std::function<void()> onSessionEnd,
                     QObject* parent = nullptr);
    ~TerminationWatch() override;

private:
    void ReadSignalPipe();

    std::function<void()> m_onTerminate;
    std::function<void()> m_onSessionEnd;
    QSocketNotifier* m_notifier = nullptr;
};
