// GigE camera address assignment: the protocol frames and address rules as
// units, the Hikrobot path against the simulated SDK, and the GVCP path end
// to end between two network namespaces of the test's own.

#include "camerafixture.h"

#include "gigeaddressing.h"
#include "gvcpchannel.h"
#include "gvcpresponder.h"
#include "recordingcommandrunner.h"

#include <QSet>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// Copies a frame into a vector so that one EXPECT_EQ compares length and content together. A frame
// with extra bytes at the end fails even when the listed bytes match.
template <size_t N>
Bytes ToBytes(const std::array<uint8_t, N>& a)
{
    return Bytes(a.begin(), a.end());
}

uint32_t Net(const char* dotted) { return inet_addr(dotted); }      // network order
uint32_t Host(const char* dotted) { return ntohl(inet_addr(dotted)); }

// inet_ntoa writes to a buffer that its next call overwrites. Returning std::string copies the
// text out first, so two results can appear in one failure message.
std::string Dotted(uint32_t networkOrder)
{
    in_addr a{};
    a.s_addr = networkOrder;
    return inet_ntoa(a);
}

// The two addresses differ in the last byte alone, so a comparison that stops before the sixth
// byte would take one camera for the other.
const uint8_t kMac[6] = {0x00, 0x11, 0x1c, 0xaa, 0xbb, 0xcc};
const uint8_t kOtherMac[6] = {0x00, 0x11, 0x1c, 0xaa, 0xbb, 0xcd};

// ---- Frames -----------------------------------------------------------------

TEST(GvcpFrameTest, DiscoveryCommandIsTheEightByteHeaderWithTheRequestId)
{
    EXPECT_EQ(ToBytes(BuildDiscoveryCommand(1)), (Bytes{0x42, 0x11, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01}));
    // A second id with two different non-zero bytes shows the byte order: 0xBEEF has to leave as
    // BE EF, high byte first. The length field stays zero because nothing follows the header.
    EXPECT_EQ(ToBytes(BuildDiscoveryCommand(0xBEEF)), (Bytes{0x42, 0x11, 0x00, 0x02, 0x00, 0x00, 0xBE, 0xEF}));
}

TEST(GvcpFrameTest, ForceIpCommandCarriesMacAddressMaskAndGatewayInSixtyFourBytes)
{
    // The length field counts what follows the eight header bytes: 0x0038 is 56, and 8 + 56 = 64.
    // The request id 0x0102 has two different bytes, so swapped bytes would show.
    Bytes expected = {0x42, 0x11, 0xF0, 0x08, 0x00, 0x38, 0x01, 0x02,  // header, length 56, id
                      0x00, 0x11, 0x1c, 0xaa, 0xbb, 0xcc,              // MAC
                      169,  254,  7,    9,                             // new address
                      255,  255,  0,    0,                             // mask
                      192,  168,  0,    1,                             // gateway
                      0x00, 0x01};
    // The bytes listed above come to 28. The remaining 36 have to be sent as zeros, since the
    // header already promises the full length.
    expected.resize(64, 0);

    EXPECT_EQ(ToBytes(BuildForceIpCommand(0x0102, kMac, Net("169.254.7.9"), Net("255.255.0.0"), Net("192.168.0.1"))),
              expected);
}

