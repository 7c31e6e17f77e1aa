// Camera restarts as the GUI thread sees them, with eight simulated
// MindVision cameras that grab all the time:
// - SetAllCamerasFrameRate, which stops and starts every camera (the end of
//   start-up, the settings screen's Confirm and every camera recovery);
// - the recovery of one lost camera out of eight (RestartCameras: recount,
//   reopen, frame rate of all).
// Both run in the GUI thread while the cycle tick and the screen wait.
#include "cameradiscovery.h"
#include "camerafixture.h"
#include "cameraglobals.h"
#include "camerathread.h"
#include "globals.h"
#include "langtext.h"
#include "visionlib.h"
#include "widgetapp.h"

#include "benchcameras.h"
#include "benchmedian.h"

#include <benchmark/benchmark.h>

#include <QThread>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCameras = 8;

// Eight open, grabbing MindVision views on a stand-in main window.
struct Cameras {
    Cameras()
    {
        EnsureWidgetApplication();
        if (!gCamMutex[0])
            CreateProcessLocks();
        FillLangText();
        CameraSimulation::Reset();
        gSystemParam = &live;
        gMainWindowBase = &host;
        gCameraHost = &host;
        gCameraCount = 0;
        gColorCamera = 0;
        gLensOptimize = 0;
        gShowW = 1280;
        gShowH = 1024;
        live.grabSpeed = 1;
        ids = AddBenchCameras(kCameras);
        int found = 12;
        CameraEnumerateDevice(gMvDevices, &found);
        gCamTypeCounts.append(new CameraTypeCount{CamMindVision, kCameras});
        for (int c = 0; c < kCameras; ++c) {
            CameraEntry entry;
            entry.cameraType = CamMindVision;
            entry.sdkIndex = c;
            views.push_back(std::make_unique<CammerWidgetBase>(nullptr, entry));
            CammerWidgetBase* view = views.back().get();
            view->OpenCamera();
            view->StartGrab();
            host.cammerWidgets[c] = view;
            ++gCameraCount;
        }
        // Past the grab threads' start-up pause: every thread is in its loop.
        QThread::msleep(400);
    }
    ~Cameras()
    {
        views.clear();
        qDeleteAll(gCamTypeCounts);
        gCamTypeCounts.clear();
        CameraSimulation::Reset();
        gCameraCount = 0;
        gCameraLost = 0;
        gCameraHost = nullptr;
        gMainWindowBase = nullptr;
        gSystemParam = nullptr;
    }

    bool AllGrabbing() const
    {
        for (const auto& view : views)
            if (!view->grabThread || !view->grabThread->isRunning() || !view->grabThread->running)
                return false;
        return true;
    }

    SystemParam live;
    TestMainWindow host;
    std::vector<int> ids;
    std::vector<std::unique_ptr<CammerWidgetBase>> views;
};

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_FrameRateOfEightGrabbingCameras(benchmark::State& state)
{
    Cameras cameras;
    std::vector<double> ms;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        SetAllCamerasFrameRate();
        const double elapsed = MsSince(start);
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
        if (!cameras.AllGrabbing())
            state.SkipWithError("a grab thread is not running after the frame rate change");
        // Past the start-up pause of threads started again, and at another
        // moment of the grab passes each time.
        QThread::msleep(330 + (ms.size() * 37) % 110);
    }
    ReportMedian(state, ms);
}
BENCHMARK(BM_FrameRateOfEightGrabbingCameras)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_RecoveryOfOneOfEightCameras(benchmark::State& state)
{
    Cameras cameras;
    std::vector<double> ms;
    for (auto _ : state) {
        CameraSimulation::SetVanished(cameras.ids[3], true);
        CheckCameraLost(3, true);
        CameraSimulation::SetVanished(cameras.ids[3], false);
        QThread::msleep(330 + (ms.size() * 37) % 110);

        const Clock::time_point start = Clock::now();
        RestartCameras();
        const double elapsed = MsSince(start);
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
        if (gCameraLost || !cameras.AllGrabbing())
            state.SkipWithError("the camera did not come back grabbing");
    }
    ReportMedian(state, ms);
}
BENCHMARK(BM_RecoveryOfOneOfEightCameras)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
