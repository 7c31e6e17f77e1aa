#include "scenes.h"
#include "visionlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include <opencv2/imgproc.hpp>

namespace {

const cv::Size kRoi(120, 90);
const cv::Rect kSpot(50, 40, 7, 7);

// A defect model trained on three shots of one textured part.
class GrayMatchTest : public ::testing::Test {
protected:
    // The shots differ in noise alone, with seeds 100 to 102. The tests that call this use seeds
    // from 200 on, so the noise they check was not trained.
    void Train(const cv::Mat& mask = cv::Mat(), int sensitivity = 25, int amplify = 0)
    {
        ASSERT_TRUE(match.Create(kRoi.width, kRoi.height, mask, 0));
        for (unsigned shot = 0; shot < 3; ++shot)
            ASSERT_TRUE(match.AddTemp(WithNoise(part, 2.0, 100 + shot)));
        ASSERT_TRUE(match.Train(sensitivity, amplify, 100, 150));
    }
    cv::Mat Difference(const cv::Mat& crop)
    {
        // Match gets an image already of the ROI's size, zeroed so that a pixel left untouched
        // reads as no difference.
        cv::Mat out = cv::Mat::zeros(kRoi, CV_8UC1);
        EXPECT_TRUE(match.Match(crop, out));
        return out;
    }

