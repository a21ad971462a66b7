// The details of the lab's computers: their hardware addresses by ARP request
// and from the kernel's neighbour table, the addresses that have none, the
// whole dialog for an answering, a silent and a departed host; and a name
// from the names file that holds direction controls.
#include "AppInfo.h"
#include "Application.h"
#include "Arp.h"
#include "Detailsu.h"
#include "HTLabel.h"
#include "Icmpping.h"
#include "LabEnv.h"
#include "ListView.h"
#include "Menus.h"
#include "Notebook.h"
#include "RichEdit.h"
#include "SpinEdit.h"
#include "StdCtrls.h"
#include "TestSandbox.h"
#include "TrayIcon.h"
#include "Twicku.h"
#include "Winsock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

class LabDetails : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lab::Present())
            GTEST_SKIP() << "needs the lab (tests/lab/run-in-lab.sh)";
        ASSERT_TRUE(m_folder.isValid());
        m_oldFolder = ProgramFolder();
        SetProgramFolder(m_folder.path());  // no translation files: German as built
        m_window = std::make_unique<TTarnwick>();
    }

    void TearDown() override
    {
        m_window.reset();
        if (!m_oldFolder.isEmpty())
            SetProgramFolder(m_oldFolder);
    }

    QString Unknown() const { return m_window->RTTUnknown->Caption(); }

    QTemporaryDir m_folder;
    QString m_oldFolder;
    std::unique_ptr<TTarnwick> m_window;
};

// Runs `ip args...` in the scanner's namespace; true when it succeeded.
bool Ip(const QStringList& args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

// Leaves the scanner's neighbour entry of a host as earlier traffic would:
// "none" removes it; a state word sets it to the host's own hardware address
// in that state, confirmed (for "reachable") a moment before the request.
bool SetNeighbour(int host, const QString& state)
{
    const QString address = lab::HostIp(host);
    if (state == QLatin1String("none")) {
        Ip({QStringLiteral("neigh"), QStringLiteral("del"), address, QStringLiteral("dev"), QStringLiteral("eth0")});
        return true;  // there may have been none
    }
    const bool set = Ip({QStringLiteral("neigh"), QStringLiteral("replace"), address, QStringLiteral("lladdr"),
                         lab::HostMac(host), QStringLiteral("dev"), QStringLiteral("eth0"), QStringLiteral("nud"),
                         state});
    QThread::msleep(100);
    return set;
}

TEST_F(LabDetails, EveryLabHostGivesItsFixedHardwareAddress)
{
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(lab::HostIp(n).toStdString());
        const QString expected = lab::HostMac(n).toUpper();
        ASSERT_EQ(expected.size(), 17);
        EXPECT_EQ(m_window->GetMacAddress(lab::HostIp(n)), expected);
    }
    // Host 4 by the request itself, without the neighbour table: the kernel has no
    // entry for host 4 yet (nothing was sent to it).
    const std::uint32_t host4 = platform::inet_addr(lab::HostIp(4));
    const auto route = platform::arp::RouteTo(host4);
    ASSERT_TRUE(route.has_value());
    const auto entry = platform::arp::ReadNeighbour(route->InterfaceIndex, host4);
    EXPECT_FALSE(entry && !entry->Address.empty());
    bool sent = false;
    const auto mac = platform::arp::Request(route->InterfaceIndex, host4, 0, 1000, &sent);
    EXPECT_TRUE(sent);
    ASSERT_TRUE(mac.has_value());
    EXPECT_EQ(mac->size(), 6u);
    EXPECT_EQ(mac->back(), 0x0e);

    // The PC's own address gives its own interface's address.
    EXPECT_EQ(m_window->GetMacAddress(lab::ScannerIp()), lab::Var("TARNWICK_LAB_SCANNER_MAC").toUpper());
}

