#pragma once

#include "camerahost.h"
#include "camerasimulation.h"
#include "cammerwidgetbase.h"
#include "mainwindowbase.h"
#include "systemparam.h"
#include "tempworkdir.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The main window as far as the camera code sees it; keeps the records.
class TestMainWindow : public MainWindowBase, public CameraHost {
public:
    void InsertRecord(const QString& text) override { records << text; }
    void ResetThermalParameters() override { ++thermalResets; }
    void HoldClamp() override { ++clampHolds; }
    bool DetectionStopped() const override { return detectionStopped; }
    void StopCameraSupervision() override { supervisionRunning = false; }
    void RestartCameraSupervision() override
    {
        supervisionRunning = true;
        ++supervisionRestarts;
    }
    QStringList records;
    int thermalResets = 0;
    int clampHolds = 0;
    bool detectionStopped = false;
    bool supervisionRunning = true;
    int supervisionRestarts = 0;
};

// Simulated cameras, fresh parameters and a stand-in main window; views
// made through OpenView are closed before the simulation is reset.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the view of the next camera slot (gCameraCount) and opens it.
    CammerWidgetBase* OpenView(int cameraType, int sdkIndex = 0, const char* address = "");
    // What the enumeration does for these families before views are made.
    void EnumerateMind();
    void EnumerateMvs();

    // Takes the newest frame as the cycle does; false when none was ready.
    bool TakeFrame(const CammerWidgetBase& view, std::vector<unsigned char>* frame);
    bool WaitForFrame(const CammerWidgetBase& view, std::vector<unsigned char>* frame, int timeoutMs = 5000);

    // The logged calls of that name, arguments only, in order.
    static std::vector<std::string> Calls(const std::string& name);

    TempWorkDir workDir;
    SystemParam live;
    SystemParam edit;
    TestMainWindow host;
    std::vector<std::unique_ptr<CammerWidgetBase>> views;
};

// A picture filled with one BGR colour.
cv::Mat Solid(int width, int height, const cv::Scalar& bgr);

// A camera's image file that a test can turn into a FIFO nobody writes to:
// the frame source that blocks. The camera's next read of it stays in that
// read until Release. So that code which waits on such a read fails its
// test instead of hanging it, a watchdog releases the file by itself 20 s
// after Block; ReleasedByWatchdog then tells.
class BlockingImageFile {
public:
    // A picture of one gray level at `path`.
    BlockingImageFile(const QString& path, int gray);
    ~BlockingImageFile();

    // The source reading the file for every frame.
    CameraSimulation::FrameSource Source(int intervalMs = 10) const;
    // Puts the FIFO in the picture's place and waits until a reader is held
    // in it; false when none came.
    bool Block();
    // Puts the picture back; the held read ends without a picture, the
    // next ones read the picture again.
    void Release();
    bool ReleasedByWatchdog() const { return byWatchdog_; }

private:
    void WritePicture() const;
    void ReleaseLocked();

    std::string path_;
    int gray_;
    int writer_ = -1;
    std::mutex mutex_;
    std::condition_variable released_;
    std::atomic<bool> byWatchdog_{false};
    std::thread watchdog_;
};
