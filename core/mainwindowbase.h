#pragma once

#include <QString>

// The state of the main window that the layers below it read and write.
// The main window derives from it and registers itself in gMainWindowBase.
class MainWindowBase {
public:
    virtual ~MainWindowBase();

    // Appends one line to the operation record (and reports it). The main
    // window implements it; until then nothing is recorded.
    virtual void InsertRecord(const QString& text);

    // Two-colour and turntable types: 1 while the left mould's steps 0 and 1
    // run, 0 while the right mould's steps 2 and 3 run.
    int leftMoldActive = 1;

    // Per camera index: set by the camera view when its camera opened.
    bool cameraOpened[8] = {};
};

extern MainWindowBase* gMainWindowBase;
