/*
 * These tests run the detection engine over small synthetic pictures whose blob areas can be
 * worked out by hand. A fixture fills an in-memory view with templates, ROIs and masks, builds the
 * engine on it, puts a frame into the positioned buffer and calls Detect or PreviewSpots. The
 * outcome is read back from the view (values, flags, boxes, alarm pixels) and from the recording
 * services (results, error records). Settings, templates, masks and ROIs have to be in place
 * before the engine is built, because it is trained from them at that point. Table-driven suites
 * cover the ROI kinds, run errors, previews and gray ranges, and a larger mould-like scene checks
 * that defects are told apart from harmless change.
 */
#include "detectfixture.h"
#include "namedcase.h"
#include "roicheck.h"
#include "scenes.h"

#include <gtest/gtest.h>

#include <ostream>

#include <opencv2/imgproc.hpp>

#include <functional>
#include <memory>
#include <string>

namespace {

// Frames measure 64 x 48 and kRoi spans x 8 to 47 and y 8 to 39, so an object drawn at (20, 20)
// lies well inside both.
const cv::Size kSize(64, 48);
constexpr int kStep = 1;
const cv::Rect kRoi(8, 8, 40, 32);

cv::Mat Gray(int level)
{
    return cv::Mat(kSize, CV_8UC1, cv::Scalar(level));
}

// The Mat parameter is a header that shares pixels with the caller's image, so the squares are
// drawn into that image too. Pass a fresh picture such as Gray(50), or a clone if the original is
// still needed. Each rectangle must lie within the image, or taking the sub-image throws.
cv::Mat With(cv::Mat image, std::initializer_list<cv::Rect> squares, int level)
{
    for (const cv::Rect& r : squares)
        image(r).setTo(level);
    return image;
}

// Base fixture for the small frames. A test prepares view and param() first, then calls Train and
// Run in that order; Run needs the engine that Train creates.
class DetectTest : public ::testing::Test {
protected:
    // Training happens while the engine is constructed, so a template or ROI mask changed after
    // this call may not be reflected in what was learned.
    void Train() { engine = MakeEngine(*view, services); }
    void Run(const cv::Mat& frame)
    {
        TestView::Put(frame, view->positionedBuffer);
        engine->Detect(kStep);
    }
    // This is the very object that the global settings pointer refers to, so a change made here
    // reaches the engine without any copying.
    SystemParam& param() { return settings.param; }

