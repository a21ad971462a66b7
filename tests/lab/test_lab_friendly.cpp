// The friendly list across runs, in the lab: the real program greets a host
// of "whitelist.dat" under its display name and writes the file again at
// its close; a computer marked friendly in the window is in the file after
// the close, with its name, and the next run of the program greets it as
// friendly. A data file that cannot be read whole is left as it is.

#include "AppInfo.h"
#include "Application.h"
#include "DelimitedText.h"
#include "Dialogs.h"
#include "FileSizeLimit.h"
#include "LabEnv.h"
#include "LabProgram.h"
#include "ListView.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "TestSandbox.h"
#include "Twicku.h"

#include "RichEdit.h"
#include "TrayIcon.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace labprogram;

namespace {

constexpr int kTimeout = 100;
constexpr int kWaitMs = 20000;

int HostNumber(int labHost)
{
    return lab::HostIp(labHost).section(QLatin1Char('.'), 3).toInt();
}

QString Friendly(const QString& name)
{
    return QStringLiteral("Der als befreundet markierte Computer %1 wurde in Ihrem Netzwerk gefunden.").arg(name);
}

QString Unknown(const QString& name)
{
    return QStringLiteral("Der unbekannte Computer %1 wurde in Ihrem Netzwerk gefunden").arg(name);
}

// The history's entry texts, without their stamps.
QStringList Entries(const QString& historyFile)
{
    QStringList texts;
    for (const Rtf::Line& line : HistoryLines(historyFile)) {
        const QString text = line.Text();
        const qsizetype stamp = text.indexOf(QStringLiteral(": "));
        texts << (stamp < 0 ? text : text.mid(stamp + 2));
    }
    return texts;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What is under a name, for comparing before and after a run: its kind, its
// link target, and its bytes when it is a regular file.
QString Snapshot(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("link to ") + info.symLinkTarget();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("nothing");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("mode %1").arg(st.st_mode, 0, 8);
    return QStringLiteral("file ") + QString::fromLatin1(ReadFile(path).toBase64());
}

// The text that tells the user a data file could not be read.
QString Unread(const QString& path, const QString& reason)
{
    return QStringLiteral("Die Datei %1 konnte nicht gelesen werden und bleibt beim Beenden unverändert: %2")
        .arg(path, reason);
}

class LabFriendly : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = ProgramFolder();
        m_config = qgetenv("XDG_CONFIG_HOME");
        if (!lab::Present())
            GTEST_SKIP() << "not inside the test lab (run through tests/lab/run-in-lab.sh)";
        ASSERT_TRUE(m_inst.Ok()) << "could not install the program in a temporary folder";
    }

    void TearDown() override
    {
        // Back to the run's own folders.
        SetShowExceptionHook({});
        SetMessageBoxHook({});
        SetProgramFolder(m_folder);
        qputenv("XDG_CONFIG_HOME", m_config);
        if (HasFailure()) {
            m_inst.KeepOnFailure();
            std::cerr << "program folder kept: " << m_inst.Folder().toStdString() << "\n";
        }
    }

    QString WhitelistFile() const { return m_inst.Folder() + QStringLiteral("/whitelist.dat"); }
    QString InFolder(const QString& name) const { return m_inst.Folder() + QLatin1Char('/') + name; }

    // The stored settings: a range and the whitelist's lines.
    bool WriteSettings(int first, int last, const QStringList& whitelist) const
    {
        if (!m_inst.WriteSettings({first, last, kTimeout}))
            return false;
        QFile file(m_inst.SettingsFile());
        if (!file.open(QIODevice::Append))
            return false;
        QByteArray text = "Whitelist_Items\\Count=" + QByteArray::number(whitelist.size()) + "\n";
        for (int i = 0; i < whitelist.size(); ++i)
            text += "Whitelist_Items\\Item" + QByteArray::number(i) + "=" + whitelist[i].toUtf8() + "\n";
        return file.write(text) == text.size();
    }