    cv::Mat part = Texture(kRoi, 7);
    GrayMatch match;
};

struct Shot {
    const char* name;
    double gain;
    int dx, dy;
};

void PrintTo(const Shot& c, std::ostream* os)
{
    *os << c.name;
}

// Adds the parameter to the existing fixture, so these cases share its part and Train helper.
class GrayMatchAllowed : public GrayMatchTest, public ::testing::WithParamInterface<Shot> {};

// Even at a tight tolerance (12 gray levels, less than a tenth of the part's
// brightness) drift, noise and a pixel of shift are allowed; a shift of a
// few pixels along one axis alone is made up for as well as one along both.
TEST_P(GrayMatchAllowed, GivesNoDifference)
{
    Train(cv::Mat(), 12);
    const Shot s = GetParam();
    // Shift and lighting are applied first and the noise last, so a darker shot carries as much
    // noise as a brighter one.
    const cv::Mat crop = WithNoise(WithLighting(Shifted(part, s.dx, s.dy), s.gain, 0.0), 2.0, 200);
    EXPECT_EQ(cv::countNonZero(Difference(crop)), 0);
}

INSTANTIATE_TEST_SUITE_P(NoiseLightAndShift, GrayMatchAllowed,
                         ::testing::Values(Shot{"NewNoise", 1.0, 0, 0}, Shot{"TenPercentBrighter", 1.1, 0, 0},
                                           Shot{"TenPercentDarker", 0.9, 0, 0}, Shot{"OnePixelRight", 1.0, 1, 0},
                                           Shot{"OnePixelUp", 1.0, 0, -1},
                                           Shot{"DarkerAndShifted", 0.9, -1, 1},
                                           Shot{"ThreePixelsRight", 1.0, 3, 0}, Shot{"ThreePixelsDown", 1.0, 0, 3}),
                         [](const ::testing::TestParamInfo<Shot>& info) { return std::string(info.param.name); });

TEST_F(GrayMatchTest, SmallForeignObjectShowsWhereItLies)
{
    Train();
    // One spot darker and one brighter than the part, so both ends of the allowed band are tested.
    for (int gray : {20, 255}) {
        const cv::Mat difference = Difference(WithNoise(WithSpot(part, kSpot, gray), 2.0, 201));
        // The spot has 7 x 7 = 49 pixels, so at least 25 of them must be marked.
        EXPECT_GT(cv::countNonZero(difference(kSpot)), kSpot.area() / 2) << "gray " << gray;
        cv::Mat away = difference.clone();
        // Clears the spot and 3 pixels around it, a 13 x 13 square, where some spreading is
        // accepted. Anything left would be a false alarm elsewhere.
        away(cv::Rect(kSpot.x - 3, kSpot.y - 3, kSpot.width + 6, kSpot.height + 6)).setTo(0);
        EXPECT_EQ(cv::countNonZero(away), 0) << "gray " << gray;
    }
}

TEST_F(GrayMatchTest, ObjectOutsideTheMaskIsNotReported)
{
    cv::Mat mask(kRoi, CV_8UC1, cv::Scalar(255));
    // The excluded square leaves at least 10 pixels on each side of the spot, so its edges lie
    // outside the checked area too.
    mask(cv::Rect(40, 30, 30, 30)).setTo(0);
    Train(mask);
    EXPECT_EQ(cv::countNonZero(Difference(WithNoise(WithSpot(part, kSpot, 20), 2.0, 202))), 0);
}

TEST_F(GrayMatchTest, EveryTemplateWidensWhatIsAllowed)
{
    const cv::Mat withMark = WithSpot(part, kSpot, 30);
    ASSERT_TRUE(match.Create(kRoi.width, kRoi.height, cv::Mat(), 0));
    ASSERT_TRUE(match.AddTemp(WithNoise(part, 2.0, 1)));
    ASSERT_TRUE(match.Train(25, 0, 100, 150));
    // Shows that the mark is reported while just the clean part is known; otherwise the zero
    // counts below would prove nothing.
    EXPECT_GT(cv::countNonZero(Difference(WithNoise(withMark, 2.0, 3))), 0);

    // Create starts a new model on the same object, this time from both appearances.
    ASSERT_TRUE(match.Create(kRoi.width, kRoi.height, cv::Mat(), 0));
    ASSERT_TRUE(match.AddTemp(WithNoise(part, 2.0, 1)));
    ASSERT_TRUE(match.AddTemp(WithNoise(withMark, 2.0, 2)));
    ASSERT_TRUE(match.Train(25, 0, 100, 150));
    EXPECT_EQ(cv::countNonZero(Difference(WithNoise(withMark, 2.0, 3))), 0);
    EXPECT_EQ(cv::countNonZero(Difference(WithNoise(part, 2.0, 4))), 0);
}

TEST_F(GrayMatchTest, SensitivityAndAmplifySetTheTolerance)
{
    // Free of noise and texture, so the gray steps below are exact.
    const cv::Mat flat = Plain(kRoi, 120);
    auto lifted = [&](int by) { return WithSpot(flat, kSpot, 120 + by); };
    struct Case {
        int sensitivity, amplify, lift;
        bool secondTemplate;  // showing 10 more there
        bool reported;
    } cases[] = {
        {25, 0, 20, false, false},
        {10, 0, 20, false, true},
        // The templates' own spread of 10, times amplify 4, widens the band by 40.
        {25, 0, 50, true, true},
        {25, 4, 50, true, false},
    };
    // A lift of 20 is within a sensitivity of 25 but beyond 10. With the second template the spot
    // may be 120 or 130, and a lift of 50 makes it 170, which is 40 above the brighter one: too
    // much for 25, but inside 25 + 40 = 65 once amplify is 4.
    for (const Case& c : cases) {
        ASSERT_TRUE(match.Create(kRoi.width, kRoi.height, cv::Mat(), 0));
        ASSERT_TRUE(match.AddTemp(flat));
        if (c.secondTemplate) {
            ASSERT_TRUE(match.AddTemp(lifted(10)));
        }
        ASSERT_TRUE(match.Train(c.sensitivity, c.amplify, 100, 150));
        EXPECT_EQ(cv::countNonZero(Difference(lifted(c.lift))) > 0, c.reported)
            << "sensitivity " << c.sensitivity << " amplify " << c.amplify << " lift " << c.lift;
    }
}

TEST_F(GrayMatchTest, DarkeningOfTheWholeRoiIsStillADifference)
{
    Train();
    // Something dark in front of the whole ROI is not a lighting drift.
    EXPECT_GT(cv::countNonZero(Difference(WithLighting(part, 0.5, 0.0))), kRoi.area() / 2);
}

// Fine stripes ten pixels apart mislead the quarter-resolution guess of the
// shift (a period of two and a half pixels there): the shift found first is
// wrong and most of the ROI comes out as a difference. The second look over
// every shift at half resolution finds the right one.
TEST_F(GrayMatchTest, AShiftSearchMisledByFineStripesMakesNoWholeRoiDifference)
{
    const cv::Size roi(160, 120);
    cv::Mat stripes(roi, CV_8UC1);
    for (int y = 0; y < roi.height; ++y)
        for (int x = 0; x < roi.width; ++x)
            stripes.at<uchar>(y, x) = cv::saturate_cast<uchar>(120 + 60 * std::sin(2 * CV_PI * x / 10));
    GrayMatch model;
    ASSERT_TRUE(model.Create(roi.width, roi.height, cv::Mat(), 0));
    for (unsigned t = 0; t < 3; ++t)
        ASSERT_TRUE(model.AddTemp(WithNoise(stripes, 2.0, 500 + t)));
    ASSERT_TRUE(model.Train(25, 0, 100, 150));
    for (const int dx : {-2, 2}) {
        const cv::Mat moved = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, 0);
        cv::Mat frame;
        cv::warpAffine(stripes, frame, moved, roi, cv::INTER_LINEAR, cv::BORDER_REFLECT);
        cv::Mat out = cv::Mat::zeros(roi, CV_8UC1);
        ASSERT_TRUE(model.Match(frame, out));
        EXPECT_EQ(cv::countNonZero(out), 0) << "shifted by " << dx;
    }
}

// ROIs too narrow for the half-resolution steps (alignment, lighting) are
// still compared pixel by pixel.
TEST_F(GrayMatchTest, NarrowRoisAreCheckedToo)
{
    for (const cv::Size size : {cv::Size(1, 20), cv::Size(20, 1), cv::Size(1, 1)}) {
        GrayMatch narrow;
        ASSERT_TRUE(narrow.Create(size.width, size.height, cv::Mat(), 0));
        const cv::Mat flat(size, CV_8UC1, cv::Scalar(100));
        ASSERT_TRUE(narrow.AddTemp(flat));
        ASSERT_TRUE(narrow.Train(25, 0, 100, 150));
        cv::Mat out = cv::Mat::zeros(size, CV_8UC1);
        ASSERT_TRUE(narrow.Match(flat, out));
        EXPECT_EQ(cv::countNonZero(out), 0) << size;
        cv::Mat spot = flat.clone();
        // 120 above the template, far over the tolerance of 25. In the 1 x 1 case this pixel is
        // the whole ROI, so it must not be taken for a change of lighting.
        spot.at<uchar>(0, 0) = 220;
        ASSERT_TRUE(narrow.Match(spot, out));
        EXPECT_GT(out.at<uchar>(0, 0), 0) << size;
    }
}

