/*
 * Talks GVCP over UDP to find cameras and to give them an address. A channel owns two sockets on
 * one port: commands leave through the one bound to the interface, and answers arrive on the one
 * bound to the broadcast address. After Open, a thread files discovery answers in the locked
 * device table, so the order is Open, SendDiscovery, a wait, then CopyDevices. After
 * OpenForCommands there is no thread, and ForceIp reads its acknowledge directly.
 */
#include "gvcpchannel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kKey = 0x42;
constexpr uint8_t kFlagsAckRequired = 0x11;  // acknowledge required, by broadcast allowed
constexpr uint16_t kDiscoveryCmd = 0x0002;
constexpr uint16_t kDiscoveryAck = 0x0003;
constexpr uint16_t kForceIpCmd = 0xF008;
constexpr uint16_t kForceIpAck = 0xF009;
constexpr int kForceIpBytes = 64;
constexpr int kForceIpAckBufferBytes = 576;
constexpr int kBindTries = 1000;
constexpr int kReceiveWaitMs = 200;
constexpr int kForceIpSends = 4;
constexpr int kForceIpPolls = 200;
constexpr int kForceIpPollPauseMs = 5;

// Request ids of FORCE-IP commands, process-wide; only the thread that
// runs the address assignment uses it.
uint16_t gForceIpRequestId = 0;

void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// Writes the 8-byte header in big-endian order. The length counts only the bytes after it: 0 for a
// discovery, 64 - 8 = 56 for a FORCE-IP command.
void PutHeader(uint8_t* at, uint16_t command, uint16_t length, uint16_t requestId)
{
    at[0] = kKey;
    at[1] = kFlagsAckRequired;
    PutU16(at + 2, command);
    PutU16(at + 4, length);
    PutU16(at + 6, requestId);
}

sockaddr_in Address(uint32_t address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = address;
    return a;
}

int BroadcastSocket()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A descriptor of -1 fails here too, so Bind handles a socket that could not be created as one
// more failed try.
bool BindTo(int fd, uint32_t address, uint16_t port)
{
    const sockaddr_in a = Address(address, port);
    return fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

}  // namespace

std::array<uint8_t, 8> BuildDiscoveryCommand(uint16_t requestId)
{
    std::array<uint8_t, 8> command{};
    PutHeader(command.data(), kDiscoveryCmd, 0, requestId);
    return command;
}

std::array<uint8_t, 64> BuildForceIpCommand(uint16_t requestId, const uint8_t mac[6], uint32_t address, uint32_t mask,
                                            uint32_t gateway)
{
    std::array<uint8_t, 64> command{};
    PutHeader(command.data(), kForceIpCmd, kForceIpBytes - 8, requestId);
    std::memcpy(&command[8], mac, 6);
    std::memcpy(&command[14], &address, 4);
    std::memcpy(&command[18], &mask, 4);
    std::memcpy(&command[22], &gateway, 4);
    command[27] = 1;
    return command;
}

// An acknowledge carries its status at byte 0, the command code at 2 and the request id at 6. The
// status is written only when the function returns true, and the request may still have been
// refused.
bool IsForceIpAck(const uint8_t* datagram, int length, uint16_t requestId, uint16_t* status)
{
    if (length < 8 || GetU16(datagram + 2) != kForceIpAck || GetU16(datagram + 6) != requestId)
        return false;
    *status = GetU16(datagram);
    return true;
}

GvcpChannel::~GvcpChannel()
{
    Close();
}

bool GvcpChannel::Bind(uint32_t interfaceAddress)
{
    CloseSockets();
    interfaceIp = ntohl(interfaceAddress);
    for (int failures = 0; failures < kBindTries;) {
        // Sockets are made only when none are held. After a failed receive bind the same pair is
        // tried with another port, because neither is bound yet.
        if (sendSocket < 0) {
            sendSocket = BroadcastSocket();
            receiveSocket = BroadcastSocket();
        }
        int port = 0;
        // Draws again until the port lies in 10001..65535.
        do
            port = std::rand() & 0xFFFF;
        while (port <= 10000);
        // Both sockets need the same port, since a camera answers to the port the command came
        // from.
        if (!BindTo(receiveSocket, htonl(INADDR_BROADCAST), static_cast<uint16_t>(port))) {
            ++failures;
            continue;
        }
        if (!BindTo(sendSocket, interfaceAddress, static_cast<uint16_t>(port))) {
            // The receive socket now holds a port: start over with new sockets.
            ++failures;
            CloseSockets();
            continue;
        }
        localPort = static_cast<uint16_t>(port);
        return true;
    }
    CloseSockets();
    return false;
}

