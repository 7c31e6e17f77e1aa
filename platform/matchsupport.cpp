#include "matchsupport.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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

bool ShiftFinder::Level::Train(const cv::Mat& reference, const cv::Mat& counted, int pixels)
{
    size = reference.size();
    reach = pixels;
    if (size.width - 2 * reach < kLeastWindow || size.height - 2 * reach < kLeastWindow)
        return false;
    window = cv::Rect(reach, reach, size.width - 2 * reach, size.height - 2 * reach);
    // Only pixels made of counted pixels alone count.
    cv::Mat cover;
    cv::compare(counted(window), 254, cover, cv::CMP_GT);
    cv::Mat values;
    reference(window).convertTo(values, CV_32F);
    if (cv::countNonZero(cover) == window.area()) {
        weightSum = window.area();
        centred = values - cv::mean(values)[0];
    } else {
        cover.convertTo(weights, CV_32F, 1.0 / 255);
        weightSum = cv::sum(weights)[0];
        if (weightSum < kLeastWindow * kLeastWindow)
            return false;
        centred = (values - values.dot(weights) / weightSum).mul(weights);
    }
    energy = centred.dot(centred);
    return std::sqrt(energy / weightSum) >= kLeastStructure;
}

double ShiftFinder::Level::Spread(const cv::Mat& values) const
{
    const cv::Mat at = values(window);
    const cv::Mat counted = weights.empty() ? at : at.mul(weights);
    const double sum = cv::sum(counted)[0];
    const double variance = counted.dot(at) - sum * sum / weightSum;
    return variance > 1e-6 ? std::sqrt(variance * energy) : 0.0;
}

