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

#include <unistd.h>

#include <vector>

TEST(StaleSaves, LeftoversBesideEveryFileOfTheProgramGoAtStartUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The old value is kept so it can be restored at the end. While XDG_CONFIG_HOME points into
    // the temporary folder, the settings and autostart paths in the list below lie under that
    // folder and not under the user's real configuration.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    // The program folder is swapped in the same way, so history.dat and whitelist.dat sit beside
    // the other leftovers, and it is put back at the end.
    const QString oldFolder = ProgramFolder();
    SetProgramFolder(dir.filePath("program"));

    const QStringList files{
        dir.filePath("program/history.dat"),
        dir.filePath("program/whitelist.dat"),
        dir.filePath("config/Brackenfold Software/Tarnwick.conf"),
        dir.filePath("config/autostart/Tarnwick.desktop"),
    };
    // Left by killed saves, and in use by a running one.
    QStringList stale, kept;
    // Each saved file gets two temporary names beside it. "left" stands for a save that was killed
    // and "used" for one still running, so the clean-up has to sort the two apart in every folder
    // the program writes to.
    for (const QString& file : files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        stale << Files::TemporaryName(file, "tmp", "left");
        kept << Files::TemporaryName(file, "tmp", "used");
    }
    // A work leftover is added for the settings file only. The loop below makes it a directory and
    // not a file, because its name carries ".work-".
    stale << Files::TemporaryName(files[2], "work", "left");
    for (const QString& path : stale + kept) {
        if (path.contains(".work-"))
            ASSERT_TRUE(QDir().mkpath(path));
        else
            ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)) << path.toStdString();
    }
    // HoldTemporary returns descriptors that stay open until the end. The held names are therefore
    // in use while RemoveStaleSaves runs, and they have to survive it.
    std::vector<int> locks;
    for (const QString& path : kept)
        locks.push_back(Files::HoldTemporary(path));

    // Copies of the settings that earlier versions made in the temporary
    // folder: those an hour old are a killed process's.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // Two hours back is older than the one-hour limit named above, so each copy marked old counts
    // as a killed process's.
    const QDateTime hoursAgo = QDateTime::currentDateTime().addSecs(-7200);
    struct Copy {
        const char* name;
        bool old;
        bool removed;
    };
    // Only the two names shaped like a settings or check copy are expected to go. The .bak name,
    // the copy with a short suffix and the fresh copy all stay.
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

    // The count is every stale name plus the two old copies. With four files there are four "left"
    // names and one work folder, so five plus two gives seven.
    EXPECT_EQ(RemoveStaleSaves(), stale.size() + 2);
    // TMPDIR is restored before the checks, which read the copies by their full paths.
    qputenv("TMPDIR", oldTmp);
    for (const Copy& c : copies)
        EXPECT_EQ(QFileInfo::exists(tmp.filePath(QLatin1String(c.name))), !c.removed) << c.name;
    for (const QString& path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    // The locks are released only after the checks, so the kept names were held for the whole
    // clean-up.
    for (int fd : locks)
        ::close(fd);
    SetProgramFolder(oldFolder);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}
