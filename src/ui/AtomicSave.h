#pragma once
// The pieces of the atomic file save (Rtf::SaveFileAtomically in Rtf.h) that
// others need too: where a save really writes, what a path holds, the names
// of a process's temporary files and their clean-up after a killed save.

#include <QByteArray>
#include <QString>

namespace Rtf {

// Longest chain of symbolic links a save follows.
constexpr int kMaxLinkChain = 40;

// The file a save of `path` replaces: the end of its chain of symbolic links
// (relative links resolve against their own folder), which need not exist
// yet. Throws Exception when the chain is longer than kMaxLinkChain (or loops)
// or a link cannot be read.
QString SaveTarget(const QString& path);

// What `path` is, links followed, for messages: "a regular file", "a
// directory", "a named pipe (FIFO)", "a socket", "a character device", "a
// block device"; empty when nothing is there.
QString FileKind(const QString& path);

// Throws Exception "<action> <path>: it is <kind>, not a regular file" when
// something other than a regular file (links followed) is under `path`.
void RequireRegularFileOrNothing(const QString& action, const QString& path);

// The name of a temporary file or folder of this process for `target`:
// "<target>.<kind>-<pid>@<host>-" followed by `unique` (a random text, or
// "XXXXXX" for QTemporaryFile/QTemporaryDir to fill in).
QString TemporaryName(const QString& target, const QString& kind, const QString& unique);

// Removes what killed saves of `path` left beside the end of its chain of
// links, if they belong to this user: temporary files and folders named by
// TemporaryName whose process has ended (a process of this host, and none of
// that number alive) or that are an hour old, and the "<target>.tmp<random>"
// files of earlier versions once they are an hour old. Never removes what a
// running save may still use. Returns how many were removed.
int RemoveStaleSaveFiles(const QString& path);

} // namespace Rtf