TEST_F(LabDetails, TheKernelConfirmsAHostThatAnEchoMadeItResolve)
{
    const std::uint32_t host = platform::inet_addr(lab::HostIp(2));
    const std::optional<platform::arp::Route> route = platform::arp::RouteTo(host);
    ASSERT_TRUE(route.has_value());
    EXPECT_FALSE(route->Local);

    ASSERT_TRUE(SetNeighbour(2, QStringLiteral("none")));
    const auto began = std::chrono::steady_clock::now();
    Ticmp probe;
    probe.TimeOut = 1000;
    probe.Set_HostName(lab::HostIp(2));
    ASSERT_NE(probe.ping(), nullptr);

    // Confirmed after `began`; one second later, that confirmation is old.
    const auto mac = platform::arp::Neighbour(route->InterfaceIndex, host, began, 0);
    QThread::msleep(1000);
    EXPECT_FALSE(platform::arp::Neighbour(route->InterfaceIndex, host, std::chrono::steady_clock::now(), 0));
    ASSERT_TRUE(mac.has_value());
    QStringList bytes;
    for (std::uint8_t b : *mac)
        bytes << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    EXPECT_EQ(bytes.join(QLatin1Char(':')), lab::HostMac(2));
}

TEST_F(LabDetails, AddressesWithoutAHardwareAddressGiveTheUnknownCaptionInTime)
{
    // A network the scanner reaches only through a gateway (host 1), and
    // no route to anywhere else.
    const lab::WithoutDefaultRoute noRoute;
    ASSERT_TRUE(noRoute.Ok());
    QProcess ip;
    ip.start(QStringLiteral("ip"), {QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("10.99.0.0/16"),
                                    QStringLiteral("via"), lab::HostIp(1)});
    ASSERT_TRUE(ip.waitForFinished(10000) && ip.exitCode() == 0) << ip.readAllStandardError().toStdString();

    const struct {
        QString Address;
        int BoundMs;  // a silent neighbour is waited for; the rest fail at once
    } cases[] = {
        {lab::SilentIp(), platform::ArpReplyWaitMs + 1500},
        {QStringLiteral("10.99.0.7"), 500},    // behind the gateway
        {QStringLiteral("198.18.1.5"), 500},   // no route at all
        {QStringLiteral("127.0.0.1"), 500},
        {lab::Prefix() + QStringLiteral("255"), 500},
        {QStringLiteral("255.255.255.255"), 500},
        {QStringLiteral("0.0.0.0"), 500},
        {QStringLiteral("224.0.0.1"), 500},
        {QStringLiteral("alpha"), 500},  // a name is no address
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address.toStdString());
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(m_window->GetMacAddress(c.Address), Unknown());
        EXPECT_LT(clock.elapsed(), c.BoundMs);
    }
    EXPECT_EQ(Unknown(), QStringLiteral("Unbekannt"));
}

// Takes CAP_NET_RAW out of the process's effective capabilities for its
// lifetime, as for a user who may not send raw packets; it stays permitted,
// so it comes back afterwards.
class WithoutRawPackets {
public:
    WithoutRawPackets()
    {
        m_ok = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[CAP_TO_INDEX(CAP_NET_RAW)].effective &= ~CAP_TO_MASK(CAP_NET_RAW);
        m_ok = m_ok && ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutRawPackets()
    {
        if (m_ok)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    bool Ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

TEST_F(LabDetails, WithoutRawPacketsTheNeighbourTableAnswers)
{
    WithoutRawPackets restricted;
    ASSERT_TRUE(restricted.Ok());
    ASSERT_LT(::socket(AF_PACKET, SOCK_DGRAM, 0), 0) << "raw packets still allowed";

    // The dialog's own order: the echo first, which fills the table.
    Ticmp probe;
    probe.TimeOut = 1000;
    for (const QString& address : {lab::HostIp(3), lab::SilentIp()}) {
        probe.Set_HostName(address);
        probe.ping();
    }
    EXPECT_EQ(m_window->GetMacAddress(lab::HostIp(3)), lab::HostMac(3).toUpper());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(m_window->GetMacAddress(lab::SilentIp()), Unknown());
    EXPECT_LT(clock.elapsed(), platform::ArpReplyWaitMs + 1500);
}

// Opens the dialog with `open`, takes down its values and title, closes it.
struct Shown {
    bool Seen = false;
    QString Title;
    QStringList Values;
    QStringList Links;
    int Page = -1;
};

Shown OpenAndClose(const std::function<void()>& open)
{
    Shown shown;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<TDetailsFrm*>(w);
            if (!dialog || !dialog->isVisible() || shown.Seen)
                continue;
            shown.Seen = true;
            shown.Title = dialog->LMDLabel2->Caption();
            shown.Values = dialog->DetailsLabel->PlainLines();
            for (const auto& line : dialog->DetailsLabel->Lines())
                for (const auto& run : line)
                    if (!run.Link.isEmpty())
                        shown.Links << run.Link;
            shown.Page = dialog->Notebook1->PageIndex();
            dialog->Label2Click(dialog->Label2);
        }
    });
    watch.start();
    open();
    return shown;
}

