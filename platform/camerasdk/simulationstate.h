#pragma once

// Internal state of the simulated cameras, shared by the SDK stand-ins.
// Everything in State is guarded by Mutex(). SDK threads never call out
// (callbacks) while holding it, nothing joins a thread while holding it, and
// nothing reads a frame source while holding it: a source can block (a FIFO
// in place of an image file) and every SDK call, enumeration included,
// takes Mutex(). A device's frame feed has a lock of its own for that.

#include "camerasimulation.h"
#include "hcnetsdk.h"
#include "mindvisionsdk.h"
#include "mvssdk.h"
#include "playm4.h"

#include <opencv2/videoio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace camsim {

using Clock = std::chrono::steady_clock;

// Turns a frame source into pictures of a requested size. Safe to use from
// several threads; called without Mutex() held (see above).
class FrameFeed {
public:
    explicit FrameFeed(CameraSimulation::FrameSource source);
    // The next picture, 8-bit gray or BGR, width x height; `number` (when
    // given) becomes its count from 1. May block as long as the source does.
    cv::Mat Next(int width, int height, int* number = nullptr);
    std::chrono::milliseconds Interval() const;
    std::atomic<int> delivered{0};

private:
    cv::Mat Produce(int sequence, int width, int height);
    const CameraSimulation::FrameSource source_;
    std::mutex mutex_;  // the reading position and the video
    cv::VideoCapture video_;
    size_t nextImage_ = 0;
};

struct Device {
    int id = 0;
    bool vanished = false;
    bool framesStopped = false;
    // Shared, so that a picture being read outlives a Reset meanwhile.
    std::shared_ptr<FrameFeed> feed;
    bool Delivering() const { return !vanished && !framesStopped; }
};

struct MindCamera : Device {
    CameraSimulation::MindDevice setup;
    int handle = 0;  // 0 while closed
    MindResolution resolution{};
    unsigned ispFormat = kMindIspRgb24;
    int monochrome = 0;
    int aeState = 0;
    double exposureUs = 0;
    int gain = 0, sharpness = 0, contrast = 0, gamma = 0;
    bool playing = false;
    cv::Mat raw;  // the frame handed out by CameraGetImageBuffer
    Clock::time_point nextFrame;
};

struct MvsCamera : Device {
    CameraSimulation::MvsDevice setup;
    MvsDeviceInfo info{};
    bool open = false;
};

struct MvsHandle {
    int deviceId = 0;
    bool open = false;
    bool grabbing = false;
    unsigned pixelFormat = kMvsPixelMono8;
    float exposureUs = 0, gain = 0, gamma = 0;
    unsigned sharpness = 0;
    MvsImageCallbackFn callback = nullptr;
    void* user = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::vector<unsigned char> frame;  // owned by the callback thread while grabbing
};

struct NetCamera : Device {
    CameraSimulation::NetDevice setup;
    std::map<unsigned, std::vector<unsigned char>> configs;  // by set command
};

struct NetLogin {
    int userId = 0;
    int deviceId = 0;
};

struct NetStream {
    int handle = 0;
    int deviceId = 0;
    NetRealDataCallbackFn callback = nullptr;
    void* user = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::vector<unsigned char> packet;  // owned by the stream thread
};

struct PlayPort {
    bool used = false;
    bool open = false;
    bool playing = false;
    PlayM4DisplayCallbackFn callback = nullptr;
    void* user = nullptr;
    std::deque<std::vector<unsigned char>> queue;
    std::thread thread;
    std::atomic<bool> stop{false};
    unsigned lastError = kPlayErrorNone;
    std::vector<unsigned char> picture;  // owned by the player thread
};

constexpr int kPlayPorts = 16;
constexpr size_t kPlayQueueLimit = 8;

// Layout of the simulated network stream: a 16-byte header "SIMH", width,
// height, 0; then packets "SIMD", sequence, width, height, YV12 picture.
constexpr size_t kStreamHeaderSize = 16;

struct State {
    bool active = false;
    int nextId = 1;
    std::vector<std::string> calls;
    std::map<int, std::string> capturePaths;

    std::vector<std::unique_ptr<MindCamera>> mind;
    int nextMindHandle = 1;

    std::vector<std::unique_ptr<MvsCamera>> mvs;
    std::vector<std::unique_ptr<MvsHandle>> mvsHandles;

    std::vector<std::unique_ptr<NetCamera>> net;
    std::vector<std::string> localAddresses;
    int netInitCount = 0;
    std::vector<NetLogin> netLogins;
    int nextNetUserId = 0;
    std::vector<std::unique_ptr<NetStream>> netStreams;
    int nextRealHandle = 0;

    std::unique_ptr<PlayPort> ports[kPlayPorts];
};

std::mutex& Mutex();
// Woken on every change that a waiting frame call or SDK thread may see.
std::condition_variable& Wake();
State& S();
std::atomic<int>& LiveThreads();

Device* FindDevice(int id);

// Appends one line to the call log; the caller holds Mutex().
template <typename... Args>
void Log(const char* name, const Args&... args)
{
    std::ostringstream line;
    line.precision(12);
    line << name;
    ((line << ' ' << args), ...);
    S().calls.push_back(line.str());
}

// Waits under `lock` until `stop` is set or the interval has passed;
// returns whether it was set.
bool WaitStop(std::unique_lock<std::mutex>& lock, const std::atomic<bool>& stop, std::chrono::milliseconds interval);

// Stops and joins a thread the caller has flagged; the caller holds `lock`,
// which is released for the join and taken again.
void Join(std::unique_lock<std::mutex>& lock, std::thread& thread);

// A picture as 8-bit gray or as BGR, whatever it came as.
cv::Mat ToGray(const cv::Mat& picture);
cv::Mat ToBgr(const cv::Mat& picture);

}  // namespace camsim
