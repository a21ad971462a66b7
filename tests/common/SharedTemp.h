#pragma once
// Where a test makes the folder for what it runs as another user of the
// machine ("nobody"), copying in what that user needs: /tmp, which every
// user may enter. Not the build or source folder, which may lie in a home
// folder of mode 0700, and not $TMPDIR, which may be private to the user
// running the tests (libpam-tmpdir's /tmp/user/<uid>).

#include <QString>

inline QString SharedTempPath()
{
    return QStringLiteral("/tmp");
}
