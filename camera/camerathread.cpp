/*
 * Moves camera frames into the displayBuffer of a view. The grab loop does this for MindVision,
 * network and capture cameras, while a Hikrobot frame is written straight from the SDK's callback.
 * A network picture takes more steps: RealDataCallback feeds the stream to the player,
 * PlayerDisplayCallback stores the decoded picture in sdkBuffer, and the next NetCameraPass
 * converts it. Writes to displayBuffer and the new-frame flag are made under the gCamMutex of the
 * view's index.
 */
#include "camerathread.h"

#include "cammerwidgetbase.h"
#include "frameconvert.h"
#include "globals.h"
#include "systemparam.h"

#include <QMutexLocker>

#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned kPlayerStreamBufferBytes = 46086480;
constexpr int kSdkWaitMs = 100;

bool ColourMode() { return gColorCamera != 0; }

// Marks the view's display buffer as holding a new frame; the caller holds
// gCamMutex of the view.
void MarkFrameReady(const CammerWidgetBase& v) { gFrameReady[v.cameraIndex] = true; }

// Processing and colour conversion run before the lock is taken, so that it is held just for the
// copy into displayBuffer.
void MindVisionPass(CammerWidgetBase& v)
{
    if (CameraGetImageBuffer(v.mvHandle, &v.mvFrameHead, &v.mvRawBuffer, kSdkWaitMs) != kMindStatusOk)
        return;
    CameraImageProcess(v.mvHandle, v.mvRawBuffer, v.sdkBuffer, &v.mvFrameHead);
    const bool colour = ColourMode();
    // The two converters take their buffers in opposite order: RGB2RGBA wants the target first,
    // Gray2RGBA the source.
    if (colour) {
        // A mono sensor delivers 8-bit gray in colour mode too.
        if (v.colourSensor)
            CameraPixels::RGB2RGBA(v.rgbBuffer, v.sdkBuffer, v.imageWidth, v.imageHeight);
        else
            CameraPixels::Gray2RGBA(v.sdkBuffer, v.rgbBuffer, v.imageWidth, v.imageHeight);
    }
    {
        QMutexLocker lock(gCamMutex[v.cameraIndex]);
        if (colour)
            std::memcpy(v.displayBuffer, v.rgbBuffer, v.frameBytes);
        else
            std::memcpy(v.displayBuffer, v.sdkBuffer, v.pixelCount);
        MarkFrameReady(v);
    }
    // A buffer taken from the SDK has to be given back, or the SDK runs out of buffers for new
    // frames.
    CameraReleaseImageBuffer(v.mvHandle, v.mvRawBuffer);
}

void NetCameraPass(CammerWidgetBase& v)
{
    QMutexLocker lock(gCamMutex[v.cameraIndex]);
    // Set by PlayerDisplayCallback and cleared below under the same mutex, so a stored picture is
    // converted once and not while it is being written.
    if (!v.sdkFrameReady)
        return;
    if (ColourMode())
        YV12ToRGBA(v.sdkBuffer, v.displayBuffer, v.imageWidth, v.imageHeight);
    else
        YV12ToGray(v.sdkBuffer, v.displayBuffer, v.imageWidth, v.imageHeight);
    v.sdkFrameReady = false;
    MarkFrameReady(v);
}

void CapturePass(CammerWidgetBase& v)
{
    cv::Mat frame;
    try {
        // Reading can block, so it is done before the mutex is taken.
        if (!v.capture.read(frame) || frame.empty())
            return;
    } catch (const cv::Exception&) {
        return;
    }
    const bool colour = ColourMode();
    QMutexLocker lock(gCamMutex[v.cameraIndex]);
    cv::Mat converted;
    try {
        cv::cvtColor(frame, converted, colour ? cv::COLOR_BGR2BGRA : cv::COLOR_BGR2GRAY);
    } catch (const cv::Exception&) {
        return;
    }
    const size_t wanted = colour ? v.frameBytes : v.pixelCount;
    // The device may deliver another size than it reported at the open, so the smaller byte count
    // wins: in colour a 1920 x 1080 view wants 8294400 bytes, but a 1280 x 720 frame has 3686400.
    std::memcpy(v.displayBuffer, converted.data, std::min(wanted, converted.total() * converted.elemSize()));
    MarkFrameReady(v);
}

}  // namespace

CameraThread::CameraThread(CammerWidgetBase* owner) : QThread(owner), view(owner) {}

void CameraThread::StartLoop()
{
    {
        std::lock_guard<std::mutex> lock(loopMutex_);
        running = true;
        // The loop has not decided to end yet, so its next KeepLooping sees running set and goes
        // on.
        if (loopActive_)
            return;
    }
    // The last run has decided to end: what is left of it is its return.
    wait();
    {
        std::lock_guard<std::mutex> lock(loopMutex_);
        // Has to be set before the start: the first KeepLooping returns this value and would
        // otherwise end the new run at once.
        loopActive_ = true;
    }
    start(QThread::InheritPriority);
}

