/*
 * Simulates the MVS camera calls on top of the shared camera state: a device is enumerated, given
 * a handle, opened, set up and then grabbed from. Settings and the callback live in the handle and
 * the open flag in the camera, so several handles can refer to one camera while one at a time
 * holds it open. Grabbing runs a thread per handle that takes pictures from the camera's feed,
 * converts them to the handle's pixel format and passes them to the callback. Shared state is
 * guarded by Mutex(), which is given up while a picture is read or a callback runs.
 */
#include "mvssdk.h"

#include "simulationstate.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

using namespace camsim;

namespace {

MvsCamera* CameraById(int id)
{
    for (auto& camera : S().mvs)
        if (camera->id == id)
            return camera.get();
    return nullptr;
}

MvsCamera* CameraOf(const MvsDeviceInfo* device)
{
    if (!device)
        return nullptr;
    MvsCamera* camera = CameraById(device->deviceId);
    return camera && !camera->vanished ? camera : nullptr;
}

// Compares addresses without dereferencing the argument, so a null or unknown pointer from the
// caller yields nullptr.
MvsHandle* Handle(void* handle)
{
    for (auto& h : S().mvsHandles)
        if (h.get() == handle)
            return h.get();
    return nullptr;
}

// The handle when it belongs to an open device.
MvsHandle* OpenHandle(void* handle)
{
    MvsHandle* h = Handle(handle);
    return h && h->open ? h : nullptr;
}

// Also resets the pixel format, so a caller that wants Bayer has to select it again after
// UserSetLoad.
void LoadDefaultUserSet(MvsHandle& h, const CameraSimulation::MvsDevice& setup)
{
    h.pixelFormat = kMvsPixelMono8;
    h.exposureUs = setup.factoryExposureUs;
    h.gain = setup.factoryGain;
    h.gamma = setup.factoryGamma;
    h.sharpness = setup.factorySharpness;
}

// An RGGB mosaic of a BGR picture.
void MakeBayer(const cv::Mat& bgr, std::vector<unsigned char>& out)
{
    out.resize(bgr.total());
    for (int y = 0; y < bgr.rows; ++y) {
        const cv::Vec3b* row = bgr.ptr<cv::Vec3b>(y);
        unsigned char* dst = out.data() + static_cast<size_t>(y) * bgr.cols;
        for (int x = 0; x < bgr.cols; ++x) {
            // Channels are in BGR order, so 2 is red. Row 0 gives 2, 1, 2, 1 (R G R G) and row 1
            // gives 1, 0, 1, 0 (G B G B).
            const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 2 : 1) : (x % 2 == 0 ? 1 : 0);
            dst[x] = row[x][channel];
        }
    }
}

void GrabLoop(MvsHandle* h)
{
    std::unique_lock<std::mutex> lock(Mutex());
    for (;;) {
        MvsCamera* camera = CameraById(h->deviceId);
        // The wait paces the frames and ends early on a stop. Without a camera the loop stays
        // alive and looks again every 10 ms until the handle is stopped.
        if (WaitStop(lock, h->stop, camera ? camera->feed->Interval() : std::chrono::milliseconds(10)))
            break;
        // Looked up again because the lock is given up during the wait, and the camera may be gone
        // by now.
        camera = CameraById(h->deviceId);
        if (!camera || !camera->Delivering())
            continue;
        // A delivered size of 0 means the sensor size; with width 1280 and deliveredWidth 640 the
        // frames come 640 wide although MV_CC_GetIntValue still reports 1280.
        const int width = camera->setup.deliveredWidth ? camera->setup.deliveredWidth : camera->setup.width;
        const int height = camera->setup.deliveredHeight ? camera->setup.deliveredHeight : camera->setup.height;
        const std::shared_ptr<FrameFeed> feed = camera->feed;
        // Copied under the lock, so that the conversion and the frame info agree on one format
        // even if the handle's changes meanwhile.
        const unsigned pixelFormat = h->pixelFormat;
        MvsImageCallbackFn callback = h->callback;
        void* user = h->user;
        // The source may block: read and converted with the simulation
        // unlocked; h->frame belongs to this thread.
        lock.unlock();
        int number = 0;
        const cv::Mat picture = feed->Next(width, height, &number);
        if (pixelFormat == kMvsPixelBayerRG8) {
            MakeBayer(ToBgr(picture), h->frame);
        } else {
            const cv::Mat gray = ToGray(picture);
            h->frame.assign(gray.data, gray.data + gray.total());
        }
        MvsFrameInfo info{static_cast<unsigned short>(width), static_cast<unsigned short>(height), pixelFormat,
                          static_cast<unsigned>(h->frame.size()), static_cast<unsigned>(number)};
        // A stop asked for meanwhile ends the loop before any callback.
        if (callback && !h->stop)
            callback(h->frame.data(), &info, user);
        lock.lock();
    }
    --LiveThreads();
}

