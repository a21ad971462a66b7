// Figures for the history view: the cost of one history entry as the history
// grows, and loading and saving a 10 MB "history.dat".
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_rtf
#include "RichEdit.h"
#include "TestSandbox.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Writes one entry: a bold black stamp on a new line, then the text on that line in a colour that
// cycles with i (0 red, 1 green, 2 blue, so i = 4 is green).
void Entry(TJvRichEdit& view, int i)
{
    view.SetSelAttributes(true, clBlack);
    view.AppendLine(QStringLiteral("2026.03.01 10:11:12: "));
    view.SetSelAttributes(false, i % 3 == 0 ? clRed : i % 3 == 1 ? clGreen : clBlue);
    view.InsertAtCaret(QStringLiteral("Der unbekannte Computer host-%1.lan wurde in Ihrem Netzwerk gefunden").arg(i));
}

TJvRichEdit* NewView()
{
    auto* view = new TJvRichEdit;
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setBold(true);
    view->setFont(font);
    // The view has a fixed size and is shown, so its layout and drawing are part of every timing.
    view->resize(471, 268);
    view->show();
    return view;
}

} // namespace

int main(int argc, char** argv)
{
    TestSandbox sandbox;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("one history entry (bold stamp line, coloured text), shown view:\n");
    TJvRichEdit* view = NewView();
    int count = 0;
    // The view is first filled up to the target without timing; only the following batch of 200
    // entries is timed.
    for (int target : {10, 10000, 100000}) {
        while (count < target)
            Entry(*view, count++);
        QApplication::processEvents();
        constexpr int kBatch = 200;
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            Entry(*view, count + i);
        QApplication::processEvents();
        const double us = Seconds(t0) * 1e6 / kBatch;
        count += kBatch;
        std::printf("  at %7d entries: %8.1f us per entry\n", target, us);
    }
    delete view;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.dat"));
    view = NewView();
    count = 0;
    qint64 size = 0;
    // The history grows 10,000 entries at a time and is saved after each batch to read the file's
    // size, so the file can end up to one batch over 10 MB.
    while (size < 10 * 1024 * 1024) {
        for (int i = 0; i < 10000; ++i)
            Entry(*view, count++);
        view->SaveToFile(path);
        size = QFileInfo(path).size();
    }
    // The timed save writes the same content as the last save in the loop, so size still describes
    // this file.
    auto t0 = Clock::now();
    view->SaveToFile(path);
    const double save = Seconds(t0);
    delete view;

    // The file is loaded into a fresh view, and processEvents is inside the timing so the layout
    // after loading is counted too.
    view = NewView();
    t0 = Clock::now();
    view->LoadFromFile(path);
    QApplication::processEvents();
    const double load = Seconds(t0);
    std::printf("history.dat of %.1f MB (%d entries): save %.3f s, load %.3f s (lines read %d)\n",
                double(size) / (1024 * 1024), count, save, load, view->LinesCount());
    delete view;
    return 0;
}
