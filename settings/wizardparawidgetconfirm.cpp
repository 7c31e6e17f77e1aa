// Confirm of the settings screen and the Camera page's own actions.
//
// The camera boxes store into the editing copy and show the value on the
// camera at once: the camera setters read the editing copy while the screen
// is visible. Confirm reads every control back, asks once, writes one
// operation record that names every change, applies the machine type's step
// plan, saves, and only then makes the new record the live one; "no" drops
// the edits and puts the cameras back to the live settings.

#include "wizardparawidget.h"

#include "cameraglobals.h"
#include "camerahost.h"
#include "cammerwidget.h"
#include "checkbox.h"
#include "choosebox.h"
#include "combobox.h"
#include "detectalgorithm.h"
#include "drawroiwidget.h"
#include "editbox.h"
#include "indexbutton.h"
#include "langtext.h"
#include "machinetype.h"
#include "mojuwizard.h"
#include "resultimages.h"
#include "roistore.h"
#include "systemparam.h"
#include "uilayout.h"
#include "warnbox.h"

#include <QDialog>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

int CameraCount() { return std::clamp(gCameraCount, 0, 8); }

// The camera side of camera `index`, or null.
CammerWidgetBase* Camera(int index)
{
    if (!gCameraHost || index < 0 || index >= CameraCount())
        return nullptr;
    return gCameraHost->cammerWidgets[index];
}

// The main window's view of camera `index` (views are kept by camera
// index), or null.
CammerWidget* View(int index)
{
    return gMainWindow ? gMainWindow->View(index) : nullptr;
}

void Record(const QString& text)
{
    if (gMainWindow)
        gMainWindow->InsertRecord(text);
}

// ---- reading the controls back ------------------------------------------

// A combo without a current entry (a stored value that is no entry) leaves
// its field as it is.
void ReadIndex(ComboBox* combo, int& field)
{
    if (combo && combo->currentIndex() >= 0)
        field = combo->currentIndex();
}

void ReadControls(WizardParaWidget& s, SystemParam& p, bool liveMultiDetection)
{
    p.trigInDelay[0] = s.delayBoxes[0]->value();
    p.trigInDelay[1] = s.delayBoxes[1]->value();
    if (liveMultiDetection)
        for (int i = 2; i < 8; ++i)
            if (s.delayBoxes[i])
                p.trigInDelay[i] = s.delayBoxes[i]->value();
    for (const WizardParaWidget::ValueControl& c : s.valueControls)
        p.*c.field = c.box->value();
    for (const WizardParaWidget::FlagControl& f : s.flagControls)
        p.*f.field = f.box->IsChecked() ? 1 : 0;
    p.motionCorrect = s.motionCorrectCheck->IsChecked() ? 0 : -1;
    // These algorithms need their own parameters per ROI.
    if (p.spotEnabled || p.whiteAreaEnabled || p.blackAreaEnabled || p.whiteNumberEnabled || p.temperatureAlarm) {
        s.showAllParamsCheck->SetChecked(true);
        p.showAllParams = 1;
    }
    for (const WizardParaWidget::IndexControl& c : s.indexControls)
        ReadIndex(c.combo, p.*c.field);
    for (int i = 0; i < (liveMultiDetection ? 9 : 4); ++i)
        ReadIndex(s.outputInitCombos[i], p.outputInitState[i]);
    // The combo shows sides 2 and 3 alike ("All molds"); a stored 3 stays 3.
    if (!(s.moldSideCombo->currentIndex() == 2 && p.moldSide >= 2))
        ReadIndex(s.moldSideCombo, p.moldSide);
    if (gMainWindow)
        gMainWindow->saveOriginalImage = s.saveTestImagesCheck->IsChecked();
}

bool AnyDetectionAlgorithm(const SystemParam& p)
{
    return p.defectEnabled || p.spotEnabled || p.whiteAreaEnabled || p.whiteNumberEnabled || p.blackAreaEnabled
           || p.temperatureAlarm || p.similarityEnabled;
}

// The password is a zero-terminated text: what follows its end does not
// count.
bool SamePassword(const SystemParam& a, const SystemParam& b)
{
    return std::strncmp(a.password, b.password, sizeof a.password) == 0;
}

