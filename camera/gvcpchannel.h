#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// GigE Vision control protocol, as far as address assignment needs it: the
// discovery broadcast and its acknowledges, and the vendor FORCE-IP
// command. IPv4 addresses passed in and out are in network order.

constexpr uint16_t kGvcpPort = 3956;
constexpr int kGvcpAckBytes = 256;    // a DISCOVERY_ACK as kept
constexpr int kGvcpMaxDevices = 250;  // per channel
using GvcpAck = std::array<uint8_t, kGvcpAckBytes>;

// The DISCOVERY_ACK fields read: MAC (6 bytes), current address and mask
// (4 bytes each), manufacturer-specific information (48 bytes).
constexpr int kAckMacOffset = 18;
constexpr int kAckIpOffset = 44;
constexpr int kAckMaskOffset = 60;
constexpr int kAckInfoOffset = 176;
constexpr int kAckInfoBytes = 48;

std::array<uint8_t, 8> BuildDiscoveryCommand(uint16_t requestId);
std::array<uint8_t, 64> BuildForceIpCommand(uint16_t requestId, const uint8_t mac[6], uint32_t address, uint32_t mask,
                                            uint32_t gateway);
// Whether a datagram acknowledges the FORCE-IP command `requestId`; its
// status (0 success) goes to *status.
bool IsForceIpAck(const uint8_t* datagram, int length, uint16_t requestId, uint16_t* status);

// The DISCOVERY_ACKs one channel has received, filled by its receive
// thread and read by the scan; every operation takes the lock.
class GvcpDeviceTable {
public:
    // Only acknowledges whose manufacturer-specific information begins with
    // `filter` are kept; empties the table.
    void Reset(const std::string& filter);
    void Clear();
    // A complete DISCOVERY_ACK that passes the filter enters once per MAC
    // and current address, while there is room.
    void AddOrRefreshDevice(const uint8_t* datagram, int length);
    // The entries in arrival order into `out` (room for kGvcpMaxDevices);
    // returns their number.
    int CopyDevices(GvcpAck* out);

private:
    std::recursive_mutex lock;
    std::string filter;
    std::vector<GvcpAck> devices = std::vector<GvcpAck>(kGvcpMaxDevices);
    int deviceCount = 0;
};

// One UDP endpoint pair on one interface: commands leave through a socket
// bound to the interface address, answers (broadcast by the cameras) are
// read from one bound to 255.255.255.255, both on the same random port.
// A discovery channel also keeps the table of acknowledges that its receive
// thread fills; Close stops and joins that thread.
class GvcpChannel {
public:
    GvcpChannel() = default;
    ~GvcpChannel();
    GvcpChannel(const GvcpChannel&) = delete;
    GvcpChannel& operator=(const GvcpChannel&) = delete;

    // Discovery channel: only acknowledges whose manufacturer-specific
    // information begins with `filter` enter the table. False when no port
    // could be bound; the channel is then silent.
    bool Open(const char* filter, uint32_t interfaceAddress);
    // Command channel: sockets only.
    bool OpenForCommands(uint32_t interfaceAddress);
    void Close();

    // Clears the table and broadcasts a DISCOVERY_CMD.
    bool SendDiscovery();
    int CopyDevices(GvcpAck* out) { return table.CopyDevices(out); }
    // Sends FORCE-IP for the device with that MAC up to four times and
    // waits for its acknowledge; true when it acknowledged with status 0.
    bool ForceIp(const uint8_t mac[6], uint32_t address, uint32_t mask, uint32_t gateway);

    // Waits up to 200 ms for one datagram: its length, 0 on time-out or
    // error, -1 without sockets.
    int Receive(uint8_t* buffer, int size);

    uint16_t LocalPort() const { return localPort; }

private:
    bool Bind(uint32_t interfaceAddress);
    void CloseSockets();
    void ReceiveThread();

    int sendSocket = -1;
    int receiveSocket = -1;
    uint32_t interfaceIp = 0;  // host order
    uint16_t peerPort = kGvcpPort;
    uint16_t localPort = 0;
    uint16_t discoveryRequestId = 0;
    GvcpDeviceTable table;
    std::atomic<bool> stop{false};
    std::thread receiveThread;
};
