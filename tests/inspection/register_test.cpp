/*
 * Checks the engine's two alignment stages on small synthetic images, along with the descriptor
 * matching and the shake check that registration uses. A stage test sets parameters, template and
 * ROIs, then builds the engine, puts a frame into the buffer the stage reads, runs the stage and
 * compares its output buffer with the expected pixels. Registration reads the grab buffer and
 * fills the registered one; positioning reads the registered buffer and fills the positioned one,
 * so its tests place frames there directly. The matching is held against a plain double loop, and
 * the shake check gets hand-made homographies without an engine.
 */
#include "detectfixture.h"
#include "namedcase.h"
#include "imageutils.h"
#include "scenes.h"

#include <gtest/gtest.h>

#include <ostream>

#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

const cv::Size kSize(320, 240);
constexpr int kStep = 1;
const cv::Point kTarget(160, 120);
// Centred on kTarget: 105 + 110 / 2 = 160 and 80 + 80 / 2 = 120, which is why the search cases
// that use it expect the reference point (160, 120).
const cv::Rect kPositionRoi(105, 80, 110, 80);

// Mean absolute gray-level difference inside one rectangle, which must lie within both images.
// Callers choose it clear of the borders, where a moved frame holds pixels that came in from
// outside and would swamp the mean.
double MeanDifference(const cv::Mat& a, const cv::Mat& b, cv::Rect where)
{
    cv::Mat d;
    cv::absdiff(a(where), b(where), d);
    // Takes the first channel alone, so the images are expected to be single-channel.
    return cv::mean(d)[0];
}

// Exact equality of two images. Size and type are compared first because the element-wise
// comparison needs matching shapes; reshape(1) then lays the channels side by side as columns,
// since countNonZero accepts a single channel only.
bool Same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a.reshape(1) != b.reshape(1)) == 0;
}

// Common ground of the stage tests. Nothing is trained in the constructor, so a test can still
// change parameters, add ROIs or replace the view before it calls Train().
class StageTest : public ::testing::Test {
protected:
    void Train() { engine = MakeEngine(*view, services); }
    // The tests rely on the returned matrix sharing its pixels with the view's buffer: filling it
    // changes what the engine reads, and a result that must outlive the next run has to be cloned.
    cv::Mat Grabbed() const { return view->Image(view->grabBuffer); }
    cv::Mat Registered() const { return view->Image(view->registeredBuffer); }
    cv::Mat Positioned() const { return view->Image(view->positionedBuffer); }

    EngineSettings settings;
    std::unique_ptr<TestView> view = std::make_unique<TestView>(kSize, 0);
    RecordingServices services;
    // Declared last, so it is destroyed before the view and the services it was made from.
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
    // The 40 px margin covers what the move can uncover: a corner lies 200 px from the centre, so
    // 4 degrees move it about 14 px, and the shift adds about 11.
    const cv::Rect inner(40, 40, 240, 160);
    // Guards the next check: if the frame already resembled the reference, a small difference
    // afterwards would prove nothing.
    ASSERT_GT(MeanDifference(frame, reference, inner), 15.0);
    EXPECT_LT(MeanDifference(Registered(), reference, inner), 2.0);
}

