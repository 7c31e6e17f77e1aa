#include "surf.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

using namespace matchsupport;

namespace {

// Residual misalignment made up for, pixels either way; below kLeastShift
// the crop is not moved.
constexpr int kMaxShift = 4;
constexpr float kLeastShift = 0.1f;
// Blocks compared, about this many pixels on a side.
constexpr int kBlock = 16;
// Steadies the structure of plain blocks: (6 % of the gray range)^2, far
// above what sensor noise gives, far below what an edge or a hole gives.
constexpr double kSteady = (0.06 * 255) * (0.06 * 255);
// Brightness: points off per gray level of block means.
constexpr double kGrayPenalty = 1.5 / 100.0;
// The score is the mean of this many of the lowest blocks (fewer on small
// ROIs: one per twelve blocks, at least one).
constexpr int kLowestBlocks = 3;
// Gray tolerance of the difference image that shows where a crop differs.
constexpr int kShownTolerance = 25;

// Block boundaries along one side: about kBlock apart, spread evenly.
std::vector<int> Cuts(int length)
{
    const int blocks = std::max(1, (length + kBlock / 2) / kBlock);
    std::vector<int> cuts;
    for (int k = 0; k <= blocks; ++k)
        cuts.push_back(k * length / blocks);
    return cuts;
}

// How alike two blocks are, 0..1, from their counted pixels' sums.
struct BlockSums {
    int n = 0;
    long long x = 0, y = 0, xx = 0, yy = 0, xy = 0;

    double Likeness() const
    {
        const double mx = double(x) / n, my = double(y) / n;
        const double vx = double(xx) / n - mx * mx;
        const double vy = double(yy) / n - my * my;
        const double cxy = double(xy) / n - mx * my;
        const double structure = std::max(0.0, (2 * cxy + kSteady) / (vx + vy + kSteady));
        const double brightness = std::clamp(1.0 - kGrayPenalty * std::abs(mx - my), 0.0, 1.0);
        return structure * brightness;
    }
};

}  // namespace

void SURF::Clear()
{
    *this = SURF();
}

bool SURF::Create(int width, int height, const cv::Mat& mask)
{
    Clear();
    created_ = StartModel(width, height, mask, &size_, &counted_);
    if (created_) {
        halfCounted_ = HalfCounted(counted_);
        everyPixel_ = cv::countNonZero(counted_) == size_.area();
    }
    return created_;
}

bool SURF::AddTemp(const cv::Mat& image, int /*reserved1*/, int /*reserved2*/, int /*leastScore*/)
{
    if (!created_ || !IsGray8(image) || image.size() != size_)
        return false;
    return Guarded("SURF::AddTemp", [&] {
        Template t;
        t.smoothed = Smoothed(image);
        t.shift.Train(t.smoothed, counted_, kMaxShift);
        t.lighting = LightingOf(HalfSize(t.smoothed), halfCounted_, everyPixel_);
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

float SURF::Score(const Template& t, const cv::Mat& image, const cv::Mat& half, cv::Mat* lit, cv::Rect* valid) const
{
    cv::Point2f shift = t.shift.Find(half);
    if (std::abs(shift.x) < kLeastShift && std::abs(shift.y) < kLeastShift)
        shift = cv::Point2f();
    *lit = SmoothedShiftLit(image, shift, FitGain(half, halfCounted_, everyPixel_, t.lighting, size_), valid);
    if (valid->empty())
        return 0.0f;

    const std::vector<int> across = Cuts(size_.width);
    const std::vector<int> down = Cuts(size_.height);
    const int cols = int(across.size()) - 1;
    std::vector<BlockSums> blocks(size_t(cols * (int(down.size()) - 1)));
    std::vector<int> column(size_t(size_.width));
    for (int b = 0; b < cols; ++b)
        for (int x = across[size_t(b)]; x < across[size_t(b) + 1]; ++x)
            column[size_t(x)] = b;
    for (int by = 0; by + 1 < int(down.size()); ++by) {
        BlockSums* row = blocks.data() + by * cols;
        for (int y = std::max(down[size_t(by)], valid->y); y < std::min(down[size_t(by) + 1], valid->br().y); ++y) {
            const uchar* a = lit->ptr<uchar>(y);
            const uchar* b = t.smoothed.ptr<uchar>(y);
            const uchar* c = counted_.ptr<uchar>(y);
            for (int x = valid->x; x < valid->br().x; ++x) {
                if (!c[x])
                    continue;
                BlockSums& s = row[column[size_t(x)]];
                const int u = a[x], v = b[x];
                ++s.n;
                s.x += u;
                s.y += v;
                s.xx += u * u;
                s.yy += v * v;
                s.xy += u * v;
            }
        }
    }
    // Blocks mostly cut off by the shift or the mask do not count.
    std::vector<double> likeness;
    const int least = kBlock * kBlock / 4;
    BlockSums all;
    for (const BlockSums& s : blocks) {
        all.n += s.n;
        all.x += s.x;
        all.y += s.y;
        all.xx += s.xx;
        all.yy += s.yy;
        all.xy += s.xy;
        if (s.n >= least)
            likeness.push_back(s.Likeness());
    }
    if (likeness.empty()) {
        if (all.n == 0)
            return 0.0f;
        likeness.push_back(all.Likeness());
    }
    const size_t lowest = size_t(std::clamp(int(likeness.size()) / 12, 1, kLowestBlocks));
    std::partial_sort(likeness.begin(), likeness.begin() + long(lowest), likeness.end());
    double sum = 0.0;
    for (size_t i = 0; i < lowest; ++i)
        sum += likeness[i];
    return float(std::clamp(100.0 * sum / double(lowest), 0.0, 100.0));
}

float SURF::Match(const cv::Mat& image, cv::Mat& out) const
{
    float best = 0.0f;
    const bool fits = valid_ && IsGray8(image) && image.size() == size_;
    const bool done = fits && Guarded("SURF::Match", [&] {
        const cv::Mat half = HalfSize(image);
        const Template* bestTemplate = nullptr;
        cv::Mat bestLit;
        cv::Rect bestValid;
        best = -1.0f;
        for (const Template& t : templates_) {
            cv::Mat lit;
            cv::Rect valid;
            const float score = Score(t, image, half, &lit, &valid);
            if (score > best) {
                best = score;
                bestTemplate = &t;
                bestLit = lit;
                bestValid = valid;
            }
        }
        ZeroOut(out, size_);
        if (bestTemplate && !bestValid.empty()) {
            cv::Mat difference;
            BandExcess(bestLit(bestValid), bestTemplate->low(bestValid), bestTemplate->high(bestValid),
                       counted_(bestValid), difference);
            difference.copyTo(out(bestValid));
        }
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