TEST_F(LabDetails, TheWholeDialogForAnAnsweringHost)
{
    TListItem* row = m_window->CompListView->Items()->Add();
    row->SetCaption(lab::HostName(1));
    row->AddSubItem(lab::HostIp(1));
    m_window->CompListView->SetSelected(row);

    const Shown shown = OpenAndClose([&] { m_window->Details1->trigger(); });
    ASSERT_TRUE(shown.Seen);
    EXPECT_EQ(shown.Title, QStringLiteral("Informationen zu ") + lab::HostName(1));
    ASSERT_EQ(shown.Values.size(), 7);
    EXPECT_EQ(shown.Values[0], lab::HostIp(1));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ ms $")).match(shown.Values[2]).hasMatch())
        << shown.Values[2].toStdString();
    EXPECT_EQ(shown.Values[4], lab::HostMac(1).toUpper() + QLatin1Char(' '));
    EXPECT_EQ(shown.Values[6], QStringLiteral("Nein"));
    EXPECT_EQ(shown.Links, QStringList(QStringLiteral("http://standards.ieee.org/cgi-bin/ouisearch?") +
                                       lab::HostMac(1).toUpper().left(8).replace(QLatin1Char(':'), QLatin1Char('-'))));
    EXPECT_EQ(shown.Page, 0);
}

// Every frame the process sends on an interface, from the moment it is made.
class OutgoingFrames {
public:
    explicit OutgoingFrames(int interfaceIndex)
        : m_fd(::socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK, htons(ETH_P_ALL)))
    {
        sockaddr_ll local{};
        local.sll_family = AF_PACKET;
        local.sll_protocol = htons(ETH_P_ALL);
        local.sll_ifindex = interfaceIndex;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OutgoingFrames()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }

    // What went out since: ARP requests as "arp <target>", echo requests as
    // "echo <destination>", anything else IPv4 as "ip <destination>".
    QStringList Read()
    {
        QStringList seen;
        std::uint8_t frame[2048];
        for (;;) {
            sockaddr_ll from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got = ::recvfrom(m_fd, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 0)
                return seen;
            if (from.sll_pkttype != PACKET_OUTGOING || got < 14)
                continue;
            const int type = frame[12] << 8 | frame[13];
            const std::uint8_t* body = frame + 14;
            auto address = [](const std::uint8_t* a) {
                return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
            };
            if (type == ETH_P_ARP && got >= 14 + 28 && (body[6] << 8 | body[7]) == ARPOP_REQUEST)
                seen << QStringLiteral("arp ") + address(body + 24);
            else if (type == ETH_P_IP && got >= 14 + 20 + 1) {
                const int headerLength = (body[0] & 0x0F) * 4;
                const bool echo = body[9] == IPPROTO_ICMP && got > 14 + headerLength && body[headerLength] == 8;
                seen << (echo ? QStringLiteral("echo ") : QStringLiteral("ip ")) + address(body + 16);
            }
        }
    }

private:
    int m_fd;
};