// A plate with a lattice of identical soft dimples and a gentle ramp: every
// feature has its twins, so the pairs are too few to trust, yet the gray
// levels show the shake plainly. The intensity refinement brings the frame
// into line and says so.
TEST_F(StageTest, FrameWithTooFewDistinctFeaturesIsRegisteredByIntensity)
{
    settings.param.angleCorrection = 1;
    cv::Mat plate(kSize, CV_32F);
    for (int y = 0; y < kSize.height; ++y)
        for (int x = 0; x < kSize.width; ++x)
            plate.at<float>(y, x) = 90.0f + 0.1f * x + 0.05f * y;
    // Dimples at x = 20, 60 ... 300 and y = 20, 60 ... 220, 48 in all. Each is cut off 15 px from
    // its centre along the axes, where it has faded to 70 * exp(-4.5), about 0.8 levels, so no
    // visible edge arises and neighbours 40 px apart do not overlap. The brightest possible sum,
    // about 204, stays below saturation.
    for (int cy = 20; cy < kSize.height; cy += 40)
        for (int cx = 20; cx < kSize.width; cx += 40)
            for (int y = std::max(0, cy - 15); y < std::min(kSize.height, cy + 16); ++y)
                for (int x = std::max(0, cx - 15); x < std::min(kSize.width, cx + 16); ++x)
                    plate.at<float>(y, x) += 70.0f * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 50.0f);
    cv::Mat reference;
    plate.convertTo(reference, CV_8U);
    view->SetTemplate(kStep, 0, reference);
    Train();
    // The shift (about 8 px) and the turn (about 3 px at a corner) together stay below half the 40
    // px pitch, so each dimple is still nearest to its own place and not to a twin's.
    const cv::Mat frame = Moved(reference, 0.8, cv::Point2f(160, 120), cv::Point2f(6, -5), {}, nullptr);
    TestView::Put(frame, view->grabBuffer);

    EXPECT_TRUE(engine->RegisterImage(kStep));
    const RegisterRef& registration = engine->registerRef[kStep];
    // Both results matter: the feature model must have been refused, and the alignment must then
    // have come from the gray levels. Without this check a lucky homography could pass the pixel
    // comparison.
    EXPECT_FALSE(registration.lastCheck.plausible);
    EXPECT_EQ(registration.lastModel, AlignModel::Intensity);
    const cv::Rect inner(40, 40, 240, 160);
    ASSERT_GT(MeanDifference(frame, reference, inner), 6.0);
    EXPECT_LT(MeanDifference(Registered(), reference, inner), 1.5);
}

// Two-way best-of-two-nearest pairs against a plain double loop over every
// pair with the same rule: the first of equal candidates is the nearest, the
// nearest must lie below (1 - confidence) times the second, forward pairs
// come first and a backward pair already found forward is not repeated.
// Fewer than two rows on a side, or different widths, give nothing.
std::vector<cv::DMatch> PlainNearestPairs(const cv::Mat& query, const cv::Mat& train, float confidence)
{
    // The ratio rule needs a second-nearest row, which a side with a single row cannot offer.
    if (query.rows < 2 || train.rows < 2 || query.cols != train.cols)
        return {};
    // In double precision the squared distances between rows of whole numbers are exact, so ties
    // are true ties and not products of rounding.
    cv::Mat q;
    cv::Mat t;
    query.convertTo(q, CV_64F);
    train.convertTo(t, CV_64F);
    const auto distance = [&](int i, int j) { return cv::norm(q.row(i), t.row(j), cv::NORM_L2SQR); };
    // Keeps the two smallest squared distances seen so far and the index of the smallest.
    struct Best {
        double d0 = std::numeric_limits<double>::max();
        double d1 = std::numeric_limits<double>::max();
        int i0 = -1;
        void Offer(double d, int i)
        {
            // The strict comparison keeps the first of equal candidates. An equal later one lands
            // in d1: offered 9, 4, 4, the result is d0 = 4 with the second index and d1 = 4, which
            // Distinct() rejects.
            if (d < d0) {
                d1 = d0;
                d0 = d;
                i0 = i;
            } else if (d < d1) {
                d1 = d;
            }
        }
        // The ratio applies to distances, hence the roots. With c = 0.4, squares 9 and 36 give 3 <
        // 0.6 * 6 = 3.6 and pass; 16 and 36 give 4 and fail. Two exact matches give 0 < 0 and fail
        // too.
        bool Distinct(float c) const { return std::sqrt(d0) < (1.0 - c) * std::sqrt(d1); }
    };
    std::vector<cv::DMatch> pairs;
    // The train row each query row chose in the forward pass, -1 for none; the backward pass uses
    // it to recognise repeats.
    std::vector<int> partner(size_t(q.rows), -1);
    for (int i = 0; i < q.rows; ++i) {
        Best b;
        for (int j = 0; j < t.rows; ++j)
            b.Offer(distance(i, j), j);
        if (b.Distinct(confidence)) {
            pairs.emplace_back(i, b.i0, float(std::sqrt(b.d0)));
            partner[size_t(i)] = b.i0;
        }
    }
    for (int j = 0; j < t.rows; ++j) {
        Best b;
        for (int i = 0; i < q.rows; ++i)
            b.Offer(distance(i, j), i);
        // Only the identical pair is dropped. If query row 3 chose train row 5 and train row 8
        // finds row 3 nearest, (3, 8) is added beside (3, 5), so a query row may occur in several
        // pairs.
        if (b.Distinct(confidence) && partner[size_t(b.i0)] != j)
            pairs.emplace_back(b.i0, j, float(std::sqrt(b.d0)));
    }
    return pairs;
}

