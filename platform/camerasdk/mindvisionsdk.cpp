/*
 * Answers the camera calls from the cameras in the shared simulation state. A caller enumerates
 * devices, opens one for a handle, sets it up, starts it and then repeats grab, process and
 * release. Setters and getters go through WithCamera, which takes the simulation mutex, resolves
 * the handle and runs a small piece of work. CameraGetImageBuffer instead waits on the shared
 * condition variable and reads the feed unlocked, leaving the raw frame in the camera for
 * CameraImageProcess to convert.
 */
#include "mindvisionsdk.h"

#include "simulationstate.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

using namespace camsim;

namespace {

// A closed camera has handle 0, so without the first check a handle of 0 would match one. The
// caller holds the lock.
MindCamera* ByHandle(int handle)
{
    if (handle <= 0)
        return nullptr;
    for (auto& camera : S().mind)
        if (camera->handle == handle)
            return camera.get();
    return nullptr;
}

// Puts back the full sensor area, the sensor's natural output format and the factory picture
// values. Handle and playing state are left alone, so it also serves a camera that is already
// running.
void LoadFactorySet(MindCamera& c)
{
    const auto& setup = c.setup;
    c.resolution = {kMindResolutionCustom, 0, 0, setup.maxWidth, setup.maxHeight, setup.maxWidth, setup.maxHeight};
    c.ispFormat = setup.monoSensor ? kMindIspMono8 : kMindIspRgb24;
    c.monochrome = 0;
    c.aeState = 0;
    c.exposureUs = setup.factoryExposureUs;
    c.gain = setup.factoryGain;
    c.sharpness = setup.factorySharpness;
    c.contrast = setup.factoryContrast;
    c.gamma = setup.factoryGamma;
}

using Setup = CameraSimulation::MindDevice;

// Runs `work` on the open camera under the lock.
template <typename Work>
int WithCamera(int handle, Work work)
{
    // The mutex is not recursive and stays held during `work`, which therefore must not call
    // another function that locks it.
    std::lock_guard<std::mutex> lock(Mutex());
    MindCamera* c = ByHandle(handle);
    return c ? work(*c) : kMindStatusInvalidHandle;
}

// Logs the call, then stores the value.
template <typename Value, typename Store>
int SetValue(int handle, const char* name, Value value, Store store)
{
    // The entry is written before `store` judges the value, so refused values appear in the log
    // too. A call with an invalid handle is not logged.
    return WithCamera(handle, [&](MindCamera& c) {
        Log(name, value);
        return store(c, value);
    });
}

// For settings that have no effect on the simulated picture: any value is accepted and none is
// kept.
int LogOnly(int handle, const char* name, int value)
{
    return SetValue(handle, name, value, [](MindCamera&, int) { return kMindStatusOk; });
}

// Stores without a range check; the member pointer picks the field.
template <typename Value>
int Assign(int handle, const char* name, Value value, Value MindCamera::*field)
{
    return SetValue(handle, name, value, [field](MindCamera& c, Value v) {
        c.*field = v;
        return kMindStatusOk;
    });
}

// A value the camera takes only inside its range.
int SetInRange(int handle, const char* name, int value, int Setup::*minimum, int Setup::*maximum,
               int MindCamera::*field)
{
    // Both limits are allowed: with a range of 0 to 100, 100 is stored, while 101 is refused and
    // the old value stays. The limits come from the camera's own setup.
    return SetValue(handle, name, value, [=](MindCamera& c, int v) {
        if (v < c.setup.*minimum || v > c.setup.*maximum)
            return kMindStatusInvalidParameter;
        c.*field = v;
        return kMindStatusOk;
    });
}

// Reads are not logged. The null check comes first, so a null `out` gives the parameter error even
// with an invalid handle.
template <typename Value>
int GetValue(int handle, Value* out, Value MindCamera::*field)
{
    if (!out)
        return kMindStatusInvalidParameter;
    return WithCamera(handle, [&](MindCamera& c) {
        *out = c.*field;
        return kMindStatusOk;
    });
}

}  // namespace

// On entry `count` is the room in the list, on return the number filled: with room for 2 and three
// cameras present, two are listed. Cameras that are already open are listed as well.
int CameraEnumerateDevice(MindDeviceRecord* list, int* count)
{
    if (!list || !count)
        return kMindStatusInvalidParameter;
    std::lock_guard<std::mutex> lock(Mutex());
    int found = 0;
    for (auto& camera : S().mind) {
        if (camera->vanished || found >= *count)
            continue;
        MindDeviceRecord& record = list[found++];
        // Clearing the record first leaves a final zero behind the copies, which stop one
        // character short of each field.
        std::memset(&record, 0, sizeof record);
        std::strncpy(record.productName, camera->setup.productName.c_str(), sizeof record.productName - 1);
        std::strncpy(record.serial, camera->setup.serial.c_str(), sizeof record.serial - 1);
        record.deviceId = camera->id;
    }
    *count = found;
    return kMindStatusOk;
}