// Stops the callback thread; when this returns no callback runs any more.
void StopGrabLoop(std::unique_lock<std::mutex>& lock, MvsHandle* h)
{
    // Set before the join, which would otherwise wait for a loop that has no reason to end.
    // CloseHandle comes here even if nothing is grabbing.
    h->stop = true;
    Join(lock, h->thread);
    h->grabbing = false;
}

// Ends grabbing and gives the device free again.
void CloseHandle(std::unique_lock<std::mutex>& lock, MvsHandle* h)
{
    StopGrabLoop(lock, h);
    // Only the handle that opened the camera may free it: if A holds it and B was refused,
    // destroying B must leave the camera open for A.
    if (h->open)
        if (MvsCamera* camera = CameraById(h->deviceId))
            camera->open = false;
    h->open = false;
}

}  // namespace

int MV_CC_EnumDevices(unsigned layerMask, MvsDeviceList* list)
{
    if (!list)
        return kMvsErrorParameter;
    std::lock_guard<std::mutex> lock(Mutex());
    Log("MV_CC_EnumDevices", layerMask);
    list->deviceCount = 0;
    // The list gets pointers into the simulation's own records, not copies, so they last only as
    // long as the camera does. A mask of 5 matches GigE (1) and USB (4); cameras beyond
    // kMvsMaxDevices are left out without an error.
    for (auto& camera : S().mvs)
        if (!camera->vanished && (camera->info.transportLayer & layerMask) && list->deviceCount < kMvsMaxDevices)
            list->devices[list->deviceCount++] = &camera->info;
    return kMvsOk;
}

int MV_CC_CreateHandle(void** handle, const MvsDeviceInfo* device)
{
    if (!handle)
        return kMvsErrorParameter;
    std::lock_guard<std::mutex> lock(Mutex());
    Log("MV_CC_CreateHandle");
    MvsCamera* camera = CameraOf(device);
    if (!camera)
        return kMvsErrorParameter;
    auto h = std::make_unique<MvsHandle>();
    h->deviceId = camera->id;
    LoadDefaultUserSet(*h, camera->setup);
    *handle = h.get();
    // Moving the unique_ptr leaves the object where it is, so the address handed out stays valid
    // when the vector grows.
    S().mvsHandles.push_back(std::move(h));
    return kMvsOk;
}

int MV_CC_OpenDevice(void* handle, unsigned, unsigned short)
{
    std::lock_guard<std::mutex> lock(Mutex());
    MvsHandle* h = Handle(handle);
    if (!h)
        return kMvsErrorHandle;
    Log("MV_CC_OpenDevice");
    MvsCamera* camera = CameraById(h->deviceId);
    if (!camera || camera->vanished || camera->open)
        return kMvsErrorAccess;
    if (camera->setup.openError)
        return camera->setup.openError;
    camera->open = true;
    h->open = true;
    return kMvsOk;
}

