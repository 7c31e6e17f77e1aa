/*
 * Sets up the state the settings tests share and gives them the steps to build, open, inspect and
 * click the screen. live stands for the settings in effect and edit for the working copy, and the
 * global pointers refer to these two for the length of a test. The usual order is SetUp, values
 * into live, Build, Open, then Controls, Shown or Tap. The host widget owns the screen, so screen
 * is only a borrowed pointer that dies with the host.
 */
#include "settingsfixture.h"

#include "checkbox.h"
#include "colorbutton.h"
#include "combobox.h"
#include "edit.h"
#include "editbox.h"
#include "globals.h"
#include "langtext.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "uilayout.h"

#include <QListWidget>
#include <QSqlDatabase>
#include <QTableView>
#include <QTest>

// The texts and pictures are loaded and the globals pointed at live and edit before any test calls
// Build, since the screen's constructor works from them.
void SettingsScreenTest::SetUp()
{
    FillLangText();
    // Selects the language in which the tests' expected captions, such as "Re-Mold", are written.
    gLanguage = 1;
    LoadSharedPictures();
    gSystemParam = &live;
    gSystemParamEdit = &edit;
}

// Global state is put back so that the next test does not inherit this one's settings or language.
void SettingsScreenTest::TearDown()
{
    // The widgets go first, while the global pointers still lead to live and edit, so nothing the
    // screen does on destruction meets a null pointer there.
    host.reset();
    screen = nullptr;
    delete gNumberInput;
    delete gNumCharInput;
    gSystemParam = nullptr;
    gSystemParamEdit = nullptr;
    gLanguage = 0;
    // A default QSize is invalid, so the size chosen by the last Build does not carry over.
    SetScreenSizeForTest(QSize());
}

// May be called repeatedly in one test. Each call destroys the previous screen, so pointers to it
// or its controls must not be kept.
WizardParaWidget* SettingsScreenTest::Build(const QSize& screenSize)
{
    // The old screen must be gone before the new one is made, because each registers its database
    // connection under the same name.
    host.reset();
    SetScreenSizeForTest(screenSize);
    host = std::make_unique<QWidget>();
    host->setGeometry(QRect(QPoint(0, 0), screenSize));
    screen = new WizardParaWidget(host.get());
    // An explicit hide keeps the child hidden when the host is shown. The first show is thus left
    // to Open, after edit has been filled.
    screen->hide();
    host->show();
    return screen;
}

void SettingsScreenTest::Open()
{
    // The copy must come before the show, because showing loads the boxes from edit. It also
    // discards any unconfirmed edits.
    edit = live;
    screen->show();
}

// Showing a visible widget again does nothing in Qt, so the screen is hidden first to make it load
// once more.
void SettingsScreenTest::Reopen()
{
    screen->hide();
    Open();
}

