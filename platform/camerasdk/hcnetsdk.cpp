/*
 * Answers the network-camera calls from the cameras in the shared simulation state; calls that
 * touch that state take the one simulation mutex. A caller initialises, logs in for a user id,
 * starts a real play for a stream handle and then attaches a callback, which starts the stream's
 * thread. That thread paces and encodes pictures from the camera's feed until the stream is
 * stopped. Configuration calls store and return raw records per camera. A failure leaves its
 * reason in a per-thread error code.
 */
#include "hcnetsdk.h"

#include "simulationstate.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

using namespace camsim;

namespace {

// Kept per thread, so a failure must be queried on the thread that made the call. Success does not
// reset it: after a refused login and then a good one it still holds the first one's error.
thread_local unsigned tLastError = kNetErrorNone;

// Returns false so that a caller can set the error and leave in one statement.
bool Fail(unsigned error)
{
    tLastError = error;
    return false;
}

NetCamera* CameraById(int id)
{
    for (auto& camera : S().net)
        if (camera->id == id)
            return camera.get();
    return nullptr;
}

// The camera behind a login id, or null (with the error set).
NetCamera* LoggedIn(int userId)
{
    // A login whose camera can't be found is treated like an unknown user id.
    for (const NetLogin& login : S().netLogins)
        if (login.userId == userId)
            if (NetCamera* camera = CameraById(login.deviceId))
                return camera;
    tLastError = kNetErrorParameter;
    return nullptr;
}

// The pointer stays valid when the list grows, since the list holds streams through unique
// pointers; erasing the stream ends it.
NetStream* Stream(int handle)
{
    for (auto& stream : S().netStreams)
        if (stream->handle == handle)
            return stream.get();
    return nullptr;
}

// Copies the four bytes in the machine's own order; the target needs no alignment.
void PutWord(unsigned char* at, unsigned value) { std::memcpy(at, &value, 4); }

// Body of a stream's thread: one header packet, then a data packet per picture until stop is set.
// The lock is released around each callback, because a callback that called back into the SDK
// would otherwise block on the mutex.
void StreamLoop(NetStream* stream)
{
    std::unique_lock<std::mutex> lock(Mutex());
    NetCamera* camera = CameraById(stream->deviceId);
    // Read once, so the size stays the same for the whole stream and agrees with the header. Both
    // are 0 if the camera is already gone.
    const int width = camera ? camera->setup.pictureWidth : 0;
    const int height = camera ? camera->setup.pictureHeight : 0;
    // Header layout: a four-byte mark, then width and height as four-byte words; the rest stays
    // zero.
    unsigned char header[kStreamHeaderSize] = {'S', 'I', 'M', 'H'};
    PutWord(header + 4, width);
    PutWord(header + 8, height);
    NetRealDataCallbackFn callback = stream->callback;
    void* user = stream->user;
    lock.unlock();
    callback(stream->handle, kNetDataHeader, header, kStreamHeaderSize, user);
    lock.lock();
    for (;;) {
        camera = CameraById(stream->deviceId);
        // A missing camera is polled every 10 ms; the loop is left only through stop.
        if (WaitStop(lock, stream->stop, camera ? camera->feed->Interval() : std::chrono::milliseconds(10)))
            break;
        // Looked up again because the wait is given the lock, and the camera may have gone or
        // stopped delivering meanwhile.
        camera = CameraById(stream->deviceId);
        if (!camera || !camera->Delivering())
            continue;
        // The shared pointer keeps the feed alive while unlocked, even if the camera lets go of
        // it.
        const std::shared_ptr<FrameFeed> feed = camera->feed;
        callback = stream->callback;
        user = stream->user;
        // The source may block: read and encoded with the simulation
        // unlocked; the packet belongs to this thread.
        lock.unlock();
        int number = 0;
        cv::Mat yv12;
        try {
            cv::cvtColor(ToBgr(feed->Next(width, height, &number)), yv12, cv::COLOR_BGR2YUV_YV12);
        } catch (const cv::Exception&) {
            // A picture that fails to convert is skipped. The lock is retaken first, as the top of
            // the loop expects it held.
            lock.lock();
            continue;
        }
        // YV12 has one byte per element in height * 3 / 2 rows: 640 x 480 gives 720 rows of 640,
        // so 460800 bytes.
        const size_t size = yv12.total();
        stream->packet.resize(kStreamHeaderSize + size);
        unsigned char* p = stream->packet.data();
        // The mark, picture number, width and height take the first 16 bytes; the pixels start at
        // kStreamHeaderSize.
        std::memcpy(p, "SIMD", 4);
        PutWord(p + 4, static_cast<unsigned>(number));
        PutWord(p + 8, width);
        PutWord(p + 12, height);
        std::memcpy(p + kStreamHeaderSize, yv12.data, size);
        // A stop asked for meanwhile ends the loop before any callback.
        if (!stream->stop)
            callback(stream->handle, kNetDataStream, stream->packet.data(),
                     static_cast<unsigned>(stream->packet.size()), user);
        lock.lock();
    }
    // Balances the increment made just before the thread was started, again with the lock held.
    --LiveThreads();
}

// Configuration records by command; a get returns what the matching set
// command stored last (the set command is always the get command + 1).
bool ReadConfig(int userId, unsigned getCommand, void* out, unsigned outSize)
{
    NetCamera* camera = LoggedIn(userId);
    if (!camera)
        return false;
    if (!out)
        return Fail(kNetErrorParameter);
    std::memset(out, 0, outSize);
    // A get with 3621 finds the record stored under 3622. With nothing stored the call still
    // succeeds and the buffer is all zero; a shorter record leaves zeros after it.
    const auto it = camera->configs.find(getCommand + 1);
    if (it != camera->configs.end())
        std::memcpy(out, it->second.data(), std::min<size_t>(outSize, it->second.size()));
    return true;
}

// Replaces the whole record, length included. The bytes are copied without being interpreted, so
// any command number is accepted.
bool WriteConfig(int userId, unsigned setCommand, const void* in, unsigned inSize)
{
    NetCamera* camera = LoggedIn(userId);
    if (!camera)
        return false;
    if (!in)
        return Fail(kNetErrorParameter);
    const auto* bytes = static_cast<const unsigned char*>(in);
    camera->configs[setCommand].assign(bytes, bytes + inSize);
    return true;
}

// The camera's reading of one rule; the caller holds the lock.
bool ReadRuleTemperature(int userId, int rule, void* out, unsigned outSize, unsigned* returned)
{
    NetCamera* camera = LoggedIn(userId);
    if (!camera)
        return false;
    if (!out || outSize < sizeof(NetRuleTemperature))
        return Fail(kNetErrorParameter);
    // The values are maximum, minimum and average in that order; a rule with fewer than three
    // counts as unknown.
    const auto it = camera->setup.ruleTemperatures.find(rule);
    if (it == camera->setup.ruleTemperatures.end() || it->second.size() < 3)
        return Fail(kNetErrorParameter);
    NetRuleTemperature reading{};
    reading.maximum = it->second[0];
    reading.minimum = it->second[1];
    reading.average = it->second[2];
    std::memcpy(out, &reading, sizeof reading);
    if (returned)
        *returned = sizeof reading;
    return true;
}

}  // namespace

