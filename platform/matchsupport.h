#pragma once

// Helpers shared by the matchers; not part of their interface.

#include <glog/logging.h>
#include <opencv2/core.hpp>

#include <exception>
#include <vector>

// The matchers' pixel loops: built for AVX2 as well as for any x86-64
// processor, the one to run chosen once at start-up.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define MATCH_LANES __attribute__((target_clones("avx2", "default")))
#else
#define MATCH_LANES
#endif

namespace matchsupport {

// Runs one matcher operation. OpenCV reports bad input and failed
// allocations by throwing; here that becomes a logged false, so a matcher
// answers "not found" or a zero score instead of ending the program.
template <class Operation>
bool Guarded(const char* what, Operation&& operation)
{
    try {
        return operation();
    } catch (const std::exception& e) {
        LOG(WARNING) << what << " failed: " << e.what();
        return false;
    }
}

bool IsGray8(const cv::Mat& image);

// The pixels that count for a model of the given size: an empty mask means
// all of them; otherwise the mask must be 8-bit single-channel of that size
// and its pixels equal to onValue count. Writes 255/0 into *counted.
bool CountedPixels(const cv::Mat& mask, cv::Size size, int onValue, cv::Mat* counted);

// Starts a model of a width x height crop: its size and counted pixels
// (mask 255 where pixels count). False for a size below 1 or an unfit mask.
bool StartModel(int width, int height, const cv::Mat& mask, cv::Size* size, cv::Mat* counted);

// Light smoothing applied alike to templates and crops, so that sensor
// noise does not reach the comparison.
cv::Mat Smoothed(const cv::Mat& gray);

// The band a pixel may lie in: the templates' per-pixel minimum and maximum,
// each widened over the 3 x 3 neighbourhood so that a residual shift of one
// pixel stays inside, then by the tolerance.
void ToleranceBand(const cv::Mat& minimum, const cv::Mat& maximum, const cv::Mat& tolerance, cv::Mat* low,
                   cv::Mat* high);

// How far each counted pixel lies outside [low, high], 0 inside and for
// pixels that do not count; written into out (made 8-bit of the crop's size
// when it is not).
void BandExcess(const cv::Mat& crop, const cv::Mat& low, const cv::Mat& high, const cv::Mat& counted, cv::Mat& out);

// Sets every pixel of the image outside the part to 0.
void ClearOutside(cv::Mat& image, cv::Rect part);

// Makes out an all-zero 8-bit image of the size (keeping its buffer when it
// already has that size and type).
void ZeroOut(cv::Mat& out, cv::Size size);

// Finds how far a crop's content lies from a reference's: the residual
// misalignment that positioning or registration leaves. Correlation of the
// reference's window (less its mean, so offset does not count; normalised,
// so gain does not) with the crop, over a few pixels either way: first at a
// quarter of the resolution, then at half around the best there, below a
// pixel by a parabola through the peak. The windows that neighbouring
// shifts take overlap almost wholly, so the crop's spread is taken once.
class ShiftFinder {
public:
    // reference: 8-bit, smoothed; counted: 255 where pixels count. False
    // (and Find answers no shift) when the reference is too small or too
    // plain for a shift to be told.
    bool Train(const cv::Mat& reference, const cv::Mat& counted, int maxShift);

    // The shift d with crop(p + d) showing what reference(p) shows; (0, 0)
    // when there is no clear answer. half: HalfSize of an 8-bit crop of the
    // reference's size.
    cv::Point2f Find(const cv::Mat& half) const;

    // The same answer taken from every shift at half resolution, with no
    // first guess at a quarter: slower, for a second look where a fine
    // repeated pattern may have misled the quarter-resolution guess.
    cv::Point2f FindEverywhere(const cv::Mat& half) const;

private:
    // The reference at one resolution.
    struct Level {
        cv::Size size;
        int reach = 0;     // pixels searched either way
        cv::Rect window;   // the reference's window
        cv::Mat cover;     // 255 where every pixel under it counts; empty when all do
        cv::Mat centred;   // CV_16S: cover x (reference - its mean), times `scale`, rounded
        double scale = 1.0;
        double weightSum = 0.0;
        double energy = 0.0;  // sum of (reference - its mean) squared where covered

        bool Train(const cv::Mat& reference, const cv::Mat& counted, int reach);
        // Correlation at the offset with the 8-bit values at this
        // resolution, normalised by the spread of the crop's window at no
        // offset.
        double Score(const cv::Mat& values, double spread, int ox, int oy) const;
        double Spread(const cv::Mat& values) const;
    };

    // The shift below a pixel around the best whole shift (bx, by) at half
    // resolution; score: the correlations at half resolution, row by row
    // over the reach.
    cv::Point2f Refined(const std::vector<double>& score, int bx, int by) const;