// Works on a handle that is not open as well, so closing twice succeeds. The handle keeps its
// settings and can be opened again.
int MV_CC_CloseDevice(void* handle)
{
    std::unique_lock<std::mutex> lock(Mutex());
    MvsHandle* h = Handle(handle);
    if (!h)
        return kMvsErrorHandle;
    Log("MV_CC_CloseDevice");
    CloseHandle(lock, h);
    return kMvsOk;
}

int MV_CC_DestroyHandle(void* handle)
{
    std::unique_lock<std::mutex> lock(Mutex());
    MvsHandle* h = Handle(handle);
    if (!h)
        return kMvsErrorHandle;
    Log("MV_CC_DestroyHandle");
    // GrabLoop holds a raw pointer to the handle, so its thread has to be joined before the erase
    // frees it.
    CloseHandle(lock, h);
    auto& handles = S().mvsHandles;
    handles.erase(std::remove_if(handles.begin(), handles.end(), [h](auto& p) { return p.get() == h; }),
                  handles.end());
    return kMvsOk;
}

bool MV_CC_IsDeviceAccessible(const MvsDeviceInfo* device, unsigned)
{
    std::lock_guard<std::mutex> lock(Mutex());
    MvsCamera* camera = CameraOf(device);
    return camera && !camera->open && camera->setup.accessible;
}

// Needs a handle but not an open device. The new address and mask show in later enumerations and
// through device pointers already handed out; the gateway is only logged.
int MV_GIGE_ForceIpEx(void* handle, unsigned address, unsigned mask, unsigned gateway)
{
    std::lock_guard<std::mutex> lock(Mutex());
    MvsHandle* h = Handle(handle);
    if (!h)
        return kMvsErrorHandle;
    Log("MV_GIGE_ForceIpEx", address, mask, gateway);
    MvsCamera* camera = CameraById(h->deviceId);
    if (!camera)
        return kMvsErrorAccess;
    if (camera->setup.forceIpError)
        return camera->setup.forceIpError;
    camera->info.currentIp = address;
    camera->info.currentSubnetMask = mask;
    return kMvsOk;
}

int MV_CC_SetEnumValue(void* handle, const char* key, unsigned value)
{
    std::lock_guard<std::mutex> lock(Mutex());
    MvsHandle* h = OpenHandle(handle);
    if (!h || !key)
        return kMvsErrorHandle;
    Log("MV_CC_SetEnumValue", key, value);
    if (std::strcmp(key, "PixelFormat") == 0) {
        const MvsCamera* camera = CameraById(h->deviceId);
        const bool supported = value == kMvsPixelMono8 || (value == kMvsPixelBayerRG8 && camera->setup.colourSensor);
        if (!supported)
            return kMvsErrorNotSupported;
        // The format is fixed while grabbing; the support check comes first, so an unsupported
        // value gives kMvsErrorNotSupported even then.
        if (h->grabbing)
            return kMvsErrorAccess;
        h->pixelFormat = value;
    }
    return kMvsOk;
}

int MV_CC_SetCommandValue(void* handle, const char* key)
{
    std::lock_guard<std::mutex> lock(Mutex());
    MvsHandle* h = OpenHandle(handle);
    if (!h || !key)
        return kMvsErrorHandle;
    Log("MV_CC_SetCommandValue", key);
    if (std::strcmp(key, "UserSetLoad") != 0)
        return kMvsErrorNotSupported;
    LoadDefaultUserSet(*h, CameraById(h->deviceId)->setup);
    return kMvsOk;
}

int MV_CC_SetBoolValue(void* handle, const char* key, bool value)
{
    std::lock_guard<std::mutex> lock(Mutex());
    if (!OpenHandle(handle) || !key)
        return kMvsErrorHandle;
    Log("MV_CC_SetBoolValue", key, value ? "true" : "false");
    return kMvsOk;
}