bool SameRecord(const SystemParam& a, const SystemParam& b)
{
    SystemParam x = a;
    SystemParam y = b;
    std::memset(x.password, 0, sizeof x.password);
    std::memset(y.password, 0, sizeof y.password);
    return std::memcmp(&x, &y, sizeof x) == 0 && SamePassword(a, b);
}

// ---- the change record -------------------------------------------------

// "Modify the system parameters" followed by one fragment per changed
// field, each beginning with a comma, in the order the fields are added.
class ChangeText {
public:
    ChangeText(const SystemParam& oldRecord, const SystemParam& newRecord)
        : old_(oldRecord), new_(newRecord), text_(LangText(235))
    {
    }

    // ", %1 is changed from %2 to %3".
    void Value(int SystemParam::*field, int captionRow) { Value(old_.*field, new_.*field, LangText(captionRow)); }
    void Value(int oldValue, int newValue, const QString& caption)
    {
        if (oldValue != newValue)
            text_ += LangText(245).arg(caption, QString::number(oldValue), QString::number(newValue));
    }
    // A row of its own with one caption (or camera number) and both values.
    void Row(int oldValue, int newValue, int row, const QString& first)
    {
        if (oldValue != newValue)
            text_ += LangText(row).arg(first, QString::number(oldValue), QString::number(newValue));
    }
    // ", %1 is changed to " and "active" / "deactive".
    void Switch(int SystemParam::*field, int captionRow)
    {
        if (old_.*field != new_.*field)
            SwitchedTo(captionRow, new_.*field != 0 ? 250 : 251);
    }
    void SwitchedTo(int captionRow, int stateRow)
    {
        text_ += LangText(240).arg(LangText(captionRow)) + LangText(stateRow);
    }
    void Append(const QString& fragment) { text_ += fragment; }
    QString Text() const { return text_; }

private:
    const SystemParam& old_;
    const SystemParam& new_;
    QString text_;
};

QString MoldSideName(int side)
{
    return LangText(side == 0 ? 376 : side == 1 ? 377 : 383);
}