    bool usable_ = false;
    Level half_;
    Level quarter_;
};

// A crop at half resolution (means of 2 x 2 pixels), as the shift finder and
// the lighting fit read it; empty for a crop less than 2 pixels either way.
cv::Mat HalfSize(const cv::Mat& crop);

// The counted pixels (255 where a pixel counts) at half resolution: 255
// where a half-resolution pixel is made of counted pixels alone; empty with
// HalfSize.
cv::Mat HalfCounted(const cv::Mat& counted);

// A gain over a crop: a + b x + c y, x and y running -1..1 across it.
struct GainPlane {
    double a = 1.0, b = 0.0, c = 0.0;
    double At(double x, double y) const { return a + b * x + c * y; }
};

// How a reference is lit, block by block (kLightingBlock pixels square,
// measured at half resolution): the sums of its counted pixels and how many
// count.
constexpr int kLightingBlock = 16;
struct Lighting {
    cv::Size blocks;
    std::vector<double> sums;
    std::vector<double> counts;
};

// halfReference: HalfSize of the reference; halfCounted: 255 where a
// half-resolution pixel is made of counted pixels alone; everyPixel: all of
// them count.
Lighting LightingOf(const cv::Mat& halfReference, const cv::Mat& halfCounted, bool everyPixel);

// The gain that brings a crop (given as its HalfSize) onto the reference's
// lighting, the inverse of how the light changed: a plane fitted to the
// ratios of the blocks' means with Tukey's weights, so that blocks holding an
// object do not pull it; within +/-25 % at the crop's centre (something
// darkening or brightening the crop as a whole is no lighting) and changing
// by at most 25 % from there to an edge. crop: the crop's full size.
// flat: the median of the ratios alone (within the same bounds), no plane.
GainPlane FitGain(const cv::Mat& half, const cv::Mat& halfCounted, bool everyPixel, const Lighting& reference,
                  cv::Size crop, bool flat = false);

// The crop times the gain within the valid part, 0 elsewhere.
cv::Mat Relit(const cv::Mat& crop, const GainPlane& gain, cv::Rect valid);

// Side x side blocks over a crop of the size, row by row; the last column
// and row may be partial.
struct BlockGrid {
    int side = 1;
    int cols = 0, rows = 0;

    BlockGrid() = default;
    BlockGrid(cv::Size size, int blockSide)
        : side(blockSide), cols((size.width + side - 1) / side), rows((size.height + side - 1) / side)
    {
    }
    size_t Count() const { return size_t(cols) * size_t(rows); }
    cv::Rect Block(int k) const { return cv::Rect(k % cols * side, k / cols * side, side, side); }
};

// A band each pixel may lie in: the templates' minimum and maximum widened
// over the 3 x 3 neighbourhood, the tolerance beyond them, half of it (a
// wider band), and the pixels that count (255); a matrix of a single row
// serves every row, where it is the same everywhere.
struct Band {
    cv::Mat low, high, tolerance, halfTolerance, counted;

    const uchar* Low(int y) const { return low.ptr<uchar>(y); }
    const uchar* High(int y) const { return high.ptr<uchar>(y); }
    const uchar* Tolerance(int y) const { return Row(tolerance, y); }
    const uchar* HalfTolerance(int y) const { return Row(halfTolerance, y); }
    const uchar* Counted(int y) const { return Row(counted, y); }
    static const uchar* Row(const cv::Mat& m, int y) { return m.ptr<uchar>(m.rows == 1 ? 0 : y); }
};

// Where a pixel row or column lies between the blocks' centres: the two
// blocks and how far towards the second (0 beyond the outermost centres).
struct FieldAxis {
    int first, second;
    float towards;
};

// A field over a crop given by one value per block: each value stands at
// its block's centre, the field runs linearly between the centres and holds
// beyond the outermost ones (as resizing the values with INTER_LINEAR
// would give). Takes the field off the gray crop within valid: each pixel
// less the field there, rounded, kept to 0..255. Only the part around the
// blocks with a value is visited.
void LowerByField(cv::Mat& image, const std::vector<float>& field, cv::Rect valid, const BlockGrid& grid);

// LowerByField row by row: Row(image, y) lowers row y of the image where the
// field can be non-zero (nothing when the field is empty).
class FieldLowering {
public:
    FieldLowering(const std::vector<float>& field, cv::Rect valid, const BlockGrid& grid);
    void Row(cv::Mat& image, int y) const;
    cv::Rect Area() const { return area_; }

private:
    BlockGrid grid_;
    cv::Rect area_;
    int firstRow_ = 0;
    std::vector<float> across_;  // the field across the area along grid rows firstRow_ on
};

// The points a block's median is taken over in one image: every fourth
// pixel each way of the block's part inside valid (from that part's top
// left) that counts, for the blocks that `wanted` marks (> 0), with the
// image's and the reference's values there. counted: 255 where a pixel
// counts, one row of it serving every row when it is the same everywhere.
class BlockSamples {
public:
    BlockSamples(const cv::Mat& image, const cv::Mat& reference, const cv::Mat& counted, cv::Rect valid,
                 const BlockGrid& grid, const std::vector<float>& wanted);

    // Per block, the median of how far the image lies above the reference
    // at its points, the image first lowered by `field` where given (as
    // LowerByField would lower it); 0 for the blocks not wanted and those
    // with fewer than side x side / 64 points.
    std::vector<float> Medians(const std::vector<float>* field) const;

private:
    BlockGrid grid_;
    // Where the lattice's columns and rows lie between the blocks' centres.
    std::vector<FieldAxis> across_;
    std::vector<FieldAxis> down_;
    std::vector<int> first_;  // per block its first point; one more at the end
    // Per point: its place in the lattice, the image's and the reference's
    // values.
    std::vector<int> cells_;
    std::vector<uchar> values_;
    std::vector<uchar> references_;
};

// SmoothedShift, then Relit within the valid part, in one pass down the
// rows.
cv::Mat SmoothedShiftLit(const cv::Mat& crop, cv::Point2f shift, const GainPlane& gain, cv::Rect* valid);

// The crop smoothed as Smoothed does and moved so that crop(p + shift)
// lands on p (linear interpolation, the edge repeated), and the part of it
// that holds real pixels: strips as wide as the shift, rounded up, are left
// out. One pass each way.
cv::Mat SmoothedShift(const cv::Mat& crop, cv::Point2f shift, cv::Rect* valid);

}  // namespace matchsupport
