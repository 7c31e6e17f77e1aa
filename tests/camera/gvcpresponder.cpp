/*
 * Plays a GigE Vision camera on UDP inside a network namespace, so discovery and address changes
 * can be tested without a device. Start launches a thread that enters the namespace, binds the
 * socket and reports back before it serves requests; Run receives them and Answer replies and
 * records them. A successful force request really changes the interface address through the ip
 * program, and later discovery replies carry the new one. The mutex guards the address and the
 * recorded requests, which the test reads from its own thread.
 */
#include "gvcpresponder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>

extern char** environ;

namespace {

constexpr uint16_t kGvcpPort = 3956;

// GVCP fields are big-endian; these helpers read and write them at any offset, aligned or not.
uint16_t U16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

uint32_t U32(const uint8_t* at)
{
    uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return ntohl(value);
}

void PutU32(uint8_t* at, uint32_t hostOrder)
{
    const uint32_t value = htonl(hostOrder);
    std::memcpy(at, &value, 4);
}

std::string Dotted(uint32_t a)
{
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
           "." + std::to_string(a & 0xFF);
}

// Counts the leading one bits and stops at the first zero: 0xFFFFFF00 gives 24. The shift brings
// in zeros, so a full mask ends at 32.
int Prefix(uint32_t mask)
{
    int bits = 0;
    while (mask & 0x80000000u) {
        ++bits;
        mask <<= 1;
    }
    return bits;
}

// The reverse of Prefix: 24 gives 0xFFFFFF00. A prefix of 0 is handled apart, because shifting a
// 32-bit value by 32 is undefined.
uint32_t Mask(int prefix) { return prefix <= 0 ? 0 : 0xFFFFFFFFu << (32 - prefix); }

// Moves only the calling thread, and nothing here moves it back, so callers do this on a thread
// made for the purpose.
bool EnterNamespace(const std::string& netns)
{
    const int fd = open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool entered = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return entered;
}

}  // namespace

// Returns the exit status, or -1 if the program could not be started or did not exit normally. It
// waits for the end, and argv needs at least the program name.
int RunProgram(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument list has to end with a null pointer.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs the work on a thread of its own, so the caller stays in its namespace. The join makes the
// captures by reference valid and the work complete on return; false means it never ran. An
// exception leaving the work would end the program.
bool RunInNamespace(const std::string& netns, const std::function<void()>& work)
{
    bool entered = false;
    std::thread thread([&] {
        entered = EnterNamespace(netns);
        if (entered)
            work();
    });
    thread.join();
    return entered;
}

GvcpResponder::~GvcpResponder()
{
    Stop();
}

bool GvcpResponder::Start(const Setup& setup)
{
    // An earlier thread must be gone before setup_ is replaced, because it reads it.
    Stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        setup_ = setup;
        discoveryIds_.clear();
        forceIps_.clear();
    }
    // Stop has just set this flag, and the new thread would otherwise leave its loop at once.
    stop_ = false;
    std::promise<bool> ready;
    std::future<bool> started = ready.get_future();
    thread_ = std::thread([this, ready = std::move(ready)]() mutable {
        if (!EnterNamespace(setup_.netns)) {
            ready.set_value(false);
            return;
        }
        // A socket belongs to the namespace it is created in, so this has to follow
        // EnterNamespace.
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(kGvcpPort);
        const bool ok = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
                        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                        setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, setup_.interfaceName.c_str(),
                                   static_cast<socklen_t>(setup_.interfaceName.size())) == 0 &&
                        bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
        // Reported before Run, which returns only after a stop; otherwise Start would wait
        // forever.
        ready.set_value(ok);
        if (ok)
            Run(fd);
        if (fd >= 0)
            close(fd);
    });
    if (started.get())
        return true;
    Stop();
    return false;
}

void GvcpResponder::Stop()
{
    // The thread sees the flag after at most one 50 ms poll, plus any answer in progress.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

uint32_t GvcpResponder::Address()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return setup_.address;
}

std::vector<uint16_t> GvcpResponder::DiscoveryIds()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return discoveryIds_;
}

std::vector<GvcpResponder::ForceIp> GvcpResponder::ForceIps()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return forceIps_;
}

void GvcpResponder::Run(int fd)
{
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        uint8_t request[600] = {};
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Anything shorter than the 8-byte header or without the 0x42 key byte is dropped.
        if (n >= 8 && request[0] == 0x42)
            Answer(fd, request, static_cast<int>(n), ntohs(from.sin_port));
    }
}

void GvcpResponder::Answer(int fd, const uint8_t* request, int length, uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // Replies are broadcast, but to the port the request came from. This relies on SO_BROADCAST,
    // set in Start.
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const uint16_t command = U16(request + 2);
    const uint16_t id = U16(request + 6);

    if (command == 0x0002) {
        uint8_t ack[256] = {};
        PutU16(ack + 2, 0x0003);
        // The 256 bytes are the 8-byte header and this payload of 248.
        PutU16(ack + 4, 248);
        PutU16(ack + 6, id);
        std::memcpy(ack + 18, setup_.mac, 6);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            discoveryIds_.push_back(id);
            PutU32(ack + 44, setup_.address);
            PutU32(ack + 60, Mask(setup_.prefix));
        }
        // Takes at most 48 bytes; after a shorter text the field stays zero.
        std::memcpy(ack + 176, setup_.info.data(), std::min<size_t>(setup_.info.size(), 48));
        // Each reply goes out twice, so the receiver has to cope with duplicates.
        for (int copy = 0; copy < 2; ++copy)
            sendto(fd, ack, sizeof ack, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return;
    }
    // A force request needs 8 bytes of header and 56 of payload and has to name this device's MAC;
    // others get no reply.
    if (command != 0xF008 || length < 64 || std::memcmp(request + 8, setup_.mac, 6) != 0)
        return;
    const ForceIp force{U32(request + 14), U32(request + 18), U32(request + 22), id};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before it is applied, so requests that fail are listed too.
        forceIps_.push_back(force);
    }
    // A camera takes the new address at once and answers from it.
    const std::string device = setup_.interfaceName;
    // Stays an error unless both commands succeed; the stored address changes only then.
    uint16_t status = 0x8001;
    if (RunProgram({"ip", "-n", setup_.netns, "addr", "flush", "dev", device}) == 0 &&
        RunProgram({"ip", "-n", setup_.netns, "addr", "add", Dotted(force.address) + "/" + std::to_string(Prefix(force.mask)),
                    "dev", device}) == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        setup_.address = force.address;
        setup_.prefix = Prefix(force.mask);
        status = 0;
    }
    uint8_t ack[8] = {};
    // Unlike a request, a reply starts with the status. The payload length at offset 4 stays zero.
    PutU16(ack, status);
    PutU16(ack + 2, 0xF009);
    PutU16(ack + 6, id);
    sendto(fd, ack, sizeof ack, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}
