#pragma once

#include "camerahost.h"
#include "detectjob.h"
#include "mainwindowbase.h"

#include <QDate>
#include <QDir>
#include <QSize>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QWidget>

#include <functional>

struct CameraEntry;
class CammerWidget;
class ColorButton;
class CustomIONameWidget;
class HelpWidget;
class IOStatusWidget;
class IndexButton;
class QThreadPool;
class QTimer;
class WidgetChangeCamera;
class WizardParaWidget;

// The main window. Its constructor builds the whole system in a fixed
// order: screen size, pending update, the three core databases, the
// parameters, the IO board, the camera views (or the two demo views), the
// child screens and shared dialogs, then folders, timers, result pictures,
// the record day, the start of detection and the cycle tick. It lives for
// the whole process; every way out of the program is a restart or an exit.
class MoJuWizard : public QWidget, public MainWindowBase, public CameraHost {
    Q_OBJECT
public:
    MoJuWizard();
    // Only tests get here: stops the IO and result-image threads and closes
    // the databases.
    ~MoJuWizard() override;

    // The view of screen slot `slot`, or null.
    CammerWidget* View(int slot) const;

    // ---- operation record, counters, access gates --------------------
    void InsertRecord(const QString& text) override;
    void FLushAll() override;
    // The operator gate: 0 refused, else the level that passed (2 when
    // passwords are off).
    int CheckPassword() override;
    // The service gate: true when the service level is active afterwards.
    bool AskPassword();
    void CountRead();
    void CountWrite();

    int ViewCameraType(int slot) const override;
    QString ParameterGroupName(int index) const override;

    // ---- camera host --------------------------------------------------
    void HoldClamp() override;
    bool DetectionStopped() const override;
    void StopCameraSupervision() override;
    void RestartCameraSupervision() override;

    // ---- view layout and zoom -----------------------------------------
    void AutoAdjustArea(int step) override;
    void MShowHide(int state);
    void MHideAll();
    void MScale(int delta);
    void SlotMove(int dx, int dy);

    // ---- cycle ----------------------------------------------------------
    void ResetRun() override;
    void RunAlgorithm(int slot, int step) override;
    void RunAlgorithmOn(const QVector<int>& cameraSlots, int step) override;
    void CheckNG() override;
    void BackTrain() override;
    void SetOutput(int index, int value) override;
    void ShowStatusBar(bool visible) override;
    void ShowHelp(int page) override;
    bool SideMenuHidden() const override;
    void ShowSideMenu() override;
    void ExpandSideMenu() override;
    void RestartSideMenuCollapse(int ms) override;
    void SendOutputs() override;
    void StartDetect();
    void StopDetect();
    void SetStopDetect();
    void TimerUp(int step);
    void LatchInput(int n);
    // Re-runs the current step for an automatic re-check.
    void ReCheck();
    void SlotManualTrig(int step);
    // Copies picture `index` of the demo pictures shipped for demo camera
    // `camera` into that view's frame; false when the picture is missing or
    // not of the view's frame size.
    bool ShowDemoPicture(int camera, int index);
    // Runs `step` on every camera, or on those in `cameraSlots`: what the GUI
    // thread must do before and after in camera order, the pixel work of
    // all of them at once.
    // A camera is judged only on a frame taken after the run began: each
    // waits for one, three of its frame periods (200 to 500 ms). One
    // without is judged NG, named in the operation record, and holds the
    // clamp as an NG does. Views without a camera (demo views), a stored
    // picture in the editor and externally triggered cameras are judged on
    // what they show.
    void RunStepOnAllCameras(int step);
    void RunStepOnCameras(const QVector<int>& cameraSlots, int step);
    // The slots of `cameraSlots` that got no frame within their wait.
    QVector<int> AwaitFreshFrames(const QVector<int>& cameraSlots);

    // ---- members --------------------------------------------------------
    // Child screens, Qt children of the main window.
    IOStatusWidget* ioStatusWidget = nullptr;
    IndexButton* indexButton = nullptr;
    HelpWidget* helpWidget = nullptr;
    WidgetChangeCamera* widgetChangeCamera = nullptr;
    CustomIONameWidget* customIoNameWidget = nullptr;

    // Per camera slot: seconds without a frame, frames taken this second and
    // the count of the second before.
    int stallSeconds[8] = {};
    int framesTaken[8] = {};
    int framesPrev[8] = {};

    // The three core databases.
    QSqlDatabase paramDb;
    QSqlQuery paramQuery;
    QSqlDatabase recordDb;
    QSqlDatabase snDb;
    QSqlQuery snQuery;
    // "./RECORD" and the record day, "yyyy-MM-dd".
    QDir recordDir;
    QString currentDate;

