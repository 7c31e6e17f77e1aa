#include "registerref.h"

#include <glog/logging.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#if defined(__SSE2__) || defined(_M_X64)
#define REGISTER_INTEGER_MATCH 1
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

namespace {

constexpr double kFeatureArea = 500000.0;
constexpr double kReprojectionThreshold = 3.0;
// A shake moves the centre by at most 1/32 of the diagonal and any corner by
// at most 1/16 (so that a turn of a few degrees is still one), but never
// less than these pixels on small frames.
constexpr double kLeastCentreBound = 16.0;
constexpr double kLeastCornerBound = 24.0;
// Stretch and perspective: a shake keeps the distance to the mould.
constexpr double kMaxStretch = 0.03;
constexpr double kMaxPerspective = 0.02;
// The pairs a homography must rest on: at least this many, and at least
// this share of all pairs (a homography fitted to a few of many pairs
// follows a repetition of the pattern, not the frame).
constexpr int kLeastShakeInliers = 24;
constexpr double kLeastInlierShare = 0.25;
// A rigid fit serves in place of a plausible homography when it explains at
// least this share of the homography's inliers: a press shakes the mould
// rigidly, and the fewer degrees hold where the pairs are few.
constexpr double kRigidShare = 0.9;
// The intensity refinement: iterations at a quarter of the size (from the
// starting guess) and at half (a few: the quarter has come close; each costs
// about four times as much), and the least correlation of the aligned frame
// with the reference at half size that it is trusted with.
constexpr int kQuarterIterations = 40;
constexpr int kHalfIterations = 4;
constexpr double kLeastCorrelation = 0.8;
// Rows of the current frame's descriptors matched as one parallel task: each
// task keeps its own nearest rows for every reference descriptor.
constexpr int kBlockRows = 128;
// Descriptor rows whose dot products with the reference are taken at once
// by the integer kernel, and reference rows per inner step.
constexpr int kTileRows = 4;
constexpr int kTileCols = 2;
// Columns of the integer descriptor rows are padded to whole vectors.
constexpr int kColumnStep = 16;

bool IsGray8(const cv::Mat& m)
{
    return m.type() == CV_8UC1;
}

// The rule that keeps the nearest two of a descriptor's candidates, offered
// one by one: their squared distances and the index of the nearest. The
// first of equal candidates stays the nearest.
template <class Distance>
inline void KeepNearestTwo(Distance d, int i, Distance& d0, Distance& d1, int& i0)
{
    if (d < d0) {
        d1 = d0;
        d0 = d;
        i0 = i;
    } else if (d < d1) {
        d1 = d;
    }
}

// The nearest two of one descriptor's candidates.
struct Nearest {
    float d0 = std::numeric_limits<float>::max();
    float d1 = std::numeric_limits<float>::max();
    int i0 = -1;

