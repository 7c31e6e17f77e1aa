/*
 * Checks the scores and difference pictures of SURF on synthetic crops. A model goes through
 * Create, AddTemp and Train before Match is asked for a score, and the tests set a floor for crops
 * of the same content and a ceiling for changed ones. Where noise is added, template and crop get
 * different seeds, so a high score cannot come from identical pixels. Trained and Score wrap these
 * steps for the one size kRoi; tests of other sizes call the model directly.
 */
#include "scenes.h"
#include "visionlib.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

const cv::Size kRoi(140, 110);

// A similarity model of one ROI trained on the given templates.
SURF Trained(const std::vector<cv::Mat>& templates, const cv::Mat& mask = cv::Mat())
{
    SURF model;
    // EXPECT, because ASSERT cannot be used in a function that returns a value; a failed step is
    // reported and the building goes on.
    EXPECT_TRUE(model.Create(kRoi.width, kRoi.height, mask));
    for (const cv::Mat& t : templates)
        EXPECT_TRUE(model.AddTemp(t, 1, 50, 80));
    EXPECT_TRUE(model.Train(0, 0, 0, 0));
    return model;
}

float Score(const SURF& model, const cv::Mat& crop, cv::Mat* difference = nullptr)
{
    // Match gets a zeroed picture of the ROI's size, handed on only when the caller wants the
    // difference.
    cv::Mat out = cv::Mat::zeros(kRoi, CV_8UC1);
    const float score = model.Match(crop, out);
    if (difference)
        *difference = out;
    return score;
}

TEST(Similarity, SamePartScoresHighUnderNoiseLightAndSmallShifts)
{
    const cv::Mat part = Texture(kRoi, 3);
    const SURF model = Trained({WithNoise(part, 2.0, 1)});
    EXPECT_GE(Score(model, WithNoise(part, 2.0, 2)), 90.0f);
    // A 10 % change of light may cost some score, so the floor is 85 here, against 90 for noise or
    // small shifts alone.
    EXPECT_GE(Score(model, WithNoise(WithLighting(part, 1.1, 0.0), 2.0, 3)), 85.0f);
    EXPECT_GE(Score(model, WithNoise(WithLighting(part, 0.9, 0.0), 2.0, 4)), 85.0f);
    EXPECT_GE(Score(model, WithNoise(Shifted(part, 1, -1), 2.0, 5)), 90.0f);
    EXPECT_GE(Score(model, WithNoise(Shifted(part, -2, 2), 2.0, 6)), 90.0f);
}

TEST(Similarity, DifferentContentScoresLow)
{
    const cv::Mat part = Texture(kRoi, 3);
    const SURF model = Trained({WithNoise(part, 2.0, 1)});
    EXPECT_LE(Score(model, WithNoise(Texture(kRoi, 4), 2.0, 2)), 30.0f) << "another part";
    // 150 is also the ground gray of Texture, so this crop is the part's background without its
    // shapes.
    EXPECT_LE(Score(model, WithNoise(Plain(kRoi, 150), 2.0, 3)), 30.0f) << "the part missing";
}

TEST(Similarity, PlainCropsAreJudgedByTheirGray)
{
    // With no structure to compare, only the gray level can tell 180 from 90.
    const SURF model = Trained({WithNoise(Plain(kRoi, 180), 2.0, 1)});
    EXPECT_GE(Score(model, WithNoise(Plain(kRoi, 180), 2.0, 2)), 90.0f);
    EXPECT_LE(Score(model, WithNoise(Plain(kRoi, 90), 2.0, 3)), 20.0f);
    // Something appearing on the plain surface.
    cv::Mat object = Plain(kRoi, 180);
    // The patch and the box must have the same size for the pixels to land in object; they cover
    // 3000 of its 15400 pixels.
    Texture({60, 50}, 9).copyTo(object(cv::Rect(40, 30, 60, 50)));
    EXPECT_LE(Score(model, WithNoise(object, 2.0, 4)), 30.0f);
}

TEST(Similarity, BestTemplateGivesTheScore)
{
    const cv::Mat first = Texture(kRoi, 3);
    const cv::Mat second = Texture(kRoi, 5);
    // Each crop resembles just one template, so both must reach 90 whichever place their template
    // has in the list.
    const SURF model = Trained({WithNoise(first, 2.0, 1), WithNoise(second, 2.0, 2)});
    EXPECT_GE(Score(model, WithNoise(second, 2.0, 3)), 90.0f);
    EXPECT_GE(Score(model, WithNoise(first, 2.0, 4)), 90.0f);
}

