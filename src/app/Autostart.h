#pragma once
// The current user's start-up list: an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<name>.desktop whose Exec= holds the command
// line. The desktop session starts it at log-in.

#include "SettingsStore.h"

#include <QCoreApplication>
#include <QString>

enum TAutoExecKind {
    ekUserRun, // the current user's own start-up list
};

// The desktop entry file of start-up entry `name`.
QString AutoExecEntryFile(TAutoExecKind kind, const QString& name);

// One argument of an Exec= command line, quoted as desktop entries want it:
// in double quotes, with '"', '`', '$' and '\' escaped by a backslash and '%'
// doubled.
QString QuoteExecArgument(const QString& argument);

// The command line of Tarnwick's start-up entry: the quoted program path, a
// blank and "-min".
QString StartupCommandLine(const QString& programPath);

// Writes (creates or replaces) start-up entry `name` with `commandLine` as its
// Exec= line. ERegistryError naming the file when it cannot be written.
void RegisterAutoExec(TAutoExecKind kind, const QString& name, const QString& commandLine);

// Deletes start-up entry `name`. ERegistryError naming the file when there is
// no such entry or it cannot be deleted.
void UnregisterAutoExec(TAutoExecKind kind, const QString& name);

// What a click on the start-with-the-session box does: with the box checked,
// write the "Tarnwick" entry for `programPath`; unchecked, delete it. Failures
// pass to the caller: the click handler lets them reach the standard error
// box, and a restore of the stored settings drops them.
void UpdateStartupEntry(bool checked, const QString& programPath = QCoreApplication::applicationFilePath());
