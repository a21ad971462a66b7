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

TerminationWatch::TerminationWatch(std::function<void()> onCloseRequest, QObject* parent)
    : QObject(parent), m_onCloseRequest(std::move(onCloseRequest))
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
        // The session is ending: close in order now; nothing of the close can
        // be refused, so the session manager is not asked to wait.
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            if (m_onCloseRequest)
                m_onCloseRequest();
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
    if (m_onCloseRequest)
        m_onCloseRequest();
}
