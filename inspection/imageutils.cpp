/*
 * Converts frames between gray, hue and colour layouts, shifts and turns 8-bit images, and tests
 * or limits coordinates of the shown picture. The pixel conversions share one loop that does
 * nothing without both buffers and a positive size; the caller must supply buffers large enough
 * for the layout. Turning an image pads it, shifts it with the plain move and then rotates it, so
 * both movements fill uncovered pixels with 0. The image functions return false for unsuitable
 * images, and the caller then has to provide the result itself.
 */
#include "imageutils.h"

#include "visionlib.h"

#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// The weights as thousandths in integers: every entry is the exact floor,
// with no floating-point rounding to reason about at the exact multiples
// (0.299 x 1024 x 125 = 38272).
constexpr std::array<int, 768> MakeGrayTable()
{
    // The weights add up to 1000, so a gray value cannot overflow a byte. Because each entry is
    // rounded down, white gives 78074 + 153277 + 29767 = 261118, and dividing by 1024 yields 254.
    constexpr int weightsPerMille[3] = {299, 587, 114};
    std::array<int, 768> table{};
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v)
            table[k * 256 + v] = weightsPerMille[k] * 1024 * v / 1000;
    return table;
}

// Runs convert(i) for every pixel index of a width x height frame, when both
// buffers exist and the size is at least one pixel.
template <class Convert>
void EachPixel(const void* in, const void* out, int width, int height, Convert convert)
{
    if (!in || !out || width < 1 || height < 1)
        return;
    // Widened before multiplying, so that a large frame does not overflow int.
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i)
        convert(i);
}

int ClampTolerance(int tolerance)
{
    // A tolerance of 0 acts as 3 and one of 100 as 50. Callers compare with less-than, so the
    // smallest tolerance accepts differences up to 2.
    return std::clamp(tolerance, 3, 50);
}

bool IsGray8(const cv::Mat& m)
{
    return !m.empty() && m.type() == CV_8UC1 && m.dims == 2;
}

}  // namespace

const std::array<int, 768> gaRGB2Gray = MakeGrayTable();

void RGB2Gray(unsigned char* gray, const unsigned char* rgb32, int width, int height)
{
    EachPixel(rgb32, gray, width, height, [&](size_t i) {
        const unsigned char* p = rgb32 + 4 * i;
        // Bytes 0, 1 and 2 each look up their own 256-entry section of the table; byte 3 is
        // ignored.
        gray[i] = (unsigned char)((gaRGB2Gray[p[0]] + gaRGB2Gray[256 + p[1]] + gaRGB2Gray[512 + p[2]]) / 1024);
    });
}

void RGBA2Gray(unsigned char* gray, const unsigned char* rgb32, int width, int height)
{
    RGB2Gray(gray, rgb32, width, height);
}

void Gray2RGB(const unsigned char* gray, unsigned char* rgb32, int width, int height)
{
    EachPixel(gray, rgb32, width, height, [&](size_t i) {
        unsigned char* p = rgb32 + 4 * i;
        p[0] = p[1] = p[2] = gray[i];
        p[3] = 0;
    });
}

void Gray2RGBA(const unsigned char* gray, unsigned char* rgb32, int width, int height)
{
    Gray2RGB(gray, rgb32, width, height);
}

unsigned char RGB2HueByte(unsigned char a, unsigned char b, unsigned char c)
{
    const int max = std::max({a, b, c});
    const int min = std::min({a, b, c});
    // Pixels without colour get 0, the same byte as a pure first channel. The test also keeps the
    // division by d below from dividing by zero.
    if (max == 0 || max == min)
        return 0;
    const float d = float(max - min);
    float h;
    if (a == max)
        h = float(b - c) / d + (b < c ? 6.0f : 0.0f);
    else if (b == max)
        h = float(c - a) / d + 2.0f;
    else
        h = float(a - b) / d + 4.0f;
    // h lies from 0 to just under 6, and 42.5 stretches that over a byte: (0, 255, 0) has h = 2
    // and gives 85, while (255, 0, 1) has h of about 5.996 and gives 254.
    return (unsigned char)(int)(h * 42.5f);
}

void RGBA2Hue(unsigned char* hue, const unsigned char* rgb32, int width, int height)
{
    EachPixel(rgb32, hue, width, height, [&](size_t i) {
        const unsigned char* p = rgb32 + 4 * i;
        hue[i] = RGB2HueByte(p[0], p[1], p[2]);
    });
}

void RGB2RGBA(unsigned char* rgb32, const unsigned char* rgb24, int width, int height)
{
    EachPixel(rgb24, rgb32, width, height, [&](size_t i) {
        const unsigned char* in = rgb24 + 3 * i;
        unsigned char* out = rgb32 + 4 * i;
        // Swaps the first and third channel. The input is read as tightly packed, 3 bytes per
        // pixel without row padding.
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 0;
    });
}

