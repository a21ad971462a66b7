// Program entry: the application object, the main window and its start-up,
// then the event loop until the window is closed or the program is asked to
// end.
#include "AppInfo.h"
#include "Application.h"
#include "Components.h"
#include "ExtCtrls.h"
#include "SingleInstance.h"
#include "StaleSaves.h"
#include "TerminationWatch.h"
#include "Twicku.h"

#include <QLocalServer>

#include <cstdio>

int main(int argc, char** argv)
{
    // The switches are read as the process got them: Qt takes its own
    // options ("-reverse", "-style X") out of argv when the application is
    // made.
    RecordProgramArguments(argc, argv);
    const QStringList arguments = ProgramArguments();
    const bool hidden = !arguments.isEmpty() && arguments.first() == QLatin1String("-min");

    // One copy per program folder and user. A second start hands over to the
    // running copy and ends before it reads or writes anything of the
    // program's: no files, no settings, no window, no tray icon.
    SingleInstance instance(ProgramFolder());
    switch (instance.Claim(!hidden)) {
    case SingleInstance::Outcome::First:
        break;
    case SingleInstance::Outcome::HandedOver:
        return 0;
    case SingleInstance::Outcome::NoAnswer:
        if (!hidden)
            std::fprintf(stderr, "%s: already running from this folder, but not answering\n",
                         qPrintable(kApplicationTitle));
        return 1;
    }

    // A SIGTERM from here on waits for the watch below instead of killing
    // the program outright.
    TerminationWatch::CatchSignals();

    TApplication app(argc, argv);
    app.SetTitle(kApplicationTitle);
    QApplication::setApplicationName(kApplicationTitle);
    QApplication::setOrganizationName(QStringLiteral("Brackenfold Software"));
    // The window hides itself in the tray; only its close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // What saves killed in an earlier run left behind.
    RemoveStaleSaves();

    try {
        TTarnwick* window = nullptr;
        bool started = false;
        bool forwardWhenStarted = false;

        // Watching from before anything can show a box: the window's probe
        // shows its "ICMP ERROR" box while the window is built, the log
        // writer its box during the start-up. A SIGTERM or the session's end
        // dismisses such a box; the program then ends as the box would have
        // ended it, or closes once the start-up is done.
        TerminationWatch termination([&window] { return window ? window->Terminate() : 0; });

        // A later start of the program brings the window forward, from the
        // tray too; one that comes during the start-up does so after it.
        const auto bringForward = [&] {
            if (!started) {
                forwardWhenStarted = true;
                return;
            }
            window->StartupMinTimer->SetEnabled(false);
            window->Tarnwickanzeigen1Click(nullptr);
        };
        const std::unique_ptr<QLocalServer> server = instance.Listen(bringForward);

        window = new TTarnwick();
        Tarnwick = window;

        // An exception of the start-up ends the start-up there; the program
        // goes on with what was done.
        GuardEvent([window] { window->FormCreate(); });

        window->show();
        termination.Arm();
        started = true;
        if (forwardWhenStarted)
            bringForward();
        const int result = app.exec();
        termination.Closed();
        started = false;
        delete window;
        window = nullptr;
        return result;
    } catch (const Exception& e) {
        ShowException(e);
        return 0;
    }
}
