// The machine cycle through the real main window in a temporary working
// folder, with simulated cameras and the simulated IO board:
// - one detection step of 1 and of 8 cameras (the engines' pixel work runs
//   on the cycle's own pool, the results are applied in camera order);
// - from an input edge on the board to the "set outputs" command that holds
//   the clamp at the cycle start, and from that edge to the command that
//   releases the clamp after a passing mould step, less its countdown;
// - the cost of one operation record.
#include "cameraglobals.h"
#include "camerasimulation.h"
#include "cameradiscovery.h"
#include "cammerwidget.h"
#include "detectalgorithm.h"
#include "globals.h"
#include "ioboardsimulator.h"
#include "iocontroller.h"
#include "langtext.h"
#include "mojuwizard.h"
#include "recordingcommandrunner.h"
#include "cyclehelpers.h"
#include "roistore.h"
#include "systemparam.h"
#include "tempworkdir.h"
#include "widgetapp.h"

#include "benchcameras.h"
#include "benchmedian.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One main window with `cameras` simulated mono cameras of 1280 x 1024.
struct Monitor {
    explicit Monitor(int cameras)
    {
        PrepareSimulatedMachine(work, seams);
        SetIOSerialPortPathForTest(board.DevicePath());
        AddBenchCameras(cameras);
        window = std::make_unique<MoJuWizard>();
        gSystemParam->debounceTime = 0;
        // The clamp is held from mould open.
        gSystemParam->preCut = 0;
        gSystemParam->cutClampOnMoldAlarm = 0;
        gSystemParam->okNgPulse = 0;
        for (int& delay : gSystemParam->trigInDelay)
            delay = 0;
        gSystemParam->BuildStepPlan();
        for (int c = 0; c < gCameraCount; ++c)
            Prepare(window->View(c), c);
    }
    ~Monitor()
    {
        window.reset();
        SetDiscoverySeamsForTest(nullptr);
        CameraSimulation::Reset();
    }

    // A textured reference, twelve defect and white-area ROIs over it, and a frame
    // with a small object in it.
    void Prepare(CammerWidget* view, int c)
    {
        const int w = view->imageWidth;
        const int h = view->imageHeight;
        cv::Mat reference(h, w, CV_8UC1);
        cv::randu(reference, 40, 90);
        cv::GaussianBlur(reference, reference, cv::Size(9, 9), 3);
        std::memcpy(view->templateImages[1][0], reference.data, size_t(w) * h);
        view->activeRois->roiCount[1] = 0;
        const int kinds[] = {AlgoDefect, AlgoWhiteArea};
        for (int r = 0; r < 12; ++r) {
            const int cw = w / 4;
            const int ch = h / 3;
            const QRect cell((r % 4) * cw + cw / 10, (r / 4) * ch + ch / 10, cw * 8 / 10, ch * 8 / 10);
            const int roi = AddRectRoi(view, 1, cell, kinds[r % 2]);
            view->activeRois->minWH[1][roi] = 3;
            view->activeRois->sensitivity[1][roi] = 200;
            view->activeRois->area[1][roi] = 50;
        }
        view->detector->TrainShape(1);
        view->detector->TrainRegistration(1);
        view->detector->TrainTemplates(1);
        cv::Mat frame = reference.clone();
        cv::rectangle(frame, cv::Rect(120 + 20 * c, 140, 30, 30), cv::Scalar(250), cv::FILLED);
        frames.emplace_back(frame.data, frame.data + size_t(w) * h);
    }

    WidgetApplicationFirst app;
    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    RecordingCommandRunner runner;
    IoBoardSimulator board;
    DiscoverySeams seams;
    std::unique_ptr<MoJuWizard> window;
    std::vector<std::vector<unsigned char>> frames;
};

// One window for the benchmarks that keep it between their runs.
Monitor& SharedMonitor()
{
    static std::unique_ptr<Monitor> shared;
    if (!shared)
        shared = std::make_unique<Monitor>(1);
    return *shared;
}

