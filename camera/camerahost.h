#pragma once

class CammerWidgetBase;
class QWidget;

// What the camera code needs of the main window beyond MainWindowBase.
// The main window derives from it (or takes these members over) and
// registers itself in gCameraHost before it makes any camera view.
class CameraHost {
public:
    virtual ~CameraHost();

    // Resets the main window's thermal settings block; done whenever a
    // MindVision camera opens.
    virtual void ResetThermalParameters();

    // The settings screen; null until the main window makes it. While it is
    // visible the camera setters read the editing copy of the parameters.
    QWidget* wizardParaWidget = nullptr;

    // The camera views by camera index; the first gCameraCount are set.
    CammerWidgetBase* cammerWidgets[8] = {};
};

extern CameraHost* gCameraHost;