    // The order of these members matters. The settings come first because their constructor sets
    // the template count that the TestView constructor reads. The engine comes last so that it is
    // destroyed first, while the view, services and settings it points to still exist.
    EngineSettings settings;
    std::unique_ptr<TestView> view = std::make_unique<TestView>(kSize, 0);
    RecordingServices services;
    std::unique_ptr<DetectAlgorithm> engine;
};

// One ROI of each kind on a frame whose answer is known. The areas are the
// sums of the contour areas (through the pixel centres): a 3 x 3 square
// has area 4, a 5 x 5 square 16, a 4 x 4 square 9.
struct KindCase : NamedCase {
    int code;
    // What the three numbers mean depends on the kind. A spot ROI packs its two gray bounds into
    // minWH, 200 | (50 << 8) = 13000, and takes least and most area from sensitivity and area. A
    // temperature ROI keeps its compensation in the second byte of minWH and its low and high
    // limits in the other two.
    int minWH;
    int sensitivity;
    int area;
    // Null leaves the fixture's defaults; otherwise it runs before training.
    std::function<void(SystemParam&)> settings;
    std::function<cv::Mat()> frame;
    int value;
    // Defect and similarity values depend on filtering and matching, so those cases may give only
    // a lower bound, while plain contour areas are compared exactly.
    bool exactValue;  // else: at least this value
    bool pass;
    int boxes;  // -1: not looked at
    bool reported;
    // The limits as they go out in the report, not always as they are judged: the temperature case
    // with 256 + 50 reports 306, and similarity, which has a lower limit alone, reports -1 as its
    // upper one.
    int premin;
    int premax;
    // The same gray 100 that the defect frames are drawn on, so such a frame differs from its
    // template just by the object.
    std::function<cv::Mat()> reference = [] { return Gray(100); };
    int temperature = 0;
};

// Size of the opening applied before blobs are measured. With 3 the ellipse is a cross: eroding a
// 3 x 3 square leaves its centre pixel, dilating that gives a cross, and the contour through its
// four tips encloses area 2 instead of 4.
void Kernel(SystemParam& p, int minSpot)
{
    p.minSpot = minSpot;
}

std::vector<KindCase> KindCases()
{
    // Background 20, one square of 120 and one of 230. Bounds 50 and 200 let through just the 120
    // square, whose 4 x 4 pixels measure 3 x 3 = 9.
    const auto spotFrame = [] { return With(With(Gray(20), {{20, 20, 4, 4}}, 120), {{34, 20, 4, 4}}, 230); };
    // Three separate 3 x 3 blobs: a limit of 3 passes and a limit of 2 fails.
    const auto threeBlobs = [] { return With(Gray(50), {{12, 12, 3, 3}, {22, 12, 3, 3}, {32, 20, 3, 3}}, 200); };
    // Unfiltered, this 8 x 8 square would measure 7 x 7 = 49; the cases ask for at least 30, which
    // leaves room for what the defect stage trims off.
    const auto foreign = [] { return With(Gray(100), {{24, 16, 8, 8}}, 230); };
    const auto texture = [] { return Texture(kSize, 7); };
    std::vector<KindCase> cases = {
        {{"WhiteAreaWithKernel1MeasuresSquareAs4"}, AlgoWhiteArea, 0, 100, 10, nullptr,
         [] { return With(Gray(50), {{20, 20, 3, 3}}, 200); }, 4, true, true, 1, true, 0, 10},
        {{"WhiteAreaWithEllipse3OpensSquareToCrossOf2"}, AlgoWhiteArea, 0, 100, 10, [](SystemParam& p) { Kernel(p, 3); },
         [] { return With(Gray(50), {{20, 20, 3, 3}}, 200); }, 2, true, true, 1, true, 0, 10},
        {{"WhiteAreaKernelBelow1ActsAs1"}, AlgoWhiteArea, 0, 100, 10, [](SystemParam& p) { Kernel(p, 0); },
         [] { return With(Gray(50), {{20, 20, 3, 3}}, 200); }, 4, true, true, 1, true, 0, 10},
        {{"WhiteAreaAboveAlarmAreaFails"}, AlgoWhiteArea, 0, 100, 15, nullptr,
         [] { return With(Gray(50), {{20, 20, 5, 5}}, 200); }, 16, true, false, 1, true, 0, 15},
        {{"WhiteAreaCountsOnlyGrayAboveSecondParameter"}, AlgoWhiteArea, 0, 200, 0, nullptr,
         [] { return With(Gray(50), {{20, 20, 5, 5}}, 200); }, 0, true, true, 0, true, 0, 0},
        {{"BlackAreaMeasuresDarkSpot"}, AlgoBlackArea, 0, 50, 20, nullptr,
         [] { return With(Gray(200), {{20, 20, 5, 5}}, 20); }, 16, true, true, 1, true, 0, 20},
        {{"BlackAreaWithSecondParameter0FindsNothing"}, AlgoBlackArea, 0, 0, 0, nullptr,
         [] { return With(Gray(200), {{20, 20, 5, 5}}, 0); }, 0, true, true, 0, true, 0, 0},
        {{"SpotBoundsInEitherOrderTakeOnlyGraysBetween"}, AlgoSpot, 200 | (50 << 8), 5, 20, nullptr, spotFrame, 9, true,
         true, 1, true, 5, 20},
        {{"SpotBelowLeastAreaFails"}, AlgoSpot, 50 | (200 << 8), 10, 20, nullptr, spotFrame, 9, true, false, 1, true, 10,
         20},
        {{"WhiteCountCountsBlobs"}, AlgoWhiteCount, 1, 100, 3, nullptr, threeBlobs, 3, true, true, 3, true, 0, 3},
        {{"WhiteCountAboveMostBlobsFails"}, AlgoWhiteCount, 1, 100, 2, nullptr, threeBlobs, 3, true, false, 3, true, 0, 2},
        {{"DefectOfCleanFramePasses"}, AlgoDefect, 1, 20, 5, nullptr, [] { return Gray(100); }, 0, true, true, 0, true, 0,
         5},
        {{"DefectForeignObjectAboveSystemAlarmAreaFails"}, AlgoDefect, 1, 20, 100000, nullptr, foreign, 30, false, false,
         -1, true, 0, 100000},
        {{"DefectIgnoresOwnLimitWhileShowAllParamsOff"}, AlgoDefect, 1, 20, 5,
         [](SystemParam& p) { p.alarmArea = 100000; }, foreign, 30, false, true, -1, true, 0, 5},
        {{"DefectTakesOwnLimitWithShowAllParams"}, AlgoDefect, 1, 20, 5,
         [](SystemParam& p) {
             // The system limit of 100000 would let the object through, so a failure proves that
             // the ROI's own limit of 5 was used.
             p.alarmArea = 100000;
             // Switches the defect check from the system-wide filter size and alarm area to the
             // ROI's own values.
             p.showAllParams = 1;
         },
         foreign, 30, false, false, -1, true, 0, 5},
        {{"DefectOpensWithSystemFilterSize"}, AlgoDefect, 1, 20, 5, [](SystemParam& p) { p.filterSize = 15; }, foreign,
         0, true, true, 0, true, 0, 5},
        {{"DefectOpensWithOwnFilterSizeWithShowAllParams"}, AlgoDefect, 1, 20, 5,
         [](SystemParam& p) {
             // An opening of 15 would wipe out the 8 x 8 object, as the case before shows; the
             // ROI's own size of 1 keeps it.
             p.filterSize = 15;
             p.showAllParams = 1;
         },
         foreign, 30, false, false, -1, true, 0, 5},
        {{"DefectWithTemplateIsNgFailsBelowLimit"}, AlgoDefect, 1, 20, 5,
         [](SystemParam& p) {
             // Turns the verdict round: a value below the limit is now the failure, so 0 against 5
             // fails. In the next case the limit stays at the fixture's 0 and the value 0, being
             // exactly at it, passes.
             p.templateIsNg = 1;
             p.alarmArea = 5;
         },
         [] { return Gray(100); }, 0, true, false, 0, true, 0, 5},
        {{"DefectAtLimitPassesAlsoWithTemplateIsNg"}, AlgoDefect, 1, 20, 5, [](SystemParam& p) { p.templateIsNg = 1; },
         [] { return Gray(100); }, 0, true, true, 0, true, 0, 5},
        {{"SimilarityOfTemplateItselfPasses"}, AlgoSimilarity, 0, 80, 0, nullptr, texture, 80, false, true, -1, true, 80,
         -1, texture},
        {{"SimilarityOfForeignPictureFails"}, AlgoSimilarity, 0, 80, 0, nullptr, [] { return Gray(240); }, 0, false,
         false, -1, true, 80, -1, texture},
        {{"BlobOnlyMeasuresNothing"}, AlgoBlobOnly, 1, 0, 5, [](SystemParam& p) { p.alarmArea = 5; }, foreign, 0, true,
         true, 0, true, 0, 5},
        {{"BlobOnlyWithTemplateIsNgFailsBelowLimit"}, AlgoBlobOnly, 1, 0, 5,
         [](SystemParam& p) {
             // The value is 0 for this kind even with the foreign object in the frame. Against a
             // limit of 5 that passes normally and fails once templateIsNg is set.
             p.alarmArea = 5;
             p.templateIsNg = 1;
         },
         foreign, 0, true, false, 0, true, 0, 5},
        {{"TemperatureWithinLimitsPasses"}, AlgoTemperature, 0, 40, 50, nullptr, [] { return Gray(0); }, 4599, true, true,
         0, true, 40, 50},
        {{"TemperatureIsJudgedInWholeDegreesAboveHighLimit"}, AlgoTemperature, 0, 40, 44, nullptr, [] { return Gray(0); },
         4599, true, false, 0, true, 40, 44},
        {{"TemperatureHighLimitKeepsOnlyItsLowByte"}, AlgoTemperature, 0, 40, 256 + 50, nullptr,
         [] { return Gray(0); }, 4599, true, true, 0, true, 40, 306},
        {{"TemperatureCompensation100AddsDegrees"}, AlgoTemperature, 100 << 8, 40, 255, nullptr,
         [] { return Gray(0); }, 4599 + 10000, true, true, 0, true, 40, 255},
        {{"TemperatureCompensation101CountsAsMinus155"}, AlgoTemperature, 101 << 8, -200, 255, nullptr,
         [] { return Gray(0); }, 4599 - 15500, true, true, 0, true, -200, 255},
        {{"IgnoreAreaIsNotChecked"}, AlgoIgnoreArea, 0, 0, 0, nullptr, foreign, 0, true, true, 0, false, 0, 0},
        {{"PositionAreaIsNotChecked"}, AlgoPosition, 0, 0, 0, nullptr, foreign, 0, true, true, 0, false, 0, 0},
        {{"AngleCorrectionAreaIsNotChecked"}, AlgoAngleCorrection, 0, 0, 0, nullptr, foreign, 0, true, true, 0, false, 0,
         0},
    };
    // Readings are in hundredths of a degree, so 4599 is 45.99. It is judged as 45, which passes a
    // high limit of 50 and fails one of 44. Compensation counts whole degrees in a signed range:
    // 100 adds 10000, while 101 acts as 101 - 256 = -155 and gives 4599 - 15500 = -10901.
    for (KindCase& c : cases)
        if (c.code == AlgoTemperature)
            c.temperature = 4599;
    return cases;
}

// DetectTest already derives from ::testing::Test, so just the parameter interface is added here;
// TestWithParam would bring in a second Test base.
class RoiKindTest : public DetectTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RoiKindTest, ValueVerdictBoxesAndReport)
{
    const KindCase& c = GetParam();
    if (c.settings)
        c.settings(param());
    // Slot 0 alone is filled, so training sees a single template.
    view->SetTemplate(kStep, 0, c.reference());
    view->AddRect(kStep, kRoi, c.code, c.minWH, c.sensitivity, c.area);
    view->temperatureReading = c.temperature;
    Train();
    // Left over from an earlier run.
    view->roiValue[kStep][0] = 77;
    // Together with the 77 this is stale output. The cases that expect value 0 and no boxes,
    // including the kinds that are not checked at all, show that Detect clears both.
    view->alarmBoxes[kStep][0][0][0] = 5;

