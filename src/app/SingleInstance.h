#pragma once
// One running copy per program folder and user. Two copies of one folder
// would each keep their own history, friendly list and settings, and the one
// that closes last would overwrite the other's.
//
// The running copy holds an exclusive lock (flock) on a file in the user's
// runtime folder ($XDG_RUNTIME_DIR; without a usable one, a private folder
// in $XDG_CACHE_HOME, else in ~/.cache) and listens on a local socket beside
// it; both names derive from the user and the program's canonical folder. The
// kernel drops the lock with the process, however it ends, so a crash leaves
// no stale claim; the socket file a crash leaves behind is removed by the
// next holder of the lock before it listens, and only the holder ever does
// so. The socket is a path in the file system, not an abstract name: abstract
// sockets belong to one network namespace, paths reach across them.
//
// A second start asks the running copy to bring its window forward ("show")
// or, with "-min", only whether it is there ("stay"), and ends once it has
// answered. A copy that is closing answers nobody; the second start then
// waits for the lock and runs as the first.

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QObject;

class SingleInstance {
public:
    // `programFolder` is canonicalised; `runtimeFolder` empty: the first of
    // these that is private to the user and writable: $XDG_RUNTIME_DIR, the
    // folder "tarnwick-runtime" (made 0700 when missing) in $XDG_CACHE_HOME,
    // the one in ~/.cache.
    explicit SingleInstance(const QString& programFolder, const QString& runtimeFolder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Outcome {
        First,       // this process runs the program (it holds the lock)
        HandedOver,  // the running copy answered: this start ends here
        NoAnswer,    // another copy holds the lock and did not answer in time
    };
    // Takes the lock, or hands the start to the copy that holds it. Needs no
    // application object and touches none of the program's files. Where no
    // lock can be had, standard error says the check is off, and this
    // process runs the program. Waits at most `boundMs` for a copy that
    // holds the lock but does not answer.
    Outcome Claim(bool bringForward, int boundMs = kClaimBoundMs);

    // The running copy listens for later starts (after the application
    // object exists); `bringForward` runs on the main thread for each "show".
    // Without the lock, or when the socket cannot be made, nothing listens.
    std::unique_ptr<QLocalServer> Listen(std::function<void()> bringForward) const;

    QString LockPath() const { return m_lockPath; }
    QString SocketPath() const { return m_socketPath; }

    // Long enough for a copy to finish its close: one echo timeout, a name
    // lookup and the 3000 ms echo of the address in hand.
    static constexpr int kClaimBoundMs = 20000;

private:
    enum class Lock { Held, Taken, Unavailable };
    Lock TryLock();

    QString m_lockPath;
    QString m_socketPath;
    int m_lockFd = -1;
};
