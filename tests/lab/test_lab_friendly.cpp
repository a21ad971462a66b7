// The friendly list across runs, in the lab: the real program greets a host
// of "whitelist.dat" under its display name and writes the file again at
// its close; a computer marked friendly in the window is in the file after
// the close, with its name, and the next run of the program greets it as
// friendly.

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

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <iostream>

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
// be read leaves the list empty and the run goes on.
TEST_F(LabFriendly, EmptyListDeletesTheFileAndAnUnreadableFileIsDropped)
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
// shown, the window and its worker go on, the old file is kept; a later
// close writes it.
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
    EXPECT_EQ(errors, QStringList{QStringLiteral("Cannot create file ") + WhitelistFile() + QLatin1Char('.')});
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

} // namespace
