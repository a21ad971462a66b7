// Program entry: the application object, the main window and its start-up,
// then the event loop until the window is closed or the program is asked to
// end.
#include "AppInfo.h"
#include "Application.h"
#include "Components.h"
#include "StaleSaves.h"
#include "TerminationWatch.h"
#include "Twicku.h"

int main(int argc, char** argv)
{
    // The switches are read as the process got them: Qt takes its own
    // options ("-reverse", "-style X") out of argv when the application is
    // made.
    RecordProgramArguments(argc, argv);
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
        auto* window = new TTarnwick();
        Tarnwick = window;

        // Watching from before the start-up, which may wait for the user
        // (the log writer's box): a SIGTERM or the session's end then
        // dismisses the box and ends the program once the start-up is done.
        TerminationWatch termination([window] { return window->Terminate(); });

        // An exception of the start-up ends the start-up there; the program
        // goes on with what was done.
        GuardEvent([window] { window->FormCreate(); });

        window->show();
        termination.Arm();
        const int result = app.exec();
        delete window;
        return result;
    } catch (const Exception& e) {
        ShowException(e);
        return 0;
    }
}
