#pragma once

#include "settingslayout.h"

#include <QDir>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>

#include <vector>

class CheckBox;
class ChooseCaliNumWidget;
class ColorButton;
class ComboBox;
class Edit;
class EditBox;
class IOWidget;
class ModifyTimeWidget;
class QListWidget;
class QListWidgetItem;
class QSqlTableModel;
class QTableView;
class QTimer;
struct SystemParam;

// The system settings screen: a frame with a title bar, five pages (System,
// Camera, IO, Advanced, Records) of which one is shown at a time, and a row
// of six buttons along the bottom. Every control shows and edits a field of
// the editing copy gSystemParamEdit; the main window copies the live record
// into it just before it shows the screen, and every show loads the
// controls from it again, so edits not confirmed are gone after a hide.
//
// Built once, as a child of the main window, hidden until opened. The
// layout (small up to 1024 pixels wide, large above) and the machine type
// it shows (multi-detection or not) are fixed at construction.
class WizardParaWidget : public QWidget {
    Q_OBJECT
public:
    explicit WizardParaWidget(QWidget* parent);
    ~WizardParaWidget() override;

    // Loads every control of every page from gSystemParamEdit (camera 0 on
    // the Camera page), the boxes clamping what lies outside their range,
    // and shows the current page.
    void LoadFromParam();
    // Every control enabled; nothing disables one.
    void EnableAllControls();
    // Multi-detection type: the re-detect, filter size and area boxes
    // below the first `steps` delay boxes.
    void PlaceRedetectRows(int steps);
    // The caption of the re-detect box.
    void SetRedetectLabel(const QString& text);

    // ---- state ------------------------------------------------------------
    // 0 System, 1 Camera, 3 IO, 4 Advanced, 5 Records (2 is the network
    // button's place and never a page).
    int currentPage = 0;
    // The camera the Camera page shows; 0 on every load.
    int currentCamera = 0;
    int simpleDisplay = 0;
    // While the screen is hidden for one of its own screens (IO names,
    // camera renumbering): the page it was left on. The next show, coming
    // back from there, shows that page with the unconfirmed edits kept;
    // -1: the next show is a new visit and loads every control from
    // gSystemParamEdit.
    int childScreenPage = -1;
    // First word of "serialNB.txt", drawn in the title bar.
    QString serialText;
    // Connection "dbList": the Records page's day files.
    QSqlDatabase listDb;
    QSqlTableModel* recordModel = nullptr;
    QDir paraGroupDir;
    ModifyTimeWidget* timeDialog = nullptr;
    ChooseCaliNumWidget* calibrationDialog = nullptr;
    QTimer* autoExposeTimer = nullptr;

    const SettingsLayout layout;
    // SystemParam::machineType was 4 in the live record at construction.
    const bool multiDetection;

    // ---- System page --------------------------------------------------------
    EditBox* delayBoxes[8] = {};
    EditBox* reDetectBox = nullptr;
    EditBox* filterSizeBox = nullptr;
    EditBox* alarmAreaBox = nullptr;
    CheckBox* prodDetectCheck = nullptr;
    CheckBox* semiAutoCheck = nullptr;
    CheckBox* motionCorrectCheck = nullptr;
    CheckBox* syncParamsCheck = nullptr;
    CheckBox* passwordCheck = nullptr;
    CheckBox* templateAutoUpdateCheck = nullptr;
    ColorButton* resetCountButton = nullptr;
    ComboBox* languageCombo = nullptr;
    ColorButton* shutDownButton = nullptr;

    // ---- Camera page --------------------------------------------------------
    ColorButton* simpleDisplayButton = nullptr;
    ColorButton* switchCameraButton = nullptr;
    ColorButton* autoExposeButton = nullptr;
    ColorButton* restoreCameraButton = nullptr;
    EditBox* exposureBox = nullptr;
    EditBox* gainBox = nullptr;
    EditBox* clarityBox = nullptr;
    EditBox* truthBox = nullptr;
    EditBox* gammaBox = nullptr;
    EditBox* speedBox = nullptr;
    EditBox* distanceBox = nullptr;
    EditBox* temperatureRangeBox = nullptr;
    CheckBox* autoShadingCheck = nullptr;
    CheckBox* noLensOptimizeCheck = nullptr;
    CheckBox* colorCameraCheck = nullptr;
    CheckBox* grayChannelCheck = nullptr;
    CheckBox* showAllParamsCheck = nullptr;
    CheckBox* defectCheck = nullptr;
    CheckBox* spotCheck = nullptr;
    CheckBox* ignoreAreaCheck = nullptr;
    CheckBox* manualLocateCheck = nullptr;
    CheckBox* externalTriggerCheck = nullptr;
    CheckBox* blackAreaCheck = nullptr;
    CheckBox* whiteAreaCheck = nullptr;
    CheckBox* similarityCheck = nullptr;
    CheckBox* whiteNumberCheck = nullptr;
    CheckBox* temperatureAlarmCheck = nullptr;
    CheckBox* matchBrightnessCheck = nullptr;
    CheckBox* angleCorrectionCheck = nullptr;
    ColorButton* reorderButton = nullptr;