    // Timers, all children of the main window.
    QTimer* runTimer = nullptr;
    QTimer* inputSettleTimers[8] = {};
    QTimer* inCheckTimer = nullptr;
    QTimer* showTimer = nullptr;
    QTimer* ngPulseTimer = nullptr;
    QTimer* clampPulseTimer = nullptr;
    QTimer* ejectorPulseTimer = nullptr;
    QTimer* fpsTimer = nullptr;
    QTimer* dateTimer = nullptr;
    QTimer* zoomTimer = nullptr;

    // Cycle words.
    bool inputLatch[8] = {};
    int reCheckPending = 0;
    int reCheckLeft[8] = {};
    int simTrigInput = -1;
    int forcedTrigInput = -1;
    int forceStep = -1;
    int multiStep = 0;
    int manualTrigStep = 0;
    bool manualRun = false;
    bool ngOutputHit[4] = {};
    bool inCheckShown = false;
    int lastCycleStart = 0;
    // Start-up: the clamp stays held until the board's inputs are known, and
    // into the first cycle when its start input is already active then.
    bool startUpClampHold = false;
    int startUpTicks = 0;
    // Result display of the cycle: the step whose result is shown and the
    // step count the cycle was set up for.
    int shownStep = 0;
    int knownStepCount = 0;

    // The pixel work of a step's cameras runs on this pool (not the global
    // one), one camera per worker; off runs it camera after camera.
    QThreadPool* detectPool = nullptr;
    bool parallelDetection = true;
    DetectOutcome detectOutcomes[8];
    // Cameras that delivered a frame in this tick.
    bool newFrame[8] = {};
    // Per slot: a frame is in viewFrame that the view has not been asked to
    // paint yet, and when it was last asked to paint one (ms of the paint
    // clock; long before its start at first). Frames are painted no more
    // often than the screen refreshes; a newer frame replaces one waiting.
    bool framePaintPending[8] = {};
    static constexpr qint64 kLongAgoMs = -1000000;
    qint64 framePaintMs[8] = {kLongAgoMs, kLongAgoMs, kLongAgoMs, kLongAgoMs,
                              kLongAgoMs, kLongAgoMs, kLongAgoMs, kLongAgoMs};
    // An automatic re-check waits for frames taken after the NG one, from
    // this time on (ms since the epoch of the program's clock; -1 never).
    int reCheckFramesBefore[8] = {};
    qint64 reCheckArmedMs = -1;

    bool saveOriginalImage = false;
    // Display pixels per image pixel of the current view cell.
    float showScaleX = 1.0f;
    float showScaleY = 1.0f;
    int cursorPixel = 0;

    // The zoom and pan buttons on the left edge.
    ColorButton* zoomInButton = nullptr;
    ColorButton* zoomResetButton = nullptr;
    ColorButton* zoomOutButton = nullptr;
    ColorButton* moveUpButton = nullptr;
    ColorButton* moveDownButton = nullptr;
    ColorButton* moveLeftButton = nullptr;
    ColorButton* moveRightButton = nullptr;

    // Tests only: the clock of the day check (null restores the real one).
    static void SetClockForTest(std::function<QDateTime()> now);
    static QDateTime Now();
    // Now() in whole seconds since the epoch, cheap enough for every tick.
    static qint64 SecondsNow();
    // Tests only: the clock (ms, only forward) that spaces the frame paints
    // of a view by one screen refresh (null restores the real one).
    static void SetPaintClockForTest(std::function<qint64()> nowMs);
    // Tests only: every camera's verdict of a step comes from here instead
    // of its detection engine (null restores the engines).
    static void SetVerdictForTest(std::function<bool(int slot, int step)> verdict);
    // Tests and the help-page drawing tool: the screen size windows made
    // from now on lay themselves out for, instead of the primary screen's
    // (an empty size restores it).
    static void SetScreenSizeForTest(const QSize& size);

public slots:
    void OnNumberInputDestroyed();
    void OnNumCharInputDestroyed();

    // Records and gates.
    void TimerLogout();
    void SlotCheckDate();

    // Layout and screens.
    void ChangeCammer() override;
    void SlotReturn();
    void SlotHelp();
    void SlotSystemPara();
    void CheckArea();
    void CheckArea(int unused);
    void SlotAdjustArea();
    void SlotShowStatisticsWidget();
    void SlotDrawHint();
    void MEnlargeScale();
    void MRecovery();
    void MReductionScale();
    void MTimerScale();
    void SlotMoveT();
    void SlotMoveB();
    void SlotMoveL();
    void SlotMoveR();

