#include "matchsupport.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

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

namespace {

// Too plain to tell a shift: the reference's standard deviation over the
// window, gray levels.
constexpr double kLeastStructure = 1.5;
// A correlation peak below this is no answer.
constexpr double kLeastCorrelation = 0.3;
constexpr int kLeastWindow = 8;

}  // namespace

cv::Mat HalfSize(const cv::Mat& crop)
{
    cv::Mat half;
    if (crop.cols >= 2 && crop.rows >= 2)
        cv::resize(crop, half, cv::Size(crop.cols / 2, crop.rows / 2), 0, 0, cv::INTER_AREA);
    return half;
}

cv::Mat HalfCounted(const cv::Mat& counted)
{
    const cv::Mat half = HalfSize(counted);
    cv::Mat whole;
    if (!half.empty())
        cv::compare(half, 254, whole, cv::CMP_GT);
    return whole;
}

namespace {

// The largest centred reference value in the 16-bit model; smaller still
// where a wide window's row sums would leave 32 bits.
constexpr double kMostCentred = 4096.0;

// Sum of values (8-bit, the window moved into them) times weights (16-bit,
// the window's size).
MATCH_LANES int64_t WindowDot(const cv::Mat& values, cv::Rect at, const cv::Mat& weights)
{
    int64_t total = 0;
    for (int y = 0; y < at.height; ++y) {
        const uchar* __restrict a = values.ptr<uchar>(at.y + y) + at.x;
        const int16_t* __restrict w = weights.ptr<int16_t>(y);
        int row = 0;
        for (int x = 0; x < at.width; ++x)
            row += int(a[x]) * int(w[x]);
        total += row;
    }
    return total;
}

}  // namespace

bool ShiftFinder::Level::Train(const cv::Mat& reference, const cv::Mat& counted, int pixels)
{
    size = reference.size();
    reach = pixels;
    if (size.width - 2 * reach < kLeastWindow || size.height - 2 * reach < kLeastWindow)
        return false;
    window = cv::Rect(reach, reach, size.width - 2 * reach, size.height - 2 * reach);
    // Only pixels made of counted pixels alone count.
    cv::compare(counted(window), 254, cover, cv::CMP_GT);
    cv::Mat values;
    reference(window).convertTo(values, CV_32F);
    cv::Mat real;
    if (cv::countNonZero(cover) == window.area()) {
        cover.release();
        weightSum = window.area();
        real = values - cv::mean(values)[0];
    } else {
        cv::Mat weights;
        cover.convertTo(weights, CV_32F, 1.0 / 255);
        weightSum = cv::sum(weights)[0];
        if (weightSum < kLeastWindow * kLeastWindow)
            return false;
        real = (values - values.dot(weights) / weightSum).mul(weights);
    }
    energy = real.dot(real);
    // In whole numbers, so that a correlation is a sum of 16-bit products.
    double largest = 0.0;
    cv::minMaxLoc(cv::abs(real), nullptr, &largest);
    const double most = std::min(kMostCentred, double(std::numeric_limits<int>::max()) / (255.0 * window.width));
    scale = largest > 0.0 ? most / largest : 1.0;
    real.convertTo(centred, CV_16S, scale);
    return std::sqrt(energy / weightSum) >= kLeastStructure;
}

double ShiftFinder::Level::Spread(const cv::Mat& values) const
{
    int64_t sum = 0;
    int64_t squares = 0;
    for (int y = 0; y < window.height; ++y) {
        const uchar* __restrict a = values.ptr<uchar>(window.y + y) + window.x;
        const uchar* __restrict c = cover.empty() ? nullptr : cover.ptr<uchar>(y);
        int rowSum = 0;
        int rowSquares = 0;
        for (int x = 0; x < window.width; ++x) {
            const int v = c ? (a[x] & c[x]) : a[x];
            rowSum += v;
            rowSquares += v * v;
        }
        sum += rowSum;
        squares += rowSquares;
    }
    const double variance = double(squares) - double(sum) * double(sum) / weightSum;
    return variance > 1e-6 ? std::sqrt(variance * energy) : 0.0;
}

double ShiftFinder::Level::Score(const cv::Mat& values, double spread, int ox, int oy) const
{
    return double(WindowDot(values, window + cv::Point(ox, oy), centred)) / scale / spread;
}

bool ShiftFinder::Train(const cv::Mat& reference, const cv::Mat& counted, int maxShift)
{
    *this = ShiftFinder();
    // One half-resolution pixel beyond the largest shift, so that the peak
    // of one at the limit still has a neighbour on each side.
    const int reach = (std::max(1, maxShift) + 1) / 2 + 1;
    const cv::Mat half = HalfSize(reference);
    const cv::Mat halfCounted = HalfSize(counted);
    usable_ = half_.Train(half, halfCounted, reach) &&
              quarter_.Train(HalfSize(half), HalfSize(halfCounted), (reach + 1) / 2);
    return usable_;
}

