/*
 * Tests shape search by moving synthetic scenes a known way and checking that the search reports
 * the opposite move. Locate carries most of the work: it trains a FindShape model on a region of
 * the reference, searches a larger part of the frame and shifts the frame back. The tests then
 * compare its offsets and angle with the known motion, or expect no match at all. The last test
 * calls the model directly with input it has to refuse.
 */
#include "imageutils.h"
#include "scenes.h"
#include "visionlib.h"

#include <gtest/gtest.h>

#include <ostream>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

const cv::Size kFrame(320, 240);
const cv::Point kTargetCentre(150, 120);
// The positioning region around the target, as an operator would draw it.
const cv::Rect kRegion(95, 75, 110, 90);

// Positions a frame the way the detection engine does: a model from the
// reference cropped to the region, a search in the region grown by the
// margin, then the frame shifted (and turned) back onto the reference.
struct Located {
    bool found = false;
    int dx = 0;
    int dy = 0;
    double angle = 0.0;
    cv::Mat positioned;
};

Located Locate(const cv::Mat& reference, const cv::Mat& frame, int angleRange, int margin = 40,
               const cv::Mat& mask = cv::Mat(), cv::Rect region = kRegion)
{
    // The centre of the region in frame coordinates, which is also the pivot for turning back. For
    // kRegion it is 95 + 55 = 150 and 75 + 45 = 120, the target's centre.
    const int cx = region.x + region.width / 2;
    const int cy = region.y + region.height / 2;
    FindShape model;
    // EXPECT is used because the ASSERT macros cannot return from a function with a result.
    EXPECT_TRUE(model.CreateShape(reference(region).clone(), 0.0, 0, angleRange, cx, cy, false, 255, mask, 10, 0));
    // Clipped to the frame because taking a crop that reaches outside the image throws. For
    // kRegion and a margin of 40 it is 190 x 170 at (55, 35) and stays whole.
    const cv::Rect search = cv::Rect(region.x - margin, region.y - margin, region.width + 2 * margin,
                                     region.height + 2 * margin) &
                            cv::Rect(cv::Point(0, 0), frame.size());
    Located out;
    int x = 0, y = 0;
    double score = 0.0;
    out.found = model.Find(frame(search).clone(), 0, &x, &y, &score, &out.angle);
    // Allocated but not filled. When nothing is found it is returned like this, so callers check
    // found before they look at the pixels.
    out.positioned = cv::Mat(frame.size(), CV_8UC1);
    if (!out.found)
        return out;
    // Find works in the coordinates of the crop, so the crop's origin is taken off to get the
    // shift that brings the frame back. A target moved 7 right gives x = 48 and dx = 48 - 55 = -7.
    // The clipped origin has to be used here, not the region's corner less the margin.
    out.dx = x - search.x;
    out.dy = y - search.y;
    // An angle range of 0 means the search does not turn the model, so a plain shift is enough.
    if (angleRange > 0)
        TransformImage(frame, out.positioned, out.dx, out.dy, cx, cy, out.angle);
    else
        MoveImage(frame, out.positioned, out.dx, out.dy);
    return out;
}

// For two images of equal size the match result is a single value, 1 for a perfect match. This
// measure ignores overall brightness and contrast, so the dimmed and brightened cases can be held
// to the same limit.
double Correlation(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat r;
    cv::matchTemplate(a, b, r, cv::TM_CCOEFF_NORMED);
    return r.at<float>(0, 0);
}

struct Motion {
    const char* name;
    int angleRange;
    double angle;       // how the frame turned
    cv::Point2f shift;  // and moved
    double gain;
    double offset;
};

// GoogleTest finds this by its name and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const Motion& c, std::ostream* os)
{
    *os << c.name;
}

class FindShapeMotion : public ::testing::TestWithParam<Motion> {};

