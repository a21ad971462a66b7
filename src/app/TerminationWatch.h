#pragma once
// The ways a Linux desktop asks a program to end, turned into one request on
// the main thread: SIGTERM (a service manager, `kill`, a session that ends
// its clients by signal) and the session manager's end of the session (Qt
// delivers it as a Quit event to the application).
//
// The session's commit-data request is not one of them: Qt sends it alike
// for a log-out and for a checkpoint ("save the session" with no log-out)
// and cannot tell the two apart. The program keeps nothing that a checkpoint
// could store for a later run, so it answers yes and goes on sweeping; the
// close query runs once, when the session really ends the program.
//
// A request ends the program even while it waits for the user: open boxes
// are dismissed, and boxes shown from then on write to standard error. The
// request is held until Arm() says the start-up is complete and runs once,
// from the main event loop (never inside a nested loop, such as a close
// query's wait for the worker).

#include <QObject>
#include <functional>

class QSocketNotifier;

class TerminationWatch : public QObject {
    Q_OBJECT
public:
    // `terminate` closes in order and returns the exit status; `end` ends
    // the event loop with it (default: QCoreApplication::exit).
    explicit TerminationWatch(std::function<int()> terminate, std::function<void(int)> end = {},
                              QObject* parent = nullptr);
    ~TerminationWatch() override;

    // Catches SIGTERM from now on; a signal that comes before a watch exists
    // waits for it. Called first thing by the program entry.
    static bool CatchSignals();

    // The start-up is complete: a request held so far runs now.
    void Arm();
    // Asks for the end, as SIGTERM and the session's end do.
    void Request();
    // The program has closed and only tears down: a SIGTERM from now on to
    // the end of the process has nothing left to end and is ignored, so that
    // the exit status stays the close's.
    void Closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReadSignalPipe();
    void RunWhenReady();

    std::function<int()> m_terminate;
    std::function<void(int)> m_end;
    QSocketNotifier* m_notifier = nullptr;
    bool m_armed = false;
    bool m_requested = false;
    bool m_done = false;
    bool m_closed = false;
};