cv::Point2f ShiftFinder::Find(const cv::Mat& half) const
{
    if (!usable_ || half.size() != half_.size)
        return {};
    const cv::Mat& values = half;
    const cv::Mat quarter = HalfSize(half);

    // The best whole shift at a quarter of the resolution: no clear answer
    // when even the best correlates poorly.
    const double quarterSpread = quarter_.Spread(quarter);
    if (quarterSpread <= 0.0)
        return {};
    int qx = 0, qy = 0;
    double best = -2.0;
    for (int oy = -quarter_.reach; oy <= quarter_.reach; ++oy)
        for (int ox = -quarter_.reach; ox <= quarter_.reach; ++ox) {
            const double s = quarter_.Score(quarter, quarterSpread, ox, oy);
            if (s > best) {
                best = s;
                qx = ox;
                qy = oy;
            }
        }
    if (best < kLeastCorrelation)
        return {};

    // Then at half resolution from there, climbing to the peak one step
    // across or down at a time. The parabola below needs no normalisation,
    // so the correlation is taken raw.
    const int reach = half_.reach;
    const int side = 2 * reach + 1;
    std::vector<double> score(size_t(side * side), std::numeric_limits<double>::quiet_NaN());
    const auto at = [&](int ox, int oy) -> double& { return score[size_t((oy + reach) * side + ox + reach)]; };
    const auto scored = [&](int ox, int oy) {
        double& s = at(ox, oy);
        if (std::isnan(s))
            s = half_.Score(values, 1.0, ox, oy);
        return s;
    };
    int bx = std::clamp(2 * qx, -reach, reach);
    int by = std::clamp(2 * qy, -reach, reach);
    for (int step = 0; step < 4 * side; ++step) {
        int nx = bx, ny = by;
        double top = scored(bx, by);
        const int dx[4] = {-1, 1, 0, 0};
        const int dy[4] = {0, 0, -1, 1};
        for (int n = 0; n < 4; ++n) {
            const int ox = bx + dx[n], oy = by + dy[n];
            if (std::abs(ox) <= reach && std::abs(oy) <= reach && scored(ox, oy) > top) {
                top = at(ox, oy);
                nx = ox;
                ny = oy;
            }
        }
        if (nx == bx && ny == by)
            break;
        bx = nx;
        by = ny;
    }
    return Refined(score, bx, by);
}

cv::Point2f ShiftFinder::Refined(const std::vector<double>& score, int bx, int by) const
{
    const int reach = half_.reach;
    const int side = 2 * reach + 1;
    const auto at = [&](int ox, int oy) { return score[size_t((oy + reach) * side + ox + reach)]; };
    // A parabola through the peak and its neighbours, where both exist.
    const auto below = [](double a, double b, double c) {
        const double curve = a - 2 * b + c;
        return curve < -1e-9 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
    };
    double fx = 0.0, fy = 0.0;
    if (bx > -reach && bx < reach)
        fx = below(at(bx - 1, by), at(bx, by), at(bx + 1, by));
    if (by > -reach && by < reach)
        fy = below(at(bx, by - 1), at(bx, by), at(bx, by + 1));
    return cv::Point2f(float(2.0 * (bx + fx)), float(2.0 * (by + fy)));
}

cv::Point2f ShiftFinder::FindEverywhere(const cv::Mat& half) const
{
    if (!usable_ || half.size() != half_.size)
        return {};
    const double spread = half_.Spread(half);
    if (spread <= 0.0)
        return {};
    const int reach = half_.reach;
    const int side = 2 * reach + 1;
    std::vector<double> score(size_t(side * side));
    int bx = 0, by = 0;
    double best = -2.0;
    for (int oy = -reach; oy <= reach; ++oy)
        for (int ox = -reach; ox <= reach; ++ox) {
            const double s = half_.Score(half, spread, ox, oy);
            score[size_t((oy + reach) * side + ox + reach)] = s;
            if (s > best) {
                best = s;
                bx = ox;
                by = oy;
            }
        }
    if (best < kLeastCorrelation)
        return {};
    return Refined(score, bx, by);
}

