#include "graymatch.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace matchsupport;

namespace {

// Residual misalignment made up for, pixels either way.
constexpr int kMaxShift = 4;
// A shift below this is not worth moving the crop for.
constexpr float kLeastShift = 0.1f;
// Blocks of the lighting: the gain plane is fitted to their means (taken at
// half resolution), glare is measured by their medians.
constexpr int kBlock = 16;
// Glare a block may have taken off: as much as the templates differed there
// (and around, as glare moves against the mould when the mould moves) with
// room to spare, where they differed by kLeastGlare gray levels or more
// (less is noise and focus); lifts below kLeastLift are not worth it.
constexpr int kGlareReach = 2;  // blocks
constexpr float kGlareRoom = 1.5f;
constexpr float kLeastGlare = 8.0f;
constexpr float kLeastLift = 2.0f;

// The grid of side x side blocks over an image of the size.
struct Grid {
    int side = kBlock;
    int cols = 0, rows = 0;
    cv::Size size;

    Grid() = default;
    Grid(cv::Size s, int blockSide)
        : side(blockSide), cols((s.width + side - 1) / side), rows((s.height + side - 1) / side), size(s)
    {
    }
    size_t Count() const { return size_t(cols * rows); }
    cv::Rect Block(int k) const { return cv::Rect(k % cols * side, k / cols * side, side, side); }
};

// Per block that `wanted` marks, the median (over every fourth pixel each
// way) of how far the image lies above the reference; 0 for the other
// blocks and those with too few counted pixels.
std::vector<float> BlockMedians(const cv::Mat& image, const cv::Mat& reference, const cv::Mat& counted,
                                cv::Rect valid, const Grid& grid, const std::vector<float>& wanted)
{
    std::vector<float> medians(grid.Count(), 0.0f);
    std::vector<int> samples;
    samples.reserve(size_t(grid.side * grid.side / 4));
    for (int k = 0; k < int(grid.Count()); ++k) {
        if (wanted[size_t(k)] <= 0.0f)
            continue;
        const cv::Rect block = grid.Block(k) & valid;
        samples.clear();
        for (int y = block.y + 1; y < block.br().y; y += 4) {
            const uchar* l = image.ptr<uchar>(y);
            const uchar* t = reference.ptr<uchar>(y);
            const uchar* c = counted.ptr<uchar>(y);
            for (int x = block.x + 1; x < block.br().x; x += 4)
                if (c[x])
                    samples.push_back(int(l[x]) - int(t[x]));
        }
        if (samples.size() < size_t(grid.side * grid.side / 64))
            continue;
        std::nth_element(samples.begin(), samples.begin() + long(samples.size() / 2), samples.end());
        medians[size_t(k)] = float(samples[samples.size() / 2]);
    }
    return medians;
}

// Takes the lifts off the image (adds them where below 0), interpolated
// between the blocks' centres; only around the blocks that have one.
void Lower(cv::Mat& image, const std::vector<float>& lift, cv::Rect valid, const Grid& grid)
{
    int x0 = grid.cols, y0 = grid.rows, x1 = -1, y1 = -1;
    for (int k = 0; k < int(grid.Count()); ++k) {
        if (lift[size_t(k)] == 0.0f)
            continue;
        x0 = std::min(x0, k % grid.cols);
        x1 = std::max(x1, k % grid.cols);
        y0 = std::min(y0, k / grid.cols);
        y1 = std::max(y1, k / grid.cols);
    }
    if (x1 < 0)
        return;
    // One block more on each side: the field falls to 0 at its centre.
    const cv::Rect blocks = cv::Rect(cv::Point(x0 - 1, y0 - 1), cv::Point(x1 + 2, y1 + 2)) &
                            cv::Rect(0, 0, grid.cols, grid.rows);
    const cv::Mat all(grid.rows, grid.cols, CV_32F, const_cast<float*>(lift.data()));
    cv::Mat smooth, field;
    cv::resize(all(blocks), smooth, cv::Size(blocks.width * grid.side, blocks.height * grid.side), 0, 0,
               cv::INTER_LINEAR);
    smooth.convertTo(field, CV_16S);
    const cv::Rect area = cv::Rect(blocks.x * grid.side, blocks.y * grid.side, field.cols, field.rows) & valid;
    for (int y = area.y; y < area.br().y; ++y) {
        const int16_t* __restrict f = field.ptr<int16_t>(y - blocks.y * grid.side) - blocks.x * grid.side;
        uchar* __restrict l = image.ptr<uchar>(y);
        for (int x = area.x; x < area.br().x; ++x)
            l[x] = uchar(std::clamp(int(l[x]) - int(f[x]), 0, 255));
    }
}

// How far each block lies above or below the templates' mean, as far as the
// glare allowance lets it; empty when nothing is to be taken off. Glare the
// frame shows where the templates had none lifts it; glare the templates
// had where the frame has none lowers it. Measured twice: a block's median
// falls short of a glare's peak.
std::vector<float> GlareLift(const cv::Mat& lit, const cv::Mat& mean, const cv::Mat& counted, cv::Rect valid,
                             const Grid& grid, const std::vector<float>& allowance)
{
    std::vector<float> lift(grid.Count(), 0.0f);
    cv::Mat lowered;
    bool any = false;
    for (int pass = 0; pass < 3; ++pass) {
        const std::vector<float> more = BlockMedians(pass ? lowered : lit, mean, counted, valid, grid, allowance);
        bool changed = false;
        for (size_t k = 0; k < lift.size(); ++k) {
            const float l = std::clamp(lift[k] + more[k], -allowance[k], allowance[k]);
            const float kept = std::abs(l) >= kLeastLift ? l : 0.0f;
            changed = changed || std::abs(kept - lift[k]) >= kLeastLift;
            lift[k] = kept;
            any = any || kept != 0.0f;
        }
        if (!changed)
            break;
        lowered = lit.clone();
        Lower(lowered, lift, valid, grid);
    }
    return any ? lift : std::vector<float>();
}

// How far the image leaves the band at each counted pixel of the valid part.
void Excess(const cv::Mat& image, const cv::Mat& low, const cv::Mat& high, const cv::Mat& counted, cv::Rect valid,
            cv::Mat& out)
{
    for (int y = valid.y; y < valid.br().y; ++y) {
        const uchar* __restrict v = image.ptr<uchar>(y);
        const uchar* __restrict lo = low.ptr<uchar>(y);
        const uchar* __restrict hi = high.ptr<uchar>(y);
        const uchar* __restrict c = counted.ptr<uchar>(y);
        uchar* __restrict o = out.ptr<uchar>(y);
        for (int x = valid.x; x < valid.br().x; ++x) {
            const uchar below = lo[x] > v[x] ? uchar(lo[x] - v[x]) : 0;
            const uchar above = v[x] > hi[x] ? uchar(v[x] - hi[x]) : 0;
            o[x] = uchar((below > above ? below : above) & c[x]);
        }
    }
}

// Grows what lies beyond the band over the pixels around it that lie beyond
// the wider band (half the tolerance).
void GrowOverObjects(const cv::Mat& image, const cv::Mat& low, const cv::Mat& high, const cv::Mat& counted,
                     cv::Rect valid, cv::Mat& out)
{
    if (cv::countNonZero(out(valid)) == 0)
        return;
    std::vector<cv::Point> stack;
    cv::findNonZero(out(valid), stack);
    for (cv::Point& p : stack)
        p += valid.tl();
    while (!stack.empty()) {
        const cv::Point p = stack.back();
        stack.pop_back();
        for (int y = std::max(valid.y, p.y - 1); y <= std::min(valid.br().y - 1, p.y + 1); ++y) {
            const uchar* v = image.ptr<uchar>(y);
            const uchar* lo = low.ptr<uchar>(y);
            const uchar* hi = high.ptr<uchar>(y);
            const uchar* c = counted.ptr<uchar>(y);
            uchar* o = out.ptr<uchar>(y);
            for (int x = std::max(valid.x, p.x - 1); x <= std::min(valid.br().x - 1, p.x + 1); ++x) {
                if (o[x] || !c[x])
                    continue;
                const int e = std::max(int(lo[x]) - int(v[x]), int(v[x]) - int(hi[x]));
                if (e > 0) {
                    o[x] = uchar(std::min(e, 255));
                    stack.emplace_back(x, y);
                }
            }
        }
    }
}

}  // namespace

