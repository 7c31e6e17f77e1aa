/*
 * Takes one camera view through its life: OpenCamera opens the device by its type, derives sizes
 * and scales, makes the frame buffers and applies the settings; StartGrab and StopGrab switch the
 * stream and the grab loop; CloseCamera ends the thread and gives the device back. The opened flag
 * in the main window ties them together, as the last three do nothing while it is clear. Each
 * successful device open makes a new grab thread, which CloseCamera deletes. The frame buffers
 * outlive a close, so a camera that comes back must have the size they were made for.
 */
#include "cammerwidgetbase.h"

#include "accesssettings.h"
#include "cameraglobals.h"
#include "camerahost.h"
#include "camerathread.h"
#include "capturedevice.h"
#include "mainwindowbase.h"
#include "playm4.h"
#include "systemparam.h"
#include "visionlib.h"

#include <QByteArray>
#include <QDebug>
#include <QSize>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kStatusBufferBytes = 8 * 1024;
// The devices in use are kept as bits of one 32-bit value, so 31 is the highest index that has a
// bit.
constexpr int kLastCaptureIndex = 31;
constexpr unsigned short kNetPort = 8000;
constexpr int kNetChannel = 1;
const QSize kDemoSize(1920, 1080);
const QSize kNetPresetSize(384, 288);

void Record(const QString& text)
{
    if (gMainWindowBase)
        gMainWindowBase->InsertRecord(text);
}

// The part of a MindVision sensor that is used: with lens optimisation the
// centre that the lenses of the common sensor sizes cover sharply.
QSize MindOutputSize(int maxWidth, int maxHeight)
{
    // Only the width is looked up. A 2048 wide sensor is cut to 1600 x 1200, while a width that is
    // not listed keeps the full sensor size.
    if (gLensOptimize) {
        switch (maxWidth) {
        case 1280:
            return {1120, 840};
        case 1600:
            return {1300, 1000};
        case 2048:
            return {1600, 1200};
        case 3088:
            return {2592, 1944};
        default:
            break;
        }
    }
    return {maxWidth, maxHeight};
}

// Cuts the text to N - 1 bytes so that the terminator fits: 20 bytes going into a char[16] leave
// 15 and the zero.
template <size_t N>
void CopyText(char (&to)[N], const QByteArray& text)
{
    const size_t n = std::min(static_cast<size_t>(text.size()), N - 1);
    std::memcpy(to, text.constData(), n);
    to[n] = '\0';
}

bool CaptureBitSet(int index) { return (static_cast<unsigned>(gCaptureDevicesInUse) >> index) & 1u; }

// The bits are handled as unsigned because index 31 is the sign bit of the int they are stored in.
// With devices 0 and 2 in use the value is 5, and releasing device 0 leaves 4.
void SetCaptureBit(int index, bool on)
{
    unsigned bits = static_cast<unsigned>(gCaptureDevicesInUse);
    bits = on ? (bits | (1u << index)) : (bits & ~(1u << index));
    gCaptureDevicesInUse = static_cast<int>(bits);
}

}  // namespace

CammerWidgetBase::CammerWidgetBase(QWidget* parent, const CameraEntry& entry) : QWidget(parent)
{
    statusBuffer = new unsigned char[kStatusBufferBytes]();
    // The view takes the current count as its index and does not raise it. That index selects its
    // mutex, its new-frame flag and its opened flag.
    cameraIndex = gCameraCount;
    cameraType = entry.cameraType;
    sdkIndex = entry.sdkIndex;
    std::memcpy(serial, entry.serial, sizeof serial);
    serial[sizeof serial - 1] = '\0';
    // Provisional for a MindVision camera: OpenMindVision decides again from the product name.
    isThermal = cameraType == CamNone || cameraType == CamNetDvr;
    // Copied without forcing a terminator, which is why OpenNetCamera reads the address with a
    // length limit.
    if (isThermal)
        std::memcpy(netAddress, entry.address, sizeof netAddress);
}