QString ChangeRecordText(const SystemParam& o, const SystemParam& n)
{
    ChangeText t(o, n);
    t.Row(o.trigInDelay[0], n.trigInDelay[0], 236, LangText(263));
    t.Row(o.trigInDelay[1], n.trigInDelay[1], 236, LangText(264));
    t.Row(o.reCheckCount, n.reCheckCount, 239, LangText(264));
    t.Value(&SystemParam::filterSize, 22);
    t.Value(&SystemParam::alarmArea, 24);
    t.Switch(&SystemParam::semiAuto, 174);
    t.Switch(&SystemParam::prodDetectEnabled, 175);
    // Stored 0 is on, -1 off.
    if (o.motionCorrect != n.motionCorrect)
        t.SwitchedTo(176, n.motionCorrect == 0 ? 250 : 251);
    t.Switch(&SystemParam::syncMoldParams, 177);
    t.Switch(&SystemParam::templateAutoUpdate, 400);
    for (int c = 0; c < 8; ++c) {
        const QString camera = QString::number(c + 1);
        t.Row(o.exposeTime[c], n.exposeTime[c], 237, camera);
        t.Row(o.adjustPlus[c], n.adjustPlus[c], 238, camera);
        t.Row(o.sharp[c], n.sharp[c], 246, camera);
        t.Row(o.contrast[c], n.contrast[c], 247, camera);
        t.Row(o.gamma[c], n.gamma[c], 365, camera);
        t.Row(o.distance[c], n.distance[c], 576, camera);
        t.Row(o.temperatureRange[c], n.temperatureRange[c], 577, camera);
    }
    t.Value(&SystemParam::grabSpeed, 244);
    const std::pair<int SystemParam::*, int> switchesA[] = {
        {&SystemParam::colorCamera, 270},        {&SystemParam::grayChannel, 271},
        {&SystemParam::matchBrightness, 582},    {&SystemParam::autoWdr, 388},
        {&SystemParam::noLensOptimize, 337},     {&SystemParam::externalTrigger, 519},
        {&SystemParam::defectEnabled, 196},      {&SystemParam::spotEnabled, 197},
        {&SystemParam::ignoreAreaEnabled, 198},  {&SystemParam::manualLocateEnabled, 199},
        {&SystemParam::angleCorrection, 583},    {&SystemParam::showAllParams, 200},
        {&SystemParam::blackAreaEnabled, 390},   {&SystemParam::whiteAreaEnabled, 391},
        {&SystemParam::whiteNumberEnabled, 520}, {&SystemParam::similarityEnabled, 397},
        {&SystemParam::temperatureAlarm, 570},
    };
    for (const auto& [field, row] : switchesA)
        t.Switch(field, row);
    const std::pair<int SystemParam::*, int> valuesA[] = {
        {&SystemParam::serialPort, 269}, {&SystemParam::inputTimeout, 336}, {&SystemParam::preCut, 166},
        {&SystemParam::ejectorPulse, 168}, {&SystemParam::clampPulse, 169}, {&SystemParam::input4Use, 203},
        {&SystemParam::output4Use, 334},
    };
    for (const auto& [field, row] : valuesA)
        t.Value(field, row);
    const int outputRows[4] = {273, 274, 275, 281};
    for (int i = 0; i < 4; ++i)
        t.Value(o.outputInitState[i], n.outputInitState[i], LangText(outputRows[i]));
    t.Switch(&SystemParam::cutEjectorOnClamp, 178);
    if (o.noClampWhenStopped != n.noClampWhenStopped)
        t.SwitchedTo(179, n.noClampWhenStopped != 0 ? 252 : 253);
    const std::pair<int SystemParam::*, int> switchesB[] = {
        {&SystemParam::noEjectorCtrlInProd, 192}, {&SystemParam::ejectorPulseOnNg, 190},
        {&SystemParam::cutClampAfterMoldOk, 193}, {&SystemParam::openDoorClearsAlarm, 195},
        {&SystemParam::doorTriggersDetect, 265},  {&SystemParam::okNgPulse, 202},
    };
    for (const auto& [field, row] : switchesB)
        t.Switch(field, row);
    const std::pair<int SystemParam::*, int> valuesB[] = {
        {&SystemParam::templateNum, 185},    {&SystemParam::ngImageCount, 186}, {&SystemParam::okImageCount, 187},
        {&SystemParam::diffAmplify, 188},    {&SystemParam::autoLogoutTime, 189}, {&SystemParam::maxOffset, 213},
        {&SystemParam::screenOffTime, 243},  {&SystemParam::minSpot, 181},      {&SystemParam::rotateAngle, 403},
    };
    for (const auto& [field, row] : valuesB)
        t.Value(field, row);
    const std::pair<int SystemParam::*, int> switchesC[] = {
        {&SystemParam::pswNoCheck, 194}, {&SystemParam::pswAddTemplate, 341}, {&SystemParam::pswIgnoreAlarm, 342},
        {&SystemParam::autoArea, 191},   {&SystemParam::saveProdOkRecord, 389}, {&SystemParam::isPswUsed, 170},
    };
    for (const auto& [field, row] : switchesC)
        t.Switch(field, row);
    // The mould side has no caption of its own: ", Mold is changed from
    // Left mold to All molds".
    if (MoldSideName(o.moldSide) != MoldSideName(n.moldSide))
        t.Append(LangText(245).arg(LangText(264), MoldSideName(o.moldSide), MoldSideName(n.moldSide)));
    // Never the password itself.
    if (!SamePassword(o, n))
        t.Append(LangText(249));
    return t.Text();
}

}  // namespace