namespace {

// Per axis the smoothing [1 2 1] / 4 after linear interpolation at the
// fraction f of a pixel: four taps (1 - f, 2 - f, 1 + f, f) / 4, in 1/256
// steps; the edge repeated where the taps leave the crop.
struct Taps {
    int first;  // offset of the first tap
    uint16_t k[4];
};

Taps TapsFor(float d)
{
    const int whole = int(std::floor(d));
    const int a = std::clamp(int(std::lround((d - whole) * 64)), 0, 64);
    return Taps{whole - 1, {uint16_t(64 - a), uint16_t(128 - a), uint16_t(64 + a), uint16_t(a)}};
}

// The strips the shift leaves without real pixels, rounded up, cut off.
cv::Rect ShiftedValid(cv::Size crop, cv::Point2f shift)
{
    const int left = shift.x < 0 ? int(std::ceil(-shift.x)) : 0;
    const int right = shift.x > 0 ? int(std::ceil(shift.x)) : 0;
    const int top = shift.y < 0 ? int(std::ceil(-shift.y)) : 0;
    const int bottom = shift.y > 0 ? int(std::ceil(shift.y)) : 0;
    return cv::Rect(left, top, std::max(0, crop.width - left - right), std::max(0, crop.height - top - bottom));
}

// Across: rounded back to gray levels.
MATCH_LANES cv::Mat ShiftAcross(const cv::Mat& crop, const Taps& tx)
{
    const int cols = crop.cols;
    const int rows = crop.rows;
    cv::Mat across(rows, cols, CV_8UC1);
    const int from = std::clamp(-tx.first, 0, cols);
    const int to = std::clamp(cols - 3 - tx.first, from, cols);
    for (int y = 0; y < rows; ++y) {
        const uchar* __restrict s = crop.ptr<uchar>(y);
        uchar* __restrict h = across.ptr<uchar>(y);
        const auto clamped = [&](int x) {
            int sum = 128;
            for (int i = 0; i < 4; ++i)
                sum += tx.k[i] * s[std::clamp(x + tx.first + i, 0, cols - 1)];
            return uchar(sum >> 8);
        };
        for (int x = 0; x < from; ++x)
            h[x] = clamped(x);
        const uchar* __restrict a = s + tx.first;
        // Each product and their sum stay below 2^16: 16-bit lanes.
        for (int x = from; x < to; ++x) {
            const uint16_t sum = uint16_t(uint16_t(tx.k[0] * a[x]) + uint16_t(tx.k[1] * a[x + 1]) +
                                          uint16_t(tx.k[2] * a[x + 2]) + uint16_t(tx.k[3] * a[x + 3]) + 128);
            h[x] = uchar(sum >> 8);
        }
        for (int x = to; x < cols; ++x)
            h[x] = clamped(x);
    }
    return across;
}

// Down, one row from the four rows of `across` its taps fall on.
inline uint16_t DownSum(const uint16_t* k, uchar a, uchar b, uchar c, uchar d)
{
    return uint16_t(uint16_t(uint16_t(k[0] * a) + uint16_t(k[1] * b) + uint16_t(k[2] * c) + uint16_t(k[3] * d) +
                             128) >>
                    8);
}

MATCH_LANES void DownRow(const uint16_t* k, const uchar* __restrict r0, const uchar* __restrict r1, const uchar* __restrict r2,
             const uchar* __restrict r3, uchar* __restrict o, int n)
{
    for (int x = 0; x < n; ++x)
        o[x] = uchar(DownSum(k, r0[x], r1[x], r2[x], r3[x]));
}

// The same, times the row's gains (1/128 steps).
MATCH_LANES void DownRowLit(const uint16_t* k, const uchar* __restrict r0, const uchar* __restrict r1,
                const uchar* __restrict r2, const uchar* __restrict r3, const uint16_t* __restrict g,
                uchar* __restrict o, int n)
{
    for (int x = 0; x < n; ++x) {
        const uint16_t v = uint16_t(uint16_t(DownSum(k, r0[x], r1[x], r2[x], r3[x]) * g[x] + 64) >> 7);
        o[x] = uchar(v > 255 ? 255 : v);
    }
}

// The rows of `across` row y's taps fall on.
struct DownRows {
    const uchar* r[4];
    DownRows(const cv::Mat& across, const Taps& ty, int y)
    {
        for (int i = 0; i < 4; ++i)
            r[i] = across.ptr<uchar>(std::clamp(y + ty.first + i, 0, across.rows - 1));
    }
};

}  // namespace

cv::Mat SmoothedShift(const cv::Mat& crop, cv::Point2f shift, cv::Rect* valid)
{
    *valid = ShiftedValid(crop.size(), shift);
    if (shift.x == 0.0f && shift.y == 0.0f)
        return Smoothed(crop);
    const Taps ty = TapsFor(shift.y);
    const cv::Mat across = ShiftAcross(crop, TapsFor(shift.x));
    cv::Mat out(crop.rows, crop.cols, CV_8UC1);
    for (int y = 0; y < crop.rows; ++y) {
        const DownRows d(across, ty, y);
        DownRow(ty.k, d.r[0], d.r[1], d.r[2], d.r[3], out.ptr<uchar>(y), crop.cols);
    }
    return out;
}

