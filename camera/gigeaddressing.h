#pragma once

#include "gvcpchannel.h"
#include "mvssdk.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// GigE cameras can only be opened from an address inside the subnet of the
// network card they hang on. Before the cameras are enumerated, each one
// outside it is moved to a free address inside. Both paths run once, in the
// caller's thread, and keep nothing between runs.

// MindVision cameras, through GVCP: the number of cameras that acknowledged
// a new address; 0 when none was found; -1 without a usable IPv4 interface.
int AutoAssignGigeCameraIps();

// Hikrobot cameras, through their SDK: the GigE devices listed minus those
// usable in their subnet or given a new address; -1 when the host's
// interfaces cannot be read.
int FixHikGigeCameraIps();

// Asks by ARP on the named interface whether `candidate` is in use: 1 when
// the request went out and nothing answered within a second, 0 when a host
// answered or sending, reading or waiting failed, -1 when no packet socket
// could be had. Addresses in network order.
int ArpProbe(uint32_t candidate, uint32_t interfaceIp, const uint8_t interfaceMac[6], const char* interfaceName);

// The 60-byte ARP request for `targetIp` and the test of a frame as its
// reply (network order).
std::array<uint8_t, 60> BuildArpRequest(const uint8_t mac[6], uint32_t senderIp, uint32_t targetIp);
bool IsArpReplyFor(const uint8_t* frame, int length, const uint8_t mac[6], uint32_t candidate);

// Whether a camera at deviceIp/deviceMask can be reached from the interface
// without moving it: the same network by both masks and not the
// interface's own address (network order).
bool IsInSubnet(uint32_t interfaceIp, uint32_t interfaceMask, uint32_t deviceIp, uint32_t deviceMask);

// A random host address in the interface's subnet that `probe` (ArpProbe's
// answers) does not report in use, trying five candidates; 0 when there is
// none: the interface's own address is never drawn, and neither 0.0.0.0
// nor an address found in use is ever handed out (network order).
uint32_t ChooseFreeAddress(uint32_t interfaceIp, uint32_t mask, const std::function<int(uint32_t candidate)>& probe);

// The working set of one AutoAssignGigeCameraIps run: a discovery channel
// per IPv4 interface and the acknowledges they collected. Closes every
// channel (joining its receive thread) when destroyed.
class GigeScanner {
public:
    static constexpr int kMaxInterfaces = 32;

    struct Interface {
        char name[256];
        uint8_t mac[6];
        uint32_t address;  // network order
        uint32_t mask;
    };

    GigeScanner();
    ~GigeScanner();

    // Lists the interfaces and opens a discovery channel on each; the
    // number of interfaces, -1 when there is none.
    int OpenInterfaces();
    // One discovery on every channel, one 200 ms wait; the devices found.
    int CollectDevices();
    bool IsInInterfaceSubnet(int device) const;
    // Forces a free address on the device; true when it acknowledged.
    bool AssignFreeAddress(int device);
    void CloseChannels();

    std::unique_ptr<GvcpChannel> channels[kMaxInterfaces];
    std::unique_ptr<GvcpChannel> commandChannel;
    Interface interfaces[kMaxInterfaces] = {};
    int interfaceCount = 0;
    std::vector<GvcpAck> foundDevices;
    std::vector<int> deviceInterface;
    int foundCount = 0;
};

// The Hikrobot family's makers: a GigE manufacturer name containing "Hik"
// or "GEV".
bool IsHikrobotMaker(const MvsDeviceInfo& device);

// Searches base + 1..254 for a free address, starting at base + startOctet,
// then upward, then downward; `result` holds the last address tried (host
// order).
bool nSetDeviceIp(uint32_t base, int startOctet, uint32_t& result);

// Whether nothing answers a one-second ping of the address (host order).
bool IsIpFree(uint32_t address);

// Sets the address of a Hikrobot device through its SDK (host order).
bool ForceHikCameraIp(const MvsDeviceInfo& device, uint32_t address, uint32_t mask, uint32_t gateway);

// The host's IPv4 interfaces (host order), at most 64; -1 when they cannot
// be read.
struct HostInterface {
    std::string name;
    uint32_t address = 0;
    uint32_t mask = 0;
};
int GetHostInterfaces(std::vector<HostInterface>* list);

// Tests only: the interfaces GetHostInterfaces reports; null restores the
// system's. Not owned.
void SetHostInterfacesForTest(const std::vector<HostInterface>* interfaces);
