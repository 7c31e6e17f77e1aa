/*
 * Teaches each detection step its reference images, then turns the outcome of a check into alarm
 * pixels, boxes, values and OK flags in buffers that belong to the view. Training must come first:
 * it fills the shape model, the registration reference, the matchers per ROI and detectMask, which
 * RunErrorOf requires before a ROI may be checked. A run goes from PrepareDetect, which collects
 * settings and temperatures, through CheckRois to ApplyDetect, which writes the results and passes
 * records to the services. PreviewSpots takes a shorter path for one ROI being edited, measuring
 * it on a template instead of a live frame. Colour cameras share one grey scratch buffer between
 * training and preview, so the order of writes to it matters.
 */
#include "detectalgorithm.h"

#include "detectservices.h"
#include "imageutils.h"
#include "roicheck.h"
#include "roistore.h"
#include "systemparam.h"
#include "tempseriesname.h"

#include <QDateTime>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kCameraNone = 0;     // the demo view
constexpr int kCameraNetwork = 8;  // network (thermal) camera
constexpr int kLeastReferenceKeypoints = 300;
constexpr int kFallbackLeastScore = 5;

// A stored count of -1 gives 0 and one above kMaxRois gives kMaxRois, so loops over the ROIs stay
// inside the fixed-size arrays.
int RoiCountOf(const RoiStore& store, int step)
{
    return std::clamp(store.roiCount[step], 0, kMaxRois);
}

// The region a step positions on without a position ROI: (W/4, H/4),
// 3W/4 x 3H/4.
cv::Rect FallbackRegion(cv::Size image)
{
    // A 640 x 480 frame gives (160, 120), 480 x 360, which ends exactly at the right and bottom
    // edges. Integer division only rounds down, so the region never leaves the frame.
    return cv::Rect(image.width / 4, image.height / 4, 3 * image.width / 4, 3 * image.height / 4);
}

// The region a step registers on without angle-correction ROIs: the central
// three quarters (W/8, H/8), 3W/4 x 3H/4, so that the features and hence
// the errors of the homography spread evenly over the frame.
cv::Rect CentralRegion(cv::Size image)
{
    // A 640 x 480 frame gives (80, 60), 480 x 360, leaving a margin of 80 columns at each side and
    // 60 rows above and below.
    return cv::Rect(image.width / 8, image.height / 8, 3 * image.width / 4, 3 * image.height / 4);
}

}  // namespace

// The values are copied, so work that holds a DetectSettings keeps one consistent set even if the
// parameters are edited meanwhile. gSystemParam must already exist.
DetectSettings DetectSettings::Current()
{
    const SystemParam& p = *gSystemParam;
    DetectSettings s;
    s.motionCorrect = p.motionCorrect;
    s.rotateAngle = p.rotateAngle;
    s.angleCorrection = p.angleCorrection;
    s.matchBrightness = p.matchBrightness;
    s.showAllParams = p.showAllParams;
    s.filterSize = p.filterSize;
    s.alarmArea = p.alarmArea;
    s.minSpot = p.minSpot;
    s.templateIsNg = p.templateIsNg;
    s.colorCamera = gColorCamera;
    s.hueMode = gHueMode;
    return s;
}

// Keeps the store pointer, so the store must outlive this object. Only steps enabled now are
// trained; one enabled later has no detectMask until TrainTemplates runs for it. services starts
// as null and must be set before ApplyDetect, which uses it unchecked.
DetectAlgorithm::DetectAlgorithm(RoiStore* store, const DetectView& v)
    : rois(store), view(v), services(nullptr)
{
    for (int s = 0; s < kDetectSteps; ++s) {
        if (gSystemParam->stepEnabled[s]) {
            TrainRegistration(s);
            TrainShape(s);
            TrainTemplates(s);
        }
    }
}

// Wraps the buffer without copying: writing to the Mat writes to the buffer, which must hold width
// x height bytes and outlive the Mat.
cv::Mat DetectAlgorithm::Frame(unsigned char* buffer) const
{
    return cv::Mat(view.imageHeight, view.imageWidth, CV_8UC1, buffer);
}

