#include "detectfixture.h"
#include "namedcase.h"
#include "imageutils.h"
#include "scenes.h"

#include <gtest/gtest.h>

#include <ostream>

#include <opencv2/imgproc.hpp>

#include <functional>
#include <string>

namespace {

const cv::Size kSize(320, 240);
constexpr int kStep = 1;
const cv::Point kTarget(160, 120);
const cv::Rect kPositionRoi(105, 80, 110, 80);

double MeanDifference(const cv::Mat& a, const cv::Mat& b, cv::Rect where)
{
    cv::Mat d;
    cv::absdiff(a(where), b(where), d);
    return cv::mean(d)[0];
}

bool Same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a.reshape(1) != b.reshape(1)) == 0;
}

class StageTest : public ::testing::Test {
protected:
    void Train() { engine = MakeEngine(*view, services); }
    cv::Mat Grabbed() const { return view->Image(view->grabBuffer); }
    cv::Mat Registered() const { return view->Image(view->registeredBuffer); }
    cv::Mat Positioned() const { return view->Image(view->positionedBuffer); }

    EngineSettings settings;
    std::unique_ptr<TestView> view = std::make_unique<TestView>(kSize, 0);
    RecordingServices services;
    std::unique_ptr<DetectAlgorithm> engine;
};

TEST_F(StageTest, ShiftedAndRotatedFrameIsRegisteredOntoReference)
{
    settings.param.angleCorrection = 1;
    const cv::Mat reference = Texture(kSize, 11);
    view->SetTemplate(kStep, 0, reference);
    Train();
    const cv::Mat frame = Moved(reference, 4.0, cv::Point2f(160, 120), cv::Point2f(9, -6), {}, nullptr);
    TestView::Put(frame, view->grabBuffer);

    EXPECT_TRUE(engine->RegisterImage(kStep));
    const cv::Rect inner(40, 40, 240, 160);
    ASSERT_GT(MeanDifference(frame, reference, inner), 15.0);
    EXPECT_LT(MeanDifference(Registered(), reference, inner), 2.0);
}

TEST_F(StageTest, BlankFramePassesRegistrationUnchanged)
{
    settings.param.angleCorrection = 1;
    view->SetTemplate(kStep, 0, Texture(kSize, 11));
    Train();
    TestView::Put(cv::Mat(kSize, CV_8UC1, cv::Scalar(77)), view->grabBuffer);
    Registered().setTo(5);

    EXPECT_TRUE(engine->RegisterImage(kStep));
    EXPECT_TRUE(Same(Registered(), Grabbed()));
}

TEST_F(StageTest, RegistrationMaskComesFromAngleCorrectionRois)
{
    // Features only inside the angle-correction ROI: a reference whose
    // texture lies elsewhere has nothing to match, so the frame passes.
    settings.param.angleCorrection = 1;
    cv::Mat reference(kSize, CV_8UC1, cv::Scalar(120));
    Texture(cv::Size(100, 100), 3).copyTo(reference(cv::Rect(200, 120, 100, 100)));
    view->SetTemplate(kStep, 0, reference);
    view->AddRect(kStep, cv::Rect(10, 10, 80, 80), AlgoAngleCorrection);
    Train();
    const cv::Mat frame = Shifted(reference, 6, 4);
    TestView::Put(frame, view->grabBuffer);
    engine->RegisterImage(kStep);
    EXPECT_TRUE(Same(Registered(), frame));
}

struct CopyCase : NamedCase {
    bool colour;
    int angleCorrection;
};

class RegistrationCopyTest : public StageTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(RegistrationCopyTest, CopiesWholeFrame)
{
    gColorCamera = GetParam().colour ? 1 : 0;
    settings.param.angleCorrection = GetParam().angleCorrection;
    view = std::make_unique<TestView>(kSize, 0, GetParam().colour);
    const cv::Mat reference = Texture(kSize, 11);
    if (GetParam().colour) {
        cv::Mat colour;
        cv::cvtColor(reference, colour, cv::COLOR_GRAY2BGRA);
        view->SetTemplate(kStep, 0, colour);
    } else {
        view->SetTemplate(kStep, 0, reference);
    }
    Train();
    cv::Mat frame = Grabbed();
    cv::randu(frame, 0, 256);

    engine->RegisterImage(kStep);
    EXPECT_TRUE(Same(Registered(), frame));
}

INSTANTIATE_TEST_SUITE_P(Bypass, RegistrationCopyTest,
                         ::testing::Values(CopyCase{{"SwitchedOff"}, false, 0}, CopyCase{{"ColourCamera"}, true, 1}),
                         ByName());

class PositioningTest : public StageTest {
protected:
    void SetUp() override
    {
        settings.param.motionCorrect = 0;
        settings.param.maxOffset = 40;
        reference = MouldScene(kSize, kTarget, true, 5);
        view->SetTemplate(kStep, 0, reference);
        view->AddRect(kStep, kPositionRoi, AlgoPosition, 10);
    }
    cv::Mat reference;
};