void GrayMatch::Clear()
{
    *this = GrayMatch();
}

bool GrayMatch::Create(int width, int height, const cv::Mat& mask, int /*flags*/)
{
    Clear();
    created_ = StartModel(width, height, mask, &size_, &counted_);
    if (created_) {
        halfCounted_ = HalfCounted(counted_);
        everyPixel_ = cv::countNonZero(counted_) == size_.area();
    }
    return created_;
}

bool GrayMatch::AddTemp(const cv::Mat& image)
{
    if (!created_ || !IsGray8(image) || image.size() != size_)
        return false;
    return Guarded("GrayMatch::AddTemp", [&] {
        templates_.push_back(image.clone());
        return true;
    });
}

bool GrayMatch::Train(int sensitivity, int amplify, int /*reserved1*/, int /*reserved2*/)
{
    valid_ = false;
    if (templates_.empty())
        return false;
    valid_ = Guarded("GrayMatch::Train", [&] {
        // The templates aligned onto the first, then each brought onto the
        // lighting of their mean, so that the band holds what the mould
        // shows and not how the light varied from template to template.
        const cv::Rect whole(cv::Point(), size_);
        ShiftFinder onFirst;
        onFirst.Train(Smoothed(templates_.front()), counted_, kMaxShift);
        std::vector<cv::Mat> aligned;
        for (size_t t = 0; t < templates_.size(); ++t) {
            cv::Rect valid;
            const cv::Mat& raw = templates_[t];
            aligned.push_back(SmoothedShift(raw, t ? onFirst.Find(HalfSize(raw)) : cv::Point2f(), &valid));
        }
        const auto meanOf = [&](const std::vector<cv::Mat>& images) {
            cv::Mat sum;
            images.front().convertTo(sum, CV_32F);
            for (size_t t = 1; t < images.size(); ++t)
                cv::accumulate(images[t], sum);
            cv::Mat mean;
            sum.convertTo(mean, CV_8U, 1.0 / double(images.size()));
            return mean;
        };
        const Lighting first = LightingOf(HalfSize(meanOf(aligned)), halfCounted_, everyPixel_);
        for (cv::Mat& t : aligned)
            t = Relit(t, FitGain(HalfSize(t), halfCounted_, everyPixel_, first, size_), whole);
        mean_ = meanOf(aligned);

        // The glare the templates show: how far the blocks of one template
        // lie above those of another, under the same lighting.
        const Grid grid(size_, kBlock);
        const std::vector<float> everywhere(grid.Count(), 1.0f);
        std::vector<float> highest(grid.Count(), 0.0f), lowest(grid.Count(), 0.0f), shown(grid.Count(), 0.0f);
        for (size_t t = 0; t < aligned.size(); ++t) {
            const std::vector<float> lift = BlockMedians(aligned[t], mean_, counted_, whole, grid, everywhere);
            for (size_t k = 0; k < shown.size(); ++k) {
                highest[k] = t ? std::max(highest[k], lift[k]) : lift[k];
                lowest[k] = t ? std::min(lowest[k], lift[k]) : lift[k];
                shown[k] = highest[k] - lowest[k];
            }
        }
        cv::Mat blocks(grid.rows, grid.cols, CV_32F, shown.data());
        cv::Mat reach;
        const cv::Size around(2 * kGlareReach + 1, 2 * kGlareReach + 1);
        cv::dilate(blocks, reach, cv::getStructuringElement(cv::MORPH_RECT, around), cv::Point(-1, -1), 1,
                   cv::BORDER_REPLICATE);
        glare_.assign(grid.Count(), 0.0f);
        anyGlare_ = false;
        for (size_t k = 0; k < glare_.size(); ++k) {
            const float shownThere = reach.at<float>(int(k));
            glare_[k] = shownThere >= kLeastGlare ? kGlareRoom * shownThere : 0.0f;
            anyGlare_ = anyGlare_ || glare_[k] > 0.0f;
        }
        // Each template relieved of its own glare as a frame will be, so
        // that the band holds the mould and not where the glare was.
        if (anyGlare_) {
            for (cv::Mat& t : aligned) {
                const std::vector<float> lift = GlareLift(t, mean_, counted_, whole, grid, glare_);
                if (!lift.empty())
                    Lower(t, lift, whole, grid);
            }
            mean_ = meanOf(aligned);
        }
        lighting_ = LightingOf(HalfSize(mean_), halfCounted_, everyPixel_);
        shift_.Train(mean_, counted_, kMaxShift);

        cv::Mat minimum = aligned.front().clone();
        cv::Mat maximum = minimum.clone();
        for (size_t t = 1; t < aligned.size(); ++t) {
            minimum = cv::min(minimum, aligned[t]);
            maximum = cv::max(maximum, aligned[t]);
        }
        cv::Mat tolerance;
        const cv::Mat spread = maximum - minimum;
        spread.convertTo(tolerance, CV_8U, std::clamp(amplify, 0, 4), std::clamp(sensitivity, 0, 255));
        // At edges a fraction of a pixel of misalignment is left after the
        // shift is made up for: the band allows the gray change within a
        // pixel.
        ToleranceBand(minimum, maximum, tolerance, &low_, &high_);
        ToleranceBand(minimum, maximum, tolerance / 2, &lowGrow_, &highGrow_);
        // The model holds all it needs; the crops would only take memory.
        templates_.clear();
        templates_.shrink_to_fit();
        return true;
    });
    return valid_;
}

