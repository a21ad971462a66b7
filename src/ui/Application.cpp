#include "Application.h"

#include "ModalBox.h"

#include <QMessageBox>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {
TShowExceptionHook& Hook()
{
    static TShowExceptionHook hook;
    return hook;
}

QString& TitleText()
{
    static QString title;
    return title;
}

std::atomic<bool> g_unattended{false};
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QString TApplication::Title() const
{
    return ApplicationTitle();
}

void TApplication::SetTitle(const QString& title)
{
    TitleText() = title;
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // The last resort for handlers that Qt calls directly (a window's show or
    // close event); our components catch at their own boundary already.
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        // The handler did not finish: a close that failed does not close.
        event->ignore();
        ShowException(e);
        return false;
    }
}

QString ExceptionBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

QString ApplicationTitle()
{
    if (!TitleText().isEmpty())
        return TitleText();
    if (!QCoreApplication::instance())
        return QStringLiteral("Tarnwick");
    return QCoreApplication::applicationName();
}

void SetUnattended(bool on)
{
    g_unattended.store(on);
}

bool Unattended()
{
    return g_unattended.load();
}

void ShowException(const Exception& e)
{
    const QString caption = ApplicationTitle();
    const QString text = ExceptionBoxText(e.Message);
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // Boxes belong to the main thread: show it there, without waiting.
        QMetaObject::invokeMethod(app, [message = e.Message] { ShowException(Exception(message)); },
                                  Qt::QueuedConnection);
        return;
    }
    if (Unattended()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        std::fflush(stderr);
        return;
    }
    if (Hook()) {
        Hook()(caption, text);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return;
    }
    if (platform::ModalBoxTakenByStandIn(caption, text))
        return;
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // messages may carry names from the network
    box.exec();
}

void SetShowExceptionHook(TShowExceptionHook hook)
{
    Hook() = std::move(hook);
}