    Run(c.frame());

    const int value = view->roiValue[kStep][0];
    if (c.exactValue) {
        EXPECT_EQ(value, c.value);
    } else {
        EXPECT_GE(value, c.value);
    }
    EXPECT_EQ(view->roiOk[kStep][0], c.pass);
    // With a single ROI the camera's verdict has to equal the ROI's own.
    EXPECT_EQ(view->cameraOk, c.pass);
    if (c.boxes >= 0) {
        EXPECT_EQ(view->BoxCount(kStep, 0), c.boxes);
    }
    // Must be an ASSERT, since results[0] is read below and would not exist if nothing had been
    // reported.
    ASSERT_EQ(services.results.size(), c.reported ? 1u : 0u);
    if (c.reported) {
        RoiResultRecord expected;
        expected.camera = 0;
        expected.detect = kStep;
        expected.roiId = 0;
        expected.algorithmType = c.code;
        // Compared with the value read from the view, so report and display must agree even where
        // the case gives just a lower bound.
        expected.algorithmResult = value;
        expected.algorithmPremin = c.premin;
        expected.algorithmPremax = c.premax;
        expected.okFlag = c.pass ? 1 : 0;
        EXPECT_EQ(services.results[0], expected);
    }
    EXPECT_TRUE(services.records.isEmpty());
}

