// Figures for the translation files: the language applied to the main window
// (TTarnwick::ApplyLanguage, as at start-up and at every details dialog) from
// the shipped English file and from files of elements up to and beyond the
// size a translation file may have; then the reader alone on documents of
// elements without that bound, which is what such files cost before it.
// Memory is the process's peak resident size over each step (reset between
// steps through /proc/self/clear_refs).
// Run: build/bin/bench_translation   (uses Qt's offscreen platform)
#include "MachineNetworkGuard.h"
#include "AppInfo.h"
#include "StdCtrls.h"
#include "TestSandbox.h"
#include "Twicku.h"
#include "XmlDoc.h"

#include <QApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <functional>

namespace
{

using Clock = std::chrono::steady_clock;

long Kilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Seconds taken and peak resident growth in MB.
void Measure(const char* what, double fileMb, const std::function<QString()>& step)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");  // the peak starts again from the current size
    clear.close();
    const long before = Kilobytes("VmRSS:");
    const auto t0 = Clock::now();
    const QString outcome = step();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double peak = (Kilobytes("VmHWM:") - before) / 1024.0;
    std::printf("  %-38s %8.2f MB file  %8.3f s  peak +%8.1f MB (%5.1fx)  %s\n", what, fileMb, seconds, peak,
                fileMb > 0 ? peak / fileMb : 0.0, qPrintable(outcome));
}

// A window element holding `bytes` of empty elements.
QByteArray Elements(qint64 bytes)
{
    const QByteArray head = "<Tarnwick>";
    const QByteArray tail = "</Tarnwick>";
    QByteArray data = head;
    data.reserve(bytes);
    while (data.size() + 4 + tail.size() <= bytes)
        data += "<a/>";
    data += QByteArray(bytes - data.size() - tail.size(), ' ');
    return data + tail;
}

} // namespace

int main(int argc, char** argv)
{
    KeepOffTheMachinesNetwork();
    TestSandbox sandbox;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetProgramFolder(sandbox.ProgramFolder());
    const QString path = sandbox.ProgramFolder() + QStringLiteral("/english.xml");
    const auto write = [&](const QByteArray& data) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
            std::exit(1);
        return data.size() / 1e6;
    };

    TTarnwick window;
    window.ComboLanguage->SetItemIndex(1);
    const auto apply = [&] {
        window.ApplyLanguage();
        return QStringLiteral("applied");
    };
    std::printf("ApplyLanguage on the main window (bound %lld bytes):\n", qlonglong(Xml::MaxFileSize));
    {
        QFile shipped(QStringLiteral(TARNWICK_RESOURCES_DIR "/english.xml"));
        if (!shipped.open(QIODevice::ReadOnly))
            return 1;
        const double mb = write(shipped.readAll());
        for (int run = 0; run < 3; ++run)
            Measure("english.xml as shipped", mb, apply);
    }
    struct Case {
        const char* What;
        qint64 Bytes;
    };
    for (const Case& c : {Case{"elements, 64 KB", 64 * 1024}, Case{"elements, at the bound", Xml::MaxFileSize},
                          Case{"elements, one byte over the bound", Xml::MaxFileSize + 1},
                          Case{"elements, 100 MB", qint64(100) * 1000 * 1000}}) {
        const double mb = write(Elements(c.Bytes));
        Measure(c.What, mb, [&] {
            window.ApplyLanguage();
            return c.Bytes > Xml::MaxFileSize ? QStringLiteral("not read") : QStringLiteral("applied");
        });
    }

    std::printf("The reader alone, without the bound (what such files cost before it):\n");
    for (const qint64 bytes : {qint64(1) << 20, qint64(4) << 20, qint64(16) << 20}) {
        const QByteArray data = Elements(bytes);
        Measure(qPrintable(QStringLiteral("Xml::Parse, %1 MB of elements").arg(bytes >> 20)), data.size() / 1e6, [&] {
            const QString text = QString::fromLatin1(data);
            const auto root = Xml::Parse(text);
            return root ? QStringLiteral("%1 elements").arg(root->Children.size()) : QStringLiteral("no document");
        });
    }
    return 0;
}
