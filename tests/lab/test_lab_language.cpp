// English chosen in the stored settings: what the program then tells the
// user about the lab's hosts, in the history and in balloons.
#include "LabEnv.h"
#include "LabProgram.h"
#include "WindowFolder.h"

#include "AppInfo.h"
#include "Application.h"
#include "Checkipthread.h"
#include "RichEdit.h"
#include "SpinEdit.h"
#include "StdCtrls.h"
#include "TrayIcon.h"
#include "Twicku.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <iostream>

using namespace labprogram;

namespace {

constexpr int kWaitMs = 20000;

int HostNumber(int labHost)
{
    return lab::HostIp(labHost).section(QLatin1Char('.'), 3).toInt();
}

// The real program, started with language index 1 stored: its history is
// written in English.
TEST(LabLanguage, ProgramStartedInEnglishWritesEnglishHistory)
{
    if (!lab::Present())
        GTEST_SKIP() << "not inside the test lab (run through tests/lab/run-in-lab.sh)";
    Installation inst;
    ASSERT_TRUE(inst.Ok());
    int first = 255, last = 0;
    for (int h = 1; h <= lab::HostCount(); ++h) {
        first = std::min(first, HostNumber(h));
        last = std::max(last, HostNumber(h));
    }
    const Settings s{first, last, 100};
    ASSERT_TRUE(inst.WriteSettings(s, 1));
    {
        ProgramRun run(inst);
        ASSERT_TRUE(run.Start());
        // A whole pass over the hosts, and the start of the next.
        QStringList pass;
        for (int n = first; n <= last; ++n)
            pass << QStringLiteral("Try to ping %1%2").arg(lab::Prefix()).arg(n);
        pass << QStringLiteral("Enter IP range check");
        ASSERT_TRUE(run.WaitForTexts(pass, 0, kWaitMs)) << Dump(run.Log());
        const CloseResult close = run.Terminate(CloseBoundMs(s.Timeout) + 10000);
        EXPECT_TRUE(close.Ended && close.NormalExit && close.ExitCode == 0);
    }
    QStringList texts;
    for (const Rtf::Line& line : HistoryLines(inst.HistoryFile()))
        texts << line.Text().section(QStringLiteral(": "), 1);
    QStringList expected{QStringLiteral("The program was started.")};
    for (int h = 1; h <= lab::HostCount(); ++h)
        expected << QStringLiteral("The unknown computer %1 was found on your network").arg(lab::ListedName(h));
    expected << QStringLiteral("The program was closed.") << QString();
    EXPECT_EQ(texts, expected) << Dump(HistoryLines(inst.HistoryFile()));
    if (HasFailure())
        inst.KeepOnFailure();
}

// The window with its worker, English chosen: the arrival balloons.
TEST(LabLanguage, BalloonsOfArrivalsInEnglish)
{
    if (!lab::Present())
        GTEST_SKIP() << "not inside the test lab (run through tests/lab/run-in-lab.sh)";
    lab::WindowFolder folder;
    ASSERT_TRUE(folder.Ok());
    {
        TTarnwick window;
        window.IPStart->SetValue(HostNumber(1));
        window.IPEnd->SetValue(HostNumber(1));
        window.CSPingTimeout->SetValue(100);
        window.ComboLanguage->SetItemIndex(1);
        window.FormCreate();
        QElapsedTimer timer;
        timer.start();
        while (window.CoolTrayIcon1->BalloonCount() == 0 && timer.elapsed() < kWaitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(window.CoolTrayIcon1->LastBalloonTitle(), QStringLiteral("Tarnwick has found a new computer"));
        EXPECT_EQ(window.CoolTrayIcon1->LastBalloonText(),
                  QStringLiteral("The new computer %1 was found on your network").arg(lab::ListedName(1)));
        const QStringList history = window.RtfHistory->Lines();
        ASSERT_GE(history.size(), 2);
        EXPECT_TRUE(history[0].endsWith(QStringLiteral(": The program was started."))) << history[0].toStdString();
        EXPECT_TRUE(history[1].endsWith(
            QStringLiteral(": The unknown computer %1 was found on your network").arg(lab::ListedName(1))))
            << history[1].toStdString();
        window.StopWorker();
    }
    EXPECT_TRUE(folder.Errors.isEmpty()) << folder.Errors.join(QLatin1Char('\n')).toStdString();
}

// A translation whose window sizes no window can have, or whose position
// lies far off the desktop: the window keeps its size, comes back onto the
// screen, and the close stores that placement (offscreen the desktop is one
// screen of 800 by 800 pixels; the window is 705 by 358).
TEST(LabLanguage, BadSizesAndFarPlacesFromATranslationLeaveTheWindowOnTheScreen)
{
    if (!lab::Present())
        GTEST_SKIP() << "not inside the test lab (run through tests/lab/run-in-lab.sh)";
    const int silent = lab::SilentIp().section(QLatin1Char('.'), 3).toInt();
    const Settings quiet{silent, silent, 100};
    const struct {
        const char* Window;  // the attributes of the window's element
        bool Far;            // placed off the desktop
    } cases[] = {{"Width=\"abc\"", false},
                 {"Width=\"-5\" ClientHeight=\"0\"", false},
                 {"Left=\"-2000000000\" Top=\"2000000000\"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Window);
        Installation inst;
        ASSERT_TRUE(inst.Ok());
        ASSERT_TRUE(inst.WriteSettings(quiet, 1));
        {
            QFile english(inst.Folder() + QStringLiteral("/english.xml"));
            ASSERT_TRUE(english.open(QIODevice::WriteOnly | QIODevice::Truncate));
            english.write(QByteArray("<Translation><Tarnwick ") + c.Window + "/></Translation>");
        }
        ProgramRun run(inst);
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.WaitForTexts({QStringLiteral("Enter IP range check")}, 0, kWaitMs)) << Dump(run.Log());
        const CloseResult close = run.Terminate(CloseBoundMs(quiet.Timeout) + 10000);
        EXPECT_TRUE(close.Ended && close.NormalExit && close.ExitCode == 0);

        QFile settings(inst.SettingsFile());
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        QList<int> place;  // left, top, right, bottom
        for (const QByteArray& line : settings.readAll().split('\n')) {
            if (line.startsWith("NormPos="))  // "left,top,right,bottom", quoted
                for (const QByteArray& word : line.mid(8).trimmed().replace('"', "").split(','))
                    place << word.trimmed().toInt();
        }
        ASSERT_EQ(place.size(), 4) << settings.fileName().toStdString();
        EXPECT_EQ(place[2] - place[0], 705);
        EXPECT_EQ(place[3] - place[1], 358);
        if (c.Far) {
            // The place is the client area's: the offscreen frame of 2
            // pixels around it lies on the screen too.
            constexpr int frame = 2;
            EXPECT_GE(place[0], frame);
            EXPECT_LE(place[2], 800 - frame);
            EXPECT_GE(place[1], frame);
            EXPECT_LE(place[3], 800 - frame);
        }
        if (HasFailure())
            inst.KeepOnFailure();
    }
}

} // namespace
