#include "StaleSaves.h"

#include "AppInfo.h"
#include "AtomicSave.h"
#include "Autostart.h"
#include "SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Earlier versions kept their copies of the settings file (whitelist
// included) in the shared temporary folder. A copy lived only while the
// settings were read or written, so one an hour old is a killed process's.
int RemoveOldSettingsCopies()
{
    static const QRegularExpression name(QStringLiteral("^Tarnwick-(settings|check)-[A-Za-z0-9]{6}\\.conf$"));
    const QDir temp(QDir::tempPath());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int removed = 0;
    for (const QString& entry : temp.entryList({QStringLiteral("Tarnwick-*.conf")}, QDir::Files | QDir::Hidden)) {
        if (!name.match(entry).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(temp.filePath(entry));
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && now - st.st_mtime >= 3600)
            removed += ::unlink(path.constData()) == 0;
    }
    return removed;
}

} // namespace

int RemoveStaleSaves()
{
    const QString folder = ProgramFolder();
    int removed = Files::RemoveStaleSaveFiles(folder + QStringLiteral("history.dat"));
    removed += Files::RemoveStaleSaveFiles(folder + QStringLiteral("whitelist.dat"));
    removed += Files::RemoveStaleSaveFiles(TJvAppRegistryStorage().FileName(QStringLiteral("Tarnwick\\Settings")));
    removed += Files::RemoveStaleSaveFiles(AutoExecEntryFile(ekUserRun, QStringLiteral("Tarnwick")));
    return removed + RemoveOldSettingsCopies();
}
