// The start-up switches of the command line.
#include "ExtCtrls.h"
#include "Twicku.h"
#include "Ulglogfile.h"

#include <gtest/gtest.h>

namespace {
struct SwitchCase {
    QStringList arguments;
    bool hidesToTray;
    bool logs;
};

class CommandLine : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(CommandLine, OnlyTheFirstArgumentCountsAndOnlyExactly)
{
    const SwitchCase& c = GetParam();
    TTarnwick window;
    window.ReadCommandLine(c.arguments);
    EXPECT_EQ(window.StartupMinTimer->Enabled(), c.hidesToTray) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(window.LogFile->Tag() == 1, c.logs) << c.arguments.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLine,
    ::testing::Values(SwitchCase{{}, false, false},
                      SwitchCase{{"-min"}, true, false},
                      SwitchCase{{"-log"}, false, true},
                      SwitchCase{{"-Min"}, false, false},
                      SwitchCase{{"-LOG"}, false, false},
                      SwitchCase{{"/log"}, false, false},
                      SwitchCase{{"-min", "-log"}, true, false},
                      SwitchCase{{"-log", "-min"}, false, true},
                      SwitchCase{{"x", "-log"}, false, false},
                      SwitchCase{{"-log "}, false, false}));
}
