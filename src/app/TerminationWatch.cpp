#include "TerminationWatch.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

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
}

TerminationWatch::TerminationWatch(std::function<void()> onTerminate, std::function<void()> onSessionEnd,
                                   QObject* parent)
    : QObject(parent), m_onTerminate(std::move(onTerminate)), m_onSessionEnd(std::move(onSessionEnd))
{
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
    if (g_signalPipe[0] >= 0) {
        m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatch::ReadSignalPipe);
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The session may end: store what must be stored now. The program
        // is not ended here; the session manager ends it with the session.
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            if (m_onSessionEnd)
                m_onSessionEnd();
        }, Qt::DirectConnection);
    }
}

TerminationWatch::~TerminationWatch()
{
    if (m_notifier) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
    }
}

void TerminationWatch::ReadSignalPipe()
{
    char buffer[64];
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    if (m_onTerminate)
        m_onTerminate();
}
