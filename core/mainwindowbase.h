#pragma once

// The state of the main window that the layers below it read and write.
// The main window derives from it and registers itself in gMainWindowBase.
class MainWindowBase {
public:
    virtual ~MainWindowBase();

    // Two-colour and turntable types: 1 while the left mould's steps 0 and 1
    // run, 0 while the right mould's steps 2 and 3 run.
    int leftMoldActive = 1;
};

extern MainWindowBase* gMainWindowBase;
