#include "StaleSaves.h"

#include "AppInfo.h"
#include "AtomicSave.h"
#include "Autostart.h"
#include "SettingsStore.h"

int RemoveStaleSaves()
{
    const QString folder = ProgramFolder();
    int removed = Rtf::RemoveStaleSaveFiles(folder + QStringLiteral("history.dat"));
    removed += Rtf::RemoveStaleSaveFiles(folder + QStringLiteral("whitelist.dat"));
    removed += Rtf::RemoveStaleSaveFiles(TJvAppRegistryStorage().FileName(QStringLiteral("Tarnwick\\Settings")));
    removed += Rtf::RemoveStaleSaveFiles(AutoExecEntryFile(ekUserRun, QStringLiteral("Tarnwick")));
    return removed;
}
