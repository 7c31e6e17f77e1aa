// The pixel half of a detection run: registration, target positioning and
// the per-ROI checks. Reads the engine's models, its settings snapshot and
// its own view's buffers and masks; writes only its own view's frame
// buffers and the outcome. Safe to run for several cameras at once.
#include "detectalgorithm.h"

#include "imageutils.h"
#include "roicheck.h"
#include "roistore.h"

#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// A code that is not listed is skipped by CheckRoi and never makes the camera NG. A new kind needs
// an entry here and a case in Judge, or a branch of its own in CheckRoi as AlgoTemperature has;
// with the entry alone it would keep the reset values, pass true and limits 0.
bool IsEvaluated(int code)
{
    switch (code) {
    case AlgoDefect:
    case AlgoSpot:
    case AlgoBlackArea:
    case AlgoWhiteArea:
    case AlgoSimilarity:
    case AlgoWhiteCount:
    case AlgoBlobOnly:
    case AlgoTemperature:
        return true;
    default:
        return false;
    }
}

// The verdict and the limits reported with it, by kind.
void Judge(int code, int sensitivity, int area, const DetectSettings& settings, RoiOutcome& o)
{
    // All limits are inclusive: a value equal to its limit passes.
    switch (code) {
    case AlgoDefect:
    case AlgoBlobOnly: {
        // templateIsNg turns the comparison round. With limit 50, a value of 51 fails normally, 49
        // fails only with templateIsNg, and 50 passes both ways.
        const int limit = settings.showAllParams ? area : settings.alarmArea;
        o.pass = settings.templateIsNg ? !(o.value < limit) : !(o.value > limit);
        o.premin = 0;
        o.premax = area;
        break;
    }
    case AlgoSpot:
        o.pass = !(o.value < sensitivity || o.value > area);
        o.premin = sensitivity;
        o.premax = area;
        break;
    case AlgoBlackArea:
    case AlgoWhiteArea:
        o.pass = !(o.value > area);
        o.premin = 0;
        o.premax = area;
        break;
    case AlgoSimilarity:
        o.pass = !(o.value < sensitivity);
        o.premin = sensitivity;
        o.premax = -1;
        break;
    case AlgoWhiteCount:
        // Here the number of boxes is judged, not the blob area, so CheckRoi must have set
        // boxCount first. That count stops at kMaxAlarmBoxes.
        o.value = o.boxCount;
        o.pass = !(o.value > area);
        o.premin = 0;
        o.premax = area;
        break;
    default:
        break;
    }
}

}  // namespace

bool DetectAlgorithm::RegisterImage(int step)
{
    return RegisterImage(step, DetectSettings::Current());
}

bool DetectAlgorithm::RegisterImage(int s, const DetectSettings& settings)
{
    // The step is tested before it indexes registerRef, so a job with step -1 still passes its
    // frame on.
    if (!IsDetectStep(s) || !settings.angleCorrection || settings.colorCamera) {
        CopyThrough(view.grabBuffer, view.registeredBuffer);
        return true;
    }
    cv::Mat registered = Frame(view.registeredBuffer);
    // The copy after a failed Align overwrites whatever it left in registeredBuffer, so the next
    // stage reads a whole frame.
    if (!registerRef[s].Align(Frame(view.grabBuffer), registered, 0.4f))
        CopyThrough(view.grabBuffer, view.registeredBuffer);
    return true;
}

void DetectAlgorithm::LocateTarget(int step)
{
    LocateTarget(step, DetectSettings::Current());
}

void DetectAlgorithm::LocateTarget(int s, const DetectSettings& settings)
{
    if (!IsDetectStep(s) || settings.motionCorrect == -1 || !findShape[s].IsValid() || settings.colorCamera) {
        CopyThrough(view.registeredBuffer, view.positionedBuffer);
        return;
    }
    // Stays false when the target is not found, when the move helper refuses its images and when
    // something throws. All three end in the one copy below, which also replaces a half-written
    // positionedBuffer.
    bool moved = false;
    try {
        const cv::Mat registered = Frame(view.registeredBuffer);
        cv::Mat positioned = Frame(view.positionedBuffer);
        const cv::Rect search(searchRect[s][0], searchRect[s][1], searchRect[s][2], searchRect[s][3]);
        // An empty search region gives an empty crop, which is not found.
        const cv::Mat crop = InsideImage(search, ImageSize()) ? registered(search).clone() : cv::Mat();
        int x = 0;
        int y = 0;
        double score = 0.0;
        double angle = 0.0;
        if (findShape[s].Find(crop, 0, &x, &y, &score, &angle)) {
            const int dx = x - search.x;
            const int dy = y - search.y;
            if (settings.rotateAngle >= 1 && settings.rotateAngle <= 180)
                moved = TransformImage(registered, positioned, dx, dy, refPointX[s], refPointY[s], angle);
            else
                moved = MoveImage(registered, positioned, dx, dy);
        }
    } catch (const std::exception& e) {
        LOG(WARNING) << "target positioning failed: " << e.what();
        moved = false;
    }
    if (!moved)
        CopyThrough(view.registeredBuffer, view.positionedBuffer);
}

void DetectAlgorithm::RunPixels(const DetectJob& job, DetectOutcome& outcome)
{
    // The order is fixed by the buffers: each stage reads the one that the stage before it filled.
    RegisterImage(job.step, job.settings);
    LocateTarget(job.step, job.settings);
    CheckRois(job, outcome);
}

