/*
 * Keeps the simulated cameras, their streams and the call log in one State guarded by one mutex,
 * and supplies the frames the cameras deliver. The functions of CameraSimulation set up devices
 * and faults or read back results, each taking the mutex itself, while the camsim helpers S and
 * FindDevice expect the caller to hold it. Threads sleep on a shared condition variable, so a stop
 * or a changed device reaches them at once. Reset ends every registered thread before it replaces
 * the State, which invalidates all references and device ids taken earlier.
 */
#include "camerasimulation.h"

#include "simulationstate.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

namespace camsim {

namespace {

std::unique_ptr<State>& StatePtr()
{
    static std::unique_ptr<State> state = std::make_unique<State>();
    return state;
}

// A thread that is still joinable, or null; the caller holds Mutex().
std::thread* NextRunningThread()
{
    State& s = S();
    for (auto& stream : s.netStreams) {
        if (stream->thread.joinable()) {
            // Set under the mutex, before Join wakes the sleepers, so a thread about to wait in
            // WaitStop sees the flag and cannot miss the wake-up.
            stream->stop = true;
            return &stream->thread;
        }
    }
    for (auto& port : s.ports) {
        // A port slot can be null, unlike the entries of the other two lists.
        if (port && port->thread.joinable()) {
            port->stop = true;
            return &port->thread;
        }
    }
    for (auto& handle : s.mvsHandles) {
        if (handle->thread.joinable()) {
            handle->stop = true;
            return &handle->thread;
        }
    }
    return nullptr;
}

}  // namespace

std::mutex& Mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::condition_variable& Wake()
{
    static std::condition_variable wake;
    return wake;
}

State& S() { return *StatePtr(); }

// Lives outside the State, so the count carries on across Reset.
std::atomic<int>& LiveThreads()
{
    static std::atomic<int> live{0};
    return live;
}

// Searches the three families in turn and returns null for an unknown id. Ids are unique across
// families because AddDevice draws them from one counter. The pointer is good only until Reset.
Device* FindDevice(int id)
{
    State& s = S();
    for (auto& d : s.mind)
        if (d->id == id)
            return d.get();
    for (auto& d : s.mvs)
        if (d->id == id)
            return d.get();
    for (auto& d : s.net)
        if (d->id == id)
            return d.get();
    return nullptr;
}

bool WaitStop(std::unique_lock<std::mutex>& lock, const std::atomic<bool>& stop, std::chrono::milliseconds interval)
{
    // Releases the lock while sleeping and holds it again on return. True means stop was set;
    // false means the whole interval passed. A wake-up meant for another thread only rechecks the
    // flag and sleeps on.
    return Wake().wait_for(lock, interval, [&] { return stop.load(); });
}

// Ends a thread whose stop flag the caller has already set. The lock must be held on entry and is
// held again on return, but the State may have changed in between. A thread must not call this on
// itself.
void Join(std::unique_lock<std::mutex>& lock, std::thread& thread)
{
    if (!thread.joinable())
        return;
    // Moving the handle out first makes the stored one non-joinable, so a second caller returns
    // early and nobody touches the stored object once the lock is released.
    std::thread finishing = std::move(thread);
    Wake().notify_all();
    // The thread needs this mutex to leave its wait, so joining with it held would deadlock.
    lock.unlock();
    finishing.join();
    lock.lock();
}

cv::Mat ToGray(const cv::Mat& picture)
{
    if (picture.channels() == 1)
        return picture;
    cv::Mat gray;
    cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
    return gray;
}

cv::Mat ToBgr(const cv::Mat& picture)
{
    if (picture.channels() == 3)
        return picture;
    cv::Mat bgr;
    cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

FrameFeed::FrameFeed(CameraSimulation::FrameSource source) : source_(std::move(source)) {}

std::chrono::milliseconds FrameFeed::Interval() const
{
    // At least 1 ms, so that a zero or negative interval cannot turn a stream into a busy loop.
    return std::chrono::milliseconds(std::max(1, source_.intervalMs));
}

// Takes the first source that is set: generator, image files, then video. If that yields no
// picture, as with an unreadable file, a grey ramp stands in. The result has the requested size,
// with one channel for the ramp and three for image files.
cv::Mat FrameFeed::Produce(int sequence, int width, int height)
{
    cv::Mat picture;
    if (source_.generator) {
        picture = source_.generator(sequence, width, height);
    } else if (!source_.imageFiles.empty()) {
        // Cycles through the list: three files are shown as 0, 1, 2, 0.
        picture = cv::imread(source_.imageFiles[nextImage_++ % source_.imageFiles.size()], cv::IMREAD_COLOR);
    } else if (!source_.videoFile.empty()) {
        // At the end the video starts again; reopening rewinds every backend.
        if (!video_.isOpened() || !video_.read(picture)) {
            video_.open(source_.videoFile);
            video_.read(picture);
        }
    }
    if (picture.empty()) {
        // One row of the ramp, repeated: column by column costs a simulated
        // camera more than the program spends on its frames.
        cv::Mat row(1, width, CV_8UC1);
        // Runs from 0 at the left to 255 at the right: with width 640, x = 319 gives 319 * 255 /
        // 639 = 127. The max avoids dividing by zero at width 1.
        for (int x = 0; x < width; ++x)
            row.at<uchar>(0, x) = static_cast<uchar>(x * 255 / std::max(1, width - 1));
        picture = cv::repeat(row, height, 1);
    }
    if (picture.channels() == 4)
        cv::cvtColor(picture, picture, cv::COLOR_BGRA2BGR);
    if (picture.cols != width || picture.rows != height)
        cv::resize(picture, picture, cv::Size(width, height));
    // Without gaps between rows, a caller can copy the frame as one block.
    return picture.isContinuous() ? picture : picture.clone();
}

cv::Mat FrameFeed::Next(int width, int height, int* number)
{
    // The feed has its own mutex, so decoding a picture does not need the global one; it also
    // keeps the numbering and the video position consistent between callers.
    std::lock_guard<std::mutex> lock(mutex_);
    cv::Mat picture;
    try {
        // The generator counts from 0 while the reported number counts from 1: the first frame is
        // sequence 0 and number 1.
        picture = Produce(delivered, width, height);
    } catch (const cv::Exception&) {
        // An OpenCV error costs only the picture: a uniform mid-grey frame is delivered and
        // counted instead.
        picture = cv::Mat(height, width, CV_8UC1, cv::Scalar(128));
    }
    const int count = ++delivered;
    if (number)
        *number = count;
    return picture;
}

}  // namespace camsim

namespace CameraSimulation {

using namespace camsim;

void Reset()
{
    std::unique_lock<std::mutex> lock(Mutex());
    // A stream thread may start a player while we join it: repeat until
    // no SDK thread is left.
    while (std::thread* thread = NextRunningThread())
        Join(lock, *thread);
    // Only now does no registered thread refer to the old State, so it can be destroyed.
    StatePtr() = std::make_unique<State>();
    S().active = true;
    Wake().notify_all();
}

bool Active()
{
    std::lock_guard<std::mutex> lock(Mutex());
    return S().active;
}

namespace {

// Adds a simulated device of one family; returns it, the caller holds the lock.
template <typename Camera, typename Setup>
Camera& AddDevice(std::vector<std::unique_ptr<Camera>>& family, const Setup& setup)
{
    auto camera = std::make_unique<Camera>();
    camera->id = S().nextId++;
    camera->setup = setup;
    camera->feed = std::make_shared<FrameFeed>(setup.frames);
    // Each device has its own heap allocation, so the returned reference stays valid when the
    // vector grows.
    family.push_back(std::move(camera));
    return *family.back();
}

}  // namespace

int AddMindDevice(const MindDevice& device)
{
    std::lock_guard<std::mutex> lock(Mutex());
    return AddDevice(S().mind, device).id;
}

int AddMvsDevice(const MvsDevice& device)
{
    std::lock_guard<std::mutex> lock(Mutex());
    MvsCamera& camera = AddDevice(S().mvs, device);
    MvsDeviceInfo& info = camera.info;
    info.transportLayer = device.transportLayer;
    // Longer names are cut so that the field's last byte is left untouched.
    std::strncpy(info.manufacturerName, device.manufacturer.c_str(), sizeof info.manufacturerName - 1);
    std::strncpy(info.modelName, "SIM-MVS", sizeof info.modelName - 1);
    // A serial as long as the field fills it without a terminating zero, so it must be read by
    // length.
    std::memcpy(info.serialNumber, device.serial.c_str(), std::min(device.serial.size(), sizeof info.serialNumber));
    info.currentIp = device.ip;
    info.currentSubnetMask = device.mask;
    info.hostIp = device.hostIp;
    info.deviceId = camera.id;
    return camera.id;
}

int AddNetDevice(const NetDevice& device)
{
    std::lock_guard<std::mutex> lock(Mutex());
    return AddDevice(S().net, device).id;
}

void SetLocalAddresses(const std::vector<std::string>& addresses)
{
    std::lock_guard<std::mutex> lock(Mutex());
    S().localAddresses = addresses;
}

void MapCaptureDevice(int index, const std::string& path)
{
    std::lock_guard<std::mutex> lock(Mutex());
    S().capturePaths[index] = path;
}

void SetVanished(int deviceId, bool vanished)
{
    std::lock_guard<std::mutex> lock(Mutex());
    if (Device* d = FindDevice(deviceId))
        d->vanished = vanished;
    // WaitStop ignores this wake-up; a wait that also tests the device can react before its
    // interval ends.
    Wake().notify_all();
}

// Each family keeps its error in a different field; only the one owning the id is changed, and an
// unknown id changes nothing.
void SetOpenFailure(int deviceId, int error)
{
    std::lock_guard<std::mutex> lock(Mutex());
    for (auto& camera : S().mind)
        if (camera->id == deviceId)
            camera->setup.initError = error;
    for (auto& camera : S().mvs)
        if (camera->id == deviceId)
            camera->setup.openError = error;
    for (auto& camera : S().net)
        if (camera->id == deviceId)
            camera->setup.loginError = static_cast<unsigned>(error);
}

// Covers the first two families only; for a device in the net list the call has no effect.
void SetSensorSize(int deviceId, int width, int height)
{
    std::lock_guard<std::mutex> lock(Mutex());
    for (auto& camera : S().mind)
        if (camera->id == deviceId) {
            camera->setup.maxWidth = width;
            camera->setup.maxHeight = height;
        }
    for (auto& camera : S().mvs)
        if (camera->id == deviceId) {
            camera->setup.width = width;
            camera->setup.height = height;
        }
}

void SetFramesStopped(int deviceId, bool stopped)
{
    std::lock_guard<std::mutex> lock(Mutex());
    if (Device* d = FindDevice(deviceId))
        d->framesStopped = stopped;
    Wake().notify_all();
}

std::vector<std::string> CallLog()
{
    std::lock_guard<std::mutex> lock(Mutex());
    return S().calls;
}

void ClearCallLog()
{
    std::lock_guard<std::mutex> lock(Mutex());
    S().calls.clear();
}

namespace {
bool IsCallOf(const std::string& line, const std::string& name)
{
    // The name must end the line or be followed by a space: "Open" matches "Open 5" but not
    // "OpenEx 5".
    return line.compare(0, name.size(), name) == 0 && (line.size() == name.size() || line[name.size()] == ' ');
}
}  // namespace

std::string LastCall(const std::string& name)
{
    std::lock_guard<std::mutex> lock(Mutex());
    const auto& calls = S().calls;
    // Searches from the newest entry: for "Open 5 1" the result is "5 1". A call without arguments
    // and a call never made both give an empty string; CallCount tells them apart.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (IsCallOf(*it, name))
            return it->size() > name.size() ? it->substr(name.size() + 1) : std::string();
    return {};
}

int CallCount(const std::string& name)
{
    std::lock_guard<std::mutex> lock(Mutex());
    const auto& calls = S().calls;
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& l) { return IsCallOf(l, name); }));
}

int LiveThreadCount() { return LiveThreads().load(); }

int FramesDelivered(int deviceId)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Device* d = FindDevice(deviceId);
    // The counter is atomic, so it is read without the feed's mutex, even while a frame is being
    // produced.
    return d ? d->feed->delivered.load() : 0;
}

std::vector<unsigned char> NetConfig(int deviceId, unsigned setCommand)
{
    std::lock_guard<std::mutex> lock(Mutex());
    for (auto& camera : S().net)
        if (camera->id == deviceId) {
            auto it = camera->configs.find(setCommand);
            // Returns a copy, which stays valid after the lock is released; an unknown device or a
            // command with no stored block gives an empty vector.
            return it == camera->configs.end() ? std::vector<unsigned char>() : it->second;
        }
    return {};
}

}  // namespace CameraSimulation