namespace {

// The gain's limits (FitGain).
constexpr double kLeastGain = 0.8;
constexpr double kMostGain = 1.25;
constexpr double kMostRamp = 0.25;

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Adds a row of gray levels (where they count, when `counted` is given)
// into per-column sums.
MATCH_LANES void AddRow(const uchar* __restrict row, const uchar* __restrict counted, uint16_t* __restrict sums, int n)
{
    if (counted) {
        for (int x = 0; x < n; ++x)
            sums[x] = uint16_t(sums[x] + (row[x] & counted[x]));
    } else {
        for (int x = 0; x < n; ++x)
            sums[x] = uint16_t(sums[x] + row[x]);
    }
}

// The sums of an 8-bit image's whole side x side blocks (of the pixels that
// count, when `counted` is given: 255 where they do), one a block, row by
// row; partial blocks at the right and bottom are left out. Whole numbers,
// so exact.
std::vector<double> BlockSums(const cv::Mat& image, const cv::Mat* counted, int side, cv::Size* blocks)
{
    *blocks = cv::Size(image.cols / side, image.rows / side);
    std::vector<double> sums;
    if (blocks->area() == 0)
        return sums;
    sums.resize(size_t(blocks->area()));
    const int width = blocks->width * side;
    std::vector<uint16_t> columns(static_cast<size_t>(width));  // side x 255 fits
    for (int by = 0; by < blocks->height; ++by) {
        std::fill(columns.begin(), columns.end(), uint16_t(0));
        for (int y = by * side; y < (by + 1) * side; ++y)
            AddRow(image.ptr<uchar>(y), counted ? counted->ptr<uchar>(y) : nullptr, columns.data(), width);
        for (int bx = 0; bx < blocks->width; ++bx) {
            int sum = 0;
            for (int x = bx * side; x < (bx + 1) * side; ++x)
                sum += columns[size_t(x)];
            sums[size_t(by * blocks->width + bx)] = double(sum);
        }
    }
    return sums;
}

}  // namespace

Lighting LightingOf(const cv::Mat& halfReference, const cv::Mat& halfCounted, bool everyPixel)
{
    Lighting l;
    l.sums = BlockSums(halfReference, everyPixel ? nullptr : &halfCounted, kLightingBlock / 2, &l.blocks);
    cv::Mat ones;
    if (!halfCounted.empty()) {
        cv::compare(halfCounted, 0, ones, cv::CMP_NE);
        ones &= 1;
    }
    l.counts = BlockSums(ones, nullptr, kLightingBlock / 2, &l.blocks);
    return l;
}

GainPlane FitGain(const cv::Mat& half, const cv::Mat& halfCounted, bool everyPixel, const Lighting& lighting,
                  cv::Size crop, bool flat)
{
    cv::Size blocks;
    const std::vector<double> sumCrop =
        BlockSums(half, everyPixel ? nullptr : &halfCounted, kLightingBlock / 2, &blocks);
    const std::vector<double>& sumReference = lighting.sums;
    const std::vector<double>& count = lighting.counts;
    const int side = kLightingBlock / 2;
    if (blocks != lighting.blocks)
        return GainPlane();
    struct Point {
        double x, y, ratio, weight;
    };
    std::vector<Point> points;
    for (int k = 0; k < blocks.area(); ++k) {
        const double n = count[size_t(k)];
        if (2 * n < side * side || 2 * sumCrop[size_t(k)] < n || 2 * sumReference[size_t(k)] < n)
            continue;
        // Block centres in the crop's full-resolution coordinates, -1..1.
        points.push_back({2.0 * (k % blocks.width + 0.5) * kLightingBlock / crop.width - 1.0,
                          2.0 * (k / blocks.width + 0.5) * kLightingBlock / crop.height - 1.0,
                          sumReference[size_t(k)] / sumCrop[size_t(k)], n});
    }
    GainPlane plane;
    if (points.empty())
        return plane;
    std::vector<double> ratios;
    for (const Point& p : points)
        ratios.push_back(p.ratio);
    plane.a = std::clamp(Median(ratios), kLeastGain, kMostGain);
    if (flat || points.size() < 6)
        return plane;

    std::vector<double> weights(points.size(), 1.0);
    for (int iteration = 0; iteration < 4; ++iteration) {
        if (iteration > 0) {
            std::vector<double> residuals;
            for (const Point& p : points)
                residuals.push_back(std::abs(p.ratio - plane.At(p.x, p.y)));
            const double limit = 4.685 * std::max(0.004, 1.4826 * Median(residuals));
            for (size_t i = 0; i < points.size(); ++i) {
                const double r = residuals[i] / limit;
                weights[i] = r < 1.0 ? (1 - r * r) * (1 - r * r) : 0.0;
            }
        }
        cv::Matx33d normal = cv::Matx33d::zeros();
        cv::Vec3d right(0, 0, 0);
        for (size_t i = 0; i < points.size(); ++i) {
            const Point& p = points[i];
            const double w = weights[i] * p.weight;
            const cv::Vec3d f(1.0, p.x, p.y);
            for (int r = 0; r < 3; ++r) {
                right[r] += w * f[r] * p.ratio;
                for (int c = 0; c < 3; ++c)
                    normal(r, c) += w * f[r] * f[c];
            }
        }
        cv::Vec3d solution;
        if (!cv::solve(normal, right, solution, cv::DECOMP_SVD) || !std::isfinite(solution[0]))
            break;
        plane.a = solution[0];
        plane.b = solution[1];
        plane.c = solution[2];
    }
    plane.a = std::clamp(plane.a, kLeastGain, kMostGain);
    plane.b = std::clamp(plane.b, -kMostRamp, kMostRamp);
    plane.c = std::clamp(plane.c, -kMostRamp, kMostRamp);
    return plane;
}

