// Host probing without the network: status texts, construction failures and
// the requests the probes hand to the service (a recording fake that sends
// nothing). Echoes to real hosts are tested in tests/lab.

#include "Icmp.h"
#include "IcmpLibrary.h"
#include "Icmpping.h"
#include "NoWaitingBoxes.h"
#include "Ping.h"
#include "Winsock.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace {

struct FakeCall {
    int calls = 0;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> request;
    WORD requestSize = 0;
    IP_OPTION_INFORMATION options{};
    DWORD replySize = 0;
    DWORD timeout = 0;
};

// The recording fake service, loaded by the probes under test; the test
// reaches its recorder through a second dlopen of the same file.
class RecordingService : public ::testing::Test {
protected:
    // Each test runs against the recording fake: the path makes the probes load it, and the test's
    // own dlopen of that same path shares one loaded copy with them. The globals that FakeLastCall
    // shows and FakeSetAnswer sets are then the ones the probes' sends write and read.
    void SetUp() override
    {
        platform::SetIcmpLibraryPath(QStringLiteral(FAKE_ICMP_RECORDING));
        // RTLD_NOW resolves every symbol at once, so a fake without an entry point fails here, at
        // the ASSERT, rather than at a later dlsym call.
        m_lib = dlopen(FAKE_ICMP_RECORDING, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_lib, nullptr) << dlerror();
        m_last = reinterpret_cast<const FakeCall* (*)()>(dlsym(m_lib, "FakeLastCall"));
        m_answer = reinterpret_cast<void (*)(DWORD, DWORD, std::uint32_t)>(dlsym(m_lib, "FakeSetAnswer"));
        // The fake stays loaded between tests in the same process, so the reset clears the
        // previous test's record and restores the default answer: zero replies with
        // IP_REQ_TIMED_OUT. Tests that never call Answer therefore see a timeout (11010).
        reinterpret_cast<void (*)()>(dlsym(m_lib, "FakeReset"))();
    }
    void TearDown() override
    {
        // An empty path puts the default ICMP library back for the tests that do not use this
        // fixture.
        platform::SetIcmpLibraryPath({});
        if (m_lib)
            dlclose(m_lib);
    }
    // The reference points into the fake's single global record, which each IcmpSendEcho
    // overwrites. Read it after the Ping it should describe; `calls` counts every send since the
    // last reset.
    const FakeCall& Last() const { return *m_last(); }
    // Sets what the next sends give: `replies` is IcmpSendEcho's return value, `status` goes into
    // the reply and, when replies is 0, becomes the fake's last error, and `rtt` fills
    // RoundTripTime.
    void Answer(DWORD replies, DWORD status, std::uint32_t rtt = 0) { m_answer(replies, status, rtt); }

    void* m_lib = nullptr;
    const FakeCall* (*m_last)() = nullptr;
    void (*m_answer)(DWORD, DWORD, std::uint32_t) = nullptr;
};

// The expected echo data: the first bytes come from TICMP::Payload, at most 45 of them, and the
// rest are blanks. Size 10 gives the first 10 payload bytes; size 56 gives 45 payload bytes and 11
// blanks; size 0 gives an empty vector.
std::vector<std::uint8_t> ExpectedTicmpPayload(int size)
{
    std::vector<std::uint8_t> v(std::size_t(size), ' ');
    for (int i = 0; i < size && i < 45; ++i)
        v[std::size_t(i)] = std::uint8_t(TICMP::Payload[i]);
    return v;
}

// Thrown by the EndProgram hook, so a test sees the end of the program as an exception it can
// catch, instead of the process exiting.
struct Ended {};

// Replaces the box (unless the real one is asked for) and the end of the
// program for one test.
class ErrorHooksGuard {
public:
    // In quiet mode every text passed to the box is kept in `shown`. The lambda captures `this`,
    // so the guard must stay where it was built while its hooks are installed.
    explicit ErrorHooksGuard(bool showRealBox = false)
    {
        Ticmp::ErrorHooks hooks;
        if (showRealBox)
            realBoxes.emplace();
        else
            hooks.ShowBox = [this](const QString& t) { shown.push_back(t); };
        hooks.EndProgram = [] { throw Ended{}; };
        Ticmp::SetErrorHooks(hooks);
    }
    // Empty hooks bring back the default box and the default end of the program for later tests.
    ~ErrorHooksGuard() { Ticmp::SetErrorHooks({}); }
    std::vector<QString> shown;

private:
    std::optional<RealBoxes> realBoxes;
};

} // namespace

