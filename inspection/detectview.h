#pragma once

#include "roitypes.h"

#include <opencv2/core.hpp>

#include <functional>

class RoiStore;

// Alarm boxes of one ROI: entry 0 holds the count in its first value,
// entries 1..99 the boxes x1, y1, x2, y2 (x2 and y2 exclusive).
constexpr int kAlarmBoxEntries = 100;
constexpr int kMaxAlarmBoxes = kAlarmBoxEntries - 1;

// What the detection engine reads and writes of its camera view: the frame
// pipeline, the ROI stores and masks, templates and ignore masks, and the
// per-ROI results of the last run. Everything is owned by the view; the
// pointers stay valid for the view's life (its buffers are made once).
// DetectViewOf fills it from a view that has these members by name.
struct DetectView {
    int cameraIndex = 0;
    int cameraType = 0;  // CameraType: 0 none (demo), 8 network camera, ...
    int imageWidth = 0;
    int imageHeight = 0;
    int pixelCount = 0;
    int frameBytes = 0;  // pixelCount, or 4 x pixelCount with gColorCamera

    unsigned char* grabBuffer = nullptr;        // frameBytes: the frame the cycle took
    unsigned char* registeredBuffer = nullptr;  // frameBytes: after registration
    unsigned char* positionedBuffer = nullptr;  // frameBytes: after target positioning
    unsigned char* grayBuffer = nullptr;        // pixelCount, colour cameras only

    RoiStore* activeRois = nullptr;
    RoiStore* editRois = nullptr;
    cv::Mat (*activeMasks)[kMaxRois] = nullptr;  // [kDetectSteps][kMaxRois]
    cv::Mat (*editMasks)[kMaxRois] = nullptr;

    unsigned char* const* ignoreMasks = nullptr;  // [kDetectSteps], pixelCount each, non-zero = ignored
    // Per step gTemplateCount buffers of frameBytes; template 0 is the
    // step's reference.
    unsigned char* const* templateImages[kDetectSteps] = {};
    const int* templateValid[kDetectSteps] = {};  // per step and slot: 1 when the slot holds an image
    const int* templateCount = nullptr;           // [kDetectSteps]: templates loaded
    const int* shownTemplate = nullptr;           // the template the editor shows

    bool* cameraOk = nullptr;
    bool (*roiOk)[kMaxRois] = nullptr;
    int (*roiValue)[kMaxRois] = nullptr;
    int (*alarmBoxes)[kMaxRois][kAlarmBoxEntries][4] = nullptr;
    unsigned char* alarmPixels = nullptr;  // pixelCount
    bool* spotPreview = nullptr;

    // The thermal camera's reading of a temperature ROI (degrees x 100;
    // which: 1 maximum, 0 minimum, other average), asked on the GUI thread
    // only. Unset: 0, as without a thermal camera.
    std::function<int(int step, int roi, int which)> roiTemperature;
    // Repaints the view.
    std::function<void()> repaint;
};

// The engine's window onto a camera view that holds the members above by
// their names (the template slots as arrays or vectors) and has
// GetRoiTemperature(step, roi, which) and update().
template <class View>
DetectView DetectViewOf(View* view)
{
    DetectView d;
    d.cameraIndex = view->cameraIndex;
    d.cameraType = view->cameraType;
    d.imageWidth = view->imageWidth;
    d.imageHeight = view->imageHeight;
    d.pixelCount = view->pixelCount;
    d.frameBytes = view->frameBytes;
    d.grabBuffer = view->grabBuffer;
    d.registeredBuffer = view->registeredBuffer;
    d.positionedBuffer = view->positionedBuffer;
    d.grayBuffer = view->grayBuffer;
    d.activeRois = view->activeRois;
    d.editRois = view->editRois;
    d.activeMasks = view->activeMasks;
    d.editMasks = view->editMasks;
    d.ignoreMasks = view->ignoreMasks;
    for (int s = 0; s < kDetectSteps; ++s) {
        d.templateImages[s] = &view->templateImages[s][0];
        d.templateValid[s] = &view->templateValid[s][0];
    }
    d.templateCount = view->templateCount;
    d.shownTemplate = &view->shownTemplate;
    d.cameraOk = &view->cameraOk;
    d.roiOk = view->roiOk;
    d.roiValue = view->roiValue;
    d.alarmBoxes = view->alarmBoxes;
    d.alarmPixels = view->alarmPixels;
    d.spotPreview = &view->spotPreview;
    d.roiTemperature = [view](int step, int roi, int which) { return view->GetRoiTemperature(step, roi, which); };
    d.repaint = [view] { view->update(); };
    return d;
}
