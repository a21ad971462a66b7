// The claim of one copy per program folder, in one process: separate opens
// of the lock file conflict as two processes' do. The real program's second
// start is tested in the lab (tests/lab/test_lab_entry.cpp).
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Readable QStrings in failure messages.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.isValid());
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_TRUE(QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                 | QFileDevice::ExeOwner));
    }

    std::unique_ptr<SingleInstance> Make() const
    {
        return std::make_unique<SingleInstance>(m_program.path(), m_runtime.path());
    }

    // Claims on another thread while this one serves events (the running
    // copy's socket is served by this thread's loop).
    static SingleInstance::Outcome ClaimServed(SingleInstance& claimant, bool bringForward, int boundMs)
    {
        auto outcome = std::async(std::launch::async, [&] { return claimant.Claim(bringForward, boundMs); });
        while (outcome.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return outcome.get();
    }

    QTemporaryDir m_program;
    QTemporaryDir m_runtime;
};

TEST_F(SingleInstanceTest, ACopyThatHoldsTheClaimButDoesNotAnswerIsWaitedForWithinTheBound)
{
    // Closing: it no longer serves its socket, and its end frees the claim.
    auto closing = Make();
    ASSERT_EQ(closing->Claim(true), SingleInstance::Outcome::First);
    auto waiting = Make();
    QElapsedTimer timer;
    timer.start();
    std::thread ends([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        closing.reset();
    });
    EXPECT_EQ(waiting->Claim(true, 5000), SingleInstance::Outcome::First);
    ends.join();
    EXPECT_GE(timer.elapsed(), 450);

    // One that never ends: the start gives up after its bound.
    auto stuck = Make();
    timer.restart();
    EXPECT_EQ(stuck->Claim(true, 600), SingleInstance::Outcome::NoAnswer);
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(SingleInstanceTest, TheSocketACrashLeftIsReplacedAndServedAndOtherFoldersAreNotClaimed)
{
    {
        auto crashed = Make();
        ASSERT_EQ(crashed->Claim(true), SingleInstance::Outcome::First);
        // What a killed copy leaves: a socket file nobody listens on.
        const QByteArray path = QFile::encodeName(crashed->SocketPath());
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    auto next = Make();
    ASSERT_EQ(next->Claim(true), SingleInstance::Outcome::First);
    int shown = 0;
    const std::unique_ptr<QLocalServer> server = next->Listen([&] { ++shown; });
    ASSERT_NE(server, nullptr);
    for (const bool bringForward : {true, false}) {
        auto later = Make();
        EXPECT_EQ(ClaimServed(*later, bringForward, 5000), SingleInstance::Outcome::HandedOver);
    }
    EXPECT_EQ(shown, 1);  // "-min" only asks whether it is there

    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    SingleInstance other(elsewhere.path(), m_runtime.path());
    EXPECT_EQ(other.Claim(true, 0), SingleInstance::Outcome::First);
    EXPECT_NE(other.LockPath(), next->LockPath());
}

// Sets environment variables for one scope, and puts them back.
class Environment {
public:
    ~Environment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    void Set(const char* name, const QString& value)
    {
        Save(name);
        qputenv(name, QFile::encodeName(value));
    }
    void Unset(const char* name)
    {
        Save(name);
        qunsetenv(name);
    }

private:
    void Save(const char* name)
    {
        m_saved.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name)
                                                   ? std::optional<QByteArray>(qgetenv(name))
                                                   : std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// Without a session's runtime folder (a start from su, ssh or cron) the
// claim is kept in the user's own cache folder: $XDG_CACHE_HOME's, or, where
// that cannot be used, ~/.cache's. A folder that another user made first
// under the old fallback's name in the shared temporary folder, open to all,
// neither switches the claim off nor is used.
TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheClaimIsKeptInTheUsersOwnCache)
{
    QTemporaryDir sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const auto path = [&](const char* name) { return sandbox.filePath(QString::fromLatin1(name)); };
    const bool root = ::geteuid() == 0;
    const QString tmp = path("tmp");
    const QString taken = tmp + QStringLiteral("/tarnwick-runtime-") + QString::number(::geteuid());
    ASSERT_TRUE(QDir().mkpath(taken));
    ASSERT_EQ(::chmod(QFile::encodeName(taken).constData(), 01777), 0);
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
    }
    // Cache folders that cannot be used: a file, one whose claim folder is
    // open to all, and one whose claim folder is another user's (root) or
    // that the user may not write in.
    ASSERT_TRUE(QFile(path("cache-file")).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QDir().mkpath(path("open-cache/tarnwick-runtime")));
    ASSERT_EQ(::chmod(QFile::encodeName(path("open-cache/tarnwick-runtime")).constData(), 0777), 0);
    ASSERT_TRUE(QDir().mkpath(path("closed-cache")));
    if (root) {
        ASSERT_TRUE(QDir().mkpath(path("closed-cache/tarnwick-runtime")));
        ASSERT_EQ(::chmod(QFile::encodeName(path("closed-cache/tarnwick-runtime")).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(path("closed-cache/tarnwick-runtime")).constData(), 65534, 65534), 0);
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(path("closed-cache")).constData(), 0555), 0);
    }

    struct Case {
        const char* what;
        QString cacheHome;  // empty: not set
        QString folder;     // where the claim is kept
    };
    const QString home = path("home");
    const QString inHome = home + QStringLiteral("/.cache/tarnwick-runtime");
    const Case cases[] = {
        {"in ~/.cache", {}, inHome},
        {"in $XDG_CACHE_HOME", path("cache"), path("cache/tarnwick-runtime")},
        {"$XDG_CACHE_HOME a file: in ~/.cache", path("cache-file"), inHome},
        {"$XDG_CACHE_HOME's claim folder open to all: in ~/.cache", path("open-cache"), inHome},
        {root ? "$XDG_CACHE_HOME's claim folder another user's: in ~/.cache"
              : "$XDG_CACHE_HOME not writable: in ~/.cache",
         path("closed-cache"), inHome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Environment env;
        env.Unset("XDG_RUNTIME_DIR");
        env.Set("TMPDIR", tmp);
        env.Set("HOME", home);
        if (c.cacheHome.isEmpty())
            env.Unset("XDG_CACHE_HOME");
        else
            env.Set("XDG_CACHE_HOME", c.cacheHome);

        SingleInstance first(m_program.path());
        ASSERT_EQ(first.Claim(true, 0), SingleInstance::Outcome::First);
        EXPECT_EQ(QFileInfo(first.LockPath()).absolutePath(), c.folder);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(c.folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());

        SingleInstance silent(m_program.path());
        EXPECT_EQ(silent.Claim(true, 300), SingleInstance::Outcome::NoAnswer);
        const std::unique_ptr<QLocalServer> server = first.Listen([] {});
        ASSERT_NE(server, nullptr);
        SingleInstance later(m_program.path());
        EXPECT_EQ(ClaimServed(later, true, 5000), SingleInstance::Outcome::HandedOver);
        EXPECT_TRUE(QDir(taken).isEmpty());
        EXPECT_TRUE(QDir(path("open-cache/tarnwick-runtime")).isEmpty());
    }
    ::chmod(QFile::encodeName(path("closed-cache")).constData(), 0755);
}

