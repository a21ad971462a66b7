// The resolver wrappers' address parsing and the sockets start-up count.
// (Name lookups are tested in the lab, tests/lab.)

#include "IcmpLibrary.h"
#include "Winsock.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <arpa/inet.h>
#include <gtest/gtest.h>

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
    EXPECT_EQ(platform::inet_addr(QStringLiteral("1.2.3.4")), htonl(0x01020304u));
    EXPECT_EQ(platform::inet_addr(QString::fromUtf8("1.2.3.4\0junk", 12)), 0xFFFFFFFFu);
}

TEST(WinsockStartup, CountsStartupsAndRefusesAnUnmatchedCleanup)
{
    const int base = platform::WSAStartupCount();
    platform::WSADATA data;
    EXPECT_EQ(platform::WSAStartup(0x0101, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0101);
    EXPECT_EQ(platform::WSAStartup(0x0101, nullptr), 0);
    EXPECT_EQ(platform::WSAStartupCount(), base + 2);
    EXPECT_EQ(platform::WSACleanup(), 0);
    EXPECT_EQ(platform::WSACleanup(), 0);
    EXPECT_EQ(platform::WSAStartupCount(), base);
    if (base == 0) {
        EXPECT_EQ(platform::WSACleanup(), platform::WSANOTINITIALISED);
    }
}

TEST(IcmpLibraryPath, LiesBesideTheProgramUnlessOverridden)
{
    const QString beside = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    EXPECT_EQ(platform::IcmpLibraryPath(),
              QFileInfo(beside).absolutePath() + QStringLiteral("/libtarnwick-icmp.so"));
    platform::SetIcmpLibraryPath(QStringLiteral("/x/y.so"));
    EXPECT_EQ(platform::IcmpLibraryPath(), QStringLiteral("/x/y.so"));
    EXPECT_EQ(platform::LoadIcmpLibrary(), nullptr);
    platform::SetIcmpLibraryPath({});
    EXPECT_TRUE(platform::IcmpLibraryPath().endsWith(QStringLiteral("/libtarnwick-icmp.so")));
}
