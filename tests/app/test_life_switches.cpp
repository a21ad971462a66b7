// The start-up switches of the command line.
#include "ExtCtrls.h"
#include "Twicku.h"
#include "Ulglogfile.h"

#include <gtest/gtest.h>

namespace {
// One row of the table: the arguments handed to the window, whether StartupMinTimer should then be
// enabled, and whether LogFile's tag should read 1.
struct SwitchCase {
    const char* name;
    QStringList arguments;
    bool hidesToTray;
    bool logs;
};

// Parameterised fixture: the body below runs once for each SwitchCase given to
// INSTANTIATE_TEST_SUITE_P.
class CommandLine : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(CommandLine, OnlyTheFirstArgumentCountsAndOnlyExactly)
{
    const SwitchCase& c = GetParam();
    // A fresh window for each row, so no switch read for an earlier row carries over.
    TTarnwick window;
    window.ReadCommandLine(c.arguments);
    // The joined arguments go into the failure message, so a failing row can be told apart even
    // where two rows set the same flags.
    EXPECT_EQ(window.StartupMinTimer->Enabled(), c.hidesToTray) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(window.LogFile->Tag() == 1, c.logs) << c.arguments.join(' ').toStdString();
}

// The rows spell out the rule: only the first argument is read, and it must match "-min" or "-log"
// exactly. "-Min", "/log", "-log " and "-log" in second place change nothing, and "-min -log"
// hides without logging. The lambda names each instantiation after its case.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLine,
    ::testing::Values(SwitchCase{"None", {}, false, false},
                      SwitchCase{"Min", {"-min"}, true, false},
                      SwitchCase{"Log", {"-log"}, false, true},
                      SwitchCase{"MinCapitalised", {"-Min"}, false, false},
                      SwitchCase{"LogInCapitals", {"-LOG"}, false, false},
                      SwitchCase{"LogWithSlash", {"/log"}, false, false},
                      SwitchCase{"MinThenLog", {"-min", "-log"}, true, false},
                      SwitchCase{"LogThenMin", {"-log", "-min"}, false, true},
                      SwitchCase{"LogSecond", {"x", "-log"}, false, false},
                      SwitchCase{"LogWithTrailingBlank", {"-log "}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });
}
