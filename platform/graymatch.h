#pragma once

#include "matchsupport.h"

#include <opencv2/core.hpp>

#include <vector>

// Defect matcher of one ROI: learns from the ROI's crop of each template
// the gray levels every pixel may take, and marks where a crop of the
// current frame leaves them.
//
// A pixel is allowed anything between the darkest and the brightest value
// the templates show there, widened by the sensitivity in gray levels plus
// amplify times the spread the templates show at that pixel, and at edges by
// how much the gray changes within a pixel. Before the comparison, the crop
// (lightly smoothed against sensor noise) is
// - moved back by the residual misalignment that positioning or
//   registration left (up to a few pixels, found below a pixel by
//   correlation with the templates' mean; the templates are aligned onto
//   the first the same way when trained);
// - brought onto the templates' lighting by a gain that may ramp across the
//   ROI (a plane fitted robustly to the ratios of block means, within
//   +/-25 % at the ROI's centre, so that something darkening or brightening
//   the ROI as a whole still shows, and changing by at most 25 % from there
//   to an edge);
// - relieved of glare where the templates showed glare: what the median of
//   each 16 x 16 block lies above the templates' mean (or below it, where
//   they had glare and the frame has none), interpolated between the
//   blocks, at most half as much again as the templates differed from one
//   another in or near that block. A compact object or a thin sheet fills
//   too little of a block to move its median, and where the templates did
//   not differ so, nothing is taken off: a left-in part keeps its whole
//   difference there.
// What lies beyond the band then grows over the neighbouring pixels that lie
// beyond the band of half the tolerance, so that the blur of the optics does
// not thin an object below what the blob stage's opening keeps.
//
// Lighting is then told from objects: a connected part of the difference no
// larger than a patch of light that a smooth surface of the difference
// around it explains (with the surface taken off, none of it lies beyond the
// band) is a bump of light, a reflection the templates never showed, and is
// taken off; an object has edges that no smooth surface follows, and keeps
// its whole part, however faint. Where most of the ROI comes out as a
// difference, the crop is compared once more as it lies (no shift) under
// one gain (within the same bounds), and the smaller difference stands: a
// shift or a lighting plane gone astray does not make a whole-ROI alarm,
// while a change of the whole ROI shows under both.
//
// Retrain: Clear (when IsValid), Create, AddTemp per template, Train.
class GrayMatch {
public:
    GrayMatch() = default;

    // True once Train has built a band from at least one template.
    bool IsValid() const { return valid_; }
    void Clear();

    // Starts a model of a width x height crop. mask: 255 where pixels count,
    // the rest is never reported; empty means every pixel counts. flags is 0.
    // False (and no model) for a size below 1 or a mask of another size.
    bool Create(int width, int height, const cv::Mat& mask, int flags);

    // Adds one template's crop; false when it is not 8-bit of the model's size.
    bool AddTemp(const cv::Mat& image);

    // Builds the band from the templates added since Create (and lets go of
    // them). sensitivity: gray levels of tolerance (0..255); amplify:
    // multiple (0..4) of the templates' own spread added to it. The last two
    // values (the engine passes 100 and 150) are not used. False when no
    // template was added.
    bool Train(int sensitivity, int amplify, int reserved1, int reserved2);

    // Writes into out (8-bit, width x height) how many gray levels each
    // counted pixel lies outside its band: 0 where the crop is as the
    // templates allow. A crop that is empty or not of the model's size gives
    // an all-zero out and false.
    bool Match(const cv::Mat& image, cv::Mat& out) const;

private:
    // Compares the crop, moved by the shift and lit by the gain, with the
    // band into out; how many pixels are left marked.
    int Compare(const cv::Mat& image, cv::Point2f shift, const matchsupport::GainPlane& gain, cv::Mat& out) const;

    bool created_ = false;
    bool valid_ = false;
    cv::Size size_;
    cv::Mat counted_;
    cv::Mat halfCounted_;  // at half resolution: 255 where made of counted pixels alone
    bool everyPixel_ = false;
    int countedPixels_ = 0;
    std::vector<cv::Mat> templates_;  // the templates' crops
    matchsupport::ShiftFinder shift_;
    cv::Mat mean_;  // the aligned templates' mean
    matchsupport::Lighting lighting_;  // and how it is lit
    matchsupport::Band band_;  // the band
    matchsupport::BlockGrid grid_;  // the blocks glare is measured by
    std::vector<float> glare_;  // per block, the glare that may be taken off
    bool anyGlare_ = false;
};