// gtest requires the generated names to be unique within the suite and to consist of letters,
// digits and underscores, so a new case needs a name of that form.
INSTANTIATE_TEST_SUITE_P(AllCodes, RoiKindTest, ::testing::ValuesIn(KindCases()),
                         ByName());

// A defect ROI over a mould-like picture (shaded plate, edges, a target and
// a machined insert), trained on three shots of it with noise and a little
// misalignment; factory filter size and sensitivity, an alarm area chosen
// for 5 px objects.
class DefectNuisanceTest : public ::testing::Test {
protected:
    static constexpr int kAlarmArea = 8;
    const cv::Size kFrame = cv::Size(240, 180);
    const cv::Rect kBox = cv::Rect(10, 10, 220, 160);

    // The order is settings, view, ROI and templates, and the engine last. The three shots fill
    // all three template slots: the reference itself, a slightly moved one and one with changed
    // lighting, which gives training an idea of normal variation.
    void SetUp() override
    {
        settings.param.filterSize = 3;
        settings.param.alarmArea = kAlarmArea;
        reference = MouldWithInsert(kFrame, cv::Point(120, 90), 3, cv::Rect(130, 100, 90, 60), 4, 0.5);
        view = std::make_unique<TestView>(kFrame, 0);
        // Filter size 3 and the alarm area are given both here and in the system settings, so both
        // sources agree on them.
        view->AddRect(kStep, kBox, AlgoDefect, 3, 25, kAlarmArea);
        view->SetTemplate(kStep, 0, WithNoise(reference, 2.0, 1));
        view->SetTemplate(kStep, 1, WithNoise(Moved(reference, 0.2, {120, 90}, {0.4f, -0.3f}, {}, nullptr), 2.0, 2));
        view->SetTemplate(kStep, 2, WithNoise(WithLighting(reference, 1.05, 0.0), 2.0, 3));
        engine = MakeEngine(*view, services);
    }
    void Run(const cv::Mat& frame)
    {
        TestView::Put(frame, view->positionedBuffer);
        engine->Detect(kStep);
    }

    // Same order as in DetectTest: settings before the view that depends on them, engine last so
    // that it goes first on destruction.
    EngineSettings settings;
    cv::Mat reference;
    std::unique_ptr<TestView> view;
    RecordingServices services;
    std::unique_ptr<DetectAlgorithm> engine;
};

// Light falling off by 20 % from one side of the ROI to the other and the
// part 2 px off where positioning left it.
TEST_F(DefectNuisanceTest, LightingRampAndTwoPixelShiftRaiseNoAlarm)
{
    cv::Mat ramp(kFrame, CV_32F);
    // The factor is 1.2 in column 0, 1.0 in column 120 and 1.2 - 0.4 * 239 / 240, about 0.80, in
    // column 239.
    for (int x = 0; x < kFrame.width; ++x)
        ramp.col(x).setTo(1.2 - 0.4 * x / kFrame.width);
    cv::Mat lit;
    // The product is taken in floating point because mul needs both pictures to have the same
    // type; converting back to 8 bits rounds and clips at 255.
    Shifted(reference, 2, -2).convertTo(lit, CV_32F);
    lit = lit.mul(ramp);
    lit.convertTo(lit, CV_8U);
    Run(WithNoise(lit, 2.0, 7));
    EXPECT_TRUE(view->cameraOk);
    // Stricter than the verdict: with an alarm area of 8 a few small false blobs could still leave
    // the camera OK.
    EXPECT_EQ(view->roiValue[kStep][0], 0);
}

// One object to be found. The rectangle is in image coordinates, and leastArea lies below the
// ideal contour area (12 of 16, 60 of 78) because blur, noise and the opening may take off some of
// the rim.
struct ObjectCase : NamedCase {
    std::function<void(cv::Mat&)> draw;
    cv::Rect where;
    int leastArea;  // the blob stage's measure of it
};

class DefectObjectTest : public DefectNuisanceTest, public ::testing::WithParamInterface<ObjectCase> {};

