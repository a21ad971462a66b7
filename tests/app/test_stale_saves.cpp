// The start-up clean-up reaches every file the program saves.
#include "AppInfo.h"
#include "AtomicSave.h"
#include "StaleSaves.h"

#include <QDateTime>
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

    // Copies of the settings that earlier versions made in the temporary
    // folder: those an hour old are a killed process's.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QDateTime hoursAgo = QDateTime::currentDateTime().addSecs(-7200);
    struct Copy {
        const char* name;
        bool old;
        bool removed;
    };
    const Copy copies[] = {
        {"Tarnwick-settings-aB3dE9.conf", true, true},
        {"Tarnwick-check-Zz0000.conf", true, true},
        {"Tarnwick-settings-aB3dE9.conf.bak", true, false},
        {"Tarnwick-settings-short.conf", true, false},
        {"Tarnwick-settings-fresh1.conf", false, false},
    };
    for (const Copy& c : copies) {
        QFile f(tmp.filePath(QLatin1String(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (c.old) {
            ASSERT_TRUE(f.setFileTime(hoursAgo, QFileDevice::FileModificationTime));
        }
    }

    EXPECT_EQ(RemoveStaleSaves(), stale.size() + 2);
    qputenv("TMPDIR", oldTmp);
    for (const Copy& c : copies)
        EXPECT_EQ(QFileInfo::exists(tmp.filePath(QLatin1String(c.name))), !c.removed) << c.name;
    for (const QString& path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    SetProgramFolder(oldFolder);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}
