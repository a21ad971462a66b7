#pragma once
// Names and places the program is known by on this system.
#include <QString>
#include <QStringList>
#include <QUrl>

inline const QString kApplicationTitle = QStringLiteral("Tarnwick");

// The folder of the program file, with a trailing "/": "history.dat" and the
// other data files always lie there, whatever the current directory is.
QString ProgramFolder();
// Tests point the data files at a folder of their own; empty: the default.
void SetProgramFolder(const QString& folder);

// The program's arguments as the process got them, without the program
// name; recorded by the entry before Qt takes its own options out of argv.
// Empty when nothing was recorded.
void RecordProgramArguments(int argc, const char* const* argv);
QStringList ProgramArguments();

// The user's documentation, "Tarnwick.html" in the program folder.
QUrl ManualUrl();
