// Answers ICMP echo requests late, for lab hosts on kernels without netem.
//
//   lab_slow_echo DELAY_MS LIFETIME_S
//
// Runs in a lab host's namespace (whose kernel echo answers are switched
// off), answers only requests from the lab's 198.18.0.0/15, and ends by
// itself after LIFETIME_S seconds.

#include <arpa/inet.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

struct Pending {
    Clock::time_point due;
    sockaddr_in to;
    std::vector<std::uint8_t> icmp;
};

// Computes the Internet checksum: big-endian 16-bit words are summed, an odd last byte counts as a
// high byte, and carries are folded back in before the result is inverted. For example, a sum of
// 0x1FFFE folds to 0xFFFF, which inverts to 0.
std::uint16_t Checksum(const std::uint8_t* p, std::size_t n)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2)
        sum += std::uint32_t(p[i]) << 8 | p[i + 1];
    if (n & 1)
        sum += std::uint32_t(p[n - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(~sum);
}

bool InLab(std::uint32_t addr)
{
    // The mask keeps the top 15 bits, so both 198.18.x.x and 198.19.x.x match.
    return (ntohl(addr) & 0xFFFE0000u) == 0xC6120000u; // 198.18.0.0/15
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: lab_slow_echo DELAY_MS LIFETIME_S\n");
        return 2;
    }
    // atoi gives 0 for text that is not a number, which makes each reply due at once.
    const auto delay = std::chrono::milliseconds(std::atoi(argv[1]));
    const auto end = Clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    const int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (fd < 0) {
        std::perror("socket");
        return 1;
    }
    std::deque<Pending> queue;
    std::vector<std::uint8_t> buf(65536);
    while (Clock::now() < end) {
        auto wake = end;
        if (!queue.empty() && queue.front().due < wake)
            wake = queue.front().due;
        // Sleeps until the earliest reply is due or the lifetime ends. The extra millisecond keeps
        // poll from waking just short of the due time, and a past due time polls without waiting.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
        pollfd pfd{fd, POLLIN, 0};
        poll(&pfd, 1, int(wait < 0 ? 0 : wait + 1));
        if (pfd.revents & POLLIN) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n >= ssize_t(sizeof(iphdr))) {
                iphdr ip;
                std::memcpy(&ip, buf.data(), sizeof ip);
                // The raw socket hands over the IP header too. Its length is counted in 4-byte
                // words, and the ICMP header after it needs 8 bytes.
                const std::size_t ihl = std::size_t(ip.ihl) * 4;
                if (std::size_t(n) >= ihl + 8 && buf[ihl] == ICMP_ECHO && InLab(ip.saddr) && queue.size() < 4096) {
                    Pending p;
                    p.due = Clock::now() + delay;
                    p.to = from;
                    p.icmp.assign(buf.begin() + long(ihl), buf.begin() + n);
                    // Turns the request into a reply that keeps its identifier, sequence and data.
                    // The checksum field is zeroed first so that the old value is not summed in.
                    p.icmp[0] = ICMP_ECHOREPLY;
                    p.icmp[2] = p.icmp[3] = 0;
                    const std::uint16_t sum = Checksum(p.icmp.data(), p.icmp.size());
                    p.icmp[2] = std::uint8_t(sum >> 8);
                    p.icmp[3] = std::uint8_t(sum);
                    queue.push_back(std::move(p));
                }
            }
        }
        // Every request gets the same delay, so due times rise along the queue and the front is
        // always the earliest.
        while (!queue.empty() && queue.front().due <= Clock::now()) {
            const Pending& p = queue.front();
            sendto(fd, p.icmp.data(), p.icmp.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
            queue.pop_front();
        }
    }
    close(fd);
    return 0;
}