// The last five rows check that codes outside the table are formatted. They cover codes just
// before and just after the known ranges, a small code, and the largest 32-bit code, which prints
// as unsigned (4294967295, not -1).
TEST(IcmpStatusText, MapsEveryCodeOfTheTableAndFormatsOthers)
{
    const std::vector<std::pair<std::uint32_t, const char*>> table = {
        {0, "No error"},
        {11001, "Buffer too small"},
        {11002, "Destination network unreachable"},
        {11003, "Destination host unreachable"},
        {11004, "Destination protocol unreachable"},
        {11005, "Destination port unreachable"},
        {11006, "No resources"},
        {11007, "Bad option"},
        {11008, "Hardware error"},
        {11009, "Packet too big"},
        {11010, "Request timed out"},
        {11011, "Bad request"},
        {11012, "Bad route"},
        {11013, "TTL expired in transit"},
        {11014, "TTL expired in reassembly"},
        {11015, "Parameter problem"},
        {11016, "Source quench"},
        {11017, "Option too big"},
        {11018, "Bad Destination"},
        {11019, "Address deleted"},
        {11020, "Spec MTU change"},
        {11021, "MTU change"},
        {11050, "General failure"},
        {11255, "Pending"},
        {11000, "ICMP error #11000"},
        {11022, "ICMP error #11022"},
        {11100, "ICMP error #11100"},
        {1, "ICMP error #1"},
        {0xFFFFFFFFu, "ICMP error #4294967295"},
    };
    for (const auto& [code, text] : table)
        EXPECT_EQ(TICMP::ErrorString(code), QString::fromLatin1(text)) << code;
}

// Each case has two texts because TICMP and TPing throw one message while the Ticmp probe's box
// shows another for the same failure.
struct ConstructionFailure {
    const char* name;
    const char* library;
    const char* ticmpMessage;  // TICMP / TPing exception
    const char* probeMessage;  // Ticmp box
};

class ProbeConstructionFailure : public ::testing::TestWithParam<ConstructionFailure> {
protected:
    // Each parameter points the loader at a library that fails at a different step: it cannot be
    // loaded, an entry point is missing, or the handle is invalid.
    void SetUp() override { platform::SetIcmpLibraryPath(QString::fromLocal8Bit(GetParam().library)); }
    void TearDown() override { platform::SetIcmpLibraryPath({}); }
};

TEST_P(ProbeConstructionFailure, TicmpAndTPingThrowTheMessageAndGiveEverythingBack)
{
    // The Winsock start-up count must be the same after a failed construction as before it.
    const int startups = platform::WSAStartupCount();
    try {
        TICMP icmp;
        ADD_FAILURE() << "constructed";
    } catch (const TICMPException& e) {
        EXPECT_EQ(e.Message, QString::fromLatin1(GetParam().ticmpMessage));
    }
    EXPECT_EQ(platform::WSAStartupCount(), startups);

    QObject owner;
    try {
        TPing ping(&owner);
        ADD_FAILURE() << "constructed";
    } catch (const TICMPException& e) {
        EXPECT_EQ(e.Message, QString::fromLatin1(GetParam().ticmpMessage));
    }
    // A failed TPing must leave no child object on its would-be parent.
    EXPECT_TRUE(owner.children().isEmpty());
    EXPECT_EQ(platform::WSAStartupCount(), startups);
}

TEST_P(ProbeConstructionFailure, TicmpProbeShowsTheMessageAndEndsTheProgram)
{
    const int startups = platform::WSAStartupCount();
    ErrorHooksGuard hooks;
    // The probe shows exactly one box and then calls EndProgram, which throws Ended out of the
    // constructor.
    EXPECT_THROW(Ticmp probe, Ended);
    ASSERT_EQ(hooks.shown.size(), 1u);
    EXPECT_EQ(hooks.shown[0], QString::fromLatin1(GetParam().probeMessage));
    EXPECT_EQ(platform::WSAStartupCount(), startups);
}

