#include "IcmpLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>

namespace platform {

namespace {
QMutex g_pathMutex;
QString g_pathOverride;
} // namespace

QString ProgramDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

QString IcmpLibraryPath()
{
    {
        QMutexLocker lock(&g_pathMutex);
        if (!g_pathOverride.isEmpty())
            return g_pathOverride;
    }
    return ProgramDir() + QLatin1Char('/') + QLatin1String(IcmpLibraryFileName);
}

void SetIcmpLibraryPath(const QString& path)
{
    QMutexLocker lock(&g_pathMutex);
    g_pathOverride = path;
}

void* LoadIcmpLibrary()
{
    // A path with a "/" keeps dlopen from searching anywhere else.
    const QByteArray path = QFile::encodeName(IcmpLibraryPath());
    return ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(void* library, const char* name)
{
    return library ? ::dlsym(library, name) : nullptr;
}

void FreeLibrary(void* library)
{
    if (library)
        ::dlclose(library);
}

} // namespace platform
