#include "TerminationWatch.h"

#include "Application.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// A signal handler may only do async-signal-safe work: it writes one byte
// into a pipe whose other end the main thread's event loop watches.
int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(g_signalPipe[1], &byte, 1);
}

void SetSigtermAction(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

// How often a held request looks again whether it may run.
constexpr int kRetryMs = 50;

// Boxes and dialogs that wait for the user: dismissed, so that the code
// that opened them goes on and the main loop comes back.
void DismissModalWindows()
{
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (modal->isVisible())
            modal->hide();
    }
}
}

TerminationWatch::TerminationWatch(std::function<int()> terminate, std::function<void(int)> end, QObject* parent)
    : QObject(parent), m_terminate(std::move(terminate)), m_end(std::move(end))
{
    if (!m_end)
        m_end = [](int status) { QCoreApplication::exit(status); };
    if (CatchSignals()) {
        m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatch::ReadSignalPipe);
    }
    // The session manager's "die" reaches Qt's application as a Quit event,
    // which would close the visible windows only (a window hidden in the
    // tray would end without its close query). The program's own close
    // ends the loop by exit(), never by a Quit event.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool TerminationWatch::CatchSignals()
{
    if (g_signalPipe[0] >= 0)
        return true;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return false;
    }
    SetSigtermAction(OnTerminationSignal);
    return true;
}

TerminationWatch::~TerminationWatch()
{
    if (m_notifier) {
        SetSigtermAction(m_closed ? SIG_IGN : SIG_DFL);
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
    if (m_requested)
        SetUnattended(false);
}

bool TerminationWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        event->ignore();
        Request();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TerminationWatch::ReadSignalPipe()
{
    char buffer[64];
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    Request();
}

void TerminationWatch::Arm()
{
    m_armed = true;
    if (m_requested)
        QTimer::singleShot(0, this, &TerminationWatch::RunWhenReady);
}

void TerminationWatch::Request()
{
    if (m_requested)
        return;  // one orderly end; a second signal changes nothing
    m_requested = true;
    SetUnattended(true);
    DismissModalWindows();
    if (m_armed)
        QTimer::singleShot(0, this, &TerminationWatch::RunWhenReady);
}

void TerminationWatch::Closed()
{
    m_closed = true;
    SetSigtermAction(SIG_IGN);
}

void TerminationWatch::RunWhenReady()
{
    if (m_done)
        return;
    // Inside a nested loop (a box, a close waiting for the worker) the
    // code below it must finish first.
    if (QThread::currentThread()->loopLevel() > 1) {
        DismissModalWindows();
        QTimer::singleShot(kRetryMs, this, &TerminationWatch::RunWhenReady);
        return;
    }
    m_done = true;
    const int status = m_terminate ? m_terminate() : 0;
    m_end(status);
}