TEST_P(FindShapeMotion, TargetIsFoundWithinAPixelAndADegreeAndPositionedBack)
{
    const Motion m = GetParam();
    // Reference and frame come from the same clean scene but get different noise seeds, so the
    // noise itself cannot help the match.
    const cv::Mat reference = WithNoise(MouldScene(kFrame, kTargetCentre, true, 1), 3.0, 10);
    // The whole view turns about a point away from the target, so the
    // target both turns and travels.
    cv::Point2f centreSeen;
    const cv::Point2f regionCentre(kRegion.x + kRegion.width / 2, kRegion.y + kRegion.height / 2);
    cv::Mat frame = Moved(MouldScene(kFrame, kTargetCentre, true, 1), m.angle, cv::Point2f(170, 130), m.shift,
                          regionCentre, &centreSeen);
    // Noise is added after the lighting change, so its strength is the same in every case.
    frame = WithNoise(WithLighting(frame, m.gain, m.offset), 3.0, 11);

    const Located got = Locate(reference, frame, m.angleRange);

    ASSERT_TRUE(got.found);
    // The offset is the way back, hence reference minus seen position. In ShiftOnly the centre
    // moves from (150, 120) to (157, 115), so dx should be -7 and dy 5.
    EXPECT_LE(std::fabs(got.dx - (regionCentre.x - centreSeen.x)), 1.0);
    EXPECT_LE(std::fabs(got.dy - (regionCentre.y - centreSeen.y)), 1.0);
    // The reported angle is the turn back as well: a frame turned by 12 degrees should give about
    // -12, which is why the two are added.
    EXPECT_LE(std::fabs(got.angle + m.angle), 1.0);
    // After positioning the region shows the reference again.
    const cv::Rect inner(kRegion.x + 10, kRegion.y + 10, kRegion.width - 20, kRegion.height - 20);
    EXPECT_GT(Correlation(got.positioned(inner), reference(inner)), 0.9);
}

// The case names become part of the test names, so they must be unique and free of spaces. Offsets
// are whole pixels, so the 12.5 of ShiftBelowAPixel can be met by 12 or 13, both within the limit
// of 1.
INSTANTIATE_TEST_SUITE_P(
    Motions, FindShapeMotion,
    ::testing::Values(Motion{"ShiftOnly", 0, 0.0, {7, -5}, 1.0, 0.0},
                      Motion{"ShiftBelowAPixel", 0, 0.0, {-12.5f, 8.25f}, 1.0, 0.0},
                      Motion{"TurnedWithinRange", 30, 12.0, {4, 3}, 1.0, 0.0},
                      Motion{"TurnedBackWithinRange", 30, -25.0, {-6, 9}, 1.0, 0.0},
                      Motion{"DimmerAndLifted", 10, 5.0, {3, -2}, 0.7, 25.0},
                      Motion{"Brighter", 0, 0.0, {-4, 6}, 1.2, -10.0},
                      Motion{"HalfTurnWithFullRange", 180, 150.0, {2, 2}, 1.0, 0.0}),
    [](const ::testing::TestParamInfo<Motion>& info) { return std::string(info.param.name); });

TEST(FindShape, AbsentTargetIsNotFound)
{
    const cv::Mat reference = WithNoise(MouldScene(kFrame, kTargetCentre, true, 1), 3.0, 10);
    const cv::Mat emptyMould = WithNoise(MouldScene(kFrame, kTargetCentre, false, 2), 3.0, 12);
    const cv::Mat noise = WithNoise(Plain(kFrame, 128), 25.0, 13);
    // Covers no turning, a limited range and the full circle; a wider range gives the search more
    // poses in which to mistake noise for the target.
    for (int range : {0, 30, 180}) {
        EXPECT_FALSE(Locate(reference, emptyMould, range).found) << "range " << range;
        EXPECT_FALSE(Locate(reference, noise, range).found) << "range " << range;
    }
}

TEST(FindShape, TargetTurnedBeyondTheRangeIsNotFound)
{
    const cv::Mat reference = WithNoise(MouldScene(kFrame, kTargetCentre, true, 1), 3.0, 10);
    // Turned about the target's own centre without a shift, so the angle alone puts it out of
    // reach of the range of 10.
    const cv::Mat frame = Moved(reference, 70.0, cv::Point2f(kTargetCentre), {0, 0}, {}, nullptr);
    EXPECT_FALSE(Locate(reference, frame, 10).found);
}

