#pragma once
// Shared pieces of the log tests: a temporary folder, a clock the test sets,
// and the regional settings of the examples ("/", ":", English months).

#include "Ulglogfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

inline QByteArray ReadFile(const QString& Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

inline void WriteFile(const QString& Path, const QByteArray& Data)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Data);
}

// A moment in a zone two hours ahead of UTC, so that local and UTC dates can
// differ on purpose.
inline QDateTime At(int Y, int M, int D, int h = 12, int m = 0, int s = 0, int OffsetSeconds = 7200)
{
    return QDateTime(QDate(Y, M, D), QTime(h, m, s), QTimeZone(OffsetSeconds));
}

class LogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        log = std::make_unique<TUlmgardLogFile>();
        log->SetClock([this] { return now; });
        log->SetFormatSettings(TFormatSettings {});
        log->SetLogFileName(Path("test.log"));
    }

    QString Path(const QString& Name) const { return dir.filePath(Name); }

    // The main window's settings.
    void UseSystemSettings()
    {
        log->SetOptions({logTimestamp, logSource, logCategory});
        log->SetArchiveMode(bkNone);
        log->SetTimestampFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss "));
    }

    // Open, one line, close: the way the program writes.
    void Message(const QString& Text)
    {
        log->Open();
        log->LogMsg(QStringLiteral("Twick"), QStringLiteral("Ping Thread"), Text);
        log->Close();
    }

    QTemporaryDir dir;
    QDateTime now = At(2010, 8, 3, 12, 34, 56);
    std::unique_ptr<TUlmgardLogFile> log;
};
