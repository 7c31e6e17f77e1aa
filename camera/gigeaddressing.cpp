/*
 * Moves GigE cameras to an address their network card can reach, in two separate passes. The
 * MindVision pass uses GigeScanner: it opens a GVCP channel per IPv4 interface, collects the
 * discovery answers, and for a camera outside its interface's subnet draws random addresses,
 * probes them by ARP and forces the first one accepted. The Hikrobot pass lists devices through
 * the SDK, searches by ping and sets the address through an SDK handle. The first pass keeps
 * addresses in network order and the second in host order, so values must not be passed between
 * them unconverted.
 */
#include "gigeaddressing.h"

#include "commandrunner.h"

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// GvcpDeviceTable compares this text with the start of the info field of each discovery answer and
// drops the devices that differ.
constexpr const char* kMindFilter = "F622";
constexpr int kMaxHostInterfaces = 64;
// Room for a full device table from every channel, so CollectDevices can append one table after
// another without a bounds check.
constexpr int kMaxFoundDevices = GigeScanner::kMaxInterfaces * kGvcpMaxDevices;
constexpr int kDiscoveryWindowMs = 200;
constexpr int kAddressAttempts = 5;
constexpr int kDrawsPerAttempt = 100;
// The smallest Ethernet frame without its checksum. ARP fills 14 + 28 = 42 bytes of it and the
// rest stays zero.
constexpr int kArpFrameBytes = 60;
constexpr int kArpReplyMinBytes = 42;  // up to the target protocol address
constexpr int kPingTimeoutMs = 3000;

const std::vector<HostInterface>* gTestInterfaces = nullptr;

void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

// Copies the bytes as they lie, so the result stays in network order and the source needs no
// alignment.
uint32_t ReadAddress(const uint8_t* at)
{
    uint32_t address = 0;
    std::memcpy(&address, at, 4);
    return address;
}

QString Dotted(uint32_t hostOrder)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(hostOrder >> 24)
        .arg((hostOrder >> 16) & 0xFF)
        .arg((hostOrder >> 8) & 0xFF)
        .arg(hostOrder & 0xFF);
}

// The interface's hardware address, zero when it cannot be read.
void ReadMac(const char* name, uint8_t mac[6])
{
    // Cleared first, because the failure paths below simply return and the caller gets no other
    // sign.
    std::memset(mac, 0, 6);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFHWADDR, &request) == 0)
        std::memcpy(mac, request.ifr_hwaddr.sa_data, 6);
    close(fd);
}

// A packet socket for ARP on the interface. Names that fit its 14-byte
// device field take the old kind that is addressed by name; longer ones
// would be cut to another interface's name, so they are bound by index.
struct ArpSocket {
    int fd = -1;
    bool byName = true;
    int ifindex = 0;
};

