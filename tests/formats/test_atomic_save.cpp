// The atomic save: where it writes through links, what it refuses, and what
// a killed save leaves for the next start to remove.
#include "AtomicSave.h"
#include "Exception.h"
#include "RootThroughSudo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <ios>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

class AtomicSave : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString PathOf(const QString& name) const { return dir.filePath(name); }
    QByteArray Read(const QString& name) const
    {
        QFile f(PathOf(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void Write(const QString& name, const QByteArray& data) const
    {
        QDir().mkpath(QFileInfo(PathOf(name)).absolutePath());
        QFile f(PathOf(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    void Link(const QString& name, const QString& target) const
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(PathOf(name)).constData()), 0);
    }
    bool IsLink(const QString& name) const { return QFileInfo(PathOf(name)).isSymLink(); }
    QStringList Entries(const QString& sub = QString()) const
    {
        return QDir(PathOf(sub)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                           QDir::Name);
    }

    QTemporaryDir dir;
};

TEST_F(AtomicSave, SavesAtTheEndOfAChainOfLinks)
{
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QString>> links;  // name -> target, made in order
        QString end;                                      // the file that gets the content
    };
    const std::vector<Case> cases{
        {"one relative link", {{"history.dat", "real.dat"}}, "real.dat"},
        {"two links", {{"link2", "real.dat"}, {"history.dat", "link2"}}, "real.dat"},
        {"relative to each link's folder",
         {{"b/link3", "../c/real.dat"}, {"a/link2", "../b/link3"}, {"history.dat", "a/link2"}},
         "c/real.dat"},
        {"absolute links", {{"link2", "@/real.dat"}, {"history.dat", "@/link2"}}, "real.dat"},
        {"dangling end", {{"link2", "new.dat"}, {"history.dat", "link2"}}, "new.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& name : Entries())
            QFileInfo(PathOf(name)).isDir() ? (void)QDir(PathOf(name)).removeRecursively()
                                            : (void)QFile::remove(PathOf(name));
        for (const char* sub : {"a", "b", "c"})
            QDir().mkpath(PathOf(sub));
        if (c.end != "new.dat")
            Write(c.end, "old");
        for (const auto& [name, target] : c.links)
            Link(name, QString(target).replace(QLatin1Char('@'), dir.path()));

        Files::SaveFileAtomically(PathOf("history.dat"), "new content");
        EXPECT_EQ(Read(c.end), QByteArray("new content"));
        for (const auto& link : c.links)
            EXPECT_TRUE(IsLink(link.first)) << link.first.toStdString();
        EXPECT_EQ(QFileInfo(Files::SaveTarget(PathOf("history.dat"))).canonicalFilePath(),
                  QFileInfo(PathOf(c.end)).canonicalFilePath());
    }
}

TEST_F(AtomicSave, ALoopOrAnOverlongChainIsRefusedAndNothingChanges)
{
    Link("a", "b");
    Link("b", "a");
    // kMaxLinkChain links in a row end at the file; one more is too many.
    Write("real.dat", "old");
    QString previous = "real.dat";
    for (int i = 1; i <= Files::kMaxLinkChain + 1; ++i) {
        const QString name = QStringLiteral("l%1").arg(i);
        Link(name, previous);
        previous = name;
    }
    const QString longest = QStringLiteral("l%1").arg(Files::kMaxLinkChain);
    const QString tooLong = QStringLiteral("l%1").arg(Files::kMaxLinkChain + 1);
    const QStringList before = Entries();

    for (const QString& name : {QStringLiteral("a"), tooLong}) {
        SCOPED_TRACE(name.toStdString());
        try {
            Files::SaveFileAtomically(PathOf(name), "new");
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message.contains(PathOf(name))) << e.Message.toStdString();
            EXPECT_TRUE(e.Message.contains(QString::fromLocal8Bit(strerror(ELOOP)))) << e.Message.toStdString();
        }
        EXPECT_EQ(Entries(), before);
        EXPECT_EQ(Read("real.dat"), QByteArray("old"));
    }
    Files::SaveFileAtomically(PathOf(longest), "new");
    EXPECT_EQ(Read("real.dat"), QByteArray("new"));
    EXPECT_TRUE(IsLink(longest));
}

// The kernel's protected_symlinks rule, for every save: a link is followed
// only when it belongs to the user saving or to the owner of its folder. A
// link another user planted in a shared folder sends no save anywhere.
TEST_F(AtomicSave, ALinkOfAnotherUserIsNotFollowedUnlessItIsTheFoldersOwners)
{
    if (::geteuid() != 0 && SudoForTests())
        return RunThisTestAsRoot();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    constexpr uid_t kOther = 65534;
    const auto chown = [&](const QString& name, uid_t uid) {
        ASSERT_EQ(::lchown(QFile::encodeName(PathOf(name)).constData(), uid, uid), 0) << name.toStdString();
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir("shared"));
    ASSERT_EQ(::chmod(QFile::encodeName(PathOf("shared")).constData(), 01777), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("theirs"));
    chown("theirs", kOther);
    Write("victim/.profile", "victim's own");

    struct Case {
        const char* what;
        std::vector<std::pair<QString, QString>> links;  // name -> target, made in order
        std::vector<QString> foreign;                     // links given to the other user
        bool followed;
        QString end;  // the file the save reaches when followed
    };
    const std::vector<Case> cases{
        {"a planted link", {{"shared/history.dat", "@/victim/.profile"}}, {"shared/history.dat"}, false, {}},
        {"a planted dangling link", {{"shared/history.dat", "@/victim/new.desktop"}}, {"shared/history.dat"}, false,
         {}},
        {"the user's own link to a planted one",
         {{"shared/hop", "@/victim/.profile"}, {"history.dat", "shared/hop"}},
         {"shared/hop"},
         false,
         {}},
        {"the user's own link in the shared folder", {{"shared/history.dat", "@/victim/.profile"}}, {}, true,
         "victim/.profile"},
        {"the folder owner's link", {{"theirs/history.dat", "@/victim/.profile"}}, {"theirs/history.dat"}, true,
         "victim/.profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("victim/.profile", "victim's own");
        for (const char* sub : {"shared", "theirs"})
            for (const QString& name : Entries(sub))
                QFile::remove(PathOf(QString::fromLatin1(sub) + '/' + name));
        QFile::remove(PathOf("history.dat"));
        for (const auto& [name, target] : c.links)
            Link(name, QString(target).replace(QLatin1Char('@'), dir.path()));
        for (const QString& name : c.foreign)
            chown(name, kOther);
        const QString saved = c.links.back().first;
        const QStringList before = Entries("victim") + Entries("shared") + Entries("theirs");

        if (c.followed) {
            Files::SaveFileAtomically(PathOf(saved), "new content");
            EXPECT_EQ(Read(c.end), QByteArray("new content"));
            EXPECT_TRUE(IsLink(saved));
            continue;
        }
        try {
            Files::SaveFileAtomically(PathOf(saved), "new content");
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            const QString planted = PathOf(c.foreign.front());
            const QString link = planted == PathOf(saved) ? QStringLiteral("it is a symbolic link that")
                                                          : QStringLiteral("the symbolic link %1 on its way").arg(planted);
            EXPECT_EQ(e.Message, QStringLiteral("Cannot write %1: %2 belongs to another user (uid %3), neither to "
                                                "you nor to the folder's owner, and is not followed")
                                     .arg(PathOf(saved), link)
                                     .arg(kOther));
        }
        EXPECT_EQ(Read("victim/.profile"), QByteArray("victim's own"));
        EXPECT_EQ(Entries("victim") + Entries("shared") + Entries("theirs"), before);
        EXPECT_TRUE(IsLink(saved));
        // Nor does a start-up's clean-up look beside the planted target.
        Write("victim/.profile.tmp-k3x9", "left");
        EXPECT_EQ(Files::RemoveStaleSaveFiles(PathOf(saved)), 0);
        EXPECT_TRUE(QFileInfo::exists(PathOf("victim/.profile.tmp-k3x9")));
        QFile::remove(PathOf("victim/.profile.tmp-k3x9"));
    }
}

// A save replaces the file by a new one of the saving user's. The user's own
// file keeps its mode; another user's (in a folder open to all) does not pass
// its mode on: the new file has the user's default mode, so a file that was
// writable by everyone is not left so.
TEST_F(AtomicSave, TheUsersOwnFileKeepsItsModeAndAnotherUsersGivesWayToTheDefault)
{
    if (::geteuid() != 0 && SudoForTests())
        return RunThisTestAsRoot();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    constexpr uid_t kOther = 65534;
    const uid_t self = ::geteuid();
    struct Case {
        const char* what;
        mode_t folder;
        uid_t owner;
        mode_t mode;
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {"another user's, open to all, in a folder open to all", 0777, kOther, 0666, 022, 0644},
        {"another user's, open to all, in a sticky folder", 01777, kOther, 0666, 022, 0644},
        {"another user's, under a strict umask", 01777, kOther, 0666, 077, 0600},
        {"another user's, closed to others", 0777, kOther, 0600, 022, 0644},
        {"the user's own, open to all", 01777, self, 0666, 077, 0666},
        {"the user's own, closed to others", 0777, self, 0600, 022, 0600},
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir("shared"));
    const QByteArray saved = QFile::encodeName(PathOf("shared/history.dat"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(QFile::encodeName(PathOf("shared")).constData(), c.folder), 0);
        Write("shared/history.dat", "old");
        ASSERT_EQ(::chown(saved.constData(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(saved.constData(), c.mode), 0);

        const mode_t previous = ::umask(c.umask);
        EXPECT_NO_THROW(Files::SaveFileAtomically(PathOf("shared/history.dat"), "new"));
        ::umask(previous);

        struct stat st {};
        ASSERT_EQ(::lstat(saved.constData(), &st), 0);
        EXPECT_EQ(st.st_uid, self);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << (st.st_mode & 07777);
        EXPECT_EQ(Read("shared/history.dat"), QByteArray("new"));
        EXPECT_EQ(Entries("shared"), QStringList{"history.dat"});
    }
}

TEST_F(AtomicSave, WhatIsNotARegularFileIsNamedAndLeftAlone)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(PathOf("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = QFile::encodeName(PathOf("sock"));
    ASSERT_LT(size_t(sockPath.size()), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.constData());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    Link("device", "/dev/null");

    struct Case {
        const char* name;
        const char* kind;
    };
    for (const Case& c : {Case{"fifo", "a named pipe (FIFO)"}, Case{"folder", "a directory"},
                          Case{"sock", "a socket"}, Case{"device", "a character device"}}) {
        SCOPED_TRACE(c.name);
        const QString path = PathOf(c.name);
        EXPECT_EQ(Files::FileKind(path), c.kind);
        const QString expected = path + QStringLiteral(": it is %1, not a regular file").arg(c.kind);
        for (const QString& action : {QStringLiteral("Cannot replace"), QStringLiteral("Cannot open")}) {
            try {
                if (action == "Cannot replace")
                    Files::SaveFileAtomically(path, "new");
                else
                    Files::RequireRegularFileOrNothing(action, path);
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message, action + QLatin1Char(' ') + expected);
            }
        }
    }
    ::close(sock);
    EXPECT_EQ(Entries(), (QStringList{"device", "fifo", "folder", "sock"}));
    EXPECT_NO_THROW(Files::RequireRegularFileOrNothing(QStringLiteral("Cannot open"), PathOf("missing")));
    EXPECT_EQ(Files::FileKind(PathOf("missing")), QString());
}

TEST_F(AtomicSave, TheCleanUpRemovesOnlyWhatNoSaveUsesAnyMore)
{
    Write("real.dat", "current");
    Link("history.dat", "real.dat");

    struct Case {
        QString name;
        bool folder;
        bool held;  // in use: a running save or settings key holds it
        bool removed;
    };
    const std::vector<Case> cases{
        {"real.dat.tmp-k3x9", false, false, true},
        {"real.dat.work-Ab12Cd", true, false, true},
        {"real.dat.tmp-h0ld", false, true, false},
        {"real.dat.work-h0ldDr", true, true, false},
        {"real.dat.tmp-oldh0ld", false, true, false},  // hours old, but in use
        {"real.dat.tmp-", false, false, false},
        {"real.dat.tmp-a.b", false, false, false},
        {"real.dat.tmp-OLD.bak", false, false, false},
        {"other.dat.tmp-k3x9", false, false, false},
        {"real.dat.tmpk3x9", false, false, false},  // an earlier version's, but fresh
        {"real.dat.tmpold1", false, false, true},   // an earlier version's, hours old
        {"history.dat.tmp-k3x9", false, false, false},  // beside the link, not the file
    };
    std::vector<int> locks;
    for (const Case& c : cases) {
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(PathOf(c.name)));
            Write(c.name + "/Tarnwick.conf", "copy");
        } else {
            Write(c.name, "left");
        }
        // Names with "old" in them were made two hours ago.
        if (c.name.contains("old", Qt::CaseInsensitive)) {
            timespec times[2];
            times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - 7200;
            times[0].tv_nsec = times[1].tv_nsec = 0;
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(PathOf(c.name)).constData(), times, 0), 0);
        }
        if (c.held) {
            locks.push_back(Files::HoldTemporary(PathOf(c.name)));
            ASSERT_GE(locks.back(), 0) << c.name.toStdString();
        }
    }

    EXPECT_EQ(Files::RemoveStaleSaveFiles(PathOf("history.dat")), 3);
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(PathOf(c.name)), !c.removed) << c.name.toStdString();
    EXPECT_EQ(Read("real.dat"), QByteArray("current"));
    EXPECT_TRUE(IsLink("history.dat"));

    // Once let go, they go too.
    for (int fd : locks)
        ::close(fd);
    EXPECT_EQ(Files::RemoveStaleSaveFiles(PathOf("history.dat")), 3);
}

TEST_F(AtomicSave, ASaveUnderWayIsLeftAloneAndAKilledOneCleanedUp)
{
    Write("history.dat", "old");
    const QByteArray big(256 * 1024, 'n');
    // A process whose disk takes 4 KiB per file: the write past them stops
    // it in the middle of its save.
    const pid_t pid = ::fork();
    if (pid == 0) {
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::signal(SIGXFSZ, [](int) { ::raise(SIGSTOP); });
        try {
            Files::SaveFileAtomically(PathOf("history.dat"), big);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    const QStringList during = Entries();
    ASSERT_EQ(during.size(), 2) << during.join(' ').toStdString();  // its temporary file
    EXPECT_EQ(Files::RemoveStaleSaveFiles(PathOf("history.dat")), 0);
    EXPECT_EQ(Entries(), during);

    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(Entries(), during);
    EXPECT_EQ(Files::RemoveStaleSaveFiles(PathOf("history.dat")), 1);
    EXPECT_EQ(Entries(), QStringList{"history.dat"});
    EXPECT_EQ(Read("history.dat"), QByteArray("old"));
}

} // namespace