void BM_StepOfCameras(benchmark::State& state)
{
    const int cameras = static_cast<int>(state.range(0));
    Monitor monitor(cameras);
    MoJuWizard& w = *monitor.window;
    // Mode 0: camera after camera; 1: the cameras' pixel work at once; 2: as
    // 0 with OpenCV on one thread (what each camera gets in mode 1 with
    // eight cameras on eight cores).
    const int mode = static_cast<int>(state.range(1));
    w.parallelDetection = mode == 1;
    const int threads = cv::getNumThreads();
    if (mode == 2)
        cv::setNumThreads(1);
    w.runTimer->stop();
    w.fpsTimer->stop();
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        w.StartDetect();
        for (int c = 0; c < gCameraCount; ++c)
            std::memcpy(w.View(c)->grabBuffer, monitor.frames[c].data(), monitor.frames[c].size());
        state.ResumeTiming();
        const auto start = Clock::now();
        w.RunStepOnAllCameras(1);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    cv::setNumThreads(threads);
    ReportMedian(state, samples);
}
BENCHMARK(BM_StepOfCameras)
    ->ArgNames({"cameras", "mode"})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({8, 1})
    ->Args({8, 0})
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

// Runs the event loop until the board has been sent a "set outputs"
// command whose clamp bit is `clamp`; false after two seconds.
bool WaitForClampCommand(IoBoardSimulator& board, bool clamp)
{
    QDeadlineTimer deadline(2000);
    while (!deadline.hasExpired()) {
        for (const IoBoardSimulator::Command& c : board.Commands())
            if (c.command == 1 && ((c.value & 1) != 0) == clamp)
                return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return false;
}

void BM_EdgeToClampHoldAndReleaseAfterPass(benchmark::State& state)
{
    constexpr double kCountdownMs = 100;
    Monitor& monitor = SharedMonitor();
    MoJuWizard& w = *monitor.window;
    MoJuWizard::SetVerdictForTest([](int, int) { return true; });
    gSystemParam->trigInDelay[1] = 1;  // the mould step counts down, so its end can be timed
    gSystemParam->BuildStepPlan();
    const bool release = state.range(0) == 1;
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        w.StartDetect();
        w.TimerShow();
        monitor.board.SetInput(0, false);
        QDeadlineTimer settle(50);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        monitor.board.ClearCommands();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        monitor.board.SetInput(0, true);
        bool ok = WaitForClampCommand(monitor.board, true);
        double ms = 0;
        if (release && ok) {
            // The release of a passed step, timed from the input edge less
            // the step's 100 ms countdown: the input, tick, step, evaluation
            // and output latencies together.
            ok = WaitForClampCommand(monitor.board, false);
            bool held = false;
            for (const IoBoardSimulator::Command& c : monitor.board.Commands()) {
                if (c.command != 1)
                    continue;
                if (c.value & 1) {
                    held = true;
                } else if (held) {
                    ms = std::chrono::duration<double, std::milli>(c.time - start).count() - kCountdownMs;
                    break;
                }
            }
        } else {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        if (!ok) {
            state.SkipWithError("no command from the cycle");
            break;
        }
        samples.push_back(ms);
        // The cycle runs to its end before the next one starts.
        state.PauseTiming();
        QDeadlineTimer rest(2000);
        while ((w.stepTimers[1]->isActive() || w.displayState != 1) && !rest.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.ResumeTiming();
    }
    MoJuWizard::SetVerdictForTest(nullptr);
    ReportMedian(state, samples);
}
BENCHMARK(BM_EdgeToClampHoldAndReleaseAfterPass)
    ->ArgName("release")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

void BM_OperationRecord(benchmark::State& state)
{
    MoJuWizard& w = *SharedMonitor().window;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        w.InsertRecord(QStringLiteral("Benchmark record"));
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    ReportMedian(state, samples);
}
BENCHMARK(BM_OperationRecord)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
