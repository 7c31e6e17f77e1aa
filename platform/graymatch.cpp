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
// Lighting told from objects: a patch of the difference whose box is at
// most 1/kLightShare of the ROI is asked whether a smooth surface fitted
// around it (kLightMargin pixels beyond it at least) explains it.
constexpr int kLightShare = 4;
constexpr int kLightMargin = 12;
// At most this many patches are asked, each surface fitted to about this
// many pixels.
constexpr int kMostAsked = 3;
// Where patches of light are looked for: blocks of kLightBlock pixels that
// the marks fill to 1/kLightFill at least.
constexpr int kLightBlock = 16;
constexpr int kLightFill = 2;
constexpr double kSurfaceSamples = 300.0;
// A patch of light lies at most this many gray levels beyond the band: more
// is no soft reflection.
constexpr double kMostLightExcess = 40.0;
// A difference over more than 1/kMostExplained of the counted pixels is
// checked against the plainest reading of the crop.
constexpr int kMostExplained = 2;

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
bool CompareWithBand(cv::Mat& lit, const FieldLowering& lowering, const Band& band, cv::Rect valid, cv::Mat& out)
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
    return std::any_of(c.rowMarked.begin(), c.rowMarked.end(), [](uchar m) { return m != 0; });
}

// A smooth surface over a box: c0 + c1 u + c2 v + c3 u^2 + c4 u v + c5 v^2,
// u and v running -1..1 across the box.
struct Surface {
    cv::Rect box;
    cv::Vec6d c;
    double At(int x, int y) const
    {
        const double u = 2.0 * (x - box.x + 0.5) / box.width - 1.0;
        const double v = 2.0 * (y - box.y + 0.5) / box.height - 1.0;
        return c[0] + c[1] * u + c[2] * v + c[3] * u * u + c[4] * u * v + c[5] * v * v;
    }
};

// The smooth surface that the difference between the lit crop and the
// templates' mean follows over the box, fitted with Tukey's weights to
// every second pixel each way that counts, so that an object in the box
// does not pull it: a bump of light is such a surface, an object is not.
// False when too few pixels count.
bool FitSurface(const cv::Mat& lit, const cv::Mat& mean, const Band& band, cv::Rect box, Surface* surface)
{
    struct Sample {
        cv::Vec6d f;
        double r;
    };
    // Every second pixel each way, fewer on a large box: a smooth surface
    // needs no more.
    const int stride = std::max(2, int(std::sqrt(double(box.area()) / kSurfaceSamples)));
    std::vector<Sample> samples;
    samples.reserve(size_t(box.area() / (stride * stride) + box.width + box.height + 1));
    surface->box = box;
    for (int y = box.y; y < box.br().y; y += stride) {
        const uchar* l = lit.ptr<uchar>(y);
        const uchar* m = mean.ptr<uchar>(y);
        const uchar* c = band.Counted(y);
        const double v = 2.0 * (y - box.y + 0.5) / box.height - 1.0;
        for (int x = box.x; x < box.br().x; x += stride) {
            if (!c[x])
                continue;
            const double u = 2.0 * (x - box.x + 0.5) / box.width - 1.0;
            samples.push_back({cv::Vec6d(1.0, u, v, u * u, u * v, v * v), double(l[x]) - double(m[x])});
        }
    }
    if (samples.size() < 24)
        return false;
    std::vector<double> weights(samples.size(), 1.0);
    std::vector<double> residuals(samples.size());
    std::vector<double> sorted(samples.size());
    cv::Vec6d c(0, 0, 0, 0, 0, 0);
    for (int iteration = 0; iteration < 3; ++iteration) {
        if (iteration > 0) {
            for (size_t i = 0; i < samples.size(); ++i)
                residuals[i] = std::abs(samples[i].r - samples[i].f.dot(c));
            sorted = residuals;
            std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
            const double limit = 4.685 * std::max(1.0, 1.4826 * sorted[sorted.size() / 2]);
            for (size_t i = 0; i < samples.size(); ++i) {
                const double q = residuals[i] / limit;
                weights[i] = q < 1.0 ? (1 - q * q) * (1 - q * q) : 0.0;
            }
        }
        cv::Matx66d normal = cv::Matx66d::zeros();
        cv::Vec6d right(0, 0, 0, 0, 0, 0);
        for (size_t i = 0; i < samples.size(); ++i) {
            const double w = weights[i];
            if (w == 0.0)
                continue;
            const cv::Vec6d& f = samples[i].f;
            for (int r = 0; r < 6; ++r) {
                right[r] += w * f[r] * samples[i].r;
                for (int k = r; k < 6; ++k)
                    normal(r, k) += w * f[r] * f[k];
            }
        }
        for (int r = 0; r < 6; ++r)
            for (int k = 0; k < r; ++k)
                normal(r, k) = normal(k, r);
        cv::Vec6d solution;
        if (!cv::solve(normal, right, solution, cv::DECOMP_CHOLESKY) || !std::isfinite(solution[0]))
            return iteration > 0;
        c = solution;
        surface->c = c;
    }
    return true;
}

