#pragma once

#include "widgetapp.h"

#include "camerahost.h"
#include "camerasimulation.h"
#include "cammerwidget.h"
#include "mainwindowbase.h"
#include "systemparam.h"
#include "tempworkdir.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

// The main window as far as the camera views see it.
class ViewHost : public MainWindowBase, public CameraHost {
public:
    void ChangeCammer() override { ++changeCammerCalls; }
    bool SideMenuHidden() const override { return sideMenuHidden; }
    void ShowSideMenu() override { ++sideMenuShown; }
    void RestartSideMenuCollapse(int ms) override { sideMenuCollapseMs = ms; }
    int changeCammerCalls = 0;
    bool sideMenuHidden = false;
    int sideMenuShown = 0;
    int sideMenuCollapseMs = 0;
};

// Camera views of simulated cameras in a temporary working folder, with a
// stand-in main window, fresh parameters and cleared result tables.
class ViewTest : public ::testing::Test {
protected:
    WidgetApplicationFirst appFirst;

    void SetUp() override;
    void TearDown() override;

    // Opens a simulated camera of that size as camera `index` (the next
    // slot's number when -1) and keeps its view in the next slot of the
    // camera host the views see (gCameraHost), as the main window does with
    // a view whose camera opened.
    CammerWidget* AddView(int width, int height, int index = -1);
    // Same, but the view is not kept in a slot.
    std::unique_ptr<CammerWidget> MakeView(int width, int height, int index);
    // Adds the simulated camera and lists the Hikrobot cameras as the
    // enumeration does; the entry of the new camera.
    static CameraEntry AddCamera(const CameraSimulation::MvsDevice& device);

    // The result-picture folders of the first `cameras` camera slots below
    // "./alarmimage", made and set into the host's alarmImageDirs as the
    // main window does.
    static void MakeResultFolders(MainWindowBase& host, int cameras);

    // Fills the view's painted frame with one gray value.
    static void FillFrame(CammerWidget* view, int gray);
    // A rectangle ROI appended to the step of the store, given in image
    // pixels; its mask goes into the bank.
    static int AddRect(CammerWidget* view, RoiStore* store, cv::Mat (*masks)[kMaxRois], int step, QRect imageRect,
                       int algorithm = AlgoDefect);
    static int AddCircle(CammerWidget* view, RoiStore* store, cv::Mat (*masks)[kMaxRois], int step, QPoint centre,
                         int radius);

    TempWorkDir work;
    SystemParam param;
    ViewHost host;
    std::vector<std::unique_ptr<CammerWidget>> views;
};

// The widget's pixels as painted.
QImage Grab(QWidget* widget);
// An 8-bit gray picture written as BMP through QImage (rows padded as BMP
// needs); pixel (x, y) = value(x, y).
bool WriteGrayBmp(const QString& path, int width, int height, int (*value)(int x, int y));