    void Offer(float d, int i) { KeepNearestTwo(d, i, d0, d1, i0); }
    // Takes in the neighbours found among later candidates; the same as
    // offering them one by one after the earlier ones.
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

// Descriptors as 16-bit integers, rows padded with zero rows to a multiple
// of `rowStep` and columns with zeros to whole vectors, with each row's
// squared norm. SIFT descriptors hold whole numbers 0..255 even when stored
// as floats, so that |a|^2 + |b|^2 - 2 a.b in 32-bit integers is their
// exact squared distance; below 2^24 it is also exact as a float, the very
// value a float distance gives.
struct IntegerRows {
    cv::Mat rows;  // CV_16S
    std::vector<int> norms;
    int count = 0;
};

bool ToIntegerRows(const cv::Mat& descriptors, int rowStep, IntegerRows& out)
{
    if (descriptors.channels() != 1 || (descriptors.depth() != CV_32F && descriptors.depth() != CV_8U))
        return false;
    const int cols = descriptors.cols;
    const int paddedCols = (cols + kColumnStep - 1) / kColumnStep * kColumnStep;
    const int paddedRows = (descriptors.rows + rowStep - 1) / rowStep * rowStep;
    out.count = descriptors.rows;
    out.rows = cv::Mat::zeros(paddedRows, paddedCols, CV_16S);
    out.norms.assign(size_t(paddedRows), 0);
    for (int i = 0; i < descriptors.rows; ++i) {
        int16_t* row = out.rows.ptr<int16_t>(i);
        int norm = 0;
        if (descriptors.depth() == CV_8U) {
            const uchar* in = descriptors.ptr<uchar>(i);
            for (int k = 0; k < cols; ++k) {
                row[k] = int16_t(in[k]);
                norm += int(in[k]) * int(in[k]);
            }
        } else {
            const float* in = descriptors.ptr<float>(i);
            for (int k = 0; k < cols; ++k) {
                const float v = in[k];
                if (!(v >= 0.0f && v <= 255.0f) || float(int(v)) != v)
                    return false;
                row[k] = int16_t(v);
                norm += int(v) * int(v);
            }
        }
        out.norms[size_t(i)] = norm;
    }
    // Every squared distance must stay exact as a float.
    return double(cols) * 255.0 * 255.0 < double(1 << 24);
}

#ifdef REGISTER_INTEGER_MATCH
// dots[r * stride + j] = row r of `a` (kTileRows rows from `a`) times row j
// of `b`, for j below b's padded row count.
using DotTileFn = void (*)(const cv::Mat& a, int firstRow, const cv::Mat& b, int* dots, int stride);

inline int Sum4(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

void DotTileSse2(const cv::Mat& a, int firstRow, const cv::Mat& b, int* dots, int stride)
{
    const int cols = a.cols;
    const int16_t* ar[kTileRows];
    for (int r = 0; r < kTileRows; ++r)
        ar[r] = a.ptr<int16_t>(firstRow + r);
    for (int j = 0; j < b.rows; j += kTileCols) {
        const int16_t* b0 = b.ptr<int16_t>(j);
        const int16_t* b1 = b.ptr<int16_t>(j + 1);
        __m128i acc[kTileRows][kTileCols];
        for (int r = 0; r < kTileRows; ++r)
            acc[r][0] = acc[r][1] = _mm_setzero_si128();
        for (int k = 0; k < cols; k += 8) {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b0 + k));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b1 + k));
            for (int r = 0; r < kTileRows; ++r) {
                const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ar[r] + k));
                acc[r][0] = _mm_add_epi32(acc[r][0], _mm_madd_epi16(u, v0));
                acc[r][1] = _mm_add_epi32(acc[r][1], _mm_madd_epi16(u, v1));
            }
        }
        for (int r = 0; r < kTileRows; ++r) {
            dots[r * stride + j] = Sum4(acc[r][0]);
            dots[r * stride + j + 1] = Sum4(acc[r][1]);
        }
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
#define REGISTER_HAVE_AVX2 1
__attribute__((target("avx2"))) void DotTileAvx2(const cv::Mat& a, int firstRow, const cv::Mat& b, int* dots,
                                                 int stride)
{
    const int cols = a.cols;
    const int16_t* a0 = a.ptr<int16_t>(firstRow);
    const int16_t* a1 = a.ptr<int16_t>(firstRow + 1);
    const int16_t* a2 = a.ptr<int16_t>(firstRow + 2);
    const int16_t* a3 = a.ptr<int16_t>(firstRow + 3);
    for (int j = 0; j < b.rows; j += kTileCols) {
        const int16_t* b0 = b.ptr<int16_t>(j);
        const int16_t* b1 = b.ptr<int16_t>(j + 1);
        __m256i s00 = _mm256_setzero_si256(), s01 = s00, s10 = s00, s11 = s00;
        __m256i s20 = s00, s21 = s00, s30 = s00, s31 = s00;
        for (int k = 0; k < cols; k += 16) {
            const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b0 + k));
            const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b1 + k));
            __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a0 + k));
            s00 = _mm256_add_epi32(s00, _mm256_madd_epi16(u, v0));
            s01 = _mm256_add_epi32(s01, _mm256_madd_epi16(u, v1));
            u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a1 + k));
            s10 = _mm256_add_epi32(s10, _mm256_madd_epi16(u, v0));
            s11 = _mm256_add_epi32(s11, _mm256_madd_epi16(u, v1));
            u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a2 + k));
            s20 = _mm256_add_epi32(s20, _mm256_madd_epi16(u, v0));
            s21 = _mm256_add_epi32(s21, _mm256_madd_epi16(u, v1));
            u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a3 + k));
            s30 = _mm256_add_epi32(s30, _mm256_madd_epi16(u, v0));
            s31 = _mm256_add_epi32(s31, _mm256_madd_epi16(u, v1));
        }
        // Horizontal sums of the eight accumulators: [s00 s10 s20 s30] and
        // [s01 s11 s21 s31] as two vectors of four.
        const __m256i c0 = _mm256_hadd_epi32(_mm256_hadd_epi32(s00, s10), _mm256_hadd_epi32(s20, s30));
        const __m256i c1 = _mm256_hadd_epi32(_mm256_hadd_epi32(s01, s11), _mm256_hadd_epi32(s21, s31));
        alignas(16) int col0[4];
        alignas(16) int col1[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(col0),
                        _mm_add_epi32(_mm256_castsi256_si128(c0), _mm256_extracti128_si256(c0, 1)));
        _mm_store_si128(reinterpret_cast<__m128i*>(col1),
                        _mm_add_epi32(_mm256_castsi256_si128(c1), _mm256_extracti128_si256(c1, 1)));
        for (int r = 0; r < kTileRows; ++r) {
            dots[r * stride + j] = col0[r];
            dots[r * stride + j + 1] = col1[r];
        }
    }
}
#endif