// Takes off the difference that is lighting rather than an object. A patch
// of light fills some blocks of the grid well; the thin marks along edges
// that a residual misalignment leaves fill none. Each group of touching
// blocks so filled, largest first and no larger than a share of the ROI,
// is asked whether a smooth surface of the difference around it explains
// every mark over it and a block around: with the surface taken off, none
// of them lies beyond the band any more. A soft bump of light has no edges
// for the surface to miss; an object's edges (a left-in part, a sheet, a
// chip) stay beyond the band and keep every mark there. Only the largest
// few groups are asked; what is left marked is the blob stage's to judge.
// Returns how many pixels are left marked.
int ClearLighting(const cv::Mat& lit, const cv::Mat& mean, const Band& band, cv::Rect valid, cv::Mat& out)
{
    const int side = kLightBlock;
    const int cols = (valid.width + side - 1) / side;
    const int rows = (valid.height + side - 1) / side;
    std::vector<int> fill(size_t(cols) * size_t(rows), 0);
    int total = 0;
    for (int y = 0; y < valid.height; ++y) {
        int* f = fill.data() + size_t(y / side) * size_t(cols);
        ForEachNonZero(out.ptr<uchar>(valid.y + y) + valid.x, valid.width, [&](int x) {
            ++f[x / side];
            ++total;
        });
    }
    cv::Mat filled(rows, cols, CV_8UC1, cv::Scalar(0));
    bool any = false;
    for (int k = 0; k < int(fill.size()); ++k) {
        if (fill[size_t(k)] * kLightFill >= side * side) {
            filled.at<uchar>(k / cols, k % cols) = 255;
            any = true;
        }
    }
    if (!any)
        return total;
    cv::Mat labels, stats, centroids;
    const int groups = cv::connectedComponentsWithStats(filled, labels, stats, centroids, 8, CV_32S);
    std::vector<int> order;
    for (int k = 1; k < groups; ++k)
        order.push_back(k);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return stats.at<int>(a, cv::CC_STAT_AREA) > stats.at<int>(b, cv::CC_STAT_AREA);
    });
    const int most = valid.area() / kLightShare;
    const cv::Rect whole(0, 0, valid.width, valid.height);
    int asked = 0;
    for (const int k : order) {
        if (asked == kMostAsked)
            break;
        // The group's blocks and one around them, in pixels of the crop.
        const cv::Rect blocks(stats.at<int>(k, cv::CC_STAT_LEFT) - 1, stats.at<int>(k, cv::CC_STAT_TOP) - 1,
                              stats.at<int>(k, cv::CC_STAT_WIDTH) + 2, stats.at<int>(k, cv::CC_STAT_HEIGHT) + 2);
        const cv::Rect over = (cv::Rect(blocks.x * side, blocks.y * side, blocks.width * side, blocks.height * side) &
                               whole) + valid.tl();
        if (over.area() > most)
            continue;
        double excess = 0.0;
        cv::minMaxLoc(out(over), nullptr, &excess);
        if (excess > kMostLightExcess)
            continue;
        ++asked;
        // The surface around it: as far again on every side.
        const int grow = std::max(kLightMargin, std::max(over.width, over.height) / 4);
        const cv::Rect around =
            cv::Rect(over.x - grow, over.y - grow, over.width + 2 * grow, over.height + 2 * grow) & valid;
        Surface surface;
        if (!FitSurface(lit, mean, band, around, &surface))
            continue;
        bool beyond = false;
        int cleared = 0;
        for (int y = over.y; y < over.br().y && !beyond; ++y) {
            const uchar* v = lit.ptr<uchar>(y);
            const uchar* low = band.Low(y);
            const uchar* high = band.High(y);
            const uchar* tolerance = band.Tolerance(y);
            ForEachNonZero(out.ptr<uchar>(y) + over.x, over.width, [&](int i) {
                const int x = over.x + i;
                const int lowered = int(std::lround(v[x] - surface.At(x, y)));
                const uchar p = uchar(std::clamp(lowered, 0, 255));
                beyond = beyond || BeyondBand(p, low[x], high[x], tolerance[x]) > 0;
                ++cleared;
            });
        }
        if (beyond)
            continue;
        for (int y = over.y; y < over.br().y; ++y)
            std::memset(out.ptr<uchar>(y) + over.x, 0, size_t(over.width));
        total -= cleared;
    }
    return total;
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
        countedPixels_ = cv::countNonZero(counted_);
        everyPixel_ = countedPixels_ == size_.area();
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