void CameraThread::StopLoop()
{
    std::lock_guard<std::mutex> lock(loopMutex_);
    running = false;
}

bool CameraThread::KeepLooping()
{
    std::lock_guard<std::mutex> lock(loopMutex_);
    if (!running)
        loopActive_ = false;
    return loopActive_;
}

void CameraThread::run()
{
    msleep(300);
    while (KeepLooping()) {
        switch (view->cameraType) {
        case CamMindVision:
            MindVisionPass(*view);
            break;
        case CamNetDvr:
            NetCameraPass(*view);
            break;
        case CamCapture:
            CapturePass(*view);
            break;
        default:  // Hikrobot frames come by callback; demo views get none.
            break;
        }
        // This pause comes on top of the pass, so a MindVision round that gets no frame takes
        // about 110 ms.
        msleep(10);
    }
}

void MvsImageCallback(unsigned char* frameData, MvsFrameInfo* frameInfo, void* user)
{
    if (!frameInfo || !frameData)
        return;
    CammerWidgetBase& v = *static_cast<CammerWidgetBase*>(user);
    // Only a whole frame of the opened size goes on: its length is checked
    // against what the conversion or the copy reads.
    if (frameInfo->width != v.imageWidth || frameInfo->height != v.imageHeight ||
        frameInfo->frameLength < static_cast<unsigned>(v.pixelCount))
        return;
    const bool colour = ColourMode();
    QMutexLocker lock(gCamMutex[v.cameraIndex]);
    if (frameInfo->pixelType == kMvsPixelMono8) {
        // What a mono sensor delivers, in either mode.
        if (colour)
            CameraPixels::Gray2RGBA(frameData, v.displayBuffer, v.imageWidth, v.imageHeight);
        else
            std::memcpy(v.displayBuffer, frameData, v.pixelCount);
    } else {
        // Conversion goes through rgbBuffer, which is allocated for colour mode only, so in gray
        // mode a frame that is not Mono8 is dropped.
        if (!colour)
            return;
        v.mvsConvert.srcData = frameData;
        v.mvsConvert.srcDataLength = frameInfo->frameLength;
        v.mvsConvert.srcPixelType = frameInfo->pixelType;
        v.mvsConvert.dstBuffer = v.rgbBuffer;  // made after the open filled the rest
        if (MV_CC_ConvertPixelType(v.mvsHandle, &v.mvsConvert) != kMvsOk)
            return;
        CameraPixels::RGB2RGBA(v.displayBuffer, v.rgbBuffer, v.imageWidth, v.imageHeight);
    }
    MarkFrameReady(v);
}

void RealDataCallback(int, unsigned dataType, unsigned char* data, unsigned size, void* user)
{
    CammerWidgetBase& v = *static_cast<CammerWidgetBase*>(user);
    if (dataType == kNetDataHeader) {
        if (v.playPort >= 0)
            return;
        // A port taken before a later step fails stays held, so that later
        // headers are ignored.
        if (!PlayM4_GetPort(&v.playPort) || size == 0)
            return;
        if (!PlayM4_SetStreamOpenMode(v.playPort, kPlayStreamRealTime) ||
            !PlayM4_OpenStream(v.playPort, data, size, kPlayerStreamBufferBytes) ||
            !PlayM4_SetDisplayCallBackEx(v.playPort, PlayerDisplayCallback, &v) || !PlayM4_SetDisplayBuf(v.playPort, 1))
            return;
        if (!PlayM4_Play(v.playPort, nullptr))
            LOG(INFO) << "PlayM4_Play failed, error " << PlayM4_GetLastError(v.playPort);
    } else if (dataType == kNetDataStream) {
        if (size == 0 || v.playPort == -1)
            return;
        if (!PlayM4_InputData(v.playPort, data, size)) {
            const unsigned error = PlayM4_GetLastError(v.playPort);
            LOG(INFO) << "PlayM4_InputData failed, error " << error;
            // Holds up the thread that delivers the stream, giving the player time to use up its
            // buffer; the refused data is not fed again.
            if (error == kPlayErrorBufferFull)
                QThread::sleep(2);
        }
    }
}

void PlayerDisplayCallback(PlayM4DisplayInfo* info)
{
    if (!info || !info->buffer || info->length <= 0)
        return;
    CammerWidgetBase& v = *static_cast<CammerWidgetBase*>(info->user);
    QMutexLocker lock(gCamMutex[v.cameraIndex]);
    // sdkBuffer has 4 bytes per pixel and YV12 needs 1.5: at 384 x 288 a picture takes 165888 of
    // 442368 bytes. A picture the loop has not fetched yet is overwritten by the newer one.
    std::memcpy(v.sdkBuffer, info->buffer, std::min(info->length, 4 * v.pixelCount));
    v.sdkFrameReady = true;
}