// Small and thin objects are measured by the blob stage (contour areas
// after the opening) at about their size, not thinned away.
TEST_P(DefectObjectTest, IsCaughtWhereItLies)
{
    // The draw functions write into the picture they are given, so they get a copy and the
    // reference stays as trained.
    cv::Mat frame = reference.clone();
    GetParam().draw(frame);
    // Softens the hard edges of the drawn object, so it has to be found without pixel-sharp steps.
    // With an empty size OpenCV derives the kernel from the sigma.
    cv::GaussianBlur(frame, frame, cv::Size(), 0.7);
    Run(WithNoise(frame, 2.0, 8));
    EXPECT_FALSE(view->cameraOk);
    EXPECT_GE(view->roiValue[kStep][0], GetParam().leastArea);
    bool onObject = false;
    // Boxes are numbered from 1. One box that overlaps the object is enough; the intersection of
    // two separate rectangles is empty and has area 0.
    for (int b = 1; b <= view->BoxCount(kStep, 0); ++b)
        onObject = onObject || (view->Box(kStep, 0, b) & GetParam().where).area() > 0;
    EXPECT_TRUE(onObject);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, DefectObjectTest,
    ::testing::Values(
        // A dark chip 5 px across on the plate: a 5 x 5 blob measures 16.
        ObjectCase{{"FivePixelChip"},
                   [](cv::Mat& f) { cv::circle(f, cv::Point(50, 140), 2, cv::Scalar(30), cv::FILLED); },
                   cv::Rect(47, 137, 7, 7), 12},
        // A sheet 3 px wide and 40 long, 40 gray levels above the plate:
        // 3 x 40 measures 78.
        ObjectCase{{"ThreePixelSheet"},
                   [](cv::Mat& f) {
                       // A header onto the frame's own pixels, so the addition below changes the
                       // frame. The contour of the 40 x 3 strip encloses 39 x 2 = 78.
                       cv::Mat sheet = f(cv::Rect(40, 30, 40, 3));
                       sheet += cv::Scalar(40);
                   },
                   cv::Rect(40, 30, 40, 3), 60}),
    ByName());

// The ROI starts at (8, 8), so coordinates relative to it would show up here as (12, 14) instead
// of (20, 22).
TEST_F(DetectTest, BlobBoxesAndAlarmPixelsLieInImageCoordinates)
{
    view->AddRect(kStep, kRoi, AlgoWhiteArea, 0, 100, 100);
    Train();
    Run(With(Gray(50), {{20, 22, 3, 3}, {30, 12, 5, 2}}, 200));

    ASSERT_EQ(view->BoxCount(kStep, 0), 2);
    std::vector<cv::Rect> boxes = {view->Box(kStep, 0, 1), view->Box(kStep, 0, 2)};
    // Sorted by x because the order in which blobs are found is not part of what is tested.
    std::sort(boxes.begin(), boxes.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.x < b.x; });
    EXPECT_EQ(boxes[0], cv::Rect(20, 22, 3, 3));
    EXPECT_EQ(boxes[1], cv::Rect(30, 12, 5, 2));
    // Alarm marks are counted in pixels, 3 x 3 and 5 x 2, and not as contour areas, which would be
    // 4 each.
    EXPECT_EQ(cv::countNonZero(view->Alarm()), 9 + 10);
    // at takes row before column: this is x 21, y 23, the centre of the first square.
    EXPECT_EQ(view->Alarm().at<uchar>(23, 21), 255);
}

TEST_F(DetectTest, WhiteCountCapsAt99AndFailsOnlyBelowThat)
{
    cv::Mat frame = Gray(0);
    const cv::Rect roi(0, 0, 64, 48);
    int blobs = 0;
    // Single white pixels three apart, 16 rows of 21, make 336 separate blobs. They survive
    // because the fixture's opening size is 1.
    for (int y = 1; y + 1 < 48; y += 3)
        for (int x = 1; x + 1 < 64; x += 3, ++blobs)
            frame.at<uchar>(y, x) = 255;
    ASSERT_GT(blobs, 99);
    // Both ROIs see 336 blobs and are judged on the capped 99: a limit of 99 passes, one of 98
    // fails.
    const int capped = view->AddRect(kStep, roi, AlgoWhiteCount, 1, 100, 99);
    const int strict = view->AddRect(kStep, roi, AlgoWhiteCount, 1, 100, 98);
    view->AddEditRect(kStep, roi, AlgoWhiteCount, 1, 100, 99);
    // The preview measures the shown template and not the run frame, so the pattern is needed
    // there as well.
    view->SetTemplate(kStep, 0, frame);
    Train();
    Run(frame);

    EXPECT_EQ(view->roiValue[kStep][capped], 99);
    EXPECT_EQ(view->BoxCount(kStep, capped), 99);
    EXPECT_TRUE(view->roiOk[kStep][capped]);
    EXPECT_FALSE(view->roiOk[kStep][strict]);

    // The preview counts without the cap. It writes to the value of ROI 0, which is also the
    // capped one, so it has to come after the checks on Detect.
    engine->PreviewSpots(kStep, 0);
    EXPECT_EQ(view->roiValue[kStep][0], blobs);
}

// The first ROI finds area 4 against a limit of 0 and fails. The second finds nothing above 250
// and keeps its own flag, but its report carries the verdict reached so far and is therefore not
// OK.
TEST_F(DetectTest, FailedRoiClearsOkFlagOfEveryLaterReport)
{
    view->AddRect(kStep, kRoi, AlgoWhiteArea, 0, 100, 0);
    view->AddRect(kStep, kRoi, AlgoWhiteArea, 0, 250, 0);
    Train();
    Run(With(Gray(50), {{20, 20, 3, 3}}, 200));

    ASSERT_EQ(services.results.size(), 2u);
    EXPECT_EQ(services.results[0].okFlag, 0);
    EXPECT_EQ(services.results[1].okFlag, 0);
    EXPECT_TRUE(view->roiOk[kStep][1]);
    EXPECT_FALSE(view->cameraOk);
}

