#include "graymatch.h"

#include "matchsupport.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

using namespace matchsupport;

void GrayMatch::Clear()
{
    *this = GrayMatch();
}

bool GrayMatch::Create(int width, int height, const cv::Mat& mask, int /*flags*/)
{
    Clear();
    created_ = StartModel(width, height, mask, &size_, &counted_);
    return created_;
}

bool GrayMatch::AddTemp(const cv::Mat& image)
{
    if (!created_ || !IsGray8(image) || image.size() != size_)
        return false;
    return Guarded("GrayMatch::AddTemp", [&] {
        const cv::Mat smoothed = Smoothed(image);
        if (templateCount_ == 0) {
            minimum_ = smoothed.clone();
            maximum_ = smoothed.clone();
            smoothed.convertTo(sum_, CV_32F);
        } else {
            minimum_ = cv::min(minimum_, smoothed);
            maximum_ = cv::max(maximum_, smoothed);
            cv::accumulate(smoothed, sum_);
        }
        ++templateCount_;
        return true;
    });
}

bool GrayMatch::Train(int sensitivity, int amplify, int /*reserved1*/, int /*reserved2*/)
{
    valid_ = false;
    if (templateCount_ == 0)
        return false;
    valid_ = Guarded("GrayMatch::Train", [&] {
        cv::Mat spread = maximum_ - minimum_;
        cv::Mat tolerance;
        spread.convertTo(tolerance, CV_8U, std::clamp(amplify, 0, 4), std::clamp(sensitivity, 0, 255));
        ToleranceBand(minimum_, maximum_, tolerance, &low_, &high_);
        cv::Mat mean;
        sum_.convertTo(mean, CV_8U, 1.0 / templateCount_);
        referenceMedian_ = MedianWithin(mean, counted_);
        return true;
    });
    return valid_;
}

bool GrayMatch::Match(const cv::Mat& image, cv::Mat& out) const
{
    const bool fits = valid_ && IsGray8(image) && image.size() == size_;
    const bool done = fits && Guarded("GrayMatch::Match", [&] {
        const cv::Mat crop = BrightnessMatched(Smoothed(image), counted_, referenceMedian_);
        BandExcess(crop, low_, high_, counted_, out);
        return true;
    });
    if (!done)
        Guarded("GrayMatch::Match", [&] {
            ZeroOut(out, size_.area() > 0 ? size_ : image.size());
            return true;
        });
    return done;
}