    // ---- IO page --------------------------------------------------------------
    EditBox* inputTimeoutBox = nullptr;
    EditBox* ejectorPulseBox = nullptr;
    EditBox* clampPulseBox = nullptr;
    EditBox* preCutBox = nullptr;
    EditBox* debounceBox = nullptr;
    ComboBox* input4Combo = nullptr;
    ComboBox* output4Combo = nullptr;
    ComboBox* outputInitCombos[9] = {};
    CheckBox* stopClampCheck = nullptr;
    CheckBox* cutEjectorOnClampCheck = nullptr;
    CheckBox* noEjectorCtrlCheck = nullptr;
    CheckBox* ejectorPulseOnNgCheck = nullptr;
    CheckBox* okNgPulseCheck = nullptr;
    CheckBox* cutClampAfterMoldOkCheck = nullptr;
    CheckBox* cutEjectorAfterProdOkCheck = nullptr;
    CheckBox* doorTriggersCheck = nullptr;
    CheckBox* doorClearsAlarmCheck = nullptr;
    CheckBox* cutEjectorOnProdAlarmCheck = nullptr;
    CheckBox* cutClampOnMoldAlarmCheck = nullptr;
    ComboBox* comPortCombo = nullptr;
    ComboBox* machineTypeCombo = nullptr;
    ComboBox* moldSideCombo = nullptr;
    ColorButton* customIoButton = nullptr;
    ColorButton* ioNameButton = nullptr;

    // ---- Advanced page ------------------------------------------------------
    ColorButton* exportButton = nullptr;
    ColorButton* updateButton = nullptr;
    Edit* paraGroupNameEdit = nullptr;
    ColorButton* groupBackupButton = nullptr;
    ComboBox* paraGroupCombo = nullptr;
    ColorButton* groupRestoreButton = nullptr;
    ColorButton* groupDeleteButton = nullptr;
    EditBox* offsetBox = nullptr;
    EditBox* amplifyBox = nullptr;
    EditBox* minSpotBox = nullptr;
    EditBox* angleBox = nullptr;
    EditBox* screenOffBox = nullptr;
    EditBox* autoLogoutBox = nullptr;
    EditBox* templateNumBox = nullptr;
    EditBox* ngRecordBox = nullptr;
    EditBox* okRecordBox = nullptr;
    Edit* newPasswordEdit = nullptr;
    Edit* confirmPasswordEdit = nullptr;
    ColorButton* changePasswordButton = nullptr;
    CheckBox* factoryParamCheck = nullptr;
    CheckBox* snapshotCheck = nullptr;
    ColorButton* factorySetButton = nullptr;
    CheckBox* autoAreaCheck = nullptr;
    CheckBox* saveOkRecordCheck = nullptr;
    CheckBox* pswNoCheckCheck = nullptr;
    CheckBox* pswAddTemplateCheck = nullptr;
    CheckBox* pswIgnoreAlarmCheck = nullptr;
    CheckBox* pswStopDetectCheck = nullptr;
    CheckBox* saveTestImagesCheck = nullptr;
    CheckBox* ngImageCheck = nullptr;
    CheckBox* liveRoiCheck = nullptr;
    CheckBox* moldNumberCheck = nullptr;
    CheckBox* statisticsCheck = nullptr;
    CheckBox* useLogCheck = nullptr;
    CheckBox* temperatureChartCheck = nullptr;
    ColorButton* recordButton = nullptr;
    ColorButton* exitButton = nullptr;
    ColorButton* modifyTimeButton = nullptr;
    ColorButton* calibrateButton = nullptr;

    // ---- Records page ---------------------------------------------------------
    QListWidget* recordDayList = nullptr;
    QTableView* recordTable = nullptr;

    // The multi-detection IO plan, opened by "Custom IO".
    IOWidget* ioWidget = nullptr;

    // ---- navigation row: System, Camera, Network, IO, Advanced, Confirm -----
    ColorButton* navButtons[6] = {};