namespace {

// A multi-line message as one line of the operation record.
QString OneLine(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    // Chinese and Japanese texts break lines between characters, without
    // a blank.
    return text.trimmed().split(breaks).join(gLanguage == 1 ? QStringLiteral(" ") : QString());
}

// ---- machine type and step plan -----------------------------------------

// What the machine-type rule leaves for after the save: the plan's step
// count and mould in turn, and in the multi-detection type the cycle's
// bookkeeping, the retraining and the IO names.
struct StepPlan {
    bool planned = false;
    bool multiDetection = false;
    int stepCount = 2;
    int leftMoldActive = 1;
};

StepPlan PlanMachineType(SystemParam& edit, int liveType)
{
    StepPlan plan;
    // To or from the multi-detection type the choice is only saved: loading
    // makes it the type in effect at the next start.
    if (MultiDetection(edit.nextMachineType) != MultiDetection(liveType))
        return plan;
    if (!MultiDetection(liveType)) {
        edit.machineType = edit.nextMachineType;
        edit.outputNum = 4;
    }
    // The plan also sets the step count and the mould in turn; both wait
    // until the record is saved.
    const int count = gDetectStepCount;
    const int left = gMainWindowBase ? gMainWindowBase->leftMoldActive : 1;
    edit.BuildStepPlan();
    plan.planned = true;
    plan.multiDetection = MultiDetection(liveType);
    plan.stepCount = gDetectStepCount;
    plan.leftMoldActive = gMainWindowBase ? gMainWindowBase->leftMoldActive : left;
    gDetectStepCount = count;
    if (gMainWindowBase)
        gMainWindowBase->leftMoldActive = left;
    return plan;
}

// Calls `train(view, step)` for every view and every step of the cycle that
// the live record enables.
template <typename Train>
void ForEnabledSteps(Train train)
{
    for (int c = 0; c < CameraCount(); ++c) {
        CammerWidget* view = View(c);
        if (!view || !view->detector)
            continue;
        for (int s = 0; s < std::clamp(gDetectStepCount, 0, 8); ++s)
            if (gSystemParam->stepEnabled[s])
                train(view, s);
    }
}

// A new step count of the multi-detection type: the cycle starts over at
// its last step, nothing of the old count pending.
void RestartMultiDetection(int steps)
{
    MoJuWizard* w = gMainWindow;
    if (!w)
        return;
    if (w->drawRoiWidget)
        w->drawRoiWidget->FillDetectSteps(steps);
    for (int s = 0; s < std::clamp(steps, 0, 8); ++s) {
        w->pendingCameras[s] = 0;
        w->reCheckLeft[s] = 0;
        w->stepRemaining[s] = 0;
        for (int c = 0; c < 8; ++c)
            w->resultCode[c][s] = 0;
        for (int c = 0; c < CameraCount(); ++c)
            if (CammerWidget* view = View(c))
                view->stepTrain[s] = false;
    }
    for (int c = 0; c < CameraCount(); ++c)
        if (CammerWidget* view = View(c))
            view->cameraOk = true;
    w->currentStep = steps - 1;
    w->multiStep = steps - 1;
}

void ApplyStepPlan(const StepPlan& plan)
{
    if (!plan.planned)
        return;
    const SystemParam& live = *gSystemParam;
    if (plan.multiDetection && live.detectNum != gDetectStepCount)
        RestartMultiDetection(live.detectNum);
    gDetectStepCount = plan.stepCount;
    if (gMainWindowBase)
        gMainWindowBase->leftMoldActive = plan.leftMoldActive;
    if (!plan.multiDetection)
        return;
    ForEnabledSteps([](CammerWidget* view, int s) {
        view->detector->TrainShape(s);
        view->detector->TrainRegistration(s);
        view->detector->TrainTemplates(s);
    });
    FillFunctionIoNames(live);
}

// ---- after the save --------------------------------------------------------

void Retrain(const SystemParam& o, const SystemParam& n)
{
    auto changed = [&](int SystemParam::*field) { return o.*field != n.*field; };
    const bool positioning = changed(&SystemParam::maxOffset) || changed(&SystemParam::motionCorrect)
                             || changed(&SystemParam::rotateAngle);
    if (positioning || changed(&SystemParam::moldSide))
        ForEnabledSteps([](CammerWidget* view, int s) {
            view->detector->TrainShape(s);
            view->detector->TrainRegistration(s);
        });
    const SystemParam& live = *gSystemParam;
    if (changed(&SystemParam::syncMoldParams) || changed(&SystemParam::prodDetectEnabled)
        || changed(&SystemParam::moldSide)) {
        const bool mirrored = live.syncMoldParams && SyncCopiesSteps(live.machineType, live.prodDetectEnabled);
        for (int c = 0; c < CameraCount(); ++c) {
            CammerWidget* view = View(c);
            if (mirrored && view && view->activeRois) {
                view->CopyPara();
                view->activeRois->SaveToDb();
            }
        }
        ForEnabledSteps([positioning](CammerWidget* view, int s) {
            if (!positioning)
                view->detector->TrainShape(s);
            view->detector->TrainTemplates(s);
        });
    } else if (changed(&SystemParam::diffAmplify)) {
        ForEnabledSteps([](CammerWidget* view, int s) { view->detector->TrainTemplates(s); });
    }
}

void ApplyConfirmed(const SystemParam& o, const SystemParam& n)
{
    auto changed = [&](int SystemParam::*field) { return o.*field != n.*field; };
    if (changed(&SystemParam::externalTrigger))
        for (int c = 0; c < CameraCount(); ++c)
            if (CammerWidgetBase* camera = Camera(c))
                camera->SetTriggerMode();
    if (changed(&SystemParam::grabSpeed))
        SetAllCamerasFrameRate();
    Retrain(o, n);

    if (changed(&SystemParam::templateNum) || changed(&SystemParam::ngImageCount)
        || changed(&SystemParam::okImageCount))
        ShowWarning(LangText(276));
    if (changed(&SystemParam::serialPort) || changed(&SystemParam::colorCamera) || changed(&SystemParam::grayChannel)
        || changed(&SystemParam::noLensOptimize))
        ShowWarning(LangText(309));
    // A machine type chosen now that takes effect only at the next start.
    if (changed(&SystemParam::nextMachineType) && gSystemParam->nextMachineType != gSystemParam->machineType)
        ShowWarning(LangText(277));

    IndexButton* menu = gMainWindow ? gMainWindow->indexButton : nullptr;
    if (menu && (changed(&SystemParam::showSnapshot) || changed(&SystemParam::prodDetectEnabled)))
        menu->UpdateButtons(0);
    if (menu && (changed(&SystemParam::showTemperatureChart) || changed(&SystemParam::prodDetectEnabled)))
        menu->UpdateButtons(0);
}

// The cameras back to the settings of the editing copy (the live ones by
// now) wherever the preview changed them. The automatic shading box drives
// the exposure of every camera, so a changed shading puts every camera's
// exposure back.
void UndoPreviews(const SystemParam& o, const SystemParam& n)
{
    const bool shading = (o.autoWdr != 0) != (n.autoWdr != 0);
    for (int c = 0; c < CameraCount(); ++c) {
        CammerWidgetBase* camera = Camera(c);
        if (!camera)
            continue;
        if (shading || o.exposeTime[c] != n.exposeTime[c])
            camera->SetExposure();
        if (o.adjustPlus[c] != n.adjustPlus[c])
            camera->SetGain();
        if (o.sharp[c] != n.sharp[c])
            camera->SetSharpness();
        if (o.contrast[c] != n.contrast[c])
            camera->SetContrast();
        if (o.gamma[c] != n.gamma[c])
            camera->SetGamma();
    }
}

// Leaves the screen; the thermal cameras get the distance and temperature
// range of the live record.
void CloseScreen(WizardParaWidget& screen)
{
    screen.hide();
    if (gMainWindow && gMainWindow->indexButton)
        gMainWindow->indexButton->FillStepCombo();
    for (int c = 0; c < CameraCount(); ++c) {
        CammerWidgetBase* camera = Camera(c);
        if (!camera)
            continue;
        camera->update();
        camera->ConfigThermalRois();
        camera->ConfigThermometry();
    }
}

// Stores one camera setting into the editing copy and shows it on that
// camera, whose setter reads it from there while the screen is visible.
void Preview(int (SystemParam::*field)[8], int camera, int value, void (CammerWidgetBase::*apply)())
{
    if (!gSystemParamEdit)
        return;
    (gSystemParamEdit->*field)[camera] = value;
    if (CammerWidgetBase* view = Camera(camera))
        (view->*apply)();
}

}  // namespace