TEST_F(LabDetails, AnOpeningSendsOneEchoAndOneArpRequestToTheRowsAddressOnly)
{
    const QString host = lab::HostIp(4);
    const auto route = platform::arp::RouteTo(platform::inet_addr(host));
    ASSERT_TRUE(route.has_value());
    // The kernel knows the host already, so that it asks nothing itself.
    Ticmp probe;
    probe.Set_HostName(host);
    ASSERT_NE(probe.ping(), nullptr);

    TListItem* row = m_window->CompListView->Items()->Add();
    row->SetCaption(QStringLiteral("delta"));
    row->AddSubItem(host);
    m_window->CompListView->SetSelected(row);

    OutgoingFrames wire(route->InterfaceIndex);
    ASSERT_TRUE(wire.Ok());
    const Shown shown = OpenAndClose([&] { m_window->Details1->trigger(); });
    ASSERT_TRUE(shown.Seen);
    QStringList sent = wire.Read();
    sent.sort();
    EXPECT_EQ(sent, QStringList({QStringLiteral("arp ") + host, QStringLiteral("echo ") + host}));
}

TEST_F(LabDetails, TheWholeDialogForASilentFriendlyHostInTime)
{
    TListItem* row = m_window->WhitelistListView->Items()->Add();
    row->SetCaption(QStringLiteral("Drucker"));
    row->AddSubItem(lab::SilentIp());
    m_window->WhitelistListView->SetSelected(row);

    QElapsedTimer clock;
    clock.start();
    const Shown shown = OpenAndClose([&] { m_window->DetailsFriendly->trigger(); });
    // The echo's 1000 ms, the ARP request's wait and the lookups of the lab.
    EXPECT_LT(clock.elapsed(), 1000 + platform::ArpReplyWaitMs + 2000);
    ASSERT_TRUE(shown.Seen);
    EXPECT_EQ(shown.Title, QStringLiteral("Informationen zu Drucker (offline)"));
    EXPECT_EQ(shown.Values, QStringList({lab::SilentIp(), QString(), QStringLiteral("Unbekannt"), QString(),
                                         QStringLiteral("Unbekannt "), QString(), QStringLiteral("Ja")}));
    EXPECT_EQ(shown.Links, QStringList(QStringLiteral("http://standards.ieee.org/cgi-bin/ouisearch?Unbekann")));
    EXPECT_EQ(shown.Page, 1);
}

// Brings a host back however the test ends.
struct HostBack {
    int Host;
    ~HostBack() { lab::HostUp(Host); }
};

// The dialog from the friendly list, with or without raw packets.
Shown OpenFriendly(TTarnwick& window, int host, bool raw)
{
    window.WhitelistListView->Items()->Clear();
    TListItem* row = window.WhitelistListView->Items()->Add();
    row->SetCaption(QStringLiteral("Nachbar"));
    row->AddSubItem(lab::HostIp(host));
    window.WhitelistListView->SetSelected(row);
    if (raw)
        return OpenAndClose([&] { window.DetailsFriendly->trigger(); });
    WithoutRawPackets restricted;
    EXPECT_TRUE(restricted.Ok());
    EXPECT_LT(::socket(AF_PACKET, SOCK_DGRAM, 0), 0) << "raw packets still allowed";
    return OpenAndClose([&] { window.DetailsFriendly->trigger(); });
}

// A hardware address is shown only when the computer confirmed it during the
// opening: one that left a moment ago shows none, whatever the kernel's table
// still holds for it, with raw packets (ARP request) and without (the table).
TEST_F(LabDetails, AComputerThatLeftShowsNoHardwareAddressOnEitherPathAndOneThatStaysShowsIt)
{
    const int host = 2;
    const QString mac = lab::HostMac(host).toUpper() + QLatin1Char(' ');
    const QString unknown = QStringLiteral("Unbekannt ");
    // What traffic of a moment ago leaves: confirmed lately, not re-checked
    // since, being re-checked. The dialog's echo turns a stale entry into a
    // delayed one.
    const QString states[] = {QStringLiteral("reachable"), QStringLiteral("stale"), QStringLiteral("probe")};

    HostBack back{host};
    for (const bool present : {true, false}) {
        if (!present) {
            ASSERT_TRUE(lab::HostDown(host));
        }
        for (const bool raw : {true, false}) {
            for (const QString& state : states) {
                SCOPED_TRACE((QStringLiteral("%1, %2, entry %3")
                                  .arg(present ? QStringLiteral("present") : QStringLiteral("left"))
                                  .arg(raw ? QStringLiteral("raw packets") : QStringLiteral("no raw packets"))
                                  .arg(state))
                                 .toStdString());
                ASSERT_TRUE(SetNeighbour(host, state));
                QElapsedTimer clock;
                clock.start();
                const Shown shown = OpenFriendly(*m_window, host, raw);
                EXPECT_LT(clock.elapsed(), 1000 + platform::ArpReplyWaitMs + 2000);
                ASSERT_TRUE(shown.Seen);
                ASSERT_EQ(shown.Values.size(), 7);
                EXPECT_EQ(shown.Title, QStringLiteral("Informationen zu Nachbar") +
                                           (present ? QStringLiteral(" (online)") : QStringLiteral(" (offline)")));
                EXPECT_EQ(shown.Values[4].toStdString(), (present ? mac : unknown).toStdString());
            }
        }
    }
}

