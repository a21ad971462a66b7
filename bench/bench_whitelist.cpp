// Figures for "whitelist.dat": load and save of a 5,000-row file through
// the friendly list (a list view); the peak memory of loading files at the
// size limit, shaped to cost the most, and of files far beyond it (refused);
// and reading of files built to be slow: 100,000 rows, one 64 MB line of a
// name, of delimiters and of quotes.
// Run: build/bin/bench_whitelist   (uses Qt's offscreen platform)
#include "DelimitedText.h"
#include "Exception.h"
#include "ListView.h"
#include "TestSandbox.h"

#include <QApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

QByteArray Rows(int count)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += "Host " + QByteArray::number(i) + " (B\xc3\xbcro; \"Nord\"),10." + QByteArray::number(i / 65536) + "." +
                QByteArray::number(i / 256 % 256) + "." + QByteArray::number(i % 256) + "\r\n";
    return data;
}

QByteArray Repeated(const QByteArray& unit, qsizetype size)
{
    QByteArray data;
    data.reserve(size + unit.size());
    while (data.size() + unit.size() <= size)
        data += unit;
    return data;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

void ReadFigure(const char* what, const QByteArray& data)
{
    QChar delimiter;
    int columns = 1;
    const auto t0 = Clock::now();
    const QList<DelimitedText::Row> rows = DelimitedText::Read(data, delimiter, columns);
    std::printf("  %-34s %8.1f MB  %9lld rows  %7.3f s\n", what, data.size() / 1e6, qlonglong(rows.size()),
                Seconds(t0));
}

// Runs `work` in a process of its own, with its own application object,
// and returns that process's peak resident memory in MB.
double PeakMb(int argc, char** argv, const std::function<void()>& work)
{
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        QApplication app(argc, argv);
        work();
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return -1;
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    TestSandbox sandbox;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString path = sandbox.ProgramFolder() + QStringLiteral("/whitelist.dat");

    if (!WriteFile(path, Rows(5000)))
        return 1;
    PeakMb(argc, argv, [&] {
        std::printf("Friendly list, 5,000 rows (a file of the Windows system, then as we wrote it):\n");
        for (int run = 0; run < 3; ++run) {
            TListView list;
            list.AddColumn(QString(), -1);
            auto t0 = Clock::now();
            list.LoadFromCSV(path);
            const double load = Seconds(t0);
            t0 = Clock::now();
            list.SaveToCSV(path, true);
            const double save = Seconds(t0);
            std::printf("  run %d: LoadFromCSV %.3f s, SaveToCSV %.3f s (%d rows)\n", run + 1, load, save,
                        list.Items()->Count());
        }
    });

    std::printf("Peak memory of a process that loads the file into the friendly list (LoadFromCSV):\n");
    const double base = PeakMb(argc, argv, [] {
        TListView list;
        list.AddColumn(QString(), -1);
    });
    std::printf("  %-40s %9s  %12s  %7s  %7.1f MB peak\n", "no file (the process alone)", "", "", "", base);
    // The longest list read: its text as written, with the line end the
    // writer adds to the last line.
    const qsizetype limit = DelimitedText::kLargestList - 2;
    // Each file is made, written and dropped before its process starts, so
    // the figure is the load's alone.
    const struct {
        const char* What;
        std::function<QByteArray()> Make;
    } files[] = {
        {"rows, at the limit", [&] { return Rows(int(limit / 45)); }},
        {"one line of \",\", at the limit", [&] { return QByteArray(limit, ','); }},
        {"one line of \"a,\", at the limit", [&] { return Repeated("a,", limit); }},
        {"lines of \",\", at the limit", [&] { return Repeated(",\r\n", limit); }},
        {"one line of \",\", 30 MB", [] { return QByteArray(30 << 20, ','); }},
        {"one line of \",\", 100 MB", [] { return QByteArray(100 << 20, ','); }},
    };
    for (const auto& file : files) {
        qsizetype size = 0;
        {
            const QByteArray data = file.Make();
            size = data.size();
            if (!WriteFile(path, data))
                return 1;
        }
        const double mb = size / 1048576.0;
        const double peak = PeakMb(argc, argv, [&] {
            TListView list;
            list.AddColumn(QString(), -1);
            const auto t0 = Clock::now();
            QString result;
            try {
                list.LoadFromCSV(path);
                result = QStringLiteral("%1 rows").arg(list.Items()->Count());
            } catch (const Exception&) {
                result = QStringLiteral("refused");
            }
            std::printf("  %-40s %6.1f MB  %12s  %6.3f s", file.What, mb, qPrintable(result), Seconds(t0));
        });
        std::printf("  %7.1f MB peak (+%.1f MB)\n", peak, peak - base);
    }

    PeakMb(argc, argv, [] {
        std::printf("Reading only (the format, no list, no size limit):\n");
        ReadFigure("100,000 rows", Rows(100000));
        constexpr qsizetype kBig = qsizetype(64) << 20;
        ReadFigure("one line of a name", QByteArray(kBig, 'n') + ",10.0.0.1");
        ReadFigure("one line of delimiters", QByteArray(kBig, ','));
        ReadFigure("one line of quotes", QByteArray(kBig, '"'));
        QByteArray pattern;
        while (pattern.size() < kBig)
            pattern += ",\"a";
        ReadFigure("one line of ,\"a", pattern);
    });
    return 0;
}
