// The machine cycle of the main window: the tick that takes the frames and
// reads the inputs, the cycle start, the step countdowns, starting and
// stopping detection, the manual triggers and the input time-out.

#include "mojuwizard.h"

#include "cameradiscovery.h"
#include "cameraglobals.h"
#include "cammerwidget.h"
#include "choosebox.h"
#include "colorbutton.h"
#include "drawroiwidget.h"
#include "globals.h"
#include "indexbutton.h"
#include "iocontroller.h"
#include "iostatuswidget.h"
#include "machinetype.h"
#include "panellamps.h"
#include "resultimages.h"
#include "systemparam.h"
#include "uilayout.h"
#include "visionlib.h"
#include "warnbox.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMutexLocker>
#include <QScreen>
#include <QTimer>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>

// Terminal numbers count from one; StepOutputBit turns an entry into a zero-based output bit.
// Entry 7 is kept for the last step, so its place in the table does not depend on how many steps
// are set up.
const int gOutputTerminalNo[8] = {2, 4, 5, 6, 7, 8, 9, 1};
int gWhiteBalanceTicks = 0;
// Delay, in tenths of a second, of the step StepLoop matched last. It outlives the call, so a
// later step can be timed from the end of the one before it.
int gStepDelayAccum = 0;
int gTemplateUpdated = 0;
int gDemoImageIndex = 0;

namespace {

// FinishTick restarts the timer with this value after the tick's work is done, so the pause is
// counted from the end of a tick and slow work stretches the period instead of piling up ticks.
constexpr int kTickMs = 3;
constexpr int kLostCameraTickMs = 500;
constexpr int kWhiteBalanceTick = 50;
// Ticks of the input loop (3 ms or more each) before the start-up clamp
// hold trusts an inactive cycle-start input: the board reports every 5 ms.
constexpr int kStartUpHoldTicks = 50;

// When empty, PaintClockMs uses the real monotonic clock.
std::function<qint64()> gPaintClockForTest;

// Milliseconds of a clock that only goes forward.
qint64 PaintClockMs()
{
    if (gPaintClockForTest)
        return gPaintClockForTest();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// The shortest time between two frame paints of one view: one refresh of
// the screen.
int FramePaintIntervalMs()
{
    // Worked out on the first call and then kept. 60 Hz gives 1000 / 60 = 16 ms after truncation,
    // 144 Hz gives 6 ms; with no screen, or a rate below 1 Hz, 16 ms is used.
    static const int intervalMs = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const qreal hz = screen ? screen->refreshRate() : 0;
        return hz >= 1 ? std::max(1, int(1000 / hz)) : 16;
    }();
    return intervalMs;
}

}  // namespace

int MoJuWizard::HoldingStep() const
{
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which takes no arguments.
    return ::HoldingStep(gSystemParam->machineType, gDetectStepCount);
}

int MoJuWizard::StepOutputBit(int step) const
{
    // The last step is tested first and takes entry 7 whatever its number. With four steps, steps
    // 0, 1 and 2 give terminals 2, 4 and 5, that is bits 1, 3 and 4, and step 3 gives terminal 1,
    // bit 0.
    const int terminal = step >= gDetectStepCount - 1 ? gOutputTerminalNo[7] : gOutputTerminalNo[std::clamp(step, 0, 7)];
    return terminal - 1;
}

bool MoJuWizard::AnyCountdownActive() const
{
    for (int s = 0; s < std::min(gDetectStepCount, 8); ++s)
        if (stepTimers[s] && stepTimers[s]->isActive())
            return true;
    return false;
}

// One tick takes the frames first, so that whatever is judged in it sees the newest pictures, then
// follows one path by priority: a shown alarm, a pending re-check, or the stopped or running
// watch. The path may set outputs and start or run steps; FinishTick then sends the outputs,
// repaints and restarts the timer. A path that skipped FinishTick would have to restart runTimer
// itself, as the lost-camera branch does, or the cycle would stand still.
void MoJuWizard::Run()
{
    const SystemParam& p = *gSystemParam;
    // Compared for equality, so the balance is triggered on the 50th tick and not on those that
    // follow.
    if (++gWhiteBalanceTicks == kWhiteBalanceTick)
        for (int c = 0; c < gCameraCount; ++c)
            if (CammerWidget* view = View(c))
                view->WhiteBalanceOnce();

    // While a camera is lost: the clamp held, one restart attempt per
    // lost-camera tick, nothing else.
    if (RetryLostCameras()) {
        // Counting from zero again gives the views a new white balance 50 ticks after the cameras
        // are back. The input time-out is stopped as well, since no cycle start can be read
        // meanwhile.
        gWhiteBalanceTicks = 0;
        inCheckTimer->stop();
        runTimer->start(kLostCameraTickMs);
        return;
    }

    TakeFrames();

    if (displayState == 2) {
        AlarmWatch();
    } else if (reCheckPending) {
        AutomaticReCheck();
    } else {
        if (p.doorTriggersDetect && runState != 3)
            DoorWatch();
        // runState is read afresh here because DoorWatch may just have run a step, and judging a
        // step can stop detection.
        if (runState == 3)
            StoppedWatch();
        else
            RunningBranch();
    }
    FinishTick();
}