// A computer that answers no echo: the kernel's own resolving and re-checking
// of its entry is waited for, and its confirmation counts on both paths.
TEST_F(LabDetails, AnEntryTheKernelIsStillCheckingIsWaitedForWithinTheBound)
{
    const int host = 4;
    const auto ignoreEchoes = [&](bool ignore) {
        return lab::Run({QStringLiteral("exec-host"), QString::number(host), QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("echo %1 >/proc/sys/net/ipv4/icmp_echo_ignore_all").arg(ignore ? 1 : 0)});
    };
    // The kernel re-checks a stale entry one second after it is used again,
    // not five: within the bound.
    const QString firstProbe = QStringLiteral("/proc/sys/net/ipv4/neigh/eth0/delay_first_probe_time");
    const auto setFirstProbe = [&](const QByteArray& seconds) {
        QFile file(firstProbe);  // written from its start, or the kernel ignores it
        return file.open(QIODevice::WriteOnly) && file.write(seconds) == seconds.size();
    };
    QFile current(firstProbe);
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    const QByteArray usual = current.readAll();
    struct Back {
        std::function<void()> Undo;
        ~Back() { Undo(); }
    } back{[&] {
        ignoreEchoes(false);
        setFirstProbe(usual);
    }};
    ASSERT_TRUE(ignoreEchoes(true));
    ASSERT_TRUE(setFirstProbe("1\n"));

    // None: the dialog's echo makes the kernel resolve the address. Stale: the
    // echo makes the kernel re-check it (delay, then probe).
    for (const bool raw : {true, false}) {
        for (const QString& state : {QStringLiteral("none"), QStringLiteral("stale")}) {
            SCOPED_TRACE((QStringLiteral("%1, entry %2")
                              .arg(raw ? QStringLiteral("raw packets") : QStringLiteral("no raw packets"))
                              .arg(state))
                             .toStdString());
            ASSERT_TRUE(SetNeighbour(host, state));
            QElapsedTimer clock;
            clock.start();
            const Shown shown = OpenFriendly(*m_window, host, raw);
            EXPECT_LT(clock.elapsed(), 1000 + platform::ArpReplyWaitMs + 2000);
            ASSERT_TRUE(shown.Seen);
            ASSERT_EQ(shown.Values.size(), 7);
            EXPECT_EQ(shown.Values[2], QStringLiteral("Unbekannt"));  // no echo answered
            EXPECT_EQ(shown.Values[4].toStdString(), (lab::HostMac(host).toUpper() + QLatin1Char(' ')).toStdString());
        }
    }
}