CammerWidgetBase::~CammerWidgetBase()
{
    // Views normally live as long as the process; one destroyed while open
    // must not leave its grab thread or SDK callbacks running.
    if (IsOpen()) {
        // StopGrab has to come first, since CloseCamera clears the opened flag and StopGrab would
        // then return without doing anything.
        StopGrab();
        CloseCamera();
    }
    // Freed after the close has waited for the grab thread, whose passes write into these buffers.
    // Those that were not made are null, which delete[] accepts.
    delete[] displayBuffer;
    delete[] sdkBuffer;
    delete[] rgbBuffer;
    delete[] statusBuffer;
}

bool CammerWidgetBase::IsOpen() const
{
    // Valid indexes are 0 to 7. Without a main window a view counts as closed.
    return gMainWindowBase && cameraIndex >= 0 && cameraIndex < 8 && gMainWindowBase->cameraOpened[cameraIndex];
}

void CammerWidgetBase::SetOpened(bool opened)
{
    if (gMainWindowBase && cameraIndex >= 0 && cameraIndex < 8)
        gMainWindowBase->cameraOpened[cameraIndex] = opened;
}

bool CammerWidgetBase::SetCapture(int property, double value)
{
    return SetCaptureProperty(capture, captureIndex, property, value);
}

void CammerWidgetBase::OpenCamera()
{
    SetOpened(false);
    // Saved now because the open functions overwrite the image size; the comparison below needs
    // the size the buffers were made for.
    const int openedWidth = imageWidth;
    const int openedHeight = imageHeight;
    bool opened = false;
    switch (cameraType) {
    case CamNone:
        imageWidth = kDemoSize.width();
        imageHeight = kDemoSize.height();
        opened = true;
        break;
    case CamMindVision:
        opened = OpenMindVision();
        break;
    case CamHikrobot:
        opened = OpenHikrobot();
        break;
    case CamNetDvr:
        opened = OpenNetCamera();
        break;
    case CamCapture:
        opened = OpenCapture();
        break;
    default:
        break;
    }
    if (!opened)
        return;
    // The flag and the thread have to exist before the size check, because CloseCamera returns at
    // once on a view that is not marked open and otherwise waits for the thread and deletes it.
    SetOpened(true);
    grabThread = new CameraThread(this);
    if (displayBuffer && (imageWidth != openedWidth || imageHeight != openedHeight)) {
        // The frame buffers, templates and ROIs are those of the size it
        // had: a camera that comes back at another size stays closed, and
        // so lost with the clamp held, until the monitor is restarted.
        if (!sizeChangeLogged)
            LOG(WARNING) << "camera " << cameraIndex + 1 << " reopened at " << imageWidth << "x" << imageHeight
                         << " instead of " << openedWidth << "x" << openedHeight << ": kept closed";
        sizeChangeLogged = true;
        CloseCamera();
        imageWidth = openedWidth;
        imageHeight = openedHeight;
        return;
    }
    // Recorded only once the camera is really kept open.
    if (cameraType == CamMindVision)
        Record(QStringLiteral("Mind Open %1 = %2").arg(cameraIndex + 1).arg(gCameraSerials[cameraIndex]));
    openFailureRecorded = false;

    pixelCount = imageWidth * imageHeight;
    // Colour takes four bytes per pixel and gray one: 1920 x 1080 gives 2073600 pixels and 8294400
    // or 2073600 bytes.
    frameBytes = gColorCamera ? 4 * pixelCount : pixelCount;
    // Factor from image to shown size: an image 1920 wide shown at 960 gives 0.5.
    viewScaleX = roiScaleX = static_cast<float>(gShowW) / imageWidth;
    viewScaleY = roiScaleY = static_cast<float>(gShowH) / imageHeight;
    AllocateFrameBuffers();

    SetTriggerMode();
    SetGain();
    SetExposure();
    SetContrast();
    SetSharpness();
    SetGamma();
}

