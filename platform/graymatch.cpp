#include "graymatch.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// How far each block lies above or below the templates' mean, as far as the
// glare allowance lets it; empty when nothing is to be taken off. Glare the
// frame shows where the templates had none lifts it; glare the templates
// had where the frame has none lowers it. Measured twice: a block's median
// falls short of a glare's peak.
std::vector<float> GlareLift(const cv::Mat& lit, const cv::Mat& mean, const cv::Mat& counted, cv::Rect valid,
                             const BlockGrid& grid, const std::vector<float>& allowance)
{
    const BlockSamples samples(lit, mean, counted, valid, grid, allowance);
    std::vector<float> lift(allowance.size(), 0.0f);
    bool any = false;
    for (int pass = 0; pass < 3; ++pass) {
        const std::vector<float> more = samples.Medians(any ? &lift : nullptr);
        bool changed = false;
        for (size_t k = 0; k < lift.size(); ++k) {
            const float l = std::clamp(lift[k] + more[k], -allowance[k], allowance[k]);
            const float kept = std::abs(l) >= kLeastLift ? l : 0.0f;
            changed = changed || std::abs(kept - lift[k]) >= kLeastLift;
            lift[k] = kept;
        }
        any = std::any_of(lift.begin(), lift.end(), [](float l) { return l != 0.0f; });
        if (!changed)
            break;
    }
    return any ? lift : std::vector<float>();
}

// How far a pixel lies beyond the band: below the widened minimum less
// the tolerance or above the widened maximum plus it (both kept to
// 0..255), 0 inside.
inline uchar BeyondBand(uchar v, uchar low, uchar high, uchar tolerance)
{
    const uchar lo = low > tolerance ? uchar(low - tolerance) : 0;
    const uchar hi = uchar(high + tolerance > 255 ? 255 : high + tolerance);
    const uchar below = lo > v ? uchar(lo - v) : 0;
    const uchar above = v > hi ? uchar(v - hi) : 0;
    return below > above ? below : above;
}

// One row of how far the image leaves the band at each counted pixel.
MATCH_LANES void ExcessRow(const uchar* __restrict v, const uchar* __restrict low, const uchar* __restrict high,
                           const uchar* __restrict tolerance, const uchar* __restrict c, uchar* __restrict o, int n)
{
    for (int x = 0; x < n; ++x)
        o[x] = uchar(BeyondBand(v[x], low[x], high[x], tolerance[x]) & c[x]);
}

// Calls visit(x, y) for each non-zero pixel of an 8-bit image, row by row,
// skipping 8 zero bytes at a time.
template <class Visit>
void ForEachNonZero(const cv::Mat& image, Visit&& visit)
{
    for (int y = 0; y < image.rows; ++y) {
        const uchar* row = image.ptr<uchar>(y);
        int x = 0;
        for (; x + 8 <= image.cols; x += 8) {
            uint64_t eight;
            std::memcpy(&eight, row + x, sizeof eight);
            if (eight == 0)
                continue;
            for (int i = x; i < x + 8; ++i)
                if (row[i])
                    visit(i, y);
        }
        for (; x < image.cols; ++x)
            if (row[x])
                visit(x, y);
    }
}

// One row of what the difference may grow over (w: beyond the band of the
// tolerance given, counted, not marked) and of where the growth starts (f: that, next to a
// marked pixel). above, here, below: the marks of the rows around, here
// with a pixel before x = 0, above and below starting one before it.
// Masks rather than branches, for vector lanes.
MATCH_LANES void GrowthRow(const uchar* __restrict v, const uchar* __restrict low, const uchar* __restrict high,
                           const uchar* __restrict tolerance, const uchar* __restrict c,
                           const uchar* __restrict above, const uchar* __restrict here,
                           const uchar* __restrict below, uchar* __restrict w, uchar* __restrict f, int width)
{
    for (int x = 0; x < width; ++x) {
        const uchar unmarked = uchar(-int(here[x] == 0));
        const uchar near = uchar(above[x] | above[x + 1] | above[x + 2] | here[x - 1] | here[x + 1] | below[x] |
                                 below[x + 1] | below[x + 2]);
        const uchar e = uchar(BeyondBand(v[x], low[x], high[x], tolerance[x]) & c[x] & unmarked);
        w[x] = e;
        f[x] = uchar(e & -int(near != 0));
    }
}

