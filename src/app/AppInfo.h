#pragma once
// Names and places the program is known by on this system.
#include <QString>

inline const QString kApplicationTitle = QStringLiteral("Tarnwick");

// The folder of the program file, with a trailing "/": "history.dat" and the
// other data files always lie there, whatever the current directory is.
QString ProgramFolder();
// Tests point the data files at a folder of their own; empty: the default.
void SetProgramFolder(const QString& folder);
