/*
 * Keeps two process-wide values in function-local statics, a data-folder override and the recorded
 * arguments. ProgramFolder prefers a non-empty override over platform::ProgramDir and always adds
 * a trailing "/", which ManualUrl relies on when it appends the file name.
 */
#include "AppInfo.h"

#include "IcmpLibrary.h"

namespace {
QString& FolderOverride()
{
    static QString folder;
    return folder;
}

QStringList& RecordedArguments()
{
    static QStringList arguments;
    return arguments;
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

void RecordProgramArguments(int argc, const char* const* argv)
{
    QStringList arguments;
    // Starts at 1 to skip the program name, and stops early at a null entry even if argc claims
    // more.
    for (int i = 1; i < argc && argv[i]; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    RecordedArguments() = arguments;
}

QStringList ProgramArguments()
{
    return RecordedArguments();
}

QUrl ManualUrl()
{
    return QUrl::fromLocalFile(ProgramFolder() + QStringLiteral("Tarnwick.html"));
}