    // Which control edits which field, for loading and for reading back:
    // plain flags (checked = non-zero), plain values and combo indexes.
    struct FlagControl {
        CheckBox* box;
        int SystemParam::*field;
    };
    struct ValueControl {
        EditBox* box;
        int SystemParam::*field;
    };
    struct IndexControl {
        ComboBox* combo;
        int SystemParam::*field;
    };
    std::vector<FlagControl> flagControls;
    std::vector<ValueControl> valueControls;
    std::vector<IndexControl> indexControls;

public slots:
    // Confirm: ends the service level, reads every control back, refuses a
    // set-up without a detection algorithm, asks, records every change,
    // applies the machine type's step plan, saves and applies; "no" drops
    // the edits and puts the cameras back. A save the database refuses is
    // shown and recorded, and the live record stays as it was.
    void accept();
    // The camera boxes store their value for currentCamera and show it on
    // that camera at once (shading: on every camera); distance and
    // temperature range only store.
    void SetExposeTime(int value);
    void SetAdjust(int value);
    void SetSharp(int value);
    void SetContrast(int value);
    void SetGamma(int value);
    void SetAutoWDR(int state);
    void SetDistance(int value);
    void SetTemperature(int value);
    // Clears the result counters and the camera-loss count, no question.
    void ResetTotal();
    // The maintenance actions (wizardparawidgetmaintenance.cpp).
    void ChangePwd();
    void SlotUpdateApp();
    void SlotExportData();
    void SlotTuneCamera();
    // Shows the current page: hides every control, then shows the current
    // page's as the machine type, the step count and the two display check
    // boxes (as they stand, unconfirmed) say.
    void DoChangePage();
    // The current camera's factory settings into the editing copy, after a
    // question.
    void SlotRestoreDefaultSettings();
    void SlotChangeShowMode();
    // The next camera (shown alone) on the Camera page.
    void SlotChangeCamera();
    // One-push focus of a network thermal camera.
    void SlotAutoExposeTime();
    void SlotAutoExposeTimeTimeout();
    // Opens the Records page on today.
    void SlotToRecord();
    // The shutdown action, also run by the camera renumbering screen: asks,
    // confirms and saves, records, then restarts or powers off the machine.
    void SlotShutDown();
    void SlotChangeLan(int index);
    void SlotExit();
    // Shows the day of the list's current row.
    void UpdateRecord(QListWidgetItem* item);
    void SlotParaGroupBackup();
    void SlotParaGroupRestore();
    void SlotParaGroupDelete();
    // The chosen group's name into the name field.
    void SlotParaGroupChange(int index);
    // The group list: the folders of "./paraGroup" by name.
    void ParaGroupUpdateList();
    void SlotToCommon();
    void SlotToCamera();
    void SlotToNetwork();
    // IO and Advanced pages, behind the service gate.
    void SlotToIO();
    void SlotToAdvance();
    void SlotModifyTime();
    void SlotCalibration();
    // The machine-type combo's own controls: the mould side for two-colour
    // and turntable, Custom IO and IO name for multi-detection.
    void SlotChangeSysFun(int index);
    void SlotShowIOWidget();
    void SlotShowCustomIONameWidget();
    void SlotRestoreFactorySet();
    void on_checkBox_high_warm_clicked(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildSystemPage();
    void BuildCameraPage();
    void BuildIoPage();
    void BuildAdvancedPage();
    void BuildRecordsPage();
    void BuildNavigationRow();

    EditBox* AddValue(int page, int minimum, int maximum, const QString& caption, const QString& unit, int type,
                      int divisor, const QRect& smallRect, const QRect& largeRect);
    CheckBox* AddFlag(int page, const QString& caption, const QRect& smallRect, const QRect& largeRect);
    ColorButton* AddButton(int page, const QString& caption, const QRect& smallRect, const QRect& largeRect);
    ComboBox* AddCombo(int page, const QStringList& items, const QRect& smallRect, const QRect& largeRect);
    QRect At(const QRect& smallRect, const QRect& largeRect) const;

    void HideKeyboards();
    // The value boxes of currentCamera from the editing copy (their setters
    // store and apply each value again).
    void LoadCameraBoxes();
    void ShowSystemPage();
    void ShowCameraPage();
    void ShowIoPage();
    void ShowAdvancedPage();
    // Multi-detection type: design y of the re-detect box below `steps`
    // delay boxes.
    int RedetectRowY(int steps) const;
    // The delay boxes the System page shows.
    int ShownDelayBoxes() const;
    // The step count of the editing copy within 2..8.
    int EditedStepCount() const;
    // Design y of the IO page's left-column combo `index` (input 4,
    // output 4, then the output states).
    int ComboRowY(int index) const;

    void PaintSystemPage(QPainter& painter);
    void PaintCameraHeader(QPainter& painter);
    void PaintIoCaptions(QPainter& painter);
    void PaintAdvancedPage(QPainter& painter);
    // A cyan heading in a design rectangle; the design x where it ends.
    int PaintHeading(QPainter& painter, const QRect& textRect, const QString& text, int smallPx, int largePx);
    void PaintLine(QPainter& painter, const QRect& designRect);

    // The controls of each page (index = currentPage).
    std::vector<QWidget*> pageControls[6];
};
