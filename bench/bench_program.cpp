// Figures of the whole program, run offscreen in the lab's scanner namespace:
//   tests/lab/run-in-lab.sh build/bin/bench_program
// - CPU time per minute of sweeping (utime + stime of the process),
// - resident memory after the first and after the 300th pass while hosts
//   come and go,
// - time from SIGTERM to the end of the process, against the bound of one
//   echo timeout, one name lookup and one 3000 ms echo.
// It refuses to run outside a lab: the program sweeps its own segment.

#include "LabEnv.h"
#include "LabProgram.h"
#include "TestSandbox.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

using namespace labprogram;

namespace {

// utime + stime of a process in seconds; -1 when it cannot be read.
double CpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The command name may hold blanks; the fields after it do not.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Fields 14 and 15 of the whole line are 12 and 13 after the name.
    if (fields.size() < 13)
        return -1;
    const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// VmRSS in kB; -1 when it cannot be read.
long RssKb(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Counts the passes in a growing log, reading only what was added.
class PassCounter {
public:
    explicit PassCounter(QString path) : m_path(std::move(path)) {}
    int Update()
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_offset))
            return m_passes;
        const QByteArray data = file.readAll();
        const qsizetype end = data.lastIndexOf('\n');
        if (end < 0)
            return m_passes;
        m_passes += int(data.left(end + 1).count("] Enter IP range check\r\n"));
        m_offset += end + 1;
        return m_passes;
    }

private:
    QString m_path;
    qint64 m_offset = 0;
    int m_passes = 0;
};

struct Row {
    QString What, Value, Note;
};

void PrintTable(const QList<Row>& rows)
{
    std::printf("\n%-58s %16s  %s\n", "figure", "value", "note");
    for (const Row& r : rows)
        std::printf("%-58s %16s  %s\n", qPrintable(r.What), qPrintable(r.Value), qPrintable(r.Note));
}

QString CloseNote(const CloseResult& close, int timeout)
{
    QString note = QStringLiteral("bound %1 ms").arg(CloseBoundMs(timeout));
    if (!close.Ended)
        return note + QStringLiteral("; did NOT end, killed");
    if (!close.NormalExit || close.ExitCode != 0)
        note += QStringLiteral("; exit status %1").arg(close.ExitCode);
    if (close.Milliseconds > CloseBoundMs(timeout))
        note += QStringLiteral("; OVER the bound");
    return note;
}

} // namespace

