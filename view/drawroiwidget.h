#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

class CammerWidget;
class ColorButton;
class ComboBox;
class QVBoxLayout;
class RoiStore;

// The ROI editor: a column of buttons and selectors over the right edge of
// the screen. It edits the camera views' edited ROI stores on the template
// page, shows the other picture sources (live, recent NG frames, saved OK
// and NG pictures), and carries the operator's actions on an NG alarm:
// re-check, skip this mould and add the picture as a template. The edit is
// committed by SlotSaveData. GUI thread only.
//
// The main window is reached through gMainWindowBase, the camera views
// through gCameraHost->cammerWidgets.
class DrawROIWidget : public QWidget {
    Q_OBJECT
public:
    explicit DrawROIWidget(QWidget* parent = nullptr);
    ~DrawROIWidget() override;

    // Starts an edit (every view's edited store := its active store) and
    // shows the editor: on the live page during an alarm (displayState 2),
    // else on the template page with the start step of the machine type.
    // `switchButtonGroup` starts the template page with the drawing tools.
    void OpenEditor(bool switchButtonGroup);
    // Leaves the editor without committing; the edited stores stay as they
    // are.
    void CloseEditor();
    // Selects a page through the page selector (which enters it).
    void SetSourceIndex(int page);
    // The step selector of the multi-detection type: "1st" .. n.
    void FillDetectSteps(int n);

    // The saved-picture browser of pages 3 and 4, painted by the views.
    // Name of the shown picture without ".jpg" (its time stamp).
    QString recordText;
    // The shown picture as loaded from its file.
    QImage recordImage;
    // Camera and step whose pictures are listed.
    int recordCamera = 0;
    int recordStep = 0;
    // Pictures in the list, OK (1) or NG (0) folder, position of the shown
    // one (0 newest).
    int recordCount = 0;
    int recordOk = 0;
    int recordIndex = 0;

    QVBoxLayout* layout = nullptr;
    ComboBox* cameraCombo = nullptr;
    ColorButton* reCheckButton = nullptr;
    // Template page: 1 drawing tools, 0 template browsing.
    int drawGroup = 0;
    ColorButton* dispSwitchButton = nullptr;
    ColorButton* endSetButton = nullptr;
    ComboBox* sourceCombo = nullptr;
    ComboBox* stepCombo = nullptr;
    ColorButton* opButton = nullptr;
    ColorButton* drawRectButton = nullptr;
    ColorButton* drawCircleButton = nullptr;
    ColorButton* drawPolygonButton = nullptr;
    ColorButton* copyButton = nullptr;
    ColorButton* drawHandButton = nullptr;
    ColorButton* deleteRoiButton = nullptr;
    ColorButton* deleteAllButton = nullptr;
    ColorButton* prevButton = nullptr;
    ColorButton* nextButton = nullptr;
    ColorButton* deleteTempButton = nullptr;
    ColorButton* noCheckButton = nullptr;
    ColorButton* addTempButton = nullptr;
    ColorButton* helpButton = nullptr;
    ColorButton* liveTempButton = nullptr;
    // The panel sits in the top-left corner instead of the right edge.
    bool undocked = false;
    // Set on opening; the first visit of the template page starts the edit
    // afresh from the active stores.
    bool freshSession = false;
    // Per camera: template models to retrain at the end of the next commit.
    bool retrainPending[8] = {};

public slots:
    void SlotShowHide();
    void SlotReturn();
    // Enters page 0..4 (the page selector's slot; also the refresh after a
    // step or camera change).
    void SlotChangeSource(int page);
    void SlotChangeCamera(int index);
    void SlotChangeDetect(int step);
    void SlotChangeOp();
    void SlotCopyArea();
    void SlotDrawHand();
    void SlotDrawRect();
    void SlotDrawCircle();
    // Polygon tool: chosen on the first press, the polygon being drawn on
    // the view shown alone is closed on the second.
    void SlotDrawPloygn();
    void SlotDeleteROI();
    void SlotDeleteAllROI();
    void SlotTempLast();
    void SlotTempNext();
    void SlotTempDeleteCur();
    // Every camera keeps only its reference template (template0.bmp) in
    // every step; the others' slots and files go.
    void SlotTempDeleteAll();
    void SlotNoCheckCur();
    void SlotAddTemp();
    // Commits, re-runs the current step on every camera still to be judged
    // and lets the main window decide whether the alarm is cleared. No
    // password and no question: the cycle clicks it on a door edge.
    void SlotReCheck();
    void SlotHelp();
    void SlotAutoChange();
    void SlotChangePage();
    // Commits the edit: asks when a stored ROI changed, records every added,
    // deleted and changed ROI, copies the edited stores over the active
    // ones, saves and retrains.
    void SlotSaveData();
    void LoadPic();
    // gTemplateTimeText := modification time of template n of camera c,
    // step d; empty when there is no such file.
    void GetTempTIme(int c, int d, int n);
    // Shows the view's template `shownTemplate` of the edited step.
    void ShowTemplate(CammerWidget* view);

private:
    void ShowDrawTool(int tool);
    // Fills the step selector by machine type.
    void FillStepCombo();
    // Selects without running the selector's slot.
    static void SelectQuietly(ComboBox* combo, int index);
    bool OneCameraShown() const;
    // Slot of the template replaced by "Add As Temp" in a full step.
    int ReplacedTemplateSlot(int camera, int step) const;
};

// Number of the template in a file name "template<n>.bmp": -1 when the
// name has another form or the number is negative or does not parse.
int TemplateNumberFromName(const QString& fileName);

// The operation records of one camera's commit: one line per ROI added,
// deleted or changed between the active store `before` and the edited store
// `after`, in step and ROI order. `positioning` is set when a record meets a
// position or angle-correction ROI.
QStringList RoiChangeRecords(const RoiStore& before, const RoiStore& after, bool* positioning);

// The two stores hold the same ROIs as far as the database keeps them:
// counts, kinds, parameters, NG outputs, cavity switches and the geometry
// of the shape in use. Selection flags and unused slots do not count.
bool SameStoredRois(const RoiStore& a, const RoiStore& b);

// 1 while the editor is open for area setting from the cycle; the
// evaluation waits until the editor returns.
extern int gAreaSetting;
// The one-time note of the step selector about shared mould parameters is
// still to be shown in this run.
extern int gSyncNoteOnce;
