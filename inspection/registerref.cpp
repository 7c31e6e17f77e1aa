#include "registerref.h"

#include <glog/logging.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <set>
#include <utility>

namespace {

constexpr double kFeatureArea = 500000.0;
// Rows of the current frame's descriptors compared with the reference's at
// a time: bounds the distance block however many keypoints a frame has.
constexpr int kDistanceRows = 256;

bool IsGray8(const cv::Mat& m)
{
    return m.type() == CV_8UC1;
}

// The nearest two of one descriptor's candidates: their squared distances
// and the index of the nearest.
struct Nearest {
    float d0 = std::numeric_limits<float>::max();
    float d1 = std::numeric_limits<float>::max();
    int i0 = -1;

    void Offer(float d, int i)
    {
        if (d < d0) {
            d1 = d0;
            d0 = d;
            i0 = i;
        } else if (d < d1) {
            d1 = d;
        }
    }
    // Takes in the neighbours found among later candidates.
    void Merge(const Nearest& later)
    {
        Offer(later.d0, later.i0);
        d1 = std::min(d1, later.d1);
    }
    // The ratio test on Euclidean distances: best below (1 - confidence)
    // times the second best.
    bool Distinct(float confidence) const { return i0 >= 0 && d1 < std::numeric_limits<float>::max() &&
                                                   std::sqrt(d0) < (1.0f - confidence) * std::sqrt(d1); }
};

// Best-of-two-nearest matching in both directions, as the stitching
// matcher does it, but on exact neighbours: every distance is computed, in
// blocks, once for both directions. The approximate search trees the
// stitching matcher builds per call cost more than that on a frame's
// thousands of keypoints, and draw on a random generator, so that a frame
// would not always align the same.
class NearestPairMatcher : public cv::detail::FeaturesMatcher {
public:
    explicit NearestPairMatcher(float confidence) : confidence_(confidence) {}

protected:
    void match(const cv::detail::ImageFeatures& features1, const cv::detail::ImageFeatures& features2,
               cv::detail::MatchesInfo& info) override
    {
        info.matches.clear();
        cv::Mat a;
        cv::Mat b;
        features1.descriptors.getMat(cv::ACCESS_READ).convertTo(a, CV_32F);
        features2.descriptors.getMat(cv::ACCESS_READ).convertTo(b, CV_32F);
        if (a.rows < 2 || b.rows < 2 || a.cols != b.cols)
            return;

        // Blocks of rows run in parallel; each keeps its own nearest rows
        // for every reference descriptor, merged in block order afterwards so
        // that the outcome does not depend on the threads.
        const int blocks = (a.rows + kDistanceRows - 1) / kDistanceRows;
        std::vector<Nearest> forward(size_t(a.rows));
        std::vector<std::vector<Nearest>> partial(size_t(blocks), std::vector<Nearest>(size_t(b.rows)));
        cv::parallel_for_(cv::Range(0, blocks), [&](const cv::Range& range) {
            cv::Mat distances;
            for (int k = range.start; k < range.end; ++k) {
                const int first = k * kDistanceRows;
                const int last = std::min(first + kDistanceRows, a.rows);
                cv::batchDistance(a.rowRange(first, last), b, distances, CV_32F, cv::noArray(), cv::NORM_L2SQR);
                std::vector<Nearest>& backward = partial[size_t(k)];
                for (int i = first; i < last; ++i) {
                    const float* row = distances.ptr<float>(i - first);
                    Nearest& f = forward[size_t(i)];
                    for (int j = 0; j < b.rows; ++j) {
                        f.Offer(row[j], j);
                        backward[size_t(j)].Offer(row[j], i);
                    }
                }
            }
        });
        std::vector<Nearest> backward(size_t(b.rows));
        for (const std::vector<Nearest>& block : partial)
            for (int j = 0; j < b.rows; ++j)
                backward[size_t(j)].Merge(block[size_t(j)]);

        std::set<std::pair<int, int>> taken;
        for (int i = 0; i < a.rows; ++i) {
            const Nearest& f = forward[size_t(i)];
            if (f.Distinct(confidence_)) {
                info.matches.emplace_back(i, f.i0, std::sqrt(f.d0));
                taken.emplace(i, f.i0);
            }
        }
        for (int j = 0; j < b.rows; ++j) {
            const Nearest& r = backward[size_t(j)];
            if (r.Distinct(confidence_) && !taken.count({r.i0, j}))
                info.matches.emplace_back(r.i0, j, std::sqrt(r.d0));
        }
    }

private:
    float confidence_;
};

// The stitching module's best-of-two-nearest matcher over exact neighbours.
class RegistrationMatcher : public cv::detail::BestOf2NearestMatcher {
public:
    explicit RegistrationMatcher(float confidence) : BestOf2NearestMatcher(false, confidence, 6, 6)
    {
        impl_ = cv::makePtr<NearestPairMatcher>(confidence);
    }
};

}  // namespace