int main(int argc, char** argv)
{
    TestSandbox sandbox;
    QCoreApplication app(argc, argv);
    if (!lab::Present()) {
        std::fprintf(stderr, "bench_program: run it inside the lab: tests/lab/run-in-lab.sh %s\n", argv[0]);
        return 77;
    }
    QList<Row> rows;

    // 1. A quiet sweep: the whole segment with the default timeout, no log.
    {
        const Settings s{1, 254, 250};
        const int seconds = 25;
        Installation inst;
        if (!inst.Ok() || !inst.WriteSettings(s)) {
            std::fprintf(stderr, "could not install the program\n");
            return 1;
        }
        ProgramRun run(inst);
        if (!run.Start({})) {
            std::fprintf(stderr, "the program did not start\n");
            return 1;
        }
        std::printf("sweeping 1..254 at 250 ms for %d s ...\n", seconds);
        std::fflush(stdout);
        QThread::sleep(3);  // past the start-up
        const double cpu0 = CpuSeconds(run.Pid());
        QThread::sleep(seconds);
        const double cpu1 = CpuSeconds(run.Pid());
        const long rss = RssKb(run.Pid());
        const CloseResult close = run.Terminate(CloseBoundMs(s.Timeout) + 10000);
        const double perMinute = (cpu1 - cpu0) * 60.0 / seconds;
        rows << Row{QStringLiteral("CPU per minute, 1..254 at 250 ms, no log"),
                    QStringLiteral("%1 s").arg(perMinute, 0, 'f', 3),
                    QStringLiteral("%1 % of one core").arg(perMinute / 60.0 * 100.0, 0, 'f', 2)}
             << Row{QStringLiteral("VmRSS after %1 s, 1..254 at 250 ms").arg(seconds + 3),
                    QStringLiteral("%1 kB").arg(rss), QString()}
             << Row{QStringLiteral("SIGTERM to end, 250 ms timeout"), QStringLiteral("%1 ms").arg(close.Milliseconds),
                    CloseNote(close, s.Timeout)};
    }

    // 2. A busy sweep: the lab's four hosts at 50 ms with the log on, one
    // host unplugged and plugged in again in turn, for 300 passes.
    {
        const Settings s{11, 14, 50};
        const int passes = 300;
        Installation inst;
        if (!inst.Ok() || !inst.WriteSettings(s)) {
            std::fprintf(stderr, "could not install the program\n");
            return 1;
        }
        ProgramRun run(inst);
        if (!run.Start()) {
            std::fprintf(stderr, "the program did not start\n");
            return 1;
        }
        std::printf("sweeping 11..14 at 50 ms with hosts coming and going for %d passes ...\n", passes);
        std::fflush(stdout);
        PassCounter counter(inst.LogFile());
        QElapsedTimer timer;
        timer.start();
        long rssFirst = -1;
        double cpuFirst = -1;
        qint64 msFirst = 0;
        int down = 0;         // the lab host that is unplugged, 0: none
        int nextChange = 10;  // pass at which the next host goes down or up
        int done = 0;
        int changes = 0;
        const qint64 deadline = 15 * 60 * 1000;
        while (run.Running() && timer.elapsed() < deadline) {
            // A pass is complete when the next one begins.
            done = counter.Update() - 1;
            if (done >= 1 && rssFirst < 0) {
                rssFirst = RssKb(run.Pid());
                cpuFirst = CpuSeconds(run.Pid());
                msFirst = timer.elapsed();
            }
            if (done >= passes)
                break;
            if (done >= nextChange) {
                if (down) {
                    lab::HostUp(down);
                    down = 0;
                } else {
                    down = 1 + (nextChange / 10) % lab::HostCount();
                    lab::HostDown(down);
                }
                ++changes;
                nextChange = done + 5;
            }
            QThread::msleep(20);
        }
        const long rssLast = RssKb(run.Pid());
        const double cpuLast = CpuSeconds(run.Pid());
        const qint64 msLast = timer.elapsed();
        if (down)
            lab::HostUp(down);
        const CloseResult close = run.Terminate(CloseBoundMs(s.Timeout) + 10000);
        const QList<LogLine> startup = ReadLog(inst.LogFile()).mid(0, 7);
        const bool honoured = startup.size() == 7 &&
                              startup[5].Text == QStringLiteral("Set progress bar min: %1").arg(s.IPStart) &&
                              startup[6].Text == QStringLiteral("Set progress bar max: %1").arg(s.IPEnd);

        const double minutes = double(msLast - msFirst) / 60000.0;
        rows << Row{QStringLiteral("passes done (11..14 at 50 ms, -log, hosts coming and going)"),
                    QString::number(done), done >= passes ? QString() : QStringLiteral("stopped early")}
             << Row{QStringLiteral("hosts unplugged or plugged in meanwhile"), QString::number(changes), QString()}
             << Row{QStringLiteral("passes per minute"),
                    QString::number(minutes > 0 ? (done - 1) / minutes : 0, 'f', 0), QString()}
             << Row{QStringLiteral("CPU per minute, 11..14 at 50 ms, -log"),
                    QStringLiteral("%1 s").arg(minutes > 0 ? (cpuLast - cpuFirst) / minutes : 0, 0, 'f', 3),
                    QStringLiteral("%1 % of one core")
                        .arg(minutes > 0 ? (cpuLast - cpuFirst) / minutes / 60.0 * 100.0 : 0, 0, 'f', 2)}
             << Row{QStringLiteral("VmRSS after pass 1"), QStringLiteral("%1 kB").arg(rssFirst), QString()}
             << Row{QStringLiteral("VmRSS after pass %1").arg(done), QStringLiteral("%1 kB").arg(rssLast),
                    QStringLiteral("growth %1 kB").arg(rssLast - rssFirst)}
             << Row{QStringLiteral("SIGTERM to end, 50 ms timeout"), QStringLiteral("%1 ms").arg(close.Milliseconds),
                    CloseNote(close, s.Timeout)};
        if (!honoured)
            rows << Row{QStringLiteral("WARNING: the stored range was not honoured"), QString(),
                        QStringLiteral("the figures above are not for 11..14")};
    }

    // 3. The longest close: SIGTERM while the worker waits in the 3000 ms echo
    // of a lookup that goes unanswered (host 2 answers 600 ms late and is
    // unplugged before its second answer).
    {
        const Settings s{11, 14, 1000};
        Installation inst;
        if (!inst.Ok() || !inst.WriteSettings(s) || !lab::Slow(2, 600)) {
            std::fprintf(stderr, "could not prepare the longest close\n");
            return 1;
        }
        ProgramRun run(inst);
        QElapsedTimer sinceAnswer;
        qint64 unplugged = -1;
        if (run.Start() && run.WaitForTexts({QStringLiteral("Ping successful ") + lab::HostIp(2)}, 0, 30000)) {
            sinceAnswer.start();
            lab::HostDown(2);
            unplugged = sinceAnswer.elapsed();
        }
        const CloseResult close = run.Terminate(CloseBoundMs(s.Timeout) + 10000);
        lab::Slow(2, 0);
        lab::HostUp(2);
        rows << Row{QStringLiteral("SIGTERM to end during a lookup's unanswered echo, 1000 ms"),
                    QStringLiteral("%1 ms").arg(close.Milliseconds),
                    CloseNote(close, s.Timeout) +
                        QStringLiteral("; sent %1 ms after the answer").arg(unplugged)};
    }

    PrintTable(rows);
    return 0;
}