DotTileFn ChooseDotTile()
{
#ifdef REGISTER_HAVE_AVX2
    if (__builtin_cpu_supports("avx2"))
        return DotTileAvx2;
#endif
    return DotTileSse2;
}

// Every pair's squared distance, handed over block by block of the query's
// rows: `visit(first, last, distances)` gets rows first..last-1 against all
// of train's rows, one row of floats per query row.
#endif

template <class Visit>
void FloatDistances(const cv::Mat& query, const cv::Mat& train, int first, int last, Visit&& visit)
{
    cv::Mat distances;
    cv::batchDistance(query.rowRange(first, last), train, distances, CV_32F, cv::noArray(), cv::NORM_L2SQR);
    visit(first, last, distances);
}

#ifdef REGISTER_INTEGER_MATCH
// The nearest two of many descriptors at once, by integer squared distance,
// one column per descriptor.
struct NearestColumns {
    explicit NearestColumns(size_t n) : d0(n, kFar), d1(n, kFar), i0(n, -1) {}

    void Offer(size_t j, int d, int i) { KeepNearestTwo(d, i, d0[j], d1[j], i0[j]); }
    Nearest AsFloat(size_t j) const
    {
        Nearest n;
        n.i0 = i0[j];
        if (d0[j] != kFar)
            n.d0 = float(d0[j]);
        if (d1[j] != kFar)
            n.d1 = float(d1[j]);
        return n;
    }

    static constexpr int kFar = std::numeric_limits<int>::max();
    std::vector<int> d0;
    std::vector<int> d1;
    std::vector<int> i0;
};