// Finds the camera by the device id that enumeration put in the record. A configured open error
// takes precedence over the busy check, and a second open fails without disturbing the settings of
// the first.
int CameraInit(const MindDeviceRecord* record, int, int, int* handle)
{
    if (!record || !handle)
        return kMindStatusInvalidParameter;
    std::lock_guard<std::mutex> lock(Mutex());
    Log("CameraInit", record->deviceId);
    for (auto& camera : S().mind) {
        if (camera->id != record->deviceId || camera->vanished)
            continue;
        if (camera->setup.initError)
            return camera->setup.initError;
        if (camera->handle)
            return kMindStatusDeviceBusy;
        // Handles come from a counter, so a reopened camera gets a new one and the old handle no
        // longer resolves.
        camera->handle = S().nextMindHandle++;
        camera->playing = false;
        // Each opening starts from the factory set, so settings from an earlier session do not
        // carry over.
        LoadFactorySet(*camera);
        *handle = camera->handle;
        return kMindStatusOk;
    }
    return kMindStatusNoDevice;
}

int CameraUnInit(int handle)
{
    return WithCamera(handle, [](MindCamera& c) {
        Log("CameraUnInit");
        c.handle = 0;
        c.playing = false;
        // Wakes a waiting CameraGetImageBuffer, which then finds the handle gone and returns at
        // once instead of sleeping until its timeout.
        Wake().notify_all();
        return kMindStatusOk;
    });
}

int CameraGetCapability(int handle, MindCapability* capability)
{
    if (!capability)
        return kMindStatusInvalidParameter;
    return WithCamera(handle, [&](MindCamera& c) {
        // The initialiser below is positional, so its order must follow the fields of
        // MindCapability.
        const Setup& s = c.setup;
        *capability = {s.monoSensor ? 1 : 0, s.maxWidth,    s.maxHeight, s.sharpnessMin, s.sharpnessMax,
                       s.contrastMin,         s.contrastMax, s.gammaMin,  s.gammaMax};
        return kMindStatusOk;
    });
}

int CameraSetImageResolution(int handle, const MindResolution* r)
{
    if (!r)
        return kMindStatusInvalidParameter;
    return WithCamera(handle, [&](MindCamera& c) {
        Log("CameraSetImageResolution", r->index, r->hOffset, r->vOffset, r->fovWidth, r->fovHeight, r->width,
            r->height);
        // The window must lie on the sensor and come out unscaled. On a sensor 1280 wide, an
        // offset of 640 with a width of 640 fits exactly, and an offset of 642 is refused. A
        // refused request leaves the old resolution in place.
        const bool fits = r->index == kMindResolutionCustom && r->width > 0 && r->height > 0 && r->hOffset >= 0 &&
                          r->vOffset >= 0 && r->hOffset + r->fovWidth <= c.setup.maxWidth &&
                          r->vOffset + r->fovHeight <= c.setup.maxHeight && r->width == r->fovWidth &&
                          r->height == r->fovHeight;
        if (!fits)
            return kMindStatusInvalidParameter;
        c.resolution = *r;
        return kMindStatusOk;
    });
}

int CameraSetWbMode(int handle, int automatic) { return LogOnly(handle, "CameraSetWbMode", automatic); }

int CameraSetOnceWB(int handle)
{
    return WithCamera(handle, [](MindCamera&) {
        Log("CameraSetOnceWB");
        return kMindStatusOk;
    });
}

int CameraSetMediaType(int handle, int index) { return LogOnly(handle, "CameraSetMediaType", index); }

// Affects only what CameraImageProcess writes, not the raw frame. The caller's output buffer must
// suit the choice: 640 x 480 takes 307200 bytes in mono and 921600 in 24-bit colour.
int CameraSetIspOutFormat(int handle, unsigned format)
{
    return SetValue(handle, "CameraSetIspOutFormat", format, [](MindCamera& c, unsigned f) {
        if (f != kMindIspMono8 && f != kMindIspRgb24)
            return kMindStatusNotSupported;
        c.ispFormat = f;
        return kMindStatusOk;
    });
}

int CameraSetMonochrome(int handle, int on) { return Assign(handle, "CameraSetMonochrome", on, &MindCamera::monochrome); }

int CameraSetMirror(int handle, int direction, int on)
{
    return WithCamera(handle, [&](MindCamera&) {
        Log("CameraSetMirror", direction, on);
        return kMindStatusOk;
    });
}

