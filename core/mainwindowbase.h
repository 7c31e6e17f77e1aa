#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>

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
    // Last cycle time, tenths of a second.
    int cycleTime = 0;
};

extern MainWindowBase* gMainWindowBase;

// 1 when no camera opened at start and the two demo views run instead.
extern int gNoCameraDemoMode;
