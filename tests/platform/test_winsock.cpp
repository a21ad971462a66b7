// The resolver wrappers' address parsing, the names they hand over, and the
// sockets start-up count. (Lookups of the lab's hosts are tested in tests/lab.)

#include "Adapters.h"
#include "IcmpLibrary.h"
#include "MachineNetworkGuard.h"
#include "RootThroughSudo.h"
#include "Winsock.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QTemporaryFile>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// A form with fewer than four parts puts its last part into the remaining low bytes, so "10.1" is
// 10.0.0.1. A bare number is the whole address: 198·2^24 + 18·2^16 + 11 = 3323068427. A part may
// be hex, as in 0x7f.
TEST(InetAddr, ParsesDottedAndShortFormsLikeTheSocketsLibrary)
{
    const struct {
        const char* text;
        const char* dotted; // nullptr: no address
    } cases[] = {
        {"192.168.1.7", "192.168.1.7"},
        {"0.0.0.0", "0.0.0.0"},
        {"10.1", "10.0.0.1"},
        {"127.1", "127.0.0.1"},
        {"3323068427", "198.18.0.11"}, // a bare number
        {"0x7f.1", "127.0.0.1"},
        {"255.255.255.255", nullptr}, // all ones is the parser's "no address"
        {"", nullptr},
        {"host.example", nullptr},
        {"1.2.3.256", nullptr},
        {"1.2.3.4.5", nullptr},
    };
    for (const auto& c : cases) {
        const std::uint32_t a = platform::inet_addr(QString::fromLatin1(c.text));
        if (c.dotted)
            EXPECT_EQ(platform::inet_ntoa(a), QString::fromLatin1(c.dotted)) << c.text;
        else
            EXPECT_EQ(a, 0xFFFFFFFFu) << c.text;
    }
    // The result is in network byte order.
    EXPECT_EQ(platform::inet_addr(QStringLiteral("1.2.3.4")), htonl(0x01020304u));
    // An embedded NUL followed by more text makes the whole string invalid; parsing does not stop
    // at the NUL.
    EXPECT_EQ(platform::inet_addr(QString::fromUtf8("1.2.3.4\0junk", 12)), 0xFFFFFFFFu);
}