// Returns an empty Mat when the slot has no image or the scratch is missing, so callers must test
// for it. For a mono camera the result is the template image itself; for a colour camera it is the
// shared grayBuffer, which the next call overwrites.
cv::Mat DetectAlgorithm::TemplateGray(int step, int slot, const DetectSettings& settings) const
{
    unsigned char* image = view.templateImages[step] ? view.templateImages[step][slot] : nullptr;
    if (!image)
        return cv::Mat();
    if (!settings.colorCamera)
        return Frame(image);
    if (!view.grayBuffer)
        return cv::Mat();
    if (settings.hueMode)
        RGBA2Gray(view.grayBuffer, image, view.imageWidth, view.imageHeight);
    else
        RGBA2Hue(view.grayBuffer, image, view.imageWidth, view.imageHeight);
    return Frame(view.grayBuffer);
}

void DetectAlgorithm::CopyThrough(const unsigned char* from, unsigned char* to) const
{
    std::memcpy(to, from, size_t(view.frameBytes));
}

void DetectAlgorithm::TrainShape(int s)
{
    const DetectSettings settings = DetectSettings::Current();
    if (!IsDetectStep(s) || settings.motionCorrect == -1 || settings.colorCamera)
        return;
    const cv::Size size = ImageSize();

    cv::Rect region;
    cv::Mat mask;
    int leastScore = kFallbackLeastScore;
    const int count = RoiCountOf(*rois, s);
    // The first position ROI decides and later ones are ignored. If its box is empty, the fallback
    // below replaces its mask and score as well.
    for (int r = 0; r < count; ++r) {
        if (rois->algorithm[s][r] == AlgoPosition) {
            region = RoiImageBox(*rois, s, r);
            mask = view.activeMasks[s][r];
            leastScore = rois->minWH[s][r];
            break;
        }
    }
    if (region.width < 1 || region.height < 1) {
        region = FallbackRegion(size);
        mask = cv::Mat(region.size(), CV_8UC1, cv::Scalar(255));
        leastScore = kFallbackLeastScore;
    }
    // The centre of the region is the reference point: the fallback region of a 640 x 480 frame
    // gives (400, 300).
    refPointX[s] = region.x + region.width / 2;
    refPointY[s] = region.y + region.height / 2;

    // A region that leaves the frame has no crop: no model, so positioning
    // passes the frame on.
    const cv::Mat reference = TemplateGray(s, 0, settings);
    const cv::Mat crop = !reference.empty() && InsideImage(region, size) ? reference(region).clone() : cv::Mat();
    // An angle outside 1 to 180 turns the rotation search off instead of being clamped: 200
    // becomes 0, not 180.
    const int angleRange = settings.rotateAngle >= 1 && settings.rotateAngle <= 180 ? settings.rotateAngle : 0;
    findShape[s].CreateShape(crop, 0.0, 0, angleRange, refPointX[s], refPointY[s], false, 255, mask, leastScore, 0);

    // The search area is the region grown by maxOffset on each side and cut at the frame. With 640
    // x 480, region (160, 120) 480 x 360 and an offset of 50, it runs from (110, 70) to (640,
    // 480), so 530 x 410.
    const int m = gSystemParam->maxOffset;
    const int left = std::max(region.x - m, 0);
    const int top = std::max(region.y - m, 0);
    const int right = std::min(region.x + region.width + m, size.width);
    const int bottom = std::min(region.y + region.height + m, size.height);
    const int width = right - left;
    const int height = bottom - top;
    // A region wholly outside the frame leaves nothing after the cut; zeros then replace the
    // rectangle of an earlier training.
    if (width < 1 || height < 1) {
        std::fill(std::begin(searchRect[s]), std::end(searchRect[s]), 0);
        return;
    }
    searchRect[s][0] = left;
    searchRect[s][1] = top;
    searchRect[s][2] = width;
    searchRect[s][3] = height;
}

