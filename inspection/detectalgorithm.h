#pragma once

#include "detectjob.h"
#include "detectview.h"
#include "registerref.h"
#include "roitypes.h"
#include "visionlib.h"

#include <opencv2/core.hpp>

class DetectServices;
class RoiStore;

// The detection engine of one camera view. Per detection step it keeps what
// it learned from the step's templates (the mask of pixels that count, the
// defect and similarity matchers of its ROIs, a registration reference and
// a target-positioning model) and checks a frame ROI by ROI.
//
// A run of one step is two halves. The pixel work (RunPixels: registration,
// positioning and the per-ROI checks into a DetectOutcome) touches only this
// engine and its own view's frame buffers, so the pixel work of several
// cameras may run at once on other threads. What the GUI thread does before
// (PrepareDetect: settings and thermal readings) and after (ApplyDetect:
// the view's results, run-error records, result reports, temperature
// samples) stays on the GUI thread. RegisterImage, LocateTarget and Detect
// run the same stages one after another on the GUI thread.
class DetectAlgorithm {
public:
    // Trains every enabled step (SystemParam::stepEnabled).
    DetectAlgorithm(RoiStore* rois, const DetectView& view);
    template <class View>
    DetectAlgorithm(RoiStore* rois, View* view) : DetectAlgorithm(rois, DetectViewOf(view))
    {
    }
    DetectAlgorithm(const DetectAlgorithm&) = delete;
    DetectAlgorithm& operator=(const DetectAlgorithm&) = delete;

    // Retrain one step from its current templates, ROIs and settings; each
    // is independent of the others. Training that is switched off leaves the
    // earlier model in place.
    void TrainShape(int step);
    void TrainTemplates(int step);
    void TrainRegistration(int step);

    // grabBuffer aligned onto the step's reference into registeredBuffer; a
    // plain copy when registration is off, the camera is a colour one, or
    // alignment fails or finds a homography that is no plausible shake
    // (CheckShake). Always true.
    bool RegisterImage(int step);
    bool RegisterImage(int step, const DetectSettings& settings);
    // registeredBuffer shifted (and turned) so that the step's target sits
    // where it sat in the reference, into positionedBuffer; a plain copy
    // without a model or when the target is not found. The cycle passes
    // the step it runs (its currentStep).
    void LocateTarget(int step);
    void LocateTarget(int step, const DetectSettings& settings);
    // Checks every ROI of the step on positionedBuffer and leaves the
    // verdict in the view (cameraOk, roiOk, roiValue, alarm boxes and
    // pixels). Run errors make the camera NG and go to the operation record.
    void Detect(int step);

    // GUI thread: the settings and the thermal readings of the step's run.
    DetectJob PrepareDetect(int step);
    // Any thread: registration, positioning and the per-ROI checks.
    void RunPixels(const DetectJob& job, DetectOutcome& outcome);
    // Any thread: the per-ROI checks alone, on positionedBuffer.
    void CheckRois(const DetectJob& job, DetectOutcome& outcome) const;
    // GUI thread: the outcome into the view, in ROI order, with its records,
    // result reports and temperature samples.
    void ApplyDetect(const DetectOutcome& outcome);

    // Runs the threshold and blob stage of one ROI of the edited store on
    // the shown template and repaints the view (parameter panel).
    void PreviewSpots(int step, int roi);

    RoiStore* rois;  // the view's active store; not owned
    DetectView view;
    int tempOffset = 0;  // compensation of the temperature ROI applied last
    cv::Mat detectMask[kDetectSteps];  // image-sized, 255 where a pixel counts
    GrayMatch grayMatch[kDetectSteps][kMaxRois];
    SURF surf[kDetectSteps][kMaxRois];
    RegisterRef registerRef[kDetectSteps];
    double refNorm[kDetectSteps] = {};  // L2 norm of a trained template: brightness target
    FindShape findShape[kDetectSteps];
    int refPointX[kDetectSteps] = {};  // centre of the positioning region, the rotation centre
    int refPointY[kDetectSteps] = {};
    int searchRect[kDetectSteps][4] = {};  // x, y, width, height; all 0 when nothing is left

    // Where ApplyDetect reports; not owned. Whoever makes the view hands
    // them before the first run: the main window its own, tests theirs.
    DetectServices* services;

private:
    cv::Size ImageSize() const { return cv::Size(view.imageWidth, view.imageHeight); }
    cv::Mat Frame(unsigned char* buffer) const;
    // Template t of the step as an 8-bit image (colour frames reduced into
    // grayBuffer); empty when the slot has no buffer.
    cv::Mat TemplateGray(int step, int slot, const DetectSettings& settings) const;
    int RunErrorOf(int step, int roi) const;
    void CheckRoi(const DetectJob& job, int roi, const cv::Mat& frame, DetectOutcome& outcome) const;
    void CopyThrough(const unsigned char* from, unsigned char* to) const;

    DetectOutcome outcome_;  // Detect's own
};