// Query rows first..last-1 against every train row by integer distances:
// forward neighbours into `forward`, this block's neighbours of each train
// row into `backward`. Offers go in the same order as one by one, so four
// candidates that could change nothing are skipped together.
void IntegerNearest(const IntegerRows& query, const IntegerRows& train, int first, int last,
                    std::vector<Nearest>& forward, NearestColumns& backward)
{
    static const DotTileFn dotTile = ChooseDotTile();
    const int stride = train.rows.rows;
    const int n = train.count;
    std::vector<int> dots(size_t(kTileRows) * size_t(stride));
    for (int tile = first; tile < last; tile += kTileRows) {
        dotTile(query.rows, tile, train.rows, dots.data(), stride);
        const int rows = std::min(kTileRows, last - tile);
        for (int r = 0; r < rows; ++r) {
            const int i = tile + r;
            const int na = query.norms[size_t(i)];
            const int* dot = dots.data() + size_t(r) * size_t(stride);
            const int* nb = train.norms.data();
            int f0 = NearestColumns::kFar;
            int f1 = NearestColumns::kFar;
            int fi = -1;
            const auto offer = [&](int j, int d) {
                KeepNearestTwo(d, j, f0, f1, fi);
                backward.Offer(size_t(j), d, i);
            };
            const __m128i vna = _mm_set1_epi32(na);
            int j = 0;
            for (; j + 4 <= n; j += 4) {
                const __m128i d = _mm_sub_epi32(
                    _mm_add_epi32(vna, _mm_loadu_si128(reinterpret_cast<const __m128i*>(nb + j))),
                    _mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dot + j)), 1));
                const __m128i nearer =
                    _mm_or_si128(_mm_cmplt_epi32(d, _mm_set1_epi32(f1)),
                                 _mm_cmplt_epi32(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&backward.d1[size_t(j)]))));
                if (_mm_movemask_epi8(nearer) == 0)
                    continue;
                alignas(16) int four[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(four), d);
                for (int k = 0; k < 4; ++k)
                    offer(j + k, four[k]);
            }
            for (; j < n; ++j)
                offer(j, na + nb[j] - 2 * dot[j]);
            Nearest& f = forward[size_t(i)];
            f.i0 = fi;
            if (f0 != NearestColumns::kFar)
                f.d0 = float(f0);
            if (f1 != NearestColumns::kFar)
                f.d1 = float(f1);
        }
    }
}

#endif

// Enough inliers for a fit, as CheckShake asks them.
bool EnoughInliers(int inliers, int pairs)
{
    return inliers >= kLeastShakeInliers && inliers >= kLeastInlierShare * pairs;
}

// A 2 x 3 affine matrix as 3 x 3 (CV_64F).
cv::Mat Homogeneous(const cv::Mat& affine)
{
    cv::Mat h = cv::Mat::eye(3, 3, CV_64F);
    affine.convertTo(h.rowRange(0, 2), CV_64F);
    return h;
}

// The rigid part of a similarity (2 x 3, CV_64F): its rotation and shift
// about the origin with the scale taken out, as 3 x 3.
cv::Mat Rigid(const cv::Mat& similarity)
{
    const double a = similarity.at<double>(0, 0);
    const double b = similarity.at<double>(1, 0);
    const double s = std::hypot(a, b);
    cv::Mat h = Homogeneous(similarity);
    if (s > 1e-9) {
        h.at<double>(0, 0) = a / s;
        h.at<double>(0, 1) = -b / s;
        h.at<double>(1, 0) = b / s;
        h.at<double>(1, 1) = a / s;
    }
    return h;
}

}  // namespace

