#pragma once
// The atomic file save, and the pieces of it that others need too: where a
// save really writes, what a path holds, the names of a process's temporary
// files and their clean-up after a killed save.

#include <QByteArray>
#include <QString>

#include "Exception.h"

namespace Files {

// The failures below: "<action> <path>: <reason>", the reason kept apart
// for callers that name the file in words of their own.
class FileError : public Exception {
public:
    FileError(const QString& action, const QString& path, const QString& reason, FileFault fault = {})
        : Exception(QStringLiteral("%1 %2: %3").arg(action, path, reason), fault), Reason(reason)
    {
        Fault.Reason = reason;
    }
    QString Reason;
};

// Writes `data` to `path` so that the file holds either its old or its new
// content whatever happens: a new file beside it is written, flushed to disk
// and renamed over the old one. The new file keeps the old one's mode when
// the old one was the user's own; in place of another user's it gets the
// narrower of the old mode and the user's default; a new file gets the
// user's default. Throws FileError on failure.
void SaveFileAtomically(const QString& path, const QByteArray& data);

// Longest chain of symbolic links a save follows.
constexpr int kMaxLinkChain = 40;

// The file a save of `path` replaces: the end of its chain of symbolic links
// (relative links resolve against their own folder), which need not exist
// yet. Throws Exception when the chain is longer than kMaxLinkChain (or loops),
// a link cannot be read, or a link belongs neither to this user nor to root.
QString SaveTarget(const QString& path);

// What `path` is, links followed, for messages: "a regular file", "a
// directory", "a named pipe (FIFO)", "a socket", "a character device", "a
// block device"; empty when nothing is there.
QString FileKind(const QString& path);

// Throws Exception "<action> <path>: it is <kind>, not a regular file" when
// something other than a regular file (links followed) is under `path`.
void RequireRegularFileOrNothing(const QString& action, const QString& path);

// The name of a temporary file or folder for `target`:
// "<target>.<kind>-<unique>", `unique` being letters and digits (or "XXXXXX"
// for QTemporaryFile/QTemporaryDir to fill in). Saves use kind "tmp".
QString TemporaryName(const QString& target, const QString& kind, const QString& unique);

// Takes the lock that marks the temporary file or folder `path` as in use:
// RemoveStaleSaveFiles leaves it alone until the returned descriptor is
// closed (or the process ends). -1 when it cannot be taken.
int HoldTemporary(const QString& path);

// Removes what killed saves of `path` left beside the end of its chain of
// links, if it belongs to this user: the temporary files and folders named by
// TemporaryName that nobody holds any more, and the "<target>.tmp<random>"
// files of earlier versions once they are an hour old. Never removes what a
// running save or settings key still uses. Returns how many were removed.
int RemoveStaleSaveFiles(const QString& path);

} // namespace Files
