#pragma once
// The log's string table: the fixed texts of the log component, looked up by
// identifier. LogMsgRes and LogMsgResFmt read it too.

#include <QString>

enum TLogResIdent : int {
    SLogInvalidOperation = 1,
    SLogInvalidMaxSize,
    SLogCouldNotOpen,   // one %s: the file name
    SLogBackupError,
    SLogFileOpened,     // one %s: the time
    SLogFileClosed,     // one %s: the time
    SLogCouldNotWrite,  // one %s: the file name
};

// The text of Ident; empty when the table has none.
QString LoadLogResString(int Ident);