std::vector<cv::DMatch> MatchNearestPairs(const cv::Mat& query, const cv::Mat& train, float confidence)
{
    std::vector<cv::DMatch> matches;
    if (query.rows < 2 || train.rows < 2 || query.cols != train.cols)
        return matches;

    IntegerRows queryRows;
    IntegerRows trainRows;
#ifdef REGISTER_INTEGER_MATCH
    const bool integral = ToIntegerRows(query, kTileRows, queryRows) && ToIntegerRows(train, kTileCols, trainRows);
#else
    const bool integral = false;
#endif
    cv::Mat queryFloat;
    cv::Mat trainFloat;
    if (!integral) {
        query.convertTo(queryFloat, CV_32F);
        train.convertTo(trainFloat, CV_32F);
    }

    // Blocks of rows run in parallel; each keeps its own nearest rows for
    // every train descriptor, merged in block order afterwards so that the
    // outcome does not depend on the threads.
    const int blocks = (query.rows + kBlockRows - 1) / kBlockRows;
    std::vector<Nearest> forward(size_t(query.rows));
    std::vector<std::vector<Nearest>> partial(size_t(blocks), std::vector<Nearest>(size_t(train.rows)));
    cv::parallel_for_(cv::Range(0, blocks), [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k) {
            std::vector<Nearest>& backward = partial[size_t(k)];
            const int first = k * kBlockRows;
            const int last = std::min(first + kBlockRows, query.rows);
#ifdef REGISTER_INTEGER_MATCH
            if (integral) {
                NearestColumns columns(size_t(train.rows));
                IntegerNearest(queryRows, trainRows, first, last, forward, columns);
                for (int j = 0; j < train.rows; ++j)
                    backward[size_t(j)] = columns.AsFloat(size_t(j));
                continue;
            }
#endif
            FloatDistances(queryFloat, trainFloat, first, last, [&](int from, int to, const cv::Mat& distances) {
                for (int i = from; i < to; ++i) {
                    const float* row = distances.ptr<float>(i - from);
                    Nearest& f = forward[size_t(i)];
                    for (int j = 0; j < train.rows; ++j) {
                        f.Offer(row[j], j);
                        backward[size_t(j)].Offer(row[j], i);
                    }
                }
            });
        }
    });
    std::vector<Nearest> backward(size_t(train.rows));
    for (const std::vector<Nearest>& block : partial)
        for (int j = 0; j < train.rows; ++j)
            backward[size_t(j)].Merge(block[size_t(j)]);

    // Forward pairs first, then the backward ones not already among them.
    std::vector<int> forwardPartner(size_t(query.rows), -1);
    for (int i = 0; i < query.rows; ++i) {
        const Nearest& f = forward[size_t(i)];
        if (f.Distinct(confidence)) {
            matches.emplace_back(i, f.i0, std::sqrt(f.d0));
            forwardPartner[size_t(i)] = f.i0;
        }
    }
    for (int j = 0; j < train.rows; ++j) {
        const Nearest& r = backward[size_t(j)];
        if (r.Distinct(confidence) && forwardPartner[size_t(r.i0)] != j)
            matches.emplace_back(r.i0, j, std::sqrt(r.d0));
    }
    return matches;
}