// The lambda names each instance after the case's `name`, for example "NoLibrary".
INSTANTIATE_TEST_SUITE_P(
    Libraries, ProbeConstructionFailure,
    ::testing::Values(
        ConstructionFailure{"NoLibrary", "/nonexistent/libtarnwick-icmp.so", "Unable to register icmp.dll",
                            "Unable to register icmp.dll"},
        ConstructionFailure{"AnEntryPointMissing", FAKE_ICMP_LACKS_SEND, "Error loading dll functions",
                            "Error loading ICMP functions (one or more Nil)"},
        ConstructionFailure{"InvalidHandle", FAKE_ICMP_INVALID_HANDLE, "Unable to get ping handle",
                            "ICMPCreateFile failure: INVALID_HANDLE_VALUE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IcmpErrorBox, IsCaptionedIcmpErrorWithOkAndCancelAndNoIcon)
{
    ErrorHooksGuard hooks(/*showRealBox=*/true);
    QString title, text;
    // The starting icon is not NoIcon, so the icon check cannot pass unless the callback ran.
    QMessageBox::Icon icon = QMessageBox::Warning;
    QMessageBox::StandardButtons buttons;
    // The zero-delay timer fires inside the box's modal loop. It copies the box's look, then
    // clicks Cancel to show that ICMPError ends the program even after Cancel. An ASSERT failure
    // here leaves only the lambda.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_THROW(Ticmp::ICMPError(QStringLiteral("Unable to register icmp.dll")), Ended);
    EXPECT_EQ(title, QStringLiteral("ICMP ERROR"));
    EXPECT_EQ(text, QStringLiteral("Unable to register icmp.dll"));
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons, QMessageBox::Ok | QMessageBox::Cancel);
}

TEST(IcmpErrorDeathTest, EndsTheProgramWithAFailureStatus)
{
    // In the threadsafe style the child process runs the test program again from the start, so the
    // quiet box is installed inside each statement. EndProgram keeps its default there, so the
    // real exit path is what gets measured.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto quietBox = [] {
        Ticmp::ErrorHooks hooks;
        hooks.ShowBox = [](const QString&) {};
        Ticmp::SetErrorHooks(hooks);
    };
    EXPECT_EXIT((quietBox(), Ticmp::ICMPError(QStringLiteral("x"))), ::testing::ExitedWithCode(EXIT_FAILURE), "");
    // Construction against a missing library also ends the process with EXIT_FAILURE, through the
    // same ICMPError path.
    EXPECT_EXIT((quietBox(), platform::SetIcmpLibraryPath(QStringLiteral("/nonexistent/lib.so")), Ticmp()),
                ::testing::ExitedWithCode(EXIT_FAILURE), "");
}

TEST(IcmpErrorBox, TextIsCutAt255Characters)
{
    ErrorHooksGuard hooks;
    // 300 characters go in and exactly 255 come out.
    EXPECT_THROW(Ticmp::ICMPError(QString(300, QLatin1Char('x'))), Ended);
    ASSERT_EQ(hooks.shown.size(), 1u);
    EXPECT_EQ(hooks.shown[0].size(), 255);
}

using TicmpRequest = RecordingService;

TEST_F(TicmpRequest, NewObjectHoldsTheDefaults)
{
    TICMP icmp;
    EXPECT_EQ(icmp.Size, 56);
    EXPECT_EQ(icmp.TimeOut, 4000);
    EXPECT_EQ(icmp.TTL, 64);
    EXPECT_EQ(icmp.Flags, 0);
    EXPECT_EQ(icmp.LastError, 0u);
    EXPECT_NE(icmp.IcmpHandle, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(icmp.AddrResolved);
}

TEST_F(TicmpRequest, CarriesThePayloadTextThenBlanksForEachSize)
{
    // The sizes cover no data, part of the payload text, exactly its 45 bytes, the default, and a
    // long tail of blanks. The reply buffer is always size + 28; for example, 56 gives 84.
    for (int size : {0, 10, 45, 56, 100}) {
        TICMP icmp;
        icmp.SetAddress(QStringLiteral("127.0.0.1"));
        icmp.Size = size;
        icmp.Ping();
        EXPECT_EQ(Last().request, ExpectedTicmpPayload(size)) << size;
        EXPECT_EQ(Last().requestSize, size);
        EXPECT_EQ(Last().replySize, DWORD(size) + 28) << size;
        EXPECT_EQ(Last().address, platform::inet_addr(QStringLiteral("127.0.0.1")));
    }
}

TEST_F(TicmpRequest, OptionsTimeoutAndEventsFollowTheFieldsReadAfterTheRequestEvent)
{
    TICMP icmp;
    icmp.SetAddress(QStringLiteral("127.0.0.1"));
    icmp.TTL = 300;     // low 8 bits: 44
    icmp.Flags = 0x102; // low 8 bits: 2
    std::vector<QString> order;
    icmp.OnEchoRequest = [&](TICMP* s) {
        EXPECT_EQ(s, &icmp);
        order.push_back(QStringLiteral("request"));
        // TimeOut is read after the request event, so 777 reaches IcmpSendEcho for this same Ping.
        s->TimeOut = 777; // read after this event, so it applies to this request
    };
    int replyArg = -1;
    icmp.OnEchoReply = [&](TICMP* s, int error) {
        EXPECT_EQ(s, &icmp);
        order.push_back(QStringLiteral("reply"));
        replyArg = error;
    };
    // One reply with round trip 7: Ping returns 1, the reply event gets 1, and the round trip is
    // copied into icmp.Reply.
    Answer(1, IP_SUCCESS, 7);
    EXPECT_EQ(icmp.Ping(), 1);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("request"), QStringLiteral("reply")}));
    EXPECT_EQ(replyArg, 1);
    EXPECT_EQ(Last().options.Ttl, 44);
    EXPECT_EQ(Last().options.Flags, 2);
    EXPECT_EQ(Last().options.Tos, 0);
    EXPECT_EQ(Last().options.OptionsSize, 0);
    EXPECT_EQ(Last().timeout, 777u);
    EXPECT_EQ(icmp.LastError, 0u);
    EXPECT_EQ(icmp.Reply.RoundTripTime, 7u);

    // With no replies, the fake's last error is the status. Ping turns it into LastError, and the
    // reply event gets 0.
    Answer(0, IP_REQ_TIMED_OUT);
    EXPECT_EQ(icmp.Ping(), 0);
    EXPECT_EQ(replyArg, 0);
    EXPECT_EQ(icmp.LastError, 11010u);
    EXPECT_EQ(icmp.GetErrorString(), QStringLiteral("Request timed out"));
    EXPECT_EQ(icmp.Reply.Status, 11010u);
}

