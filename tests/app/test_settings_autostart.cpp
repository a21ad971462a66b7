// The start-up entry: the XDG autostart file that starts Tarnwick with "-min"
// at log-in, written, rewritten and deleted under a temporary XDG_CONFIG_HOME.

#include "Autostart.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <csignal>
#include <sys/resource.h>
#include "FileSizeLimit.h"

#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace
{
class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    }
    void TearDown() override
    {
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString EntryFile() const { return m_dir.filePath("autostart/Tarnwick.desktop"); }
    QString EntryText() const
    {
        QFile file(EntryFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
    bool m_hadConfig = false;
};

TEST_F(AutostartTest, CheckedWritesTheEntryUncheckedDeletesIt)
{
    EXPECT_EQ(AutoExecEntryFile(ekUserRun, "Tarnwick"), EntryFile());

    UpdateStartupEntry(true, "/opt/tarnwick/Tarnwick");
    EXPECT_EQ(EntryText(), "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Tarnwick\n"
                           "Exec=\"/opt/tarnwick/Tarnwick\" -min\n"
                           "Terminal=false\n");

    // Started from a new place: the entry follows.
    UpdateStartupEntry(true, "/home/user/bin/Tarnwick");
    EXPECT_THAT(EntryText().toStdString(), HasSubstr("\nExec=\"/home/user/bin/Tarnwick\" -min\n"));

    UpdateStartupEntry(false);
    EXPECT_FALSE(QFile::exists(EntryFile()));
}

TEST_F(AutostartTest, DeletingAMissingEntryNamesTheFile)
{
    try {
        UpdateStartupEntry(false);
        FAIL() << "no error";
    } catch (const ERegistryError& e) {
        EXPECT_THAT(e.Message.toStdString(), HasSubstr(EntryFile().toStdString()));
    }
}

TEST_F(AutostartTest, UnwritableFolderNamesTheFile)
{
    // "autostart" is a file here, so no entry can be made in it.
    QFile blocker(m_dir.filePath("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        UpdateStartupEntry(true, "/opt/tarnwick/Tarnwick");
        FAIL() << "no error";
    } catch (const ERegistryError& e) {
        EXPECT_THAT(e.Message.toStdString(), HasSubstr(EntryFile().toStdString()));
    }
}

TEST_F(AutostartTest, FailedWriteKeepsTheOldEntryAndIsReported)
{
    UpdateStartupEntry(true, "/opt/tarnwick/Tarnwick");
    const QString old = EntryText();

    // The disk takes no more than 40 bytes: the new entry cannot be written whole.
    bool thrown = false;
    {
        const FileSizeLimit limit(40);
        ASSERT_TRUE(limit.Valid());
        try {
            UpdateStartupEntry(true, "/home/user/bin/Tarnwick");
        } catch (const ERegistryError& e) {
            thrown = e.Message.contains(EntryFile());
        }
    }

    EXPECT_TRUE(thrown);
    EXPECT_EQ(EntryText(), old);
    EXPECT_EQ(QDir(m_dir.filePath("autostart")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Tarnwick.desktop"});
}

TEST_F(AutostartTest, ProgramPathIsQuotedForTheExecLine)
{
    struct Case {
        const char* path;
        const char* execLine; // as it stands in the file
    };
    // Inside the quotes '"', '`', '$' and '\' take a backslash and '%' is
    // doubled; then the file's own escapes double every backslash again.
    const Case cases[] = {
        {"/opt/Tarnwick", R"(Exec="/opt/Tarnwick" -min)"},
        {"/home/a b/Tarnwick", R"(Exec="/home/a b/Tarnwick" -min)"},
        {"/x/\"q\"/T", R"(Exec="/x/\\"q\\"/T" -min)"},
        {"/x/$HOME/`id`/T", R"(Exec="/x/\\$HOME/\\`id\\`/T" -min)"},
        {"/x/back\\slash/T", R"(Exec="/x/back\\\\slash/T" -min)"},
        {"/x/100%/T", R"(Exec="/x/100%%/T" -min)"},
        {"/x/line\nbreak/T", R"(Exec="/x/line\nbreak/T" -min)"},
        {"/x/Grüße/T", "Exec=\"/x/Grüße/T\" -min"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        UpdateStartupEntry(true, QString::fromUtf8(c.path));
        const QStringList lines = EntryText().split('\n').filter(QRegularExpression("^Exec="));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].toStdString(), c.execLine);
    }
}
} // namespace
