// The start-up clean-up reaches every file the program saves.
#include "AppInfo.h"
#include "AtomicSave.h"
#include "StaleSaves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

TEST(StaleSaves, LeftoversBesideEveryFileOfTheProgramGoAtStartUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    const QString oldFolder = ProgramFolder();
    SetProgramFolder(dir.filePath("program"));

    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    // Another process's name for the same file, with the ended one's number.
    auto leftover = [&](const QString& file, const char* kind) {
        const QString mine = Rtf::TemporaryName(file, QLatin1String(kind), QStringLiteral("z9"));
        const QString pid = QString::number(::getpid());
        return QString(mine).replace(mine.lastIndexOf(pid + '@'), pid.size(), QString::number(ended));
    };
    const QStringList files{
        dir.filePath("program/history.dat"),
        dir.filePath("program/whitelist.dat"),
        dir.filePath("config/Brackenfold Software/Tarnwick.conf"),
        dir.filePath("config/autostart/Tarnwick.desktop"),
    };
    QStringList stale, kept;
    for (const QString& file : files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        stale << leftover(file, "tmp");
        kept << Rtf::TemporaryName(file, "tmp", "z9");  // this process is alive
    }
    stale << leftover(files[2], "work");
    for (const QString& path : stale + kept) {
        if (path.contains(".work-"))
            ASSERT_TRUE(QDir().mkpath(path));
        else
            ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)) << path.toStdString();
    }

    EXPECT_EQ(RemoveStaleSaves(), stale.size());
    for (const QString& path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    SetProgramFolder(oldFolder);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}
