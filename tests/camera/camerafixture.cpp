/*
 * Prepares the global state the camera code works on and gives tests ways to open views, fetch
 * frames and read the simulated call log. SetUp points the globals at the fixture's own members
 * and TearDown clears them once the views are gone. Frames pass from a view's display buffer to
 * the test under the slot's mutex and ready flag. BlockingImageFile swaps a picture for a FIFO to
 * hold a reader; its mutex guards the write end, which the test and a watchdog thread can both
 * close.
 */
#include "camerafixture.h"

#include "cameraglobals.h"
#include "globals.h"
#include "visionlib.h"
#include "widgetapp.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

#include <opencv2/imgcodecs.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void CameraTest::SetUp()
{
    EnsureWidgetApplication();
    // The locks are made once and then serve all later tests of the process.
    if (!gCamMutex[0])
        CreateProcessLocks();
    CameraSimulation::Reset();
    gSystemParam = &live;
    gSystemParamEdit = &edit;
    gMainWindowBase = &host;
    gCameraHost = &host;
    // Assigning a new value resets the records but keeps the address the globals point to. The
    // live and edit parameters are not reset here, so they keep their values when a test calls
    // TearDown and SetUp by hand.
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
    // The views must be destroyed while the simulation and the globals still exist.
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
    // Passed by pointer: the capacity goes in and the number of cameras found comes out.
    int count = 12;
    CameraEnumerateDevice(gMvDevices, &count);
}

void CameraTest::EnumerateMvs()
{
    MvsDeviceList list{};
    MV_CC_EnumDevices(kMvsLayerGige | kMvsLayerUsb, &list);
    gMvsDevices.clear();
    // Copies each entry, because the list is local to this function.
    for (unsigned i = 0; i < list.deviceCount; ++i)
        gMvsDevices.append(*list.devices[i]);
}

// Copies the frame and clears the flag under one lock, so the picture cannot change halfway and no
// frame is taken twice.
bool CameraTest::TakeFrame(const CammerWidgetBase& view, std::vector<unsigned char>* frame)
{
    QMutexLocker lock(gCamMutex[view.cameraIndex]);
    if (!gFrameReady[view.cameraIndex])
        return false;
    frame->assign(view.displayBuffer, view.displayBuffer + view.frameBytes);
    gFrameReady[view.cameraIndex] = false;
    return true;
}

// Polls every 2 ms and holds the lock only inside TakeFrame, so a new frame can get in between.
// With a timeout of 0 it returns false without looking.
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
    // The name must be followed by a space or the end of the line, so a longer name with the same
    // beginning does not match. A call without arguments gives an empty string.
    for (const std::string& line : CameraSimulation::CallLog())
        if (line.compare(0, name.size(), name) == 0 && (line.size() == name.size() || line[name.size()] == ' '))
            out.push_back(line.size() > name.size() ? line.substr(name.size() + 1) : std::string());
    return out;
}

cv::Mat Solid(int width, int height, const cv::Scalar& bgr) { return cv::Mat(height, width, CV_8UC3, bgr); }

BlockingImageFile::BlockingImageFile(const QString& path, int gray) : path_(path.toStdString()), gray_(gray)
{
    WritePicture();
}

// Also joins the watchdog, since destroying a running std::thread ends the program.
BlockingImageFile::~BlockingImageFile() { Release(); }

CameraSimulation::FrameSource BlockingImageFile::Source(int intervalMs) const
{
    CameraSimulation::FrameSource source;
    source.imageFiles = {path_};
    source.intervalMs = intervalMs;
    return source;
}

void BlockingImageFile::WritePicture() const
{
    // Written aside and renamed over the path: a reader never sees half a file.
    const std::string written = path_ + ".new.png";
    cv::imwrite(written, cv::Mat(48, 64, CV_8UC1, cv::Scalar(gray_)));
    std::rename(written.c_str(), path_.c_str());
}

bool BlockingImageFile::Block()
{
    const std::string fifo = path_ + ".fifo";
    if (mkfifo(fifo.c_str(), 0600) != 0 || std::rename(fifo.c_str(), path_.c_str()) != 0)
        return false;
    // A writer that does not wait gets in once a reader waits in its open;
    // held open and silent, it keeps that reader in its first read.
    QDeadlineTimer deadline(10000);
    int writer = -1;
    while (writer < 0 && !deadline.hasExpired()) {
        // Without a reader this open fails with ENXIO, which means try again; any other error ends
        // the wait.
        writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0 && errno != ENXIO)
            break;
        if (writer < 0)
            QThread::msleep(1);
    }
    // No reader came, so the picture is put back before giving up.
    if (writer < 0) {
        WritePicture();
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    writer_ = writer;
    watchdog_ = std::thread([this] {
        std::unique_lock<std::mutex> held(mutex_);
        // Returns false only if the 20 s pass with the writer still open; a Release in time wakes
        // it and leaves byWatchdog_ alone.
        if (!released_.wait_for(held, std::chrono::seconds(20), [this] { return writer_ < 0; })) {
            byWatchdog_ = true;
            ReleaseLocked();
        }
    });
    return true;
}

// The caller holds mutex_. A negative writer_ means nothing is held, so a second release does
// nothing.
void BlockingImageFile::ReleaseLocked()
{
    if (writer_ < 0)
        return;
    // The picture returns before the writer closes, so the next open finds it and not the FIFO.
    WritePicture();
    close(writer_);  // the held read ends
    writer_ = -1;
}

void BlockingImageFile::Release()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ReleaseLocked();
    }
    // The mutex is free again by now. The watchdog needs it to wake up, so joining while holding
    // it would never end.
    released_.notify_all();
    if (watchdog_.joinable())
        watchdog_.join();
}