// ---- the camera boxes --------------------------------------------------------

void WizardParaWidget::LoadCameraBoxes()
{
    // Each box's setter stores (and applies) its value as it is set, so
    // every field is read just before its box is set.
    const SystemParam& p = *gSystemParamEdit;
    const int c = currentCamera;
    exposureBox->setValue(p.exposeTime[c]);
    gainBox->setValue(p.adjustPlus[c]);
    clarityBox->setValue(p.sharp[c]);
    truthBox->setValue(p.contrast[c]);
    gammaBox->setValue(p.gamma[c]);
    distanceBox->setValue(p.distance[c]);
    temperatureRangeBox->setValue(p.temperatureRange[c]);
}

void WizardParaWidget::SetExposeTime(int value)
{
    Preview(&SystemParam::exposeTime, currentCamera, value, &CammerWidgetBase::SetExposure);
}

void WizardParaWidget::SetAdjust(int value)
{
    Preview(&SystemParam::adjustPlus, currentCamera, value, &CammerWidgetBase::SetGain);
}

void WizardParaWidget::SetSharp(int value)
{
    Preview(&SystemParam::sharp, currentCamera, value, &CammerWidgetBase::SetSharpness);
}

void WizardParaWidget::SetContrast(int value)
{
    Preview(&SystemParam::contrast, currentCamera, value, &CammerWidgetBase::SetContrast);
}