TEST_F(PositioningTest, ShiftedTargetIsMovedBackOntoReference)
{
    Train();
    ASSERT_TRUE(engine->findShape[kStep].IsValid());
    const cv::Mat frame = Shifted(reference, 12, -7);
    TestView::Put(frame, view->registeredBuffer);

    engine->LocateTarget(kStep);
    cv::Mat expected(kSize, CV_8UC1);
    MoveImage(frame, expected, -12, 7);
    EXPECT_TRUE(Same(Positioned(), expected));
    // What comes in from outside the frame is black.
    EXPECT_EQ(cv::countNonZero(Positioned()(cv::Rect(0, 0, 320, 7))), 0);
    EXPECT_EQ(cv::countNonZero(Positioned()(cv::Rect(308, 0, 12, 240))), 0);
}

TEST_F(PositioningTest, TurnedTargetIsTurnedBackWithRotationSearch)
{
    settings.param.rotateAngle = 15;
    Train();
    const cv::Mat frame = Moved(reference, 8.0, cv::Point2f(kTarget), cv::Point2f(6, 4), {}, nullptr);
    TestView::Put(frame, view->registeredBuffer);

    engine->LocateTarget(kStep);
    const cv::Rect aroundTarget(kTarget.x - 45, kTarget.y - 35, 90, 70);
    ASSERT_GT(MeanDifference(frame, reference, aroundTarget), 20.0);
    EXPECT_LT(MeanDifference(Positioned(), reference, aroundTarget), 6.0);
}

struct PassCase : NamedCase {
    int motionCorrect;
    std::function<cv::Mat(const cv::Mat& reference)> frame;
};

class PositioningPassTest : public PositioningTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PositioningPassTest, PassesFrameOnUnchanged)
{
    settings.param.motionCorrect = GetParam().motionCorrect;
    Train();
    const cv::Mat frame = GetParam().frame(reference);
    TestView::Put(frame, view->registeredBuffer);
    Positioned().setTo(3);

    engine->LocateTarget(kStep);
    EXPECT_TRUE(Same(Positioned(), frame));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PositioningPassTest,
    ::testing::Values(PassCase{{"SwitchedOff"}, -1, [](const cv::Mat& r) { return Shifted(r, 12, -7); }},
                      PassCase{{"TargetNotFound"}, 0,
                               [](const cv::Mat&) { return cv::Mat(kSize, CV_8UC1, cv::Scalar(90)); }}),
    ByName());

// Where positioning searches: the region of the first position ROI (or the
// central region without one) grown by the margin and clipped to the frame.
struct SearchCase : NamedCase {
    std::vector<cv::Rect> positionRois;
    int maxOffset;
    cv::Rect search;
    cv::Point refPoint;
};

class SearchRegionTest : public StageTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchRegionTest, RegionGrownByMarginAndClipped)
{
    const SearchCase& c = GetParam();
    settings.param.motionCorrect = 0;
    settings.param.maxOffset = c.maxOffset;
    view->SetTemplate(kStep, 0, MouldScene(kSize, kTarget, true, 5));
    view->AddRect(kStep, cv::Rect(20, 20, 30, 30), AlgoWhiteArea);
    for (const cv::Rect& r : c.positionRois)
        view->AddRect(kStep, r, AlgoPosition, 10);
    Train();
    const int* s = engine->searchRect[kStep];
    EXPECT_EQ(cv::Rect(s[0], s[1], s[2], s[3]), c.search);
    EXPECT_EQ(cv::Point(engine->refPointX[kStep], engine->refPointY[kStep]), c.refPoint);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, SearchRegionTest,
    ::testing::Values(SearchCase{{"CentralRegionWithoutPositionRoi"}, {}, 40, {40, 20, 280, 220}, {200, 150}},
                      SearchCase{{"MarginOf8000CoversWholeFrame"}, {kPositionRoi}, 8000, {0, 0, 320, 240}, {160, 120}},
                      SearchCase{{"RegionAtCornerKeepsPartInside"}, {{0, 0, 50, 40}}, 40, {0, 0, 90, 80}, {25, 20}},
                      SearchCase{{"FirstOfTwoPositionRoisCounts"},
                                 {{100, 100, 40, 30}, {10, 10, 20, 20}},
                                 10,
                                 {90, 90, 60, 50},
                                 {120, 115}},
                      SearchCase{{"NothingLeftIsStoredAsZeros"}, {{100, 100, 50, 40}}, -30, {0, 0, 0, 0}, {125, 120}}),
    ByName());

TEST_F(StageTest, PositionRoiReachingBeyondTheFrameBuildsNoModel)
{
    settings.param.motionCorrect = 0;
    view->SetTemplate(kStep, 0, MouldScene(kSize, kTarget, true, 5));
    view->AddCircle(kStep, cv::Point(10, 120), 40, AlgoPosition, 10);
    Train();
    EXPECT_FALSE(engine->findShape[kStep].IsValid());
}

}  // namespace
