#include "camerafixture.h"

#include "cameraglobals.h"
#include "globals.h"
#include "visionlib.h"
#include "widgetapp.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

#include <cstring>

void CameraTest::SetUp()
{
    EnsureWidgetApplication();
    if (!gCamMutex[0])
        CreateProcessLocks();
    CameraSimulation::Reset();
    gSystemParam = &live;
    gSystemParamEdit = &edit;
    gMainWindowBase = &host;
    gCameraHost = &host;
    host = TestMainWindow();
    gCameraCount = 0;
    gCaptureDevicesInUse = 0;
    gColorCamera = 0;
    gLensOptimize = 1;
    gShowW = 1024;
    gShowH = 768;
    for (bool& ready : gFrameReady)
        ready = false;
    InitNetCameraResolutionMap();
}

void CameraTest::TearDown()
{
    views.clear();
    CameraSimulation::Reset();
    gCameraHost = nullptr;
    gMainWindowBase = nullptr;
    gSystemParam = nullptr;
    gSystemParamEdit = nullptr;
}

CammerWidgetBase* CameraTest::OpenView(int cameraType, int sdkIndex, const char* address)
{
    CameraEntry entry;
    entry.cameraType = cameraType;
    entry.sdkIndex = sdkIndex;
    std::strncpy(entry.address, address, sizeof entry.address - 1);
    views.push_back(std::make_unique<CammerWidgetBase>(nullptr, entry));
    CammerWidgetBase* view = views.back().get();
    view->OpenCamera();
    host.cammerWidgets[gCameraCount] = view;
    ++gCameraCount;
    return view;
}

void CameraTest::EnumerateMind()
{
    int count = 12;
    CameraEnumerateDevice(gMvDevices, &count);
}

void CameraTest::EnumerateMvs()
{
    MvsDeviceList list{};
    MV_CC_EnumDevices(kMvsLayerGige | kMvsLayerUsb, &list);
    gMvsDevices.clear();
    for (unsigned i = 0; i < list.deviceCount; ++i)
        gMvsDevices.append(*list.devices[i]);
}

bool CameraTest::TakeFrame(const CammerWidgetBase& view, std::vector<unsigned char>* frame)
{
    QMutexLocker lock(gCamMutex[view.cameraIndex]);
    if (!gFrameReady[view.cameraIndex])
        return false;
    frame->assign(view.displayBuffer, view.displayBuffer + view.frameBytes);
    gFrameReady[view.cameraIndex] = false;
    return true;
}

bool CameraTest::WaitForFrame(const CammerWidgetBase& view, std::vector<unsigned char>* frame, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (TakeFrame(view, frame))
            return true;
        QThread::msleep(2);
    }
    return false;
}

std::vector<std::string> CameraTest::Calls(const std::string& name)
{
    std::vector<std::string> out;
    for (const std::string& line : CameraSimulation::CallLog())
        if (line.compare(0, name.size(), name) == 0 && (line.size() == name.size() || line[name.size()] == ' '))
            out.push_back(line.size() > name.size() ? line.substr(name.size() + 1) : std::string());
    return out;
}

cv::Mat Solid(int width, int height, const cv::Scalar& bgr) { return cv::Mat(height, width, CV_8UC3, bgr); }