void CammerWidgetBase::AllocateFrameBuffers()
{
    // Made once: a camera reopened after a loss keeps the buffers it had.
    if (displayBuffer || pixelCount <= 0)
        return;
    // displayBuffer fits the mode, but sdkBuffer has four bytes per pixel in both modes, enough
    // for the RGB24 of a MindVision camera and the YV12 of the player. rgbBuffer stays null in
    // gray mode.
    displayBuffer = new unsigned char[frameBytes]();
    sdkBuffer = new unsigned char[4 * static_cast<size_t>(pixelCount)]();
    if (gColorCamera)
        rgbBuffer = new unsigned char[frameBytes]();
}

bool CammerWidgetBase::OpenMindVision()
{
    if (sdkIndex < 0 || sdkIndex >= 12)
        return false;
    const MindDeviceRecord& record = gMvDevices[sdkIndex];
    // The name may fill its field without a terminator, so the search is limited to the field's
    // size.
    isThermal = QByteArray(record.productName, qstrnlen(record.productName, sizeof record.productName))
                    .contains("MV-GF120");
    if (isThermal)
        qDebug("found MV-GF120 : %d", sdkIndex);

    const int status = CameraInit(&record, -1, -1, &mvHandle);
    if (status != kMindStatusOk) {
        // Further failed attempts stay silent until OpenCamera has kept a camera open and clears
        // the flag.
        if (!openFailureRecorded)
            Record(QStringLiteral("Mind Fail = %1").arg(status));
        openFailureRecorded = true;
        return false;
    }

    CameraGetCapability(mvHandle, &mvCapability);
    colourSensor = !mvCapability.monoSensor;
    if (gCameraHost)
        gCameraHost->ResetThermalParameters();
    CameraSpecialControl(mvHandle, kMindControlOpen, 0, 0);

    // The sensor and image sizes have to be set before the two Apply calls, which compute the
    // offsets and choose the format from them.
    sensorMaxWidth = mvCapability.maxWidth;
    sensorMaxHeight = mvCapability.maxHeight;
    const QSize size = MindOutputSize(sensorMaxWidth, sensorMaxHeight);
    imageWidth = size.width();
    imageHeight = size.height();
    ApplyMindResolution();
    ApplyMindOutputFormat(true);
    CameraSetMirror(mvHandle, kMindMirrorHorizontal, 0);
    CameraSetMirror(mvHandle, kMindMirrorVertical, 0);
    CameraSetFrameSpeed(mvHandle, 0);
    return true;
}

// Centres the used part on the sensor by halving what is left over. For 1120 x 840 on a 1280 x
// 1024 sensor the offsets are 80 and 92; at full size both are 0.
void CammerWidgetBase::ApplyMindResolution()
{
    const MindResolution resolution{kMindResolutionCustom,
                                    (sensorMaxWidth - imageWidth) / 2,
                                    (sensorMaxHeight - imageHeight) / 2,
                                    imageWidth,
                                    imageHeight,
                                    imageWidth,
                                    imageHeight};
    CameraSetImageResolution(mvHandle, &resolution);
}