    // Runs the program until `address` has answered and a pass has ended
    // after it, then closes it by SIGTERM.
    void RunOnePass(const QString& address)
    {
        const qsizetype from = ReadLog(m_inst.LogFile()).size();  // earlier runs' lines
        ProgramRun run(m_inst);
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.WaitForTexts({QStringLiteral("Ping successful ") + address, QStringLiteral("Enter IP range check")},
                                     from, kWaitMs))
            << Dump(run.Log(), from);
        const CloseResult close = run.Terminate(CloseBoundMs(kTimeout) + 10000);
        EXPECT_TRUE(close.Ended && close.NormalExit && close.ExitCode == 0);
    }

    Installation m_inst;
    QString m_folder;
    QByteArray m_config;
};

// A file of the Windows system (code page 1252, ";" detected): its hosts
// arrive under their display names, the others as unknown; the close
// writes the file again with ";", as UTF-8.
TEST_F(LabFriendly, HostsOfTheFileArriveUnderTheirNamesAndTheCloseKeepsTheFile)
{
    const QString alpha = lab::HostIp(1);
    const QString delta = lab::HostIp(4);
    ASSERT_TRUE(WriteSettings(HostNumber(1), HostNumber(4), {alpha, delta}));
    {
        QFile file(WhitelistFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("B\xfcro-PC M\xfcller;" + alpha.toLatin1() + "\r\nDrucker #2;" + delta.toLatin1() + "\r\n");
    }
    ASSERT_NO_FATAL_FAILURE(RunOnePass(delta));

    const QStringList entries = Entries(m_inst.HistoryFile());
    EXPECT_TRUE(entries.contains(Friendly(QStringLiteral("Büro-PC Müller")))) << entries.join('\n').toStdString();
    EXPECT_TRUE(entries.contains(Friendly(QStringLiteral("Drucker #2")))) << entries.join('\n').toStdString();
    EXPECT_TRUE(entries.contains(Unknown(lab::HostName(2)))) << entries.join('\n').toStdString();
    EXPECT_EQ(ReadFile(WhitelistFile()),
              QStringLiteral("Büro-PC Müller;%1\r\n\"Drucker #2\";%2\r\n").arg(alpha, delta).toUtf8());
}

// The window marks a computer friendly under a name edited in place; its
// close stores the name in "whitelist.dat" and the address in the settings;
// the program's next run greets the computer as friendly, by that name.
TEST_F(LabFriendly, MarkedFriendlyIsGreetedByTheNextRun)
{
    const QString bravo = lab::HostIp(2);
    ASSERT_TRUE(WriteSettings(HostNumber(2), HostNumber(2), {}));
    const QString name = QStringLiteral("Küche; \"Nord\" <b>x</b><br>\t{\\rtf1 y}, #|");

    {
        SetProgramFolder(m_inst.Folder());
        qputenv("XDG_CONFIG_HOME", m_inst.ConfigDir().toUtf8());
        QStringList errors;
        SetShowExceptionHook([&](const QString&, const QString& text) { errors << text; });
        SetMessageBoxHook([&](const QString&, const QString& text, QMessageBox::Icon) { errors << text; });
        auto window = std::make_unique<TTarnwick>();
        Tarnwick = window.get();
        window->FormCreate();
        window->show();

        TListItem* row = nullptr;
        QElapsedTimer timer;
        timer.start();
        while (!row && timer.elapsed() < kWaitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            TListItems* rows = window->CompListView->Items();
            for (int i = 0; i < rows->Count(); ++i) {
                if (rows->Item(i)->SubItem(0) == bravo)
                    row = rows->Item(i);
            }
        }
        ASSERT_NE(row, nullptr) << "bravo did not arrive";
        row->SetCaption(name);
        window->CompListView->SetSelected(row);
        window->ZurWhitelisthinzufgen1->Click();
        EXPECT_TRUE(window->close());
        window.reset();
        SetShowExceptionHook({});
        SetMessageBoxHook({});
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }

    QChar delimiter;
    int columns = 1;
    const QList<DelimitedText::Row> stored = DelimitedText::Read(ReadFile(WhitelistFile()), delimiter, columns);
    EXPECT_EQ(stored, (QList<DelimitedText::Row>{{name, {bravo}}}));
    EXPECT_TRUE(ReadFile(m_inst.SettingsFile()).contains("Whitelist_Items\\Item0=" + bravo.toUtf8()));

    ASSERT_NO_FATAL_FAILURE(RunOnePass(bravo));
    const QStringList entries = Entries(m_inst.HistoryFile());
    EXPECT_TRUE(entries.contains(Friendly(name))) << entries.join('\n').toStdString();
    delimiter = QChar();
    EXPECT_EQ(DelimitedText::Read(ReadFile(WhitelistFile()), delimiter, columns), stored);
}

// An empty friendly list at the close deletes the file; a file that cannot
// be read leaves the list empty, the run goes on, and the file stays.
TEST_F(LabFriendly, EmptyListDeletesTheFileButAnUnreadableOneStays)
{
    const QString alpha = lab::HostIp(1);
    ASSERT_TRUE(WriteSettings(HostNumber(1), HostNumber(1), {}));
    ASSERT_TRUE(QDir(m_inst.Folder()).mkdir(QStringLiteral("whitelist.dat")));  // cannot be read as a file
    ASSERT_NO_FATAL_FAILURE(RunOnePass(alpha));
    EXPECT_TRUE(Entries(m_inst.HistoryFile()).contains(Unknown(lab::HostName(1))));
    ASSERT_TRUE(QDir(m_inst.Folder()).rmdir(QStringLiteral("whitelist.dat")));

    {
        QFile file(WhitelistFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("");
    }
    ASSERT_NO_FATAL_FAILURE(RunOnePass(alpha));
    EXPECT_FALSE(QFileInfo::exists(WhitelistFile()));
}

// A friendly list that cannot be written stops the close: the failure is
// shown (with those of the other files, tried all the same on the same
// full disk), the window and its worker go on, the old file is kept; a
// later close writes it.
TEST_F(LabFriendly, AFailedWriteStopsTheCloseAndKeepsTheOldFile)
{
    ASSERT_TRUE(WriteSettings(lab::SilentIp().section(QLatin1Char('.'), 3).toInt(),
                              lab::SilentIp().section(QLatin1Char('.'), 3).toInt(), {}));
    {
        QFile file(WhitelistFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Old,10.9.9.9\r\n");
    }
    SetProgramFolder(m_inst.Folder());
    qputenv("XDG_CONFIG_HOME", m_inst.ConfigDir().toUtf8());
    QStringList errors;
    SetShowExceptionHook([&](const QString&, const QString& text) { errors << text; });
    auto window = std::make_unique<TTarnwick>();
    Tarnwick = window.get();
    window->FormCreate();
    window->show();
    ASSERT_EQ(window->WhitelistListView->Items()->Count(), 1);
    TListItem* added = window->WhitelistListView->Items()->Add();
    added->SetCaption(QStringLiteral("New"));
    added->AddSubItem(QStringLiteral("10.9.9.8"));

    {
        FileSizeLimit fullDisk(8);  // the new file cannot be written whole
        ASSERT_TRUE(fullDisk.Valid());
        EXPECT_FALSE(window->close());
    }
    ASSERT_EQ(errors.size(), 1);
    const QString lead = QStringLiteral("Die Datei %1 konnte nicht gespeichert werden und bleibt, wie sie war: ");
    const QStringList lines = errors[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << errors[0].toStdString();
    EXPECT_EQ(lines[0], lead.arg(WhitelistFile()) + QString::fromLocal8Bit(std::strerror(EFBIG)) + QLatin1Char('.'));
    EXPECT_TRUE(lines[1].startsWith(lead.arg(m_inst.HistoryFile()))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(lead.arg(m_inst.SettingsFile()))) << lines[2].toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->Worker, nullptr);
    EXPECT_EQ(ReadFile(WhitelistFile()), QByteArray("Old,10.9.9.9\r\n"));
    EXPECT_EQ(QDir(m_inst.Folder()).entryList({QStringLiteral("whitelist.dat*")}, QDir::Files),
              QStringList{QStringLiteral("whitelist.dat")});

    EXPECT_TRUE(window->close());
    EXPECT_EQ(window->Worker, nullptr);
    window.reset();
    EXPECT_EQ(ReadFile(WhitelistFile()), QByteArray("Old,10.9.9.9\r\nNew,10.9.9.8\r\n"));
}

// A friendly list that cannot be read does not keep the history from
// loading, and the close leaves the list's file exactly as it was (not
// written, not deleted although the list is empty); the history, written
// as usual, tells which file could not be read and why. Then the other way
// round: a history that cannot be read keeps its place, the list is loaded
// and written.
TEST_F(LabFriendly, AFileThatCannotBeReadIsLeftAsItIsAndTheOtherLoads)
{
    const QString alpha = lab::HostIp(1);
    ASSERT_TRUE(WriteSettings(HostNumber(1), HostNumber(1), {alpha}));
    const QString list = WhitelistFile();
    const QString history = m_inst.HistoryFile();
    QByteArray huge;
    for (int i = 0; huge.size() <= DelimitedText::kLargestFile; ++i)
        huge += "Host " + QByteArray::number(i) + ",10.1." + QByteArray::number(i / 256 % 256) + "." +
                QByteArray::number(i % 256) + "\r\n";
    const struct {
        const char* What;
        std::function<bool()> Make;
        QString Reason;
    } cases[] = {
        {"a folder", [&] { return QDir().mkdir(list); },
         QStringLiteral("Es handelt sich um einen Ordner, nicht um eine gewöhnliche Datei.")},
        {"a named pipe", [&] { return ::mkfifo(QFile::encodeName(list).constData(), 0600) == 0; },
         QStringLiteral("Es handelt sich um eine benannte Pipe (FIFO), nicht um eine gewöhnliche Datei.")},
        {"a link to a device", [&] { return QFile::link(QStringLiteral("/dev/zero"), list); },
         QStringLiteral("Es handelt sich um ein zeichenorientiertes Gerät, nicht um eine gewöhnliche Datei.")},
        // The system's own words end as the others do.
        {"a link to itself", [&] { return ::symlink("whitelist.dat", QFile::encodeName(list).constData()) == 0; },
         QString::fromLocal8Bit(std::strerror(ELOOP)) + QLatin1Char('.')},
        {"far too large",
         [&] {
             QFile file(list);
             return file.open(QIODevice::WriteOnly) && file.write(huge) == huge.size();
         },
         QStringLiteral("Sie ist größer als %1 Bytes, mehr als jede Liste befreundeter Computer enthält.")
             .arg(DelimitedText::kLargestFile)},
        {"a list longer than any",
         [&] {
             QFile file(list);
             const QByteArray longer = huge.left(DelimitedText::kLargestList + 4096);
             return file.open(QIODevice::WriteOnly) && file.write(longer) == longer.size();
         },
         QStringLiteral("Ihre Liste umfasst mehr als %1 Zeichen, mehr als jede Liste befreundeter Computer enthält.")
             .arg(DelimitedText::kLargestList)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        {
            QFile file(history);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("Earlier entry one\r\nEarlier entry two\r\n");
        }
        ASSERT_TRUE(c.Make());
        const QString before = Snapshot(list);

        ASSERT_NO_FATAL_FAILURE(RunOnePass(alpha));
        EXPECT_EQ(Snapshot(list), before);
        const QStringList entries = Entries(history);
        ASSERT_GE(entries.size(), 3) << entries.join('\n').toStdString();
        EXPECT_EQ(entries.mid(0, 2), (QStringList{QStringLiteral("Earlier entry one"), QStringLiteral("Earlier entry two")}));
        EXPECT_TRUE(entries.contains(Unread(list, c.Reason))) << entries.join('\n').toStdString();
        EXPECT_TRUE(entries.contains(Friendly(lab::HostName(1)))) << entries.join('\n').toStdString();

        const QFileInfo info(list);
        ASSERT_TRUE(info.isDir() && !info.isSymLink() ? QDir().rmdir(list) : QFile::remove(list));
    }

    // The history cannot be read; the list loads, greets its host, and is
    // written (as UTF-8); the history's folder stays empty.
    ASSERT_TRUE(QFile::remove(history));
    ASSERT_TRUE(QDir().mkdir(history));
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("B\xfcro," + alpha.toLatin1() + "\r\n");
    }
    ASSERT_NO_FATAL_FAILURE(RunOnePass(alpha));
    EXPECT_TRUE(QFileInfo(history).isDir());
    EXPECT_TRUE(QDir(history).isEmpty());
    EXPECT_EQ(ReadFile(list), QStringLiteral("Büro,%1\r\n").arg(alpha).toUtf8());
}

// In the window: the unread file is named in the history view and in a
// balloon, which a start hidden in the tray does not have to answer; why, in
// the chosen language too.
TEST_F(LabFriendly, TheUserIsToldWhichFileCouldNotBeRead)
{
    ASSERT_TRUE(QDir().mkdir(WhitelistFile()));
    SetProgramFolder(m_inst.Folder());
    qputenv("XDG_CONFIG_HOME", m_inst.ConfigDir().toUtf8());
    QStringList boxes;
    SetShowExceptionHook([&](const QString&, const QString& text) { boxes << text; });
    SetMessageBoxHook([&](const QString&, const QString& text, QMessageBox::Icon) { boxes << text; });
    const struct {
        int Language;
        QString Told;
    } cases[] = {
        {0, Unread(WhitelistFile(), QStringLiteral("Es handelt sich um einen Ordner, nicht um eine gewöhnliche Datei."))},
        {1, QStringLiteral("The file %1 could not be read and is left unchanged at the close: it is a directory, not a "
                           "regular file.")
                .arg(WhitelistFile())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        ASSERT_TRUE(WriteSettings(HostNumber(1), HostNumber(1), {}));  // no language stored
        auto window = std::make_unique<TTarnwick>();
        Tarnwick = window.get();
        window->ComboLanguage->SetItemIndex(c.Language);
        window->FormCreate();

        EXPECT_EQ(window->CoolTrayIcon1->LastBalloonText(), c.Told);
        EXPECT_EQ(window->CoolTrayIcon1->LastBalloonIcon(), bitWarning);
        const QStringList lines = window->RtfHistory->Lines();
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral(": ") + window->HisStartup->Caption()));
        EXPECT_TRUE(lines.last().endsWith(QStringLiteral(": ") + c.Told)) << lines.last().toStdString();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

        // A friend marked meanwhile does not replace the file that was never read.
        TListItem* row = window->WhitelistListView->Items()->Add();
        row->SetCaption(QStringLiteral("New"));
        row->AddSubItem(lab::HostIp(1));
        EXPECT_TRUE(window->close());
        window.reset();
        EXPECT_TRUE(QFileInfo(WhitelistFile()).isDir());
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    }
}

// A 0x1A inside a line ends the line there: the address before it stays
// whole, so its host is greeted by its name, and the text after it is a row
// of its own. A 0x1A at the very end is the DOS end mark and ends the file.
TEST_F(LabFriendly, A0x1AInsideALineEndsTheLineThere)
{
    const QString alpha = lab::HostIp(1);
    const QString delta = lab::HostIp(4);
    ASSERT_TRUE(WriteSettings(HostNumber(1), HostNumber(4), {alpha, delta}));
    {
        QFile file(WhitelistFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Chef, \"B\xfcro\";" + alpha.toLatin1() + "\x1a" "Delta;" + delta.toLatin1() + "\r\n\x1a");
    }
    ASSERT_NO_FATAL_FAILURE(RunOnePass(delta));
    const QStringList entries = Entries(m_inst.HistoryFile());
    EXPECT_TRUE(entries.contains(Friendly(QStringLiteral("Chef, \"Büro\"")))) << entries.join('\n').toStdString();
    EXPECT_TRUE(entries.contains(Friendly(QStringLiteral("Delta")))) << entries.join('\n').toStdString();
    EXPECT_EQ(ReadFile(WhitelistFile()),
              QStringLiteral("\"Chef, \"\"Büro\"\"\";%1\r\nDelta;%2\r\n").arg(alpha, delta).toUtf8());
}

// A list of the Windows system just short of 256 KiB grows in UTF-8 at the
// close; the next start still reads all of it, down to its last row.
TEST_F(LabFriendly, AWindowsListJustShortOfTheBoundIsReadAgainAfterTheClose)
{
    constexpr qsizetype kBound = qsizetype(256) << 10;
    const QString delta = lab::HostIp(4);
    ASSERT_TRUE(WriteSettings(HostNumber(4), HostNumber(4), {delta}));
    const QByteArray last = "Drucker S\xfc" "d;" + delta.toLatin1() + "\r\n";
    QByteArray list;
    for (int i = 0;; ++i) {
        const QByteArray line = "B\xfcro-PC M\xfcller \x80" + QByteArray::number(i) + ";10.1." +
                                QByteArray::number(i / 256 % 256) + "." + QByteArray::number(i % 256) + "\r\n";
        if (list.size() + line.size() + last.size() > kBound)
            break;
        list += line;
    }
    list += last;
    {
        QFile file(WhitelistFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(list), list.size());
    }
    const QString greeted = Friendly(QStringLiteral("Drucker Süd"));
    ASSERT_NO_FATAL_FAILURE(RunOnePass(delta));
    EXPECT_EQ(Entries(m_inst.HistoryFile()).count(greeted), 1);
    const QByteArray closed = ReadFile(WhitelistFile());
    EXPECT_GT(closed.size(), kBound);
    EXPECT_TRUE(closed.endsWith(QStringLiteral("Drucker Süd;%1\r\n").arg(delta).toUtf8()));

    ASSERT_NO_FATAL_FAILURE(RunOnePass(delta));
    const QStringList entries = Entries(m_inst.HistoryFile());
    EXPECT_EQ(entries.count(greeted), 2) << entries.join('\n').toStdString();
    for (const QString& entry : entries)
        EXPECT_FALSE(entry.startsWith(QStringLiteral("Die Datei"))) << entry.toStdString();
    EXPECT_EQ(ReadFile(WhitelistFile()), closed);
}

// A history whose bytes go on after what its RTF reader takes (a stray
// brace, binary data longer than the file) is not cut short by the close:
// it is left byte for byte, and the user is told in the history view and a
// balloon. The friendly list loads and is written as usual.
TEST_F(LabFriendly, AHistoryReadOnlyInPartIsLeftAsItIsAndTheUserIsTold)
{
    const QString alpha = lab::HostIp(1);
    ASSERT_TRUE(WriteSettings(HostNumber(1), HostNumber(1), {alpha}));
    const QString history = m_inst.HistoryFile();
    QByteArray entries = "{\\rtf1\\ansi ";
    for (int i = 0; i < 2001; ++i) {
        if (i == 999)
            entries += "\\bin99999999 ";
        entries += "entry " + QByteArray::number(i) + "\\par\r\n";
    }
    entries += "}\r\n";
    const struct {
        const char* What;
        QByteArray Data;
    } cases[] = {
        {"a stray brace", "{\\rtf1\\ansi entry one\\par\r\n}entry two\\par\r\nentry three\\par }"},
        {"binary data longer than the file", entries},
    };
    const QString told =
        Unread(history, QStringLiteral("Sie geht nach dem Ende ihres RTF-Dokuments weiter, und dieser Teil ginge verloren."));
    const QByteArray listWritten = QStringLiteral("Büro,%1\r\n").arg(alpha).toUtf8();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        {
            QFile file(history);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(c.Data), c.Data.size());
            QFile list(WhitelistFile());
            ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
            list.write("B\xfcro," + alpha.toLatin1() + "\r\n");
        }
        ASSERT_NO_FATAL_FAILURE(RunOnePass(alpha));
        EXPECT_EQ(ReadFile(history), c.Data);
        EXPECT_EQ(ReadFile(WhitelistFile()), listWritten);

        // What the window shows of it.
        SetProgramFolder(m_inst.Folder());
        qputenv("XDG_CONFIG_HOME", m_inst.ConfigDir().toUtf8());
        QStringList boxes;
        SetShowExceptionHook([&](const QString&, const QString& text) { boxes << text; });
        SetMessageBoxHook([&](const QString&, const QString& text, QMessageBox::Icon) { boxes << text; });
        auto window = std::make_unique<TTarnwick>();
        Tarnwick = window.get();
        window->FormCreate();
        EXPECT_EQ(window->CoolTrayIcon1->LastBalloonText(), told);
        const QStringList lines = window->RtfHistory->Lines();
        ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": ") + window->HisStartup->Caption()));
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": ") + told)) << lines[1].toStdString();
        EXPECT_EQ(window->WhitelistListView->Items()->Count(), 1);
        EXPECT_TRUE(window->close());
        window.reset();
        SetShowExceptionHook({});
        SetMessageBoxHook({});
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        EXPECT_EQ(ReadFile(history), c.Data);
    }
}