ShakeCheck CheckShake(const cv::Mat& homography, cv::Size frame, int inliers, int pairs)
{
    ShakeCheck c;
    c.pairs = pairs;
    c.inliers = inliers;
    if (homography.rows != 3 || homography.cols != 3 || frame.width < 1 || frame.height < 1)
        return c;
    cv::Mat h64;
    homography.convertTo(h64, CV_64F);
    cv::Matx33d h(h64.ptr<double>());
    if (!(std::abs(h(2, 2)) > 1e-12))
        return c;
    h *= 1.0 / h(2, 2);
    const double w = frame.width;
    const double ht = frame.height;
    const auto moved = [&](double x, double y, double* distance) {
        const double d = h(2, 0) * x + h(2, 1) * y + 1.0;
        if (!(d > 1e-6))
            return false;
        const double u = (h(0, 0) * x + h(0, 1) * y + h(0, 2)) / d;
        const double v = (h(1, 0) * x + h(1, 1) * y + h(1, 2)) / d;
        *distance = std::hypot(u - x, v - y);
        return std::isfinite(*distance);
    };
    double centre = 0.0;
    if (!moved(w / 2, ht / 2, &centre))
        return c;
    c.centreShift = centre;
    c.cornerShift = 0.0;
    for (const cv::Point2d corner : {cv::Point2d(0, 0), cv::Point2d(w, 0), cv::Point2d(0, ht), cv::Point2d(w, ht)}) {
        double d = 0.0;
        if (!moved(corner.x, corner.y, &d))
            return c;
        c.cornerShift = std::max(c.cornerShift, d);
    }
    // The linear part (Jacobian) at the centre: its singular values are the
    // stretch.
    const double cx = w / 2;
    const double cy = ht / 2;
    const double d = h(2, 0) * cx + h(2, 1) * cy + 1.0;
    const double u = (h(0, 0) * cx + h(0, 1) * cy + h(0, 2)) / d;
    const double v = (h(1, 0) * cx + h(1, 1) * cy + h(1, 2)) / d;
    const cv::Matx22d jacobian((h(0, 0) - u * h(2, 0)) / d, (h(0, 1) - u * h(2, 1)) / d, (h(1, 0) - v * h(2, 0)) / d,
                               (h(1, 1) - v * h(2, 1)) / d);
    cv::Mat singular;
    cv::SVD::compute(cv::Mat(jacobian), singular, cv::SVD::NO_UV);
    const double s0 = singular.at<double>(0);
    const double s1 = singular.at<double>(1);
    c.scale = std::abs(s0 - 1.0) > std::abs(s1 - 1.0) ? s0 : s1;
    c.perspective = std::abs(h(2, 0)) * w + std::abs(h(2, 1)) * ht;

    const double diagonal = std::hypot(w, ht);
    c.plausible = inliers >= kLeastShakeInliers && inliers >= kLeastInlierShare * pairs &&
                  c.centreShift <= std::max(kLeastCentreBound, diagonal / 32) &&
                  c.cornerShift <= std::max(kLeastCornerBound, diagonal / 16) &&
                  std::abs(s0 - 1.0) <= kMaxStretch && std::abs(s1 - 1.0) <= kMaxStretch &&
                  c.perspective <= kMaxPerspective;
    return c;
}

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
        cv::Mat gray = image;
        if (image.channels() == 3)
            cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
        referenceSize_ = gray.size();
        cv::Mat half, quarter;
        cv::resize(gray, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
        cv::resize(half, quarter, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
        // Only the region is compared: the refinement's work grows with
        // the reference's pixels.
        cv::Rect region(0, 0, image.cols, image.rows);
        if (referenceMask.empty()) {
            halfMask_.release();
            quarterMask_.release();
        } else {
            cv::resize(referenceMask, halfMask_, half.size(), 0, 0, cv::INTER_NEAREST);
            cv::resize(referenceMask, quarterMask_, quarter.size(), 0, 0, cv::INTER_NEAREST);
            const cv::Rect box = cv::boundingRect(referenceMask);
            if (!box.empty())
                region = box;
        }
        auto crop = [&](const cv::Mat& scaled, double f, cv::Point* at) {
            const cv::Rect all(0, 0, scaled.cols, scaled.rows);
            cv::Rect r(cv::Point(int(std::floor(region.x * f)), int(std::floor(region.y * f))),
                       cv::Point(int(std::ceil(region.br().x * f)), int(std::ceil(region.br().y * f))));
            r &= all;
            if (r.width < 8 || r.height < 8)
                r = all;
            *at = r.tl();
            return scaled(r).clone();
        };
        half_ = crop(half, 0.5, &halfAt_);
        quarter_ = crop(quarter, 0.25, &quarterAt_);
    } catch (const std::exception& e) {
        LOG(WARNING) << "registration reference failed: " << e.what();
        features[1] = cv::detail::ImageFeatures();
        half_.release();
        quarter_.release();
        return false;
    }
    return int(features[1].keypoints.size()) >= leastKeypoints;
}

void RegisterRef::ComputeFeatures(const cv::Mat& image, cv::detail::ImageFeatures& set, int index)
{
    if (image.empty())
        return;
    // Byte descriptors: SIFT rounds every entry to 0..255 whatever the type,
    // and bytes go straight into the integer matching.
    const cv::Ptr<cv::SIFT> sift = cv::SIFT::create(0, 3, 0.04, 10, 1.6, CV_8U);
    cv::Mat gray = image;
    if (image.channels() == 3)
        cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    cv::Mat scaled;
    cv::resize(gray, scaled, cv::Size(), scale, scale, cv::INTER_LINEAR_EXACT);
    const bool maskFits = !mask.empty() && IsGray8(mask) && mask.size() == scaled.size();
    cv::detail::computeImageFeatures(sift, scaled, set, maskFits ? cv::InputArray(mask) : cv::noArray());
    set.img_idx = index;
}

