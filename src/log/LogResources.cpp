/*
 * Maps each log string identifier to its fixed English text, which LogMsgRes, LogMsgResFmt, the
 * session markers and the error messages read through Res.
 */
#include "LogResources.h"

QString LoadLogResString(int Ident)
{
    switch (Ident) {
    case SLogInvalidOperation: return QStringLiteral("Invalid Operation");
    case SLogInvalidMaxSize: return QStringLiteral("Invalid MaxSize value");
    // Texts holding "%s" are run through LogFormat with one argument; calling one without an
    // argument raises ELogFormatError.
    case SLogCouldNotOpen: return QStringLiteral("Could not open log file \"%s\"");
    case SLogBackupError: return QStringLiteral("Error saving log backup");
    case SLogFileOpened: return QStringLiteral("*** Log file opened %s ***");
    case SLogFileClosed: return QStringLiteral("*** Log file closed %s ***");
    case SLogCouldNotWrite: return QStringLiteral("Could not write log file \"%s\"");
    }
    // An identifier with no case here, such as 0, yields an empty string, so its log line carries
    // no message text.
    return {};
}