// Pairs each control with the short name used in the tests' expected sets. A control not listed
// here goes unnoticed by both the visibility and the fit checks, so new controls belong in this
// list.
std::vector<std::pair<std::string, QWidget*>> SettingsScreenTest::Controls() const
{
    WizardParaWidget& s = *screen;
    // These controls are listed without a null check, so every build has to create them whatever
    // the machine type. Names beginning with "nav" are reserved for the navigation row, which the
    // fit test picks out by that prefix.
    std::vector<std::pair<std::string, QWidget*>> all = {
        {"reDetect", s.reDetectBox}, {"filterSize", s.filterSizeBox}, {"alarmArea", s.alarmAreaBox},
        {"prodDetect", s.prodDetectCheck}, {"semiAuto", s.semiAutoCheck}, {"motionCorrect", s.motionCorrectCheck},
        {"syncParams", s.syncParamsCheck}, {"password", s.passwordCheck},
        {"templateAutoUpdate", s.templateAutoUpdateCheck}, {"resetCount", s.resetCountButton},
        {"language", s.languageCombo}, {"shutDown", s.shutDownButton},
        {"simpleDisplay", s.simpleDisplayButton}, {"switchCamera", s.switchCameraButton},
        {"autoExpose", s.autoExposeButton}, {"restoreCamera", s.restoreCameraButton}, {"exposure", s.exposureBox},
        {"gain", s.gainBox}, {"clarity", s.clarityBox}, {"truth", s.truthBox}, {"gamma", s.gammaBox},
        {"speed", s.speedBox}, {"distance", s.distanceBox}, {"temperatureRange", s.temperatureRangeBox},
        {"autoShading", s.autoShadingCheck}, {"noLensOptimize", s.noLensOptimizeCheck},
        {"colorCamera", s.colorCameraCheck}, {"grayChannel", s.grayChannelCheck},
        {"showAllParams", s.showAllParamsCheck}, {"defect", s.defectCheck}, {"spot", s.spotCheck},
        {"ignoreArea", s.ignoreAreaCheck}, {"manualLocate", s.manualLocateCheck},
        {"externalTrigger", s.externalTriggerCheck}, {"blackArea", s.blackAreaCheck},
        {"whiteArea", s.whiteAreaCheck}, {"similarity", s.similarityCheck}, {"whiteNumber", s.whiteNumberCheck},
        {"temperatureAlarm", s.temperatureAlarmCheck}, {"matchBrightness", s.matchBrightnessCheck},
        {"angleCorrection", s.angleCorrectionCheck}, {"reorder", s.reorderButton},
        {"inputTimeout", s.inputTimeoutBox}, {"ejectorPulse", s.ejectorPulseBox}, {"clampPulse", s.clampPulseBox},
        {"preCut", s.preCutBox}, {"debounce", s.debounceBox}, {"input4", s.input4Combo},
        {"output4", s.output4Combo}, {"stopClamp", s.stopClampCheck},
        {"cutEjectorOnClamp", s.cutEjectorOnClampCheck}, {"noEjectorCtrl", s.noEjectorCtrlCheck},
        {"ejectorPulseOnNg", s.ejectorPulseOnNgCheck}, {"okNgPulse", s.okNgPulseCheck},
        {"cutClampAfterMoldOk", s.cutClampAfterMoldOkCheck}, {"cutEjectorAfterProdOk", s.cutEjectorAfterProdOkCheck},
        {"doorTriggers", s.doorTriggersCheck}, {"doorClearsAlarm", s.doorClearsAlarmCheck},
        {"cutEjectorOnProdAlarm", s.cutEjectorOnProdAlarmCheck}, {"cutClampOnMoldAlarm", s.cutClampOnMoldAlarmCheck},
        {"comPort", s.comPortCombo}, {"machineType", s.machineTypeCombo}, {"moldSide", s.moldSideCombo},
        {"customIo", s.customIoButton}, {"ioName", s.ioNameButton},
        {"export", s.exportButton}, {"update", s.updateButton}, {"groupName", s.paraGroupNameEdit},
        {"groupBackup", s.groupBackupButton}, {"group", s.paraGroupCombo}, {"groupRestore", s.groupRestoreButton},
        {"groupDelete", s.groupDeleteButton}, {"offset", s.offsetBox}, {"amplify", s.amplifyBox},
        {"minSpot", s.minSpotBox}, {"angle", s.angleBox}, {"screenOff", s.screenOffBox},
        {"autoLogout", s.autoLogoutBox}, {"templateNum", s.templateNumBox}, {"ngRecord", s.ngRecordBox},
        {"okRecord", s.okRecordBox}, {"newPassword", s.newPasswordEdit}, {"confirmPassword", s.confirmPasswordEdit},
        {"changePassword", s.changePasswordButton}, {"factoryParam", s.factoryParamCheck},
        {"snapshot", s.snapshotCheck}, {"factorySet", s.factorySetButton}, {"autoArea", s.autoAreaCheck},
        {"saveOkRecord", s.saveOkRecordCheck}, {"pswNoCheck", s.pswNoCheckCheck},
        {"pswAddTemplate", s.pswAddTemplateCheck}, {"pswIgnoreAlarm", s.pswIgnoreAlarmCheck},
        {"pswStopDetect", s.pswStopDetectCheck}, {"saveTestImages", s.saveTestImagesCheck},
        {"ngImage", s.ngImageCheck}, {"liveRoi", s.liveRoiCheck}, {"moldNumber", s.moldNumberCheck},
        {"statistics", s.statisticsCheck}, {"useLog", s.useLogCheck}, {"temperatureChart", s.temperatureChartCheck},
        {"record", s.recordButton}, {"exit", s.exitButton}, {"modifyTime", s.modifyTimeButton},
        {"calibrate", s.calibrateButton}, {"recordTable", s.recordTable}, {"recordDays", s.recordDayList},
    };
    // The number of delay boxes depends on the machine type at construction. With two built, only
    // delay0 and delay1 are added and the six null slots are skipped.
    for (int i = 0; i < 8; ++i)
        if (s.delayBoxes[i])
            all.push_back({"delay" + std::to_string(i), s.delayBoxes[i]});
    // Output combos also vary with the build, and callers use the pointers unchecked, so null
    // slots are left out.
    for (int i = 0; i < 9; ++i)
        if (s.outputInitCombos[i])
            all.push_back({"outputInit" + std::to_string(i), s.outputInitCombos[i]});
    for (int k = 0; k < 6; ++k)
        all.push_back({"nav" + std::to_string(k), s.navButtons[k]});
    return all;
}

// Qt counts a widget as visible only if its ancestors are too, so this returns an empty set until
// Open has shown the screen.
std::set<std::string> SettingsScreenTest::Shown() const
{
    std::set<std::string> shown;
    for (const auto& [name, control] : Controls())
        if (control->isVisible())
            shown.insert(name);
    return shown;
}

// The click is delivered synchronously at the widget's centre, so its effects can be checked on
// return. If it opens a modal dialog, the call blocks until the dialog closes.
void Tap(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}
