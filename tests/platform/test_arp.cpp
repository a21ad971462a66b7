// The ARP stand-in's answers that need no network: bad buffers, addresses
// that no ARP request can reach (it sends nothing for them), and which of the
// kernel's neighbour entries count as confirmed.
#include "Arp.h"
#include "Winsock.h"

#include <gtest/gtest.h>

#include <linux/neighbour.h>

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

// Only an entry the kernel confirmed (reachable) since the request began
// counts; one left over from earlier traffic, or set by hand, does not.
TEST(NeighbourEntry, CountsOnlyWhenTheKernelConfirmedItSinceTheRequestBegan)
{
    using ms = std::chrono::milliseconds;
    const ms sinceRequest(500);
    const struct {
        std::uint16_t State;
        bool Address;
        std::optional<ms> ConfirmedAgo;
        bool Counts;
    } cases[] = {
        {NUD_REACHABLE, true, ms(0), true},
        {NUD_REACHABLE, true, ms(500), true},
        {NUD_REACHABLE, true, ms(510), false},  // before the request: a computer that may have left since
        {NUD_REACHABLE, true, std::nullopt, false},
        {NUD_REACHABLE, false, ms(0), false},
        {NUD_STALE, true, ms(0), false},
        {NUD_DELAY, true, ms(0), false},  // still being checked: waited for, not taken
        {NUD_PROBE, true, ms(0), false},
        {NUD_PERMANENT, true, ms(0), false},  // set by hand
        {NUD_INCOMPLETE, false, ms(0), false},
        {NUD_FAILED, true, ms(0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.State << ", confirmed "
                                        << (c.ConfirmedAgo ? c.ConfirmedAgo->count() : -1) << " ms ago");
        platform::arp::NeighbourEntry entry;
        entry.State = c.State;
        if (c.Address)
            entry.Address = {0x02, 0x74, 0x77, 0x00, 0x00, 0x0b};
        entry.ConfirmedAgo = c.ConfirmedAgo;
        EXPECT_EQ(platform::arp::ConfirmedSince(entry, sinceRequest), c.Counts);
    }
}

} // namespace
