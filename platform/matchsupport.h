#pragma once

// Helpers shared by the matchers; not part of their interface.

#include <glog/logging.h>
#include <opencv2/core.hpp>

#include <exception>

namespace matchsupport {

// Runs one matcher operation. OpenCV reports bad input and failed
// allocations by throwing; here that becomes a logged false, so a matcher
// answers "not found" or a zero score instead of ending the program.
template <class Operation>
bool Guarded(const char* what, Operation&& operation)
{
    try {
        return operation();
    } catch (const std::exception& e) {
        LOG(WARNING) << what << " failed: " << e.what();
        return false;
    }
}

bool IsGray8(const cv::Mat& image);

// The pixels that count for a model of the given size: an empty mask means
// all of them; otherwise the mask must be 8-bit single-channel of that size
// and its pixels equal to onValue count. Writes 255/0 into *counted.
bool CountedPixels(const cv::Mat& mask, cv::Size size, int onValue, cv::Mat* counted);

// Starts a model of a width x height crop: its size and counted pixels
// (mask 255 where pixels count). False for a size below 1 or an unfit mask.
bool StartModel(int width, int height, const cv::Mat& mask, cv::Size* size, cv::Mat* counted);

// Median gray of the counted pixels, -1 when none count.
int MedianWithin(const cv::Mat& gray, const cv::Mat& counted);

// Light smoothing applied alike to templates and crops, so that sensor
// noise does not reach the comparison.
cv::Mat Smoothed(const cv::Mat& gray);

// The band a pixel may lie in: the templates' per-pixel minimum and maximum,
// each widened over the 3 x 3 neighbourhood so that a residual shift of one
// pixel stays inside, then by the tolerance.
void ToleranceBand(const cv::Mat& minimum, const cv::Mat& maximum, const cv::Mat& tolerance, cv::Mat* low,
                   cv::Mat* high);

// Scales a smoothed crop onto the templates' brightness: the ratio of the
// median grays, limited to +/-25 % so that a crop darkened or brightened as
// a whole by something in front of the camera still shows as a difference.
cv::Mat BrightnessMatched(const cv::Mat& smoothedCrop, const cv::Mat& counted, int referenceMedian);

// How far each counted pixel lies outside [low, high], 0 inside and for
// pixels that do not count; written into out (made 8-bit of the crop's size
// when it is not).
void BandExcess(const cv::Mat& crop, const cv::Mat& low, const cv::Mat& high, const cv::Mat& counted, cv::Mat& out);

// Makes out an all-zero 8-bit image of the size (keeping its buffer when it
// already has that size and type).
void ZeroOut(cv::Mat& out, cv::Size size);

}  // namespace matchsupport
