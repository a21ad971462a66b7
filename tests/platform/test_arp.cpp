// The ARP stand-in's answers that need no network: bad buffers, and addresses
// that no ARP request can reach (it sends nothing for them).
#include "Arp.h"
#include "Winsock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SendArp, RefusesWhatNoRequestCanAnswer)
{
    std::uint8_t mac[8];
    const struct {
        const char* Destination;
        bool Buffer;
        bool Length;
        platform::ULONG Room;
        platform::ARP_DWORD Result;
    } cases[] = {
        {"198.18.0.11", false, true, 6, platform::ARP_ERROR_INVALID_PARAMETER},
        {"198.18.0.11", true, false, 6, platform::ARP_ERROR_INVALID_PARAMETER},
        {"198.18.0.11", true, true, 0, platform::ARP_ERROR_INVALID_USER_BUFFER},
        {"127.0.0.1", true, true, 6, platform::ARP_ERROR_BAD_NET_NAME},
        {"127.9.9.9", true, true, 6, platform::ARP_ERROR_BAD_NET_NAME},
        {"0.0.0.0", true, true, 6, platform::ARP_ERROR_BAD_NET_NAME},
        {"224.0.0.1", true, true, 6, platform::ARP_ERROR_BAD_NET_NAME},
        {"255.255.255.255", true, true, 6, platform::ARP_ERROR_BAD_NET_NAME},
        {"not an address", true, true, 6, platform::ARP_ERROR_BAD_NET_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Destination);
        std::memset(mac, 0xFF, sizeof mac);
        platform::ULONG length = c.Room;
        EXPECT_EQ(platform::SendARP(platform::inet_addr(QString::fromLatin1(c.Destination)), 0,
                                    c.Buffer ? mac : nullptr, c.Length ? &length : nullptr),
                  c.Result);
        EXPECT_EQ(length, c.Room);
        for (std::uint8_t b : mac)
            EXPECT_EQ(b, 0xFF);
    }
}

} // namespace