bool MoveImage(const cv::Mat& source, cv::Mat& destination, int dx, int dy)
{
    if (!IsGray8(source) || !IsGray8(destination) || source.size() != destination.size()) {
        LOG(WARNING) << "MoveImage: source and destination must be 8-bit images of one size";
        return false;
    }
    // A destination over the source's own pixels would read shifted values.
    const cv::Mat from = source.data == destination.data ? source.clone() : source;
    // Clears the strip that the shifted image will not cover.
    destination.setTo(0);
    const int width = from.cols - std::abs(dx);
    const int height = from.rows - std::abs(dy);
    // A shift by the full width or height or more leaves nothing to copy; the black image still
    // counts as success.
    if (width <= 0 || height <= 0)
        return true;
    // With 100 columns and dx = 5, columns 0..94 go to 5..99; with dx = -5, columns 5..99 go to
    // 0..94.
    const cv::Rect read(std::max(0, -dx), std::max(0, -dy), width, height);
    const cv::Rect write(std::max(0, dx), std::max(0, dy), width, height);
    from(read).copyTo(destination(write));
    return true;
}

bool TransformImage(const cv::Mat& source, cv::Mat& destination, int dx, int dy, int cx, int cy, double angle)
{
    if (!IsGray8(source) || (!destination.empty() && (!IsGray8(destination) || destination.size() != source.size()))) {
        LOG(WARNING) << "TransformImage: needs an 8-bit source and a destination of its size";
        return false;
    }
    const int rows = source.rows;
    const int cols = source.cols;
    // The border keeps pixels that leave the frame in the shift, so that the turn can bring them
    // back. A 640 x 480 image gives side 904, left 132 and top 212.
    const int side = int(std::max(rows, cols) * 1.414);
    const int left = std::max(0, (side - cols) / 2);
    const int top = std::max(0, (side - rows) / 2);
    cv::Mat padded;
    cv::copyMakeBorder(source, padded, top, top, left, left, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat shifted(padded.size(), CV_8UC1);
    // The shift comes first, so that the turn is about (cx, cy) in the already shifted image.
    // Reversing the two would move the target elsewhere.
    MoveImage(padded, shifted, dx, dy);
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(float(left + cx), float(top + cy)), angle, 1.0);
    cv::Mat rotated;
    cv::warpAffine(shifted, rotated, turn, padded.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    if (destination.empty())
        destination.create(source.size(), CV_8UC1);
    // Cuts the border off again. The destination already has the right size and type, so copyTo
    // writes into its existing pixels, which may be a view's frame buffer.
    rotated(cv::Rect(left, top, cols, rows)).copyTo(destination);
    return true;
}

bool PointAround(const QPoint& a, const QPoint& b, int tolerance)
{
    const int t = ClampTolerance(tolerance);
    // Each axis is tested on its own, so the accepted area is a square, not a circle.
    return std::abs(a.x() - b.x()) < t && std::abs(a.y() - b.y()) < t;
}

bool LineAround(int a, int b, int tolerance)
{
    return std::abs(a - b) < ClampTolerance(tolerance);
}

bool LineAround(int a, int b, int c, int lower, int upper, int tolerance)
{
    // The tolerance applies only between a and b; c must lie within lower..upper, ends included.
    return LineAround(a, b, tolerance) && lower <= c && c <= upper;
}

int CheckInRange(int coordinate, bool horizontal)
{
    const int size = horizontal ? gShowW : gShowH;
    // Keeps the result within 3..size - 3. For a size of 640, 2 becomes 3, 637 stays and 638
    // becomes 637.
    if (coordinate <= 2)
        return 3;
    if (coordinate >= size - 2)
        return size - 3;
    return coordinate;
}

void CheckInRange(QRect& rect, bool keepSize)
{
    // A plain swap of corners: QRect::normalized would also move them by one.
    int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    rect.setCoords(x1, y1, x2, y2);
    if (!keepSize) {
        // Each edge is limited separately, so a rectangle that reaches over the border shrinks.
        rect.setCoords(CheckInRange(rect.left(), true), CheckInRange(rect.top(), false),
                       CheckInRange(rect.right(), true), CheckInRange(rect.bottom(), false));
        return;
    }
    // Here the rectangle is moved instead, keeping its size. The right and bottom tests run last,
    // so they decide the position of a rectangle too large for the picture.
    if (rect.left() <= 2)
        rect.moveLeft(3);
    if (rect.top() <= 2)
        rect.moveTop(3);
    if (rect.right() >= gShowW - 2)
        rect.moveRight(gShowW - 3);
    if (rect.bottom() >= gShowH - 2)
        rect.moveBottom(gShowH - 3);
}
