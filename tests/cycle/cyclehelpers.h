#pragma once

#include "cameradiscovery.h"
#include "camerasimulation.h"
#include "cammerwidget.h"
#include "globals.h"
#include "langtext.h"
#include "roiplacing.h"
#include "roistore.h"
#include "tempworkdir.h"

#include <QRect>

// What a main window needs of the process before it is built in `work`:
// locks, texts, pictures, an empty camera simulation, camera discovery that
// sends nothing on the machine's networks and sees no webcam.
inline void PrepareSimulatedMachine(const TempWorkDir& work, DiscoverySeams& seams)
{
    if (!gIoMutex)
        CreateProcessLocks();
    FillLangText();
    LoadSharedPictures();
    CameraSimulation::Reset();
    seams.autoAssignGigeCameraIps = [] { return 0; };
    seams.fixHikGigeCameraIps = [] { return 0; };
    seams.pause = [](int) {};
    SetDiscoverySeamsForTest(&seams);
    work.write("devices", "");
    SetInputDevicesPathForTest(work.filePath("devices"));
}

// Appends a rectangle ROI, given in image pixels, to a step of the view's
// active store, with its mask, as the editor stores a drawn one.
inline int AddRectRoi(CammerWidget* view, int step, const QRect& imageRect, int algorithm)
{
    return PlaceRectRoi(view, view->activeRois, view->activeMasks, step, imageRect, algorithm);
}