TEST_F(TicmpRequest, SizeNoEchoCanCarrySendsNothingAndSaysWhy)
{
    const struct {
        int size;
        std::uint32_t status;
    } cases[] = {{-1, IP_BAD_REQ}, {-70000, IP_BAD_REQ}, {65508, IP_PACKET_TOO_BIG}, {70000, IP_PACKET_TOO_BIG}};
    for (const auto& c : cases) {
        TICMP icmp;
        icmp.SetAddress(QStringLiteral("127.0.0.1"));
        icmp.Size = c.size;
        bool eventFired = false;
        icmp.OnEchoRequest = [&](TICMP*) { eventFired = true; };
        EXPECT_EQ(icmp.Ping(), 0) << c.size;
        EXPECT_EQ(icmp.LastError, c.status) << c.size;
        EXPECT_FALSE(eventFired);
        EXPECT_EQ(Last().calls, 0) << c.size;
    }
    TICMP icmp;
    icmp.SetAddress(QStringLiteral("127.0.0.1"));
    // The largest accepted size is sent in full.
    icmp.Size = IcmpMaxEchoData;
    Answer(1, IP_SUCCESS);
    EXPECT_EQ(icmp.Ping(), 1);
    EXPECT_EQ(Last().requestSize, IcmpMaxEchoData);
}

TEST_F(TicmpRequest, BroadcastAddressIsNeverEchoed)
{
    TICMP icmp;
    std::vector<QString> shown;
    icmp.OnDisplay = [&](TICMP*, const QString& m) { shown.push_back(m); };
    bool requested = false;
    icmp.OnEchoRequest = [&](TICMP*) { requested = true; };
    icmp.SetAddress(QStringLiteral("255.255.255.255"));
    EXPECT_EQ(icmp.Ping(), 0);
    // 11018 is "Bad Destination" in the status table. The broadcast address gets only a display,
    // with no request event and no send.
    EXPECT_EQ(icmp.LastError, 11018u);
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("Invalid host address")});
    EXPECT_FALSE(requested);
    EXPECT_EQ(Last().calls, 0);
}

