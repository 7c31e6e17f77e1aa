/*
 * Pins down the exact numbers the image helpers must give: the gray lookup table, byte-order
 * conversions, shifting and turning of images, proximity checks and clamping to the display. Every
 * test runs on one fixture that first sets the display size globals, which the clamping test
 * relies on. The movement tests use small images whose pixels are numbered or marked, so that a
 * wrong coordinate shows.
 */
#include "imageutils.h"
#include "qtprinters.h"
#include "visionlib.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

class ImageUtils : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are globals, so they are set afresh before each test; the limits of 1021 and 765
        // in the last test are 3 less than them.
        gShowW = 1024;
        gShowH = 768;
    }
};

TEST_F(ImageUtils, GrayTableHoldsExactFloors)
{
    // Three runs of 256 entries, one per channel: floor(weight x 1024 x level). Index 257 is level
    // 1 of the second channel: 0.587 x 1024 = 601.088, stored as 601.
    struct Entry {
        int index, value;
    } entries[] = {{1, 306},      {257, 601},    {513, 116},    {255, 78074},
                   {511, 153277}, {767, 29767},  {0, 0},        {256, 0},
                   // Exact multiples: 0.299 x 1024 x 125 = 38272.
                   {125, 38272},  {256 + 125, 75136}, {512 + 125, 14592}};
    for (const Entry& e : entries)
        EXPECT_EQ(gaRGB2Gray[e.index], e.value) << "entry " << e.index;
}

TEST_F(ImageUtils, ColourConversionsUseTheirByteOrder)
{
    // Byte 0 weighs 0.299: stored gray limits rely on it.
    const unsigned char pixels[] = {255, 255, 255, 9, 255, 0, 0, 9, 0, 0, 255, 9};
    unsigned char gray[3] = {};
    RGB2Gray(gray, pixels, 3, 1);
    // White shows the loss from the three floors: 78074 + 153277 + 29767 = 261118, and 261118 /
    // 1024 = 254.998, cut to 254. The 9 in each fourth byte must not count.
    EXPECT_EQ(gray[0], 254);
    EXPECT_EQ(gray[1], 76);
    EXPECT_EQ(gray[2], 29);
    RGBA2Gray(gray, pixels, 1, 1);
    EXPECT_EQ(gray[0], 254);

    const unsigned char grays[] = {7, 200};
    unsigned char wide[8];
    // Here the source comes first, unlike the other conversions, which take the destination first.
    Gray2RGB(grays, wide, 2, 1);
    EXPECT_EQ(std::vector<int>(wide, wide + 8), (std::vector<int>{7, 7, 7, 0, 200, 200, 200, 0}));

    const unsigned char rgb24[] = {1, 2, 3, 4, 5, 6};
    RGB2RGBA(wide, rgb24, 2, 1);
    EXPECT_EQ(std::vector<int>(wide, wide + 8), (std::vector<int>{3, 2, 1, 0, 6, 5, 4, 0}));

    const unsigned char colour[] = {255, 255, 0, 1};
    unsigned char hue = 9;
    RGBA2Hue(&hue, colour, 1, 1);
    // 255, 255, 0 is 60 degrees, and 60 x 255 / 360 = 42.5 is cut to 42. With bytes 0 and 2
    // swapped it would be 180 degrees, giving 127.
    EXPECT_EQ(hue, 42);
}

TEST_F(ImageUtils, HueBytesOfTheCircle)
{
    struct Case {
        int a, b, c, hue;
    } cases[] = {{10, 10, 10, 0}, {0, 0, 0, 0},     {255, 0, 0, 0},    {255, 255, 0, 42},
                 {0, 255, 0, 85}, {0, 0, 255, 170}, {255, 0, 1, 254}, {0, 255, 255, 127}};
    for (const Case& c : cases)
        EXPECT_EQ(RGB2HueByte(c.a, c.b, c.c), c.hue) << c.a << " " << c.b << " " << c.c;
}

TEST_F(ImageUtils, ConversionsIgnoreMissingBuffers)
{
    // Each call below has a null buffer or a size that is not positive, so none of them may write.
    unsigned char out[4] = {1, 2, 3, 4};
    RGB2Gray(out, nullptr, 1, 1);
    Gray2RGB(nullptr, out, 1, 1);
    RGBA2Hue(out, out, 0, 5);
    RGB2RGBA(out, out, -1, 1);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ImageUtils, MoveImageShiftsAndFillsWithZero)
{
    cv::Mat source(6, 8, CV_8UC1);
    // Values 1 to 48: no source pixel is 0, so a 0 in the result can only be fill.
    for (int i = 0; i < source.rows * source.cols; ++i)
        source.data[i] = uchar(i + 1);
    cv::Mat moved(source.size(), CV_8UC1, cv::Scalar(99));
    ASSERT_TRUE(MoveImage(source, moved, 5, -3));
    for (int y = 0; y < moved.rows; ++y) {
        for (int x = 0; x < moved.cols; ++x) {
            const int sx = x - 5, sy = y + 3;
            // Two bounds are enough: with a shift of 5 right and 3 up, sx never exceeds 2 and sy
            // is never below 3. Pixel (5, 0) takes source (0, 3).
            const bool inside = sx >= 0 && sy < source.rows;
            EXPECT_EQ(moved.at<uchar>(y, x), inside ? source.at<uchar>(sy, sx) : 0) << x << "," << y;
        }
    }
    // In place, and beyond the frame.
    cv::Mat same = source.clone();
    ASSERT_TRUE(MoveImage(same, same, 1, 0));
    EXPECT_EQ(same.at<uchar>(0, 1), source.at<uchar>(0, 0));
    ASSERT_TRUE(MoveImage(source, moved, 0, 6));
    EXPECT_EQ(cv::countNonZero(moved), 0);
}