TEST_F(GrayMatchTest, UnusableInputGivesNoDifferenceAndNoModel)
{
    // Filled with 7 so that the zero count shows that Match clears the output even when it fails;
    // a caller then sees no old differences.
    cv::Mat out(kRoi, CV_8UC1, cv::Scalar(7));
    EXPECT_FALSE(match.Match(part, out)) << "untrained";
    EXPECT_EQ(cv::countNonZero(out), 0);

    EXPECT_FALSE(match.Create(0, 10, cv::Mat(), 0));
    EXPECT_FALSE(match.Create(kRoi.width, kRoi.height, cv::Mat(5, 5, CV_8UC1), 0));
    ASSERT_TRUE(match.Create(kRoi.width, kRoi.height, cv::Mat(), 0));
    // A template of the wrong size is refused and does not count, so Train still finds none.
    EXPECT_FALSE(match.AddTemp(cv::Mat(10, 10, CV_8UC1)));
    EXPECT_FALSE(match.Train(25, 0, 100, 150)) << "no template";
    EXPECT_FALSE(match.IsValid());

    // With a valid model the failures below are due to the crops: empty, one column too wide, and
    // three channels.
    Train();
    for (const cv::Mat& crop : {cv::Mat(), cv::Mat(kRoi.height, kRoi.width + 1, CV_8UC1, cv::Scalar(0)),
                                cv::Mat(kRoi, CV_8UC3, cv::Scalar::all(0))}) {
        out.setTo(7);
        EXPECT_FALSE(match.Match(crop, out));
        EXPECT_EQ(cv::countNonZero(out), 0);
    }
}

// A plate the templates show with fine noise, and what a frame may add to it:
// a soft reflection (a smooth bump of light the templates never showed), a
// thin faint sheet, a sharp-edged patch as bright as the bump.
struct LightCase {
    const char* name;
    float bump;  // gray levels at its peak
    bool sheetOnBump, sharpPatch;
    bool reported;
};

void PrintTo(const LightCase& c, std::ostream* os)
{
    *os << c.name;
}

class GrayMatchLight : public ::testing::TestWithParam<LightCase> {};

// A smooth bump without edges is lighting; a sheet on it, or a patch of the
// same brightness with edges, is an object.
TEST_P(GrayMatchLight, ASoftBumpIsLightingAndEdgesAreAnObject)
{
    const cv::Size roi(320, 240);
    const cv::Point2f centre(150, 120);
    const cv::Mat plate = Plain(roi, 110);
    GrayMatch model;
    ASSERT_TRUE(model.Create(roi.width, roi.height, cv::Mat(), 0));
    for (unsigned t = 0; t < 5; ++t)
        ASSERT_TRUE(model.AddTemp(WithNoise(plate, 1.5, 300 + t)));
    ASSERT_TRUE(model.Train(25, 0, 100, 150));

    const LightCase& c = GetParam();
    cv::Mat frame;
    plate.convertTo(frame, CV_32F);
    if (c.bump > 0) {
        for (int y = 0; y < roi.height; ++y)
            for (int x = 0; x < roi.width; ++x)
                frame.at<float>(y, x) +=
                    c.bump * std::exp(-((x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y)) / 800.0f);
    }
    const cv::Rect sheet(int(centre.x) - 40, int(centre.y) - 2, 80, 4);
    if (c.sheetOnBump)
        frame(sheet) += 32.0;
    if (c.sharpPatch)
        cv::circle(frame, cv::Point(centre), 14, cv::Scalar(110 + 40), cv::FILLED);
    cv::Mat crop;
    frame.convertTo(crop, CV_8U);
    cv::Mat out = cv::Mat::zeros(roi, CV_8UC1);
    ASSERT_TRUE(model.Match(WithNoise(crop, 1.5, 399), out));
    if (!c.reported) {
        EXPECT_EQ(cv::countNonZero(out), 0);
        return;
    }
    const cv::Rect object = c.sheetOnBump ? sheet : cv::Rect(int(centre.x) - 14, int(centre.y) - 14, 29, 29);
    EXPECT_GT(cv::countNonZero(out(object)), object.area() / 2);
}

INSTANTIATE_TEST_SUITE_P(Reflections, GrayMatchLight,
                         ::testing::Values(LightCase{"SoftReflection", 40, false, false, false},
                                           LightCase{"FaintSheetOnAReflection", 30, true, false, true},
                                           LightCase{"SharpPatchAsBrightAsTheReflection", 0, false, true, true}),
                         [](const ::testing::TestParamInfo<LightCase>& info) { return std::string(info.param.name); });

}  // namespace