void MoJuWizard::TakeFrames()
{
    // All eight flags are written on every tick, so slots beyond the camera count read false. The
    // count is tested first, which keeps TakeFrame from being called for them.
    for (int c = 0; c < 8; ++c)
        newFrame[c] = c < std::min(gCameraCount, 8) && TakeFrame(c);
}

bool MoJuWizard::TakeFrame(int slot)
{
    CammerWidget* view = View(slot);
    if (!view || !view->grabBuffer || !view->displayBuffer)
        return false;
    // The mutex and the ready flag belong to the camera and are indexed by its number, which need
    // not equal the view's slot.
    const int index = view->cameraIndex;
    {
        // The flag test, the copy and the clearing of the flag share one lock, so a writer holding
        // the same mutex cannot change the frame halfway, and one frame is not taken twice. The
        // mean is worked out after the lock is released, to keep it short.
        QMutexLocker lock(gCamMutex[index]);
        if (!gFrameReady[index])
            return false;
        std::memcpy(view->grabBuffer, view->displayBuffer, static_cast<size_t>(view->frameBytes));
        gFrameReady[index] = false;
    }
    // Told from the buffer size: 640 x 480 is 307200 pixels, so 1228800 bytes or more mean four
    // channels and anything less means one. The cv::Mat below wraps grabBuffer without copying it.
    // For four channels the mean is that of the first channel alone.
    const int channels = view->frameBytes >= 4 * view->pixelCount ? 4 : 1;
    const cv::Mat frame(view->imageHeight, view->imageWidth, channels == 4 ? CV_8UC4 : CV_8UC1, view->grabBuffer);
    view->meanGray = static_cast<int>(cv::mean(frame)[0]);
    // ReCheckFramesReady compares this counter with its snapshot to tell whether a frame has
    // arrived since the NG one.
    ++framesTaken[slot];
    return true;
}

// Live frames reach the visible buffer here, at the end of the tick. StepLoop clears newFrame
// after a step has run at once, so the copy is skipped and the judged picture stays on the view.
void MoJuWizard::FinishTick()
{
    if (!gSystemParam->externalTrigger && EditorShowsLive()) {
        for (int c = 0; c < std::min(gCameraCount, 8); ++c) {
            CammerWidget* view = View(c);
            if (!newFrame[c] || !view || !view->viewFrame)
                continue;
            std::memcpy(view->viewFrame, view->grabBuffer, static_cast<size_t>(view->frameBytes));
            // The mark lasts until RepaintChanged paints the view; frames that arrive before that
            // overwrite viewFrame, and a single paint shows the latest.
            framePaintPending[c] = true;
        }
    }
    SendOutputs();
    RepaintChanged();
    runTimer->start(kTickMs);
}

void MoJuWizard::RepaintChanged()
{
    // A tick in which nothing visible changed paints nothing: the tick
    // runs far more often than the screen refreshes or a camera delivers.
    qint64 nowMs = -1;
    for (int c = 0; c < std::min(gCameraCount, 8); ++c) {
        CammerWidget* view = View(c);
        if (!view)
            continue;
        if (framePaintPending[c]) {
            // The clock is read at most once per tick, and just when a frame is waiting, so the
            // views share one time.
            if (nowMs < 0)
                nowMs = PaintClockMs();
            // With an interval of 16 ms and the last paint at 100, a frame seen at 109 stays
            // pending and is painted from 116 on.
            if (nowMs - framePaintMs[c] >= FramePaintIntervalMs()) {
                framePaintPending[c] = false;
                framePaintMs[c] = nowMs;
                view->update();
                continue;
            }
        }
        // Also reached while a frame is held back by the interval, so a change of result or status
        // is shown without waiting for the next frame paint.
        if (view->ShownStateChanged())
            view->update();
    }
    if (ioStatusWidget && ioStatusWidget->ShownChanged())
        ioStatusWidget->update();
}

// Passing an empty function brings the real clock back.
void MoJuWizard::SetPaintClockForTest(std::function<qint64()> nowMs)
{
    gPaintClockForTest = std::move(nowMs);
}

// Runs instead of the input loop while displayState is 2, so no cycle or step starts until the
// alarm is cleared. Input 1, real or simulated, clears it; in semi-automatic mode input 2 does
// too, provided the alarm came from a step after the first.
void MoJuWizard::AlarmWatch()
{
    const SystemParam& p = *gSystemParam;
    bool edges[4];
    for (int i = 0; i < 4; ++i)
        edges[i] = gIoController->InputEdge(i);
    const bool in0 = gIoController->GetBit(0, 0) == 1;
    const bool in3 = gIoController->GetBit(0, 3) == 1;
    bool clear = edges[1] || simTrigInput == 1;
    if (p.semiAuto && currentStep > 0 && (edges[2] || simTrigInput == 2))
        clear = true;
    if (clear) {
        simTrigInput = -1;
        ClearNoCheck();
        // The side is taken from the levels of inputs 0 and 3, not from an edge. It changes when
        // exactly one of them is active; with both or neither, the previous side stays.
        if (p.machineType == 2) {
            if (in0 && !in3)
                leftMoldActive = 1;
            else if (in3 && !in0)
                leftMoldActive = 0;
        }
        drawRoiWidget->SlotReCheck();
    }
    // Stopped on each alarm tick, so the input time-out cannot add its warning while the machine
    // waits for the operator.
    inCheckTimer->stop();
}

