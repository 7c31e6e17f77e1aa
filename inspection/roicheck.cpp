/*
 * Turns a ROI's gray crop into a blob image and measures it. RoiGrayRange picks the limits,
 * GrayRangeDifference thresholds inside the ROI mask, and OpenBlobs removes specks smaller than
 * the kernel from RoiKernelSize. The rectangle OpenBlobs returns must go with its work image into
 * BlobContours, whose contours BlobArea then sums. The functions keep no state between calls; the
 * buffers belong to the caller.
 */
#include "roicheck.h"

#include "detectjob.h"
#include "roistore.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// QRect's right and bottom are inclusive, so the size is taken from width() and height(); right
// minus left would lose a pixel.
cv::Rect FromQRect(const QRect& r)
{
    return cv::Rect(r.left(), r.top(), r.width(), r.height());
}

cv::Mat Ellipse(int k)
{
    return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k));
}

}  // namespace

void GrayRangeMask(const cv::Mat& image, cv::Mat& out, int low, int high)
{
    cv::Mat above;
    cv::Mat notAbove;
    // The lower test is strict and the upper one inclusive: with low 60 and high 120, gray 60
    // gives 0 while 61 and 120 give 255. Equal limits select nothing.
    cv::threshold(image, above, low, 255, cv::THRESH_BINARY);
    cv::threshold(image, notAbove, high, 255, cv::THRESH_BINARY_INV);
    cv::bitwise_and(above, notAbove, out);
}

cv::Rect RoiImageBox(const RoiStore& store, int step, int roi)
{
    switch (store.shapeType[step][roi]) {
    case RoiShapeRect:
        return FromQRect(store.rects[step][roi].imageRect);
    case RoiShapeCircle:
        return FromQRect(store.circles[step][roi].imageRect);
    case RoiShapePolygon:
        return FromQRect(store.polygons[step][roi].imageRect);
    default:
        return cv::Rect();
    }
}

bool RoiGrayRange(int code, int minWH, int sensitivity, int* low, int* high)
{
    switch (code) {
    // Both limits are packed into minWH, in either order: 0x3C78 holds 120 and 60 and gives low
    // 60, high 120.
    case AlgoSpot: {
        const int a = minWH & 0xFF;
        const int b = (minWH >> 8) & 0xFF;
        *low = std::min(a, b);
        *high = std::max(a, b);
        return true;
    }
    case AlgoBlackArea:
        *low = 0;
        *high = sensitivity & 0xFF;
        return true;
    case AlgoWhiteArea:
    case AlgoWhiteCount:
        *low = sensitivity & 0xFF;
        *high = 255;
        return true;
    default:
        return false;
    }
}

bool GrayRangeDifference(int code, int minWH, int sensitivity, int kernel, const cv::Mat& crop,
                         const cv::Mat& effective, cv::Mat& difference)
{
    int low = 0;
    int high = 0;
    if (!RoiGrayRange(code, minWH, sensitivity, &low, &high))
        return false;
    GrayRangeMask(crop, difference, low, high);
    cv::bitwise_and(difference, effective, difference);
    // Closing follows the masking, so gray values outside the effective mask cannot bridge two
    // blobs.
    if (code == AlgoWhiteCount)
        CloseBlobs(difference, kernel);
    return true;
}

int RoiKernelSize(int code, int minWH, const DetectSettings& settings)
{
    int k = 1;
    switch (code) {
    case AlgoDefect:
        k = settings.showAllParams ? minWH : settings.filterSize;
        break;
    // For a spot minWH already carries the gray limits, so the size has to come from the settings.
    case AlgoSpot:
    case AlgoBlackArea:
    case AlgoWhiteArea:
        k = settings.minSpot;
        break;
    case AlgoWhiteCount:
        k = minWH;
        break;
    default:
        break;
    }
    return std::max(1, k);
}

cv::Rect OpenBlobs(const cv::Mat& difference, int k, cv::Mat& work)
{
    // An opening keeps nothing where the difference is 0, and a margin of k
    // zero pixels around what is not lets the part come out as it would in
    // the whole: so only that part is opened.
    const cv::Rect whole(0, 0, difference.cols, difference.rows);
    cv::Rect part = cv::boundingRect(difference);
    // An empty box must not be grown, or it would become a 2k square. A box starting at x 5 with k
    // 8 grows to -3 and is clipped to 0.
    if (!part.empty())
        part = cv::Rect(part.x - k, part.y - k, part.width + 2 * k, part.height + 2 * k) & whole;
    work.create(difference.size(), CV_8UC1);
    // create() keeps a buffer of fitting size and type, so blobs of an earlier call would survive
    // outside the part.
    if (part != whole)
        work.setTo(0);
    if (part.empty())
        return part;
    // A view into work, so the opening's result lands there without a copy.
    cv::Mat opened = work(part);
    cv::morphologyEx(difference(part), opened, cv::MORPH_OPEN, Ellipse(k), cv::Point(-1, -1), 1,
                     cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
    return part;
}

void CloseBlobs(cv::Mat& difference, int k)
{
    cv::morphologyEx(difference, difference, cv::MORPH_CLOSE, Ellipse(k), cv::Point(-1, -1), 1,
                     cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
}

std::vector<std::vector<cv::Point>> BlobContours(const cv::Mat& work, cv::Rect part)
{
    std::vector<std::vector<cv::Point>> contours;
    // The offset moves contours back to image coordinates: (3, 2) in a part at (40, 10) becomes
    // (43, 12).
    if (!part.empty())
        cv::findContours(work(part), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, part.tl());
    return contours;
}

int BlobArea(const std::vector<std::vector<cv::Point>>& contours)
{
    int area = 0;
    // Two contours of 10.5 add up to 20, not 21, because the fraction is dropped each time.
    for (const std::vector<cv::Point>& c : contours)
        area = int(area + cv::contourArea(c));
    return area;
}

bool PasteMask(const cv::Mat& mask, cv::Rect box, cv::Mat& canvas)
{
    // With another type copyTo would allocate a new matrix for the temporary view and leave the
    // canvas unchanged.
    if (mask.size() != box.size() || mask.type() != canvas.type())
        return false;
    const cv::Rect inside = box & cv::Rect(0, 0, canvas.cols, canvas.rows);
    // Subtracting the corner gives mask coordinates: for a box at x -5 the copy starts at mask
    // column 5. Zeros are copied too, so a later mask overwrites an earlier one.
    if (!inside.empty())
        mask(inside - box.tl()).copyTo(canvas(inside));
    return true;
}

bool InsideImage(cv::Rect box, cv::Size image)
{
    return box.x >= 0 && box.y >= 0 && box.width >= 1 && box.height >= 1 && box.x + box.width <= image.width &&
           box.y + box.height <= image.height;
}

int SignedCompensation(int byte)
{
    const int b = byte & 0xFF;
    return b <= 100 ? b : b - 256;
}
