#pragma once
// The lab's layout as run-in-lab.sh hands it to a test (TARNWICK_LAB_*),
// and the lab.sh commands a test may call.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace lab {

inline QString Var(const char* name)
{
    return qEnvironmentVariable(name);
}

// Inside a lab at all?
inline bool Present()
{
    return !Var("TARNWICK_LAB_ID").isEmpty();
}

inline QString HostVar(int n, const char* what)
{
    return qEnvironmentVariable(QStringLiteral("TARNWICK_LAB_HOST%1_%2").arg(n).arg(QLatin1String(what)).toLatin1());
}

inline QString HostIp(int n) { return HostVar(n, "IP"); }
inline QString HostName(int n) { return HostVar(n, "NAME"); } // empty: no name
inline QString HostMac(int n) { return HostVar(n, "MAC"); }
inline int HostCount() { return Var("TARNWICK_LAB_HOSTS").toInt(); }
inline QString ScannerIp() { return Var("TARNWICK_LAB_SCANNER_IP"); }
inline QString ScannerName() { return Var("TARNWICK_LAB_SCANNER_NAME"); }
inline QString Prefix() { return Var("TARNWICK_LAB_PREFIX"); }       // "198.18.0."
inline QString SilentIp() { return Var("TARNWICK_LAB_SILENT_IP"); }  // nobody there
inline QString UnknownName() { return Var("TARNWICK_LAB_UNKNOWN_NAME"); }

// Runs `lab.sh args...`; true when it succeeded.
inline bool Run(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(Var("TARNWICK_LAB_SH"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline bool HostDown(int n) { return Run({QStringLiteral("host-down"), QString::number(n)}); }
inline bool HostUp(int n) { return Run({QStringLiteral("host-up"), QString::number(n)}); }
// Host n answers echoes `ms` late (0: at once again).
inline bool Slow(int n, int ms) { return Run({QStringLiteral("slow"), QString::number(n), QString::number(ms)}); }

} // namespace lab
