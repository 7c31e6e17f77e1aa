#pragma once

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QVector>

class DrawROIWidget;
class QTimer;

// The state of the main window that the layers below it read and write.
// The main window derives from it and registers itself in gMainWindowBase.
class MainWindowBase {
public:
    virtual ~MainWindowBase();

    // Appends one line to the operation record (and reports it). The main
    // window implements it; until then nothing is recorded.
    virtual void InsertRecord(const QString& text);

    // Closes the three core databases and waits half a second, before a
    // restart.
    virtual void FLushAll();

    // Camera type of the view in screen slot `slot` (0 = no camera, the
    // demo view), or -1 when there is no such view.
    virtual int ViewCameraType(int slot) const;

    // The operator gate: 0 refused, otherwise the level that passed.
    virtual int CheckPassword();
    // Puts every camera back to OK for the steps in use.
    virtual void ResetRun();
    // Runs `step` on the camera in screen slot `slot`, and the evaluation of
    // the current step.
    virtual void RunAlgorithm(int slot, int step);
    // Runs `step` on the cameras in these screen slots, as RunAlgorithm
    // would one after another.
    virtual void RunAlgorithmOn(const QVector<int>& cameraSlots, int step);
    virtual void CheckNG();
    // Retrains every camera after area setting and resumes detection.
    virtual void BackTrain();
    // Makes one detection area from the two references of the shown view.
    virtual void AutoAdjustArea(int step);
    // One IO board output (logical level) and the word sent to the board.
    virtual void SetOutput(int index, int value);
    virtual void SendOutputs();

    // Lays the camera views out again after showCamera changed (one view
    // over the whole screen, or all in a grid) and resets the zoom.
    virtual void ChangeCammer();

    // Shows or hides the IO status bar along the bottom of the screen.
    virtual void ShowStatusBar(bool visible);
    // Opens the help viewer on page `page`.
    virtual void ShowHelp(int page);

    // The side menu, as a touch on a camera view wakes it: whether it is
    // hidden, showing it, expanding a collapsed one, and (re)starting the
    // timer that collapses it again.
    virtual bool SideMenuHidden() const;
    virtual void ShowSideMenu();
    virtual void ExpandSideMenu();
    virtual void RestartSideMenuCollapse(int ms);

    // Name of the parameter group at `index` of the settings screen's group
    // list, or an empty text when there is none.
    virtual QString ParameterGroupName(int index) const;

    // Two-colour and turntable types: 1 while the left mould's steps 0 and 1
    // run, 0 while the right mould's steps 2 and 3 run.
    int leftMoldActive = 1;

    // Per camera index: set by the camera view when its camera opened.
    bool cameraOpened[8] = {};

    // The touch edit that has the focus or was tapped last, or null: the
    // only link between an on-screen keyboard and its target. Guarded, so a
    // screen deleted while one of its edits is current leaves no dangling
    // target for the keyboards.
    QPointer<QLineEdit> currentEdit;
    // 0 no one logged in, 1 operator, 2 service.
    int accessLevel = 0;
    // 1 while the backlight is off; written only through SetBacklight.
    int screenOff = 0;
    // Screen-off timer and automatic logout; null until the main window
    // makes them.
    QTimer* lcdTimer = nullptr;
    QTimer* logoutTimer = nullptr;
    // Restarted with 3000 ms by the camera views' parameter sliders; when it
    // runs out the main window repaints. Null until the main window makes it.
    QTimer* drawHintTimer = nullptr;
    // Last cycle time, tenths of a second.
    int cycleTime = 0;

    // What the camera views and the result pictures read of the cycle and
    // the layout.
    // Screen slot of the view shown alone; gCameraCount while all views
    // share the screen in a grid.
    int showCamera = 0;
    // The step being run, and the step shown and edited in the ROI editor.
    int currentStep = 0;
    int editStep = 0;
    // ROI drawing tool: 0 none, 1 rectangle, 2 polygon, 4 circle.
    int drawTool = 0;
    bool copyArmed = false;
    bool freehandDraw = false;
    // 0 no result shown, 1 OK shown, 2 NG alarm shown, 3 area setting.
    int displayState = 0;
    // NG alarms raised so far: an answer given to a question asked during
    // one alarm is not applied to a later one.
    int alarmCount = 0;
    // 1 running, 2 template training, 3 stopped.
    int runState = 1;
    // 1 counting down a step delay, 2 step done, 3 result shown.
    int stepProgress = 3;
    // Per step the 100 ms delay countdown (null until made) and the seconds
    // it has left.
    QTimer* stepTimers[8] = {};
    float stepRemaining[8] = {};
    // Per step a bit mask of the cameras still to run.
    int pendingCameras[8] = {};
    // Per camera and step the state of the result pictures: 2 OK picture
    // ready, 3 waiting, 4..7 NG cleared (skip, add as template, re-check
    // switched to the mould step, re-check), 8 re-check passed and stamped,
    // 9 NG picture ready, 10 NG and OK pictures ready.
    int resultCode[8][8] = {};
    // Per camera, step and kind ([0] NG, [1] OK) the folder of the result
    // pictures.
    QDir alarmImageDirs[8][8][2];
    // Entry i is the opaque gray i: the colour table of 8-bit pictures.
    QVector<QRgb> grayColorTable = GrayColorTable();
    // Frames per second of the camera in each screen slot, counted each
    // second.
    int cameraFps[8] = {};
    // Set by the ROI editor's re-check and skip before they call CheckNG;
    // CheckNG tells through afterOperatorAction whether the alarm cleared.
    bool operatorAction = false;
    bool afterOperatorAction = false;
    // Non-zero while the last step runs because the safety door triggered it.
    int doorTriggeredDetect = 0;
    // Zoom and pan of the view shown alone (widget pixels, 1.0 = no zoom),
    // the state of its controls, the last touch on it and the image point
    // under that touch.
    double zoomOffsetX = 0.0;
    double zoomOffsetY = 0.0;
    double zoomScale = 1.0;
    int zoomControlState = 0;
    int touchX = 0;
    int touchY = 0;
    int cursorX = 0;
    int cursorY = 0;
    // The ROI editor; null until the main window makes it.
    DrawROIWidget* drawRoiWidget = nullptr;

    static QVector<QRgb> GrayColorTable();
};

extern MainWindowBase* gMainWindowBase;

// 1 when no camera opened at start and the two demo views run instead.
extern int gNoCameraDemoMode;
