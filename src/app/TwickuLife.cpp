// The window's life: start-up, shut-down and its own log writer.
#include "Twicku.h"

#include "AppInfo.h"
#include "Checkipthread.h"
#include "Components.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "FormStorage.h"
#include "ListView.h"
#include "Notebook.h"
#include "RichEdit.h"
#include "StdCtrls.h"
#include "TarnwickScanHost.h"
#include "Ulglogfile.h"
#include "Application.h"
#include "Autostart.h"
#include "Graphics.h"
#include "TrayIcon.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {
const QString kStartupLogText = QString(46, QLatin1Char('-'));

bool FilePresent(const QString& path)
{
    // Only "nothing there" counts as absent: a file that cannot even be
    // looked at is one that failed to load.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return true;
    const int err = errno;
    if (err == ENOENT)
        return false;
    throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err))),
                    {FileFault::System, 0, err});
}
} // namespace

void TTarnwick::FormCreate()
{
    Worker = nullptr;

    // A damaged or unreadable settings store must not cost the run its
    // sweep: the failure is shown and the start-up goes on with what the
    // window description holds.
    try {
        JvFormStorage1->RestoreFormPlacement();
    } catch (const Exception& e) {
        ShowException(e);
    }

    ReadCommandLine(ProgramArguments());

    WriteLog(QStringLiteral("Twick"), QStringLiteral("Startup"), kStartupLogText);

    ApplyLanguage();

    if (!m_scanHost)
        m_scanHost = std::make_unique<TarnwickScanHost>(*this);
    Worker = new CheckIPs(*m_scanHost, false);

    ListViewIconTimer->SetEnabled(true);

    // The data files beside the program, each by itself: one that cannot be
    // read does not keep the other from loading. It is left as it is at the
    // close, and the user is told (after the "Startup" entry, so the run's
    // history begins with its start).
    struct Unread {
        QString Path, Reason;
    };
    std::vector<Unread> unread;
    const auto load = [&](const QString& name, auto read) {
        const QString path = ProgramFolder() + name;
        try {
            if (FilePresent(path))
                read(path);
            return true;
        } catch (const Exception& e) {
            unread.push_back({path, FileFaultText(e)});
            return false;
        }
    };
    m_whitelistUnread = !load(QStringLiteral("whitelist.dat"),
                              [this](const QString& path) { WhitelistListView->LoadFromCSV(path); });
    m_historyUnread =
        !load(QStringLiteral("history.dat"), [this](const QString& path) { RtfHistory->LoadFromFile(path); });

    AddHistoryEntry(QStringLiteral("Startup"), QString());
    // In the history, where the user looks for what happened, and as a
    // balloon, which a start hidden in the tray does not wait for.
    for (const Unread& file : unread) {
        const QString text = FillCaption(MsgFileUnread->Caption(), file.Path) + QLatin1Char(' ') + file.Reason;
        AddHistoryLine(clRed, text);
        CoolTrayIcon1->ShowBalloonHint(ApplicationTitle(), text, bitWarning, 10);
    }
}

QString TTarnwick::FileFaultText(const Exception& e, bool saving) const
{
    const FileFault& fault = e.Fault;
    switch (fault.What) {
    case FileFault::Directory:
        return MsgIsFolder->Caption();
    case FileFault::NamedPipe:
        return MsgIsPipe->Caption();
    case FileFault::Socket:
        return MsgIsSocket->Caption();
    case FileFault::CharacterDevice:
        return MsgIsCharDevice->Caption();
    case FileFault::BlockDevice:
        return MsgIsBlockDevice->Caption();
    case FileFault::NotRegular:
        return MsgIsSpecialFile->Caption();
    case FileFault::TooLarge:
        return FillCaption(MsgFileTooLarge->Caption(), QString::number(fault.Limit));
    case FileFault::ReadInPart:
        return MsgReadInPart->Caption();
    case FileFault::ListTooLong:
        return FillCaption(MsgListTooLong->Caption(), QString::number(fault.Limit));
    case FileFault::ForeignLink:
        return FillCaption(MsgForeignLink->Caption(), QString::number(fault.Limit));
    case FileFault::System:
        if (fault.Errno == EACCES || fault.Errno == EPERM)
            return (saving ? MsgNoWritePermission : MsgNoReadPermission)->Caption();
        // Other failures of the system are rare: its own words, in the
        // language of the user's locale, ending as the reasons above do.
        if (fault.Errno != 0)
            return QString::fromLocal8Bit(std::strerror(fault.Errno)) + QLatin1Char('.');
        break;
    case FileFault::None:
        break;
    }
    // The failure's own words, without the file's name where they have it
    // apart: the caller names the file.
    return fault.Reason.isEmpty() ? e.Message : fault.Reason;
}

void TTarnwick::ReadCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return;
    if (arguments.first() == QLatin1String("-min"))
        StartupMinTimer->SetEnabled(true);
    else if (arguments.first() == QLatin1String("-log"))
        LogFile->SetTag(1);
}