// Where no lock can be had, the program runs, and standard error says that a
// second copy is not held off.
TEST_F(SingleInstanceTest, WithoutAnyPlaceForTheClaimStandardErrorSaysTheCheckIsOff)
{
    QTemporaryDir sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString file = sandbox.filePath(QStringLiteral("a-file"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    struct Case {
        const char* what;
        QString runtimeFolder;  // given; empty: the user's
        std::string said;
    };
    const QString missing = sandbox.filePath(QStringLiteral("missing"));
    const Case cases[] = {
        {"no private folder anywhere", {}, "Tarnwick: the second-copy check is off: no private folder for it"},
        {"a runtime folder with no room for the lock", missing,
         "Tarnwick: the second-copy check is off: cannot lock " + missing.toStdString() + "/Tarnwick-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Environment env;
        env.Unset("XDG_RUNTIME_DIR");
        env.Set("XDG_CACHE_HOME", file);
        env.Set("HOME", file);
        SingleInstance first(m_program.path(), c.runtimeFolder);
        SingleInstance second(m_program.path(), c.runtimeFolder);
        ::testing::internal::CaptureStderr();
        const SingleInstance::Outcome firstOutcome = first.Claim(true, 0);
        const SingleInstance::Outcome secondOutcome = second.Claim(true, 0);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(firstOutcome, SingleInstance::Outcome::First);
        EXPECT_EQ(secondOutcome, SingleInstance::Outcome::First);
        EXPECT_EQ(said.find(c.said), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    }
}

} // namespace
