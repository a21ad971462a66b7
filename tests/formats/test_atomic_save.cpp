// The atomic save: where it writes through links, what it refuses, and what
// a killed save leaves for the next start to remove.
#include "AtomicSave.h"
#include "Exception.h"
#include "RootThroughSudo.h"
#include "SharedTemp.h"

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
#include <grp.h>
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

// Saves `data` to `path` as `saver`: this process, or a child of it that
// runs as that user. Empty when it saved, else the refusal's message.
QString SaveAs(uid_t saver, const QString& path, const QByteArray& data)
{
    if (saver == ::geteuid()) {
        try {
            Files::SaveFileAtomically(path, data);
            return {};
        } catch (const Exception& e) {
            return e.Message;
        }
    }
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return QStringLiteral("<no pipe>");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(saver) != 0 || ::setuid(saver) != 0)
            ::_exit(3);
        QByteArray message;
        try {
            Files::SaveFileAtomically(path, data);
        } catch (const Exception& e) {
            message = e.Message.toUtf8();
        }
        const bool sent = ::write(pipeFds[1], message.constData(), size_t(message.size())) == message.size();
        ::_exit(sent ? 0 : 4);
    }
    ::close(pipeFds[1]);
    QByteArray message;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("<the save as uid %1 did not run: status %2>").arg(saver).arg(status);
    return QString::fromUtf8(message);
}

// A save follows a link only when it belongs to the user saving or to root.
// A link that another user planted sends no save anywhere: not in a folder
// open to all, and not in a folder of his own that he made in one.
TEST_F(AtomicSave, OnlyTheUsersOwnLinksAndRootsAreFollowed)
{
    if (::geteuid() != 0 && SudoForTests())
        return RunThisTestAsRoot();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give links to another user";
    constexpr uid_t kOther = 65534;
    // Reachable by the other user, who saves in one case.
    QTemporaryDir shared(SharedTempPath() + QStringLiteral("/tarnwick-test-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    const auto at = [&](const QString& name) { return shared.filePath(name); };
    const auto own = [&](const QString& name, uid_t uid, mode_t mode) {
        const QByteArray path = QFile::encodeName(at(name));
        ASSERT_EQ(::lchown(path.constData(), uid, uid), 0) << name.toStdString();
        if (mode) {
            ASSERT_EQ(::chmod(path.constData(), mode), 0) << name.toStdString();
        }
    };
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile f(at(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(data), data.size());
    };
    const auto read = [&](const QString& name) {
        QFile f(at(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    const auto entries = [&](const QString& sub) {
        return QDir(at(sub)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                       QDir::Name);
    };
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0755), 0);
    for (const char* sub : {"open", "open/theirs", "victim", "others"})
        ASSERT_TRUE(QDir().mkpath(at(QString::fromLatin1(sub))));
    own("open", 0, 01777);
    own("open/theirs", kOther, 0755);  // made by the other user in the open folder
    own("others", kOther, 0755);

    struct Case {
        const char* what;
        std::vector<std::pair<QString, QString>> links;  // name -> target, made in order
        std::vector<QString> foreign;                     // links given to the other user
        uid_t saver;
        QString end;  // the file the save reaches; empty: refused
    };
    const std::vector<Case> cases{
        {"a planted link", {{"open/history.dat", "@/victim/.profile"}}, {"open/history.dat"}, 0, {}},
        {"a planted dangling link", {{"open/history.dat", "@/victim/new.desktop"}}, {"open/history.dat"}, 0, {}},
        {"the user's own link to a planted one",
         {{"open/hop", "@/victim/.profile"}, {"history.dat", "open/hop"}},
         {"open/hop"},
         0,
         {}},
        {"a link in the other user's own folder, made in the open one",
         {{"open/theirs/Tarnwick.conf", "@/victim/.profile"}},
         {"open/theirs/Tarnwick.conf"},
         0,
         {}},
        {"the user's own link in the open folder", {{"open/history.dat", "@/victim/.profile"}}, {}, 0,
         "victim/.profile"},
        {"root's link, saved by an ordinary user", {{"open/history.dat", "@/others/data.dat"}}, {}, kOther,
         "others/data.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("victim/.profile", "victim's own");
        write("others/data.dat", "old");
        own("others/data.dat", kOther, 0);
        for (const char* sub : {"open", "open/theirs"})
            for (const QFileInfo& entry : QDir(at(QString::fromLatin1(sub)))
                                              .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
                if (entry.isSymLink() || !entry.isDir())
                    QFile::remove(entry.absoluteFilePath());
        QFile::remove(at("history.dat"));
        for (const auto& [name, target] : c.links)
            ASSERT_EQ(::symlink(QFile::encodeName(QString(target).replace(QLatin1Char('@'), shared.path())).constData(),
                                QFile::encodeName(at(name)).constData()),
                      0);
        for (const QString& name : c.foreign)
            own(name, kOther, 0);
        const QString saved = c.links.back().first;
        const QStringList before = entries("victim") + entries("open") + entries("open/theirs") + entries("others");

        const QString refusal = SaveAs(c.saver, at(saved), "new content");
        EXPECT_TRUE(QFileInfo(at(saved)).isSymLink());
        if (!c.end.isEmpty()) {
            EXPECT_EQ(refusal, QString());
            EXPECT_EQ(read(c.end), QByteArray("new content"));
            continue;
        }
        const QString planted = at(c.foreign.front());
        const QString link = planted == at(saved) ? QStringLiteral("it is a symbolic link that")
                                                  : QStringLiteral("the symbolic link %1 on its way").arg(planted);
        EXPECT_EQ(refusal, QStringLiteral("Cannot write %1: %2 belongs to another user (uid %3), neither to you nor "
                                          "to root, and is not followed")
                               .arg(at(saved), link)
                               .arg(kOther));
        EXPECT_EQ(read("victim/.profile"), QByteArray("victim's own"));
        EXPECT_EQ(entries("victim") + entries("open") + entries("open/theirs") + entries("others"), before);
        // Nor does a start-up's clean-up look beside the planted target.
        write("victim/.profile.tmp-k3x9", "left");
        EXPECT_EQ(Files::RemoveStaleSaveFiles(at(saved)), 0);
        EXPECT_TRUE(QFileInfo::exists(at("victim/.profile.tmp-k3x9")));
        QFile::remove(at("victim/.profile.tmp-k3x9"));
    }
}

// A save replaces the file by a new one of the saving user's. The user's own
// file keeps its mode. In place of another user's (root's run over a user's
// files, or a file in a folder open to all) the new file gets the narrower of
// the old mode and the user's default: it is opened to nobody the old one was
// closed to, and a file that was writable by everyone is not left so.
TEST_F(AtomicSave, AFileKeepsItsModeButNeverOpensWiderThanTheSaversDefault)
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
        {"a user's private file, saved by root", 0700, kOther, 0600, 022, 0600},
        {"a user's file closed to others, saved by root", 0755, kOther, 0640, 022, 0640},
        {"a user's file readable by others but not the group", 0755, kOther, 0604, 022, 0604},
        {"another user's, group-readable, under a strict umask", 0755, kOther, 0640, 077, 0600},
        {"another user's, executable", 0755, kOther, 0755, 022, 0644},
        {"another user's, open to all, in a folder open to all", 0777, kOther, 0666, 022, 0644},
        {"another user's, open to all, in a sticky folder", 01777, kOther, 0666, 022, 0644},
        {"another user's, open to all, under a strict umask", 01777, kOther, 0666, 077, 0600},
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