void TTarnwick::FormCloseQuery(bool& CanClose)
{
    const int beforeShutdown = RtfHistory->TextLength();
    AddHistoryEntry(QStringLiteral("Shutdown"), QString());

    // A close that a failure refuses takes its "Shutdown" entry back before
    // the history is saved: the program goes on, and neither the view nor
    // the file may say that it ended. A close that cannot be refused
    // (SIGTERM, the session's end) keeps it.
    const auto refuseAfterAFailure = [&] {
        if (CanClose && m_closeMayBeRefused && !m_closeFailures.isEmpty()) {
            CanClose = false;
            RtfHistory->Truncate(beforeShutdown);
        }
    };

    // Display names are plain text: written with their markup, so they come
    // back as they were. A file that failed to load is neither written nor
    // deleted: its content was never in the window.
    const QString whitelistFile = ProgramFolder() + QStringLiteral("whitelist.dat");
    if (!m_whitelistUnread) {
        if (WhitelistListView->Items()->Count() > 0)
            TrySave(whitelistFile, [&] { WhitelistListView->SaveToCSV(whitelistFile, true); });
        else
            QFile::remove(whitelistFile);  // a missing file is no error
    }
    refuseAfterAFailure();

    const QString historyFile = ProgramFolder() + QStringLiteral("history.dat");
    if (!m_historyUnread)
        TrySave(historyFile, [&] { RtfHistory->SaveToFile(historyFile); });
    refuseAfterAFailure();

    // Refused, the window stays and its worker goes on. Otherwise stopping
    // waits for the address in hand; the worker's hand-offs are served
    // meanwhile.
    if (CanClose)
        StopWorker();
}

void TTarnwick::TrySave(const QString& path, const std::function<void()>& save)
{
    try {
        save();
    } catch (const Exception& e) {
        NoteSaveFailure(path, e);
    }
}

void TTarnwick::NoteSaveFailure(const QString& path, const Exception& e)
{
    m_closeFailures << ExceptionBoxText(FillCaption(MsgFileUnsaved->Caption(), path) + QLatin1Char(' ')
                                        + FileFaultText(e, true));
}

QString TTarnwick::SettingsFileName() const
{
    try {
        return JvAppRegistryStorage1->FileName(JvFormStorage1->AppStoragePath());
    } catch (const Exception&) {
        return JvFormStorage1->AppStoragePath();
    }
}

bool TTarnwick::RunCloseQuery(bool mayRefuse, QStringList& failures)
{
    m_closeFailures.clear();
    m_closeMayBeRefused = mayRefuse;
    // The settings save's failure joins the others, in the same words.
    const auto showError = JvFormStorage1->ShowError;
    JvFormStorage1->ShowError = [this](const Exception& e) { NoteSaveFailure(SettingsFileName(), e); };
    const auto saveSettings = [this] {
        TrySave(SettingsFileName(), [this] { JvFormStorage1->SaveFormPlacement(); });
    };
    bool canClose = true;
    try {
        canClose = JvFormStorage1->FormCloseQuery();  // FormCloseQuery, then the settings save
        // A refused close saves the settings all the same: what the user
        // changed is kept should the program end otherwise later.
        if (!canClose)
            saveSettings();
    } catch (const Exception& e) {
        // Not a save's failure: the close query ended there, before the
        // settings save.
        m_closeFailures << ExceptionBoxText(e.Message);
        canClose = !mayRefuse;
        if (canClose) {
            StopWorker();
            saveSettings();
        }
    }
    JvFormStorage1->ShowError = showError;
    failures = std::exchange(m_closeFailures, {});
    return canClose;
}

int TTarnwick::Terminate()
{
    // The same close query as the close button's, tried once and never
    // refused: a failed save keeps the old file and is reported where
    // nobody has to answer it, after the worker has ended, so that the log
    // lines below have no other writer.
    QStringList failures;
    RunCloseQuery(false, failures);
    StopWorker();
    for (const QString& failure : failures)
        ReportTerminationFailure(failure);
    // Every save was tried once; the destroy handler must not try again.
    m_terminated = true;
    m_trayGeometry = QRect();  // ended, not in the tray
    hide();
    return failures.isEmpty() ? 0 : 1;
}

void TTarnwick::ReportTerminationFailure(const QString& message)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(ApplicationTitle()), qPrintable(ExceptionBoxText(message)));
    std::fflush(stderr);
    // With "-log" the log has it too; the worker has ended, so the window is
    // the log's only writer. A failure of the log goes to standard error as
    // well: its box writes there once the program is asked to end.
    WriteLog(QStringLiteral("Twick"), QStringLiteral("Shutdown"), message);
}

void TTarnwick::StopWorker()
{
    if (CheckIPs* worker = Worker) {
        Worker = nullptr;
        delete worker;
    }
}

void TTarnwick::CkbWinStartClick(QObject*)
{
    // Failures pass on: a user's click shows them in the error box, a
    // restore of the stored settings drops them.
    UpdateStartupEntry(CkbWinStart->Checked());
}

void TTarnwick::FormActivate()
{
    // Only the first activation moves off the logo; a later one (a dialog
    // closed, a return from the tray) leaves the page as the user left it.
    ShowFirstPage();
}

void TTarnwick::WriteLog(const QString& Source, const QString& Category, const QString& Msg)
{
    if (LogFile->Tag() != 1)
        return;
    LogFile->SetArchiveDir(ProgramFolder());
    try {
        LogOneMessage(*LogFile, Source, Category, Msg);
    } catch (const Exception& e) {
        ShowMessageBox(LabelInfo->Caption(), LogErrMsg->Caption() + QLatin1Char(' ') + e.Message,
                       QMessageBox::Warning);
    }
}