bool GrayMatch::Match(const cv::Mat& image, cv::Mat& out) const
{
    const bool fits = valid_ && IsGray8(image) && image.size() == size_;
    const bool done = fits && Guarded("GrayMatch::Match", [&] {
        ZeroOut(out, size_);
        const cv::Mat half = HalfSize(image);
        cv::Point2f shift = shift_.Find(half);
        if (std::abs(shift.x) < kLeastShift && std::abs(shift.y) < kLeastShift)
            shift = cv::Point2f();
        cv::Rect valid;
        const cv::Mat crop = SmoothedShift(image, shift, &valid);
        if (valid.empty())
            return true;
        cv::Mat lit = Relit(crop, FitGain(half, halfCounted_, everyPixel_, lighting_, size_), valid);
        if (anyGlare_) {
            const Grid grid(size_, kBlock);
            const std::vector<float> lift = GlareLift(lit, mean_, counted_, valid, grid, glare_);
            if (!lift.empty())
                Lower(lit, lift, valid, grid);
        }
        Excess(lit, low_, high_, counted_, valid, out);
        GrowOverObjects(lit, lowGrow_, highGrow_, counted_, valid, out);
        return true;
    });
    if (!done)
        Guarded("GrayMatch::Match", [&] {
            ZeroOut(out, size_.area() > 0 ? size_ : image.size());
            return true;
        });
    return done;
}