// Initialisations are counted: after two of them, one NET_DVR_Cleanup still leaves the SDK
// initialised.
bool NET_DVR_Init()
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_Init");
    ++S().netInitCount;
    return true;
}

// Takes back one initialisation and leaves logins and streams as they are.
bool NET_DVR_Cleanup()
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_Cleanup");
    if (S().netInitCount == 0)
        return Fail(kNetErrorNotInitialised);
    --S().netInitCount;
    return true;
}

bool NET_DVR_SetLogToFile(int level, const char* directory, bool autoDelete)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_SetLogToFile", level, directory ? directory : "", autoDelete ? "true" : "false");
    return true;
}

bool NET_DVR_SetLogPrint(bool on)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_SetLogPrint", on ? "true" : "false");
    return true;
}

bool NET_DVR_GetLocalIP(char table[16][16], unsigned* count, bool* bind)
{
    std::lock_guard<std::mutex> lock(Mutex());
    if (!table || !count || !bind)
        return Fail(kNetErrorParameter);
    if (S().netInitCount == 0)
        return Fail(kNetErrorNotInitialised);
    unsigned n = 0;
    for (const std::string& address : S().localAddresses) {
        if (n == 16)
            break;
        std::memset(table[n], 0, 16);
        std::strncpy(table[n], address.c_str(), 15);
        ++n;
    }
    *count = n;
    *bind = false;
    return true;
}