TEST(GvcpFrameTest, ForceIpAcknowledgeIsKnownByItsCodeAndRequestId)
{
    // Recognised means that the datagram answers this request, not that the camera agreed. A
    // refusal is therefore recognised too, and its status, here 0x8006 from the first two bytes,
    // carries the outcome.
    struct Case {
        const char* what;
        Bytes datagram;
        bool recognised;
        uint16_t status;
    };
    // Each rejected case breaks one condition: the id in bytes 6 and 7, the code in bytes 2 and 3,
    // or the length. The short one has seven bytes, so half of the id is missing.
    const Case cases[] = {
        {"success", {0x00, 0x00, 0xF0, 0x09, 0x00, 0x00, 0x01, 0x02}, true, 0},
        {"refused", {0x80, 0x06, 0xF0, 0x09, 0x00, 0x00, 0x01, 0x02}, true, 0x8006},
        {"another request", {0x00, 0x00, 0xF0, 0x09, 0x00, 0x00, 0x01, 0x03}, false, 0},
        {"a discovery acknowledge", {0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0x02}, false, 0},
        {"cut short", {0x00, 0x00, 0xF0, 0x09, 0x00, 0x00, 0x01}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value that no case expects, so a recognised datagram whose status was never
        // written fails. For rejected datagrams the status is not looked at.
        uint16_t status = 0xFFFF;
        EXPECT_EQ(IsForceIpAck(c.datagram.data(), static_cast<int>(c.datagram.size()), 0x0102, &status), c.recognised);
        if (c.recognised) {
            EXPECT_EQ(status, c.status);
        }
    }
}

TEST(ArpFrameTest, RequestIsTheSixtyByteBroadcastFrameAskingForTheCandidate)
{
    // The target's hardware address is zero because it is what the request asks for. The fields
    // end after 42 bytes, and zeros fill the frame up to 60, the Ethernet minimum without its
    // checksum.
    Bytes expected = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,              // to everyone
                      0x00, 0x11, 0x1c, 0xaa, 0xbb, 0xcc,              // from the interface
                      0x08, 0x06, 0x00, 0x01, 0x08, 0x00, 6,    4,     // ARP, Ethernet, IPv4
                      0x00, 0x01,                                      // request
                      0x00, 0x11, 0x1c, 0xaa, 0xbb, 0xcc, 192,  168, 1, 10,
                      0,    0,    0,    0,    0,    0,    192,  168, 1, 77};
    expected.resize(60, 0);

    EXPECT_EQ(ToBytes(BuildArpRequest(kMac, Net("192.168.1.10"), Net("192.168.1.77"))), expected);
}

TEST(ArpFrameTest, OnlyAReplyToThisInterfaceFromTheCandidateCounts)
{
    // Fills in just the operation at 20, the sender's address at 28 and the receiver's MAC at 32.
    // The rest stays zero, and the first case still has to count, so the decision must not depend
    // on those other fields.
    const auto reply = [](uint8_t operation, const uint8_t* targetMac, const char* sender) {
        Bytes f(60, 0);
        f[20] = 0x00;
        f[21] = operation;
        const uint32_t senderIp = Net(sender);
        std::memcpy(&f[28], &senderIp, 4);
        std::memcpy(&f[32], targetMac, 6);
        return f;
    };
    struct Case {
        const char* what;
        Bytes frame;
        // Kept apart from the vector's size. The target address occupies bytes 38 to 41, so a
        // complete reply needs 42 bytes. The last case passes 41 while the buffer still holds 60,
        // and has to be rejected by the length alone.
        int length;
        bool counts;
    };
    const Case cases[] = {
        {"the reply", reply(2, kMac, "192.168.1.77"), 60, true},
        {"a request", reply(1, kMac, "192.168.1.77"), 60, false},
        {"from another host", reply(2, kMac, "192.168.1.78"), 60, false},
        {"to another host", reply(2, kOtherMac, "192.168.1.77"), 60, false},
        {"cut before the target address", reply(2, kMac, "192.168.1.77"), 41, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsArpReplyFor(c.frame.data(), c.length, kMac, Net("192.168.1.77")), c.counts);
    }
}

// ---- Device table -----------------------------------------------------------

Bytes DiscoveryAck(const uint8_t* mac, const char* address, const char* info = "F622-CAMERA", int length = 256)
{
    // Status and unset fields stay zero. The length must reach past the address field, because the
    // MAC and address are copied without a check.
    Bytes ack(static_cast<size_t>(length), 0);
    ack[3] = 0x03;
    std::memcpy(&ack[kAckMacOffset], mac, 6);
    const uint32_t ip = Net(address);
    std::memcpy(&ack[kAckIpOffset], &ip, 4);
    // The text is copied without a terminator, and only if it fits. In a shortened datagram it is
    // left out instead of being written past the end.
    if (static_cast<size_t>(length) >= kAckInfoOffset + std::strlen(info))
        std::memcpy(&ack[kAckInfoOffset], info, std::strlen(info));
    return ack;
}

