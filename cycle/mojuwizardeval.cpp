// The detection run and its evaluation: outputs, lamps, the result display,
// the NG alarm and its clearing, automatic re-checks, result pictures and
// counters; template training, the timed output pulses and the one-second
// camera supervision.

#include "mojuwizard.h"

#include "cameradiscovery.h"
#include "cameraglobals.h"
#include "cammerwidget.h"
#include "choosebox.h"
#include "customionamewidget.h"
#include "detectalgorithm.h"
#include "drawroiwidget.h"
#include "globals.h"
#include "helpwidget.h"
#include "indexbutton.h"
#include "iocontroller.h"
#include "machinetype.h"
#include "network.h"
#include "panellamps.h"
#include "resstatistics.h"
#include "resultimages.h"
#include "roistore.h"
#include "statisticswidget.h"
#include "systemparam.h"
#include "uilayout.h"
#include "widgetchangecamera.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QImage>
#include <QMutexLocker>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <glog/logging.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

// BackTrain sets this so that the enabled steps are trained again later, in TimerShow, and not in
// the middle of an evaluation. While it is set, CheckNG leaves output 0 untouched after a good
// step of role 1.
int gRetrainAfterTraining = 0;
// Last value written to LED bit 5 while runState is not 3. SlotFPS flips it on each call.
int gLedBlink = 0;

namespace {

// When set, it gives the verdict per camera and step in place of the detectors. RunStepOnCameras
// then passes empty jobs and skips the pixel work, but FinishRun still follows as usual.
std::function<bool(int, int)> gVerdictForTest;

// Bits 6 and 7 are opposite only while a result is on display; TimerShow writes 1 to both when
// that ends.
void ResultLamps(bool ng)
{
    SetLedBit(6, ng ? 0 : 1);
    SetLedBit(7, ng ? 1 : 0);
}

}  // namespace

// Decides two things at once: whether runs and training repaint the views, and whether
// AwaitFreshFrames waits for a new picture at all.
bool MoJuWizard::EditorShowsLive() const
{
    return gEditorSource == -1 || gEditorSource == 1;
}

// ---- one step on one camera ---------------------------------------------