// The lab's names file with more lines, bound over /etc/hosts in a mount
// namespace that the calling thread enters (with the threads it starts from
// then on); the lab's own file stays as it is.
class OwnNamesFile {
public:
    explicit OwnNamesFile(const QByteArray& moreLines)
    {
        QFile lab(QStringLiteral("/etc/hosts"));
        if (!lab.open(QIODevice::ReadOnly) || !m_file.open())
            return;
        m_file.write(lab.readAll() + '\n' + moreLines);
        m_file.flush();
        const QByteArray path = m_file.fileName().toLocal8Bit();  // names the file: before the namespace
        m_ok = !path.isEmpty() && ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount(path.constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
    }
    ~OwnNamesFile()
    {
        if (m_ok)
            ::umount("/etc/hosts");
    }
    bool Ok() const { return m_ok; }

private:
    QTemporaryFile m_file;
    bool m_ok = false;
};

// A name that holds direction controls (here one that would turn the rest of
// every line around) reaches the list, the history, the file the history is
// kept in and the balloon without them: the program's own text reads as
// written, and the file holds no such character for other readers.
TEST_F(LabDetails, ANameWithDirectionControlsLeavesTheProgramsOwnTextAsItReads)
{
    const int host = 3;  // no name in the lab's file
    OwnNamesFile names(lab::HostIp(host).toUtf8() + ' ' + QStringLiteral("evil\u202Etxt.exe").toUtf8() + '\n');
    ASSERT_TRUE(names.Ok());
    const QString shown = QStringLiteral("eviltxt.exe");

    // Settings an earlier window of this run stored (in the run's own config
    // folder) would replace the range.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/Brackenfold Software/Tarnwick.conf"));
    const int number = lab::HostIp(host).section(QLatin1Char('.'), 3).toInt();
    m_window->IPStart->SetValue(number);
    m_window->IPEnd->SetValue(number);
    m_window->CSPingTimeout->SetValue(200);
    m_window->FormCreate();
    QElapsedTimer clock;
    clock.start();
    while ((m_window->CompListView->Items()->Count() == 0 || m_window->CoolTrayIcon1->BalloonCount() == 0) &&
           clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(m_window->CompListView->Items()->Count(), 1);
    EXPECT_EQ(m_window->CompListView->Items()->Item(0)->Caption().toStdString(), shown.toStdString());
    EXPECT_EQ(m_window->CoolTrayIcon1->LastBalloonText().toStdString(),
              QStringLiteral("Es wurde der neue Computer %1 in Ihrem Netzwerk gefunden").arg(shown).toStdString());
    const QString entry = QStringLiteral(": Der unbekannte Computer %1 wurde in Ihrem Netzwerk gefunden").arg(shown);
    const QStringList lines = m_window->RtfHistory->Lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(entry)) << lines[1].toStdString();

    m_window->show();
    ASSERT_TRUE(m_window->close());
    QFile file(m_folder.filePath(QStringLiteral("history.dat")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    EXPECT_FALSE(rtf.contains("\\u8238")) << rtf.toStdString();
    TJvRichEdit reread;
    reread.LoadFromFile(file.fileName());
    ASSERT_GE(reread.Lines().size(), 2);
    EXPECT_TRUE(reread.Lines()[1].endsWith(entry)) << reread.Lines()[1].toStdString();
}

TEST_F(LabDetails, AnAnsweringHostsResponseTimeRightAfterASilentOnesDetails)
{
    // The silent computer's echo leaves the kernel resolving an address
    // nobody holds; when it gives up it reports that echo's host unreachable
    // to the window's probe. The answering computer's details come after
    // that report and still show its own response time.
    const QString silent = lab::Prefix() + QStringLiteral("205");
    TListItem* friendly = m_window->WhitelistListView->Items()->Add();
    friendly->SetCaption(QStringLiteral("Drucker"));
    friendly->AddSubItem(silent);
    m_window->WhitelistListView->SetSelected(friendly);
    const Shown first = OpenAndClose([&] { m_window->DetailsFriendly->trigger(); });
    ASSERT_TRUE(first.Seen);
    ASSERT_EQ(first.Values.size(), 7);
    EXPECT_EQ(first.Values[2], QStringLiteral("Unbekannt"));
    ASSERT_TRUE(lab::WaitForNeighbourFailure(silent));

    TListItem* row = m_window->CompListView->Items()->Add();
    row->SetCaption(lab::HostName(2));
    row->AddSubItem(lab::HostIp(2));
    m_window->CompListView->SetSelected(row);
    const Shown second = OpenAndClose([&] { m_window->Details1->trigger(); });
    ASSERT_TRUE(second.Seen);
    ASSERT_EQ(second.Values.size(), 7);
    EXPECT_EQ(second.Values[0], lab::HostIp(2));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ ms $")).match(second.Values[2]).hasMatch())
        << second.Values[2].toStdString();
}

} // namespace
