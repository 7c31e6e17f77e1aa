/*
 * Defines the tables shared by the cycle, the views and the result-image thread, and makes the
 * picture buffers under gResultMutex from the views that exist at the call.
 */
#include "resultimages.h"

#include "camerahost.h"
#include "cameraglobals.h"
#include "cammerwidgetbase.h"
#include "globals.h"

#include <QMutexLocker>

#include <algorithm>

unsigned char* gResultImages[8][8][2] = {};
bool gSaveRequest[8][8][2] = {};
int gAlarmRoiNo[8][8] = {};
std::atomic<int> gTotalCount[8] = {};
std::atomic<int> gFailCount[8] = {};
SaveFialImageThread* gSaveImageThread = nullptr;
int gEditorSource = -1;

void AllocateResultImages()
{
    if (!gCameraHost)
        return;
    QMutexLocker lock(gResultMutex);
    // Views are found by screen slot, but their buffers are filed under the camera index.
    for (int slot = 0; slot < std::min(gCameraCount, kCameraSlots); ++slot) {
        const CammerWidgetBase* view = gCameraHost->cammerWidgets[slot];
        if (!view || view->cameraIndex < 0 || view->cameraIndex >= kCameraSlots || view->pixelCount <= 0)
            continue;
        // All eight steps get buffers, whatever the step count. One already there is kept at its
        // old size.
        for (auto& step : gResultImages[view->cameraIndex])
            for (unsigned char*& image : step)
                if (!image)
                    image = new unsigned char[4 * size_t(view->pixelCount)]();
    }
    for (auto& camera : gSaveRequest)
        for (auto& step : camera)
            for (bool& request : step)
                request = false;
}
