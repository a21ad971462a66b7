// The main window's start-up and close query with a real worker, inside the
// lab: the data files beside the program, the log writer's box, closes that
// fail to store a file, and the end the session or SIGTERM asks for.
#include "AppInfo.h"
#include "Application.h"
#include "Checkipthread.h"
#include "DelimitedText.h"
#include "Dialogs.h"
#include "FormStorage.h"
#include "LabEnv.h"
#include "ListView.h"
#include "RichEdit.h"
#include "SettingsStore.h"
#include "SpinEdit.h"
#include "StandardError.h"
#include "StdCtrls.h"
#include "TerminationWatch.h"
#include "TestSandbox.h"
#include "TrayIcon.h"
#include "Twicku.h"
#include "Ulglogfile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// Runs the event loop until `done` holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class Life : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lab::Present())
            GTEST_SKIP() << "needs the lab (tests/lab/run-in-lab.sh)";
        ASSERT_TRUE(m_folder.isValid());
        m_oldFolder = ProgramFolder();
        SetProgramFolder(m_folder.path());
        SetShowExceptionHook([this](const QString&, const QString& text) { m_errors << text; });
        SetMessageBoxHook([this](const QString& caption, const QString& text, QMessageBox::Icon icon) {
            m_boxes << caption + QStringLiteral(" | ") + text;
            m_boxIcons << icon;
        });
        MakeWindow();
    }

    void MakeWindow()
    {
        m_window.reset();
        m_window = std::make_unique<TTarnwick>();
        Tarnwick = m_window.get();
        // One silent address per pass keeps every close short.
        const int silent = lab::SilentIp().section(QLatin1Char('.'), 3).toInt();
        m_window->IPStart->SetValue(silent);
        m_window->IPEnd->SetValue(silent);
        m_window->CSPingTimeout->SetValue(50);
    }

    void TearDown() override
    {
        m_window.reset();
        SetShowExceptionHook({});
        SetMessageBoxHook({});
        SetProgramFolder(m_oldFolder);
    }

    QString DataFile(const char* name) const { return m_folder.filePath(QLatin1String(name)); }

    QStringList HistoryLines() const { return m_window->RtfHistory->Lines(); }

    QTemporaryDir m_folder;
    QString m_oldFolder;
    std::unique_ptr<TTarnwick> m_window;
    QStringList m_errors;
    QStringList m_boxes;
    QList<QMessageBox::Icon> m_boxIcons;
};

TEST_F(Life, StartupLoadsTheHistoryWhenPresentAndAlwaysAddsItsOwnEntry)
{
    {
        QFile plain(DataFile("history.dat"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write("earlier line one\nearlier line two");  // no final line break
    }
    m_window->FormCreate();
    ASSERT_NE(m_window->Worker, nullptr);
    const QStringList lines = HistoryLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "earlier line one");
    EXPECT_EQ(lines[1], "earlier line two");
    EXPECT_TRUE(lines[2].endsWith(": Das Programm wurde gestartet.")) << lines[2].toStdString();
}

TEST_F(Life, StartupWithoutFilesHoldsOnlyItsOwnEntry)
{
    m_window->FormCreate();
    const QStringList lines = HistoryLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(": Das Programm wurde gestartet."));
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(Life, CloseStoresTheHistoryEndingWithShutdownAndStopsTheWorker)
{
    m_window->FormCreate();
    m_window->show();
    EXPECT_TRUE(m_window->close());
    EXPECT_EQ(m_window->Worker, nullptr);
    TJvRichEdit reread;
    reread.LoadFromFile(DataFile("history.dat"));
    const QStringList lines = reread.Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(": Das Programm wurde gestartet."));
    EXPECT_TRUE(lines[1].endsWith(": Das Programm wurde beendet."));
    EXPECT_EQ(lines[2], QString(35, QLatin1Char('-')));
}

// Another user's link under the history's name: it loads, but no save
// follows it.
bool PlantForeignLink(const QString& path)
{
    const QByteArray link = QFile::encodeName(path);
    return ::symlink("planted-target", link.constData()) == 0 && ::lchown(link.constData(), 65534, 65534) == 0;
}

// Another user's link to a friendly list: the list loads through it, but
// no save follows it.
bool PlantForeignListLink(const QString& path)
{
    const QString target = path + QStringLiteral("-theirs");
    {
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write("Old,10.9.9.9\r\n") != 14)
            return false;
    }
    const QByteArray link = QFile::encodeName(path);
    return ::symlink(QFile::encodeName(target).constData(), link.constData()) == 0
           && ::lchown(link.constData(), 65534, 65534) == 0;
}

