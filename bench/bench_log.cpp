// Messages per second of the diagnostic log, written the way the program
// writes them: open, one line, close, in a temporary folder.

#include "Ulglogfile.h"
#include "TestSandbox.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Writes messages for about Seconds and returns messages per second.
double Rate(TUlmgardLogFile& Log, double Seconds, bool KeepOpen)
{
    QElapsedTimer timer;
    timer.start();
    long count = 0;
    // With KeepOpen the log is opened once before the loop and closed once after it, so the loop
    // times LogMsg alone. Without it, each message also pays for an Open and a Close, which is how
    // the first two variants write.
    if (KeepOpen)
        Log.Open();
    // The clock is checked only between messages, so a run ends slightly past Seconds; the rate on
    // return divides by the time actually elapsed. For example, 40,000 messages in 2.001 s gives
    // about 19,990 per second.
    while (timer.nsecsElapsed() < qint64(Seconds * 1e9)) {
        if (!KeepOpen)
            Log.Open();
        Log.LogMsg(QStringLiteral("Twick"), QStringLiteral("Ping Thread"), QStringLiteral("Try to ping 192.168.1.7"));
        if (!KeepOpen)
            Log.Close();
        ++count;
    }
    if (KeepOpen)
        Log.Close();
    return double(count) / (double(timer.nsecsElapsed()) / 1e9);
}

}  // namespace

int main()
{
    TestSandbox sandbox;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    struct Variant {
        const char* name;
        TLogArchiveMode mode;
        bool keepOpen;
    };
    const Variant variants[] {
        {"open, line, close (no archiving, as the program does)", bkNone, false},
        {"open, line, close (weekly archive test)", bkWeekly, false},
        {"lines into an open log (no archiving)", bkNone, true},
    };
    std::printf("log file in %s\n", qPrintable(dir.path()));
    int n = 0;
    for (const Variant& v : variants) {
        TUlmgardLogFile log;
        log.SetOptions({logTimestamp, logSource, logCategory});
        log.SetArchiveMode(v.mode);
        log.SetTimestampFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss "));
        // ++n names the files Tarnwick1.log to Tarnwick3.log, so each variant starts on its own
        // empty log rather than one a previous variant filled.
        log.SetLogFileName(dir.filePath(QStringLiteral("Tarnwick%1.log").arg(++n)));
        std::printf("%-55s %10.0f messages/s\n", v.name, Rate(log, 2.0, v.keepOpen));
    }
    return 0;
}