int MV_CC_SetFloatValue(void* handle, const char* key, float value)
{
    std::lock_guard<std::mutex> lock(Mutex());
    MvsHandle* h = OpenHandle(handle);
    if (!h || !key)
        return kMvsErrorHandle;
    Log("MV_CC_SetFloatValue", key, value);
    const auto& setup = CameraById(h->deviceId)->setup;
    // Range errors leave the old value in place. A key other than the three below is logged and
    // reported as success, unlike in MV_CC_SetIntValue, which refuses it.
    if (std::strcmp(key, "ExposureTime") == 0) {
        if (value <= 0)
            return kMvsErrorParameter;
        h->exposureUs = value;
    } else if (std::strcmp(key, "Gain") == 0) {
        if (value < setup.gainMin || value > setup.gainMax)
            return kMvsErrorParameter;
        h->gain = value;
    } else if (std::strcmp(key, "Gamma") == 0) {
        if (value < setup.gammaMin || value > setup.gammaMax)
            return kMvsErrorParameter;
        h->gamma = value;
    }
    return kMvsOk;
}

int MV_CC_SetIntValue(void* handle, const char* key, unsigned value)
{
    std::lock_guard<std::mutex> lock(Mutex());
    MvsHandle* h = OpenHandle(handle);
    if (!h || !key)
        return kMvsErrorHandle;
    Log("MV_CC_SetIntValue", key, value);
    const auto& setup = CameraById(h->deviceId)->setup;
    if (std::strcmp(key, "Sharpness") != 0)
        return kMvsErrorNotSupported;
    if (value < setup.sharpnessMin || value > setup.sharpnessMax)
        return kMvsErrorParameter;
    h->sharpness = value;
    return kMvsOk;
}

int MV_CC_GetIntValue(void* handle, const char* key, MvsIntValue* value)
{
    std::lock_guard<std::mutex> lock(Mutex());
    MvsHandle* h = OpenHandle(handle);
    if (!h || !key || !value)
        return kMvsErrorHandle;
    const auto& setup = CameraById(h->deviceId)->setup;
    if (std::strcmp(key, "Width") == 0)
        *value = {static_cast<unsigned>(setup.width), static_cast<unsigned>(setup.width), 1};
    else if (std::strcmp(key, "Height") == 0)
        *value = {static_cast<unsigned>(setup.height), static_cast<unsigned>(setup.height), 1};
    else
        return kMvsErrorNotSupported;
    return kMvsOk;
}

namespace {
// Shared body of the getters: `read` runs under the lock and builds the whole answer from the
// handle's current value and the camera's limits.
template <typename Value, typename Read>
int ReadValue(void* handle, Value* value, Read read)
{
    std::lock_guard<std::mutex> lock(Mutex());
    MvsHandle* h = OpenHandle(handle);
    if (!h || !value)
        return kMvsErrorHandle;
    *value = read(*h, CameraById(h->deviceId)->setup);
    return kMvsOk;
}
using Setup = CameraSimulation::MvsDevice;
}  // namespace

int MV_CC_GetGain(void* handle, MvsFloatValue* value)
{
    return ReadValue(handle, value, [](MvsHandle& h, const Setup& s) { return MvsFloatValue{h.gain, s.gainMax, s.gainMin}; });
}

int MV_CC_GetGamma(void* handle, MvsFloatValue* value)
{
    return ReadValue(handle, value,
                     [](MvsHandle& h, const Setup& s) { return MvsFloatValue{h.gamma, s.gammaMax, s.gammaMin}; });
}

int MV_CC_GetSharpness(void* handle, MvsIntValue* value)
{
    return ReadValue(handle, value, [](MvsHandle& h, const Setup& s) {
        return MvsIntValue{h.sharpness, s.sharpnessMax, s.sharpnessMin};
    });
}

int MV_CC_GetExposureTime(void* handle, MvsFloatValue* value)
{
    return ReadValue(handle, value, [](MvsHandle& h, const Setup&) { return MvsFloatValue{h.exposureUs, 1e7f, 1.0f}; });
}

