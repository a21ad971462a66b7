#pragma once
// A test that needs root (to give a file to another user, to make a mount
// namespace), run by a user through scripts/test.sh, which has asked sudo
// once and set TARNWICK_TEST_SUDO: the test runs again, alone, in this test
// program under "sudo -n", and that run's outcome is the test's. Only that
// test gets root rights, not the rest of the run.
//
//     if (::geteuid() != 0 && SudoForTests())
//         return RunThisTestAsRoot();

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include <unistd.h>

// Whether this run may take root rights through "sudo -n".
inline bool SudoForTests()
{
    if (::geteuid() == 0 || !qEnvironmentVariableIsSet("TARNWICK_TEST_SUDO"))
        return false;
    static const bool allowed = std::system("sudo -n true >/dev/null 2>&1") == 0;
    return allowed;
}

// Runs the current test as root and takes its outcome: passed, failed (with
// that run's output) or skipped.
inline void RunThisTestAsRoot()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QStringLiteral("%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                     QString::fromUtf8(test->name()));
    QStringList args{QStringLiteral("-n"), QStringLiteral("env")};
    // The run's own switches; not its folders, which stay the user's.
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& var : env.keys()) {
        const bool passed = var == QLatin1String("CI") || var == QLatin1String("QT_QPA_PLATFORM")
            || (var.startsWith(QLatin1String("TARNWICK_")) && var != QLatin1String("TARNWICK_TEST_SANDBOX")
                && var != QLatin1String("TARNWICK_TEST_SUDO"));
        if (passed)
            args << var + QLatin1Char('=') + env.value(var);
    }
    args << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()
         << QStringLiteral("--gtest_filter=") + name;
    QProcess sudo;
    sudo.setProcessChannelMode(QProcess::MergedChannels);
    sudo.start(QStringLiteral("sudo"), args);
    ASSERT_TRUE(sudo.waitForStarted(10000)) << "sudo did not start";
    if (!sudo.waitForFinished(300000)) {
        sudo.kill();
        sudo.waitForFinished(5000);
        FAIL() << "the run as root did not end";
    }
    const QByteArray output = sudo.readAll();
    std::cout << "--- run as root ---\n" << output.toStdString() << "--- end of the run as root ---\n";
    ASSERT_EQ(sudo.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(sudo.exitCode(), 0) << "failed as root";
    // The name was a test of this program: exactly one ran.
    ASSERT_TRUE(output.contains("[==========] 1 test from 1 test suite ran.")) << "the run as root ran no test";
    if (output.contains("[  SKIPPED ]"))
        GTEST_SKIP() << "skipped as root too";
}