TEST_F(DetectTest, WithoutNetworkLinkNothingIsReportedAndTheVerdictIsTheSame)
{
    // Area 4 against 3 fails here, and the next ROI finds nothing at or below 10 and passes, so
    // both verdicts are compared with and without the link.
    view->AddRect(kStep, kRoi, AlgoWhiteArea, 0, 100, 3);
    view->AddRect(kStep, kRoi, AlgoBlackArea, 0, 10, 3);
    Train();
    const cv::Mat frame = With(Gray(50), {{20, 20, 3, 3}}, 200);
    Run(frame);
    // Copied now because the second run overwrites the view's flags and values.
    const bool okWithLink[2] = {view->roiOk[kStep][0], view->roiOk[kStep][1]};
    const int valueWithLink[2] = {view->roiValue[kStep][0], view->roiValue[kStep][1]};
    services.results.clear();

    services.link = false;
    Run(frame);
    EXPECT_TRUE(services.results.empty());
    EXPECT_EQ(view->roiOk[kStep][0], okWithLink[0]);
    EXPECT_EQ(view->roiOk[kStep][1], okWithLink[1]);
    EXPECT_EQ(view->roiValue[kStep][0], valueWithLink[0]);
    EXPECT_EQ(view->roiValue[kStep][1], valueWithLink[1]);
}

// Run errors: the camera is NG, the ROI's own flag stays, the record names
// camera, step and code, no result goes out for it, and the next ROI is
// still checked (and reported as not OK).
struct RunErrorCase : NamedCase {
    // Adds the faulty ROI, which becomes index 0 of the step, and spoils it before training.
    std::function<void(TestView&)> setUp;
    int step;
    int code;
};

class RunErrorTest : public DetectTest, public ::testing::WithParamInterface<RunErrorCase> {};

TEST_P(RunErrorTest, MakesCameraNgAndLeavesRecord)
{
    const RunErrorCase& c = GetParam();
    // Camera 2 lets the record show that the number comes from the view. The replacement must come
    // before Train, since the engine keeps pointing to the view it was built on.
    view = std::make_unique<TestView>(kSize, 2);
    c.setUp(*view);
    const int next = view->AddRect(c.step, kRoi, AlgoWhiteArea, 0, 100, 100);
    Train();
    TestView::Put(Gray(50), view->positionedBuffer);
    // Called directly because Run is tied to kStep and one case uses step 0.
    engine->Detect(c.step);

    EXPECT_FALSE(view->cameraOk);
    EXPECT_TRUE(view->roiOk[c.step][0]);
    // For an empty mask at step 1 this reads "REG RUN ERROR = 2, 1, -1".
    const QString record = QString("REG RUN ERROR = 2, %1, %2").arg(c.step).arg(c.code);
    if (c.code == -2) {
        // The step's other ROI hits the same error.
        EXPECT_EQ(services.records, QStringList({record, record}));
        EXPECT_TRUE(services.results.empty());
        return;
    }
    EXPECT_EQ(services.records, QStringList{record});
    ASSERT_EQ(services.results.size(), 1u);
    EXPECT_EQ(services.results[0].roiId, next);
    // This ROI finds nothing and passes on its own, but the camera is already NG when its result
    // goes out.
    EXPECT_EQ(services.results[0].okFlag, 0);
    EXPECT_TRUE(view->roiOk[c.step][next]);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, RunErrorTest,
    ::testing::Values(
        RunErrorCase{{"EmptyRoiMask"},
                     [](TestView& v) {
                         const int r = v.AddRect(kStep, kRoi, AlgoWhiteArea, 0, 100, 100);
                         v.activeMasks[kStep][r].release();
                     },
                     kStep, -1},
        RunErrorCase{{"MaskOfAnotherSize"},
                     [](TestView& v) {
                         const int r = v.AddRect(kStep, kRoi, AlgoSpot, 0, 100, 100);
                         // A 5 x 5 mask against a box of 40 x 32 gives the same code as a missing
                         // mask.
                         v.activeMasks[kStep][r] = cv::Mat(5, 5, CV_8UC1, cv::Scalar(255));
                     },
                     kStep, -1},
        RunErrorCase{{"UntrainedStepHasNoDetectMask"},
                     [](TestView& v) { v.AddRect(0, kRoi, AlgoWhiteArea, 0, 100, 100); }, 0, -2},
        RunErrorCase{{"EmptyBox"},
                     [](TestView& v) {
                         const int r = v.AddRect(kStep, kRoi, AlgoDefect, 0, 100, 100);
                         // Emptied after AddRect has made the mask, so it is the box that is
                         // rejected. The circle in the last case shares the code: centre x 5 with
                         // radius 12 reaches to x = -7.
                         v.activeRois->rects[kStep][r].imageRect = QRect(8, 8, 0, 0);
                     },
                     kStep, -3},
        RunErrorCase{{"RingReachingBeyondTheFrame"},
                     [](TestView& v) { v.AddCircle(kStep, cv::Point(5, 24), 12, AlgoBlackArea, 0, 100, 100); }, kStep,
                     -3}),
    ByName());