namespace {

// The gain in 1/128 steps: at most 1.75 (FitGain's limits), so that gray x
// gain stays below 2^16 in 16-bit lanes. Across a row it changes as
// `across` does; down the rows only its level changes.
class GainRows {
public:
    GainRows(const GainPlane& gain, cv::Size crop)
        : gain_(gain), rows_(crop.height), across_(size_t(crop.width)), row_(size_t(crop.width))
    {
        for (int x = 0; x < crop.width; ++x)
            across_[size_t(x)] = int16_t(std::lround(128.0 * gain.b * (2.0 * (x + 0.5) / crop.width - 1.0)));
    }
    // Row y's gains over columns from..to-1 (indexed by column).
    const uint16_t* Row(int y, int from, int to)
    {
        const int16_t level = int16_t(std::lround(128.0 * (gain_.a + gain_.c * (2.0 * (y + 0.5) / rows_ - 1.0))));
        const int16_t* __restrict a = across_.data();
        uint16_t* __restrict g = row_.data();
        for (int x = from; x < to; ++x) {
            const int16_t v = int16_t(level + a[x]);
            g[x] = uint16_t(v < 0 ? 0 : (v > 224 ? 224 : v));
        }
        return row_.data();
    }

private:
    GainPlane gain_;
    int rows_;
    std::vector<int16_t> across_;
    std::vector<uint16_t> row_;
};

MATCH_LANES void LitRow(const uchar* __restrict c, const uint16_t* __restrict g, uchar* __restrict l, int n)
{
    for (int x = 0; x < n; ++x) {
        const uint16_t v = uint16_t(uint16_t(c[x] * g[x] + 64) >> 7);
        l[x] = uchar(v > 255 ? 255 : v);
    }
}

}  // namespace

cv::Mat Relit(const cv::Mat& crop, const GainPlane& gain, cv::Rect valid)
{
    cv::Mat lit(crop.size(), CV_8UC1);
    ClearOutside(lit, valid);
    GainRows gains(gain, crop.size());
    for (int y = valid.y; y < valid.br().y; ++y) {
        const uint16_t* g = gains.Row(y, valid.x, valid.br().x);
        LitRow(crop.ptr<uchar>(y) + valid.x, g + valid.x, lit.ptr<uchar>(y) + valid.x, valid.width);
    }
    return lit;
}

cv::Mat SmoothedShiftLit(const cv::Mat& crop, cv::Point2f shift, const GainPlane& gain, cv::Rect* valid)
{
    *valid = ShiftedValid(crop.size(), shift);
    if (shift.x == 0.0f && shift.y == 0.0f)
        return Relit(Smoothed(crop), gain, *valid);
    const Taps ty = TapsFor(shift.y);
    const cv::Mat across = ShiftAcross(crop, TapsFor(shift.x));
    cv::Mat lit(crop.size(), CV_8UC1);
    ClearOutside(lit, *valid);
    GainRows gains(gain, crop.size());
    const cv::Rect v = *valid;
    for (int y = v.y; y < v.br().y; ++y) {
        const DownRows d(across, ty, y);
        const uint16_t* g = gains.Row(y, v.x, v.br().x);
        DownRowLit(ty.k, d.r[0] + v.x, d.r[1] + v.x, d.r[2] + v.x, d.r[3] + v.x, g + v.x, lit.ptr<uchar>(y) + v.x,
                   v.width);
    }
    return lit;
}