// The region holds the target and a strong pattern that moves on its own
// (a slide, say); the mask leaves the pattern out of the model.
TEST(FindShape, MaskKeepsAMovingNeighbourOutOfTheModel)
{
    const cv::Rect region(60, 60, 200, 120);
    const cv::Rect pattern(205, 70, 45, 100);
    // Target and pattern are shifted separately, and their moves in the frame differ clearly.
    // Following the pattern would give (9, 7) instead of the target's (-6, -4).
    auto scene = [&](cv::Point targetShift, cv::Point patternShift) {
        cv::Mat s = MouldScene(kFrame, kTargetCentre + targetShift, true, 1);
        for (int i = 0; i < 6; ++i)
            cv::rectangle(s, pattern.tl() + patternShift + cv::Point(0, 17 * i),
                          pattern.tl() + patternShift + cv::Point(pattern.width, 17 * i + 8), cv::Scalar(250),
                          cv::FILLED);
        return WithNoise(s, 2.0, 20);
    };
    const cv::Mat reference = scene({0, 0}, {0, 0});
    const cv::Mat frame = scene({6, 4}, {-9, -7});
    cv::Mat mask(region.size(), CV_8UC1, cv::Scalar(255));
    // Mask coordinates start at the region's corner, so the cut begins at column 205 - 60 - 5 =
    // 140 and runs to the right edge. The 5 extra columns keep the pattern's left edge out of the
    // model too.
    mask(cv::Rect(pattern.x - region.x - 5, 0, region.width - (pattern.x - region.x - 5), region.height)).setTo(0);

    const Located masked = Locate(reference, frame, 0, 30, mask, region);
    ASSERT_TRUE(masked.found);
    EXPECT_LE(std::abs(masked.dx + 6), 1);
    EXPECT_LE(std::abs(masked.dy + 4), 1);

    const Located unmasked = Locate(reference, frame, 0, 30, cv::Mat(), region);
    // Without the mask two outcomes are acceptable: no match, or a match at the wrong place. It
    // fails only if the target's true offset is found.
    EXPECT_FALSE(unmasked.found && std::abs(unmasked.dx + 6) <= 1 && std::abs(unmasked.dy + 4) <= 1)
        << "without the mask the pattern should outweigh the target";
}

TEST(FindShape, UnusableInputIsNotFound)
{
    FindShape untrained;
    int x = 0, y = 0;
    double score = 0.0, angle = 0.0;
    EXPECT_FALSE(untrained.IsValid());
    EXPECT_FALSE(untrained.Find(Plain(kFrame, 100), 0, &x, &y, &score, &angle));

    FindShape plain;
    // An even gray area has no edges to build a shape from.
    EXPECT_FALSE(plain.CreateShape(Plain({100, 80}, 128), 0.0, 0, 10, 50, 40, false, 255, cv::Mat(), 10, 0));
    EXPECT_FALSE(plain.IsValid());

    FindShape model;
    const cv::Mat reference = MouldScene(kFrame, kTargetCentre, true, 1);
    EXPECT_FALSE(model.CreateShape(cv::Mat(), 0.0, 0, 10, 50, 40, false, 255, cv::Mat(), 10, 0));
    EXPECT_FALSE(model.CreateShape(reference(kRegion).clone(), 0.0, 0, 10, 150, 120, false, 255,
                                   cv::Mat(10, 10, CV_8UC1, cv::Scalar(255)), 10, 0))
        << "a mask of another size";
    // Must succeed, or the refusals below would come from the missing model and not from the
    // images.
    ASSERT_TRUE(model.CreateShape(reference(kRegion).clone(), 0.0, 0, 10, 150, 120, false, 255, cv::Mat(), 10, 0));
    EXPECT_TRUE(model.IsValid());
    // Refused in turn: an empty image, one with no rows, one with three channels and one of a
    // single pixel.
    EXPECT_FALSE(model.Find(cv::Mat(), 0, &x, &y, &score, &angle));
    EXPECT_FALSE(model.Find(cv::Mat(0, 50, CV_8UC1), 0, &x, &y, &score, &angle));
    EXPECT_FALSE(model.Find(cv::Mat(60, 60, CV_8UC3, cv::Scalar::all(90)), 0, &x, &y, &score, &angle));
    EXPECT_FALSE(model.Find(cv::Mat(1, 1, CV_8UC1, cv::Scalar(9)), 0, &x, &y, &score, &angle));

    // A failed rebuild leaves no stale model behind.
    EXPECT_FALSE(model.CreateShape(Plain({100, 80}, 128), 0.0, 0, 10, 50, 40, false, 255, cv::Mat(), 10, 0));
    EXPECT_FALSE(model.IsValid());
}

}  // namespace