// Another user's link under the history's name is not followed by the
// close: its target keeps its content, the failure is reported, and the
// user's own chain of links under the list's name is written through.
TEST_F(LabFriendly, APlantedLinkLeavesItsTargetAloneWhileTheUsersOwnChainWorks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    constexpr uid_t kOther = 65534;
    const QString alpha = lab::HostIp(1);
    ASSERT_TRUE(WriteSettings(HostNumber(1), HostNumber(1), {alpha}));

    // The user's own: whitelist.dat -> lists/current -> ../real.dat.
    ASSERT_TRUE(QDir().mkdir(InFolder(QStringLiteral("lists"))));
    {
        QFile file(InFolder(QStringLiteral("real.dat")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("B\xfcro," + alpha.toLatin1() + "\r\n");
    }
    ASSERT_EQ(::symlink("../real.dat", QFile::encodeName(InFolder(QStringLiteral("lists/current"))).constData()), 0);
    ASSERT_EQ(::symlink("lists/current", QFile::encodeName(WhitelistFile()).constData()), 0);
    // Planted: history.dat -> victim.txt, owned by another user.
    const QString victim = InFolder(QStringLiteral("victim.txt"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the victim's own\n");
    }
    const QByteArray planted = QFile::encodeName(m_inst.HistoryFile());
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), planted.constData()), 0);
    ASSERT_EQ(::lchown(planted.constData(), kOther, kOther), 0);

    const qsizetype from = ReadLog(m_inst.LogFile()).size();
    {
        ProgramRun run(m_inst);
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.WaitForTexts({QStringLiteral("Ping successful ") + alpha, QStringLiteral("Enter IP range check")},
                                     from, kWaitMs))
            << Dump(run.Log(), from);
        const CloseResult close = run.Terminate(CloseBoundMs(kTimeout) + 10000);
        EXPECT_TRUE(close.Ended && close.NormalExit);
        EXPECT_EQ(close.ExitCode, 1);  // the close reported a failure
    }
    EXPECT_EQ(ReadFile(victim), QByteArray("the victim's own\n"));
    EXPECT_EQ(QFileInfo(m_inst.HistoryFile()).symLinkTarget(), victim);
    const QByteArray output = ReadFile(InFolder(QStringLiteral("output.txt")));
    EXPECT_TRUE(output.contains(QStringLiteral("Die Datei %1 konnte nicht gespeichert werden und bleibt, wie sie war: Ihr "
                                               "Name führt über einen symbolischen Verweis, der einem anderen Benutzer "
                                               "(uid %2) gehört, weder Ihnen noch root; ihm wird nicht gefolgt.")
                                    .arg(m_inst.HistoryFile())
                                    .arg(kOther)
                                    .toUtf8()))
        << output.toStdString();

    EXPECT_TRUE(QFileInfo(WhitelistFile()).isSymLink());
    EXPECT_TRUE(QFileInfo(InFolder(QStringLiteral("lists/current"))).isSymLink());
    EXPECT_EQ(ReadFile(InFolder(QStringLiteral("real.dat"))), QStringLiteral("Büro,%1\r\n").arg(alpha).toUtf8());
}