double ShiftFinder::Level::Score(const cv::Mat& values, double spread, int ox, int oy) const
{
    return values(window + cv::Point(ox, oy)).dot(centred) / spread;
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
    cv::Mat values;
    half.convertTo(values, CV_32F);
    cv::Mat quarter;
    HalfSize(half).convertTo(quarter, CV_32F);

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

cv::Mat SmoothedShift(const cv::Mat& crop, cv::Point2f shift, cv::Rect* valid)
{
    const int left = shift.x < 0 ? int(std::ceil(-shift.x)) : 0;
    const int right = shift.x > 0 ? int(std::ceil(shift.x)) : 0;
    const int top = shift.y < 0 ? int(std::ceil(-shift.y)) : 0;
    const int bottom = shift.y > 0 ? int(std::ceil(shift.y)) : 0;
    *valid = cv::Rect(left, top, std::max(0, crop.cols - left - right), std::max(0, crop.rows - top - bottom));
    if (shift.x == 0.0f && shift.y == 0.0f)
        return Smoothed(crop);

    // Per axis the smoothing [1 2 1] / 4 after linear interpolation at the
    // fraction f of a pixel: four taps (1 - f, 2 - f, 1 + f, f) / 4, in
    // 1/256 steps; the edge repeated where the taps leave the crop.
    struct Taps {
        int first;  // offset of the first tap
        uint16_t k[4];
    };
    const auto taps = [](float d) {
        const int whole = int(std::floor(d));
        const int a = std::clamp(int(std::lround((d - whole) * 64)), 0, 64);
        return Taps{whole - 1, {uint16_t(64 - a), uint16_t(128 - a), uint16_t(64 + a), uint16_t(a)}};
    };
    const Taps tx = taps(shift.x);
    const Taps ty = taps(shift.y);
    const int cols = crop.cols;
    const int rows = crop.rows;

    // Across: into 16 bits, rounded back to gray levels.
    cv::Mat across(rows, cols, CV_16UC1);
    const int from = std::clamp(-tx.first, 0, cols);
    const int to = std::clamp(cols - 3 - tx.first, from, cols);
    for (int y = 0; y < rows; ++y) {
        const uchar* __restrict s = crop.ptr<uchar>(y);
        uint16_t* __restrict h = across.ptr<uint16_t>(y);
        const auto clamped = [&](int x) {
            int sum = 128;
            for (int i = 0; i < 4; ++i)
                sum += tx.k[i] * s[std::clamp(x + tx.first + i, 0, cols - 1)];
            return uint16_t(sum >> 8);
        };
        for (int x = 0; x < from; ++x)
            h[x] = clamped(x);
        const uchar* __restrict a = s + tx.first;
        // Each product and their sum stay below 2^16: 16-bit lanes.
        for (int x = from; x < to; ++x) {
            const uint16_t sum = uint16_t(uint16_t(tx.k[0] * a[x]) + uint16_t(tx.k[1] * a[x + 1]) +
                                          uint16_t(tx.k[2] * a[x + 2]) + uint16_t(tx.k[3] * a[x + 3]) + 128);
            h[x] = uint16_t(sum >> 8);
        }
        for (int x = to; x < cols; ++x)
            h[x] = clamped(x);
    }
    // Down: into gray levels.
    cv::Mat out(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; ++y) {
        const uint16_t* r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = across.ptr<uint16_t>(std::clamp(y + ty.first + i, 0, rows - 1));
        const uint16_t* __restrict r0 = r[0];
        const uint16_t* __restrict r1 = r[1];
        const uint16_t* __restrict r2 = r[2];
        const uint16_t* __restrict r3 = r[3];
        uchar* __restrict o = out.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x) {
            const uint16_t sum = uint16_t(uint16_t(ty.k[0] * r0[x]) + uint16_t(ty.k[1] * r1[x]) +
                                          uint16_t(ty.k[2] * r2[x]) + uint16_t(ty.k[3] * r3[x]) + 128);
            o[x] = uchar(sum >> 8);
        }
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

// The sums of a CV_32F image's whole side x side blocks, one a block, row by
// row; partial blocks at the right and bottom are left out.
std::vector<double> BlockSums(const cv::Mat& image, int side, cv::Size* blocks)
{
    *blocks = cv::Size(image.cols / side, image.rows / side);
    std::vector<double> sums;
    if (blocks->area() == 0)
        return sums;
    cv::Mat means;
    cv::resize(image(cv::Rect(0, 0, blocks->width * side, blocks->height * side)), means, *blocks, 0, 0,
               cv::INTER_AREA);
    sums.resize(size_t(blocks->area()));
    for (int k = 0; k < blocks->area(); ++k)
        sums[size_t(k)] = means.at<float>(k / blocks->width, k % blocks->width) * double(side * side);
    return sums;
}

// The half-resolution crop as CV_32F, 0 where pixels do not count.
cv::Mat CountedValues(const cv::Mat& half, const cv::Mat& halfCounted, bool everyPixel)
{
    cv::Mat values;
    half.convertTo(values, CV_32F);
    if (!everyPixel)
        values.setTo(0.0f, halfCounted == 0);
    return values;
}

}  // namespace

Lighting LightingOf(const cv::Mat& halfReference, const cv::Mat& halfCounted, bool everyPixel)
{
    Lighting l;
    l.sums = BlockSums(CountedValues(halfReference, halfCounted, everyPixel), kLightingBlock / 2, &l.blocks);
    cv::Mat ones;
    halfCounted.convertTo(ones, CV_32F, 1.0 / 255);
    l.counts = BlockSums(ones, kLightingBlock / 2, &l.blocks);
    return l;
}

GainPlane FitGain(const cv::Mat& half, const cv::Mat& halfCounted, bool everyPixel, const Lighting& lighting,
                  cv::Size crop)
{
    cv::Size blocks;
    const std::vector<double> sumCrop = BlockSums(CountedValues(half, halfCounted, everyPixel), kLightingBlock / 2,
                                                  &blocks);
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
    if (points.size() < 6)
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

cv::Mat Relit(const cv::Mat& crop, const GainPlane& gain, cv::Rect valid)
{
    // The gain in 1/128 steps: at most 1.75 (FitGain's limits), so that
    // gray x gain stays below 2^16 in 16-bit lanes. Across a row it changes
    // as `across` does; down the rows only its level changes.
    cv::Mat lit(crop.size(), CV_8UC1, cv::Scalar(0));
    std::vector<int16_t> across(size_t(crop.cols));
    for (int x = 0; x < crop.cols; ++x)
        across[size_t(x)] = int16_t(std::lround(128.0 * gain.b * (2.0 * (x + 0.5) / crop.cols - 1.0)));
    std::vector<uint16_t> row(size_t(crop.cols));
    for (int y = valid.y; y < valid.br().y; ++y) {
        const int16_t level = int16_t(std::lround(128.0 * (gain.a + gain.c * (2.0 * (y + 0.5) / crop.rows - 1.0))));
        const int16_t* __restrict a = across.data();
        uint16_t* __restrict g = row.data();
        for (int x = valid.x; x < valid.br().x; ++x) {
            const int16_t v = int16_t(level + a[x]);
            g[x] = uint16_t(v < 0 ? 0 : (v > 224 ? 224 : v));
        }
        const uchar* __restrict c = crop.ptr<uchar>(y);
        uchar* __restrict l = lit.ptr<uchar>(y);
        for (int x = valid.x; x < valid.br().x; ++x) {
            const uint16_t v = uint16_t(uint16_t(c[x] * g[x] + 64) >> 7);
            l[x] = uchar(v > 255 ? 255 : v);
        }
    }
    return lit;
}

void ZeroOut(cv::Mat& out, cv::Size size)
{
    if (out.size() == size && out.type() == CV_8UC1)
        out.setTo(0);
    else
        out = cv::Mat::zeros(size, CV_8UC1);
}

}  // namespace matchsupport