void MoJuWizard::AutomaticReCheck()
{
    const int group = StepGroup(gSystemParam->machineType, currentStep);
    // The re-check judges frames taken after the NG one; the clamp stays
    // held meanwhile.
    if (!ReCheckFramesReady()) {
        inCheckTimer->stop();
        return;
    }
    // Each group has its own budget, filled by CycleStart. With a count of 2, two passes re-check
    // as long as reCheckPending stays set, and the next finds 0 left and clears it, which lets the
    // normal watches run again. A group outside 0 to 7 ends the re-check straight away.
    if (group >= 0 && group < 8 && reCheckLeft[group] > 0) {
        --reCheckLeft[group];
        ReCheck();
    } else {
        reCheckPending = 0;
    }
    inCheckTimer->stop();
}

// Takes the time and the frame counters together, as the reference point for ReCheckFramesReady.
void MoJuWizard::ArmReCheckFrames()
{
    reCheckArmedMs = Now().toMSecsSinceEpoch();
    for (int c = 0; c < 8; ++c)
        reCheckFramesBefore[c] = framesTaken[c];
}

bool MoJuWizard::ReCheckFramesReady() const
{
    // Bounded by one frame period of the slowest camera and 500 ms; a view
    // that never counts frames (a demo view) is judged at once.
    int waitMs = 0;
    bool allNew = true;
    for (int c = 0; c < std::min(gCameraCount, 8); ++c) {
        if (cameraFps[c] <= 0)
            continue;
        // One frame period rounded up: 25 frames per second give 1000 / 25 + 1 = 41 ms. At 1 frame
        // per second the result would be 1001 ms, which the cap below cuts to 500.
        waitMs = std::max(waitMs, 1000 / cameraFps[c] + 1);
        if (framesTaken[c] == reCheckFramesBefore[c])
            allNew = false;
    }
    waitMs = std::min(waitMs, 500);
    // A negative arm time means no snapshot was taken, so there is nothing to wait for.
    if (allNew || reCheckArmedMs < 0)
        return true;
    // A clock set back ends the wait too.
    const qint64 waitedMs = Now().toMSecsSinceEpoch() - reCheckArmedMs;
    return waitedMs < 0 || waitedMs >= waitMs;
}

// Starts the holding step straight from input 1, past the trigger table of StepLoop. The step's
// marks are cleared first, and with two moulds those of step 3 too, since it is the same step on
// the other side.
void MoJuWizard::DoorWatch()
{
    if (!gIoController->InputEdge(1) && simTrigInput != 1)
        return;
    simTrigInput = -1;
    const bool twoMoulds = TwoMoulds(gSystemParam->machineType);
    for (int c = 0; c < std::min(gCameraCount, 8); ++c) {
        CammerWidget* view = View(c);
        if (view)
            view->noCheck[1] = false;
        resultCode[c][1] = 1;
        if (twoMoulds) {
            if (view)
                view->noCheck[3] = false;
            resultCode[c][3] = 1;
        }
    }
    // Set just around the call, which runs synchronously, so code reached from TimerUp can tell a
    // door trigger from other ones.
    doorTriggeredDetect = 1;
    TimerUp(HoldingStep());
    doorTriggeredDetect = 0;
}

// Keeps the active side up to date on machine type 1 while detection is stopped, so the next start
// works on the right mould. A moldSide of 1 shuts out input 2, and 0 shuts out input 3.
void MoJuWizard::StoppedWatch()
{
    const SystemParam& p = *gSystemParam;
    for (int i = 0; i < 4; ++i) {
        const bool edge = gIoController->InputEdge(i);
        if (p.machineType == 1 && edge) {
            if (i == 2 && p.moldSide != 1)
                leftMoldActive = 1;
            if (i == 3 && p.moldSide != 0)
                leftMoldActive = 0;
        }
    }
    inCheckTimer->stop();
}

