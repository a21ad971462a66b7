#include "AppInfo.h"

#include "IcmpLibrary.h"

namespace {
QString& FolderOverride()
{
    static QString folder;
    return folder;
}
}

QString ProgramFolder()
{
    QString folder = FolderOverride().isEmpty() ? platform::ProgramDir() : FolderOverride();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void SetProgramFolder(const QString& folder)
{
    FolderOverride() = folder;
}
