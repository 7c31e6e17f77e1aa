#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs a program with its arguments (no shell) and waits for it; its exit
// status, -1 when it could not be run. Output is discarded.
int RunProgram(const std::vector<std::string>& argv);

// Runs `work` on a thread of its own inside the named network namespace and
// waits for it; false when the namespace could not be entered. Threads it
// starts are in the namespace too.
bool RunInNamespace(const std::string& netns, const std::function<void()>& work);

// A GigE camera as the address assignment sees it, living in a network
// namespace of the test: it answers every DISCOVERY_CMD with its
// acknowledge (sent twice, as a camera on a busy link may), and a FORCE-IP
// for its MAC by taking the new address on its interface and acknowledging
// from there. Owns its thread; Stop joins it.
class GvcpResponder {
public:
    struct Setup {
        std::string netns;
        std::string interfaceName;
        uint8_t mac[6] = {0x00, 0x11, 0x1c, 0x00, 0x00, 0x42};
        uint32_t address = 0;  // host order
        int prefix = 24;
        std::string info = "F622-SIM-CAMERA";
    };
    struct ForceIp {
        uint32_t address;  // host order
        uint32_t mask;
        uint32_t gateway;
        uint16_t requestId;
    };

    ~GvcpResponder();
    // Forgets what it saw before; false when its namespace or port could
    // not be had.
    bool Start(const Setup& setup);
    void Stop();

    uint32_t Address();
    std::vector<uint16_t> DiscoveryIds();
    std::vector<ForceIp> ForceIps();

private:
    void Run(int socket);
    void Answer(int socket, const uint8_t* request, int length, uint16_t port);

    Setup setup_;
    std::mutex mutex_;
    std::vector<uint16_t> discoveryIds_;
    std::vector<ForceIp> forceIps_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
