#include "surf.h"

#include "matchsupport.h"

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

using namespace matchsupport;

namespace {

constexpr int kMaxKeypoints = 300;
// The feature score weighs keypoints / (keypoints + kGrayWeight) of the
// score, the gray score the rest: plain content is judged by its gray,
// textured content by its features.
constexpr float kGrayWeight = 8.0f;
// Residual misalignment between crop and template that is made up for.
constexpr double kMaxShift = 4.0;
// Descriptor distances (SIFT descriptors have a length of about 512): up to
// kSameDistance two descriptions show the same thing, from kOtherDistance
// on something else; in between they count in part.
constexpr float kSameDistance = 150.0f;
constexpr float kOtherDistance = 300.0f;
// Gray tolerance of the difference image that shows where a crop differs.
constexpr int kShownTolerance = 25;

cv::Ptr<cv::SIFT> Detector()
{
    return cv::SIFT::create(kMaxKeypoints);
}

// Descriptors of the image at the given keypoints moved by shift, one row
// per keypoint, or an empty matrix when the detector could not describe
// every one of them.
cv::Mat DescribeAt(const cv::Mat& image, const std::vector<cv::KeyPoint>& keypoints, cv::Point2f shift)
{
    if (keypoints.empty())
        return cv::Mat();
    std::vector<cv::KeyPoint> points = keypoints;
    for (cv::KeyPoint& k : points)
        k.pt += shift;
    cv::Mat descriptors;
    Detector()->compute(image, points, descriptors);
    if (int(points.size()) != int(keypoints.size()) || descriptors.rows != int(keypoints.size()))
        return cv::Mat();
    return descriptors;
}

float Agreement(const cv::Mat& a, int rowA, const cv::Mat& b, int rowB)
{
    const float distance = float(cv::norm(a.row(rowA), b.row(rowB), cv::NORM_L2));
    return std::clamp((kOtherDistance - distance) / (kOtherDistance - kSameDistance), 0.0f, 1.0f);
}

// Sum of agreements of descriptors described at the same keypoints; an
// empty "other" side (not describable) agrees nowhere.
float AgreementSum(const cv::Mat& own, const cv::Mat& other, int count)
{
    if (other.empty() || own.rows != count || other.rows != count)
        return 0.0f;
    float sum = 0.0f;
    for (int k = 0; k < count; ++k)
        sum += Agreement(own, k, other, k);
    return sum;
}

// Where the content of the crop lies relative to the template, when both
// show it a few pixels apart; (0, 0) otherwise.
cv::Point2f ResidualShift(const cv::Mat& smoothedTemplate, const cv::Mat& smoothedCrop)
{
    if (smoothedCrop.cols < 8 || smoothedCrop.rows < 8)
        return {};
    cv::Mat a, b, window;
    smoothedTemplate.convertTo(a, CV_32F);
    smoothedCrop.convertTo(b, CV_32F);
    cv::createHanningWindow(window, a.size(), CV_32F);
    double response = 0.0;
    const cv::Point2d shift = cv::phaseCorrelate(a, b, window, &response);
    if (response < 0.1 || std::hypot(shift.x, shift.y) > kMaxShift)
        return {};
    return cv::Point2f(float(shift.x), float(shift.y));
}

}  // namespace

void SURF::Clear()
{
    *this = SURF();
}

bool SURF::Create(int width, int height, const cv::Mat& mask)
{
    Clear();
    created_ = StartModel(width, height, mask, &size_, &counted_);
    return created_;
}

bool SURF::AddTemp(const cv::Mat& image, int /*reserved1*/, int /*reserved2*/, int /*leastScore*/)
{
    if (!created_ || !IsGray8(image) || image.size() != size_)
        return false;
    return Guarded("SURF::AddTemp", [&] {
        Template t;
        t.image = image.clone();
        t.smoothed = Smoothed(image);
        t.median = MedianWithin(t.smoothed, counted_);
        Detector()->detectAndCompute(t.image, counted_, t.keypoints, t.descriptors);
        const cv::Mat tolerance(size_, CV_8UC1, cv::Scalar(kShownTolerance));
        ToleranceBand(t.smoothed, t.smoothed, tolerance, &t.low, &t.high);
        templates_.push_back(std::move(t));
        return true;
    });
}

bool SURF::Train(int, int, int, int)
{
    valid_ = created_ && !templates_.empty();
    return valid_;
}

float SURF::Score(const Template& t, const cv::Mat& crop, const cv::Mat& smoothedCrop,
                  const std::vector<cv::KeyPoint>& cropKeypoints, const cv::Mat& cropDescriptors) const
{
    const cv::Point2f shift = ResidualShift(t.smoothed, smoothedCrop);

    cv::Mat difference;
    cv::absdiff(smoothedCrop, t.smoothed, difference);
    const float grayScore = std::clamp(100.0f - float(cv::mean(difference, counted_)[0]), 0.0f, 100.0f);

    const int templatePoints = int(t.keypoints.size());
    const int cropPoints = int(cropKeypoints.size());
    const int points = templatePoints + cropPoints;
    if (points == 0)
        return grayScore;
    const float agreed =
        AgreementSum(t.descriptors, DescribeAt(crop, t.keypoints, shift), templatePoints) +
        AgreementSum(cropDescriptors, DescribeAt(t.image, cropKeypoints, -shift), cropPoints);
    const float featureScore = 100.0f * agreed / float(points);
    const float featureWeight = float(points) / (float(points) + kGrayWeight);
    return featureWeight * featureScore + (1.0f - featureWeight) * grayScore;
}

float SURF::Match(const cv::Mat& image, cv::Mat& out) const
{
    float best = 0.0f;
    const bool fits = valid_ && IsGray8(image) && image.size() == size_;
    const bool done = fits && Guarded("SURF::Match", [&] {
        std::vector<cv::KeyPoint> cropKeypoints;
        cv::Mat cropDescriptors;
        Detector()->detectAndCompute(image, counted_, cropKeypoints, cropDescriptors);
        const cv::Mat smoothedCrop = Smoothed(image);

        const Template* bestTemplate = &templates_.front();
        best = -1.0f;
        for (const Template& t : templates_) {
            const float score = Score(t, image, smoothedCrop, cropKeypoints, cropDescriptors);
            if (score > best) {
                best = score;
                bestTemplate = &t;
            }
        }
        const cv::Mat matched = BrightnessMatched(smoothedCrop, counted_, bestTemplate->median);
        BandExcess(matched, bestTemplate->low, bestTemplate->high, counted_, out);
        return true;
    });
    if (!done) {
        best = 0.0f;
        Guarded("SURF::Match", [&] {
            ZeroOut(out, size_.area() > 0 ? size_ : image.size());
            return true;
        });
    }
    return best;
}