RegisterRef::RegisterRef() : features(2) {}

bool RegisterRef::SetReference(const cv::Mat& image, const cv::Mat& referenceMask, int leastKeypoints)
{
    features.resize(2);
    const double area = double(image.rows) * double(image.cols);
    if (area == 0.0)
        return false;
    const float newScale = std::min(1.0f, float(std::sqrt(kFeatureArea / area)));
    if (!referenceMask.empty() && (!IsGray8(referenceMask) || referenceMask.size() != image.size()))
        return false;
    try {
        scale = newScale;
        if (referenceMask.empty())
            mask.release();
        else
            cv::resize(referenceMask, mask, cv::Size(), scale, scale, cv::INTER_LINEAR_EXACT);
        ComputeFeatures(image, features[1], 1);
    } catch (const std::exception& e) {
        LOG(WARNING) << "registration reference failed: " << e.what();
        features[1] = cv::detail::ImageFeatures();
        return false;
    }
    return int(features[1].keypoints.size()) >= leastKeypoints;
}

void RegisterRef::ComputeFeatures(const cv::Mat& image, cv::detail::ImageFeatures& set, int index)
{
    if (image.empty())
        return;
    const cv::Ptr<cv::SIFT> sift = cv::SIFT::create(0, 3, 0.04, 10, 1.6);
    cv::Mat gray = image;
    if (image.channels() == 3)
        cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    cv::Mat scaled;
    cv::resize(gray, scaled, cv::Size(), scale, scale, cv::INTER_LINEAR_EXACT);
    const bool maskFits = !mask.empty() && IsGray8(mask) && mask.size() == scaled.size();
    cv::detail::computeImageFeatures(sift, scaled, set, maskFits ? cv::InputArray(mask) : cv::noArray());
    set.img_idx = index;
}

bool RegisterRef::Align(const cv::Mat& image, cv::Mat& out, float confidence)
{
    if (image.empty())
        return false;
    try {
        ComputeFeatures(image, features[0], 0);
        cv::detail::MatchesInfo matches;
        RegistrationMatcher matcher(confidence);
        matcher(features[0], features[1], matches);
        matcher.collectGarbage();

        std::vector<cv::Point2f> source;
        std::vector<cv::Point2f> destination;
        for (const cv::DMatch& m : matches.matches) {
            source.push_back(features[0].keypoints[m.queryIdx].pt / scale);
            destination.push_back(features[1].keypoints[m.trainIdx].pt / scale);
        }
        if (source.size() < 4)
            return false;
        const cv::Mat h = cv::findHomography(source, destination, cv::RANSAC, 3.0, cv::noArray(), 2000, 0.995);
        if (h.empty())
            return false;
        cv::warpPerspective(image, out, h, image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        return true;
    } catch (const std::exception& e) {
        LOG(WARNING) << "registration failed: " << e.what();
        return false;
    }
}
