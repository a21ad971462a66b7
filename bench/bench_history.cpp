// Figures for the main window's history: the cost of one AddHistoryEntry as
// the history grows (it must not grow with it), and loading and saving a
// 10 MB "history.dat" through the window's RtfHistory.
// Run: build/bin/bench_history   (uses Qt's offscreen platform)
#include "MachineNetworkGuard.h"
#include "AppInfo.h"
#include "Twicku.h"

#include "RichEdit.h"
#include "TestSandbox.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The entries of a busy network: arrivals of both kinds and departures.
void Entry(TTarnwick& w, int i)
{
    static const QString kinds[] = {QStringLiteral("New-Unknown"), QStringLiteral("New-Friendly"),
                                    QStringLiteral("Logoff")};
    w.AddHistoryEntry(kinds[i % 3], QStringLiteral("host-%1.lan").arg(i));
}

} // namespace

int main(int argc, char** argv)
{
    KeepOffTheMachinesNetwork();
    // Every window stores its settings and history when it goes: into
    // folders of the run's own.
    TestSandbox sandbox;
    SetProgramFolder(sandbox.ProgramFolder());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("AddHistoryEntry, history page shown (the view laid out and drawn):\n");
    double first = 0;
    {
        TTarnwick w;
        // Shown first: showing the window brings back the stored page.
        w.show();
        QApplication::processEvents();
        w.LMDExplorerBarStorage1Sections2Items0Click(nullptr);
        QApplication::processEvents();
        if (!w.RtfHistory->isVisible())
            std::printf("  (the history view is not visible: the figures below leave out its layout)\n");
        int count = 0;
        for (int target : {10, 10000, 100000}) {
            while (count < target)
                Entry(w, count++);
            QApplication::processEvents();
            // The median of several batches: the machine's other work shows
            // up as single slow batches.
            constexpr int kBatch = 200;
            std::vector<double> batches;
            for (int b = 0; b < 7; ++b) {
                const auto t0 = Clock::now();
                for (int i = 0; i < kBatch; ++i)
                    Entry(w, count++);
                QApplication::processEvents();
                batches.push_back(Seconds(t0) * 1e6 / kBatch);
            }
            std::sort(batches.begin(), batches.end());
            const double us = batches[batches.size() / 2];
            if (first == 0)
                first = us;
            std::printf("  at %7d entries: %8.1f us per entry (%.2f x the cost at 10)\n", target, us, us / first);
        }
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.dat"));
    int count = 0;
    qint64 size = 0;
    double save = 0;
    {
        TTarnwick w;
        while (size < 10 * 1024 * 1024) {
            for (int i = 0; i < 10000; ++i)
                Entry(w, count++);
            const auto t0 = Clock::now();
            w.RtfHistory->SaveToFile(path);
            save = Seconds(t0);
            size = QFileInfo(path).size();
        }
    }
    double load = 0;
    int lines = 0;
    {
        TTarnwick w;
        w.show();
        QApplication::processEvents();
        w.LMDExplorerBarStorage1Sections2Items0Click(nullptr);
        const auto t0 = Clock::now();
        w.RtfHistory->LoadFromFile(path);
        QApplication::processEvents();
        load = Seconds(t0);
        lines = w.RtfHistory->LinesCount();
    }
    std::printf("history.dat of %.1f MB (%d entries): save %.3f s, load %.3f s, load + save %.3f s"
                " (%d lines read back)\n",
                double(size) / (1024 * 1024), count, save, load, load + save, lines);
    std::printf("goals: AddHistoryEntry at 100,000 entries <= 1.2 x its cost at 10; 10 MB load + save < 0.5 s\n");
    return 0;
}
