#pragma once

#include "thermalcamera.h"

class CammerWidgetBase;
class QWidget;

// What the camera code needs of the main window beyond MainWindowBase.
// The main window derives from it (or takes these members over) and
// registers itself in gCameraHost before it makes any camera view.
class CameraHost {
public:
    virtual ~CameraHost();

    // Resets the main window's thermal settings block; done whenever a
    // MindVision camera opens. The main window's parameter_init.
    virtual void ResetThermalParameters();

    // Sets output 0 active (the clamp held) and sends the outputs to the
    // board: IOController::SetOutput(0, 1), then SendOutputs.
    virtual void HoldClamp();
    // Whether detection is stopped (the run state 3).
    virtual bool DetectionStopped() const;
    // The one-second camera supervision (fpsTimer): stopped while cameras
    // are reopened; restarted with 1000 ms, every camera's count of
    // seconds without frames (stallSeconds) set to 0.
    virtual void StopCameraSupervision();
    virtual void RestartCameraSupervision();

    // The settings screen; null until the main window makes it. While it is
    // visible the camera setters read the editing copy of the parameters.
    QWidget* wizardParaWidget = nullptr;

    // The camera views by camera index; the first gCameraCount are set.
    CammerWidgetBase* cammerWidgets[8] = {};

    ThermalParams thermalParams{};
};

extern CameraHost* gCameraHost;