int MV_CC_RegisterImageCallBack(void* handle, MvsImageCallbackFn callback, void* user)
{
    std::lock_guard<std::mutex> lock(Mutex());
    MvsHandle* h = OpenHandle(handle);
    if (!h)
        return kMvsErrorHandle;
    Log("MV_CC_RegisterImageCallBack");
    // Refused while grabbing, so a running loop sees one callback and user pair throughout. A null
    // callback is accepted; GrabLoop then reads frames without passing them on.
    if (h->grabbing)
        return kMvsErrorOrder;
    h->callback = callback;
    h->user = user;
    return kMvsOk;
}

int MV_CC_StartGrabbing(void* handle)
{
    std::lock_guard<std::mutex> lock(Mutex());
    MvsHandle* h = OpenHandle(handle);
    if (!h)
        return kMvsErrorHandle;
    Log("MV_CC_StartGrabbing");
    if (h->grabbing)
        return kMvsErrorOrder;
    h->grabbing = true;
    // Left true by an earlier stop, so it must be cleared before the new thread looks at it. The
    // count goes up here rather than in the thread, so it already includes the thread when that
    // starts.
    h->stop = false;
    ++LiveThreads();
    h->thread = std::thread(GrabLoop, h);
    return kMvsOk;
}

// A closed handle is still found here, but closing has ended the grabbing, so the answer is
// kMvsErrorOrder.
int MV_CC_StopGrabbing(void* handle)
{
    std::unique_lock<std::mutex> lock(Mutex());
    MvsHandle* h = Handle(handle);
    if (!h)
        return kMvsErrorHandle;
    Log("MV_CC_StopGrabbing");
    if (!h->grabbing)
        return kMvsErrorOrder;
    StopGrabLoop(lock, h);
    return kMvsOk;
}

int MV_CC_ConvertPixelType(void* handle, MvsConvertParam* p)
{
    if (!p || !p->srcData || !p->dstBuffer)
        return kMvsErrorParameter;
    {
        // Held just for the handle check; the conversion works on the caller's buffers alone and
        // can run without blocking other calls.
        std::lock_guard<std::mutex> lock(Mutex());
        if (!Handle(handle))
            return kMvsErrorHandle;
    }
    const size_t pixels = static_cast<size_t>(p->width) * p->height;
    // Both source formats take one byte per pixel and RGB8 takes three: 640 x 480 needs 307200
    // bytes in and 921600 out.
    if (p->dstPixelType != kMvsPixelRgb8 || p->srcDataLength < pixels)
        return kMvsErrorParameter;
    if (p->dstBufferSize < 3 * pixels)
        return kMvsErrorBufferSize;
    try {
        const cv::Mat source(p->height, p->width, CV_8UC1, p->srcData);
        // Wraps the caller's buffer. Size and type already match what cvtColor produces, so it
        // writes there instead of allocating.
        cv::Mat target(p->height, p->width, CV_8UC3, p->dstBuffer);
        if (p->srcPixelType == kMvsPixelMono8)
            cv::cvtColor(source, target, cv::COLOR_GRAY2RGB);
        else if (p->srcPixelType == kMvsPixelBayerRG8)
            cv::cvtColor(source, target, cv::COLOR_BayerBG2RGB);  // OpenCV names an RGGB mosaic "BG"
        else
            return kMvsErrorNotSupported;
    } catch (const cv::Exception&) {
        // OpenCV throws on input it cannot convert, such as an empty picture of width 0; the
        // caller expects a code instead.
        return kMvsErrorParameter;
    }
    p->dstLength = static_cast<unsigned>(3 * pixels);
    return kMvsOk;
}

int MV_CC_SetBalanceWhiteAuto(void* handle, unsigned mode)
{
    std::lock_guard<std::mutex> lock(Mutex());
    if (!OpenHandle(handle))
        return kMvsErrorHandle;
    Log("MV_CC_SetBalanceWhiteAuto", mode);
    return kMvsOk;
}
