#include "graymatch.h"

#include <opencv2/core/hal/intrin.hpp>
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

// BeyondBand on 16 pixels at once (the sums and differences saturate).
inline cv::v_uint8x16 BeyondBand(const cv::v_uint8x16& v, const cv::v_uint8x16& low, const cv::v_uint8x16& high,
                                 const cv::v_uint8x16& tolerance)
{
    return cv::v_max((low - tolerance) - v, v - (high + tolerance));
}

// One row of how far the image leaves the band at each counted pixel (e)
// and, where it does not, how far it leaves the wider band of half the
// tolerance (w): what a difference may grow over. Returns whether any pixel
// of the row is marked, and in *wide whether any may be grown over.
bool BandRow(const uchar* __restrict v, const uchar* __restrict low, const uchar* __restrict high,
             const uchar* __restrict tolerance, const uchar* __restrict half, const uchar* __restrict c,
             uchar* __restrict e, uchar* __restrict w, int n, bool* wide)
{
    const cv::v_uint8x16 zero = cv::v_setzero_u8();
    cv::v_uint8x16 anyMarked = zero;
    cv::v_uint8x16 anyWide = zero;
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const cv::v_uint8x16 p = cv::v_load(v + x);
        const cv::v_uint8x16 lo = cv::v_load(low + x);
        const cv::v_uint8x16 hi = cv::v_load(high + x);
        const cv::v_uint8x16 counted = cv::v_load(c + x);
        const cv::v_uint8x16 m = BeyondBand(p, lo, hi, cv::v_load(tolerance + x)) & counted;
        const cv::v_uint8x16 g = BeyondBand(p, lo, hi, cv::v_load(half + x)) & counted & (m == zero);
        cv::v_store(e + x, m);
        cv::v_store(w + x, g);
        anyMarked |= m;
        anyWide |= g;
    }
    uchar tailMarked = 0;
    uchar tailWide = 0;
    for (; x < n; ++x) {
        const uchar m = uchar(BeyondBand(v[x], low[x], high[x], tolerance[x]) & c[x]);
        const uchar g = uchar(BeyondBand(v[x], low[x], high[x], half[x]) & c[x] & -int(m == 0));
        e[x] = m;
        w[x] = g;
        tailMarked |= m;
        tailWide |= g;
    }
    *wide = tailWide != 0 || cv::v_check_any(anyWide != zero);
    return tailMarked != 0 || cv::v_check_any(anyMarked != zero);
}

// One row of where the growth starts (f): what may be grown over (w) next
// to a marked pixel. above, here, below: the marks of the rows around, here
// with a pixel before x = 0, above and below starting one before it. Masks
// rather than branches, for vector lanes.
MATCH_LANES void FrontRow(const uchar* __restrict w, const uchar* __restrict above, const uchar* __restrict here,
                          const uchar* __restrict below, uchar* __restrict f, int width)
{
    for (int x = 0; x < width; ++x) {
        const uchar near = uchar(above[x] | above[x + 1] | above[x + 2] | here[x - 1] | here[x + 1] | below[x] |
                                 below[x + 1] | below[x + 2]);
        f[x] = uchar(w[x] & -int(near != 0));
    }
}

// Calls visit(x) for each non-zero byte of a row, skipping 8 zero bytes at
// a time.
template <class Visit>
void ForEachNonZero(const uchar* row, int n, Visit&& visit)
{
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        uint64_t eight;
        std::memcpy(&eight, row + x, sizeof eight);
        if (eight == 0)
            continue;
        for (int i = x; i < x + 8; ++i)
            if (row[i])
                visit(i);
    }
    for (; x < n; ++x)
        if (row[x])
            visit(x);
}

// Working images of the comparison, kept from one match to the next on the
// thread that runs it: the marked pixels and what the difference may grow
// over, each with a border of 0 around the valid part (so that a neighbour
// is one step away in any direction), one row of where growth starts, and
// the pixels still to grow from.
struct Comparison {
    std::vector<uchar> marks;
    std::vector<uchar> wider;
    std::vector<uchar> front;
    std::vector<uchar> rowMarked;
    std::vector<uchar> rowWide;
    std::vector<ptrdiff_t> stack;
};