void MoJuWizard::RunningBranch()
{
    const SystemParam& p = *gSystemParam;
    // A simulated input that arrives during a countdown is dropped, not kept for afterwards.
    if (AnyCountdownActive())
        simTrigInput = -1;

    // A value equal to the step count means no request. The request is used up before it is
    // checked, so one for a disabled step is discarded and not tried again on later ticks.
    if (manualTrigStep != gDetectStepCount) {
        const int k = manualTrigStep;
        manualTrigStep = gDetectStepCount;
        bool enabled = false;
        if (k >= 0 && k < 8) {
            // With two moulds, k stands for the same step on either side, so step 1 may run if
            // step 1 or step 3 is enabled. With multi-detection, k must be the current step,
            // unless the sequence stands at its last step, and no countdown may be running.
            if (TwoMoulds(p.machineType))
                enabled = p.stepEnabled[k] || (k + 2 < 8 && p.stepEnabled[k + 2]);
            else if (MultiDetection(p.machineType))
                enabled = (k == multiStep || multiStep == gDetectStepCount - 1) && !AnyCountdownActive();
            else
                enabled = p.stepEnabled[k];
        }
        if (enabled) {
            manualRun = true;
            const int now = TenthsOfSecondNow();
            // In tenths of a second: a start at 1234 after one at 1000 gives 234, that is 23.4 s.
            cycleTime = now - lastCycleStart;
            lastCycleStart = now;
            if (k == 0)
                for (bool& hit : ngOutputHit)
                    hit = false;
            // Without a budget, an NG from a manual trigger is not re-checked automatically.
            reCheckLeft[0] = reCheckLeft[1] = 0;
            TimerUp(k);
            // The manual step ended in an alarm, so its outputs are set here: nothing further in
            // pulse mode, the step's own bit with multi-detection, otherwise output 0 and, for
            // step 0, output 1 if the settings allow it. The return keeps the inputs from starting
            // a cycle on top of the alarm.
            if (displayState == 2) {
                if (p.okNgPulse && !MultiDetection(p.machineType)) {
                    SendOutputs();
                } else if (MultiDetection(p.machineType)) {
                    SetOutput(StepOutputBit(currentStep), 1);
                    SendOutputs();
                } else {
                    SetOutput(0, 1);
                    if (k == 0 && !p.noEjectorCtrlInProd && !p.ejectorPulseOnNg)
                        SetOutput(1, 1);
                    SendOutputs();
                }
                return;
            }
        }
    }
    if (AnyCountdownActive())
        return;
    InputLoop();
}

// Machine type 2 has a start input for each side, 0 and 3, and moldSide can shut one of them out.
// Type 4 accepts input 0 if it is not a chained trigger and the holding step has no cameras
// pending, so a cycle under way is not restarted.
bool MoJuWizard::StartsCycle(int input, int forced) const
{
    const SystemParam& p = *gSystemParam;
    switch (p.machineType) {
    case 2:
        return (input == 0 && p.moldSide != 1) || (input == 3 && p.moldSide != 0);
    case 4:
        return input == 0 && forced == -1 && pendingCameras[HoldingStep()] == 0;
    default:
        return input == 0;
    }
}

void MoJuWizard::InputLoop()
{
    const SystemParam& p = *gSystemParam;
    // This tick consumes the chained input set before it; a step that runs
    // in this tick may chain the next one, which the next tick starts.
    const int forced = forcedTrigInput;
    forcedTrigInput = -1;
    for (int i = 0; i < 8; ++i) {
        bool edge = false;
        if (gIoController->InputEdge(i)) {
            // With debouncing, an edge starts the settle timer instead of triggering, and a
            // further edge starts the wait again. A debounceTime of 3 waits 300 ms; then
            // LatchInput samples the level and a later tick finds it in inputLatch.
            inputSettleTimers[i]->stop();
            if (p.debounceTime != 0)
                inputSettleTimers[i]->start(p.debounceTime * 100);
            else
                edge = true;
        }
        const bool triggered = edge || inputLatch[i] || forced == i || simTrigInput == i;
        if (!triggered)
            continue;
        inputLatch[i] = false;
        simTrigInput = -1;

        // Must come before the pending checks below: CycleStart fills pendingCameras, and a step
        // is started only for a group that has cameras waiting.
        if (StartsCycle(i, forced))
            CycleStart(i);

        if (MultiDetection(p.machineType)) {
            // Moves multiStep on before StepLoop runs. A result of 0 means this input has nothing
            // to advance, so the next one is tried.
            const int result = MultiSequence(i, forced);
            if (result < 0)
                break;  // out of sequence: the tick ends
            if (result == 0)
                continue;
            if (StepLoop(i))
                break;
            continue;
        }
        if (pendingCameras[1] == 0)
            continue;
        // The side is set before the group restarts and StepLoop runs, because StepLoop picks the
        // enabled step by leftMoldActive.
        if (p.machineType == 1) {
            if (i == 2 && p.moldSide != 1) {
                leftMoldActive = 1;
                RestartMouldGroup();
            } else if (i == 3 && p.moldSide != 0) {
                leftMoldActive = 0;
                RestartMouldGroup();
            }
        } else if (OneMould(p.machineType) && i == 2 && p.semiAuto) {
            RestartMouldGroup();
        } else if (p.machineType == 2 && i == 2) {
            RestartMouldGroup();
        }
        if (StepLoop(i))
            break;
    }
    // Once the tick count is reached, the start inputs are checked on each tick until none is
    // active. An input held active keeps the clamp held, and a cycle start ends the hold as well.
    // Inputs 0 and 3 are the two that StartsCycle can accept.
    if (startUpClampHold && ++startUpTicks >= kStartUpHoldTicks) {
        bool startInputActive = false;
        for (int i : {0, 3})
            startInputActive = startInputActive || (StartsCycle(i, -1) && gIoController->GetBit(0, i) == 1);
        if (!startInputActive)
            EndStartUpClampHold();
    }
    // What the loop changed on the views (a countdown started, a step run)
    // is repainted at the end of the tick, and only then.
}

