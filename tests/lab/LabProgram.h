#pragma once
// Runs the real program (offscreen) as a user would find it installed: its
// own copy with the ICMP service and translations beside it in a fresh
// folder, which is also the current directory, and a settings file of its
// own under a private XDG_CONFIG_HOME. The folder lies where another user
// can reach it once it is handed over (SharedTemp.h): nothing of the run
// comes from the build folder. Only for use inside the lab: the program
// sweeps its own segment, which there is the lab's.
//
// TARNWICK_PROGRAM_PATH and TARNWICK_ICMP_PATH name the built program and
// service library (compile definitions).

#include "Rtf.h"
#include "SharedTemp.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace labprogram {

// The stored settings a run starts with.
struct Settings {
    int IPStart = 10;
    int IPEnd = 15;
    int Timeout = 100;  // CSPingTimeout_Value, ms
};

// One line of "Tarnwick.log", split into its parts; Ok is false for a line
// that does not have the log's line format.
struct LogLine {
    QString Raw;
    QString Source, Stamp, Category, Text;
    bool Ok = false;
};

inline LogLine ParseLogLine(const QString& raw)
{
    // "Twick: 2010-08-03 12:34:56 [Ping Thread] Try to ping 192.168.1.7"
    static const QRegularExpression format(
        QStringLiteral(R"(^([^:]*): (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) \[([^\]]*)\] (.*)$)"));
    LogLine line;
    line.Raw = raw;
    const QRegularExpressionMatch m = format.match(raw);
    if (m.hasMatch()) {
        line.Ok = true;
        line.Source = m.captured(1);
        line.Stamp = m.captured(2);
        line.Category = m.captured(3);
        line.Text = m.captured(4);
    }
    return line;
}

// The complete lines of a log file (each ended by CR LF); a line still
// being written is left out. `badEndings` counts lines ended otherwise.
inline QList<LogLine> ReadLog(const QString& path, int* badEndings = nullptr)
{
    QFile file(path);
    QList<LogLine> lines;
    if (badEndings)
        *badEndings = 0;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray data = file.readAll();
    qsizetype from = 0;
    for (;;) {
        const qsizetype lf = data.indexOf('\n', from);
        if (lf < 0)
            break;
        const bool crlf = lf > from && data.at(lf - 1) == '\r';
        if (!crlf && badEndings)
            ++*badEndings;
        lines.append(ParseLogLine(QString::fromLatin1(data.mid(from, lf - from - (crlf ? 1 : 0)))));
        from = lf + 1;
    }
    return lines;
}

// The texts of the worker's lines ("Try to ping 198.18.0.11", ...) from
// index `from` on.
inline QStringList Texts(const QList<LogLine>& lines, qsizetype from = 0)
{
    QStringList texts;
    for (qsizetype i = from; i < lines.size(); ++i)
        texts << lines[i].Text;
    return texts;
}

// Index of the first text at or after `from` equal to `text`, or -1.
inline qsizetype IndexOf(const QStringList& texts, const QString& text, qsizetype from = 0)
{
    return texts.indexOf(text, from);
}

// Index of the first occurrence of `sequence` as consecutive-in-order (not
// necessarily adjacent) texts from `from` on; the index of its last item,
// or -1.
inline qsizetype IndexOfInOrder(const QStringList& texts, const QStringList& sequence, qsizetype from = 0)
{
    qsizetype at = from - 1;
    for (const QString& item : sequence) {
        at = texts.indexOf(item, at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

// The history file's lines, without the empty line after the last break.
inline QList<Rtf::Line> HistoryLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Rtf::Content content = Rtf::Read(file.readAll());
    while (!content.Lines.isEmpty() && content.Lines.last().Text().isEmpty())
        content.Lines.removeLast();
    return content.Lines;
}

// The lines as text, one per line, for failure messages.
inline std::string Dump(const QList<Rtf::Line>& lines)
{
    QString out;
    for (const Rtf::Line& line : lines) {
        out += QLatin1Char('\n');
        for (const Rtf::Run& run : line.Runs) {
            out += QStringLiteral("[%1%2]").arg(run.Bold.value_or(false) ? QStringLiteral("b ") : QString(),
                                                run.Color ? QString::number(*run.Color, 16) : QStringLiteral("auto"));
            out += run.Text;
        }
    }
    return out.toStdString();
}

inline std::string Dump(const QList<LogLine>& lines, qsizetype from = 0)
{
    QString out;
    for (qsizetype i = std::max<qsizetype>(0, from); i < lines.size(); ++i)
        out += QLatin1Char('\n') + lines[i].Raw;
    return out.toStdString();
}

// How a close by SIGTERM went.
struct CloseResult {
    bool Ended = false;        // ended by itself before the deadline
    bool NormalExit = false;   // not by a signal
    int ExitCode = -1;
    qint64 Milliseconds = -1;  // from the signal to the end of the process
};

// The longest an orderly close may take: the address in hand, that is one
// echo timeout, one name lookup and one 3000 ms echo, plus the close's own
// work (history written, window torn down).
constexpr int kLookupAllowanceMs = 1000;
constexpr int kCloseWorkAllowanceMs = 1000;
inline int CloseBoundMs(int timeout)
{
    return timeout + kLookupAllowanceMs + 3000 + kCloseWorkAllowanceMs;
}

// Polls `done` every 50 ms until it holds or `ms` have passed.
inline bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Whether process `pid` has a handler of its own for SIGTERM.
inline bool CatchesSigterm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong caught = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (caught & (1ull << (SIGTERM - 1)));
        }
    }
    return false;
}