// One descriptor row per keypoint, stored as bytes or floats according to type. The first
// argument, 0, sets no limit on the number of features; the ones after it are spelled out to reach
// the descriptor type at the end.
cv::Mat SiftDescriptors(const cv::Mat& image, int type)
{
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    cv::SIFT::create(0, 3, 0.04, 10, 1.6, type)->detectAndCompute(image, cv::noArray(), keypoints, descriptors);
    return descriptors;
}

// Random whole numbers 0..255 held as floats (the upper bound of uniform is exclusive). The same
// arguments give the same matrix, which lets a case's query and train functions build matching
// data independently.
cv::Mat WholeNumbers(int rows, int cols, unsigned seed)
{
    cv::Mat m(rows, cols, CV_32F);
    cv::RNG rng(seed);
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < cols; ++k)
            m.at<float>(i, k) = float(rng.uniform(0, 256));
    return m;
}

// Rows near the given ones (each entry moved by up to `spread`, kept in
// 0..255 for whole numbers), followed by `others` unrelated rows: the near
// rows have a clear nearest neighbour, the others mostly none.
cv::Mat NearRows(const cv::Mat& rows, float spread, int others, unsigned seed)
{
    cv::RNG rng(seed);
    cv::Mat near = rows.clone();
    // The spread also selects the kind of data: from 1 up, entries stay whole numbers; below 1,
    // they move by fractions and are not clamped.
    const bool whole = spread >= 1.0f;
    for (int i = 0; i < near.rows; ++i)
        for (int k = 0; k < near.cols; ++k) {
            float& v = near.at<float>(i, k);
            // The + 1 makes the range symmetric, as the upper bound is exclusive: a spread of 4
            // moves an entry by -4..4.
            v = whole ? float(std::min(255, std::max(0, int(v) + rng.uniform(-int(spread), int(spread) + 1))))
                      : v + rng.uniform(-spread, spread);
        }
    cv::Mat unrelated(others, rows.cols, CV_32F);
    if (whole)
        unrelated = WholeNumbers(others, rows.cols, seed + 1);
    else
        cv::randu(unrelated, 0.0, 1.0);
    // The near rows come first, so row i of the result stems from row i of the input. With others
    // = 0 the result is the near rows alone.
    cv::Mat out;
    cv::vconcat(near, unrelated, out);
    return out;
}

cv::Mat Fractions(int rows, int cols, unsigned seed)
{
    cv::Mat m(rows, cols, CV_32F);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0.0, 1.0);
    return m;
}

// The inputs are functions, not matrices, so images and descriptors are computed when a case runs
// and not while the parameter list is being built.
struct PairCase : NamedCase {
    std::function<cv::Mat()> query;
    std::function<cv::Mat()> train;
    bool none = false;  // no pairs at all are expected
};

class RegisterMatchTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(RegisterMatchTest, SamePairsAsEveryPairCompared)
{
    const cv::Mat query = GetParam().query();
    const cv::Mat train = GetParam().train();
    const std::vector<cv::DMatch> expected = PlainNearestPairs(query, train, 0.4f);
    const std::vector<cv::DMatch> found = MatchNearestPairs(query, train, 0.4f);
    // Checks the case itself: two empty lists would agree, so a case meant to yield pairs must
    // really yield some.
    EXPECT_EQ(expected.empty(), GetParam().none);
    ASSERT_EQ(found.size(), expected.size());
    // Compared position by position, so the order of the pairs, forward ones before backward ones,
    // is part of what is required.
    for (size_t n = 0; n < found.size(); ++n) {
        EXPECT_EQ(found[n].queryIdx, expected[n].queryIdx) << "pair " << n;
        EXPECT_EQ(found[n].trainIdx, expected[n].trainIdx) << "pair " << n;
        // The tolerance is relative: 0.25 at a distance of 250, and none at all for an exact match
        // of distance 0.
        EXPECT_NEAR(found[n].distance, expected[n].distance, 1e-3 * expected[n].distance) << "pair " << n;
    }
}

// Drawn on first use and then shared by the byte and float cases; MatchFrame() works the same way
// and starts from this scene.
const cv::Mat& MatchScene()
{
    static const cv::Mat scene = Texture(cv::Size(360, 270), 21);
    return scene;
}

const cv::Mat& MatchFrame()
{
    static const cv::Mat frame =
        Moved(WithNoise(MatchScene(), 2.0, 4), 3.0, cv::Point2f(180, 135), cv::Point2f(5, -3), {}, nullptr);
    return frame;
}

// Tile and block edges: row counts that are not whole tiles, widths that are
// not whole vectors. Ties: a train row twice over has no distinct nearest.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, RegisterMatchTest,
    ::testing::Values(PairCase{{"ByteSift"},
                               [] { return SiftDescriptors(MatchFrame(), CV_8U); },
                               [] { return SiftDescriptors(MatchScene(), CV_8U); }},
                      PairCase{{"FloatSift"},
                               [] { return SiftDescriptors(MatchFrame(), CV_32F); },
                               [] { return SiftDescriptors(MatchScene(), CV_32F); }},
                      PairCase{{"OddRowCountsAndWidth"},
                               [] { return NearRows(WholeNumbers(7, 37, 2), 4.0f, 124, 1); },
                               [] { return WholeNumbers(7, 37, 2); }},
                      PairCase{{"DuplicateTrainRows"},
                               [] { return NearRows(WholeNumbers(9, 128, 3), 3.0f, 0, 7); },
                               [] {
                                   // The same seed as the query's, so these are the rows the query
                                   // was derived from. Rows 0..3 recur as 9..12: query rows 0..3
                                   // then have two equal nearest rows and no forward pair, while
                                   // each of the 13 train rows still finds its one query row. That
                                   // makes 5 forward and 8 backward pairs.
                                   const cv::Mat t = WholeNumbers(9, 128, 3);
                                   cv::Mat twice;
                                   cv::vconcat(t, t.rowRange(0, 4), twice);
                                   return twice;
                               }},
                      PairCase{{"FractionalFloats"},
                               [] { return NearRows(Fractions(90, 128, 8), 0.02f, 61, 9); },
                               [] { return Fractions(90, 128, 8); }},
                      PairCase{{"SingleTrainRow"},
                               [] { return WholeNumbers(20, 128, 5); },
                               [] { return WholeNumbers(1, 128, 6); },
                               true},
                      PairCase{{"DifferentWidths"},
                               [] { return WholeNumbers(20, 128, 5); },
                               [] { return WholeNumbers(20, 64, 6); },
                               true}),
    ByName());

TEST_F(StageTest, FrameRegisteredTheSameEveryTime)
{
    // The warped frame depends only on the frame and the reference, not on
    // how the matching was split over threads.
    settings.param.angleCorrection = 1;
    const cv::Mat reference = Texture(kSize, 17);
    view->SetTemplate(kStep, 0, reference);
    Train();
    TestView::Put(Moved(reference, -2.5, cv::Point2f(150, 110), cv::Point2f(-4, 7), {}, nullptr), view->grabBuffer);
    ASSERT_TRUE(engine->RegisterImage(kStep));
    // A clone, because the runs below write into the same buffer.
    const cv::Mat first = Registered().clone();
    ASSERT_GT(cv::countNonZero(first), 0);
    // One thread, an odd split, and a negative value that returns OpenCV to its default. The
    // setting holds for the whole process, so it must end at the default for the tests that
    // follow.
    for (int threads : {1, 3, -1}) {
        cv::setNumThreads(threads);
        // Wiped so that a run that writes nothing cannot pass on the previous result; the check
        // above that the first result is not blank makes this meaningful.
        Registered().setTo(0);
        engine->RegisterImage(kStep);
        EXPECT_TRUE(Same(Registered(), first)) << threads << " threads";
    }
    cv::setNumThreads(-1);
}

