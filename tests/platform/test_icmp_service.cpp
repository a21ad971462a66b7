// The ICMP echo service library as the build places it beside the program:
// its entry points and the requests it refuses before sending anything.
// (Echoes themselves are tested in the lab, tests/lab.)

#include "IcmpApi.h"
#include "IcmpLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// SetUp loads the library, looks up four entry points by name and creates one handle. The test is
// skipped when no handle can be made. TearDown closes the handle only if one was created, then
// frees the library.
class IcmpService : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib = platform::LoadIcmpLibrary();
        ASSERT_NE(lib, nullptr) << qPrintable(platform::IcmpLibraryPath());
        create = reinterpret_cast<IcmpCreateFileFn>(platform::GetProcAddress(lib, "IcmpCreateFile"));
        closeHandle = reinterpret_cast<IcmpCloseHandleFn>(platform::GetProcAddress(lib, "IcmpCloseHandle"));
        send = reinterpret_cast<IcmpSendEchoFn>(platform::GetProcAddress(lib, "IcmpSendEcho"));
        lastError = reinterpret_cast<GetLastErrorFn>(platform::GetProcAddress(lib, "GetLastError"));
        ASSERT_TRUE(create && closeHandle && send && lastError);
        handle = create();
        if (handle == INVALID_HANDLE_VALUE)
            GTEST_SKIP() << "no ICMP socket: needs root or a ping_group_range that holds this user's group";
    }
    void TearDown() override
    {
        if (closeHandle && handle != INVALID_HANDLE_VALUE)
            closeHandle(handle);
        platform::FreeLibrary(lib);
    }

    void* lib = nullptr;
    IcmpCreateFileFn create = nullptr;
    IcmpCloseHandleFn closeHandle = nullptr;
    IcmpSendEchoFn send = nullptr;
    GetLastErrorFn lastError = nullptr;
    HANDLE handle = INVALID_HANDLE_VALUE;
};

// 127.0.0.1; none of these requests is sent.
const std::uint32_t kLoopback = 0x0100007Fu;

} // namespace

TEST_F(IcmpService, RefusesRequestsItCannotCarryWithTheirStatus)
{
    unsigned char request[64] = {};
    unsigned char reply[128];
    IP_OPTION_INFORMATION options{};
    options.Ttl = 64;
    // An IPv4 packet holds at most 65535 bytes. Minus the 20-byte IP header and the 8-byte ICMP
    // header, that leaves 65507 bytes of echo data, so 65508 is one byte too many.
    const struct {
        const char* what;
        HANDLE handle;
        WORD size;
        std::uint8_t ttl;
        DWORD replySize;
        DWORD status;
    } cases[] = {
        {"reply buffer smaller than a record", handle, 8, 64, 27, IP_BUF_TOO_SMALL},
        {"more data than an IPv4 echo holds", handle, 65508, 64, 128, IP_PACKET_TOO_BIG},
        {"time to live 0", handle, 8, 0, 128, IP_BAD_REQ},
        {"no handle", INVALID_HANDLE_VALUE, 8, 64, 128, IP_GENERAL_FAILURE},
        {"null handle", nullptr, 8, 64, 128, IP_GENERAL_FAILURE},
    };
    for (const auto& c : cases) {
        std::memset(reply, 0x5C, sizeof reply);
        options.Ttl = c.ttl;
        // The large case passes a small buffer: it must be refused before it is read.
        EXPECT_EQ(send(c.handle, kLoopback, request, c.size, &options, reply, c.replySize, 50), 0u) << c.what;
        // lastError reads the status the refused call left; each refused call returns 0 replies.
        EXPECT_EQ(lastError(), c.status) << c.what;
    }
}

TEST_F(IcmpService, LastErrorIsKeptPerThread)
{
    unsigned char reply[16];
    // A null request of size 0 with a 16-byte reply buffer is refused with IP_BUF_TOO_SMALL.
    EXPECT_EQ(send(handle, kLoopback, nullptr, 0, nullptr, reply, sizeof reply, 50), 0u);
    EXPECT_EQ(lastError(), IP_BUF_TOO_SMALL);
    // other starts at 1, so a thread that never stored a status could not pass as IP_SUCCESS.
    DWORD other = 1;
    std::thread([&] { other = lastError(); }).join();
    // The new thread sees IP_SUCCESS while the main thread keeps its IP_BUF_TOO_SMALL, so the
    // status is kept per thread.
    EXPECT_EQ(other, IP_SUCCESS);
    EXPECT_EQ(lastError(), IP_BUF_TOO_SMALL);
}