void DetectAlgorithm::TrainTemplates(int s)
{
    if (!IsDetectStep(s))
        return;
    const DetectSettings settings = DetectSettings::Current();
    // Clears all slots, not just those in use, so that a ROI since removed or changed to another
    // algorithm leaves no old matcher behind.
    for (int r = 0; r < kMaxRois; ++r) {
        if (grayMatch[s][r].IsValid())
            grayMatch[s][r].Clear();
        if (surf[s][r].IsValid())
            surf[s][r].Clear();
    }

    // Painted ignore points (any non-zero pixel), then the ignore-area ROIs
    // over them: inside the shape ignored, the rest of its box counted.
    const cv::Size size = ImageSize();
    // Here 255 means ignored; the inversion below makes 255 in detectMask mean inspected. The
    // compare maps any painted value to 255 first, as inverting a painted 1 directly would give
    // 254 and still count as inspected.
    cv::Mat ignored(size, CV_8UC1, cv::Scalar(0));
    if (view.ignoreMasks && view.ignoreMasks[s])
        cv::compare(Frame(view.ignoreMasks[s]), 0, ignored, cv::CMP_NE);
    const int count = RoiCountOf(*rois, s);
    for (int r = 0; r < count; ++r) {
        const cv::Rect box = RoiImageBox(*rois, s, r);
        if (rois->algorithm[s][r] == AlgoIgnoreArea && box.width >= 1 && box.height >= 1)
            PasteMask(view.activeMasks[s][r], box, ignored);
    }
    cv::bitwise_not(ignored, detectMask[s]);

    // Each template is reduced and measured once; the matchers copy what
    // they keep of it.
    std::vector<cv::Mat> grays(size_t(std::max(gTemplateCount, 0)));
    std::vector<double> norms(grays.size(), 0.0);
    // Remembered because PreviewSpots reads grayBuffer for a colour camera without reducing a
    // template itself, so the scratch must end with a known one.
    int lastSlot = -1;
    const int wanted = view.templateCount ? view.templateCount[s] : 0;
    for (int r = 0; r < count; ++r) {
        const int code = rois->algorithm[s][r];
        if (code != AlgoDefect && code != AlgoSimilarity)
            continue;
        const cv::Rect box = RoiImageBox(*rois, s, r);
        const cv::Mat& roiMask = view.activeMasks[s][r];
        // Detection reports such a ROI as a run error.
        if (!InsideImage(box, size) || roiMask.size() != box.size() || roiMask.type() != CV_8UC1)
            continue;
        cv::Mat effective;
        // Pixels count only where the ROI shape and the step's inspected area overlap.
        cv::bitwise_and(detectMask[s](box), roiMask, effective);
        const bool similarity = code == AlgoSimilarity;
        if (similarity)
            surf[s][r].Create(box.width, box.height, effective);
        else
            grayMatch[s][r].Create(box.width, box.height, effective, 0);

        int added = 0;
        // Goes through the slots until enough valid templates are found: with two wanted and slots
        // 0, 2 and 3 valid, 0 and 2 are taken.
        for (int t = 0; t < int(grays.size()) && added < wanted; ++t) {
            if (!view.templateValid[s] || !view.templateValid[s][t])
                continue;
            if (grays[t].empty()) {
                grays[t] = TemplateGray(s, t, settings);
                if (grays[t].empty())
                    continue;
                // The reduced image lies in the shared scratch; without its own copy, every cached
                // entry would show the template reduced last.
                if (settings.colorCamera)
                    grays[t] = grays[t].clone();
                norms[t] = cv::norm(grays[t], cv::NORM_L2);
            }
            // Set for cached templates too, so refNorm ends as the norm of the last template given
            // to a matcher, matching lastSlot.
            refNorm[s] = norms[t];
            lastSlot = t;
            const cv::Mat crop = grays[t](box);
            if (similarity)
                surf[s][r].AddTemp(crop, 1, 50, rois->sensitivity[s][r]);
            else
                grayMatch[s][r].AddTemp(crop);
            ++added;
        }
        // Training comes after the last AddTemp, once the matcher has its whole set of templates.
        if (similarity)
            surf[s][r].Train(0, 0, 0, 0);
        else
            grayMatch[s][r].Train(rois->sensitivity[s][r], gSystemParam->diffAmplify, 100, 150);
    }
    // The colour scratch ends as the last template reduced for a matcher.
    if (settings.colorCamera && lastSlot >= 0 && view.grayBuffer)
        std::memcpy(view.grayBuffer, grays[size_t(lastSlot)].data, size_t(view.pixelCount));
}

// An early return leaves the earlier reference of the step untouched.
void DetectAlgorithm::TrainRegistration(int s)
{
    const DetectSettings settings = DetectSettings::Current();
    if (!IsDetectStep(s) || !settings.angleCorrection || settings.colorCamera)
        return;
    const cv::Size size = ImageSize();
    cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
    bool any = false;
    bool lastEmpty = false;
    const int count = RoiCountOf(*rois, s);
    for (int r = 0; r < count; ++r) {
        if (rois->algorithm[s][r] != AlgoAngleCorrection)
            continue;
        any = true;
        const cv::Rect box = RoiImageBox(*rois, s, r);
        lastEmpty = box.width < 1 || box.height < 1;
        if (!lastEmpty)
            PasteMask(view.activeMasks[s][r], box, mask);
    }
    if (!any || lastEmpty)
        mask(CentralRegion(size)).setTo(255);
    // A reference with fewer keypoints than asked still serves.
    registerRef[s].SetReference(TemplateGray(s, 0, settings), mask, kLeastReferenceKeypoints);
}