bool NET_DVR_SetValidIP(unsigned index, bool bind)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_SetValidIP", index, bind ? "true" : "false");
    return true;
}

bool NET_DVR_SetConnectTime(unsigned waitMs, unsigned tries)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_SetConnectTime", waitMs, tries);
    return true;
}

bool NET_DVR_SetReconnect(unsigned intervalMs, bool enable)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_SetReconnect", intervalMs, enable ? "true" : "false");
    return true;
}

// The checks run in order: address and port 8000, then the camera's configured login error, then
// user and password. A vanished camera is passed over, so it ends in the same connect error as an
// unknown address.
int NET_DVR_Login_V40(const NetLoginInfo* login, NetDeviceInfo* device)
{
    std::lock_guard<std::mutex> lock(Mutex());
    if (!login || !device) {
        tLastError = kNetErrorParameter;
        return -1;
    }
    // The password never goes into the log.
    Log("NET_DVR_Login_V40", login->deviceAddress, login->port, login->userName);
    if (S().netInitCount == 0) {
        tLastError = kNetErrorNotInitialised;
        return -1;
    }
    for (auto& camera : S().net) {
        if (camera->setup.address != login->deviceAddress || login->port != 8000 || camera->vanished)
            continue;
        if (camera->setup.loginError) {
            tLastError = camera->setup.loginError;
            return -1;
        }
        if (camera->setup.user != login->userName || camera->setup.password != login->password) {
            tLastError = kNetErrorPassword;
            return -1;
        }
        std::memset(device, 0, sizeof *device);
        // No terminator is added: a serial of 48 or more characters fills the whole field.
        std::memcpy(device->serialNumber, camera->setup.serial.c_str(),
                    std::min(camera->setup.serial.size(), sizeof device->serialNumber));
        device->channelCount = 1;
        device->startChannel = 1;
        // Each login gets its own id, so one camera can be logged in several times and each login
        // is ended separately.
        const int userId = S().nextNetUserId++;
        S().netLogins.push_back({userId, camera->id});
        return userId;
    }
    tLastError = kNetErrorConnect;
    return -1;
}

// Running streams go on, since they refer to the camera and not to the login.
bool NET_DVR_Logout(int userId)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_Logout", userId);
    auto& logins = S().netLogins;
    const auto it = std::find_if(logins.begin(), logins.end(), [&](const NetLogin& l) { return l.userId == userId; });
    if (it == logins.end())
        return Fail(kNetErrorParameter);
    logins.erase(it);
    return true;
}

unsigned NET_DVR_GetLastError() { return tLastError; }

// Answers just the compression query for a single item. The condition must not be null, but its
// content is not read.
bool NET_DVR_GetDeviceConfig(int userId, unsigned command, unsigned count, void* condition, unsigned, void*,
                             void* outBuffer, unsigned outSize)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_GetDeviceConfig", command, count);
    NetCamera* camera = LoggedIn(userId);
    if (!camera)
        return false;
    if (command != kNetCmdCompression || count != 1 || !condition || !outBuffer || outSize < sizeof(NetCompressionInfo))
        return Fail(kNetErrorParameter);
    NetCompressionInfo info{};
    info.size = sizeof info;
    info.resolution = camera->setup.resolutionCode;
    info.resolutionEx = camera->setup.resolutionCodeEx;
    std::memcpy(outBuffer, &info, sizeof info);
    return true;
}