bool MoJuWizard::PrepareRun(int c, int& s)
{
    const SystemParam& p = *gSystemParam;
    CammerWidget* view = View(c);
    // s is a reference, so the caller goes on with the mapped step, which can differ from the one
    // it asked for. A mapping outside 0 to 7 means there is nothing to run.
    s = SideStep(p.machineType, s, leftMoldActive != 0);
    if (s < 0 || s >= 8)
        return false;
    currentStep = s;
    // The camera counts as served even if the run ends early below, for a missing view, for
    // training or for a missing detector. For c = 2 the mask is ~4: bit 2 goes and the bits of the
    // other cameras stay.
    pendingCameras[StepGroup(p.machineType, s)] &= ~(1 << c);
    if (!view)
        return false;

    if (saveOriginalImage && view->grabBuffer) {
        // Camera and step are one-based and run together in the folder name: camera 0 at step 2
        // goes to cammer13. The milliseconds in the file name keep quick runs apart.
        const QString path = QStringLiteral("./originalimage/cammer%1%2/template%3.bmp")
                                 .arg(c + 1)
                                 .arg(s + 1)
                                 .arg(Now().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz")));
        if (gColorCamera) {
            QImage(view->grabBuffer, view->imageWidth, view->imageHeight, 4 * view->imageWidth, QImage::Format_RGB32)
                .save(path);
        } else {
            // The row length is passed because QImage otherwise takes rows to be aligned to 32
            // bits, which would skew a picture whose width is not a multiple of four. The image
            // only wraps the grab buffer, without a copy.
            QImage image(view->grabBuffer, view->imageWidth, view->imageHeight, view->imageWidth,
                         QImage::Format_Indexed8);
            image.setColorTable(grayColorTable);
            image.save(path);
        }
    }

    // In training the picture becomes a template and there is nothing to judge, so false keeps the
    // caller from detecting and from calling FinishRun.
    if (runState == 2) {
        TrainStep(c, s);
        return false;
    }
    return view->detector != nullptr;
}

// Takes one camera's picture as the new template of a step, then looks through all cameras for
// steps still waiting. When the last one is done, training passes straight into the area editor.
void MoJuWizard::TrainStep(int c, int s)
{
    const SystemParam& p = *gSystemParam;
    CammerWidget* view = View(c);
    // The mark set by SlotReTrain is used up here, so a step that runs again before the others are
    // done is not saved twice; it only repaints.
    if (view->stepTrain[s]) {
        if (p.stepEnabled[s])
            view->SaveReTrainImage(s);
        view->stepTrain[s] = false;
        view->cameraOk = true;
        bool more = false;
        // Marks on disabled steps do not count, since such a step would never run and training
        // would never end.
        for (int k = 0; k < std::min(gCameraCount, 8); ++k)
            if (CammerWidget* other = View(k))
                for (int t = 0; t < std::min(gDetectStepCount, 8); ++t)
                    more = more || (other->stepTrain[t] && p.stepEnabled[t]);
        if (!more) {
            StartDetect();
            if (!p.okNgPulse) {
                HoldClamp();
            }
            // Written after StartDetect so that 2 is the value that stands, and PrepareRun keeps
            // sending runs to TrainStep. CheckArea changes it to 1 if the password is refused.
            runState = 2;
            CheckArea(0);
        }
    }
    if (EditorShowsLive())
        view->update();
}

// Turns the verdict of one camera into outputs and kept pictures, so cameraOk must be set before
// the call. It only ever switches outputs to 1, on NG; going back to 0 is left to CheckNG, when
// all cameras of the step have been judged.
void MoJuWizard::FinishRun(int c, int s)
{
    const SystemParam& p = *gSystemParam;
    CammerWidget* view = View(c);
    if (view->viewFrame) {
        // The judged picture is copied so that the view has its own. Both buffers must hold at
        // least frameBytes bytes.
        const unsigned char* shown = gNoCameraDemoMode ? view->positionedBuffer : view->grabBuffer;
        if (shown)
            std::memcpy(view->viewFrame, shown, static_cast<size_t>(view->frameBytes));
    }

    if (!view->cameraOk) {
        const int role = StepGroup(p.machineType, s);
        // Checks left for this role make an NG provisional. In the two role branches output 2
        // waits until none is left, and so does the ring of NG pictures further down.
        const int r = role >= 0 && role < 8 ? reCheckLeft[role] : 0;
        if (p.okNgPulse) {
            // Pulses only, from the evaluation.
        } else if (MultiDetection(p.machineType)) {
            // With ejectorPulseOnNg step 0 gets no held output, because that option reports an NG
            // by a timed pulse from CheckNG.
            if (!(s == 0 && p.ejectorPulseOnNg))
                SetOutput(2, 1);
        } else if (role == 0) {
            if (!p.ejectorPulseOnNg && !p.noEjectorCtrlInProd) {
                SetOutput(1, 1);
                if (!p.preCut && !p.cutClampOnMoldAlarm)
                    SetOutput(0, 1);
            }
            if (!p.ejectorPulseOnNg && r == 0)
                SetOutput(2, 1);
        } else {
            // With preCut set, output 0 is left alone while role 1 has re-checks to go and is set
            // by the last failing one. Without preCut every failure sets it.
            if (p.preCut == 0 || reCheckLeft[1] == 0)
                SetOutput(0, 1);
            if (r == 0)
                SetOutput(2, 1);
        }
        // Collects the output chosen for each failed region. The flags add up over the cameras,
        // and CheckNG turns flag k into output 4 + k, so a region with ngOutput 2 ends up on
        // output 6. Values outside 0 to 3 give no output.
        if (role == 0 && p.ejectorPulseOnNg && view->activeRois) {
            for (int roi = 0; roi < std::min(view->activeRois->roiCount[0], kMaxRois); ++roi) {
                if (view->roiOk[0][roi])
                    continue;
                const int n = view->activeRois->ngOutput[roi];
                if (n >= 0 && n < 4)
                    ngOutputHit[n] = true;
            }
        }
        if (resultCode[c][s] == 1 && r == 0 && view->positionedBuffer) {
            // A ring of the last three NG pictures per step: counts 0, 1, 2, 3 write slots 0, 1,
            // 2, 0. The counter itself is never wrapped here, so a reader has to take it modulo 3
            // as well.
            unsigned char* slot = view->recentNgImages[s][view->recentNgCount[s] % 3];
            if (slot)
                std::memcpy(slot, view->positionedBuffer, static_cast<size_t>(view->frameBytes));
            ++view->recentNgCount[s];
        }
    }
    SendOutputs();
    if (EditorShowsLive())
        view->update();
}

// Passing an empty function puts the detectors back in charge.
void MoJuWizard::SetVerdictForTest(std::function<bool(int slot, int step)> verdict)
{
    gVerdictForTest = std::move(verdict);
}

void MoJuWizard::RunAlgorithm(int c, int step)
{
    RunStepOnCameras({c}, step);
}

void MoJuWizard::RunAlgorithmOn(const QVector<int>& cameraSlots, int step)
{
    RunStepOnCameras(cameraSlots, step);
}

void MoJuWizard::RunStepOnAllCameras(int step)
{
    QVector<int> cameraSlots;
    for (int c = 0; c < std::min(gCameraCount, 8); ++c)
        cameraSlots << c;
    RunStepOnCameras(cameraSlots, step);
}

// Returns the cameras that gave no new frame in time, which the caller then judges NG. An empty
// list means that all frames came, or that waiting does not apply: with an external trigger, or
// when the editor is not on live pictures. It blocks the calling thread for up to about half a
// second.
QVector<int> MoJuWizard::AwaitFreshFrames(const QVector<int>& cameraSlots)
{
    QVector<int> waiting;
    if (gSystemParam->externalTrigger || !EditorShowsLive())
        return waiting;
    int waitMs = 0;
    for (int c : cameraSlots) {
        const CammerWidget* view = View(c);
        // Slots without a view or a camera can never deliver, so they are not reported as missing.
        // A camera named twice is waited for once.
        if (!view || view->cameraType == CamNone || waiting.contains(c))
            continue;
        waiting << c;
        // Three frame periods, but 200 ms at least, so that a frame late on
        // a busy panel does not stop the machine; 500 ms for a camera whose
        // rate is not known (the first second) or that has fallen silent.
        const int fps = cameraFps[c];
        // At 10 frames a second this is 301 ms; at 25 the 121 ms are raised to 200, and at 5 the
        // 601 ms are cut to 500. The slowest camera sets the one deadline that all share.
        waitMs = std::max(waitMs, fps > 0 ? std::clamp(3 * 1000 / fps + 1, 200, 500) : 500);
    }
    QElapsedTimer waited;
    waited.start();
    while (!waiting.isEmpty()) {
        // Counting down, so that remove(k) only shifts entries that have already been looked at.
        for (int k = waiting.size() - 1; k >= 0; --k)
            if (TakeFrame(waiting[k]))
                waiting.remove(k);
        // The time is checked after the poll, so each camera is asked at least once, even if the
        // deadline has already passed.
        if (waiting.isEmpty() || waited.hasExpired(waitMs))
            break;
        QThread::msleep(1);
    }
    return waiting;
}

// Works in three phases: preparation camera by camera, RunPixels for all runs, possibly in
// parallel, then ApplyDetect and FinishRun in list order. Only the middle phase leaves the calling
// thread, so the calls made here that touch outputs and currentStep come from one thread.
void MoJuWizard::RunStepOnCameras(const QVector<int>& cameraSlots, int step)
{
    // outcome points to the camera's own entry in detectOutcomes, so parallel workers write to
    // different objects. That holds only as long as no camera appears twice in the list.
    struct Run {
        int camera;
        int step;
        DetectJob job;
        DetectOutcome* outcome;
    };
    std::vector<Run> runs;
    const QVector<int> withoutFrame = AwaitFreshFrames(cameraSlots);
    // What comes before the pixel work runs camera by camera on this thread.
    for (int c : cameraSlots) {
        if (c < 0 || c >= std::min(gCameraCount, 8))
            continue;
        int s = step;
        // From here on s counts, not step, because PrepareRun may have mapped it to another one.
        if (!PrepareRun(c, s))
            continue;
        if (withoutFrame.contains(c)) {
            // Its last picture may be from before the mould opened.
            LOG(WARNING) << "Camera " << c + 1 << " delivered no frame for step " << s + 1 << ": judged NG";
            InsertRecord(QStringLiteral("Camera %1 No Frame").arg(c + 1));
            currentStep = s;
            // The check comes after PrepareRun, so the pending bit of a silent camera is already
            // cleared and a training step has already been dealt with. FinishRun then sets the
            // same outputs as for a detected NG.
            View(c)->cameraOk = false;
            FinishRun(c, s);
            continue;
        }
        runs.push_back({c, s, gVerdictForTest ? DetectJob() : View(c)->detector->PrepareDetect(s), &detectOutcomes[c]});
    }
    if (runs.empty())
        return;
    if (gVerdictForTest) {
        for (Run& run : runs) {
            currentStep = run.step;
            View(run.camera)->cameraOk = gVerdictForTest(run.camera, run.step);
            FinishRun(run.camera, run.step);
        }
        return;
    }

    // A single camera stays on this thread and keeps OpenCV's full number of threads.
    if (runs.size() == 1 || !parallelDetection) {
        for (Run& run : runs)
            View(run.camera)->detector->RunPixels(run.job, *run.outcome);
    } else {
        // One camera per worker of our own pool; OpenCV's threads are shared
        // out so the workers do not fight over the cores.
        const int threads = cv::getNumThreads();
        // With 8 cores and 3 cameras each worker gets 2 threads. The lower bound of 1 matters when
        // there are more cameras than cores, where the division gives 0.
        cv::setNumThreads(std::max(1, QThread::idealThreadCount() / static_cast<int>(runs.size())));
        std::vector<QFuture<void>> work;
        work.reserve(runs.size());
        for (Run& run : runs) {
            DetectAlgorithm* engine = View(run.camera)->detector;
            // The lambda holds a reference into runs, so the vector must not change or go away
            // before all futures have finished.
            work.push_back(QtConcurrent::run(detectPool, [engine, &run] { engine->RunPixels(run.job, *run.outcome); }));
        }
        for (QFuture<void>& f : work)
            f.waitForFinished();
        // The thread count is a global OpenCV setting, so the old value has to come back for the
        // code that runs later.
        cv::setNumThreads(threads);
    }
    // The results land in camera order, exactly as a serial run leaves them.
    for (Run& run : runs) {
        // Set again because preparing the later cameras has written currentStep too, and
        // ApplyDetect and FinishRun come after that.
        currentStep = run.step;
        View(run.camera)->detector->ApplyDetect(*run.outcome);
        FinishRun(run.camera, run.step);
    }
}

// ---- evaluation ---------------------------------------------------------

void MoJuWizard::CheckNG()
{
    // Evaluates the step named by currentStep once all its cameras are finished. The order is
    // outputs, result display, timed pulses, then pictures and counters. While areas are being set
    // nothing is evaluated.
    if (gAreaSetting)
        return;
    const SystemParam& p = *gSystemParam;
    const int n = std::min(gCameraCount, 8);
    bool ng = false;
    for (int c = 0; c < n; ++c) {
        CammerWidget* view = View(c);
        if (view && !view->cameraOk) {
            ng = true;
            if (view->alarmBlinkTimer)
                view->alarmBlinkTimer->start(1000);
        }
    }
    afterOperatorAction = ng;
    operatorAction = false;
    const int role = StepGroup(p.machineType, currentStep);
    // With this option a bad product gets a timed pulse, and the NG branch below neither raises an
    // alarm nor arms a re-check for it.
    const bool productPulse = role == 0 && p.ejectorPulseOnNg;
    bool showResult = false;
    bool ejectorPulse = false;
    bool timedReleases = false;

    // In this mode outputs 0 and 2 say NG and output 1 says OK. clampPulse counts tenths of a
    // second: 5 gives 500 ms, after which OutTimerNotAllowClose clears all three.
    if (p.okNgPulse) {
        SetOutput(0, ng ? 1 : 0);
        SetOutput(1, ng ? 0 : 1);
        SetOutput(2, ng ? 1 : 0);
        SendOutputs();
        if (p.clampPulse > 0)
            clampPulseTimer->start(p.clampPulse * 100);
        manualRun = false;
        showResult = displayState != 2 && displayState != 3;
        ejectorPulse = ng && productPulse;
    } else if (ng) {
        if (productPulse) {
            showResult = displayState != 2 && displayState != 3;
            ejectorPulse = true;
        } else if (displayState != 2) {
            // Only the last failed check raises the alarm. A role outside 0 to 7 has no counter
            // and alarms at once, and a standing alarm (displayState 2) is not raised again.
            if (role < 0 || role >= 8 || reCheckLeft[role] == 0) {
                RaiseAlarm();
            } else if (!MultiDetection(p.machineType)) {
                // No result is shown for a provisional NG, and reCheckPending keeps TimerShow from
                // moving on to the next step.
                reCheckPending = 1;
                ArmReCheckFrames();
            }
        }
    } else {
        if (MultiDetection(p.machineType)) {
            // Clears the output of this step only, then asks for the next step if it hangs on the
            // same input. A step started by hand ends there and pulls no other step after it.
            SetOutput(StepOutputBit(multiStep), 0);
            if (manualRun)
                manualRun = false;
            else
                forcedTrigInput = NextChainedInput();
        } else if (role == 1) {
            if (!gRetrainAfterTraining)
                SetOutput(0, 0);
        } else if (role == 0) {
            if (!p.noEjectorCtrlInProd && !p.ejectorPulseOnNg)
                SetOutput(1, 0);
        }
        reCheckPending = 0;
        SendOutputs();
        if (displayState == 2 && !productPulse)
            ClearAlarm(role);
        manualRun = false;
        // Worked out after ClearAlarm, which can set displayState from 2 back to 0. In the other
        // order the good result that ends an alarm would not be shown.
        showResult = displayState != 2 && displayState != 3;
        timedReleases = true;
    }

    if (showResult && !(wizardParaWidget && wizardParaWidget->isVisible())) {
        displayState = 1;
        showTimer->start(2000);
        // Lets TimerShow see, two seconds later, whether another step has run in between; only if
        // not does it advance the step.
        shownStep = currentStep;
        update();
        ResultLamps(p.okNgPulse && ng);
    }
    // The good step has already written its release above. These timers limit it: when they run
    // out, the clamp is held again or output 1 goes back to 1, unless runState is 3 by then. An
    // ejectorPulse of 8 means 800 ms.
    if (timedReleases) {
        if (role == 1 && !MultiDetection(p.machineType)) {
            if (p.stepEnabled[0] && p.cutEjectorOnClamp && !p.noEjectorCtrlInProd && !p.ejectorPulseOnNg) {
                SetOutput(1, 1);
                SendOutputs();
            }
            if (p.cutClampAfterMoldOk && p.clampPulse > 0)
                clampPulseTimer->start(p.clampPulse * 100);
        } else if (role == 0 && !MultiDetection(p.machineType)) {
            if (p.cutEjectorAfterProdOk && p.ejectorPulse > 0)
                ejectorPulseTimer->start(p.ejectorPulse * 100);
        }
    }
    // Switches on the outputs collected by FinishRun together with output 1. OutTimerOutNG takes
    // them back when the pulse time is over.
    if (ejectorPulse) {
        for (int k = 0; k < 4; ++k)
            if (ngOutputHit[k])
                SetOutput(4 + k, 1);
        if (!p.noEjectorCtrlInProd)
            SetOutput(1, 1);
        SendOutputs();
        if (p.ejectorPulse > 0)
            ngPulseTimer->start(p.ejectorPulse * 100);
        // A pulsed NG does not break a chain of steps: the next one is requested just as after a
        // good step.
        if (MultiDetection(p.machineType)) {
            if (manualRun)
                manualRun = false;
            else
                forcedTrigInput = NextChainedInput();
        }
    }
    // An NG ends the manual run after the ejector pulse has asked whether
    // the step was started by hand.
    if (ng && !p.okNgPulse)
        manualRun = false;

    // Must run before the loop below, because it sets the codes 2 and 9 that the loop turns into
    // save requests.
    ResultPictures(ng, role, productPulse);
    if (!ng || p.okNgPulse) {
        for (int c = 0; c < n; ++c) {
            for (int s = 0; s < std::min(gDetectStepCount, 8); ++s) {
                int& code = resultCode[c][s];
                // Code 2 asks for the OK picture (index 1), 9 for the NG picture (index 0) and 10
                // for both. Other codes, such as 3, stay as they are.
                if (code != 2 && code != 9 && code != 10)
                    continue;
                const int camera = View(c) ? View(c)->cameraIndex : c;
                {
                    // The request flags are written under gResultMutex. Setting the code to 0
                    // afterwards keeps the next evaluation from requesting the same picture again.
                    QMutexLocker lock(gResultMutex);
                    if (code == 2 || code == 10)
                        gSaveRequest[camera][s][1] = true;
                    if (code == 9 || code == 10)
                        gSaveRequest[camera][s][0] = true;
                }
                code = 0;
            }
        }
        // The counters are written once per cycle, after the last step or, on the other machines,
        // after a step of role 1.
        const bool lastOfCycle = MultiDetection(p.machineType) ? currentStep == gDetectStepCount - 1 : role == 1;
        if (lastOfCycle)
            CountWrite();
    }
    NetClient()->SendAlarmFinish();
}

// Finds the next step that has an input, skipping those with -1, and returns that input only if it
// equals the current step's. With inputs 3, -1, 3, 5, step 0 skips step 1 and gives 3; step 2 then
// meets 5 and gives -1, so nothing is forced.
int MoJuWizard::NextChainedInput() const
{
    const SystemParam& p = *gSystemParam;
    int k = multiStep + 1;
    while (k < 8 && p.stepTrigInput[k] == -1)
        ++k;
    if (k < 8 && multiStep >= 0 && multiStep < 8 && p.stepTrigInput[k] == p.stepTrigInput[multiStep])
        return p.stepTrigInput[k];
    return -1;
}

void MoJuWizard::ResultPictures(bool ng, int role, bool productPulse)
{
    const SystemParam& p = *gSystemParam;
    const int s = currentStep;
    if (s < 0 || s >= 8)
        return;
    for (int c = 0; c < std::min(gCameraCount, 8); ++c) {
        CammerWidget* view = View(c);
        if (!view)
            continue;
        // Code 1 is a result not yet handled here. A good one becomes 2, a final bad one 3 or 9,
        // and either becomes 0 if pictures of its kind are not kept.
        int& code = resultCode[c][s];
        bool rendered = false;
        if (code == 1 && view->cameraOk) {
            if (gOkImageLimit > 0 && (role != 0 || p.saveProdOkRecord)) {
                code = 2;
                view->SaveFailImage(s, 1);
                rendered = true;
            } else {
                code = 0;
            }
        } else if (code == 1) {
            if (gNgImageLimit > 0) {
                // While re-checks remain the code stays 1, so the next check decides. An NG that a
                // re-check puts right is therefore recorded as an OK.
                const bool reChecksLeft = role >= 0 && role < 8 && reCheckLeft[role] > 0 && !p.okNgPulse;
                if (!reChecksLeft) {
                    // 9 is turned into a save request by CheckNG without further ado; 3 is not in
                    // its list and stays until something else changes it.
                    code = productPulse || p.okNgPulse ? 9 : 3;
                    view->SaveFailImage(s, 0);
                    rendered = true;
                }
            } else {
                code = 0;
            }
        } else if (code >= 4 && code <= 6) {
            NetClient()->AppendClearRemark(c, code);
            view->UpdateFailImage(s, 0);
        } else if (code == 7) {
            // Code 7 that now passes gets its NG picture updated and an OK picture made as well.
            // If it fails again it falls back to 3.
            if (view->cameraOk) {
                view->UpdateFailImage(s, 0);
                view->SaveFailImage(s, 1);
                view->UpdateFailImage(s, 1);
            } else {
                code = 3;
            }
        }
        // Only results rendered in this call are counted, so a provisional NG does not enter the
        // statistics before its last check.
        if (rendered && gStatisticsOn && gResStatistics)
            gResStatistics->AddResult(Now().time().hour(), view->cameraOk ? 1 : 0, c, s);
    }
    Q_UNUSED(ng);
}

// Stops detection, puts the display into state 2 and clears other screens away, so that all
// cameras are in sight. State 2 also bars the settings and area screens until ClearAlarm or a new
// training ends it.
void MoJuWizard::RaiseAlarm()
{
    const SystemParam& p = *gSystemParam;
    NetClient()->SendAlarmStart(currentStep);
    if (doorTriggeredDetect && !MultiDetection(p.machineType)) {
        HoldClamp();
    }
    if (screenOff) {
        SetBacklight(true);
        if (p.screenOffTime > 0)
            lcdTimer->start(p.screenOffTime * 1000);
    }
    SetStopDetect();
    displayState = 2;
    ++alarmCount;
    // The camera count as index stands for the grid; ChangeCammer then shows all views and resets
    // the zoom. With one camera it corrects the index to 0.
    showCamera = gCameraCount;
    ChangeCammer();
    if (helpWidget)
        helpWidget->hide();
    if (wizardParaWidget)
        wizardParaWidget->hide();
    if (gStatisticsWidget)
        gStatisticsWidget->hide();
    if (indexButton)
        indexButton->hide();
    drawRoiWidget->OpenEditor(false);
    reCheckPending = 0;
    ResultLamps(true);

    QString text;
    for (int c = 0; c < std::min(gCameraCount, 8); ++c)
        if (CammerWidget* view = View(c); view && !view->cameraOk)
            text += LangText(151).arg(c + 1);
    // Takes one character off the end of the joined camera texts, so LangText(151) has to end in a
    // separator of exactly one character.
    text.chop(1);
    InsertRecord(text + LangText(152));
}

// Called by CheckNG when a good result arrives while the alarm stands. Role 1 goes on through
// StartDetect; otherwise the held outputs are released, the run is reset and runState becomes 1.
void MoJuWizard::ClearAlarm(int role)
{
    const SystemParam& p = *gSystemParam;
    NetClient()->alarmState = 2;
    drawRoiWidget->CloseEditor();
    auto releaseProduct = [this] {
        SetOutput(2, 0);
        SetOutput(1, 0);
        SendOutputs();
        displayState = 0;
        ResetRun();
        runState = 1;
    };
    if (MultiDetection(p.machineType)) {
        SetOutput(2, 0);
        SendOutputs();
        displayState = 0;
        ResetRun();
        runState = 1;
    } else if (role == 1) {
        StartDetect();
    } else {
        releaseProduct();
        // Only machines without two moulds and not in semi-automatic mode ask for the next step by
        // themselves here; the others stay in runState 1.
        if (!TwoMoulds(p.machineType) && !p.semiAuto) {
            simTrigInput = 1;
            forceStep = 1;
        }
    }
}

void MoJuWizard::ReCheck()
{
    const SystemParam& p = *gSystemParam;
    const int group = StepGroup(p.machineType, currentStep);
    if (group < 0 || group >= 8)
        return;
    // The mask is rebuilt, not patched: with three cameras it becomes 7, and PrepareRun takes the
    // bits off again one by one. For a disabled step it stays 0 and the views' existing verdicts
    // are judged.
    pendingCameras[group] = 0;
    if (group == HoldingStep() && (p.preCut == 0 || reCheckLeft[group] == 0))
        SetOutput(0, 1);
    SendOutputs();
    const int step = currentStep;
    if (p.stepEnabled[step]) {
        for (int c = 0; c < std::min(gCameraCount, 8); ++c)
            pendingCameras[group] |= 1 << c;
        RunStepOnAllCameras(step);
    }
    JudgeStep();
}

// Returns whether all existing views are OK; with no view at all that is true. The verdict is
// gathered before CheckNG, which may clear an alarm and reset the run.
bool MoJuWizard::JudgeStep()
{
    bool allOk = true;
    for (int c = 0; c < std::min(gCameraCount, 8); ++c)
        if (CammerWidget* view = View(c))
            allOk = allOk && view->cameraOk;
    CheckNG();
    // A step that is to be re-checked is reported once, by its last check.
    if (currentStep < 0 || currentStep >= 8 || reCheckLeft[currentStep] == 0)
        NetClient()->SendDetectOnceInfo(allOk);
    return allOk;
}

void MoJuWizard::TimerShow()
{
    const SystemParam& p = *gSystemParam;
    showTimer->stop();
    if (displayState == 2) {
        stepProgress = 3;
    } else {
        SetLedBit(6, 1);
        SetLedBit(7, 1);
        // Advances only if the shown step is still the current one and no re-check is due. With
        // three steps, 2 wraps to 0; if 0 is a product step and product detection is off, it moves
        // on to 1.
        if (!reCheckPending && shownStep == currentStep && gDetectStepCount > 0) {
            currentStep = (currentStep + 1) % gDetectStepCount;
            if (!MultiDetection(p.machineType) && ProductStep(p.machineType, currentStep) && !p.prodDetectEnabled)
                currentStep = (currentStep + 1) % gDetectStepCount;
        }
        stepProgress = 3;
        if (displayState == 1) {
            displayState = 0;
            update();
        }
    }
    // Training is done here, after the result display, for the steps that are enabled. If
    // gTemplateUpdated is set too, it waits for the next call, and then only step 1 is trained
    // again.
    if (gRetrainAfterTraining) {
        gRetrainAfterTraining = 0;
        for (int c = 0; c < std::min(gCameraCount, 8); ++c)
            if (CammerWidget* view = View(c); view && view->detector)
                for (int s = 0; s < std::min(gDetectStepCount, 8); ++s)
                    if (p.stepEnabled[s])
                        RetrainStep(view, s);
    } else if (gTemplateUpdated) {
        gTemplateUpdated = 0;
        for (int c = 0; c < std::min(gCameraCount, 8); ++c)
            if (CammerWidget* view = View(c); view && view->detector)
                RetrainStep(view, 1);
    }
}

// The detector is used unchecked, so the caller must have made sure that the view has one.
void MoJuWizard::RetrainStep(CammerWidget* view, int step)
{
    view->detector->TrainShape(step);
    view->detector->TrainRegistration(step);
    view->detector->TrainTemplates(step);
}

// ---- training, pulses, supervision --------------------------------------

void MoJuWizard::SlotReTrain()
{
    const SystemParam& p = *gSystemParam;
    auto screenOpen = [this] {
        return EditingScreenShown() || (widgetChangeCamera && widgetChangeCamera->isVisible())
               || (customIoNameWidget && customIoNameWidget->isVisible());
    };
    if (screenOpen())
        return;
    if (CheckPassword() == 0)
        return;
    gChooseBox->setText(LangText(137));
    // Checked again because exec runs its own event loop: an alarm or an editing screen may have
    // come up while the question was open.
    if (gChooseBox->exec() != QDialog::Accepted || EditingScreenShown() || displayState == 2)
        return;
    displayState = 0;
    for (int c = 0; c < std::min(gCameraCount, 8); ++c) {
        CammerWidget* view = View(c);
        if (!view)
            continue;
        // Old verdicts are wiped so that an NG from before the training cannot count in the next
        // evaluation.
        view->cameraOk = true;
        for (int s = 0; s < std::min(gDetectStepCount, 8); ++s)
            for (bool& ok : view->roiOk[s])
                ok = true;
    }
    // Has to be looked at before runState becomes 2 below, or a stopped detection would no longer
    // be recognised.
    if (runState == 3) {
        StartDetect();
        if (p.cutClampAfterMoldOk && p.clampPulse > 0) {
            HoldClamp();
        }
        SetLedBit(4, 1);
    }
    runState = 2;
    drawRoiWidget->SlotTempDeleteAll();
    for (int c = 0; c < std::min(gCameraCount, 8); ++c) {
        CammerWidget* view = View(c);
        if (!view)
            continue;
        for (int s = 0; s < std::min(gDetectStepCount, 8); ++s) {
            if (p.stepEnabled[s])
                view->stepTrain[s] = true;
            // The masks, one byte per pixel, are cleared for every step, including disabled ones
            // that get no training mark.
            if (view->ignoreMasks[s]) {
                std::memset(view->ignoreMasks[s], 0, static_cast<size_t>(view->pixelCount));
                view->SaveIgnoreMask(s);
            }
        }
    }
    InsertRecord(LangText(139));
    SaveCameraSerialNumbers(false);
    update();
}

void MoJuWizard::BackTrain()
{
    const SystemParam& p = *gSystemParam;
    if (!p.okNgPulse) {
        SetOutput(0, 0);
        if (p.cutEjectorOnClamp && p.stepEnabled[0] && !p.noEjectorCtrlInProd && !p.ejectorPulseOnNg
            && OneMould(p.machineType))
            SetOutput(1, 1);
    }
    SendOutputs();
    runState = 1;
    // CheckNG runs before the flag is set here, so this evaluation can still release output 0. The
    // training itself follows in TimerShow.
    CheckNG();
    gRetrainAfterTraining = 1;
}

void MoJuWizard::OutTimerOutNG()
{
    ngPulseTimer->stop();
    if (!gSystemParam->noEjectorCtrlInProd)
        SetOutput(1, 0);
    // Outputs 4 to 7 are the four that CheckNG sets as 4 + k. All are cleared, whichever of them
    // were on.
    for (int o = 4; o <= 7; ++o)
        SetOutput(o, 0);
    SendOutputs();
}

void MoJuWizard::OutTimerNotAllowClose()
{
    clampPulseTimer->stop();
    // One timer serves two purposes: with okNgPulse it ends the result pulse, otherwise it ends
    // the release after a good step by holding the clamp again. In runState 3 the outputs are left
    // alone.
    if (gSystemParam->okNgPulse) {
        for (int o = 0; o <= 2; ++o)
            SetOutput(o, 0);
        SendOutputs();
    } else if (runState != 3) {
        HoldClamp();
    }
}

void MoJuWizard::OutTimerNotAllowThimble()
{
    ejectorPulseTimer->stop();
    if (gSystemParam->okNgPulse) {
        SetOutput(0, 0);
        SetOutput(1, 0);
        SendOutputs();
    } else if (runState != 3) {
        // Ends the timed release that CheckNG started after a good product step.
        SetOutput(1, 1);
        SendOutputs();
    }
}

void MoJuWizard::SlotFPS()
{
    if (runState == 3) {
        SetLedBit(5, 1);
    } else {
        gLedBlink ^= 1;
        SetLedBit(5, gLedBlink);
    }
    for (int c = 0; c < std::min(gCameraCount, 8); ++c) {
        CammerWidget* view = View(c);
        if (!gCameraLost) {
            if (framesTaken[c] == framesPrev[c]) {
                ++stallSeconds[c];
                // A silent network recorder camera is reported in the fourth second, any other
                // camera in the first. The counter then starts over, and nothing is counted while
                // gCameraLost is set.
                const int limit = view && view->cameraType == CamNetDvr ? 3 : 0;
                if (stallSeconds[c] > limit) {
                    CheckCameraLost(c, true);
                    stallSeconds[c] = 0;
                }
            } else {
                stallSeconds[c] = 0;
            }
        }
        // As this runs once a second, the difference is the frame rate, from which
        // AwaitFreshFrames takes its waiting time. It must come after the stall test, which needs
        // the count of the second before.
        cameraFps[c] = framesTaken[c] - framesPrev[c];
        framesPrev[c] = framesTaken[c];
    }
}