void GvcpChannel::CloseSockets()
{
    for (int* fd : {&sendSocket, &receiveSocket}) {
        // Marking each descriptor as -1 makes a second call harmless and tells the other methods
        // that the channel is closed.
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

bool GvcpChannel::Open(const char* filterText, uint32_t interfaceAddress)
{
    Close();
    if (!Bind(interfaceAddress))
        return false;
    table.Reset(filterText ? filterText : "");
    // The table and the flag must be ready before the thread starts; with the flag still set by
    // Close, the thread would end at once.
    stop = false;
    receiveThread = std::thread(&GvcpChannel::ReceiveThread, this);
    return true;
}

bool GvcpChannel::OpenForCommands(uint32_t interfaceAddress)
{
    Close();
    return Bind(interfaceAddress);
}

void GvcpChannel::Close()
{
    // The thread is joined before the sockets close, so it never polls a closed descriptor. It
    // sees the flag once its current wait ends, after about 200 ms at most.
    stop = true;
    if (receiveThread.joinable())
        receiveThread.join();
    CloseSockets();
}

// Returns the byte count, 0 on a timeout or a read error, and -1 without a socket. Longer
// datagrams are cut to the buffer size.
int GvcpChannel::Receive(uint8_t* buffer, int size)
{
    if (receiveSocket < 0)
        return -1;
    pollfd p{receiveSocket, POLLIN, 0};
    if (poll(&p, 1, kReceiveWaitMs) <= 0)
        return 0;
    const ssize_t n = recv(receiveSocket, buffer, static_cast<size_t>(size), 0);
    return n > 0 ? static_cast<int>(n) : 0;
}

void GvcpChannel::ReceiveThread()
{
    while (!stop) {
        uint8_t datagram[kGvcpAckBytes] = {};
        const int n = Receive(datagram, sizeof datagram);
        if (n > 0)
            table.AddOrRefreshDevice(datagram, n);
    }
}

void GvcpDeviceTable::Reset(const std::string& filterText)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    filter = filterText;
    deviceCount = 0;
}

void GvcpDeviceTable::Clear()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    deviceCount = 0;
}

void GvcpDeviceTable::AddOrRefreshDevice(const uint8_t* datagram, int length)
{
    // Every field read must have come in this datagram.
    if (length < kAckInfoOffset + kAckInfoBytes || GetU16(datagram + 2) != kDiscoveryAck)
        return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    // A filter longer than the field can't match, and testing that first keeps the comparison
    // inside the field.
    if (filter.size() > static_cast<size_t>(kAckInfoBytes) ||
        std::memcmp(datagram + kAckInfoOffset, filter.data(), filter.size()) != 0)
        return;
    // Hardware address and IP together identify an entry. A repeated answer changes nothing, while
    // a camera that answers with a new IP gets a second entry.
    for (int i = 0; i < deviceCount; ++i) {
        const uint8_t* known = devices[static_cast<size_t>(i)].data();
        if (std::memcmp(known + kAckMacOffset, datagram + kAckMacOffset, 6) == 0 &&
            std::memcmp(known + kAckIpOffset, datagram + kAckIpOffset, 4) == 0)
            return;
    }
    if (deviceCount >= kGvcpMaxDevices)
        return;
    GvcpAck& entry = devices[static_cast<size_t>(deviceCount++)];
    // Cleared first, so the bytes a shorter datagram does not reach read as zero.
    entry.fill(0);
    std::memcpy(entry.data(), datagram, static_cast<size_t>(std::min(length, kGvcpAckBytes)));
}

bool GvcpChannel::SendDiscovery()
{
    // Emptied before the request goes out, so answers to this discovery are not lost and older
    // entries do not remain.
    table.Clear();
    const auto command = BuildDiscoveryCommand(++discoveryRequestId);
    const sockaddr_in to = Address(htonl(INADDR_BROADCAST), peerPort);
    return sendSocket >= 0 && sendto(sendSocket, command.data(), command.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                                     sizeof to) == static_cast<ssize_t>(command.size());
}

// The target needs room for kGvcpMaxDevices entries, as no size is passed.
int GvcpDeviceTable::CopyDevices(GvcpAck* out)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (int i = 0; i < deviceCount; ++i)
        out[i] = devices[static_cast<size_t>(i)];
    return deviceCount;
}

bool GvcpChannel::ForceIp(const uint8_t mac[6], uint32_t address, uint32_t mask, uint32_t gateway)
{
    // One id serves all the sends, so a late answer to the first send is still accepted after the
    // second.
    const uint16_t requestId = ++gForceIpRequestId;
    const auto command = BuildForceIpCommand(requestId, mac, address, mask, gateway);
    const sockaddr_in to = Address(htonl(INADDR_BROADCAST), peerPort);
    for (int send = 0; send < kForceIpSends; ++send) {
        if (sendSocket < 0 || sendto(sendSocket, command.data(), command.size(), 0,
                                     reinterpret_cast<const sockaddr*>(&to), sizeof to) != kForceIpBytes)
            return false;
        // Each poll waits up to 200 ms and then pauses 5 ms, so a silent camera costs up to 200 x
        // 205 ms = 41 s per send and 164 s in all.
        for (int attempt = 0; attempt < kForceIpPolls; ++attempt) {
            uint8_t ack[kForceIpAckBufferBytes];
            const int n = Receive(ack, sizeof ack);
            std::this_thread::sleep_for(std::chrono::milliseconds(kForceIpPollPauseMs));
            uint16_t status = 0;
            // The first matching acknowledge decides. A nonzero status is a refusal and ends the
            // call without another send.
            if (n > 0 && IsForceIpAck(ack, n, requestId, &status))
                return status == 0;
        }
    }
    return false;
}