// A file where the settings' folder should be: the settings cannot be saved.
bool BlockSettings(const QString& configHome)
{
    QFile blocker(configHome + QStringLiteral("/Brackenfold Software"));
    return blocker.open(QIODevice::WriteOnly);
}

QString SettingsText(const TTarnwick& window)
{
    QFile file(window.JvAppRegistryStorage1->FileName(window.JvFormStorage1->AppStoragePath()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int ShutdownLines(const QStringList& lines)
{
    return int(lines.filter(QStringLiteral(": Das Programm wurde beendet.")).size());
}

// The saved history's lines; none when there is no file.
QStringList SavedHistory(const QString& path)
{
    TJvRichEdit reread;
    try {
        reread.LoadFromFile(path);
    } catch (const Exception&) {
        return {};
    }
    return reread.Lines();
}

QString UnsavedLead(const QString& path)
{
    return QStringLiteral("Die Datei %1 konnte nicht gespeichert werden und bleibt, wie sie war: ").arg(path);
}

// A close from the window tries every file whatever became of the one
// before, and reports all failures in one box, in the window's language.
// A failed data file refuses the close: the window and its worker go on,
// the history (view and file) holds no line saying the program ended, and
// the settings are saved all the same; a later close, once the files can
// be saved, adds exactly one. The settings alone failing do not refuse the
// close, and are reported once, not again when the window is destroyed.
TEST_F(Life, AWindowCloseSavesEveryFileAndReportsEveryFailureInOneBox)
{
    struct Case {
        const char* What;
        bool ListLink;     // whitelist.dat: another user's link
        bool ListTooLong;  // the friendly list grew past its bound
        bool History;      // history.dat: another user's link
        bool Settings;     // no folder for the settings
    };
    const Case cases[] = {
        {"the friendly list: another user's link", true, false, false, false},
        {"the friendly list: longer than any", false, true, false, false},
        {"the history", false, false, true, false},
        {"the friendly list and the history", true, false, true, false},
        {"the settings alone", false, false, false, true},
        {"all three", true, false, true, true},
    };
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QString listFile = DataFile("whitelist.dat");
    const QString historyFile = DataFile("history.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (const QString& name : QDir(m_folder.path()).entryList(QDir::Files | QDir::System))
            ASSERT_TRUE(QFile::remove(m_folder.filePath(name)));
        m_errors.clear();
        QTemporaryDir configHome;
        ASSERT_TRUE(configHome.isValid());
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
        if (c.ListLink) {
            ASSERT_TRUE(PlantForeignListLink(listFile));
        } else {
            QFile list(listFile);
            ASSERT_TRUE(list.open(QIODevice::WriteOnly));
            list.write("Old,10.9.9.9\r\n");
        }
        if (c.History) {
            ASSERT_TRUE(PlantForeignLink(historyFile));
        }
        if (c.Settings) {
            ASSERT_TRUE(BlockSettings(configHome.path()));
        }
        MakeWindow();
        m_window->FormCreate();
        m_window->show();
        ASSERT_EQ(m_window->WhitelistListView->Items()->Count(), 1);
        if (c.ListTooLong) {
            TListItem* row = m_window->WhitelistListView->Items()->Add();
            row->SetCaption(QString(DelimitedText::kLargestList, QLatin1Char('x')));
            row->AddSubItem(QStringLiteral("10.9.9.8"));
        }
        const QString settingsFile =
            m_window->JvAppRegistryStorage1->FileName(m_window->JvFormStorage1->AppStoragePath());

        const bool refused = c.ListLink || c.ListTooLong || c.History;
        EXPECT_EQ(m_window->close(), !refused);

        ASSERT_EQ(m_errors.size(), 1);
        const QStringList lines = m_errors[0].split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), int(c.ListLink || c.ListTooLong) + int(c.History) + int(c.Settings))
            << m_errors[0].toStdString();
        // Each line names its file once, then why.
        int at = 0;
        const auto nextLine = [&](const QString& path) {
            const QString line = lines.value(at++);
            EXPECT_TRUE(line.startsWith(UnsavedLead(path))) << line.toStdString();
            EXPECT_EQ(line.count(path), 1) << line.toStdString();
            return line;
        };
        if (c.ListLink || c.ListTooLong) {
            const QString line = nextLine(listFile);
            if (c.ListTooLong) {
                EXPECT_EQ(line, UnsavedLead(listFile)
                                    + QStringLiteral("Ihre Liste umfasst mehr als %1 Zeichen, mehr als jede Liste "
                                                     "befreundeter Computer enthält.")
                                          .arg(DelimitedText::kLargestList));
            }
        }
        if (c.History)
            nextLine(historyFile);
        if (c.Settings)
            nextLine(settingsFile);

        if (!c.History) {
            const QStringList saved = SavedHistory(historyFile);
            EXPECT_EQ(saved.filter(QStringLiteral(": Das Programm wurde gestartet.")).size(), 1);
            EXPECT_EQ(ShutdownLines(saved), refused ? 0 : 1);
        }
        if (!c.Settings) {
            EXPECT_TRUE(SettingsText(*m_window).contains(QStringLiteral("FormVersion=0")));
        }

        if (refused) {
            EXPECT_TRUE(m_window->isVisible());
            ASSERT_NE(m_window->Worker, nullptr);
            EXPECT_TRUE(m_window->Worker->isRunning());
            EXPECT_EQ(ShutdownLines(HistoryLines()), 0);

            // Mended, the next close goes through and says once that the
            // program ended.
            if (c.ListLink) {
                ASSERT_TRUE(QFile::remove(listFile));
            }
            if (c.ListTooLong) {
                m_window->WhitelistListView->Items()->Delete(1);
            }
            if (c.History) {
                ASSERT_TRUE(QFile::remove(historyFile));
            }
            if (c.Settings) {
                ASSERT_TRUE(QFile::remove(configHome.filePath(QStringLiteral("Brackenfold Software"))));
            }
            EXPECT_TRUE(m_window->close());
            EXPECT_EQ(m_errors.size(), 1);
            EXPECT_EQ(ShutdownLines(HistoryLines()), 1);
            EXPECT_EQ(ShutdownLines(SavedHistory(historyFile)), 1);
            EXPECT_TRUE(SettingsText(*m_window).contains(QStringLiteral("FormVersion=0")));
        }
        EXPECT_EQ(m_window->Worker, nullptr);
        m_window.reset();
        EXPECT_EQ(m_errors.size(), 1);  // the destroy handler reports nothing again
        qputenv("XDG_CONFIG_HOME", config);
    }
}

TEST_F(Life, TheSessionsEndRunsTheCloseQueryOnceAndEndsTheProgramShownOrInTheTray)
{
    // The session manager's "die" reaches the application as a Quit event
    // (Qt's xcb session manager); its commit-data request, which a checkpoint
    // sends as well, is left alone, so the sweep goes on until this moment.
    TTrayIcon::SetTrayAvailableForTesting(true);
    for (const bool inTray : {false, true}) {
        SCOPED_TRACE(inTray ? "hidden in the tray" : "shown");
        MakeWindow();
        QFile::remove(DataFile("history.dat"));
        std::optional<int> endedWith;
        TerminationWatch watch([this] { return m_window->Terminate(); }, [&](int status) { endedWith = status; });
        m_window->FormCreate();
        m_window->show();
        watch.Arm();
        if (inTray)
            m_window->ApplicationEvents1Minimize(nullptr);
        ASSERT_NE(m_window->Worker, nullptr);
        EXPECT_TRUE(m_window->Worker->isRunning());

        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        ASSERT_TRUE(WaitFor([&] { return endedWith.has_value(); }, 10000));

        EXPECT_EQ(*endedWith, 0);
        EXPECT_EQ(m_window->Worker, nullptr);
        EXPECT_FALSE(m_window->isVisible());
        TJvRichEdit reread;
        reread.LoadFromFile(DataFile("history.dat"));
        EXPECT_EQ(reread.Lines().filter(QStringLiteral(": Das Programm wurde beendet.")).size(), 1);
        EXPECT_TRUE(m_errors.isEmpty());
        m_window.reset();
    }
    TTrayIcon::SetTrayAvailableForTesting(std::nullopt);
}

TEST_F(Life, ATerminationWithAFailingSaveReportsItOnceOnStandardErrorAndEndsWithoutWaiting)
{
    struct Case {
        const char* What;
        const char* Named;  // the file the failure names
    };
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    for (const Case& c : {Case{"the friendly list", "whitelist.dat"}, Case{"the history", "history.dat"},
                          Case{"the settings", "Tarnwick.conf"}}) {
        SCOPED_TRACE(c.What);
        MakeWindow();
        QTemporaryDir settings;
        ASSERT_TRUE(settings.isValid());
        qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
        const bool list = QByteArray(c.Named) == "whitelist.dat";
        const bool history = QByteArray(c.Named) == "history.dat";
        if (list) {
            ASSERT_TRUE(PlantForeignListLink(DataFile("whitelist.dat")));
        }
        else if (history) {
            ASSERT_TRUE(PlantForeignLink(DataFile("history.dat")));
        }
        else
            ASSERT_TRUE(BlockSettings(settings.path()));
        QString settingsText;
        std::optional<int> endedWith;
        const QString written = StandardErrorOf([&] {
            TerminationWatch watch([this] { return m_window->Terminate(); }, [&](int status) { endedWith = status; });
            m_window->FormCreate();
            m_window->show();
            watch.Arm();
            ::raise(SIGTERM);
            WaitFor([&] { return endedWith.has_value(); }, 10000);
            EXPECT_EQ(m_window->Worker, nullptr);
            settingsText = SettingsText(*m_window);
            m_window.reset();  // the destroy handler does not try the settings again
        });
        qputenv("XDG_CONFIG_HOME", config);

        ASSERT_TRUE(endedWith.has_value());
        EXPECT_EQ(*endedWith, 1);
        // One line, the failed file's, in the window's language.
        EXPECT_TRUE(written.startsWith(QStringLiteral("Tarnwick: Die Datei "))) << written.toStdString();
        EXPECT_TRUE(written.contains(QStringLiteral("/%1 konnte nicht gespeichert werden").arg(c.Named)))
            << written.toStdString();
        EXPECT_EQ(written.count(QLatin1Char('\n')), 1) << written.toStdString();
        EXPECT_TRUE(m_errors.isEmpty());  // no box waits for anyone
        // Every other file was saved all the same.
        if (history) {
            EXPECT_TRUE(QFileInfo(DataFile("history.dat")).isSymLink());  // left as it was
            EXPECT_FALSE(QFileInfo::exists(DataFile("planted-target")));
        } else {
            EXPECT_EQ(ShutdownLines(SavedHistory(DataFile("history.dat"))), 1);
        }
        EXPECT_EQ(settingsText.contains(QStringLiteral("FormVersion=0")), QByteArray(c.Named) != "Tarnwick.conf");
        for (const QString& name : QDir(m_folder.path()).entryList(QDir::Files | QDir::System))
            ASSERT_TRUE(QFile::remove(m_folder.filePath(name)));
    }
}

TEST_F(Life, ALogThatCannotBeOpenedIsShownInTheWindowsOwnBoxAndStartUpGoesOn)
{
    // A current directory that no longer exists: "Tarnwick.log" cannot be made.
    const QString before = QDir::currentPath();
    QTemporaryDir gone;
    ASSERT_TRUE(QDir::setCurrent(gone.path()));
    ASSERT_TRUE(QDir().rmdir(gone.path()));

    m_window->LogFile->SetTag(1);
    m_window->FormCreate();
    QDir::setCurrent(before);

    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_EQ(m_boxes[0], m_window->LabelInfo->Caption() + QStringLiteral(" | ") + m_window->LogErrMsg->Caption()
                              + QStringLiteral(" Could not open log file \"Tarnwick.log\""));
    EXPECT_EQ(m_boxIcons[0], QMessageBox::Warning);
    EXPECT_NE(m_window->Worker, nullptr);
    EXPECT_EQ(HistoryLines().size(), 1);
}

TEST_F(Life, ALogWriteThatFailsIsShownAndLeavesTheLogClosed)
{
    // Opens, but refuses every write (no space left).
    m_window->LogFile->SetLogFileName(QStringLiteral("/dev/full"));
    m_window->LogFile->SetTag(1);
    // The worker writes to the same log once it runs; only what the start-up
    // does on this thread counts here.
    auto opened = std::make_shared<std::atomic<int>>(0);
    auto closed = std::make_shared<std::atomic<int>>(0);
    QThread* const main = QThread::currentThread();
    m_window->LogFile->OnOpen = [=](QObject*) { *opened += QThread::currentThread() == main; };
    m_window->LogFile->OnClose = [=](QObject*) { *closed += QThread::currentThread() == main; };

    m_window->FormCreate();
    ASSERT_NE(m_window->Worker, nullptr);
    EXPECT_EQ(opened->load(), 1);
    EXPECT_EQ(closed->load(), 1);
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_TRUE(m_boxes[0].startsWith(m_window->LabelInfo->Caption() + QStringLiteral(" | ")
                                      + m_window->LogErrMsg->Caption() + QLatin1Char(' ')))
        << m_boxes[0].toStdString();
    EXPECT_EQ(HistoryLines().size(), 1);
}

} // namespace