// Grows what lies beyond the band over the pixels around it that lie beyond
// the wider band (half the tolerance), 8-connected.
void GrowOverObjects(const cv::Mat& image, const Band& band, cv::Rect valid, cv::Mat& out)
{
    cv::Mat marked = out(valid);
    if (cv::countNonZero(marked) == 0)
        return;
    // Images with a border of 0 around valid, so that a neighbour is one
    // step away in any direction: the marked pixels; what the difference
    // may grow over (beyond the wider band, not marked); and of that what
    // touches a marked pixel, where the growth starts, so that the many
    // marked pixels with nothing around them to grow over cost nothing.
    const cv::Size padded(valid.width + 2, valid.height + 2);
    cv::Mat marks;
    cv::copyMakeBorder(marked, marks, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    const cv::Rect inner(1, 1, valid.width, valid.height);  // GrowthRow fills it
    cv::Mat wider(padded, CV_8UC1);
    cv::Mat front(padded, CV_8UC1);
    ClearOutside(wider, inner);
    ClearOutside(front, inner);
    for (int y = 0; y < valid.height; ++y) {
        const int at = valid.y + y;
        GrowthRow(image.ptr<uchar>(at) + valid.x, band.Low(at) + valid.x, band.High(at) + valid.x,
                  band.HalfTolerance(at) + valid.x, band.Counted(at) + valid.x, marks.ptr<uchar>(y),
                  marks.ptr<uchar>(y + 1) + 1, marks.ptr<uchar>(y + 2), wider.ptr<uchar>(y + 1) + 1,
                  front.ptr<uchar>(y + 1) + 1, valid.width);
    }
    // Grown pixels take their value into `grown` and leave `wider`, so
    // that one test tells whether a neighbour is still to take.
    const ptrdiff_t step = ptrdiff_t(wider.step);
    uchar* w = wider.data;
    std::vector<ptrdiff_t> stack;
    ForEachNonZero(front, [&](int x, int y) { stack.push_back(y * step + x); });
    if (stack.empty())
        return;
    cv::Mat grown(padded, CV_8UC1, cv::Scalar(0));
    uchar* g = grown.data;
    for (const ptrdiff_t i : stack) {
        g[i] = w[i];
        w[i] = 0;
    }
    const ptrdiff_t around[8] = {-step - 1, -step, -step + 1, -1, 1, step - 1, step, step + 1};
    while (!stack.empty()) {
        const ptrdiff_t i = stack.back();
        stack.pop_back();
        for (const ptrdiff_t d : around) {
            const ptrdiff_t n = i + d;
            if (w[n]) {
                g[n] = w[n];
                w[n] = 0;
                stack.push_back(n);
            }
        }
    }
    // Nothing grown lies where the difference was marked.
    cv::max(marked, grown(inner), marked);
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
        grid_ = BlockGrid(size_, kBlock);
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
        const BlockGrid& grid = grid_;
        const std::vector<float> everywhere(grid.Count(), 1.0f);
        std::vector<float> highest(grid.Count(), 0.0f), lowest(grid.Count(), 0.0f), shown(grid.Count(), 0.0f);
        for (size_t t = 0; t < aligned.size(); ++t) {
            const std::vector<float> lift = BlockSamples(aligned[t], mean_, counted_, whole, grid, everywhere).Medians(nullptr);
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
                    LowerByField(t, lift, whole, grid);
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
        // At edges a fraction of a pixel of misalignment is left after the
        // shift is made up for: the band allows the gray change within a
        // pixel (the templates' minimum and maximum widened over the 3 x 3
        // neighbourhood), then the tolerance (one value for all pixels
        // when the spread does not count).
        const cv::Mat neighbourhood = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
        cv::erode(minimum, band_.low, neighbourhood, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        cv::dilate(maximum, band_.high, neighbourhood, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        const int multiple = std::clamp(amplify, 0, 4);
        const int level = std::clamp(sensitivity, 0, 255);
        if (multiple == 0)
            band_.tolerance = cv::Mat(1, size_.width, CV_8UC1, cv::Scalar(level));
        else
            cv::Mat(maximum - minimum).convertTo(band_.tolerance, CV_8U, multiple, level);
        // Half the tolerance, rounded as OpenCV rounds: the band over which
        // a difference grows.
        band_.tolerance.convertTo(band_.halfTolerance, CV_8U, 0.5);
        band_.counted = everyPixel_ ? cv::Mat(1, size_.width, CV_8UC1, cv::Scalar(255)) : counted_;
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
        const cv::Mat half = HalfSize(image);
        cv::Point2f shift = shift_.Find(half);
        if (std::abs(shift.x) < kLeastShift && std::abs(shift.y) < kLeastShift)
            shift = cv::Point2f();
        cv::Rect valid;
        cv::Mat lit =
            SmoothedShiftLit(image, shift, FitGain(half, halfCounted_, everyPixel_, lighting_, size_), &valid);
        // Excess below writes every pixel of the valid part.
        out.create(size_, CV_8UC1);
        ClearOutside(out, valid);
        if (valid.empty())
            return true;
        // Row by row the glare taken off, then the excess over the band.
        const FieldLowering lowering(anyGlare_ ? GlareLift(lit, mean_, counted_, valid, grid_, glare_)
                                               : std::vector<float>(),
                                     valid, grid_);
        for (int y = valid.y; y < valid.br().y; ++y) {
            lowering.Row(lit, y);
            ExcessRow(lit.ptr<uchar>(y) + valid.x, band_.Low(y) + valid.x, band_.High(y) + valid.x,
                      band_.Tolerance(y) + valid.x, band_.Counted(y) + valid.x, out.ptr<uchar>(y) + valid.x,
                      valid.width);
        }
        GrowOverObjects(lit, band_, valid, out);
        return true;
    });
    if (!done)
        Guarded("GrayMatch::Match", [&] {
            ZeroOut(out, size_.area() > 0 ? size_ : image.size());
            return true;
        });
    return done;
}