// Writes into out(valid) how far the lit crop, lowered row by row by the
// glare taken off, lies beyond the band; then grows that difference over
// the pixels around it that lie beyond the wider band (half the
// tolerance), 8-connected. The band's two excesses are taken in one pass
// down the rows, and where growth starts one row behind it.
void CompareWithBand(cv::Mat& lit, const FieldLowering& lowering, const Band& band, cv::Rect valid, cv::Mat& out)
{
    thread_local Comparison c;
    const int width = valid.width;
    const int height = valid.height;
    const ptrdiff_t step = width + 2;
    const size_t area = size_t(step) * size_t(height + 2);
    if (c.marks.size() < area) {
        c.marks.resize(area);
        c.wider.resize(area);
    }
    c.front.resize(size_t(width));
    c.rowMarked.assign(size_t(height + 2), 0);
    c.rowWide.assign(size_t(height + 2), 0);
    c.stack.clear();
    uchar* const marks = c.marks.data();
    uchar* const wider = c.wider.data();
    std::memset(marks, 0, size_t(step));
    std::memset(wider, 0, size_t(step));
    std::memset(marks + (height + 1) * step, 0, size_t(step));
    std::memset(wider + (height + 1) * step, 0, size_t(step));
    // Where growth starts on padded row p, once rows p - 1..p + 1 are marked.
    const auto front = [&](int p) {
        const bool marksAround = c.rowMarked[size_t(p - 1)] | c.rowMarked[size_t(p)] | c.rowMarked[size_t(p + 1)];
        if (!c.rowWide[size_t(p)] || !marksAround)
            return;
        const uchar* here = marks + p * step + 1;
        FrontRow(wider + p * step + 1, here - step - 1, here, here + step - 1, c.front.data(), width);
        ForEachNonZero(c.front.data(), width, [&](int x) { c.stack.push_back(p * step + 1 + x); });
    };
    for (int y = 0; y < height; ++y) {
        const int at = valid.y + y;
        const int p = y + 1;
        lowering.Row(lit, at);
        uchar* m = marks + p * step;
        uchar* w = wider + p * step;
        m[0] = w[0] = 0;
        m[width + 1] = w[width + 1] = 0;
        bool wide = false;
        c.rowMarked[size_t(p)] = BandRow(lit.ptr<uchar>(at) + valid.x, band.Low(at) + valid.x, band.High(at) + valid.x,
                                         band.Tolerance(at) + valid.x, band.HalfTolerance(at) + valid.x,
                                         band.Counted(at) + valid.x, m + 1, w + 1, width, &wide);
        c.rowWide[size_t(p)] = wide;
        if (p > 1)
            front(p - 1);
    }
    if (height > 0)
        front(height);
    // Grown pixels take their value into the marks and leave `wider`, so
    // that one test tells whether a neighbour is still to take; what was
    // marked is never in `wider`.
    for (const ptrdiff_t i : c.stack) {
        marks[i] = wider[i];
        wider[i] = 0;
    }
    const ptrdiff_t around[8] = {-step - 1, -step, -step + 1, -1, 1, step - 1, step, step + 1};
    while (!c.stack.empty()) {
        const ptrdiff_t i = c.stack.back();
        c.stack.pop_back();
        for (const ptrdiff_t d : around) {
            const ptrdiff_t n = i + d;
            if (wider[n]) {
                marks[n] = wider[n];
                wider[n] = 0;
                c.stack.push_back(n);
            }
        }
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(out.ptr<uchar>(valid.y + y) + valid.x, marks + (y + 1) * step + 1, size_t(width));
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
        const FieldLowering lowering(anyGlare_ ? GlareLift(lit, mean_, band_.counted, valid, grid_, glare_)
                                               : std::vector<float>(),
                                     valid, grid_);
        CompareWithBand(lit, lowering, band_, valid, out);
        return true;
    });
    if (!done)
        Guarded("GrayMatch::Match", [&] {
            ZeroOut(out, size_.area() > 0 ? size_ : image.size());
            return true;
        });
    return done;
}
