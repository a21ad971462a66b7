#include "AppInfo.h"

#include <QCoreApplication>

namespace {
QString& FolderOverride()
{
    static QString folder;
    return folder;
}
}

QString ProgramFolder()
{
    QString folder = FolderOverride().isEmpty() ? QCoreApplication::applicationDirPath() : FolderOverride();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void SetProgramFolder(const QString& folder)
{
    FolderOverride() = folder;
}