namespace {

FieldAxis AxisAt(int pixel, int side, int blocks)
{
    const float at = (float(pixel) + 0.5f) / float(side) - 0.5f;
    int first = int(std::floor(at));
    float towards = at - float(first);
    if (first < 0) {
        first = 0;
        towards = 0.0f;
    }
    if (first >= blocks - 1) {
        first = blocks - 1;
        towards = 0.0f;
    }
    return {first, std::min(first + 1, blocks - 1), towards};
}

// One pixel less the field rounded to the nearest whole gray level (ties to
// even, as OpenCV rounds), kept to 0..255. Adding and taking off 1.5 x 2^23
// rounds a float so, in vector lanes too.
inline int Rounded(float field)
{
    constexpr float kRounder = 12582912.0f;
    return int((field + kRounder) - kRounder);
}

inline uchar Lowered(uchar pixel, float field)
{
    const int v = int(pixel) - Rounded(field);
    return uchar(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

namespace {

// The field along grid row r at the given columns (where each lies between
// the blocks' centres). The values are halves of whole gray levels and the
// steps between the centres 1/32 of the way, so that every sum and product
// here and in TakeField is exact: across first or down first comes to the
// same.
void FieldAcross(const std::vector<float>& field, const BlockGrid& grid, int r, const FieldAxis* columns, size_t n,
                 float* out)
{
    const float* row = field.data() + size_t(r) * size_t(grid.cols);
    for (size_t i = 0; i < n; ++i) {
        const float a = row[columns[i].first];
        out[i] = a + columns[i].towards * (row[columns[i].second] - a);
    }
}

// The field between two rows of it (`towards` of the way from top to
// bottom), rounded as Lowered rounds it.
MATCH_LANES void FieldDown(const float* __restrict top, const float* __restrict bottom, float towards,
                           int16_t* __restrict out, int n)
{
    for (int x = 0; x < n; ++x)
        out[x] = int16_t(Rounded(top[x] + towards * (bottom[x] - top[x])));
}

// Pixels less the field between two rows of it, kept to 0..255.
MATCH_LANES void LowerRow(uchar* __restrict pixels, const float* __restrict top, const float* __restrict bottom,
                          float towards, int n)
{
    for (int x = 0; x < n; ++x) {
        const int v = int(pixels[x]) - Rounded(top[x] + towards * (bottom[x] - top[x]));
        pixels[x] = uchar(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

}  // namespace

FieldLowering::FieldLowering(const std::vector<float>& field, cv::Rect valid, const BlockGrid& grid) : grid_(grid)
{
    int x0 = grid.cols, y0 = grid.rows, x1 = -1, y1 = -1;
    for (int k = 0; k < int(field.size()); ++k) {
        if (field[size_t(k)] == 0.0f)
            continue;
        x0 = std::min(x0, k % grid.cols);
        x1 = std::max(x1, k % grid.cols);
        y0 = std::min(y0, k / grid.cols);
        y1 = std::max(y1, k / grid.cols);
    }
    if (x1 < 0)
        return;
    // The field is 0 from the centres of the blocks around these on.
    const int side = grid.side;
    area_ = cv::Rect(cv::Point((x0 - 1) * side, (y0 - 1) * side), cv::Point((x1 + 2) * side, (y1 + 2) * side)) & valid;
    if (area_.empty())
        return;
    // The field across the area's columns along each grid row its rows
    // fall between; Row takes it down from there.
    std::vector<FieldAxis> columns;
    for (int x = area_.x; x < area_.br().x; ++x)
        columns.push_back(AxisAt(x, side, grid.cols));
    firstRow_ = AxisAt(area_.y, side, grid.rows).first;
    const int lastRow = AxisAt(area_.br().y - 1, side, grid.rows).second;
    across_.resize(size_t(lastRow - firstRow_ + 1) * columns.size());
    for (int r = firstRow_; r <= lastRow; ++r)
        FieldAcross(field, grid, r, columns.data(), columns.size(),
                    across_.data() + size_t(r - firstRow_) * columns.size());
}

void FieldLowering::Row(cv::Mat& image, int y) const
{
    if (y < area_.y || y >= area_.br().y)
        return;
    const FieldAxis down = AxisAt(y, grid_.side, grid_.rows);
    const size_t width = size_t(area_.width);
    LowerRow(image.ptr<uchar>(y) + area_.x, across_.data() + size_t(down.first - firstRow_) * width,
             across_.data() + size_t(down.second - firstRow_) * width, down.towards, area_.width);
}

void LowerByField(cv::Mat& image, const std::vector<float>& field, cv::Rect valid, const BlockGrid& grid)
{
    const FieldLowering lowering(field, valid, grid);
    for (int y = lowering.Area().y; y < lowering.Area().br().y; ++y)
        lowering.Row(image, y);
}

namespace {

// Batcher's odd-even merge sort of 16 values, run on eight blocks' values
// at once (a lane each): compare-exchanges without branches, where sorting
// a few values by comparisons costs a mispredicted branch at nearly every
// step.
constexpr int kNetworkSize = 16;
constexpr int kLanes = 8;
constexpr int kNetwork[][2] = {
    {0, 1},   {2, 3},   {0, 2},   {1, 3},   {1, 2},   {4, 5},   {6, 7},   {4, 6},   {5, 7},   {5, 6},   {0, 4},
    {2, 6},   {2, 4},   {1, 5},   {3, 7},   {3, 5},   {1, 2},   {3, 4},   {5, 6},   {8, 9},   {10, 11}, {8, 10},
    {9, 11},  {9, 10},  {12, 13}, {14, 15}, {12, 14}, {13, 15}, {13, 14}, {8, 12},  {10, 14}, {10, 12}, {9, 13},
    {11, 15}, {11, 13}, {9, 10},  {11, 12}, {13, 14}, {0, 8},   {4, 12},  {4, 8},   {2, 10},  {6, 14},  {6, 10},
    {2, 4},   {6, 8},   {10, 12}, {1, 9},   {5, 13},  {5, 9},   {3, 11},  {7, 15},  {7, 11},  {3, 5},   {7, 9},
    {11, 13}, {1, 2},   {3, 4},   {5, 6},   {7, 8},   {9, 10},  {11, 12}, {13, 14},
};

template <int A, int B>
inline void Exchange(cv::v_int16x8* v)
{
    const cv::v_int16x8 a = v[A];
    v[A] = cv::v_min(a, v[B]);
    v[B] = cv::v_max(a, v[B]);
}

template <size_t... I>
inline void SortLanes(cv::v_int16x8* v, std::index_sequence<I...>)
{
    (Exchange<kNetwork[I][0], kNetwork[I][1]>(v), ...);
}

// Up to eight blocks' values (at most kNetworkSize each, rows of lanes) and
// the median of each: its value at index n / 2 once sorted.
struct MedianLanes {
    alignas(16) int16_t values[kNetworkSize][kLanes] = {};
    int count[kLanes] = {};
    size_t block[kLanes] = {};
    int used = 0;

    void Sort(std::vector<float>& medians)
    {
        cv::v_int16x8 v[kNetworkSize];
        for (int i = 0; i < kNetworkSize; ++i)
            v[i] = cv::v_load_aligned(values[i]);
        SortLanes(v, std::make_index_sequence<std::size(kNetwork)>());
        for (int i = 0; i < kNetworkSize; ++i)
            cv::v_store_aligned(values[i], v[i]);
        for (int lane = 0; lane < used; ++lane)
            medians[block[lane]] = float(values[count[lane] / 2][lane]);
        used = 0;
    }
};

}  // namespace

BlockSamples::BlockSamples(const cv::Mat& image, const cv::Mat& reference, const cv::Mat& counted, cv::Rect valid,
                           const BlockGrid& grid, const std::vector<float>& wanted)
    : grid_(grid)
{
    // The lattice's columns of each column of blocks, and rows of each row.
    const auto lattice = [&](int blocks, int start, int end, int side, std::vector<FieldAxis>& axes) {
        std::vector<int> from(size_t(blocks) + 1, 0);
        for (int b = 0; b < blocks; ++b) {
            from[size_t(b)] = int(axes.size());
            const int first = std::max(b * side, start);
            const int last = std::min((b + 1) * side, end);
            for (int p = first + 1; p < last; p += 4)
                axes.push_back(AxisAt(p, side, blocks));
        }
        from[size_t(blocks)] = int(axes.size());
        return from;
    };
    const cv::Rect inside = valid & cv::Rect(0, 0, image.cols, image.rows);
    const std::vector<int> columnsOf = lattice(grid.cols, inside.x, inside.br().x, grid.side, across_);
    const std::vector<int> rowsOf = lattice(grid.rows, inside.y, inside.br().y, grid.side, down_);
    // Where each of the lattice's columns and rows lies in the image.
    const auto places = [&](int blocks, int start, int side, const std::vector<int>& from) {
        std::vector<int> place(size_t(from[size_t(blocks)]));
        for (int b = 0; b < blocks; ++b)
            for (int i = from[size_t(b)]; i < from[size_t(b) + 1]; ++i)
                place[size_t(i)] = std::max(b * side, start) + 1 + 4 * (i - from[size_t(b)]);
        return place;
    };
    const std::vector<int> xs = places(grid.cols, inside.x, grid.side, columnsOf);
    const std::vector<int> ys = places(grid.rows, inside.y, grid.side, rowsOf);
    const int columns = int(across_.size());
    const size_t most = across_.size() * down_.size();
    cells_.resize(most);
    values_.resize(most);
    references_.resize(most);
    int* __restrict cells = cells_.data();
    uchar* __restrict values = values_.data();
    uchar* __restrict references = references_.data();
    int n = 0;
    first_.reserve(grid.Count() + 1);
    for (int k = 0; k < int(grid.Count()); ++k) {
        first_.push_back(n);
        if (wanted[size_t(k)] <= 0.0f)
            continue;
        const int bx = k % grid.cols;
        const int by = k / grid.cols;
        const int i0 = columnsOf[size_t(bx)];
        const int i1 = columnsOf[size_t(bx) + 1];
        for (int r = rowsOf[size_t(by)]; r < rowsOf[size_t(by) + 1]; ++r) {
            const int y = ys[size_t(r)];
            const uchar* c = Band::Row(counted, y);
            const uchar* v = image.ptr<uchar>(y);
            const uchar* t = reference.ptr<uchar>(y);
            const int cell = r * columns;
            for (int i = i0; i < i1; ++i) {
                const int x = xs[size_t(i)];
                if (!c[x])
                    continue;
                cells[n] = cell + i;
                values[n] = v[x];
                references[n] = t[x];
                ++n;
            }
        }
    }
    first_.push_back(n);
}

std::vector<float> BlockSamples::Medians(const std::vector<float>* field) const
{
    std::vector<float> medians(grid_.Count(), 0.0f);
    const int least = std::max(1, grid_.side * grid_.side / 64);
    // The field at every point of the lattice, taken as LowerByField takes
    // it.
    std::vector<int16_t> onLattice;
    if (field) {
        const size_t columns = across_.size();
        std::vector<float> across(size_t(grid_.rows) * columns);
        for (int r = 0; r < grid_.rows; ++r)
            FieldAcross(*field, grid_, r, across_.data(), columns, across.data() + size_t(r) * columns);
        onLattice.resize(columns * down_.size());
        for (size_t j = 0; j < down_.size(); ++j)
            FieldDown(across.data() + size_t(down_[j].first) * columns, across.data() + size_t(down_[j].second) * columns,
                      down_[j].towards, onLattice.data() + j * columns, int(columns));
    }
    // The block's values into `to` (stride apart).
    const auto gather = [&](size_t k, int16_t* to, size_t stride) {
        int n = 0;
        for (int i = first_[k]; i < first_[k + 1]; ++i) {
            int v = values_[size_t(i)];
            if (field) {
                const int lowered = v - onLattice[size_t(cells_[size_t(i)])];
                v = lowered < 0 ? 0 : (lowered > 255 ? 255 : lowered);
            }
            to[size_t(n++) * stride] = int16_t(v - int(references_[size_t(i)]));
        }
        return n;
    };
    size_t most = 0;
    for (size_t k = 0; k + 1 < first_.size(); ++k)
        most = std::max(most, size_t(first_[k + 1] - first_[k]));
    if (most > size_t(kNetworkSize)) {
        std::vector<int16_t> values(most);
        for (size_t k = 0; k < grid_.Count(); ++k) {
            const int n = gather(k, values.data(), 1);
            if (n < least)
                continue;
            std::nth_element(values.begin(), values.begin() + n / 2, values.begin() + n);
            medians[k] = float(values[size_t(n / 2)]);
        }
        return medians;
    }
    MedianLanes lanes;
    for (size_t k = 0; k < grid_.Count(); ++k) {
        const int lane = lanes.used;
        const int n = gather(k, &lanes.values[0][lane], kLanes);
        if (n < least)
            continue;
        // The rest of the lane sorts behind the values.
        for (int i = n; i < kNetworkSize; ++i)
            lanes.values[i][lane] = std::numeric_limits<int16_t>::max();
        lanes.count[lane] = n;
        lanes.block[lane] = k;
        if (++lanes.used == kLanes)
            lanes.Sort(medians);
    }
    if (lanes.used > 0)
        lanes.Sort(medians);
    return medians;
}

void ClearOutside(cv::Mat& image, cv::Rect part)
{
    part &= cv::Rect(0, 0, image.cols, image.rows);
    if (part.empty()) {
        image.setTo(0);
        return;
    }
    image.rowRange(0, part.y).setTo(0);
    image.rowRange(part.br().y, image.rows).setTo(0);
    image(cv::Rect(0, part.y, part.x, part.height)).setTo(0);
    image(cv::Rect(part.br().x, part.y, image.cols - part.br().x, part.height)).setTo(0);
}

void ZeroOut(cv::Mat& out, cv::Size size)
{
    if (out.size() == size && out.type() == CV_8UC1)
        out.setTo(0);
    else
        out = cv::Mat::zeros(size, CV_8UC1);
}

}  // namespace matchsupport