int CameraSetFrameSpeed(int handle, int index) { return LogOnly(handle, "CameraSetFrameSpeed", index); }
int CameraSetTriggerMode(int handle, int mode) { return LogOnly(handle, "CameraSetTriggerMode", mode); }
int CameraSetAeState(int handle, int on) { return Assign(handle, "CameraSetAeState", on, &MindCamera::aeState); }

int CameraSetExposureTime(int handle, double microseconds)
{
    return SetValue(handle, "CameraSetExposureTime", microseconds, [](MindCamera& c, double us) {
        // Zero and negative times are refused and the previous exposure stays.
        if (us <= 0)
            return kMindStatusInvalidParameter;
        c.exposureUs = us;
        return kMindStatusOk;
    });
}

int CameraGetExposureTime(int handle, double* microseconds)
{
    return GetValue(handle, microseconds, &MindCamera::exposureUs);
}

int CameraGetAeAnalogGainRange(int handle, int* minimum, int* maximum)
{
    if (!minimum || !maximum)
        return kMindStatusInvalidParameter;
    return WithCamera(handle, [&](MindCamera& c) {
        *minimum = c.setup.gainMin;
        *maximum = c.setup.gainMax;
        return kMindStatusOk;
    });
}

int CameraSetAnalogGain(int handle, int value)
{
    return SetInRange(handle, "CameraSetAnalogGain", value, &Setup::gainMin, &Setup::gainMax, &MindCamera::gain);
}

int CameraSetSharpness(int handle, int value)
{
    return SetInRange(handle, "CameraSetSharpness", value, &Setup::sharpnessMin, &Setup::sharpnessMax,
                      &MindCamera::sharpness);
}

int CameraSetContrast(int handle, int value)
{
    return SetInRange(handle, "CameraSetContrast", value, &Setup::contrastMin, &Setup::contrastMax,
                      &MindCamera::contrast);
}

int CameraSetGamma(int handle, int value)
{
    return SetInRange(handle, "CameraSetGamma", value, &Setup::gammaMin, &Setup::gammaMax, &MindCamera::gamma);
}

int CameraGetAnalogGain(int handle, int* value) { return GetValue(handle, value, &MindCamera::gain); }
int CameraGetSharpness(int handle, int* value) { return GetValue(handle, value, &MindCamera::sharpness); }
int CameraGetContrast(int handle, int* value) { return GetValue(handle, value, &MindCamera::contrast); }
int CameraGetGamma(int handle, int* value) { return GetValue(handle, value, &MindCamera::gamma); }

// Only the factory team can be loaded; it discards the values set since opening, the resolution
// and output format included.
int CameraLoadParameter(int handle, int team)
{
    return SetValue(handle, "CameraLoadParameter", team, [](MindCamera& c, int t) {
        if (t != kMindFactoryTeam)
            return kMindStatusInvalidParameter;
        LoadFactorySet(c);
        return kMindStatusOk;
    });
}

int CameraSpecialControl(int handle, int code, int a, int b)
{
    return WithCamera(handle, [&](MindCamera&) {
        Log("CameraSpecialControl", code, a, b);
        return kMindStatusOk;
    });
}

// Commands configured to fail do so without touching `reply`. A command with no configured answer
// succeeds with an empty text, and a null reply buffer is allowed.
int CameraCommonCall(int handle, const char* command, char* reply, int replySize)
{
    if (!command)
        return kMindStatusInvalidParameter;
    return WithCamera(handle, [&](MindCamera& c) {
        Log("CameraCommonCall", command);
        if (c.setup.failingCommands.count(command))
            return kMindStatusFailed;
        if (reply && replySize > 0) {
            const auto it = c.setup.commandReplies.find(command);
            const std::string answer = it == c.setup.commandReplies.end() ? std::string() : it->second;
            // Leaves room for the final zero: with a replySize of 4, "12345" is returned as "123".
            const size_t n = std::min(answer.size(), static_cast<size_t>(replySize - 1));
            std::memcpy(reply, answer.data(), n);
            reply[n] = '\0';
        }
        return kMindStatusOk;
    });
}

int CameraPlay(int handle)
{
    return WithCamera(handle, [](MindCamera& c) {
        Log("CameraPlay");
        c.playing = true;
        // Makes the first picture due at once; the wake-up lets a grab that is already waiting
        // take it.
        c.nextFrame = Clock::now();
        Wake().notify_all();
        return kMindStatusOk;
    });
}

// The handle stays open and CameraPlay can start it again. A grab that is already reading its
// picture still delivers it.
int CameraStop(int handle)
{
    return WithCamera(handle, [](MindCamera& c) {
        Log("CameraStop");
        c.playing = false;
        return kMindStatusOk;
    });
}