// The format chosen here must match what MindVisionPass reads from sdkBuffer: three bytes per
// pixel for a colour sensor in colour mode, otherwise one. The palette branch needs both the
// caller's request and a camera recognised as thermal.
void CammerWidgetBase::ApplyMindOutputFormat(bool thermalPalette)
{
    if (!colourSensor) {
        CameraSetIspOutFormat(mvHandle, kMindIspMono8);
        CameraSetMonochrome(mvHandle, 0);
        return;
    }
    CameraSetWbMode(mvHandle, 0);
    const bool width2048 = sensorMaxWidth == 2048;
    if (gColorCamera) {
        if (thermalPalette && isThermal) {
            CameraSpecialControl(mvHandle, kMindControlPalette, 0, 0);
            CameraSetMediaType(mvHandle, 1);
            CameraSetIspOutFormat(mvHandle, kMindIspRgb24);
        } else if (width2048) {
            CameraSetIspOutFormat(mvHandle, kMindIspRgb24);
            CameraSetMonochrome(mvHandle, 0);
        } else {
            CameraSetMediaType(mvHandle, 0);
            CameraSetIspOutFormat(mvHandle, kMindIspRgb24);
        }
    } else if (width2048) {
        CameraSetIspOutFormat(mvHandle, kMindIspMono8);
        CameraSetMonochrome(mvHandle, 1);
    } else {
        CameraSetMediaType(mvHandle, 1);
        CameraSetIspOutFormat(mvHandle, kMindIspMono8);
    }
}

// Bayer needs both a colour sensor and colour mode. In gray mode MvsImageCallback drops whatever
// is not Mono8, so a colour sensor has to be switched to Mono8 there.
unsigned CammerWidgetBase::MvsPixelFormat() const
{
    return colourSensor && gColorCamera ? kMvsPixelBayerRG8 : kMvsPixelMono8;
}

bool CammerWidgetBase::OpenHikrobot()
{
    const MvsDeviceInfo* device = sdkIndex >= 0 && sdkIndex < gMvsDevices.size() ? &gMvsDevices[sdkIndex] : nullptr;
    if (MV_CC_CreateHandle(&mvsHandle, device) != kMvsOk) {
        mvsHandle = nullptr;
        return false;
    }
    if (MV_CC_OpenDevice(mvsHandle, kMvsAccessExclusive, 0) != kMvsOk) {
        // CloseCamera does not run for a failed open, so the handle has to be destroyed here.
        MV_CC_DestroyHandle(mvsHandle);
        mvsHandle = nullptr;
        return false;
    }
    // Loading a user set replaces the camera's current settings, so it precedes the settings made
    // here and the reading of the size.
    MV_CC_SetEnumValue(mvsHandle, "UserSetSelector", 0);
    MV_CC_SetCommandValue(mvsHandle, "UserSetLoad");
    MV_CC_SetBoolValue(mvsHandle, "SharpnessEnable", true);
    MV_CC_SetBoolValue(mvsHandle, "GammaEnable", true);

    MvsIntValue width{}, height{};
    MV_CC_GetIntValue(mvsHandle, "Width", &width);
    MV_CC_GetIntValue(mvsHandle, "Height", &height);
    imageWidth = static_cast<int>(width.current);
    imageHeight = static_cast<int>(height.current);

    const unsigned pixels = width.current * height.current;
    mvsConvert = {};
    mvsConvert.width = static_cast<unsigned short>(imageWidth);
    mvsConvert.height = static_cast<unsigned short>(imageHeight);
    mvsConvert.srcDataLength = pixels;
    mvsConvert.dstPixelType = kMvsPixelRgb8;
    // RGB8 needs three bytes per pixel, 6220800 for 1920 x 1080, which fits into the four per
    // pixel of rgbBuffer.
    mvsConvert.dstBufferSize = 3 * pixels;
    MV_CC_RegisterImageCallBack(mvsHandle, MvsImageCallback, this);

    // The SDK tells a colour sensor by accepting a Bayer pixel format.
    colourSensor = MV_CC_SetEnumValue(mvsHandle, "PixelFormat", kMvsPixelBayerRG8) == kMvsOk;
    // The trial above leaves a colour sensor on Bayer, so the format for the current mode is set
    // afterwards.
    MV_CC_SetEnumValue(mvsHandle, "PixelFormat", MvsPixelFormat());
    return true;
}

