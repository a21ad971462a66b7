#include "ModalBox.h"

#include <QMutex>

namespace platform {

namespace {
QMutex g_standInMutex;
ModalBoxStandIn g_standIn;
} // namespace

void SetModalBoxStandIn(ModalBoxStandIn standIn)
{
    QMutexLocker lock(&g_standInMutex);
    g_standIn = std::move(standIn);
}

bool ModalBoxTakenByStandIn(const QString& caption, const QString& text)
{
    ModalBoxStandIn standIn;
    {
        QMutexLocker lock(&g_standInMutex);
        standIn = g_standIn;
    }
    if (!standIn)
        return false;
    standIn(caption, text);
    return true;
}

} // namespace platform