// Waits until a picture is due, the camera is closed or the time runs out. A due picture is tested
// before the deadline, so a timeout of 0 can still succeed, and reading the feed may run past the
// deadline.
int CameraGetImageBuffer(int handle, MindFrameHead* head, unsigned char** rawBuffer, unsigned timeoutMs)
{
    if (!head || !rawBuffer)
        return kMindStatusInvalidParameter;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(Mutex());
    for (;;) {
        // Looked up on every pass, because the camera can be closed while the wait has released
        // the lock.
        MindCamera* c = ByHandle(handle);
        if (!c)
            return kMindStatusInvalidHandle;
        const bool delivering = c->playing && c->Delivering();
        const Clock::time_point now = Clock::now();
        if (delivering && now >= c->nextFrame) {
            // Counted from now, so late grabs build up no backlog: a picture due at 100 ms but
            // fetched at 130 with a 40 ms interval makes the next one due at 170, not 140. Set
            // before unlocking, so a second grab does not take the same turn.
            c->nextFrame = now + c->feed->Interval();
            const std::shared_ptr<FrameFeed> feed = c->feed;
            const int width = c->resolution.width, height = c->resolution.height;
            const bool mono = c->setup.monoSensor;
            // The source may block: it is read with the simulation unlocked,
            // so that the other calls (the GUI thread's enumeration, stop and
            // close) go on meanwhile.
            lock.unlock();
            const cv::Mat picture = feed->Next(width, height);
            // The clone gives the frame pixels of its own in one continuous block, independent of
            // the feed's picture.
            const cv::Mat raw = mono ? ToGray(picture).clone() : ToBgr(picture).clone();
            lock.lock();
            // The earlier pointer may be stale after the unlocked read, so both the handle and the
            // feed are checked again before anything is stored.
            c = ByHandle(handle);
            if (!c || c->feed != feed)
                return kMindStatusInvalidHandle;  // closed while the picture was read
            // Keeps the pixels alive behind the pointer handed out; the next grab replaces them,
            // so a frame should be processed before then.
            c->raw = raw;
            *head = {raw.cols, raw.rows, mono ? 0 : 1, static_cast<unsigned>(raw.total() * raw.elemSize())};
            *rawBuffer = c->raw.data;
            return kMindStatusOk;
        }
        if (now >= deadline)
            return kMindStatusTimeout;
        // While nothing is being delivered, only a wake-up or the deadline ends the wait;
        // otherwise it also ends when the next picture is due. An early wake-up just repeats the
        // checks.
        Wake().wait_until(lock, delivering ? std::min(c->nextFrame, deadline) : deadline);
    }
}

// Converts the latest grabbed frame into the caller's buffer, which must hold one or three bytes
// per pixel depending on the output format. `head` is checked for null but neither read nor
// filled.
int CameraImageProcess(int handle, unsigned char* rawBuffer, unsigned char* output, MindFrameHead* head)
{
    if (!rawBuffer || !output || !head)
        return kMindStatusInvalidParameter;
    cv::Mat raw;
    unsigned ispFormat = 0;
    int monochrome = 0;
    const int status = WithCamera(handle, [&](MindCamera& c) {
        // Accepts only the pointer from the latest grab; an older one no longer matches the stored
        // frame.
        if (c.raw.empty() || c.raw.data != rawBuffer)
            return kMindStatusInvalidParameter;
        // Copying a cv::Mat shares the pixels and counts the reference, so a grab that replaces
        // the camera's frame does not free this one.
        raw = c.raw;
        ispFormat = c.ispFormat;
        monochrome = c.monochrome;
        return kMindStatusOk;
    });
    if (status != kMindStatusOk)
        return status;
    // The pixel work needs no lock: the frame stays alive in `raw`.
    try {
        const cv::Mat gray = ToGray(raw);
        if (ispFormat == kMindIspMono8) {
            std::memcpy(output, gray.data, gray.total());
            return kMindStatusOk;
        }
        // 24-bit output: red, green, blue per pixel.
        cv::Mat rgb;
        // Monochrome keeps the 24-bit layout and repeats the grey value in all three channels, so
        // the output size does not change.
        if (raw.channels() == 1 || monochrome)
            cv::cvtColor(gray, rgb, cv::COLOR_GRAY2RGB);
        else
            cv::cvtColor(raw, rgb, cv::COLOR_BGR2RGB);
        std::memcpy(output, rgb.data, rgb.total() * rgb.elemSize());
    } catch (const cv::Exception&) {
        return kMindStatusFailed;
    }
    return kMindStatusOk;
}

// Only checks that the pointer belongs to the stored frame. Nothing is freed here, so the frame
// stays until a later grab replaces it.
int CameraReleaseImageBuffer(int handle, unsigned char* rawBuffer)
{
    return WithCamera(handle, [&](MindCamera& c) {
        return c.raw.data == rawBuffer ? kMindStatusOk : kMindStatusInvalidParameter;
    });
}