// Returns 0 if the ROI can be checked, else the first failing test: -1 for the ROI mask, -2 for
// detectMask, -3 for the box. A ROI with neither mask nor box therefore reports -1, and a step
// never trained reports -2.
int DetectAlgorithm::RunErrorOf(int s, int r) const
{
    const cv::Mat& mask = view.activeMasks[s][r];
    if (mask.empty())
        return -1;
    if (detectMask[s].rows == 0 || detectMask[s].cols == 0)
        return -2;
    const cv::Rect box = RoiImageBox(*rois, s, r);
    if (box.width < 1 || box.height < 1)
        return -3;
    // A box that leaves the frame (a ring drawn at the edge) has no crop,
    // and a mask of another size cannot be laid over its box: both would
    // otherwise stop the program.
    if (!InsideImage(box, ImageSize()))
        return -3;
    if (mask.size() != box.size() || mask.type() != CV_8UC1)
        return -1;
    if (detectMask[s].size() != ImageSize())
        return -2;
    return 0;
}

// Temperatures are fetched here, ahead of CheckRois, and only for ROIs without a run error.
DetectJob DetectAlgorithm::PrepareDetect(int step)
{
    DetectJob job;
    if (!IsDetectStep(step))
        return job;
    job.step = step;
    job.settings = DetectSettings::Current();
    const int count = RoiCountOf(*rois, step);
    for (int r = 0; r < count; ++r) {
        if (rois->algorithm[step][r] == AlgoTemperature && RunErrorOf(step, r) == 0 && view.roiTemperature)
            job.temperature[r] = view.roiTemperature(step, r, 3);
    }
    return job;
}

// outcome_ is a member shared by successive calls, so two calls on one object must not overlap.
void DetectAlgorithm::Detect(int step)
{
    const DetectJob job = PrepareDetect(step);
    CheckRois(job, outcome_);
    ApplyDetect(outcome_);
}

void DetectAlgorithm::ApplyDetect(const DetectOutcome& outcome)
{
    const int s = outcome.step;
    if (!IsDetectStep(s))
        return;
    bool& cameraOk = *view.cameraOk;
    cameraOk = true;
    // Flags start as OK and are only ever lowered below.
    for (int r = 0; r < outcome.roiCount; ++r)
        view.roiOk[s][r] = true;
    std::memset(view.alarmPixels, 0, size_t(view.pixelCount));
    // A header over the view's buffer, so copying a ROI's blobs into it draws them directly.
    // o.part is relative to o.box, not to the frame.
    cv::Mat alarm = Frame(view.alarmPixels);

    QVector<int> sampledRois;
    QVector<qint64> sampleTimes;
    QVector<double> samples;
    for (int r = 0; r < outcome.roiCount; ++r) {
        const RoiOutcome& o = outcome.rois[r];
        int(*boxes)[4] = view.alarmBoxes[s][r];
        if (o.kind == RoiOutcome::Skipped) {
            view.roiValue[s][r] = 0;
            boxes[0][0] = 0;
            continue;
        }
        if (o.kind == RoiOutcome::RunError) {
            // A run error fails the camera as a whole; the ROI's own flag, value and boxes are not
            // written here.
            cameraOk = false;
            services->InsertRecord(
                QStringLiteral("REG RUN ERROR = %1, %2, %3").arg(view.cameraIndex).arg(s).arg(o.runError));
            continue;
        }

        // The alarm pixels were cleared: only the part that may hold blobs
        // is copied.
        if (!o.work.empty() && !o.part.empty())
            o.work(o.part).copyTo(alarm(o.box)(o.part));
        view.roiValue[s][r] = o.value;
        boxes[0][0] = o.boxCount;
        // Row 0 holds the count and the boxes start at row 1, so three boxes fill rows 1 to 3 and
        // the array needs boxCount + 1 rows.
        std::memcpy(boxes + 1, outcome.alarmBoxes[r] + 1, sizeof(boxes[0]) * size_t(o.boxCount));
        if (!o.pass) {
            cameraOk = false;
            view.roiOk[s][r] = false;
        }

        if (o.code == AlgoTemperature) {
            tempOffset = o.tempOffset;
            if (view.cameraType == kCameraNone || view.cameraType == kCameraNetwork) {
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                // The value is in hundredths of a degree: 3650 becomes 36.5.
                const double degrees = o.value / 100.0;
                services->AddTemperaturePoint(view.cameraIndex, TempSeriesName(s, r), double(now), degrees);
                // The three lists grow together, so one index means the same ROI in each; they are
                // written as one row after the loop.
                sampledRois.append(r);
                sampleTimes.append(now);
                samples.append(degrees);
            }
        }

        if (services->ResultsWanted()) {
            RoiResultRecord record;
            record.camera = view.cameraIndex;
            record.detect = s;
            record.roiId = r;
            record.algorithmType = o.code;
            record.algorithmResult = o.value;
            record.algorithmPremin = o.premin;
            record.algorithmPremax = o.premax;
            // cameraOk is the running verdict: if ROI 0 fails and ROI 1 passes, ROI 1 is still
            // recorded with 0, while a ROI that passed before the failure keeps 1.
            record.okFlag = o.pass && cameraOk ? 1 : 0;
            services->AppendResult(record);
        }
    }
    if (!sampledRois.isEmpty())
        services->InsertTemperatureRow(view.cameraIndex, s, sampledRois, sampleTimes, samples);
}