// Two cavities alike (the same textured insert, each with a few marks of
// its own) side by side, one period apart. A frame of it moved by one period
// matches well, the left cavity onto the right one, but a camera does not
// shake by a cavity's pitch: the frame passes unchanged.
TEST_F(StageTest, FrameMovedByOnePeriodOfARepeatedPatternIsNotRegistered)
{
    settings.param.angleCorrection = 1;
    constexpr int kPeriod = 150;
    cv::Mat reference(kSize, CV_8UC1, cv::Scalar(110));
    const cv::Mat insert = Texture(cv::Size(130, 200), 5);
    // One generator runs on through both cavities, so their marks fall in different places and the
    // two inserts are alike but not identical.
    cv::RNG rng(9);
    for (int cavity = 0; cavity < 2; ++cavity) {
        const cv::Rect at(12 + cavity * kPeriod, 20, 130, 200);
        insert.copyTo(reference(at));
        for (int mark = 0; mark < 6; ++mark) {
            const cv::Point c(at.x + rng.uniform(10, 120), at.y + rng.uniform(10, 190));
            cv::circle(reference, c, rng.uniform(3, 6), cv::Scalar(mark % 2 ? 30 : 240), cv::FILLED);
        }
    }
    view->SetTemplate(kStep, 0, reference);
    Train();
    // The left insert, at x = 12..141, lands on 162..291, exactly where the right one lies in the
    // reference.
    const cv::Mat moved = Shifted(reference, kPeriod, 0);
    TestView::Put(moved, view->grabBuffer);
    // A value the frame is not filled with, so equality below shows that the frame was really
    // copied and not left over.
    Registered().setTo(5);

    EXPECT_TRUE(engine->RegisterImage(kStep));
    EXPECT_TRUE(Same(Registered(), moved));
    const ShakeCheck& check = engine->registerRef[kStep].lastCheck;
    // Together these pin down the reason for the refusal: matching succeeded with plenty of
    // inliers, and the centre shift of about 150 px alone speaks against the model.
    EXPECT_GT(check.inliers, 24) << "the homography itself was found";
    EXPECT_NEAR(check.centreShift, kPeriod, 3.0);
    EXPECT_FALSE(check.plausible);

    // The same pattern moved by a few pixels is a shake and is registered.
    TestView::Put(Shifted(reference, 5, -3), view->grabBuffer);
    engine->RegisterImage(kStep);
    EXPECT_TRUE(engine->registerRef[kStep].lastCheck.plausible);
    const cv::Rect inner(30, 40, 250, 160);
    EXPECT_LT(MeanDifference(Registered(), reference, inner), 3.0);
}

// What a homography does to a 1280 x 1024 frame, and whether that is a
// shake of the camera or the mould.
struct ShakeCase : NamedCase {
    cv::Matx33d h;
    int inliers;
    int pairs;
    bool plausible;
};

// A homography that turns about (640, 512), the centre of the 1280 x 1024 frame, and then shifts.
// The turn leaves the centre in place, so the centre moves by exactly the given shift, 60 px for
// Turn(0.0, {60, 0}).
cv::Matx33d Turn(double degrees, cv::Point2d shift)
{
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(640, 512), degrees, 1.0);
    return cv::Matx33d(m.at<double>(0, 0), m.at<double>(0, 1), m.at<double>(0, 2) + shift.x, m.at<double>(1, 0),
                       m.at<double>(1, 1), m.at<double>(1, 2) + shift.y, 0, 0, 1);
}