// Only registers the stream: the callback arguments are ignored, and no data flows until
// NET_DVR_SetRealDataCallBackEx starts the thread.
int NET_DVR_RealPlay_V40(int userId, const NetPreviewInfo* preview, NetRealDataCallbackFn, void*)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_RealPlay_V40", userId, preview ? preview->channel : -1);
    NetCamera* camera = LoggedIn(userId);
    if (!camera)
        return -1;
    if (!preview || camera->vanished || camera->setup.realPlayFails) {
        tLastError = kNetErrorPreview;
        return -1;
    }
    auto stream = std::make_unique<NetStream>();
    stream->handle = S().nextRealHandle++;
    stream->deviceId = camera->id;
    S().netStreams.push_back(std::move(stream));
    return S().netStreams.back()->handle;
}

bool NET_DVR_SetRealDataCallBackEx(int realHandle, NetRealDataCallbackFn callback, void* user)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_SetRealDataCallBackEx", realHandle);
    NetStream* stream = Stream(realHandle);
    if (!stream || !callback)
        return Fail(kNetErrorParameter);
    // The thread object must not be assigned over while it is joinable, which would end the
    // program, so a second callback is refused.
    if (stream->thread.joinable())
        return Fail(kNetErrorOrder);
    // What the thread reads is set before it starts. Its first step waits for the mutex held here,
    // so no callback can come before this call lets go.
    stream->callback = callback;
    stream->user = user;
    stream->stop = false;
    ++LiveThreads();
    stream->thread = std::thread(StreamLoop, stream);
    return true;
}

bool NET_DVR_StopRealPlay(int realHandle)
{
    std::unique_lock<std::mutex> lock(Mutex());
    Log("NET_DVR_StopRealPlay", realHandle);
    NetStream* stream = Stream(realHandle);
    if (!stream)
        return Fail(kNetErrorParameter);
    stream->stop = true;
    // Join is given the lock because the thread needs the mutex to finish. The stream is erased
    // only afterwards, as the thread works on it through a raw pointer.
    Join(lock, stream->thread);
    auto& streams = S().netStreams;
    // Searched afresh by handle, since the list may have changed during the join.
    streams.erase(std::remove_if(streams.begin(), streams.end(), [&](auto& s) { return s->handle == realHandle; }),
                  streams.end());
    return true;
}

bool NET_DVR_GetSTDConfig(int userId, unsigned command, NetStdConfig* configuration)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_GetSTDConfig", command);
    if (!configuration)
        return Fail(kNetErrorParameter);
    return ReadConfig(userId, command, configuration->outBuffer, configuration->outSize);
}

// Writes to the same per-camera store as NET_DVR_SetDVRConfig, so a record set through one
// interface can be read through the other.
bool NET_DVR_SetSTDConfig(int userId, unsigned command, NetStdConfig* configuration)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_SetSTDConfig", command);
    if (!configuration)
        return Fail(kNetErrorParameter);
    return WriteConfig(userId, command, configuration->inBuffer, configuration->inSize);
}

bool NET_DVR_GetDVRConfig(int userId, unsigned command, int channel, void* outBuffer, unsigned outSize,
                          unsigned* returned)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_GetDVRConfig", command, channel);
    // For this command the channel carries the rule id. For the others it is only logged, as
    // records are kept per camera.
    if (command == kNetCmdRuleTemperature)
        return ReadRuleTemperature(userId, channel, outBuffer, outSize, returned);
    if (!ReadConfig(userId, command, outBuffer, outSize))
        return false;
    // Reports the full buffer size, zero padding included, not the stored length.
    if (returned)
        *returned = outSize;
    return true;
}

bool NET_DVR_SetDVRConfig(int userId, unsigned command, int channel, const void* inBuffer, unsigned inSize)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_SetDVRConfig", command, channel, inSize);
    return WriteConfig(userId, command, inBuffer, inSize);
}

// Succeeds for a valid login; beyond the log entry no state changes.
bool NET_DVR_FocusOnePush(int userId, int channel)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("NET_DVR_FocusOnePush", userId, channel);
    return LoggedIn(userId) != nullptr;
}