// Tells whether CycleStart sets output 0 itself. With preCut the clamp is left free at the start,
// and TimerUp holds it shortly before the holding step runs.
bool MoJuWizard::CycleStartHoldsClamp() const
{
    const SystemParam& p = *gSystemParam;
    return !p.okNgPulse && !MultiDetection(p.machineType) && !p.preCut && !p.cutClampOnMoldAlarm;
}

void MoJuWizard::EndStartUpClampHold()
{
    // The clamp goes back to what the start of detection left it.
    if (startUpClampHold)
        SetOutput(0, 0);
    startUpClampHold = false;
}

// Opens group 1 again for another check in the same cycle. The mask has one bit per camera, so
// three cameras with the step enabled give 1 | 2 | 4 = 7.
void MoJuWizard::RestartMouldGroup()
{
    const SystemParam& p = *gSystemParam;
    ClearNoCheck();
    pendingCameras[1] = 0;
    const bool twoMoulds = TwoMoulds(p.machineType);
    for (int c = 0; c < std::min(gCameraCount, 8); ++c)
        if (p.stepEnabled[1] || (twoMoulds && p.stepEnabled[3]))
            pendingCameras[1] |= 1 << c;
    if (!p.okNgPulse) {
        if (p.preCut == 0)
            SetOutput(0, 1);
        SendOutputs();
    }
}

// Starts the steps that belong to the triggered input, either with a countdown or at once. Returns
// true when a step run here must end the tick's input loop: detection has stopped, or
// multi-detection allows one step at a time.
bool MoJuWizard::StepLoop(int input)
{
    const SystemParam& p = *gSystemParam;
    const bool twoMoulds = TwoMoulds(p.machineType);
    const int n = twoMoulds ? 2 : std::min(gDetectStepCount, 8);
    bool started = false;
    for (int j = 0; j < n; ++j) {
        // j counts steps within a side and indexes the timers, trigger inputs and delays; idx is
        // the step of the active side and is used for the enable setting.
        const int idx = SideStep(p.machineType, j, leftMoldActive != 0);
        if (!p.stepEnabled[idx] || stepTimers[j]->isActive())
            continue;
        bool match = false;
        switch (p.machineType) {
        case 1:
            // 255 accepts the start input of either side; other values must match exactly. Type 2
            // below does the same with inputs 0 and 3.
            match = p.stepTrigInput[j] == 255 ? (input == 2 || input == 3) : p.stepTrigInput[j] == input;
            break;
        case 2:
            match = p.stepTrigInput[j] == 255 ? (input == 0 || input == 3) : p.stepTrigInput[j] == input;
            break;
        case 4:
            // Limited to one step per call, and to a step whose cameras are still pending.
            match = p.stepTrigInput[j] == input && pendingCameras[j] != 0 && !started;
            if (match) {
                multiStep = j;
                gStepDelayAccum = p.trigInDelay[j];
            }
            break;
        default:
            if (p.stepTrigInput[j] == input) {
                // A forced step runs on whichever triggered input gets here first, and once, as
                // the request is cleared. The carried delay is dropped, so its own delay alone
                // counts.
                match = true;
            } else if (forceStep == j) {
                forceStep = -1;
                gStepDelayAccum = 0;
                match = true;
            }
            break;
        }
        if (!match)
            continue;
        started = true;
        int delay = p.trigInDelay[j];
        // Delays of successive steps add up. With delays of 5, 10 and 3 on one input, the steps
        // run 0.5 s, 1.5 s and 1.8 s after the trigger.
        if (OneMould(p.machineType) && j > 0 && !p.semiAuto && p.prodDetectEnabled)
            delay += gStepDelayAccum;
        gStepDelayAccum = delay;
        if (delay > 0) {
            stepRemaining[j] = static_cast<float>(delay) / 10.0f;
            stepTimers[j]->start(100);
            stepProgress = 1;
        } else {
            // The views keep the step's result rather than this tick's frames.
            for (bool& fresh : newFrame)
                fresh = false;
            // With nothing remaining, TimerUp skips its countdown part and runs the step now.
            stepRemaining[j] = 0;
            TimerUp(j);
            if (runState == 3 || MultiDetection(p.machineType))
                return true;
        }
    }
    return false;
}