int GrayMatch::Compare(const cv::Mat& image, cv::Point2f shift, const GainPlane& gain, cv::Mat& out) const
{
    cv::Rect valid;
    cv::Mat lit = SmoothedShiftLit(image, shift, gain, &valid);
    // Excess below writes every pixel of the valid part.
    out.create(size_, CV_8UC1);
    ClearOutside(out, valid);
    if (valid.empty())
        return 0;
    // Row by row the glare taken off, then the excess over the band; what
    // is lighting rather than an object is taken off again.
    const FieldLowering lowering(anyGlare_ ? GlareLift(lit, mean_, band_.counted, valid, grid_, glare_)
                                           : std::vector<float>(),
                                 valid, grid_);
    return CompareWithBand(lit, lowering, band_, valid, out) ? ClearLighting(lit, mean_, band_, valid, out) : 0;
}

bool GrayMatch::Match(const cv::Mat& image, cv::Mat& out) const
{
    const bool fits = valid_ && IsGray8(image) && image.size() == size_;
    const bool done = fits && Guarded("GrayMatch::Match", [&] {
        const cv::Mat half = HalfSize(image);
        cv::Point2f shift = shift_.Find(half);
        if (std::abs(shift.x) < kLeastShift && std::abs(shift.y) < kLeastShift)
            shift = cv::Point2f();
        const GainPlane gain = FitGain(half, halfCounted_, everyPixel_, lighting_, size_);
        const int marked = Compare(image, shift, gain, out);
        if (marked == 0)
            return true;
        // A shift or a lighting plane gone astray (a fine repeated pattern
        // misleading the coarse guess of the shift, something in the crop
        // pulling the plane) makes most of the ROI a difference. Two other
        // readings are asked then: the shift sought over every position at
        // half resolution, and the crop as it lies under one gain (within
        // the same bounds). The smallest difference stands: a change of the
        // whole ROI that is real shows under every reading.
        if (marked * kMostExplained <= countedPixels_)
            return true;
        const cv::Point2f everywhere = shift_.FindEverywhere(half);
        const struct {
            cv::Point2f shift;
            GainPlane gain;
        } readings[] = {{everywhere, gain},
                        {cv::Point2f(), FitGain(half, halfCounted_, everyPixel_, lighting_, size_, true)}};
        int least = marked;
        cv::Mat other;
        for (const auto& reading : readings) {
            const int otherMarked = Compare(image, reading.shift, reading.gain, other);
            if (otherMarked < least) {
                VLOG(1) << "defect matcher: " << least << " of " << countedPixels_ << " pixels differ, "
                        << otherMarked << " under shift " << reading.shift << " and gain " << reading.gain.a << " "
                        << reading.gain.b << " " << reading.gain.c;
                least = otherMarked;
                other.copyTo(out);
            }
        }
        return true;
    });
    if (!done)
        Guarded("GrayMatch::Match", [&] {
            ZeroOut(out, size_.area() > 0 ? size_ : image.size());
            return true;
        });
    return done;
}