cv::Mat RegisterRef::RefineByIntensity(const cv::Mat& image, const cv::Mat& guess) const
{
    if (quarter_.empty() || half_.empty())
        return cv::Mat();
    cv::Mat gray = image;
    if (image.channels() == 3)
        cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    if (gray.size() != referenceSize_)
        cv::resize(gray, gray, referenceSize_, 0, 0, cv::INTER_AREA);
    cv::Mat half, quarter;
    cv::resize(gray, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    cv::resize(half, quarter, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    // The reference is its region: the warp of region points is that of
    // the scaled reference's points moved by where the region lies.
    auto intoRegion = [](cv::Mat& w, cv::Point at, float sign) {
        for (int r = 0; r < 2; ++r)
            w.at<float>(r, 2) += sign * (w.at<float>(r, 0) * float(at.x) + w.at<float>(r, 1) * float(at.y));
    };
    // The refinement maps reference points onto the frame: the inverse of
    // the guess (frame onto reference), scaled to a quarter of the size.
    cv::Mat onFrame = guess.inv();
    cv::Mat warp(2, 3, CV_32F);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            warp.at<float>(r, c) = float(onFrame.at<double>(r, c) / onFrame.at<double>(2, 2));
    // A turn is kept as it is; a shift scales with the size.
    warp.at<float>(0, 2) *= 0.25f;
    warp.at<float>(1, 2) *= 0.25f;
    double correlation = 0.0;
    try {
        intoRegion(warp, quarterAt_, 1.0f);
        cv::findTransformECC(quarter_, quarter, warp, cv::MOTION_EUCLIDEAN,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, kQuarterIterations, 1e-4),
                             quarterMask_.empty() ? cv::noArray() : cv::InputArray(quarterMask_), 3);
        intoRegion(warp, quarterAt_, -1.0f);
        warp.at<float>(0, 2) *= 2.0f;
        warp.at<float>(1, 2) *= 2.0f;
        intoRegion(warp, halfAt_, 1.0f);
        correlation = cv::findTransformECC(
            half_, half, warp, cv::MOTION_EUCLIDEAN,
            cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, kHalfIterations, 1e-4),
            halfMask_.empty() ? cv::noArray() : cv::InputArray(halfMask_), 3);
        intoRegion(warp, halfAt_, -1.0f);
    } catch (const cv::Exception& e) {
        // The refinement did not converge (or the images are too plain).
        VLOG(1) << "registration by intensity failed: " << e.what();
        return cv::Mat();
    }
    if (!(correlation >= kLeastCorrelation)) {
        VLOG(1) << "registration by intensity refused: correlation " << correlation;
        return cv::Mat();
    }
    warp.at<float>(0, 2) *= 2.0f;
    warp.at<float>(1, 2) *= 2.0f;
    return Homogeneous(warp).inv();
}