TEST_F(ImageUtils, MoveImageRefusesMismatchedImages)
{
    const cv::Mat source(6, 8, CV_8UC1, cv::Scalar(1));
    cv::Mat other(6, 9, CV_8UC1, cv::Scalar(2));
    cv::Mat colour(6, 8, CV_8UC3, cv::Scalar::all(2));
    cv::Mat empty;
    EXPECT_FALSE(MoveImage(source, other, 1, 1));
    EXPECT_FALSE(MoveImage(source, colour, 1, 1));
    EXPECT_FALSE(MoveImage(source, empty, 1, 1));
    EXPECT_EQ(cv::countNonZero(other != 2), 0);
}

TEST_F(ImageUtils, TransformImageShiftsThenTurnsAboutTheCentre)
{
    cv::Mat source = cv::Mat::zeros(60, 80, CV_8UC1);
    source.at<uchar>(30, 50) = 255;  // 10 right of (40, 30)
    cv::Mat out;
    // An empty destination is accepted and filled; an allocated one of another size is refused, as
    // the small image below shows.
    ASSERT_TRUE(TransformImage(source, out, 0, 0, 40, 30, 0.0));
    EXPECT_EQ(cv::countNonZero(out != source), 0);

    // Shifted by (-10, 0) onto the centre, where a turn leaves it.
    ASSERT_TRUE(TransformImage(source, out, -10, 0, 40, 30, 33.0));
    EXPECT_EQ(out.at<uchar>(30, 40), 255);

    // Counter-clockwise on the screen: right of the centre goes up.
    ASSERT_TRUE(TransformImage(source, out, 0, 0, 40, 30, 90.0));
    EXPECT_GT(out.at<uchar>(20, 40), 200);
    EXPECT_EQ(out.at<uchar>(30, 50), 0);

    // The destination is the caller's buffer: written in place, never swapped.
    std::vector<uchar> buffer(80 * 60, 7);
    cv::Mat wrapped(60, 80, CV_8UC1, buffer.data());
    ASSERT_TRUE(TransformImage(source, wrapped, 0, 0, 40, 30, 0.0));
    EXPECT_EQ(wrapped.data, buffer.data());
    EXPECT_EQ(buffer[30 * 80 + 50], 255);
    cv::Mat small(10, 10, CV_8UC1);
    EXPECT_FALSE(TransformImage(source, small, 0, 0, 40, 30, 5.0));
    EXPECT_FALSE(TransformImage(cv::Mat(), out, 0, 0, 0, 0, 5.0));
}

TEST_F(ImageUtils, ProximityTolerancesAreClamped)
{
    EXPECT_TRUE(PointAround({100, 100}, {119, 81}, 20));
    EXPECT_FALSE(PointAround({100, 100}, {120, 100}, 20));
    EXPECT_FALSE(PointAround({100, 100}, {100, 80}, 20));
    EXPECT_TRUE(PointAround({100, 100}, {102, 102}, 1)) << "tolerance 1 acts as 3";
    EXPECT_FALSE(PointAround({100, 100}, {103, 100}, 1));
    EXPECT_FALSE(PointAround({100, 100}, {150, 100}, 500)) << "tolerance 500 acts as 50";
    EXPECT_TRUE(LineAround(10, 12, 0));
    EXPECT_FALSE(LineAround(10, 13, 0));
    // The longer form also needs the third argument between the fourth and fifth, ends included: 9
    // passes, 10 does not.
    EXPECT_TRUE(LineAround(10, 11, 5, 5, 9, 3));
    EXPECT_TRUE(LineAround(10, 11, 9, 5, 9, 3));
    EXPECT_FALSE(LineAround(10, 11, 10, 5, 9, 3));
}

TEST_F(ImageUtils, CoordinatesAreKeptThreePixelsInsideTheDisplay)
{
    struct Case {
        int in;
        bool horizontal;
        int out;
    } cases[] = {{2, true, 3},      {3, true, 3},       {-50, false, 3},   {1021, true, 1021},
                 {1022, true, 1021}, {5000, true, 1021}, {765, false, 765}, {766, false, 765}, {500, false, 500}};
    for (const Case& c : cases)
        EXPECT_EQ(CheckInRange(c.in, c.horizontal), c.out) << c.in << (c.horizontal ? " x" : " y");

    struct RectCase {
        QRect in;
        bool keepSize;
        QRect out;
    } rects[] = {
        {QRect(QPoint(-10, 5), QPoint(40, 60)), true, QRect(QPoint(3, 5), QPoint(53, 60))},
        {QRect(QPoint(40, 60), QPoint(-10, 5)), true, QRect(QPoint(3, 5), QPoint(53, 60))},
        {QRect(QPoint(1000, 700), QPoint(1050, 780)), true, QRect(QPoint(971, 685), QPoint(1021, 765))},
        {QRect(QPoint(-10, 5), QPoint(1040, 900)), false, QRect(QPoint(3, 5), QPoint(1021, 765))},
        {QRect(QPoint(200, 300), QPoint(100, 100)), false, QRect(QPoint(100, 100), QPoint(200, 300))},
    };
    for (RectCase& c : rects) {
        QRect r = c.in;
        // With keepSize the rectangle slides: a right edge of 1050 moves back 29 to 1021, taking
        // the left edge from 1000 to 971. Without it the edges are clipped. Swapped corners are
        // put in order in both cases.
        CheckInRange(r, c.keepSize);
        EXPECT_EQ(r, c.out);
    }
}

}  // namespace