// The mask is checked before the sensor is asked: with it gone there is neither a reading nor a
// temperature point.
TEST_F(DetectTest, RunErrorReadsNoTemperature)
{
    const int r = view->AddRect(kStep, kRoi, AlgoTemperature, 0, 0, 255);
    view->activeMasks[kStep][r].release();
    Train();
    Run(Gray(0));
    EXPECT_EQ(view->temperatureReads, 0);
    EXPECT_TRUE(services.points.empty());
}

// Brightness matching scales the frame onto the trained template's L2 norm:
// a frame at half the brightness is checked as the template itself.
struct BrightnessCase {
    // At half brightness the square has gray 100 and stays under the threshold of 150, giving 0.
    // Scaled by 2 it returns to 200 and measures 16, while the background at 100 stays below.
    int matchBrightness;
    int expectedArea;
};

class BrightnessTest : public DetectTest, public ::testing::WithParamInterface<BrightnessCase> {};

TEST_P(BrightnessTest, HalfBrightFrameIsScaledOntoTemplate)
{
    param().matchBrightness = GetParam().matchBrightness;
    param().alarmArea = 100000;
    const cv::Mat reference = With(Gray(100), {{20, 20, 5, 5}}, 200);
    view->SetTemplate(kStep, 0, reference);
    view->AddRect(kStep, kRoi, AlgoWhiteArea, 0, 150, 100);
    view->AddRect(kStep, cv::Rect(50, 2, 10, 10), AlgoDefect, 1, 20, 100000);  // trains the norm
    Train();
    cv::Mat half;
    reference.convertTo(half, CV_8U, 0.5);
    Run(half);
    EXPECT_EQ(view->roiValue[kStep][0], GetParam().expectedArea);
}

INSTANTIATE_TEST_SUITE_P(Switch, BrightnessTest, ::testing::Values(BrightnessCase{0, 0}, BrightnessCase{1, 16}),
                         [](const ::testing::TestParamInfo<BrightnessCase>& info) {
                             return info.param.matchBrightness ? std::string("On") : std::string("Off");
                         });

// No defect ROI means no trained norm. Scaling onto the gray 200 template would multiply by about
// 3.8 and lift the background from 50 to about 190, above 150, so the whole ROI would be measured
// instead of the square's 16.
TEST_F(DetectTest, BrightnessMatchingWithoutTrainedNormReadsFrameUnchanged)
{
    param().matchBrightness = 1;
    view->SetTemplate(kStep, 0, Gray(200));
    view->AddRect(kStep, kRoi, AlgoWhiteArea, 0, 150, 100);
    Train();
    Run(With(Gray(50), {{20, 20, 5, 5}}, 180));
    EXPECT_EQ(view->roiValue[kStep][0], 16);
}

TEST_F(DetectTest, IgnoredPointsAndIgnoreAreasShapeTheDetectMask)
{
    // Painted ignore points (any non-zero value) cover the left half; a
    // circular ignore area inside them keeps its circle ignored and counts
    // the rest of its box again.
    cv::Mat ignore(kSize, CV_8UC1, cv::Scalar(0));
    ignore(cv::Rect(0, 0, 32, 48)).setTo(1);
    view->SetIgnoreMask(kStep, ignore);
    view->AddCircle(kStep, cv::Point(16, 24), 10, AlgoIgnoreArea);
    Train();
    // The mask is ready after training, without a run: 255 is checked, 0 is ignored. Indices are
    // row, column, so (15, 7) is x 7, y 15, about 12.7 px from the centre (16, 24) and outside the
    // radius of 10.
    const cv::Mat& mask = engine->detectMask[kStep];
    ASSERT_EQ(mask.size(), kSize);
    EXPECT_EQ(mask.at<uchar>(24, 16), 0);   // inside the circle
    EXPECT_EQ(mask.at<uchar>(15, 7), 255);  // its box's corner, outside the circle
    EXPECT_EQ(mask.at<uchar>(2, 2), 0);     // painted, outside the box
    EXPECT_EQ(mask.at<uchar>(24, 50), 255); // never ignored
}

TEST_F(DetectTest, IgnoredPixelsAreNotChecked)
{
    cv::Mat ignore(kSize, CV_8UC1, cv::Scalar(0));
    // Covers the 5 x 5 square completely and leaves the 3 x 3 one, so the value is 4; without the
    // mask it would be 16 + 4 = 20.
    ignore(cv::Rect(18, 18, 10, 10)).setTo(255);
    view->SetIgnoreMask(kStep, ignore);
    view->AddRect(kStep, kRoi, AlgoWhiteArea, 0, 100, 0);
    Train();
    Run(With(With(Gray(50), {{20, 20, 5, 5}}, 200), {{36, 20, 3, 3}}, 200));
    EXPECT_EQ(view->roiValue[kStep][0], 4);
}

TEST_F(DetectTest, StepOutsideTheRangeChangesNothing)
{
    view->AddRect(kStep, kRoi, AlgoWhiteArea, 0, 100, 0);
    Train();
    // Set to false beforehand so that a call which started a fresh verdict would show.
    view->cameraOk = false;
    engine->Detect(8);
    engine->Detect(-1);
    EXPECT_FALSE(view->cameraOk);
    EXPECT_TRUE(services.results.empty());
}