// Begins a cycle: marks, results and pending cameras are reset before the outputs are set, because
// the ejector decision reads the new pending mask.
void MoJuWizard::CycleStart(int input)
{
    const SystemParam& p = *gSystemParam;
    // From here the cycle holds the clamp, or leaves it free.
    if (startUpClampHold)
        EndStartUpClampHold();
    const int now = TenthsOfSecondNow();
    cycleTime = now - lastCycleStart;
    lastCycleStart = now;
    // A start that answers the time-out warning just hides it; the time-out is armed again by the
    // following start.
    if (inCheckShown) {
        inCheckShown = false;
        gWarnBox->hide();
    } else if (p.inputTimeout > 0) {
        inCheckTimer->start(p.inputTimeout * 1000);
    }

    for (int& pending : pendingCameras)
        pending = 0;
    reCheckLeft[0] = 0;
    for (bool& hit : ngOutputHit)
        hit = false;
    gSafetyDoorOpened = false;
    // The re-check budget goes to group 1; group 0 gets none, and pulse mode has no automatic
    // re-check.
    reCheckLeft[1] = p.okNgPulse ? 0 : p.reCheckCount;
    if (MultiDetection(p.machineType))
        for (int s = 1; s < 8; ++s)
            reCheckLeft[s] = 0;

    for (int c = 0; c < std::min(gCameraCount, 8); ++c) {
        CammerWidget* view = View(c);
        for (int s = 0; s < std::min(gDetectStepCount, 8); ++s) {
            // Bit c stands for camera c, so two cameras give 1 | 2 = 3. Steps of the same group
            // share one mask.
            if (p.stepEnabled[s])
                pendingCameras[StepGroup(p.machineType, s)] |= 1 << c;
            if (view)
                view->noCheck[s] = false;
            resultCode[c][s] = 1;
        }
    }

    if (!p.okNgPulse && !MultiDetection(p.machineType)) {
        if (CycleStartHoldsClamp())
            SetOutput(0, 1);
        if (pendingCameras[0] != 0) {
            // Under either setting output 1 and outputs 4 to 7 start the cycle off; otherwise
            // output 1 is switched on, unless ejector control is disabled.
            if (p.ejectorPulseOnNg || p.cutEjectorOnProdAlarm) {
                SetOutput(1, 0);
                for (int o = 4; o <= 7; ++o)
                    SetOutput(o, 0);
            } else if (!p.noEjectorCtrlInProd) {
                SetOutput(1, 1);
            }
        }
        SendOutputs();
    }
    if (p.machineType == 2)
        leftMoldActive = input == 0 ? 1 : 0;
}

// Returns -1 when the input is out of turn, 0 when there is nothing to advance, and 1 after moving
// multiStep to the next step in use.
int MoJuWizard::MultiSequence(int input, int forced)
{
    const SystemParam& p = *gSystemParam;
    const int last = std::max(gDetectStepCount - 1, 0);
    if (forced == -1) {
        // A real input must be the one the next step waits for, where steps with trigger -1 are
        // passed over. At step 0, with step 1 set to -1 and step 2 to input 3, input 3 goes on and
        // input 1 gives -1. Chained triggers skip this check.
        int k = multiStep + 1;
        while (k < 8 && p.stepTrigInput[k] == -1)
            ++k;
        if (k < gDetectStepCount && k != 0 && p.stepTrigInput[k] != input)
            return -1;
    }
    if (pendingCameras[last] == 0 || input > gDetectStepCount)
        return 0;
    int k = multiStep;
    // Wraps after the last step: with four steps, (3 + 1) % 4 = 0. The number of tries is bounded,
    // so a table holding nothing but -1 cannot loop forever.
    for (int tries = 0; tries < gDetectStepCount; ++tries) {
        k = (k + 1) % gDetectStepCount;
        if (p.activeStepIoRow[k] != -1)
            break;
    }
    const int row = p.activeStepIoRow[k];
    // Outputs change when the sequence enters another row, or when input 0 begins again from the
    // last step. Mode 2, also used for a row outside 0 to 7, sets none; mode 1 sets the remaining
    // steps of the same row; other modes set all remaining steps that have a row.
    if (!(row == p.activeStepIoRow[multiStep] && !(input == 0 && multiStep == last))) {
        const int mode = row >= 0 && row < 8 ? p.rowCutMode[row] : 2;
        if (mode != 2) {
            for (int s = k; s <= last; ++s) {
                if (p.activeStepIoRow[s] == -1 || (mode == 1 && p.activeStepIoRow[s] != row))
                    continue;
                if (s == 0 && !p.prodDetectEnabled)
                    continue;
                SetOutput(StepOutputBit(s), 1);
            }
        }
    }
    multiStep = k;
    return 1;
}

// Called by the 100 ms step timers and directly for a step without delay. While time remains it
// counts down; on the final call it runs the step on the cameras and judges it.
void MoJuWizard::TimerUp(int step)
{
    if (step < 0 || step >= 8)
        return;
    const SystemParam& p = *gSystemParam;
    // preCut is a lead time in tenths of a second: 5 holds the clamp from 0.5 s before the step
    // on. The 0.01 absorbs the rounding error left by repeated subtraction of 0.1.
    if (step == HoldingStep() && p.preCut >= 1 && p.preCut <= 99 && !p.okNgPulse
        && p.preCut + 0.01 >= 10.0 * stepRemaining[step]) {
        HoldClamp();
    }
    // The margin above 0.1 covers float rounding. A delay of 0.3 s goes to 0.2, then 0.1, and runs
    // on the third call, 0.3 s after the start.
    if (stepRemaining[step] > 0.11f) {
        stepRemaining[step] -= 0.1f;
        // The countdown's place on each view, where its status line put it.
        for (int c = 0; c < std::min(gCameraCount, 8); ++c)
            if (CammerWidget* view = View(c))
                view->update(view->CountdownArea());
        return;
    }
    // Stopped before the step runs, so that it does not fire again and AnyCountdownActive no
    // longer counts it.
    stepTimers[step]->stop();
    RunStepOnAllCameras(step);
    const bool allOk = JudgeStep();
    stepProgress = 2;

    // Pictures are saved for retraining just from a good result of the holding step on machine
    // type 3, with no alarm and no re-check open, so a doubtful frame does not enter the template.
    if (displayState != 2 && step == HoldingStep() && allOk && !reCheckPending && p.templateAutoUpdate
        && p.machineType == 3) {
        gTemplateUpdated = 1;
        for (int c = 0; c < std::min(gCameraCount, 8); ++c)
            if (CammerWidget* view = View(c))
                view->SaveReTrainImage(1);
    }
}