TEST(GvcpDeviceTableTest, AnAcknowledgeEntersOncePerMacAndAddressWhenItsMakerMatches)
{
    struct Case {
        const char* what;
        std::vector<Bytes> datagrams;
        int entries;
    };
    // MAC and address together identify an entry: a repeat adds nothing, but a change in either
    // one adds a second entry. The filter must match in full at the start of the text, so F62X and
    // XF622 both fail against F622. The last two cases are one byte apart and mark the smallest
    // length accepted.
    const Case cases[] = {
        {"the same camera twice", {DiscoveryAck(kMac, "10.0.0.5"), DiscoveryAck(kMac, "10.0.0.5")}, 1},
        {"the same MAC at another address", {DiscoveryAck(kMac, "10.0.0.5"), DiscoveryAck(kMac, "10.0.0.6")}, 2},
        {"two cameras at one address", {DiscoveryAck(kMac, "10.0.0.5"), DiscoveryAck(kOtherMac, "10.0.0.5")}, 2},
        {"only the first three characters of the filter", {DiscoveryAck(kMac, "10.0.0.5", "F62X")}, 0},
        {"the filter later in the text", {DiscoveryAck(kMac, "10.0.0.5", "XF622")}, 0},
        {"shorter than its fields", {DiscoveryAck(kMac, "10.0.0.5", "F622", kAckInfoOffset + kAckInfoBytes - 1)}, 0},
        {"all its fields, no more", {DiscoveryAck(kMac, "10.0.0.5", "F622", kAckInfoOffset + kAckInfoBytes)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GvcpDeviceTable table;
        table.Reset("F622");
        for (const Bytes& d : c.datagrams)
            table.AddOrRefreshDevice(d.data(), static_cast<int>(d.size()));
        // CopyDevices receives a bare pointer and no size, so the buffer has to have room for a
        // full table.
        std::vector<GvcpAck> out(kGvcpMaxDevices);
        EXPECT_EQ(table.CopyDevices(out.data()), c.entries);
    }
}

TEST(GvcpDeviceTableTest, OtherDatagramsAreIgnoredAndAFullTableTakesNoMore)
{
    GvcpDeviceTable table;
    table.Reset("F622");
    Bytes notAnAck = DiscoveryAck(kMac, "10.0.0.5");
    notAnAck[3] = 0x05;
    table.AddOrRefreshDevice(notAnAck.data(), 256);
    for (int i = 0; i < kGvcpMaxDevices + 1; ++i) {
        const std::string address = "10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
        const Bytes ack = DiscoveryAck(kMac, address.c_str());
        table.AddOrRefreshDevice(ack.data(), 256);
    }

    std::vector<GvcpAck> out(kGvcpMaxDevices);
    ASSERT_EQ(table.CopyDevices(out.data()), kGvcpMaxDevices);
    const Bytes first = DiscoveryAck(kMac, "10.0.0.1");
    // The first device is still in the first slot, so a full table turns the newcomer away and
    // does not push out the oldest entry.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), out[0].begin()));
    table.Clear();
    EXPECT_EQ(table.CopyDevices(out.data()), 0);
}

// ---- Address rules ----------------------------------------------------------

TEST(GigeSubnetTest, ACameraIsMovedWhenItsNetworkDiffersOrItHasTheInterfaceAddress)
{
    struct Case {
        const char* what;
        const char* device;
        const char* deviceMask;
        bool inSubnet;
    };
    const Case cases[] = {
        {"same network", "192.168.1.20", "255.255.255.0", true},
        {"the interface's own address", "192.168.1.10", "255.255.255.0", false},
        {"its own mask makes another network", "192.168.1.20", "255.255.0.0", false},
        {"another network", "192.168.2.20", "255.255.255.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsInSubnet(Net("192.168.1.10"), Net("255.255.255.0"), Net(c.device), Net(c.deviceMask)), c.inSubnet);
    }
}

TEST(GigeAddressTest, AFreeAddressIsDrawnInTheSubnetAndNeverZeroOrOneFoundInUse)
{
    struct Case {
        const char* what;
        const char* mask;
        // 1 means free, 0 in use, and -1 that the probe could not run. A candidate with -1 is
        // accepted, so assignment still works where packet sockets are not permitted.
        std::vector<int> answers;  // the probe's answers in turn
        bool found;
        int probes;
    };
    const Case cases[] = {
        {"free at once", "255.255.0.0", {1}, true, 1},
        {"no packet socket: taken unchecked", "255.255.255.0", {-1}, true, 1},
        {"free at the third try", "255.255.255.0", {0, 0, 1}, true, 3},
        {"every candidate in use", "255.255.255.0", {0, 0, 0, 0, 0}, false, 5},
        {"a /32 interface has no other address", "255.255.255.255", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t itf = Net("169.254.1.1");
        const uint32_t mask = Net(c.mask);
        size_t probes = 0;
        // Checks each candidate before answering, so an unusable one is caught even if it is later
        // discarded. Once the listed answers run out it says "in use", and the search cannot
        // succeed on an answer the case did not give.
        const uint32_t chosen = ChooseFreeAddress(itf, mask, [&](uint32_t candidate) {
            EXPECT_NE(candidate, 0u);
            EXPECT_NE(candidate, itf);
            return probes < c.answers.size() ? c.answers[probes++] : 0;
        });

        EXPECT_EQ(static_cast<int>(probes), c.probes);
        EXPECT_EQ(chosen != 0, c.found) << Dotted(chosen);
        // Without a result the address is zero, and the subnet checks below would have nothing
        // meaningful to test.
        if (!c.found)
            continue;
        EXPECT_EQ(chosen & mask, itf & mask) << Dotted(chosen);
        EXPECT_NE(chosen, itf);
        for (int byte = 0; byte < 4; ++byte) {
            const uint8_t hostBits = reinterpret_cast<const uint8_t*>(&mask)[byte] ^ 0xFF;
            const uint8_t b = reinterpret_cast<const uint8_t*>(&chosen)[byte];
            if (hostBits == 0xFF) {
                EXPECT_GE(b, 10) << Dotted(chosen);
                EXPECT_LE(b, 254) << Dotted(chosen);
            }
        }
    }
}

// ---- Hikrobot path ----------------------------------------------------------

// A ping that the listed addresses answer.
class PingRunner : public RecordingCommandRunner {
public:
    // The base class call comes first because it records the command, and the tests read the order
    // of the pings from that list. Exit code and output are then set to agree with each other, as
    // a real ping would report them: 0 with a reply line, 1 with a loss summary.
    int Capture(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output) override
    {
        RecordingCommandRunner::Capture(program, arguments, timeoutMs, output);
        const QString address = arguments.value(0);
        const bool answers = answering.contains(address) || answerAll;
        *output = answers ? "64 bytes from " + address.toLatin1() + ": icmp_seq=1 ttl=64 time=0.3 ms\n"
                          : QByteArray("1 packets transmitted, 0 received, 100% packet loss\n");
        return answers ? 0 : 1;
    }
    // Holds dotted text exactly as it is passed to ping, since it is compared with the first
    // argument.
    QSet<QString> answering;
    bool answerAll = false;
};

TEST(HikAddressSearchTest, TheSearchStartsAtTheCameraHostNumberGoesUpThenDownAndEnds)
{
    struct Case {
        const char* what;
        int start;
        Strings firstPings;
        std::string lastPing;
    };
    // From 200 the search tries 200 to 254, which is 55 addresses, then 199 down to 1, which is
    // 199 more. Host numbers 0 and 255 cannot be given to a camera, so they are pulled in to 1 and
    // 254 before the search starts.
    const Case cases[] = {
        {"from 200", 200, {"192.168.1.200", "192.168.1.201"}, "192.168.1.1"},
        {"from 254 straight down", 254, {"192.168.1.254", "192.168.1.253"}, "192.168.1.1"},
        {"from 1 up only", 1, {"192.168.1.1", "192.168.1.2"}, "192.168.1.254"},
        {"host number 0", 0, {"192.168.1.1", "192.168.1.2"}, "192.168.1.254"},
        {"host number 255", 255, {"192.168.1.254", "192.168.1.253"}, "192.168.1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The runner is not handed to the search. Constructing it is enough to put it in place, so
        // it has to exist before the call and live until the call returns.
        PingRunner ping;
        ping.answerAll = true;
        uint32_t result = 0;

        // With each address answering, the search has to run through the whole range and give up.
        EXPECT_FALSE(nSetDeviceIp(Host("192.168.1.0"), c.start, result));

        // An assertion that stops the test, because the lines below index into the list.
        ASSERT_EQ(ping.commands.size(), 254);
        EXPECT_EQ(ping.commands[0].toStdString(), "ping " + c.firstPings[0] + " -w 1");
        EXPECT_EQ(ping.commands[1].toStdString(), "ping " + c.firstPings[1] + " -w 1");
        EXPECT_EQ(ping.commands.last().toStdString(), "ping " + c.lastPing + " -w 1");
        // After a failed search the result still holds the last address tried, which is in use.
        // Callers have to go by the return value and not by a non-zero result.
        EXPECT_EQ(result, Host(c.lastPing.c_str()));
    }
}

TEST(HikAddressSearchTest, AnAddressIsFreeOnlyWhenAPingRanAndNothingAnswered)
{
    struct Case {
        const char* what;
        int exitCode;
        QByteArray output;
        bool free;
    };
    // Exit code 1 is ping's own way of saying that no reply came. Any other failure proves nothing
    // about the address, so it counts as taken. This is the opposite of the GVCP path, which
    // accepts a candidate it could not probe.
    const Case cases[] = {
        {"no answer", 1, "1 packets transmitted, 0 received", true},
        {"an answer", 0, "64 bytes from 10.0.0.9: icmp_seq=1 ttl=64", false},
        {"ping could not be started", CommandRunner::kNotStarted, "", false},
        {"ping crashed", CommandRunner::kCrashed, "", false},
        {"ping failed", 2, "ping: connect: Network is unreachable", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCommandRunner runner;
        runner.exitCode = c.exitCode;
        runner.outputs[QStringLiteral("ping")] = c.output;
        EXPECT_EQ(IsIpFree(Host("10.0.0.9")), c.free);
    }
}

// Replaces the machine's real interfaces with a fixed list, so the results do not depend on where
// the tests run. The code under test is given a pointer to the member, and TearDown withdraws it
// before the fixture is destroyed.
class HikAddressTest : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetHostInterfacesForTest(&hosts);
    }
    void TearDown() override
    {
        SetHostInterfacesForTest(nullptr);
        CameraTest::TearDown();
    }
    std::vector<HostInterface> hosts{{"eth0", Host("192.168.1.5"), Host("255.255.255.0")},
                                     {"eth1", Host("172.16.0.1"), Host("255.255.0.0")}};
};

// Describes a camera seen through eth0, with all addresses in host order. Tests change single
// fields afterwards to make the special cases.
CameraSimulation::MvsDevice GigeDevice(const char* address, const char* mask, const char* maker = "Hikrobot")
{
    CameraSimulation::MvsDevice d;
    d.manufacturer = maker;
    d.serial = "HIK00000000001";
    d.transportLayer = kMvsLayerGige;
    d.ip = Host(address);
    d.mask = Host(mask);
    d.hostIp = Host("192.168.1.5");
    return d;
}

TEST_F(HikAddressTest, ACameraOutsideItsSubnetGetsTheFirstFreeAddressNearItsHostNumberAndGateway254)
{
    PingRunner ping;
    // The camera's host number is 254, so the search begins at 192.168.1.254. That address
    // answers, there is nothing higher to try, and the search turns down to 253, which is free.
    ping.answering = {QStringLiteral("192.168.1.254")};
    CameraSimulation::AddMvsDevice(GigeDevice("10.0.0.254", "255.0.0.0"));

    EXPECT_EQ(FixHikGigeCameraIps(), 0);

    EXPECT_EQ(ping.commands, (QStringList{"ping 192.168.1.254 -w 1", "ping 192.168.1.253 -w 1"}));
    EXPECT_EQ(CameraSimulation::LastCall("MV_GIGE_ForceIpEx"), std::to_string(Host("192.168.1.253")) + " " +
                                                                   std::to_string(Host("255.255.255.0")) + " " +
                                                                   std::to_string(Host("192.168.1.254")));
    // The handle opened to force the address has to be released again, once.
    EXPECT_EQ(CameraSimulation::CallCount("MV_CC_DestroyHandle"), 1);
}

TEST_F(HikAddressTest, UnusableCamerasAreCountedAndOthersAreLeftAlone)
{
    struct Case {
        const char* what;
        CameraSimulation::MvsDevice device;
        int result;
        bool forced;
    };
    auto refused = GigeDevice("10.0.0.20", "255.0.0.0");
    refused.forceIpError = kMvsErrorAccess;
    auto busy = GigeDevice("192.168.1.20", "255.255.255.0");
    busy.accessible = false;
    auto usb = GigeDevice("10.0.0.20", "255.0.0.0");
    usb.transportLayer = kMvsLayerUsb;
    auto unknownHost = GigeDevice("192.168.2.20", "255.255.0.0");
    unknownHost.hostIp = Host("192.168.1.6");
    const Case cases[] = {
        {"in its subnet and free", GigeDevice("192.168.1.20", "255.255.255.0"), 0, false},
        {"in its subnet but taken", busy, 1, false},
        {"outside, force refused", refused, 1, true},
        {"another maker", GigeDevice("10.0.0.20", "255.0.0.0", "Basler"), 1, false},
        {"the host interface's mask, not its own", GigeDevice("192.168.2.20", "255.255.0.0"), 0, true},
        {"its own mask when the host interface is unknown", unknownHost, 0, false},
        {"not a GigE device", usb, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets the simulation by hand between cases. Devices and call counts would otherwise
        // carry over, and the expected 0 or 1 forced calls would not hold after the first move.
        TearDown();
        SetUp();
        // Nothing answers this ping, so a free address is always at hand and the outcome depends
        // on the camera alone.
        PingRunner ping;
        CameraSimulation::AddMvsDevice(c.device);

        EXPECT_EQ(FixHikGigeCameraIps(), c.result);
        EXPECT_EQ(CameraSimulation::CallCount("MV_GIGE_ForceIpEx"), c.forced ? 1 : 0);
    }
}

TEST_F(HikAddressTest, ACameraWithoutAFreeAddressIsSkipped)
{
    PingRunner ping;
    ping.answerAll = true;
    CameraSimulation::AddMvsDevice(GigeDevice("10.0.0.20", "255.0.0.0"));

    EXPECT_EQ(FixHikGigeCameraIps(), 1);
    // The search for an address comes before the camera is opened, so without a free address no
    // handle is created that would need releasing.
    EXPECT_EQ(CameraSimulation::CallCount("MV_CC_CreateHandle"), 0);
}

// ---- End to end between network namespaces ---------------------------------

const char* const kHostIf = "gvh0";
const char* const kCameraIf = "gvc0";
// The name has 14 characters and needs 15 bytes with its terminator. That is within the kernel's
// limit of 16, so the interface can be created, yet it is too long for the shorter field.
const char* const kLongHostIf = "gigeprobelong0";  // does not fit the 14-byte device field
const char* const kLongCameraIf = "gvl0";

bool WriteFile(const std::string& path, const char* text)
{
    std::ofstream out(path);
    out << text;
    // The text sits in the stream's buffer until it is flushed, and the kernel may refuse a
    // setting only then. Flushing before the state is read makes such a refusal visible; a file
    // that did not open also gives false.
    return static_cast<bool>(out.flush());
}

// The socket merely gives the ioctl something to work on, but it belongs to the namespace it was
// opened in. The function must therefore run in the namespace that holds the interface. On failure
// the caller's array is left as it was.
bool ReadMac(const char* name, uint8_t mac[6])
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    // The request was zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays
    // terminated.
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    const bool ok = fd >= 0 && ioctl(fd, SIOCGIFHWADDR, &request) == 0;
    if (ok)
        std::memcpy(mac, request.ifr_hwaddr.sa_data, 6);
    if (fd >= 0)
        close(fd);
    return ok;
}

// Two namespaces joined by a veth pair: the panel side with its interface
// and the camera side with the responder. Only link-local and test
// addresses inside them are used; both are deleted at the end.
class GigeNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "GigE end to end skipped: network namespaces need root";
        // The process id keeps the namespace names of parallel test runs apart.
        const std::string tag = std::to_string(getpid());
        hostNs = "mmgige-h" + tag;
        cameraNs = "mmgige-c" + tag;
        if (RunProgram({"ip", "netns", "add", hostNs}) != 0)
            GTEST_SKIP() << "GigE end to end skipped: network namespaces are not permitted here (ip netns add failed)";
        // Set as soon as the first namespace exists. TearDown also runs when a later step of SetUp
        // fails, and then removes what was already created. After a skip above it stays false and
        // nothing is deleted.
        made = true;
        ASSERT_EQ(RunProgram({"ip", "netns", "add", cameraNs}), 0);
        ASSERT_TRUE(Link(kHostIf, kCameraIf));
        ASSERT_TRUE(SetAddress(hostNs, kHostIf, "169.254.1.1/16"));
        // Tries the same kind of socket the probe needs, inside the panel's namespace. A refusal
        // does not fail the setup: the move tests still work with unchecked candidates, and the
        // ARP test skips itself.
        ASSERT_TRUE(RunInNamespace(hostNs, [this] {
            const int fd = socket(AF_PACKET, SOCK_PACKET, htons(ETH_P_ARP));
            rawSockets = fd >= 0;
            if (fd >= 0)
                close(fd);
        }));
        std::cout << "[ paths    ] GVCP over UDP between namespaces; ARP probe "
                  << (rawSockets ? "on a packet socket" : "without packet sockets (candidates taken unchecked)")
                  << std::endl;
    }

    void TearDown() override
    {
        // The responder works inside the camera's namespace, so it is stopped before that is
        // deleted. The call is also made when a skipped test never started it.
        responder.Stop();
        if (!made)
            return;
        // Deleting the namespaces takes the veth pairs with them, so no link has to be removed
        // separately.
        RunProgram({"ip", "netns", "del", hostNs});
        RunProgram({"ip", "netns", "del", cameraNs});
    }

    // A veth pair from the panel's namespace to the camera's, both ends up
    // and without reverse-path filtering: the camera answers from outside
    // the panel's networks, or from the panel's own address.
    bool Link(const char* hostIf, const char* cameraIf)
    {
        if (RunProgram({"ip", "-n", hostNs, "link", "add", hostIf, "type", "veth", "peer", "name", cameraIf, "netns",
                        cameraNs}) != 0 ||
            RunProgram({"ip", "-n", hostNs, "link", "set", hostIf, "up"}) != 0 ||
            RunProgram({"ip", "-n", cameraNs, "link", "set", cameraIf, "up"}) != 0)
            return false;
        bool written = true;
        for (const auto& [ns, itf] : {std::pair<std::string, std::string>{hostNs, hostIf}, {cameraNs, cameraIf}}) {
            // The files under /proc/sys/net show the settings of the caller's namespace, so they
            // have to be written from inside it. The name is captured as a copy of its own because
            // C++17 does not let a lambda capture a structured binding directly.
            RunInNamespace(ns, [&, itf = itf] {
                // The kernel applies the larger of the "all" and the per-interface value for
                // rp_filter, so clearing one of them would leave the filter on.
                for (const std::string& conf : {std::string("all"), itf}) {
                    const std::string dir = "/proc/sys/net/ipv4/conf/" + conf;
                    // The write stands before the &&, so it is still carried out after an earlier
                    // one has failed.
                    written = WriteFile(dir + "/rp_filter", "0") && written;
                    // A camera may sit on the panel's own address.
                    written = WriteFile(dir + "/accept_local", "1") && written;
                }
            });
        }
        return written;
    }

    // The flush removes the previous address first. Without it a camera would keep its old address
    // next to the new one, and giving the same address again, as consecutive cases do, would fail.
    bool SetAddress(const std::string& ns, const char* itf, const std::string& addressAndPrefix)
    {
        return RunProgram({"ip", "-n", ns, "addr", "flush", "dev", itf}) == 0 &&
               RunProgram({"ip", "-n", ns, "addr", "add", addressAndPrefix, "dev", itf}) == 0;
    }

    // Puts the camera at that address and starts it answering.
    bool PlaceCamera(const char* address, int prefix, const char* info = "F622-SIM-CAMERA")
    {
        // The old responder stops before its address is taken away. Starting it again also begins
        // new records, which lets a test expect exactly one discovery after each placement.
        responder.Stop();
        if (!SetAddress(cameraNs, kCameraIf, std::string(address) + "/" + std::to_string(prefix)))
            return false;
        GvcpResponder::Setup setup;
        setup.netns = cameraNs;
        setup.interfaceName = kCameraIf;
        setup.address = Host(address);
        setup.prefix = prefix;
        setup.info = info;
        return responder.Start(setup);
    }

    // One address assignment run as the panel would make it.
    int Assign()
    {
        // A value that no test expects, so an assignment that never ran cannot pass for a result
        // of 0 or 1.
        int result = -2;
        EXPECT_TRUE(RunInNamespace(hostNs, [&] { result = AutoAssignGigeCameraIps(); }));
        return result;
    }

    std::string hostNs, cameraNs;
    bool made = false;
    bool rawSockets = false;
    GvcpResponder responder;
};

TEST_F(GigeNamespaceTest, ACameraOutsideTheSubnetIsMovedInsideOnceAndThenLeftAlone)
{
    ASSERT_TRUE(PlaceCamera("192.168.5.20", 24));

    EXPECT_EQ(Assign(), 1);

    const std::vector<GvcpResponder::ForceIp> forced = responder.ForceIps();
    ASSERT_EQ(forced.size(), 1u);  // the camera answered discovery twice
    // The mask comes from the panel's interface, and no gateway is given, unlike on the Hikrobot
    // path.
    EXPECT_EQ(forced[0].mask, Host("255.255.0.0"));
    EXPECT_EQ(forced[0].gateway, 0u);
    EXPECT_EQ(forced[0].address & 0xFFFF0000u, Host("169.254.0.0"));
    EXPECT_NE(forced[0].address, Host("169.254.1.1"));
    EXPECT_EQ(responder.Address(), forced[0].address);
    EXPECT_EQ(responder.DiscoveryIds(), std::vector<uint16_t>{1});

    // On its new address it is in the subnet and stays where it is.
    EXPECT_EQ(Assign(), 0);
    EXPECT_EQ(responder.ForceIps().size(), 1u);
    // Request ids start again at 1 with each run, so the second run adds another 1 and not a 2.
    EXPECT_EQ(responder.DiscoveryIds(), (std::vector<uint16_t>{1, 1}));
}

TEST_F(GigeNamespaceTest, OnlyCamerasOfTheMakerOutsideTheirSubnetAreMovedAndNeverToZero)
{
    struct Case {
        const char* what;
        const char* interface;
        const char* camera;
        int prefix;
        const char* info;
        int result;
    };
    // The result is the number of cameras moved, and it doubles as the number of force commands
    // the responder must have seen. F62-SIM-CAMERA shares three characters with the accepted F622
    // text and still has to be left alone.
    const Case cases[] = {
        {"another maker's information", "169.254.1.1/16", "192.168.5.20", 24, "F62-SIM-CAMERA", 0},
        {"already in the subnet", "169.254.1.1/16", "169.254.9.9", 16, "F622-SIM-CAMERA", 0},
        {"on the interface's own address", "169.254.1.1/16", "169.254.1.1", 16, "F622-SIM-CAMERA", 1},
        {"a /32 interface has no address to give", "169.254.1.1/32", "192.168.5.20", 24, "F622-SIM-CAMERA", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case because the last one narrows the interface to /32.
        ASSERT_TRUE(SetAddress(hostNs, kHostIf, c.interface));
        ASSERT_TRUE(PlaceCamera(c.camera, c.prefix, c.info));

        EXPECT_EQ(Assign(), c.result);

        const std::vector<GvcpResponder::ForceIp> forced = responder.ForceIps();
        EXPECT_EQ(forced.size(), static_cast<size_t>(c.result));
        for (const GvcpResponder::ForceIp& f : forced) {
            EXPECT_NE(f.address, 0u);
            EXPECT_NE(f.address, Host("169.254.1.1"));
        }
        // The camera was asked once in each case, so a result of 0 means it was judged and left
        // alone, not that discovery never reached it.
        EXPECT_EQ(responder.DiscoveryIds().size(), 1u);
    }
}

TEST_F(GigeNamespaceTest, ArpProbeTellsAnAnsweredAddressFromAFreeOneOnShortAndLongInterfaceNames)
{
    if (!rawSockets)
        GTEST_SKIP() << "ARP probe skipped: packet sockets are not permitted here";
    // No responder is started here: the camera side's kernel answers ARP requests for its own
    // addresses.
    ASSERT_TRUE(SetAddress(cameraNs, kCameraIf, "169.254.2.2/16"));
    ASSERT_TRUE(Link(kLongHostIf, kLongCameraIf));
    ASSERT_TRUE(SetAddress(hostNs, kLongHostIf, "169.254.3.1/16"));
    ASSERT_TRUE(SetAddress(cameraNs, kLongCameraIf, "169.254.3.3/16"));

    struct Case {
        const char* interface;
        const char* self;
        const char* taken;
    };
    const Case cases[] = {{kHostIf, "169.254.1.1", "169.254.2.2"}, {kLongHostIf, "169.254.3.1", "169.254.3.3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interface);
        // -2 is none of the probe's answers. An ASSERT inside the lambda leaves only the lambda,
        // and these values then make the checks below fail as well.
        int taken = -2, free = -2;
        ASSERT_TRUE(RunInNamespace(hostNs, [&] {
            uint8_t mac[6] = {};
            ASSERT_TRUE(ReadMac(c.interface, mac));
            taken = ArpProbe(Net(c.taken), Net(c.self), mac, c.interface);
            free = ArpProbe(Net("169.254.77.77"), Net(c.self), mac, c.interface);
        }));
        EXPECT_EQ(taken, 0);
        EXPECT_EQ(free, 1);
    }
}

}  // namespace