void WizardParaWidget::SetGamma(int value)
{
    Preview(&SystemParam::gamma, currentCamera, value, &CammerWidgetBase::SetGamma);
}

void WizardParaWidget::SetAutoWDR(int state)
{
    if (!gSystemParamEdit)
        return;
    // The check state as given (2 checked); Confirm stores 0 or 1.
    gSystemParamEdit->autoWdr = state;
    for (int c = 0; c < CameraCount(); ++c)
        if (CammerWidgetBase* camera = Camera(c))
            camera->SetExposure();
}

// Distance and temperature range reach a thermal camera when the screen
// closes through Confirm.
void WizardParaWidget::SetDistance(int value)
{
    if (gSystemParamEdit)
        gSystemParamEdit->distance[currentCamera] = value;
}

void WizardParaWidget::SetTemperature(int value)
{
    if (gSystemParamEdit)
        gSystemParamEdit->temperatureRange[currentCamera] = value;
}

// ---- the Camera page's buttons -----------------------------------------------

void WizardParaWidget::SlotChangeCamera()
{
    if (CameraCount() <= 1 || !gSystemParamEdit)
        return;
    currentCamera = currentCamera + 1 >= CameraCount() ? 0 : currentCamera + 1;
    if (gMainWindow) {
        gMainWindow->showCamera = currentCamera;
        gMainWindow->ChangeCammer();
    }
    LoadCameraBoxes();
    update();
}

void WizardParaWidget::SlotRestoreDefaultSettings()
{
    if (!gSystemParamEdit || !AskYes(LangText(527)))
        return;
    if (CammerWidgetBase* camera = Camera(currentCamera))
        camera->RestoreCameraDefaults();
    // Nothing is saved before Confirm.
    LoadCameraBoxes();
    speedBox->setValue(gSystemParamEdit->grabSpeed);
}

void WizardParaWidget::SlotAutoExposeTime()
{
    if (CammerWidgetBase* camera = Camera(currentCamera))
        camera->FocusOnePush();
}

void WizardParaWidget::ResetTotal()
{
    for (int c = 0; c < 8; ++c) {
        gFailCount[c] = 0;
        gTotalCount[c] = 0;
    }
    Record(LangText(255));
    if (gMainWindow)
        gMainWindow->CountWrite();
    gCameraLossCount = 0;
}

// ---- Confirm -------------------------------------------------------------------

void WizardParaWidget::accept()
{
    // The service level lasts one visit, whatever comes of this Confirm.
    if (gMainWindow && gMainWindow->accessLevel == 2)
        gMainWindow->accessLevel = gSystemParam && gSystemParam->isPswUsed ? 1 : 0;
    if (!gSystemParam || !gSystemParamEdit) {
        hide();
        return;
    }
    SystemParam& live = *gSystemParam;
    SystemParam& edit = *gSystemParamEdit;

    ReadControls(*this, edit, MultiDetection(live.machineType));
    if (!AnyDetectionAlgorithm(edit)) {
        // The screen stays open with what was read.
        ShowWarning(LangText(232));
        return;
    }
    if (SameRecord(live, edit)) {
        CloseScreen(*this);
        return;
    }

    const SystemParam before = live;
    const SystemParam after = edit;
    if (!AskYes(LangText(234))) {
        edit = live;
        UndoPreviews(before, after);
        CloseScreen(*this);
        return;
    }

    const QString text = ChangeRecordText(before, after);
    const StepPlan plan = PlanMachineType(edit, live.machineType);
    // Saved before it becomes the live record: a record the database refused
    // is not run with, so the live settings stay what the next start loads.
    if (!edit.Save()) {
        Record(text + QStringLiteral(": ") + OneLine(LangText(160)));
        edit = live;
        UndoPreviews(before, after);
        ShowWarning(LangText(160));
        CloseScreen(*this);
        return;
    }
    Record(text);
    live = edit;
    ApplyStepPlan(plan);
    ApplyConfirmed(before, after);
    CloseScreen(*this);
}
