#include "matchsupport.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace matchsupport {

bool IsGray8(const cv::Mat& image)
{
    return !image.empty() && image.type() == CV_8UC1 && image.dims == 2;
}

bool CountedPixels(const cv::Mat& mask, cv::Size size, int onValue, cv::Mat* counted)
{
    if (size.width < 1 || size.height < 1)
        return false;
    if (mask.empty()) {
        *counted = cv::Mat(size, CV_8UC1, cv::Scalar(255));
        return true;
    }
    if (!IsGray8(mask) || mask.size() != size)
        return false;
    cv::compare(mask, cv::Scalar(onValue), *counted, cv::CMP_EQ);
    return true;
}

bool StartModel(int width, int height, const cv::Mat& mask, cv::Size* size, cv::Mat* counted)
{
    return Guarded("matcher Create", [&] {
        if (!CountedPixels(mask, cv::Size(width, height), 255, counted))
            return false;
        *size = cv::Size(width, height);
        return true;
    });
}

int MedianWithin(const cv::Mat& gray, const cv::Mat& counted)
{
    int histogram[256] = {};
    int total = 0;
    for (int y = 0; y < gray.rows; ++y) {
        const uchar* g = gray.ptr<uchar>(y);
        const uchar* m = counted.ptr<uchar>(y);
        for (int x = 0; x < gray.cols; ++x) {
            if (m[x]) {
                ++histogram[g[x]];
                ++total;
            }
        }
    }
    if (total == 0)
        return -1;
    int seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += histogram[v];
        if (2 * seen >= total)
            return v;
    }
    return 255;
}

cv::Mat Smoothed(const cv::Mat& gray)
{
    cv::Mat out;
    cv::GaussianBlur(gray, out, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
    return out;
}

void ToleranceBand(const cv::Mat& minimum, const cv::Mat& maximum, const cv::Mat& tolerance, cv::Mat* low,
                   cv::Mat* high)
{
    const cv::Mat neighbourhood = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat widenedLow;
    cv::Mat widenedHigh;
    cv::erode(minimum, widenedLow, neighbourhood, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::dilate(maximum, widenedHigh, neighbourhood, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::subtract(widenedLow, tolerance, *low);   // saturates at 0
    cv::add(widenedHigh, tolerance, *high);      // saturates at 255
}

cv::Mat BrightnessMatched(const cv::Mat& smoothedCrop, const cv::Mat& counted, int referenceMedian)
{
    const int median = MedianWithin(smoothedCrop, counted);
    double gain = 1.0;
    if (median > 0 && referenceMedian > 0)
        gain = std::clamp(double(referenceMedian) / median, 0.8, 1.25);
    cv::Mat out;
    smoothedCrop.convertTo(out, CV_8U, gain);
    return out;
}

void BandExcess(const cv::Mat& crop, const cv::Mat& low, const cv::Mat& high, const cv::Mat& counted, cv::Mat& out)
{
    cv::Mat below;
    cv::Mat above;
    cv::subtract(low, crop, below);   // > 0 only where the crop is darker than allowed
    cv::subtract(crop, high, above);  // > 0 only where it is brighter
    cv::Mat excess = cv::max(below, above);
    excess.setTo(0, counted == 0);
    excess.copyTo(out);
}

void ZeroOut(cv::Mat& out, cv::Size size)
{
    if (out.size() == size && out.type() == CV_8UC1)
        out.setTo(0);
    else
        out = cv::Mat::zeros(size, CV_8UC1);
}

}  // namespace matchsupport
