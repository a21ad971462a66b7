// Figures for "whitelist.dat": load and save of a 10,000-row file through
// the friendly list (a list view), and reading of files built to be slow:
// 100,000 rows, one 64 MB line of a name, of delimiters and of quotes.
// Run: build/bin/bench_whitelist   (uses Qt's offscreen platform)
#include "DelimitedText.h"
#include "ListView.h"
#include "TestSandbox.h"

#include <QApplication>
#include <QFile>

#include <chrono>
#include <cstdio>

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

void ReadFigure(const char* what, const QByteArray& data)
{
    QChar delimiter;
    int columns = 1;
    const auto t0 = Clock::now();
    const QList<DelimitedText::Row> rows = DelimitedText::Read(data, delimiter, columns);
    std::printf("  %-34s %8.1f MB  %9lld rows  %7.3f s\n", what, data.size() / 1e6, qlonglong(rows.size()),
                Seconds(t0));
}

} // namespace

int main(int argc, char** argv)
{
    TestSandbox sandbox;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = sandbox.ProgramFolder() + QStringLiteral("/whitelist.dat");

    {
        QFile file(path);
        const QByteArray data = Rows(10000);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return 1;
    }
    std::printf("Friendly list, 10,000 rows (a file of the Windows system, then as we wrote it):\n");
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

    std::printf("Reading only (the format, no list):\n");
    ReadFigure("100,000 rows", Rows(100000));
    constexpr qsizetype kBig = qsizetype(64) << 20;
    ReadFigure("one line of a name", QByteArray(kBig, 'n') + ",10.0.0.1");
    ReadFigure("one line of delimiters", QByteArray(kBig, ','));
    ReadFigure("one line of quotes", QByteArray(kBig, '"'));
    QByteArray pattern;
    while (pattern.size() < kBig)
        pattern += ",\"a";
    ReadFigure("one line of ,\"a", pattern);
    return 0;
}
