// Figures of the whole program against the size of "history.dat", run
// offscreen in the lab's scanner namespace:
//   tests/lab/run-in-lab.sh build/bin/bench_history_program
// For histories of 1, 10 and 30 MB as the program writes them, and for
// damaged files of 10 MB (one unbroken line, zeros, line breaks):
// - launch to the first echo (the first "Try to ping" in the log),
// - resident memory once the sweep runs (VmRSS) and its peak (VmHWM),
// - SIGTERM to the end of the process, and the size of the history saved.
// The in-process figures (AddHistoryEntry at 100,000 entries against 10,
// load + save of 10 MB) are bench_history's.
// It refuses to run outside a lab: the program sweeps its own segment.

#include "LabEnv.h"
#include "LabProgram.h"
#include "TestSandbox.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

using namespace labprogram;

namespace {

// VmRSS or VmHWM in kB; -1 when it cannot be read.
long StatusKb(qint64 pid, const char* field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A history as the program writes it: bold black stamps, coloured texts,
// a dash line after every shutdown.
QByteArray History(qint64 bytes)
{
    Rtf::Run stamp;
    stamp.Family = QStringLiteral("Arial");
    stamp.PointSize = 8.5;
    stamp.Bold = true;
    stamp.Color = 0x000000;
    const TColor colors[] = {0x0000FF, 0x008000, 0xFF0000};
    Rtf::Writer writer;
    // The body grows by about 110 bytes an entry.
    const qint64 entries = bytes / 110;
    for (qint64 i = 0; i < entries; ++i) {
        Rtf::Run text = stamp;
        text.Bold = false;
        text.Color = colors[i % 3];
        writer.Text(stamp, QStringLiteral("2026.03.%1 10:11:12: ").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        writer.Text(text, QStringLiteral("Der unbekannte Computer host-%1.lan wurde in Ihrem Netzwerk gefunden").arg(i));
        writer.LineBreak();
    }
    return writer.Finish();
}

struct Case {
    QString What;
    QByteArray Data;
};

struct Row {
    QString What;
    double SizeMb = 0;
    qint64 FirstEchoMs = -1;
    long RssKb = -1;
    long PeakKb = -1;
    qint64 CloseMs = -1;
    double SavedMb = 0;
};

Row Measure(const Case& c)
{
    Row row;
    row.What = c.What;
    row.SizeMb = double(c.Data.size()) / (1024 * 1024);
    const Settings s{11, 14, 100};
    Installation inst;
    if (!inst.Ok() || !inst.WriteSettings(s))
        return row;
    {
        QFile file(inst.HistoryFile());
        if (!file.open(QIODevice::WriteOnly) || file.write(c.Data) != c.Data.size())
            return row;
    }
    ProgramRun run(inst);
    QElapsedTimer timer;
    timer.start();
    if (!run.Start())
        return row;
    // The log is written just before every echo.
    while (run.Running() && timer.elapsed() < 120000) {
        QFile log(inst.LogFile());
        if (log.open(QIODevice::ReadOnly) && log.readAll().contains("] Try to ping ")) {
            row.FirstEchoMs = timer.elapsed();
            break;
        }
        QThread::msleep(2);
    }
    QThread::sleep(2);  // the sweep going, the first paint done
    row.RssKb = StatusKb(run.Pid(), "VmRSS:");
    row.PeakKb = StatusKb(run.Pid(), "VmHWM:");
    const CloseResult close = run.Terminate(CloseBoundMs(s.Timeout) + 60000);
    row.CloseMs = close.Ended ? close.Milliseconds : -1;
    row.SavedMb = double(QFileInfo(inst.HistoryFile()).size()) / (1024 * 1024);
    return row;
}

} // namespace

int main(int argc, char** argv)
{
    TestSandbox sandbox;
    QCoreApplication app(argc, argv);
    if (!lab::Present()) {
        std::fprintf(stderr, "bench_history_program: run it inside the lab: tests/lab/run-in-lab.sh %s\n", argv[0]);
        return 77;
    }
    constexpr qint64 MB = 1024 * 1024;
    const QList<Case> cases = {
        {QStringLiteral("no history"), QByteArray()},
        {QStringLiteral("history 1 MB"), History(1 * MB)},
        {QStringLiteral("history 10 MB"), History(10 * MB)},
        {QStringLiteral("history 30 MB"), History(30 * MB)},
        {QStringLiteral("one unbroken line 10 MB"), QByteArray(10 * MB, 'a')},
        {QStringLiteral("zeros 10 MB"), QByteArray(10 * MB, '\0')},
        {QStringLiteral("line feeds 10 MB"), QByteArray(10 * MB, '\n')},
    };
    std::printf("%-26s %8s %12s %10s %10s %12s %10s %10s\n", "history.dat", "MB", "first echo", "VmRSS", "VmHWM",
                "RSS goal", "SIGTERM", "saved MB");
    double baseMb = 34;
    for (const Case& c : cases) {
        const Row r = Measure(c);
        // Goal: the program without a history (34 MB) + 3 x the file's size.
        if (c.Data.isEmpty())
            baseMb = std::max(baseMb, r.RssKb / 1024.0);
        const double goalMb = baseMb + 3 * r.SizeMb;
        std::printf("%-26s %8.1f %9lld ms %7.1f MB %7.1f MB %9.1f MB %7lld ms %10.1f%s\n", qPrintable(r.What),
                    r.SizeMb, static_cast<long long>(r.FirstEchoMs), r.RssKb / 1024.0, r.PeakKb / 1024.0, goalMb,
                    static_cast<long long>(r.CloseMs), r.SavedMb,
                    r.RssKb / 1024.0 > goalMb ? "  OVER the memory goal" : "");
        std::fflush(stdout);
    }
    std::printf("\ngoals: first echo <= 300 ms at 10 MB; VmRSS <= the run without a history (34 MB) + 3 x size\n");
    return 0;
}