// The plain case on a desktop: a list of 2,000 rows that its user may not
// read (mode 000), the program run as that user. Both files keep what they
// held; the history gains the run and names the list and the reason.
TEST_F(LabFriendly, AListItsUserMayNotReadKeepsItsRowsAndTheHistoryItsEntries)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as another user";
    constexpr uid_t kUser = 65534;
    const QString alpha = lab::HostIp(1);
    ASSERT_TRUE(WriteSettings(HostNumber(1), HostNumber(1), {}));
    QByteArray rows;
    for (int i = 0; i < 2000; ++i)
        rows += "Host " + QByteArray::number(i) + ",10.1." + QByteArray::number(i / 256) + "." +
                QByteArray::number(i % 256) + "\r\n";
    {
        QFile file(WhitelistFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(rows);
        QFile history(m_inst.HistoryFile());
        ASSERT_TRUE(history.open(QIODevice::WriteOnly));
        history.write("Earlier entry one\r\nEarlier entry two\r\n");
    }
    // Everything the program has is the user's; the list is closed to him.
    QStringList paths{m_inst.Folder()};
    for (QDirIterator it(m_inst.Folder(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        paths << it.next();
    for (const QString& path : paths)
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kUser, kUser), 0) << path.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(WhitelistFile()).constData(), 0), 0);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_inst.ConfigDir());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_inst.RuntimeDir());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(QStringLiteral("HOME"), m_inst.Folder());
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(m_inst.Folder());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardOutputFile(InFolder(QStringLiteral("output.txt")));
    program.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(kUser), QStringLiteral("--regid=%1").arg(kUser),
                                              QStringLiteral("--clear-groups"), m_inst.ProgramPath(), QStringLiteral("-log")});
    ASSERT_TRUE(program.waitForStarted(10000));
    QElapsedTimer timer;
    timer.start();
    const QStringList sequence{QStringLiteral("Ping successful ") + alpha, QStringLiteral("Enter IP range check")};
    while (IndexOfInOrder(Texts(ReadLog(m_inst.LogFile())), sequence) < 0 && timer.elapsed() < kWaitMs &&
           program.state() == QProcess::Running)
        QThread::msleep(20);
    const bool swept = IndexOfInOrder(Texts(ReadLog(m_inst.LogFile())), sequence) >= 0;
    ::kill(pid_t(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(CloseBoundMs(kTimeout) + 10000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(swept) << Dump(ReadLog(m_inst.LogFile())) << ReadFile(InFolder(QStringLiteral("output.txt"))).toStdString();
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    EXPECT_EQ(ReadFile(WhitelistFile()), rows);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(WhitelistFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u);
    const QStringList entries = Entries(m_inst.HistoryFile());
    ASSERT_GE(entries.size(), 3) << entries.join('\n').toStdString();
    EXPECT_EQ(entries.mid(0, 2), (QStringList{QStringLiteral("Earlier entry one"), QStringLiteral("Earlier entry two")}));
    EXPECT_TRUE(entries.contains(Unread(WhitelistFile(), QStringLiteral("Sie haben keine Berechtigung, sie zu lesen."))))
        << entries.join('\n').toStdString();
    EXPECT_TRUE(entries.contains(Unknown(lab::HostName(1)))) << entries.join('\n').toStdString();
}

} // namespace