// One installed copy of the program. Several runs may use the same folder
// one after the other (the history is kept there between them).
class Installation {
public:
    Installation()
    {
        m_ok = m_dir.isValid() && QDir().mkpath(ConfigDir()) && QDir().mkpath(RuntimeDir()) &&
               QFile::setPermissions(RuntimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner) &&
               QFile::copy(QStringLiteral(TARNWICK_PROGRAM_PATH), ProgramPath()) &&
               QFile::copy(QStringLiteral(TARNWICK_ICMP_PATH), Folder() + QStringLiteral("/libtarnwick-icmp.so")) &&
               CopyTranslations();
    }

    bool Ok() const { return m_ok; }
    QString Folder() const { return m_dir.path(); }
    QString ProgramPath() const { return Folder() + QStringLiteral("/Tarnwick"); }
    QString ConfigDir() const { return Folder() + QStringLiteral("/config"); }
    QString RuntimeDir() const { return Folder() + QStringLiteral("/runtime"); }
    QString SettingsFile() const { return ConfigDir() + QStringLiteral("/Brackenfold Software/Tarnwick.conf"); }
    QString HistoryFile() const { return Folder() + QStringLiteral("/history.dat"); }
    QString LogFile() const { return Folder() + QStringLiteral("/Tarnwick.log"); }
    // What the runs printed (standard output and error).
    QString OutputFile() const { return Folder() + QStringLiteral("/output.txt"); }

    // Writes the settings file by hand, as the program stores it.
    bool WriteSettings(const Settings& s) const
    {
        if (!QDir().mkpath(QFileInfo(SettingsFile()).path()))
            return false;
        QFile file(SettingsFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QByteArray text = QStringLiteral("[Settings]\nIPStart_Value=%1\nIPEnd_Value=%2\nCSPingTimeout_Value=%3\n")
                                    .arg(s.IPStart)
                                    .arg(s.IPEnd)
                                    .arg(s.Timeout)
                                    .toLatin1();
        return file.write(text) == text.size();
    }

    void KeepOnFailure() { m_dir.setAutoRemove(false); }

    // Writes the settings file with the language index too.
    bool WriteSettings(const Settings& s, int languageIndex) const
    {
        if (!WriteSettings(s))
            return false;
        QFile file(SettingsFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray text = QStringLiteral("ComboLanguage_ItemIndex=%1\n").arg(languageIndex).toLatin1();
        return file.write(text) == text.size();
    }

private:
    // The translation files lie beside the built program, as they do beside
    // an installed one.
    bool CopyTranslations() const
    {
        const QString built = QFileInfo(QStringLiteral(TARNWICK_PROGRAM_PATH)).path();
        for (const char* name : {"german.xml", "english.xml"}) {
            const QString file = QLatin1Char('/') + QLatin1String(name);
            if (!QFile::copy(built + file, Folder() + file))
                return false;
        }
        return true;
    }

    QTemporaryDir m_dir{SharedTempPath() + QStringLiteral("/tarnwick-e2e-XXXXXX")};
    bool m_ok = false;
};

// An ordinary user of the machine ("nobody"): no raw sockets, the rights a
// desktop user has. The tests themselves run as root.
struct User {
    uid_t Uid = 0;
    gid_t Gid = 0;
    bool Ok = false;
};

inline User OrdinaryUser()
{
    User user;
    if (const passwd* pw = ::getpwnam("nobody")) {
        user.Uid = pw->pw_uid;
        user.Gid = pw->pw_gid;
        user.Ok = user.Uid != 0;
    }
    return user;
}

// Hands the installation's folder, with all in it, to `user`.
inline bool GiveTo(const Installation& installation, const User& user)
{
    QProcess chown;
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(user.Uid).arg(user.Gid),
                                          installation.Folder()});
    return chown.waitForFinished(10000) && chown.exitStatus() == QProcess::NormalExit && chown.exitCode() == 0;
}