bool CammerWidgetBase::OpenNetCamera()
{
    imageWidth = kNetPresetSize.width();
    imageHeight = kNetPresetSize.height();
    loginId = -2;
    // Waits 2000 ms in a single connection attempt; a lost connection is retried every 10000 ms.
    NET_DVR_SetConnectTime(2000, 1);
    NET_DVR_SetReconnect(10000, true);

    NetLoginInfo login{};
    CopyText(login.deviceAddress, QByteArray(netAddress, qstrnlen(netAddress, sizeof netAddress)));
    login.port = kNetPort;
    CopyText(login.userName, AccessSettings::CameraUser().toUtf8());
    CopyText(login.password, AccessSettings::CameraPassword().toUtf8());
    NetDeviceInfo device{};
    loginId = NET_DVR_Login_V40(&login, &device);
    std::memset(login.password, 0, sizeof login.password);
    if (loginId < 0) {
        qDebug("Login DVR failed ... LastError[%d]\n", static_cast<int>(NET_DVR_GetLastError()));
        NET_DVR_Cleanup();
        return false;
    }

    previewInfo = {};
    previewInfo.channel = kNetChannel;
    previewInfo.streamType = 0;
    netChannel = kNetChannel;
    colourSensor = true;

    NetStreamCondition condition{};
    condition.size = sizeof condition;
    condition.channel = kNetChannel;
    NetCompressionInfo compression{};
    unsigned status = 0;
    NET_DVR_GetDeviceConfig(loginId, kNetCmdCompression, 1, &condition, sizeof condition, &status, &compression,
                            sizeof compression);
    // The extended code counts only above 254: a value of 300 is used itself, while 200 leaves the
    // choice to the plain resolution field. A code missing from the table gives an empty QSize and
    // so the preset size.
    const int code = compression.resolutionEx > 254 ? static_cast<int>(compression.resolutionEx) : compression.resolution;
    const QSize size = gNetCameraResolutions.value(code);
    if (size.isEmpty()) {
        // Keep the preset size rather than a 0 x 0 picture.
        LOG(INFO) << "Network camera resolution code " << code << " unknown, opened at "
                  << kNetPresetSize.width() << " x " << kNetPresetSize.height();
    } else {
        imageWidth = size.width();
        imageHeight = size.height();
    }

    SetThermometryMode();
    ConfigThermometry();
    return true;
}

bool CammerWidgetBase::OpenCapture()
{
    // Tries the free indexes upwards. If device 0 is in use and 1 does not open, 2 is next; past
    // the last index the search gives -1 and the open fails.
    int index = NextFreeVideoIndex(0);
    while (index != -1 && !OpenCaptureDevice(capture, index))
        index = NextFreeVideoIndex(index + 1);
    if (index == -1)
        return false;
    captureIndex = index;
    // Marks the device as taken, so that another view's search passes over it until CloseCamera
    // clears the bit.
    SetCaptureBit(index, true);

    SetCapture(cv::CAP_PROP_AUTO_EXPOSURE, 1.0);
    SetCapture(cv::CAP_PROP_FRAME_WIDTH, 1920);
    SetCapture(cv::CAP_PROP_FRAME_HEIGHT, 1080);
    SetCapture(cv::CAP_PROP_FOURCC, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'));
    // The size is read back because a device may settle on another one than was asked for, and the
    // buffers are made from the real size.
    imageWidth = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH));
    imageHeight = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
    triggerFlag = 0;
    return true;
}

bool CammerWidgetBase::StartGrab()
{
    if (!IsOpen())
        return false;
    switch (cameraType) {
    case CamMindVision:
        CameraPlay(mvHandle);
        break;
    case CamHikrobot:
        MV_CC_StartGrabbing(mvsHandle);
        break;
    case CamNetDvr:
        realPlayHandle = NET_DVR_RealPlay_V40(loginId, &previewInfo, nullptr, nullptr);
        // The true result says that the view was open, not that pictures arrive: if the preview or
        // its callback cannot be set up, the grab loop is not started.
        if (realPlayHandle < 0 || !NET_DVR_SetRealDataCallBackEx(realPlayHandle, RealDataCallback, this))
            return true;
        break;
    default:
        break;
    }
    // A thread told to stop that is still in its pass takes this up itself,
    // so that a restart does not keep the GUI thread waiting for that pass.
    grabThread->StartLoop();
    return true;
}