    // The cycle and its timers.
    void Run();
    void TimerCheckInput0();
    void TimerCheckInput1();
    void TimerCheckInput2();
    void TimerCheckInput3();
    void TimerCheckInput4();
    void TimerCheckInput5();
    void TimerCheckInput6();
    void TimerCheckInput7();
    void TimerUp0();
    void TimerUp1();
    void TimerUp2();
    void TimerUp3();
    void TimerUp4();
    void TimerUp5();
    void TimerUp6();
    void TimerUp7();
    void InCheck();
    void TimerShow();
    void OutTimerOutNG();
    void OutTimerNotAllowClose();
    void OutTimerNotAllowThimble();
    void SlotFPS();
    void TimerLCD();

    // Side-menu commands.
    void SlotStartStop();
    void SlotReTrain();
    void SlotManualTrig0();
    void SlotManualTrig1();
    void SlotMuliManualTrig();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The cycle tick's parts.
    void TakeFrames();
    // Takes the frame camera slot `slot` handed over, if there is one.
    bool TakeFrame(int slot);
    void FinishTick();
    // Repaints what the tick changed on screen: views with a new frame (at
    // most once per screen refresh) or with a changed state, the status bar
    // when its texts or IO levels changed.
    void RepaintChanged();
    void AlarmWatch();
    void AutomaticReCheck();
    void ArmReCheckFrames();
    bool ReCheckFramesReady() const;
    void DoorWatch();
    void StoppedWatch();
    void RunningBranch();
    void InputLoop();
    // `forced`: the chained input this tick consumes, -1 none.
    bool StartsCycle(int input, int forced) const;
    bool CycleStartHoldsClamp() const;
    void EndStartUpClampHold();
    void CycleStart(int input);
    void RestartMouldGroup();
    // True when the input loop is to end.
    bool StepLoop(int input);
    // -1 out of sequence (the loop ends), 0 next input, 1 run the step loop.
    int MultiSequence(int input, int forced);
    // The holding step of the machine type in effect (machinetype.h).
    int HoldingStep() const;
    int StepOutputBit(int step) const;
    bool AnyCountdownActive() const;
    void ClearNoCheck();
    bool EditingScreenShown() const;

    // The evaluation's parts.
    bool PrepareRun(int slot, int& step);
    void TrainStep(int slot, int step);
    void FinishRun(int slot, int step);
    // Judges the step that has just run on the cameras: evaluates it
    // (CheckNG) and reports it to the networking program unless a re-check
    // of it is left. True when every camera passed.
    bool JudgeStep();
    int NextChainedInput() const;
    void ResultPictures(bool ng, int role, bool productPulse);
    void RaiseAlarm();
    void ClearAlarm(int role);
    void RetrainStep(CammerWidget* view, int step);
    bool EditorShowsLive() const;

    void OpenCoreDatabases();
    // Moves an unreadable core database out of the way under a name of its
    // own; false when it stays where it is.
    bool KeepDamagedDatabase(const QString& file);
    // Opens "RECORD.db" for records that survive a power cut.
    bool OpenRecordDb();
    void MakeCameraViews(int entries);
    void AddCameraView(int cameraIndex, CameraEntry& entry);
    void MakeZoomButtons();
    void WatchKeypads();
    void MakeFoldersAndTimers();
    void ReadRecordDay();
    void ArchiveRecordDay(const QString& endedDay);
};

extern MoJuWizard* gMainWindow;

// The eight step output terminals of the multi-detection type (output bit
// = terminal - 1), the last entry the last step's.
extern const int gOutputTerminalNo[8];
extern int gWhiteBalanceTicks;
// Delay of the last step started, tenths of a second.
extern int gStepDelayAccum;
// The auto-parts type made new step-1 templates; retrain at the end of the
// result display.
extern int gTemplateUpdated;
// The demo picture the next manual trigger loads, 0..14.
extern int gDemoImageIndex;
// Training ended: retrain every step at the end of the next result display.
extern int gRetrainAfterTraining;
// Phase of the run lamp.
extern int gLedBlink;

// The wall clock in tenths of a second (seconds x 10 + microseconds /
// 100000), wrapped into an int: only differences of two readings are used.
int TenthsOfSecondNow();

// Reads "count.txt" text into the 16 counters in file order (total 0, NG 0,
// total 1, ...); missing, non-numeric, negative and too large values read
// as 0.
void ParseCountText(const QByteArray& text, int counts[16]);