// One feature gone from a large ROI (a dark hole filled, less than 2 % of
// its pixels) fails it however much of the rest is unchanged; the same part
// moved by 3 px and lit 15 % darker on one side, 5 % brighter on the other,
// still passes.
TEST(Similarity, OneMissingFeatureFailsALargeRoi)
{
    const cv::Size large(240, 180);
    cv::Mat part = Texture(large, 11);
    cv::circle(part, cv::Point(150, 70), 12, cv::Scalar(20), cv::FILLED, cv::LINE_AA);
    SURF model;
    ASSERT_TRUE(model.Create(large.width, large.height, cv::Mat()));
    ASSERT_TRUE(model.AddTemp(WithNoise(part, 2.0, 1), 1, 50, 80));
    ASSERT_TRUE(model.Train(0, 0, 0, 0));
    cv::Mat out;

    cv::Mat lit;
    // Scaling in float rounds once, at the conversion back, instead of column by column.
    Shifted(part, 3, -2).convertTo(lit, CV_32F);
    // The factor runs from 0.85 in column 0 to about 1.05 in column 239; 0.2 * x is a double, so
    // the division does not truncate.
    for (int x = 0; x < large.width; ++x)
        lit.col(x) *= 0.85 + 0.2 * x / large.width;
    lit.convertTo(lit, CV_8U);
    EXPECT_GE(model.Match(WithNoise(lit, 2.0, 2), out), 85.0f);

    cv::Mat filled = part.clone();
    // Radius 13 also covers the smoothed rim of the radius 12 hole: about 530 of 43200 pixels
    // change. The mean is taken over a box that includes the hole, so the fill is somewhat darker
    // than the surroundings.
    cv::circle(filled, cv::Point(150, 70), 13, cv::mean(part(cv::Rect(130, 50, 40, 40))), cv::FILLED);
    EXPECT_LT(model.Match(WithNoise(filled, 2.0, 3), out), 60.0f);
}

TEST(Similarity, DifferenceShowsAForeignObject)
{
    const cv::Mat part = Texture(kRoi, 3);
    const SURF model = Trained({WithNoise(part, 2.0, 1)});
    cv::Mat difference;
    Score(model, WithNoise(part, 2.0, 2), &difference);
    // Noise alone must not mark a single pixel.
    EXPECT_EQ(cv::countNonZero(difference), 0);
    const cv::Rect spot(60, 50, 10, 10);
    // Texture holds no gray below 80, so a spot of 10 stands out by at least 70 before noise,
    // wherever it lies.
    Score(model, WithNoise(WithSpot(part, spot, 10), 2.0, 3), &difference);
    // More than 50 of the spot's 100 pixels must be marked; marks outside it are not checked.
    EXPECT_GT(cv::countNonZero(difference(spot)), spot.area() / 2);
}

TEST(Similarity, NarrowRoisAreScoredToo)
{
    // A single column, row and pixel leave no neighbours in one or both directions, so the score
    // has to come from the gray, 150 against 40.
    for (const cv::Size size : {cv::Size(1, 20), cv::Size(20, 1), cv::Size(1, 1)}) {
        SURF narrow;
        ASSERT_TRUE(narrow.Create(size.width, size.height, cv::Mat()));
        const cv::Mat flat(size, CV_8UC1, cv::Scalar(150));
        ASSERT_TRUE(narrow.AddTemp(flat, 1, 50, 80));
        ASSERT_TRUE(narrow.Train(0, 0, 0, 0));
        cv::Mat out;
        EXPECT_GE(narrow.Match(flat, out), 90.0f) << size;
        EXPECT_LE(narrow.Match(cv::Mat(size, CV_8UC1, cv::Scalar(40)), out), 20.0f) << size;
    }
}

TEST(Similarity, UnusableInputScoresZero)
{
    SURF untrained;
    cv::Mat out(kRoi, CV_8UC1, cv::Scalar(5));
    EXPECT_EQ(untrained.Match(Texture(kRoi, 3), out), 0.0f);
    // This has to come before the Create calls, while the model has neither a size nor a template.
    EXPECT_FALSE(untrained.Train(0, 0, 0, 0)) << "nothing created";
    EXPECT_FALSE(untrained.Create(-1, 10, cv::Mat()));
    EXPECT_FALSE(untrained.Create(kRoi.width, kRoi.height, cv::Mat(kRoi, CV_8UC3)));

    const SURF model = Trained({Texture(kRoi, 3)});
    // An empty crop, one of the wrong size, and one of the right size with 16-bit pixels.
    for (const cv::Mat& crop : {cv::Mat(), cv::Mat(10, 10, CV_8UC1, cv::Scalar(0)), cv::Mat(kRoi, CV_16UC1)}) {
        // Refilled for each crop, so the zeros found afterwards must come from that call of Match.
        out.setTo(5);
        EXPECT_EQ(model.Match(crop, out), 0.0f);
        EXPECT_EQ(cv::countNonZero(out), 0);
    }
}

}  // namespace