// Stops the device and asks the loop to end, but does not wait for it, so a pass may still be
// going on return. The camera stays open and StartGrab can follow.
void CammerWidgetBase::StopGrab()
{
    if (!IsOpen())
        return;
    switch (cameraType) {
    case CamMindVision:
        if (mvHandle > 0)
            CameraStop(mvHandle);
        break;
    case CamHikrobot:
        MV_CC_StopGrabbing(mvsHandle);
        break;
    case CamNetDvr:
        NET_DVR_StopRealPlay(realPlayHandle);
        ReleasePlayer();
        break;
    default:
        break;
    }
    grabThread->StopLoop();
}

void CammerWidgetBase::CloseCamera()
{
    if (!IsOpen())
        return;
    // Cleared first, so a second call returns at the check above and the thread and device are
    // released once.
    SetOpened(false);
    // A close without a stop first must not wait for a thread that runs on.
    grabThread->StopLoop();
    // The passes use the device handle, the capture and the view, so the thread must have returned
    // before any of them is released; a QThread must not be deleted while it runs.
    grabThread->wait();
    delete grabThread;
    grabThread = nullptr;
    switch (cameraType) {
    case CamMindVision:
        if (mvHandle > 0)
            CameraUnInit(mvHandle);
        break;
    case CamHikrobot:
        MV_CC_CloseDevice(mvsHandle);
        MV_CC_DestroyHandle(mvsHandle);
        mvsHandle = nullptr;
        break;
    case CamNetDvr:
        NET_DVR_StopRealPlay(realPlayHandle);
        ReleasePlayer();
        NET_DVR_Logout(loginId);
        NET_DVR_Cleanup();
        break;
    case CamCapture:
        SetCaptureBit(captureIndex, false);
        // An exception while releasing is swallowed so that the close still completes; the
        // device's bit is already cleared.
        try {
            capture.release();
        } catch (const cv::Exception&) {
        }
        break;
    default:
        break;
    }
}

void CammerWidgetBase::ReleasePlayer()
{
    // StopGrab and CloseCamera both come here, and the second call finds -1 and does nothing. The
    // reset also lets the next stream header take a new port.
    if (playPort < 0)
        return;
    PlayM4_Stop(playPort);
    PlayM4_CloseStream(playPort);
    PlayM4_FreePort(playPort);
    playPort = -1;
}

// Returns the first free index from n on, or -1 if there is none. With devices 0 and 1 in use, 0
// gives 2; a negative n counts as 0, and 32 gives -1.
int NextFreeVideoIndex(int n)
{
    for (int i = std::max(n, 0); i <= kLastCaptureIndex; ++i)
        if (!CaptureBitSet(i))
            return i;
    return -1;
}

// Reads the whole parameter block, changes single bytes and writes it back, so that the other
// parameters keep their values. Kind 1 sets byte 5 and kind 2 byte 6; another kind changes
// neither, but the block is still written. The value is cut to one byte, so 300 would become 44.
void CammerWidgetBase::SetThermalImageParam(int kind, int value)
{
    if (cameraType != CamNetDvr)
        return;
    unsigned char params[kNetImageParamsSize] = {};
    unsigned returned = 0;
    NET_DVR_GetDVRConfig(loginId, kNetCmdGetImageParams, kNetChannel, params, sizeof params, &returned);
    if (kind == 1)
        params[5] = static_cast<unsigned char>(value);
    else if (kind == 2)
        params[6] = static_cast<unsigned char>(value);
    params[11] = 1;  // gray level
    NET_DVR_SetDVRConfig(loginId, kNetCmdSetImageParams, kNetChannel, params, sizeof params);
}