// Opens the socket and notes in the result which addressing SendArp has to use. A failure at any
// step closes the descriptor and leaves fd at -1, the one value callers test.
ArpSocket OpenArpSocket(const char* interfaceName)
{
    ArpSocket s;
    sockaddr_pkt probe{};
    // Strictly less, to leave room for the terminator: a name of 13 characters goes by name, one
    // of 14 or 15 by index.
    s.byName = std::strlen(interfaceName) < sizeof probe.spkt_device;
    s.fd = socket(AF_PACKET, (s.byName ? SOCK_PACKET : SOCK_RAW) | SOCK_CLOEXEC, htons(ETH_P_ARP));
    if (s.fd < 0)
        return s;
    const int on = 1;
    bool ok = setsockopt(s.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
    if (ok && !s.byName) {
        s.ifindex = static_cast<int>(if_nametoindex(interfaceName));
        sockaddr_ll local{};
        local.sll_family = AF_PACKET;
        local.sll_protocol = htons(ETH_P_ARP);
        local.sll_ifindex = s.ifindex;
        // An unknown name gives index 0, which would bind to every interface, so it counts as a
        // failure before bind is tried.
        ok = s.ifindex > 0 && bind(s.fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    if (!ok) {
        close(s.fd);
        s.fd = -1;
    }
    return s;
}

bool SendArp(const ArpSocket& s, const char* interfaceName, const std::array<uint8_t, 60>& frame)
{
    ssize_t sent = -1;
    if (s.byName) {
        sockaddr_pkt to{};
        to.spkt_family = AF_PACKET;
        std::strncpy(reinterpret_cast<char*>(to.spkt_device), interfaceName, sizeof to.spkt_device - 1);
        to.spkt_protocol = htons(ETH_P_ARP);
        sent = sendto(s.fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } else {
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_protocol = htons(ETH_P_ARP);
        to.sll_ifindex = s.ifindex;
        to.sll_halen = 6;
        // The hardware broadcast address, since the owner of the candidate address, if there is
        // one, is not known yet.
        std::memset(to.sll_addr, 0xFF, 6);
        sent = sendto(s.fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    return sent == static_cast<ssize_t>(frame.size());
}

}  // namespace

// Bytes 0 to 13 are the Ethernet header and 14 to 41 the ARP body. The target hardware address at
// 32 stays zero because it is what the request asks for. Both IP addresses are copied as they are,
// so they must already be in network order.
std::array<uint8_t, 60> BuildArpRequest(const uint8_t mac[6], uint32_t senderIp, uint32_t targetIp)
{
    std::array<uint8_t, kArpFrameBytes> f{};
    std::memset(&f[0], 0xFF, 6);
    std::memcpy(&f[6], mac, 6);
    PutU16(&f[12], ETH_P_ARP);
    PutU16(&f[14], 1);       // Ethernet
    PutU16(&f[16], 0x0800);  // IPv4
    f[18] = 6;
    f[19] = 4;
    PutU16(&f[20], 1);  // request
    std::memcpy(&f[22], mac, 6);
    std::memcpy(&f[28], &senderIp, 4);
    std::memcpy(&f[38], &targetIp, 4);
    return f;
}

bool IsArpReplyFor(const uint8_t* frame, int length, const uint8_t mac[6], uint32_t candidate)
{
    // The length test comes first and guards the reads behind it. A match needs opcode 2 (reply),
    // our own hardware address as the target at 32 and the candidate as the sender at 28, so other
    // hosts' ARP traffic is not mistaken for an answer.
    return length >= kArpReplyMinBytes && frame[20] == 0x00 && frame[21] == 0x02 &&
           std::memcmp(frame + 32, mac, 6) == 0 && ReadAddress(frame + 28) == candidate;
}

int ArpProbe(uint32_t candidate, uint32_t interfaceIp, const uint8_t interfaceMac[6], const char* interfaceName)
{
    const ArpSocket s = OpenArpSocket(interfaceName);
    if (s.fd < 0)
        return -1;
    // The result starts as the answer for silence and can only be lowered to 0 afterwards. After a
    // failed send the loop still waits, but nothing in it turns 0 back into 1.
    int result = SendArp(s, interfaceName, BuildArpRequest(interfaceMac, interfaceIp, candidate)) ? 1 : 0;

    // A full second on the monotonic clock: a budget in whole seconds of the
    // wall clock could end at once and miss the answer.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        // Recomputed on each pass, so interrupted waits and unrelated frames use up the same
        // second instead of starting a new one.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{s.fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            result = 0;
            break;
        }
        if (ready == 0)
            break;
        uint8_t reply[kArpFrameBytes] = {};
        const ssize_t n = recv(s.fd, reply, sizeof reply, 0);
        if (n < 0) {
            result = 0;
            break;
        }
        // A frame that is not the wanted reply falls through, and the loop goes on listening for
        // the time left.
        if (IsArpReplyFor(reply, static_cast<int>(n), interfaceMac, candidate)) {
            result = 0;
            break;
        }
    }
    close(s.fd);
    return result;
}

bool IsInSubnet(uint32_t interfaceIp, uint32_t interfaceMask, uint32_t deviceIp, uint32_t deviceMask)
{
    return (interfaceIp & interfaceMask) == (deviceIp & deviceMask) && interfaceIp != deviceIp;
}

uint32_t ChooseFreeAddress(uint32_t interfaceIp, uint32_t mask, const std::function<int(uint32_t)>& probe)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The generator is shared by the whole process, so this seed also sets the sequence from which
    // GvcpChannel::Bind draws its ports.
    std::srand(static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    for (int attempt = 0; attempt < kAddressAttempts; ++attempt) {
        uint32_t candidate = 0;
        for (int draw = 0; draw < kDrawsPerAttempt; ++draw) {
            uint8_t bytes[4];
            for (uint8_t& b : bytes)
                b = static_cast<uint8_t>(std::rand() % 245 + 10);
            const uint32_t drawn = (interfaceIp & mask) | (ReadAddress(bytes) & ~mask);
            if (drawn != interfaceIp) {
                candidate = drawn;
                break;
            }
        }
        // Nothing but the interface's own address to draw (a /32 mask).
        if (candidate == 0)
            continue;
        // Only 0 rejects a candidate. A probe that had no packet socket answers -1, and the
        // candidate is then taken without a check.
        if (probe(candidate) != 0)
            return candidate;
    }
    // Forcing 0.0.0.0, or an address another host answers for, would cut
    // the camera or that host off the network.
    return 0;
}

// Both vectors get their full size here because CollectDevices writes into them by position and
// never grows them.
GigeScanner::GigeScanner() : foundDevices(kMaxFoundDevices), deviceInterface(kMaxFoundDevices, 0) {}

GigeScanner::~GigeScanner()
{
    CloseChannels();
    commandChannel.reset();
}

void GigeScanner::CloseChannels()
{
    for (auto& channel : channels)
        channel.reset();
}

int GigeScanner::OpenInterfaces()
{
    CloseChannels();
    interfaceCount = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return -1;
    for (const ifaddrs* a = list; a && interfaceCount < kMaxInterfaces; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        const uint32_t mask = a->ifa_netmask ? reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr : 0;
        const uint8_t first = static_cast<uint8_t>(ntohl(address) >> 24);
        if (first == 0 || first == 255 || address == htonl(0x7F000001) || address == htonl(0xE0000001))
            continue;
        Interface& itf = interfaces[interfaceCount++];
        std::memset(itf.name, 0, sizeof itf.name);
        std::strncpy(itf.name, a->ifa_name, sizeof itf.name - 1);
        ReadMac(itf.name, itf.mac);
        itf.address = address;
        itf.mask = mask;
    }
    freeifaddrs(list);
    if (interfaceCount == 0)
        return -1;
    for (int i = 0; i < interfaceCount; ++i) {
        channels[i] = std::make_unique<GvcpChannel>();
        // The result is not needed: a channel that could not open has no send socket, finds
        // nothing, and its interface merely adds no devices.
        channels[i]->Open(kMindFilter, interfaces[i].address);
    }
    return interfaceCount;
}

int GigeScanner::CollectDevices()
{
    // All requests go out before the wait, so one window serves every interface while the receive
    // threads fill their tables.
    for (int i = 0; i < interfaceCount; ++i)
        channels[i]->SendDiscovery();
    std::this_thread::sleep_for(std::chrono::milliseconds(kDiscoveryWindowMs));
    foundCount = 0;
    for (int i = 0; i < interfaceCount; ++i) {
        // Each table drops duplicates only within itself. A camera that answers on two interfaces
        // is therefore listed twice, each time with the interface that heard it.
        const int n = channels[i]->CopyDevices(&foundDevices[static_cast<size_t>(foundCount)]);
        for (int j = 0; j < n; ++j)
            deviceInterface[static_cast<size_t>(foundCount + j)] = i;
        foundCount += n;
    }
    return foundCount;
}

// The index must be below foundCount. The addresses in the acknowledge are in network order like
// those of the interface, so they compare directly.
bool GigeScanner::IsInInterfaceSubnet(int device) const
{
    const Interface& itf = interfaces[deviceInterface[static_cast<size_t>(device)]];
    const uint8_t* ack = foundDevices[static_cast<size_t>(device)].data();
    return IsInSubnet(itf.address, itf.mask, ReadAddress(ack + kAckIpOffset), ReadAddress(ack + kAckMaskOffset));
}

// Picks the address first and opens the command channel only when there is one. The channel is
// bound to the interface that heard the camera, and the camera receives that interface's mask, so
// both end up in one subnet.
bool GigeScanner::AssignFreeAddress(int device)
{
    const Interface& itf = interfaces[deviceInterface[static_cast<size_t>(device)]];
    const uint32_t candidate = ChooseFreeAddress(
        itf.address, itf.mask, [&itf](uint32_t c) { return ArpProbe(c, itf.address, itf.mac, itf.name); });
    if (candidate == 0)
        return false;
    // A new channel without a receive thread, because ForceIp reads the acknowledge itself and a
    // thread on the same socket would take it away. If it cannot open, ForceIp returns false.
    commandChannel = std::make_unique<GvcpChannel>();
    commandChannel->OpenForCommands(itf.address);
    const uint8_t* mac = foundDevices[static_cast<size_t>(device)].data() + kAckMacOffset;
    return commandChannel->ForceIp(mac, candidate, itf.mask, 0);
}

int AutoAssignGigeCameraIps()
{
    GigeScanner scanner;
    if (scanner.OpenInterfaces() < 0)
        return -1;
    if (scanner.CollectDevices() == 0)
        return 0;
    int assigned = 0;
    // The subnet test runs first, so a camera that can already be reached is neither probed for
    // nor changed.
    for (int device = 0; device < scanner.foundCount; ++device)
        if (!scanner.IsInInterfaceSubnet(device) && scanner.AssignFreeAddress(device))
            ++assigned;
    return assigned;
}

bool IsHikrobotMaker(const MvsDeviceInfo& device)
{
    // The length is bounded by the array, as a name that fills it completely has no terminator.
    const QByteArray name(device.manufacturerName, static_cast<int>(qstrnlen(device.manufacturerName,
                                                                            sizeof device.manufacturerName)));
    return name.contains("Hik") || name.contains("GEV");
}

void SetHostInterfacesForTest(const std::vector<HostInterface>* interfaces)
{
    gTestInterfaces = interfaces;
}

int GetHostInterfaces(std::vector<HostInterface>* list)
{
    list->clear();
    if (gTestInterfaces) {
        list->assign(gTestInterfaces->begin(),
                     gTestInterfaces->begin() + std::min<size_t>(gTestInterfaces->size(), kMaxHostInterfaces));
        return static_cast<int>(list->size());
    }
    ifaddrs* addresses = nullptr;
    if (getifaddrs(&addresses) != 0)
        return -1;
    for (const ifaddrs* a = addresses; a && list->size() < kMaxHostInterfaces; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        HostInterface itf;
        itf.name = a->ifa_name;
        // Converted to host order here, unlike in GigeScanner::OpenInterfaces, because the ping
        // search does arithmetic on the last octet.
        itf.address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        itf.mask = a->ifa_netmask ? ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr) : 0;
        list->push_back(itf);
    }
    freeifaddrs(addresses);
    return static_cast<int>(list->size());
}

bool IsIpFree(uint32_t address)
{
    QByteArray output;
    // Ping ends by itself after one second; the longer limit only bounds a process that hangs.
    const int status = CommandRunner::Instance().Capture(
        QStringLiteral("ping"), {Dotted(address), QStringLiteral("-w"), QStringLiteral("1")}, kPingTimeoutMs, &output);
    // Only a ping that ran to its end (0 answered, 1 no answer) tells; one
    // that could not run must not make an address look free.
    if (status != 0 && status != 1)
        return false;
    // A reply line of ping carries the text "ttl", so its absence means that no host answered.
    return !output.contains("ttl");
}

// The base must end in octet 0. From start 100 the order is 100 to 254, then 99 down to 1. Every
// try runs a ping, so a crowded subnet takes long. After false, the result holds an address that
// was not found free and must not be used.
bool nSetDeviceIp(uint32_t base, int startOctet, uint32_t& result)
{
    // Host numbers 0 and 255 are the network and its broadcast.
    const int start = std::max(1, std::min(254, startOctet));
    const auto tryOctet = [&](int octet) {
        result = base + static_cast<uint32_t>(octet);
        const bool free = IsIpFree(result);
        qDebug("nSetDeviceIp: %s, bFreeIp: %d\n", qPrintable(Dotted(result)), free ? 1 : 0);
        return free;
    };
    if (tryOctet(start))
        return true;
    for (int octet = start + 1; octet <= 254; ++octet)
        if (tryOctet(octet))
            return true;
    for (int octet = start - 1; octet >= 1; --octet)
        if (tryOctet(octet))
            return true;
    return false;
}

// Works on a handle that is created but never opened here. True needs all three SDK calls to
// succeed: create, force and destroy.
bool ForceHikCameraIp(const MvsDeviceInfo& device, uint32_t address, uint32_t mask, uint32_t gateway)
{
    void* handle = nullptr;
    int status = MV_CC_CreateHandle(&handle, &device);
    if (status != kMvsOk) {
        qDebug("1 MV_CC_CreateHandle fail! nRet [%x]\n", static_cast<unsigned>(status));
        return false;
    }
    status = MV_GIGE_ForceIpEx(handle, address, mask, gateway);
    if (status != kMvsOk) {
        qDebug("1 MV_GIGE_ForceIpEx fail! nRet [%x]\n", static_cast<unsigned>(status));
        // The handle belongs to this function, so it has to be released before the early return.
        MV_CC_DestroyHandle(handle);
        return false;
    }
    status = MV_CC_DestroyHandle(handle);
    if (status != kMvsOk) {
        qDebug("1 MV_CC_DestroyHandle fail! nRet [%x]\n", static_cast<unsigned>(status));
        MV_CC_DestroyHandle(handle);
        return false;
    }
    return true;
}

int FixHikGigeCameraIps()
{
    std::vector<HostInterface> hosts;
    if (GetHostInterfaces(&hosts) < 0)
        return -1;
    MvsDeviceList list{};
    // A failed enumeration is handled as an empty list, which makes the result 0.
    if (MV_CC_EnumDevices(kMvsLayerGige, &list) != kMvsOk)
        list.deviceCount = 0;
    int counted = 0;
    for (unsigned i = 0; i < list.deviceCount; ++i) {
        const MvsDeviceInfo& device = *list.devices[i];
        // Skipped devices still count in deviceCount and so raise the result: of three listed, one
        // from another maker, one usable and one moved give 3 - 2 = 1.
        if (!IsHikrobotMaker(device))
            continue;
        const uint32_t host = device.hostIp;
        const uint32_t current = device.currentIp;
        uint32_t mask = device.currentSubnetMask;
        // The mask of the matching host interface replaces the camera's own, which may belong to
        // another network. Without a match the camera's mask stays.
        for (const HostInterface& itf : hosts)
            if (itf.address == host)
                mask = itf.mask;
        if ((mask & current) == (mask & host)) {
            // A camera inside the subnet is never moved; it counts only if it can be opened
            // exclusively.
            if (MV_CC_IsDeviceAccessible(&device, kMvsAccessExclusive))
                ++counted;
            continue;
        }
        const uint32_t network = host & 0xFFFFFF00u;
        uint32_t address = 0;
        if (nSetDeviceIp(network, static_cast<int>(current & 0xFF), address) &&
            ForceHikCameraIp(device, address, mask, network | 254u))
            ++counted;
    }
    return static_cast<int>(list.deviceCount) - counted;
}