TEST(WinsockStartup, CountsStartupsAndRefusesAnUnmatchedCleanup)
{
    // base is whatever count other code left behind, so the test checks only the change from it.
    const int base = platform::WSAStartupCount();
    platform::WSADATA data;
    EXPECT_EQ(platform::WSAStartup(0x0101, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0101);
    // A null WSADATA pointer is accepted. Two startups need two cleanups to bring the count back
    // to base.
    EXPECT_EQ(platform::WSAStartup(0x0101, nullptr), 0);
    EXPECT_EQ(platform::WSAStartupCount(), base + 2);
    EXPECT_EQ(platform::WSACleanup(), 0);
    EXPECT_EQ(platform::WSACleanup(), 0);
    EXPECT_EQ(platform::WSAStartupCount(), base);
    // An unmatched cleanup can be checked only when nothing else holds a startup.
    if (base == 0) {
        EXPECT_EQ(platform::WSACleanup(), platform::WSANOTINITIALISED);
    }
}

TEST(IcmpLibraryPath, LiesBesideTheProgramUnlessOverridden)
{
    // The default path is the program's own folder, from /proc/self/exe, joined with the library's
    // file name.
    const QString beside = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    EXPECT_EQ(platform::IcmpLibraryPath(),
              QFileInfo(beside).absolutePath() + QStringLiteral("/libtarnwick-icmp.so"));
    // An override replaces the path, and loading from a path with no file gives nullptr. An empty
    // override brings back the default.
    platform::SetIcmpLibraryPath(QStringLiteral("/x/y.so"));
    EXPECT_EQ(platform::IcmpLibraryPath(), QStringLiteral("/x/y.so"));
    EXPECT_EQ(platform::LoadIcmpLibrary(), nullptr);
    platform::SetIcmpLibraryPath({});
    EXPECT_TRUE(platform::IcmpLibraryPath().endsWith(QStringLiteral("/libtarnwick-icmp.so")));
}

namespace {

// Runs `lookups` in a child process that has a mount namespace of its own,
// where `hosts` is bound over /etc/hosts and the resolver asks that file only:
// nothing leaves the machine. Each result comes back as text ("-" for none).
// `*denied` tells that the namespace could not be made (not root).
QStringList LookUpInOwnNamesFile(const QByteArray& hosts,
                                 const QList<std::function<std::optional<QString>()>>& lookups, bool* denied)
{
    *denied = false;
    // Temporary hosts and nsswitch files; nsswitch holds "hosts: files" so the resolver looks in
    // the hosts file only.
    QTemporaryFile hostsFile, nsswitch;
    if (!hostsFile.open() || !nsswitch.open())
        return {};
    hostsFile.write(hosts);
    hostsFile.flush();
    nsswitch.write("hosts: files\n");
    nsswitch.flush();
    const QByteArray hostsPath = hostsFile.fileName().toLocal8Bit();
    const QByteArray nsswitchPath = nsswitch.fileName().toLocal8Bit();
    // The pipe carries the answers from the child back to this process.
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The child gets its own mount namespace and makes / recursively private, so the bind
        // mounts over /etc/hosts and /etc/nsswitch.conf never reach the rest of the machine.
        const bool own = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                         ::mount(hostsPath.constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0 &&
                         ::mount(nsswitchPath.constData(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) == 0;
        // Exit code 77 marks a namespace that could not be made; the parent turns it into *denied.
        if (!own)
            ::_exit(77);
        QByteArray answers;
        for (const auto& lookup : lookups) {
            const std::optional<QString> name = lookup();
            // Each answer ends in a NUL, with "-" when the lookup found nothing.
            answers += (name ? name->toUtf8() : QByteArray("-")) + '\0';
        }
        // The child exits 0 only if every byte went out in one write. _exit skips atexit handlers
        // and stdio flushing in the forked copy.
        const bool written = ::write(channel[1], answers.constData(), size_t(answers.size())) == answers.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray answers;
    char buffer[4096];
    // The child's write end was closed above, so read returns 0 once the child exits and the loop
    // ends.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        answers.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    // A failed fork, an abnormal exit or a non-zero status all give an empty list. *denied is set
    // only for status 77.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *denied = WIFEXITED(status) && WEXITSTATUS(status) == 77;
        return {};
    }
    QStringList names;
    for (const QByteArray& answer : answers.split('\0'))
        names << QString::fromUtf8(answer);
    // Splitting "a\0-\0" on NUL gives "a", "-" and a final empty piece, which is removed here.
    names.removeLast();  // after the last separator
    return names;
}

} // namespace

// A name from the names file or a name server may hold characters that turn
// the text around it (the direction marks, embeddings, overrides and
// isolates) or break its line; names come without them, in both directions.
TEST(ResolverNames, ComeWithoutTheCharactersThatReorderOrBreakTheTextAroundThem)
{
    // A non-root user with sudo available reruns this test as root, since only root can make the
    // namespace.
    if (::geteuid() != 0 && SudoForTests())
        return RunThisTestAsRoot();
    const struct {
        const char16_t* Name;
        const char16_t* Handed;
    } cases[] = {
        {u"evil\u202Etxt.exe", u"eviltxt.exe"},
        {u"a\u202Ab\u202Bc\u202Cd\u202De", u"abcde"},
        {u"a\u2066b\u2067c\u2068d\u2069e", u"abcde"},
        {u"a\u200Eb\u200Fc\u061Cd", u"abcd"},
        {u"line\u2028break\u2029here\u0085now", u"linebreakherenow"},
        {u"k\u00FCche", u"k\u00FCche"},                         // letters of any script stay
        {u"\u05E9\u05E8\u05EA-2", u"\u05E9\u05E8\u05EA-2"},     // right-to-left ones too
        {u"plain-pc.lan", u"plain-pc.lan"},
    };
    QByteArray hosts = "127.0.0.1 localhost\n";
    QList<std::function<std::optional<QString>()>> lookups;
    QStringList expected;
    // Case N gets the address 127.0.0.N, counting from 10, and the alias "aliasN". The hosts line
    // reads "address name alias".
    int host = 10;
    for (const auto& c : cases) {
        const QString address = QStringLiteral("127.0.0.%1").arg(host);
        const QString alias = QStringLiteral("alias%1").arg(host++);
        hosts += address.toUtf8() + ' ' + QString::fromUtf16(c.Name).toUtf8() + ' ' + alias.toUtf8() + '\n';
        // Each case is looked up twice, in reverse by address and forward by alias. Both must hand
        // over the filtered name, so the expected name appears twice.
        lookups << [address] { return platform::gethostbyaddr(platform::inet_addr(address)); };
        lookups << [alias]() -> std::optional<QString> {
            const auto entry = platform::gethostbyname(alias);
            return entry ? std::optional<QString>(entry->Name) : std::nullopt;
        };
        expected << QString::fromUtf16(c.Handed) << QString::fromUtf16(c.Handed);
    }
    bool denied = false;
    const QStringList handed = LookUpInOwnNamesFile(hosts, lookups, &denied);
    if (denied)
        GTEST_SKIP() << "needs a mount namespace of its own (run as root)";
    // Any size mismatch means the child's answers were lost or cut short.
    ASSERT_EQ(handed.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(handed[i].toStdString(), expected[i].toStdString()) << "lookup " << i;
}

// The PC's own name: Debian's hosts file names it on 127.0.1.1, and the
// lookup then answers with the connected network's addresses, as the
// platform does for a PC with network adapters.
TEST(OwnHostName, AnswersWithTheConnectedNetworkWhereTheHostsFileGivesLoopback)
{
    if (::geteuid() != 0 && SudoForTests())
        return RunThisTestAsRoot();
    const QString own = platform::gethostname();
    ASSERT_FALSE(own.isEmpty());
    const QList<std::uint32_t> network {platform::inet_addr(QStringLiteral("10.1.2.3")),
                                        platform::inet_addr(QStringLiteral("172.16.0.9"))};
    const struct {
        const char* hostsLine;  // %1: the own name
        bool connected;
        const char* name;       // nullptr: the own name
        const char* answer;     // addresses, or "-" for none
    } cases[] = {
        {"127.0.1.1 %1", true, nullptr, "10.1.2.3 172.16.0.9"},
        {"127.0.1.1 %1", false, nullptr, "127.0.1.1"},
        {"192.168.5.5 %1", true, nullptr, "192.168.5.5"},  // a LAN address named in the file stays
        {"", true, nullptr, "10.1.2.3 172.16.0.9"},        // not named at all
        {"", false, nullptr, "-"},
        {"127.0.1.1 %1 other", true, "other", "127.0.1.1"},  // only the own name
    };
    for (const auto& c : cases) {
        // The hosts file is the localhost line plus the case's line, with the own name put in for
        // %1.
        const QByteArray hosts =
            "127.0.0.1 localhost\n" + QString::fromLatin1(c.hostsLine).replace(QLatin1String("%1"), own).toUtf8() + '\n';
        const QString name = c.name ? QString::fromLatin1(c.name) : own;
        // The lister is set before the fork, so the child answers with the case's connected
        // network, or with none.
        platform::SetAdapterLister([&] { return c.connected ? network : QList<std::uint32_t> {}; });
        bool denied = false;
        const QStringList answers = LookUpInOwnNamesFile(
            hosts,
            {[name]() -> std::optional<QString> {
                const auto entry = platform::gethostbyname(name);
                if (!entry)
                    return QStringLiteral("-");
                QStringList dotted;
                for (const std::uint32_t a : entry->Addresses)
                    dotted << platform::inet_ntoa(a);
                return dotted.join(QLatin1Char(' '));
            }},
            &denied);
        // Called before the skip check, so it still runs when the test is skipped.
        KeepOffTheMachinesNetwork();
        if (denied)
            GTEST_SKIP() << "needs a mount namespace of its own (run as root)";
        EXPECT_EQ(answers, QStringList(QString::fromLatin1(c.answer))) << c.hostsLine << " connected " << c.connected;
    }
}

// Which of the PC's addresses the own-name lookup gives, first to last, on
// the desktops users have.
TEST(OwnHostName, NetworkIsTheDefaultRoutesThenTheAdaptersNeverLoopbackLinkLocalOrAVirtualInterface)
{
    // address turns a prefix length into a mask in network order; /24 gives htonl(0xFFFFFF00).
    const auto a = [](const char* text) { return platform::inet_addr(QString::fromLatin1(text)); };
    const auto address = [&a](const char* interface, const char* text, int prefix, bool adapter) {
        return platform::AdapterAddress {QString::fromLatin1(interface), a(text),
                                         htonl(~0u << (32 - prefix)), adapter};
    };
    const auto via = [&a](const char* interface, const char* gateway) {
        // A null gateway becomes 0, as for a tunnel's route without a router.
        return platform::DefaultRoute {QString::fromLatin1(interface), gateway ? a(gateway) : 0u};
    };
    const auto docker0 = address("docker0", "172.17.0.1", 16, false);
    const auto virbr0 = address("virbr0", "192.168.122.1", 24, false);
    const auto wlan0 = address("wlan0", "192.168.1.20", 24, true);
    // Rules the cases show: interfaces with a default route come first, in route order, then the
    // other adapters. A non-adapter counts only when it carries a default route. Link-local and
    // loopback addresses are dropped. On one interface, the address in the gateway's subnet comes
    // first. A route on an interface with no address is ignored.
    const struct {
        const char* Desktop;
        QList<platform::AdapterAddress> Addresses;
        QList<platform::DefaultRoute> Routes;  // preferred first
        const char* Network;  // first to last
    } cases[] = {
        {"a container bridge before the Wi-Fi is up", {docker0, virbr0}, {}, ""},
        {"the Wi-Fi up beside it", {docker0, wlan0, virbr0}, {via("wlan0", "192.168.1.1")}, "192.168.1.20"},
        {"the Wi-Fi's address before its route", {docker0, wlan0}, {}, "192.168.1.20"},
        {"a bridge that carries the LAN (a virtual machine host)",
         {address("br0", "192.168.1.20", 24, false), virbr0}, {via("br0", "192.168.1.1")}, "192.168.1.20"},
        {"link-local only (no DHCP answer)", {address("eth0", "169.254.7.9", 16, true)}, {}, ""},
        {"link-local beside the LAN's address",
         {address("eth0", "169.254.7.9", 16, true), address("eth0", "192.168.1.20", 24, true)},
         {via("eth0", "192.168.1.1")}, "192.168.1.20"},
        {"two segments on one adapter, the router on the second",
         {address("eth0", "10.0.6.1", 24, true), address("eth0", "192.168.1.20", 24, true)},
         {via("eth0", "192.168.1.1")}, "192.168.1.20 10.0.6.1"},
        {"two default routes: the preferred one's first",
         {address("eth0", "192.168.1.20", 24, true), address("wlan0", "10.0.0.7", 24, true)},
         {via("wlan0", "10.0.0.1"), via("eth0", "192.168.1.1")}, "10.0.0.7 192.168.1.20"},
        {"a tunnel's default route without a router, the LAN's after it",
         {address("eth0", "192.168.1.20", 24, true), address("tun0", "10.8.0.2", 24, false)},
         {via("tun0", nullptr), via("eth0", "192.168.1.1")}, "10.8.0.2 192.168.1.20"},
        {"a second adapter without a route after the routed one",
         {address("eth1", "10.1.1.5", 24, true), docker0, wlan0}, {via("wlan0", "192.168.1.1")},
         "192.168.1.20 10.1.1.5"},
        {"a default route on an interface not connected",
         {docker0, address("eth1", "10.1.1.5", 24, true)}, {via("eth0", "192.168.1.1")}, "10.1.1.5"},
        {"loopback", {address("lo", "127.0.0.1", 8, false), address("eth0", "127.0.1.1", 8, true)}, {}, ""},
    };
    for (const auto& c : cases) {
        QStringList network;
        for (const std::uint32_t chosen : platform::OrderAdapterAddresses(c.Addresses, c.Routes))
            network << platform::inet_ntoa(chosen);
        EXPECT_EQ(network.join(QLatin1Char(' ')).toStdString(), c.Network) << c.Desktop;
    }
}

// The tests' own guard: outside the lab no test sees the machine's network.
TEST(OwnHostName, TestsOutsideTheLabSeeNoNetworkOfTheMachine)
{
    // Inside the lab (TARNWICK_LAB_ID set) the machine's network is meant to be seen, so the test
    // is skipped.
    if (!qEnvironmentVariableIsEmpty("TARNWICK_LAB_ID"))
        GTEST_SKIP() << "inside the lab";
    // Outside the lab no connected address shows, and the own name resolves to loopback addresses
    // only, if it resolves at all.
    EXPECT_TRUE(platform::ConnectedAddresses().isEmpty());
    // The own name: what the hosts file says, or nothing; never the network.
    if (const auto entry = platform::gethostbyname(platform::gethostname())) {
        for (const std::uint32_t address : entry->Addresses) {
            EXPECT_TRUE(platform::IsLoopbackAddress(address)) << platform::inet_ntoa(address).toStdString();
        }
    }
}