class ShakeTest : public ::testing::TestWithParam<ShakeCase> {};

TEST_P(ShakeTest, OnlyAShakeIsPlausible)
{
    const ShakeCase& c = GetParam();
    const ShakeCheck check = CheckShake(cv::Mat(c.h), cv::Size(1280, 1024), c.inliers, c.pairs);
    EXPECT_EQ(check.plausible, c.plausible);
    // The counts must be reported as given whatever the verdict, even for a homography that is
    // refused.
    EXPECT_EQ(check.inliers, c.inliers);
    EXPECT_EQ(check.pairs, c.pairs);
}

// Each refused case spoils one property. The stretch keeps the centre fixed (1.05 * 640 - 32 =
// 640), leaving scale as its fault. The perspective terms divide the far corner by about 1.046,
// pulling x = 1280 to about 1224. 20 of 22 inliers is a high share but a low count; 40 of 200 is a
// larger count but a share of 20 percent. The degenerate matrix has a zero last row, so every
// point would be divided by zero.
INSTANTIATE_TEST_SUITE_P(
    Homographies, ShakeTest,
    ::testing::Values(
        ShakeCase{{"Still"}, cv::Matx33d::eye(), 200, 240, true},
        ShakeCase{{"ShiftAndTurnOfAPress"}, Turn(2.0, {20, -20}), 120, 160, true},
        ShakeCase{{"ShiftOfACavityPitch"}, Turn(0.0, {60, 0}), 200, 240, false},
        ShakeCase{{"TurnOfTenDegrees"}, Turn(10.0, {0, 0}), 200, 240, false},
        ShakeCase{{"StretchedByFivePercent"}, cv::Matx33d(1.05, 0, -32, 0, 1.05, -25.6, 0, 0, 1), 200, 240, false},
        ShakeCase{{"PerspectiveTerms"}, cv::Matx33d(1, 0, 0, 0, 1, 0, 2e-5, 2e-5, 1), 200, 240, false},
        ShakeCase{{"FewInliers"}, cv::Matx33d::eye(), 20, 22, false},
        ShakeCase{{"FewOfManyPairs"}, cv::Matx33d::eye(), 40, 200, false},
        ShakeCase{{"Degenerate"}, cv::Matx33d(1, 0, 0, 0, 1, 0, 0, 0, 0), 200, 240, false}),
    ByName());

// A uniform frame has no features to match, yet RegisterImage still returns true: passing the
// frame on counts as success.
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

// Without angle-correction ROIs the features come from the frame's central
// three quarters: here a band of texture along its upper and left parts,
// all of it outside the lower-right three quarters.
TEST_F(StageTest, RegistrationWithoutRoisUsesTheCentralRegion)
{
    settings.param.angleCorrection = 1;
    cv::Mat reference(kSize, CV_8UC1, cv::Scalar(120));
    const cv::Mat texture = Texture(kSize, 13);
    texture(cv::Rect(40, 30, 40, 180)).copyTo(reference(cv::Rect(40, 30, 40, 180)));
    texture(cv::Rect(40, 30, 240, 30)).copyTo(reference(cv::Rect(40, 30, 240, 30)));
    view->SetTemplate(kStep, 0, reference);
    Train();
    const cv::Mat frame = Shifted(reference, 5, 4);
    TestView::Put(frame, view->grabBuffer);

    engine->RegisterImage(kStep);
    EXPECT_TRUE(engine->registerRef[kStep].lastCheck.plausible);
    // Lies inside the left strip, at least 10 px from its edges, so the means are taken over
    // texture and are not diluted by the flat gray around it.
    const cv::Rect band(50, 40, 25, 150);
    ASSERT_GT(MeanDifference(frame, reference, band), 10.0);
    EXPECT_LT(MeanDifference(Registered(), reference, band), 3.0);
}