// Uses the ROIs and masks being edited, but detectMask from the last training.
void DetectAlgorithm::PreviewSpots(int s, int r)
{
    if (!IsDetectStep(s))
        return;
    const DetectSettings settings = DetectSettings::Current();
    cv::Mat image;
    if (!settings.colorCamera) {
        const int shown = view.shownTemplate ? *view.shownTemplate : 0;
        if (shown >= 0 && shown < gTemplateCount)
            image = TemplateGray(s, shown, settings);
    } else if (view.grayBuffer) {
        image = Frame(view.grayBuffer);
    }

    // Cleared before the ROI index is tested, so a call with no valid ROI still wipes the old
    // spots.
    std::memset(view.alarmPixels, 0, size_t(view.pixelCount));
    if (r < 0 || r >= kMaxRois)
        return;
    view.roiValue[s][r] = 0;
    view.alarmBoxes[s][r][0][0] = 0;
    if (!view.editRois || r >= RoiCountOf(*view.editRois, s))
        return;
    const RoiStore& store = *view.editRois;
    const int code = store.algorithm[s][r];
    // These kinds have no spots to preview; the repaint shows the cleared overlay.
    if (code == AlgoDefect || code == AlgoIgnoreArea || code == AlgoPosition || code == AlgoSimilarity ||
        code == AlgoAngleCorrection) {
        if (view.repaint)
            view.repaint();
        return;
    }
    const cv::Rect box = RoiImageBox(store, s, r);
    if (box.width < 1 || box.height < 1)
        return;
    // Nothing to show where detection would report a run error.
    const cv::Mat& roiMask = view.editMasks[s][r];
    if (image.empty() || !InsideImage(box, ImageSize()) || roiMask.size() != box.size() ||
        roiMask.type() != CV_8UC1 || detectMask[s].size() != ImageSize())
        return;

    cv::Mat effective;
    cv::bitwise_and(detectMask[s](box), roiMask, effective);
    // Stays black, with an empty part, when no difference is computed, so the value below then
    // comes from no blobs.
    cv::Mat work(box.size(), CV_8UC1, cv::Scalar(0));
    const int minWH = store.minWH[s][r];
    const int kernel = RoiKernelSize(code, minWH, settings);
    cv::Mat difference;
    cv::Rect part;  // where work may hold blobs
    if (code != AlgoBlobOnly && code != AlgoTemperature &&
        GrayRangeDifference(code, minWH, store.sensitivity[s][r], kernel, image(box), effective, difference)) {
        part = OpenBlobs(difference, kernel, work);
        work.copyTo(Frame(view.alarmPixels)(box));
    }
    if (code != AlgoTemperature) {
        const std::vector<std::vector<cv::Point>> contours = BlobContours(work, part);
        // White count reports the number of blobs, other kinds their area; a temperature ROI keeps
        // the 0 set above.
        view.roiValue[s][r] = code == AlgoWhiteCount ? int(contours.size()) : BlobArea(contours);
    }
    *view.spotPreview = true;
    if (view.repaint)
        view.repaint();
}