TEST_F(TicmpRequest, LastErrorAndResolutionBelongToTheCurrentCall)
{
    TICMP icmp;
    icmp.SetAddress(QStringLiteral("127.0.0.1"));
    Answer(0, IP_DEST_HOST_UNREACHABLE);
    icmp.Ping();
    EXPECT_EQ(icmp.LastError, 11003u);
    EXPECT_TRUE(icmp.AddrResolved);
    EXPECT_EQ(icmp.HostName, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(icmp.HostIP, QStringLiteral("127.0.0.1"));

    // Setting the same address again keeps the resolution; a different address clears it until the
    // next Ping resolves it.
    icmp.SetAddress(QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(icmp.AddrResolved);
    Answer(1, IP_SUCCESS);
    icmp.Ping();
    EXPECT_EQ(icmp.LastError, 0u);

    // The short form "127.1" resolves to 127.0.0.1. HostIP holds the dotted result and HostName
    // keeps the text as given.
    icmp.SetAddress(QStringLiteral("127.1"));
    EXPECT_FALSE(icmp.AddrResolved);
    icmp.Ping();
    EXPECT_EQ(icmp.HostIP, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(icmp.HostName, QStringLiteral("127.1"));
}

using TPingComponent = RecordingService;

TEST_F(TPingComponent, HoldsTheDefaultsAndForwardsItsProperties)
{
    TPing ping;
    EXPECT_EQ(ping.GetSize(), 56);
    EXPECT_EQ(ping.GetTimeout(), 4000);
    EXPECT_EQ(ping.GetTTL(), 64);
    EXPECT_EQ(ping.Getflags(), 0);
    EXPECT_EQ(ping.GetAddress(), QString());
    EXPECT_EQ(ping.GetErrorCode(), 0);

    // The Qt property "Timeout" writes through to the inner TICMP's TimeOut. Since no answer is
    // set, this Ping gets the reset's timeout, 11010.
    ping.setProperty("Timeout", 250);
    ping.SetAddress(QStringLiteral("127.0.0.9"));
    ping.SetSize(10);
    EXPECT_EQ(ping.Icmp()->TimeOut, 250);
    EXPECT_EQ(ping.property("Address").toString(), QStringLiteral("127.0.0.9"));
    ping.Ping();
    EXPECT_EQ(Last().timeout, 250u);
    EXPECT_EQ(Last().requestSize, 10);
    EXPECT_EQ(ping.GetErrorCode(), 11010);
    EXPECT_EQ(ping.GetErrorString(), QStringLiteral("Request timed out"));
    EXPECT_EQ(ping.GetHostIP(), QStringLiteral("127.0.0.9"));
}

TEST_F(TPingComponent, RelaysTheEventsWithItselfAndItsIcmpObject)
{
    TPing ping;
    std::vector<QString> seen;
    // Each relayed event carries both the TPing and the TICMP it owns.
    ping.OnEchoRequest = [&](TPing* s, TICMP* i) {
        EXPECT_EQ(s, &ping);
        EXPECT_EQ(i, ping.Icmp());
        seen.push_back(QStringLiteral("request"));
    };
    ping.OnEchoReply = [&](TPing* s, TICMP* i, int e) {
        EXPECT_EQ(s, &ping);
        EXPECT_EQ(i, ping.Icmp());
        seen.push_back(QStringLiteral("reply %1").arg(e));
    };
    ping.OnDisplay = [&](TPing* s, TICMP* i, const QString& m) {
        EXPECT_EQ(s, &ping);
        EXPECT_EQ(i, ping.Icmp());
        seen.push_back(m);
    };
    ping.SetAddress(QStringLiteral("127.0.0.1"));
    Answer(1, IP_SUCCESS);
    EXPECT_EQ(ping.Ping(), 1);
    ping.SetAddress(QStringLiteral("255.255.255.255"));
    EXPECT_EQ(ping.Ping(), 0);
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("request"), QStringLiteral("reply 1"),
                                          QStringLiteral("Invalid host address")}));
}

TEST_F(TPingComponent, DnsLookupOfADottedAddressAnswersAtOnce)
{
    TPing ping;
    std::vector<int> done;
    ping.OnDnsLookupDone = [&](TPing* s, std::uint16_t e) {
        EXPECT_EQ(s, &ping);
        done.push_back(e);
    };
    // Cancelling when no lookup is pending reports nothing.
    ping.CancelDnsLookup();
    EXPECT_TRUE(done.empty());
    // A dotted address needs no lookup: the done event fires before DnsLookup returns, with error
    // 0, and the result is the address itself.
    ping.DnsLookup(QStringLiteral("10.1.2.3"));
    EXPECT_EQ(done, std::vector<int>{0});
    EXPECT_EQ(ping.DnsResult, QStringLiteral("10.1.2.3"));
    EXPECT_FALSE(ping.DnsLookupPending());
}
