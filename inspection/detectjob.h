#pragma once

#include "detectview.h"
#include "roitypes.h"

#include <opencv2/core.hpp>

inline bool IsDetectStep(int step)
{
    return step >= 0 && step < kDetectSteps;
}

// The settings a detection run reads, taken on the GUI thread before the
// pixel work so that the pixel work reads nothing shared.
struct DetectSettings {
    int motionCorrect = -1;  // 0 target positioning on, -1 off
    int rotateAngle = 0;     // 1..180 degrees of rotation search, else shift only
    int angleCorrection = 0; // registration on when non-zero
    int matchBrightness = 0;
    int showAllParams = 0;
    int filterSize = 1;
    int alarmArea = 0;
    int minSpot = 1;
    int templateIsNg = 0;
    int colorCamera = 0;  // start-up copy: frames carry 4 bytes per pixel
    int hueMode = 0;      // start-up copy: 0 colour frames reduce to hue, else to gray

    // From gSystemParam and the start-up copies.
    static DetectSettings Current();
};

// One camera's run of one step as the GUI thread hands it to the pixel work.
struct DetectJob {
    int step = -1;  // -1: nothing to run
    DetectSettings settings;
    // Thermal reading (degrees x 100) of each temperature ROI that is
    // evaluated, taken from the camera on the GUI thread.
    int temperature[kMaxRois] = {};
};

// What the pixel work found for one ROI.
struct RoiOutcome {
    enum Kind { Skipped, RunError, Evaluated };
    Kind kind = Skipped;  // Skipped: ignore, position and angle areas (value 0, no boxes)
    int code = 0;
    int runError = 0;  // -1 unusable ROI mask, -2 empty detect mask, -3 empty box or one outside the frame
    int value = 0;
    bool pass = true;
    int premin = 0;
    int premax = 0;
    int tempOffset = 0;  // temperature ROIs: the signed compensation
    int boxCount = 0;
    cv::Rect box;   // the ROI's image box
    cv::Mat work;   // the blobs found in the box, its alarm pixels; empty for temperature ROIs
    cv::Rect part;  // the part of work that may hold blobs (all else 0), in box coordinates
};

// One camera's results of one step, kept apart from the view until the GUI
// thread applies them. Reused from run to run, so its buffers stay allocated.
struct DetectOutcome {
    int step = -1;
    int roiCount = 0;
    RoiOutcome rois[kMaxRois];
    int alarmBoxes[kMaxRois][kAlarmBoxEntries][4] = {};
    cv::Mat normalized;  // scratch: the brightness-matched frame
};