// Samples the level once the settle time is over. A pulse shorter than that reads 0 and clears the
// latch, so it triggers nothing.
void MoJuWizard::LatchInput(int n)
{
    if (n >= 0 && n < 8 && gIoController)
        inputLatch[n] = gIoController->GetBit(0, n) == 1;
}

// Stopping the timer first makes each settle wait end in a single sample.
void MoJuWizard::TimerCheckInput0() { inputSettleTimers[0]->stop(); LatchInput(0); }
void MoJuWizard::TimerCheckInput1() { inputSettleTimers[1]->stop(); LatchInput(1); }
void MoJuWizard::TimerCheckInput2() { inputSettleTimers[2]->stop(); LatchInput(2); }
void MoJuWizard::TimerCheckInput3() { inputSettleTimers[3]->stop(); LatchInput(3); }
void MoJuWizard::TimerCheckInput4() { inputSettleTimers[4]->stop(); LatchInput(4); }
void MoJuWizard::TimerCheckInput5() { inputSettleTimers[5]->stop(); LatchInput(5); }
void MoJuWizard::TimerCheckInput6() { inputSettleTimers[6]->stop(); LatchInput(6); }
void MoJuWizard::TimerCheckInput7() { inputSettleTimers[7]->stop(); LatchInput(7); }

void MoJuWizard::TimerUp0() { TimerUp(0); }
void MoJuWizard::TimerUp1() { TimerUp(1); }
void MoJuWizard::TimerUp2() { TimerUp(2); }
void MoJuWizard::TimerUp3() { TimerUp(3); }
void MoJuWizard::TimerUp4() { TimerUp(4); }
void MoJuWizard::TimerUp5() { TimerUp(5); }
void MoJuWizard::TimerUp6() { TimerUp(6); }
void MoJuWizard::TimerUp7() { TimerUp(7); }

// ---- start, stop, manual triggers ---------------------------------------

void MoJuWizard::SetOutput(int index, int value)
{
    if (gIoController)
        gIoController->SetOutput(index, value);
}

void MoJuWizard::SendOutputs()
{
    if (gIoController)
        gIoController->SendOutputs();
}

void MoJuWizard::ClearNoCheck()
{
    for (int c = 0; c < std::min(gCameraCount, 8); ++c)
        if (CammerWidget* view = View(c))
            for (bool& cleared : view->noCheck)
                cleared = false;
}

// Puts the results back to good and clears the remaining times. It does not stop the step timers;
// SetStopDetect does that.
void MoJuWizard::ResetRun()
{
    for (int slot = 0; slot < std::min(gCameraCount, 8); ++slot) {
        CammerWidget* view = View(slot);
        if (!view)
            continue;
        view->cameraOk = true;
        for (int s = 0; s < std::min(gDetectStepCount, 8); ++s) {
            for (int r = 0; r < kMaxRois; ++r) {
                view->roiOk[s][r] = true;
                view->roiValue[s][r] = 0;
            }
        }
    }
    for (int s = 0; s < std::min(gDetectStepCount, 8); ++s)
        stepRemaining[s] = 0;
}

// The outputs are reset, adjusted and then sent in one go, so the cleared state in between is not
// sent from here.
void MoJuWizard::StartDetect()
{
    gIoController->ResetOutputs();
    if (gSystemParam->cutEjectorOnClamp)
        gIoController->SetOutput(1, 1);
    // At start-up the clamp stays held until the input loop ends the hold.
    if (startUpClampHold)
        gIoController->SetOutput(0, 1);
    gIoController->SendOutputs();
    displayState = 0;
    for (int& left : reCheckLeft)
        left = 0;
    reCheckPending = 0;
    ResetRun();
    runState = 1;
    if (indexButton && indexButton->startStopButton)
        indexButton->startStopButton->setText(LangText(127));
}

void MoJuWizard::SetStopDetect()
{
    const SystemParam& p = *gSystemParam;
    // A stop or an alarm decides the clamp from now on.
    startUpClampHold = false;
    // With multi-detection the masks are left alone here; StopDetect clears them itself.
    if (!MultiDetection(p.machineType))
        pendingCameras[StepGroup(p.machineType, currentStep)] = 0;
    for (int s = 0; s < 8; ++s) {
        if (stepTimers[s] && stepTimers[s]->isActive()) {
            stepTimers[s]->stop();
            // Without this, a later direct call of TimerUp would go on with the old countdown
            // instead of running the step.
            stepRemaining[s] = 0;
        }
    }
    runState = 3;
}

