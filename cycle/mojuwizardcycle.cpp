// The machine cycle of the main window: the tick, the step countdowns and
// the timers the evaluation starts. For now the tick only keeps the cameras
// supervised and the detection state; the steps themselves come with the
// cycle.

#include "mojuwizard.h"

#include "cameradiscovery.h"
#include "cameraglobals.h"
#include "cammerwidget.h"
#include "colorbutton.h"
#include "indexbutton.h"
#include "iocontroller.h"
#include "panellamps.h"
#include "systemparam.h"
#include "uilayout.h"

#include <QTimer>

namespace {

constexpr int kTickMs = 3;
constexpr int kLostCameraTickMs = 500;

}  // namespace

void MoJuWizard::Run()
{
    if (RetryLostCameras()) {
        inCheckTimer->stop();
        runTimer->start(kLostCameraTickMs);
        return;
    }
    runTimer->start(kTickMs);
}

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

void MoJuWizard::ResetRun()
{
    for (int slot = 0; slot < gCameraCount; ++slot) {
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

void MoJuWizard::RunAlgorithm(int, int) {}

void MoJuWizard::CheckNG() {}

void MoJuWizard::BackTrain() {}

void MoJuWizard::StartDetect()
{
    gIoController->ResetOutputs();
    if (gSystemParam->cutEjectorOnClamp)
        gIoController->SetOutput(1, 1);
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

void MoJuWizard::StopDetect()
{
    gIoController->ResetOutputs();
    if (gSystemParam->noClampWhenStopped == 1)
        gIoController->SetOutput(0, 1);
    gIoController->SendOutputs();
    for (QTimer* timer : stepTimers)
        if (timer)
            timer->stop();
    runState = 3;
    if (indexButton && indexButton->startStopButton)
        indexButton->startStopButton->setText(LangText(136));
}

void MoJuWizard::TimerUp(int step)
{
    if (step >= 0 && step < 8 && stepTimers[step])
        stepTimers[step]->stop();
}

void MoJuWizard::LatchInput(int n)
{
    if (n >= 0 && n < 8 && gIoController)
        inputLatch[n] = gIoController->GetBit(0, n) == 1;
}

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

void MoJuWizard::InCheck()
{
    inCheckTimer->stop();
}

void MoJuWizard::TimerShow()
{
    showTimer->stop();
}

void MoJuWizard::OutTimerOutNG()
{
    ngPulseTimer->stop();
}

void MoJuWizard::OutTimerNotAllowClose()
{
    clampPulseTimer->stop();
}

void MoJuWizard::OutTimerNotAllowThimble()
{
    ejectorPulseTimer->stop();
}

void MoJuWizard::SlotFPS()
{
    for (int c = 0; c < std::min(gCameraCount, 8); ++c) {
        cameraFps[c] = framesTaken[c] - framesPrev[c];
        framesPrev[c] = framesTaken[c];
    }
}

void MoJuWizard::TimerLCD()
{
    lcdTimer->stop();
    SetBacklight(false);
}

void MoJuWizard::SlotStartStop() {}
void MoJuWizard::SlotReTrain() {}
void MoJuWizard::SlotManualTrig0() {}
void MoJuWizard::SlotManualTrig1() {}
void MoJuWizard::SlotMuliManualTrig() {}
