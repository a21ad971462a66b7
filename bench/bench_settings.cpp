// Figures for the settings store: reading back a stored whitelist of 65536
// lines (the most a restore takes) whose names are in the letter case the file
// does not use, as a damaged or hand-edited file may have them, and saving it.
// Run: build/bin/bench_settings
#include "SettingsStore.h"
#include "TestSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    TestSandbox sandbox;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    const int lines = 65536;
    QDir().mkpath(dir.filePath(QStringLiteral("Brackenfold Software")));
    QFile file(dir.filePath(QStringLiteral("Brackenfold Software/Tarnwick.conf")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write("[Settings]\nWhitelist_Items\\Count=" + QByteArray::number(lines) + "\n");
    for (int i = 0; i < lines; ++i)
        file.write("whitelist_items\\item" + QByteArray::number(i) + "=10.0." + QByteArray::number(i / 256) + "."
                   + QByteArray::number(i % 256) + "\n");
    file.close();

    using Clock = std::chrono::steady_clock;
    TJvAppRegistryStorage registry;
    registry.SetRoot(QStringLiteral("Software\\Brackenfold Software"));
    const auto start = Clock::now();
    auto key = registry.OpenKey(QStringLiteral("Tarnwick\\Settings"));
    int found = 0;
    const int count = key->ReadInteger(QStringLiteral("Whitelist_Items\\Count")).value_or(0);
    for (int i = 0; i < count; ++i)
        found += key->ReadText(QStringLiteral("Whitelist_Items\\Item%1").arg(i)).has_value() ? 1 : 0;
    const double read = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("read %d of %d lines in other letter case: %.3f s\n", found, lines, read);

    const auto saveStart = Clock::now();
    for (int i = 0; i < count; ++i)
        key->WriteString(QStringLiteral("Whitelist_Items\\Item%1").arg(i), QStringLiteral("192.168.1.1"));
    key->Flush();
    std::printf("wrote and saved them: %.3f s\n", std::chrono::duration<double>(Clock::now() - saveStart).count());
    return found == lines ? 0 : 1;
}