void DetectAlgorithm::CheckRois(const DetectJob& job, DetectOutcome& outcome) const
{
    // Set before the step is checked, so that a reused outcome with an invalid step reports no
    // ROIs instead of those of its last run.
    outcome.step = job.step;
    outcome.roiCount = 0;
    const int s = job.step;
    if (!IsDetectStep(s))
        return;
    outcome.roiCount = std::clamp(rois->roiCount[s], 0, kMaxRois);

    cv::Mat frame;
    if (!job.settings.colorCamera) {
        frame = Frame(view.positionedBuffer);
    } else {
        // The checks need one byte per pixel. Registration and positioning only copy colour
        // frames, so the reduction can wait until here.
        if (job.settings.hueMode)
            RGBA2Gray(view.grayBuffer, view.positionedBuffer, view.imageWidth, view.imageHeight);
        else
            RGBA2Hue(view.grayBuffer, view.positionedBuffer, view.imageWidth, view.imageHeight);
        frame = Frame(view.grayBuffer);
    }
    if (job.settings.matchBrightness && refNorm[s] != 0.0) {
        // Scales the whole frame so that its L2 norm becomes refNorm: with a frame norm of 2000
        // and a refNorm of 3000, a pixel of 100 becomes 150, and results above 255 saturate. The
        // result goes to a separate image because frame refers to the view's own buffer, which
        // must keep its pixels.
        cv::normalize(frame, outcome.normalized, refNorm[s], 0, cv::NORM_L2, -1);
        frame = outcome.normalized;
    }
    for (int r = 0; r < outcome.roiCount; ++r)
        CheckRoi(job, r, frame, outcome);
}

void DetectAlgorithm::CheckRoi(const DetectJob& job, int r, const cv::Mat& frame, DetectOutcome& outcome) const
{
    const int s = job.step;
    const DetectSettings& settings = job.settings;
    RoiOutcome& o = outcome.rois[r];
    // The outcome is reused from run to run, so every early return below must leave fresh values
    // and release the old blob image.
    o.code = rois->algorithm[s][r];
    o.kind = RoiOutcome::Skipped;
    o.runError = 0;
    o.value = 0;
    o.pass = true;
    o.premin = 0;
    o.premax = 0;
    o.tempOffset = 0;
    o.boxCount = 0;
    o.box = RoiImageBox(*rois, s, r);
    o.part = cv::Rect();
    if (!IsEvaluated(o.code)) {
        o.work.release();
        return;
    }
    o.runError = RunErrorOf(s, r);
    if (o.runError != 0) {
        o.kind = RoiOutcome::RunError;
        o.work.release();
        return;
    }
    o.kind = RoiOutcome::Evaluated;

    const int minWH = rois->minWH[s][r];
    const int sensitivity = rois->sensitivity[s][r];
    const int area = rois->area[s][r];
    if (o.code == AlgoTemperature) {
        o.work.release();
        o.tempOffset = SignedCompensation(minWH >> 8);
        // Both terms are hundredths of a degree: a reading of 2350 with a compensation of -2 gives
        // 2150. The division then drops the fraction, so 8099 counts as 80 degrees and still
        // passes a high limit of 80.
        o.value = job.temperature[r] + 100 * o.tempOffset;
        const int degrees = o.value / 100;
        const int highLimit = area & 0xFF;
        o.pass = !(degrees < sensitivity || degrees > highLimit);
        o.premin = sensitivity;
        o.premax = area;
        return;
    }

    try {
        const cv::Mat crop = frame(o.box);
        // Starts at zero so that a matcher without a valid model contributes no difference pixels.
        cv::Mat difference(o.box.size(), CV_8UC1, cv::Scalar(0));
        const int kernel = RoiKernelSize(o.code, minWH, settings);
        int score = 0;
        if (o.code == AlgoDefect) {
            if (grayMatch[s][r].IsValid())
                grayMatch[s][r].Match(crop, difference);
        } else if (o.code == AlgoSimilarity) {
            if (surf[s][r].IsValid())
                score = int(surf[s][r].Match(crop.clone(), difference));
        } else {
            // The matchers were made with the effective mask; the threshold
            // kinds apply it here.
            cv::Mat effective;
            // detectMask covers the image and is cut to the box, while the ROI mask is used whole
            // and must therefore have the box's size. A mismatch makes OpenCV throw, which ends in
            // the handler below.
            cv::bitwise_and(detectMask[s](o.box), view.activeMasks[s][r], effective);
            GrayRangeDifference(o.code, minWH, sensitivity, kernel, crop, effective, difference);
        }

        o.part = OpenBlobs(difference, kernel, o.work);
        const std::vector<std::vector<cv::Point>> contours = BlobContours(o.work, o.part);
        // The value sums all contours, even when there are more of them than boxes can be stored.
        o.value = BlobArea(contours);
        o.boxCount = std::min(int(contours.size()), kMaxAlarmBoxes);
        for (int i = 0; i < o.boxCount; ++i) {
            // Contour points count from the corner of the ROI's box, so the corner is added to get
            // image coordinates. For a box at (100, 50), a 20 x 8 blob at (10, 5) is stored as
            // 110, 55, 130, 63.
            const cv::Rect b = cv::boundingRect(contours[size_t(i)]) + o.box.tl();
            int* entry = outcome.alarmBoxes[r][i + 1];
            entry[0] = b.x;
            entry[1] = b.y;
            entry[2] = b.x + b.width;
            entry[3] = b.y + b.height;
        }
        // Similarity is judged by the matcher's score; its blobs serve only for the boxes and
        // alarm pixels. This must come before Judge.
        if (o.code == AlgoSimilarity)
            o.value = score;
        Judge(o.code, sensitivity, area, settings, o);
    } catch (const std::exception& e) {
        // An exception costs only this ROI: it becomes a run error and CheckRois goes on with the
        // next one. Code -3 thus also stands for a check that threw.
        LOG(WARNING) << "check of ROI " << r << " of step " << s << " failed: " << e.what();
        o.kind = RoiOutcome::RunError;
        o.runError = -3;
        o.work.release();
    }
}
