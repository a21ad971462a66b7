// Stand-in ICMP echo services for the probe tests, built in variants:
//   FAKE_LACKS_SEND      no IcmpSendEcho entry point
//   FAKE_INVALID_HANDLE  IcmpCreateFile gives INVALID_HANDLE_VALUE
// otherwise a recording service: IcmpSendEcho sends nothing, keeps its
// arguments for FakeLastCall and answers as FakeSetAnswer says.

#include "IcmpApi.h"

#include <cstring>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

struct FakeCall {
    int calls = 0;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> request;
    WORD requestSize = 0;
    IP_OPTION_INFORMATION options{};
    DWORD replySize = 0;
    DWORD timeout = 0;
};

namespace {
FakeCall g_call;
DWORD g_replies = 0;
DWORD g_status = IP_REQ_TIMED_OUT;
std::uint32_t g_rtt = 0;
thread_local DWORD t_lastError = 0;
#ifndef FAKE_INVALID_HANDLE
int g_handle = 0;
#endif
} // namespace

FAKE_EXPORT const FakeCall* FakeLastCall() { return &g_call; }

FAKE_EXPORT void FakeSetAnswer(DWORD replies, DWORD status, std::uint32_t rtt)
{
    g_replies = replies;
    g_status = status;
    g_rtt = rtt;
}

FAKE_EXPORT void FakeReset()
{
    g_call = FakeCall{};
    FakeSetAnswer(0, IP_REQ_TIMED_OUT, 0);
}

FAKE_EXPORT HANDLE IcmpCreateFile()
{
#ifdef FAKE_INVALID_HANDLE
    return INVALID_HANDLE_VALUE;
#else
    return &g_handle;
#endif
}

FAKE_EXPORT BOOL IcmpCloseHandle(HANDLE) { return 1; }

FAKE_EXPORT DWORD GetLastError() { return t_lastError; }

#ifndef FAKE_LACKS_SEND
FAKE_EXPORT DWORD IcmpSendEcho(HANDLE, std::uint32_t address, void* request, WORD requestSize,
                               IP_OPTION_INFORMATION* options, void* reply, DWORD replySize, DWORD timeout)
{
    ++g_call.calls;
    g_call.address = address;
    g_call.request.assign(static_cast<std::uint8_t*>(request), static_cast<std::uint8_t*>(request) + requestSize);
    g_call.requestSize = requestSize;
    g_call.options = options ? *options : IP_OPTION_INFORMATION{};
    g_call.replySize = replySize;
    g_call.timeout = timeout;
    // Writes the whole buffer as a real service may: an overrun shows under ASan.
    std::memset(reply, 0x5C, replySize);
    ICMP_ECHO_REPLY r{};
    r.Address = address;
    r.Status = g_status;
    r.RoundTripTime = g_rtt;
    std::memcpy(reply, &r, sizeof r);
    t_lastError = g_replies ? IP_SUCCESS : g_status;
    return g_replies;
}
#endif
