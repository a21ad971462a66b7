// Program entry: the application object, the main window and its start-up,
// then the event loop until the window is closed.
#include "AppInfo.h"
#include "Application.h"
#include "Components.h"
#include "StaleSaves.h"
#include "TerminationWatch.h"
#include "Twicku.h"

int main(int argc, char** argv)
{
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
        // An exception of the start-up ends the start-up there; the program
        // goes on with what was done.
        GuardEvent([window] { window->FormCreate(); });

        // A service manager's SIGTERM closes the window as its close button
        // does; a log-out runs the same close query, so the history is
        // written either way.
        TerminationWatch termination([window] { window->Beenden1Click(window); },
                                     [window] { window->QueryEndSession(); });

        window->show();
        const int result = app.exec();
        delete window;
        return result;
    } catch (const Exception& e) {
        ShowException(e);
        return 0;
    }
}