TEST_F(StageTest, RegistrationMaskComesFromAngleCorrectionRois)
{
    // Features only inside the angle-correction ROI: a reference whose
    // texture lies elsewhere has nothing to match, so the frame passes.
    settings.param.angleCorrection = 1;
    cv::Mat reference(kSize, CV_8UC1, cv::Scalar(120));
    Texture(cv::Size(100, 100), 3).copyTo(reference(cv::Rect(200, 120, 100, 100)));
    view->SetTemplate(kStep, 0, reference);
    // Covers flat gray only. The texture starts at x = 200, and a shift of 6 px does not bring it
    // near the ROI.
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
    // Replaces the fixture's gray view before the template is set and the engine built, so both
    // belong to the view whose buffers are checked.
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
    // No Put() is needed: this matrix is the grab buffer itself, and the random fill below writes
    // the frame in place.
    cv::Mat frame = Grabbed();
    cv::randu(frame, 0, 256);

    engine->RegisterImage(kStep);
    EXPECT_TRUE(Same(Registered(), frame));
}

// The colour case leaves angleCorrection at 1, so there it is the colour camera that makes
// registration step aside.
INSTANTIATE_TEST_SUITE_P(Bypass, RegistrationCopyTest,
                         ::testing::Values(CopyCase{{"SwitchedOff"}, false, 0}, CopyCase{{"ColourCamera"}, true, 1}),
                         ByName());

class PositioningTest : public StageTest {
protected:
    void SetUp() override
    {
        // 0 switches positioning on; the pass-through cases use -1 to switch it off. SetUp stops
        // short of training, so a test can still change the parameters.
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
    // Without a valid model there is nothing to search for, and the comparison below would fail
    // for a misleading reason.
    ASSERT_TRUE(engine->findShape[kStep].IsValid());
    const cv::Mat frame = Shifted(reference, 12, -7);
    TestView::Put(frame, view->registeredBuffer);

    engine->LocateTarget(kStep);
    cv::Mat expected(kSize, CV_8UC1);
    // The opposite of the frame's shift of (12, -7). Whole-pixel moves need no interpolation, so
    // exact equality can be demanded.
    MoveImage(frame, expected, -12, 7);
    EXPECT_TRUE(Same(Positioned(), expected));
    // What comes in from outside the frame is black.
    EXPECT_EQ(cv::countNonZero(Positioned()(cv::Rect(0, 0, 320, 7))), 0);
    // Moving the content 12 px left empties columns 308..319; moving it 7 px down empties rows
    // 0..6, checked above.
    EXPECT_EQ(cv::countNonZero(Positioned()(cv::Rect(308, 0, 12, 240))), 0);
}

TEST_F(PositioningTest, TurnedTargetIsTurnedBackWithRotationSearch)
{
    // Set above the frame's turn of 8 degrees. Turned pixels do not fall on whole positions, so
    // closeness to the reference is asked for here, not equality.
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
    // Receives the fixture's reference, which does not exist yet when the case list is built.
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

// The first case uses the same shift that ShiftedTargetIsMovedBackOntoReference sees corrected, so
// the switch alone explains the unchanged frame.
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
    // A ROI of another algorithm, added ahead of the position ROIs: it must not be mistaken for
    // the search region.
    view->AddRect(kStep, cv::Rect(20, 20, 30, 30), AlgoWhiteArea);
    for (const cv::Rect& r : c.positionRois)
        view->AddRect(kStep, r, AlgoPosition, 10);
    Train();
    const int* s = engine->searchRect[kStep];
    EXPECT_EQ(cv::Rect(s[0], s[1], s[2], s[3]), c.search);
    // The reference point is the centre of the region before growing and clipping. For {0, 0, 50,
    // 40} with margin 40 the search is clipped to {0, 0, 90, 80}, yet the point stays (25, 20). A
    // margin of -30 shrinks a width of 50 to -10, so zeros are stored while the point remains
    // (125, 120).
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
    // The circle spans x = -30..50, so 30 px of it lie beyond the left edge.
    view->AddCircle(kStep, cv::Point(10, 120), 40, AlgoPosition, 10);
    Train();
    EXPECT_FALSE(engine->findShape[kStep].IsValid());
}

}  // namespace