// The parameter panel's preview of one edited ROI on the shown template.
TEST_F(DetectTest, PreviewMeasuresEditedRoiOnShownTemplate)
{
    view->SetTemplate(kStep, 0, Gray(20));
    // Just slot 1 has the square, so a preview of the wrong template would measure 0.
    view->SetTemplate(kStep, 1, With(Gray(20), {{20, 20, 4, 4}}, 120));
    view->shownTemplate = 1;
    view->AddRect(kStep, kRoi, AlgoBlackArea, 0, 255, 0);  // the active store is not looked at
    view->AddEditRect(kStep, kRoi, AlgoSpot, 100 | (200 << 8), 0, 0);
    Train();
    // Old marks over the whole picture; the count of 16 below holds only if the preview clears
    // them first.
    view->Alarm().setTo(7);

    // The 4 x 4 square measures 9 as a contour area but marks 16 pixels. Unlike Detect, the
    // preview records no boxes.
    engine->PreviewSpots(kStep, 0);
    EXPECT_EQ(view->roiValue[kStep][0], 9);
    EXPECT_EQ(cv::countNonZero(view->Alarm()), 16);
    EXPECT_TRUE(view->spotPreview);
    EXPECT_EQ(view->repaints, 1);
    EXPECT_EQ(view->BoxCount(kStep, 0), 0);
}

struct PreviewCase : NamedCase {
    int code;
    // Used just as a switch: an empty rectangle makes the test empty the ROI's image box,
    // otherwise the ROI is kRoi.
    cv::Rect box;
    int repaints;
};

class PreviewTest : public DetectTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewTest, OnlyRepaintsOrDoesNothing)
{
    const PreviewCase& c = GetParam();
    // The square of 120 lies above the threshold of 50, so in the empty-box case the missing marks
    // come from the box and not from a blank picture.
    view->SetTemplate(kStep, 0, With(Gray(20), {{20, 20, 4, 4}}, 120));
    const int r = view->AddEditRect(kStep, kRoi, c.code, 1, 50, 0);
    if (c.box.empty())
        view->editRois->rects[kStep][r].imageRect = QRect(8, 8, 0, 0);
    Train();
    // A stale value, to show that it is reset even where nothing is measured.
    view->roiValue[kStep][0] = 5;

    engine->PreviewSpots(kStep, 0);
    EXPECT_EQ(view->roiValue[kStep][0], 0);
    EXPECT_EQ(cv::countNonZero(view->Alarm()), 0);
    EXPECT_FALSE(view->spotPreview);
    EXPECT_EQ(view->repaints, c.repaints);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PreviewTest,
    ::testing::Values(PreviewCase{{"Defect"}, AlgoDefect, kRoi, 1}, PreviewCase{{"Similarity"}, AlgoSimilarity, kRoi, 1},
                      PreviewCase{{"IgnoreArea"}, AlgoIgnoreArea, kRoi, 1}, PreviewCase{{"Position"}, AlgoPosition, kRoi, 1},
                      PreviewCase{{"AngleCorrection"}, AlgoAngleCorrection, kRoi, 1},
                      PreviewCase{{"EmptyBoxNotEvenRepainted"}, AlgoWhiteArea, cv::Rect(), 0}),
    ByName());

TEST_F(DetectTest, PreviewBeyondTheStepsRoisOnlyClearsAlarmPixels)
{
    view->AddEditRect(kStep, kRoi, AlgoWhiteArea, 0, 10, 0);
    Train();
    view->Alarm().setTo(9);
    // The step has one edited ROI, index 0, so 3, 50 and -1 all miss it. Old marks are still
    // removed, but no repaint is asked for.
    engine->PreviewSpots(kStep, 3);
    engine->PreviewSpots(kStep, 50);
    engine->PreviewSpots(kStep, -1);
    EXPECT_EQ(cv::countNonZero(view->Alarm()), 0);
    EXPECT_EQ(view->repaints, 0);
}

// low < gray <= high over every gray.
struct RangeCase {
    // The lower bound is exclusive: {0, 255} leaves out gray 0, and {0, 0} as well as the reversed
    // {200, 50} mark nothing.
    int low;
    int high;
};

class GrayRangeMaskTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(GrayRangeMaskTest, MarksGraysAboveLowUpToHigh)
{
    // One pixel for each gray, so column number and gray value are the same.
    cv::Mat ramp(1, 256, CV_8UC1);
    for (int g = 0; g < 256; ++g)
        ramp.at<uchar>(0, g) = uchar(g);
    cv::Mat out;
    GrayRangeMask(ramp, out, GetParam().low, GetParam().high);
    for (int g = 0; g < 256; ++g)
        EXPECT_EQ(out.at<uchar>(0, g), GetParam().low < g && g <= GetParam().high ? 255 : 0) << "gray " << g;
}

INSTANTIATE_TEST_SUITE_P(Bounds, GrayRangeMaskTest,
                         ::testing::Values(RangeCase{50, 200}, RangeCase{0, 0}, RangeCase{0, 255}, RangeCase{100, 255},
                                           RangeCase{200, 50}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) {
                             // Gives names such as Above50UpTo200. A negative bound would put a
                             // minus sign into the name, which gtest does not accept.
                             return "Above" + std::to_string(info.param.low) + "UpTo" + std::to_string(info.param.high);
                         });

}  // namespace