void MoJuWizard::StopDetect()
{
    const SystemParam& p = *gSystemParam;
    gIoController->ResetOutputs();
    if (p.noClampWhenStopped == 1)
        gIoController->SetOutput(0, 1);
    gIoController->SendOutputs();
    if (MultiDetection(p.machineType)) {
        for (int& pending : pendingCameras)
            pending = 0;
        // Standing at the last step means the sequence is complete, the state in which
        // RunningBranch accepts a manual trigger for a step other than the current one.
        currentStep = multiStep = std::max(gDetectStepCount - 1, 0);
    }
    SetStopDetect();
    if (indexButton && indexButton->startStopButton)
        indexButton->startStopButton->setText(LangText(136));
}

bool MoJuWizard::EditingScreenShown() const
{
    return (wizardParaWidget && wizardParaWidget->isVisible()) || (drawRoiWidget && drawRoiWidget->isVisible());
}

void MoJuWizard::SlotStartStop()
{
    if (EditingScreenShown())
        return;
    if (runState == 3) {
        StartDetect();
        if (gSystemParam->cutClampAfterMoldOk && gSystemParam->clampPulse > 0) {
            HoldClamp();
        }
        InsertRecord(LangText(142));
        SetLedBit(4, 1);
    } else {
        if (CheckPassword() == 0)
            return;
        gChooseBox->setText(LangText(140));
        // exec() runs its own event loop, so an editing screen may have opened while the question
        // was shown; hence the second test.
        if (gChooseBox->exec() == QDialog::Accepted && !EditingScreenShown()) {
            StopDetect();
            InsertRecord(LangText(141));
            SetLedBit(4, 0);
        }
    }
    update();
}

// Reached when no cycle start came within inputTimeout seconds. The timer is stopped so the
// warning comes once, and show() does not block, so the tick goes on. inCheckShown lets the next
// CycleStart take the warning away.
void MoJuWizard::InCheck()
{
    HoldClamp();
    inCheckTimer->stop();
    InsertRecord(LangText(335));
    gWarnBox->setText(LangText(335));
    gWarnBox->show();
    inCheckShown = true;
}

void MoJuWizard::SlotManualTrig(int step)
{
    if (EditingScreenShown())
        return;
    if (step == 0 && !gSystemParam->prodDetectEnabled) {
        gWarnBox->setText(LangText(145));
        gWarnBox->exec();
        return;
    }
    // Just leaves a request; RunningBranch runs the step on a later tick, when no alarm or
    // re-check is open and detection is running.
    manualTrigStep = step;
    ClearNoCheck();
    if (!gNoCameraDemoMode)
        return;
    // A showCamera below the camera count selects that one view; otherwise the demo picture goes
    // to camera 0.
    const bool alone = showCamera < gCameraCount;
    ShowDemoPicture(alone ? showCamera : 0, gDemoImageIndex);
    // Goes through 0 to 14 and then starts over.
    gDemoImageIndex = gDemoImageIndex >= 14 ? 0 : gDemoImageIndex + 1;
}

bool MoJuWizard::ShowDemoPicture(int camera, int index)
{
    // The pictures of demo camera c lie in "cammer<10c+15>".
    const QImage picture(QStringLiteral("cammer%1/template%2.bmp").arg(10 * camera + 15).arg(index));
    CammerWidget* view = View(camera);
    // Size and buffers are checked before anything is written, so a missing or unsuitable picture
    // leaves the view unchanged.
    if (!view || picture.isNull() || picture.width() != view->imageWidth || picture.height() != view->imageHeight
        || !view->grabBuffer)
        return false;
    const bool colour = view->frameBytes >= 4 * view->pixelCount;
    const QImage frame = picture.convertToFormat(colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    const int rowBytes = colour ? 4 * view->imageWidth : view->imageWidth;
    // Copied row by row because QImage pads its scan lines to four bytes: a grey picture 641
    // pixels wide has 644 bytes per line, while the buffer holds 641.
    for (int y = 0; y < view->imageHeight; ++y)
        std::memcpy(view->grabBuffer + static_cast<size_t>(y) * rowBytes, frame.constScanLine(y),
                    static_cast<size_t>(rowBytes));
    // A demo view gets no frames from the tick: it shows the picture itself.
    if (view->viewFrame) {
        std::memcpy(view->viewFrame, view->grabBuffer, static_cast<size_t>(view->frameBytes));
        view->update();
    }
    return true;
}

void MoJuWizard::SlotManualTrig0()
{
    SlotManualTrig(0);
}

void MoJuWizard::SlotManualTrig1()
{
    SlotManualTrig(1);
}

void MoJuWizard::SlotMuliManualTrig()
{
    SlotManualTrig(indexButton ? indexButton->CurrentStep() : 0);
}

void MoJuWizard::TimerLCD()
{
    // Stopped so the backlight is switched off once per start of the timer.
    lcdTimer->stop();
    SetBacklight(false);
}