bool RegisterRef::Align(const cv::Mat& image, cv::Mat& out, float confidence)
{
    lastCheck = ShakeCheck();
    lastRigid = ShakeCheck();
    lastModel = AlignModel::None;
    if (image.empty())
        return false;
    try {
        ComputeFeatures(image, features[0], 0);
        // Best-of-two-nearest pairs in both directions over exact
        // neighbours; only the pairs are wanted, not a homography of them.
        const std::vector<cv::DMatch> matches = MatchNearestPairs(
            features[0].descriptors.getMat(cv::ACCESS_READ), features[1].descriptors.getMat(cv::ACCESS_READ), confidence);

        std::vector<cv::Point2f> source;
        std::vector<cv::Point2f> destination;
        for (const cv::DMatch& m : matches) {
            source.push_back(features[0].keypoints[m.queryIdx].pt / scale);
            destination.push_back(features[1].keypoints[m.trainIdx].pt / scale);
        }
        cv::Mat h;
        if (source.size() >= 4) {
            cv::Mat inliers;
            h = cv::findHomography(source, destination, cv::RANSAC, kReprojectionThreshold, inliers, 2000, 0.995);
            if (!h.empty())
                lastCheck = CheckShake(h, image.size(), cv::countNonZero(inliers), int(source.size()));
            else
                lastCheck.pairs = int(source.size());
        }
        // The same pairs under a model of fewer degrees: a turn, shift and
        // common scale. A homography fitted to pairs bunched in a few places
        // can bend the frame beyond a shake, or within one but off where
        // the pairs are few, where such a fit holds everywhere.
        cv::Mat similarity;
        if (source.size() >= 2) {
            cv::Mat inliers;
            similarity = cv::estimateAffinePartial2D(source, destination, inliers, cv::RANSAC, kReprojectionThreshold,
                                                     2000, 0.995);
            if (!similarity.empty())
                lastRigid = CheckShake(Homogeneous(similarity), image.size(), cv::countNonZero(inliers),
                                       int(source.size()));
        }
        // The homography serves unless the rigid fit explains nearly as
        // many pairs.
        const bool rigidAsGood = lastRigid.plausible && lastRigid.inliers >= kRigidShare * lastCheck.inliers;
        if (lastCheck.plausible && !rigidAsGood) {
            lastModel = AlignModel::Homography;
            cv::warpPerspective(image, out, h, image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
            return true;
        }
        if (lastCheck.pairs > 0 && !lastCheck.plausible)
            VLOG(1) << "registration: homography refused: " << lastCheck.inliers << " of " << lastCheck.pairs
                    << " pairs, centre moved " << lastCheck.centreShift << " px, a corner " << lastCheck.cornerShift
                    << " px, stretch " << lastCheck.scale << ", perspective " << lastCheck.perspective;
        if (lastRigid.plausible) {
            VLOG(1) << "registration by a rigid fit on the same pairs: " << lastRigid.inliers << " of "
                    << lastRigid.pairs << " pairs (the homography " << lastCheck.inliers << "), centre moved "
                    << lastRigid.centreShift << " px";
            lastModel = AlignModel::Rigid;
            cv::warpAffine(image, out, similarity, image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
            return true;
        }
        cv::Mat guess = cv::Mat::eye(3, 3, CV_64F);
        bool motionFound = EnoughInliers(lastCheck.inliers, lastCheck.pairs);
        if (!similarity.empty()) {
            if (CheckShake(Rigid(similarity), image.size(), kLeastShakeInliers, kLeastShakeInliers).plausible)
                guess = Rigid(similarity);
            motionFound = motionFound || EnoughInliers(lastRigid.inliers, lastRigid.pairs);
        }
        // Pairs enough for a model that moved the frame beyond a shake (one
        // cavity onto its neighbour): nothing is applied.
        if (motionFound) {
            VLOG(1) << "registration refused: the pairs move the frame beyond a shake";
            return false;
        }
        // Too few pairs to trust: the gray levels themselves, from the rigid
        // fit where it was a shake, else from the frame at rest.
        const cv::Mat refined = RefineByIntensity(image, guess);
        if (refined.empty())
            return false;
        const ShakeCheck shake = CheckShake(refined, image.size(), kLeastShakeInliers, kLeastShakeInliers);
        if (!shake.plausible) {
            VLOG(1) << "registration by intensity refused: centre moved " << shake.centreShift << " px, a corner "
                    << shake.cornerShift << " px";
            return false;
        }
        VLOG(1) << "registration falls back to intensity on the reference's region: too few pairs ("
                << std::max(lastCheck.inliers, lastRigid.inliers) << " of " << lastCheck.pairs
                << "), centre moved " << shake.centreShift << " px";
        lastModel = AlignModel::Intensity;
        cv::warpAffine(image, out, refined.rowRange(0, 2), image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar(0));
        return true;
    } catch (const std::exception& e) {
        LOG(WARNING) << "registration failed: " << e.what();
        return false;
    }
}