// One run of the installed program. Never outlives its object: a run still
// going at the end is killed. Given a user, the program runs as that user
// (hand the folder to them first, GiveTo).
class ProgramRun {
public:
    explicit ProgramRun(const Installation& installation, std::optional<User> user = std::nullopt)
        : m_inst(installation), m_user(user)
    {
    }
    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool Start(const QStringList& args = {QStringLiteral("-log")})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_inst.ConfigDir());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_inst.RuntimeDir());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        env.insert(m_environment);
        for (const QString& name : m_unset)
            env.remove(name);
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_inst.Folder());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(m_inst.OutputFile(), QIODevice::Append);
        if (m_user) {
            env.insert(QStringLiteral("HOME"), m_inst.Folder());
            m_process.setProcessEnvironment(env);
            const User user = *m_user;
            m_process.setChildProcessModifier([user] {
                if (::setgroups(0, nullptr) != 0 || ::setresgid(user.Gid, user.Gid, user.Gid) != 0
                    || ::setresuid(user.Uid, user.Uid, user.Uid) != 0)
                    ::_exit(126);
            });
        }
        m_process.start(m_inst.ProgramPath(), args);
        return m_process.waitForStarted(10000);
    }

    // Set in the program's environment over what Start() sets (for example
    // QT_QPA_PLATFORM on a desktop); takes effect at the next Start().
    void SetEnvironment(const QString& name, const QString& value) { m_environment.insert(name, value); }
    // Left out of the program's environment (XDG_RUNTIME_DIR, as in a start
    // from cron); takes effect at the next Start().
    void UnsetEnvironment(const QString& name) { m_unset << name; }

    bool Running() const { return m_process.state() == QProcess::Running; }
    // Waits up to `ms` for the program to end by itself, and how it ended;
    // Ended stays false while it runs.
    CloseResult WaitForEnd(int ms)
    {
        CloseResult result;
        result.Ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
        result.NormalExit = result.Ended && m_process.exitStatus() == QProcess::NormalExit;
        result.ExitCode = result.Ended ? m_process.exitCode() : -1;
        return result;
    }
    qint64 Pid() const { return m_process.processId(); }

    QList<LogLine> Log() const { return ReadLog(m_inst.LogFile()); }

    // Polls the log until `done` holds for its lines, the program ends, or
    // `ms` have passed.
    bool WaitForLog(const std::function<bool(const QList<LogLine>&)>& done, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            if (done(Log()))
                return true;
            if (!Running() || timer.elapsed() > ms)
                return done(Log());
            QThread::msleep(20);
        }
    }

    // Waits until `sequence` appears in the worker's texts, in order, from
    // line `from` on.
    bool WaitForTexts(const QStringList& sequence, qsizetype from, int ms)
    {
        return WaitForLog([&](const QList<LogLine>& lines) { return IndexOfInOrder(Texts(lines), sequence, from) >= 0; },
                          ms);
    }

    // Ends the program as a crash would: nothing is closed or stored.
    void Kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Asks the program to close as a service manager does, and waits for it
    // to end; after `deadlineMs` it is killed and Ended stays false.
    CloseResult Terminate(int deadlineMs)
    {
        CloseResult result;
        if (!Running())
            return result;
        QElapsedTimer timer;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        timer.start();
        result.Ended = m_process.waitForFinished(deadlineMs);
        result.Milliseconds = timer.elapsed();
        return Ended(result);
    }

    // As Terminate, and once `closed()` holds (the close has stored what it
    // stores), SIGTERM again and again until the program ends.
    CloseResult TerminateTwice(int deadlineMs, const std::function<bool()>& closed)
    {
        CloseResult result;
        if (!Running())
            return result;
        const auto pid = static_cast<pid_t>(m_process.processId());
        QElapsedTimer timer;
        ::kill(pid, SIGTERM);
        timer.start();
        bool again = false;
        while (!(result.Ended = m_process.waitForFinished(again ? 1 : 5)) && timer.elapsed() < deadlineMs) {
            again = again || closed();
            if (again)
                ::kill(pid, SIGTERM);  // not reaped yet: still this program, at worst a zombie
        }
        result.Milliseconds = timer.elapsed();
        return Ended(result);
    }

private:
    // The end of a close: how the program ended, or killed when it did not.
    CloseResult Ended(CloseResult result)
    {
        if (!result.Ended) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return result;
        }
        result.NormalExit = m_process.exitStatus() == QProcess::NormalExit;
        result.ExitCode = m_process.exitCode();
        return result;
    }

    const Installation& m_inst;
    std::optional<User> m_user;
    QProcess m_process;
    QProcessEnvironment m_environment;
    QStringList m_unset;
};

} // namespace labprogram
