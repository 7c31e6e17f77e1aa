#pragma once

#include "matchsupport.h"

#include <opencv2/core.hpp>

#include <vector>

// Similarity matcher of one ROI: a score from 0 to 100 of how much a crop of
// the current frame looks like the ROI's crop of its templates.
//
// The crop is lightly smoothed, moved back by the residual misalignment
// that positioning or registration left (up to a few pixels, found below a
// pixel by correlation with each template) and brought onto the template's
// lighting by a gain that may ramp across the ROI (as the defect matcher
// does). Then each 16 x 16 block of it is compared with the template's: by
// structure (twice their covariance against the sum of their variances,
// steadied by a constant so that sensor noise on plain surfaces does not
// count) times brightness (one and a half points off for each gray level
// the block means still differ by). Something missing and something added
// both break a block's structure, and a plain surface counts by its gray.
// The score is 100 times the mean of the lowest few blocks, so that one
// changed feature fails the ROI however large the ROI is; the best template
// gives the score.
//
// Retrain: Clear (when IsValid), Create, AddTemp per template, Train.
class SURF {
public:
    SURF() = default;

    bool IsValid() const { return valid_; }
    void Clear();

    // Starts a model of a width x height crop; mask 255 where pixels count,
    // empty for all. False for a size below 1 or a mask of another size.
    bool Create(int width, int height, const cv::Mat& mask);

    // Adds one template's crop. The engine passes 1 and 50 as the middle
    // values, which are not used, and the ROI's least score, which it judges
    // itself. False when the crop is not 8-bit of the model's size.
    bool AddTemp(const cv::Mat& image, int reserved1, int reserved2, int leastScore);

    // Ends training (the engine passes four zeros); false without templates.
    bool Train(int reserved1, int reserved2, int reserved3, int reserved4);

    // The similarity score 0..100 of the crop, and in out (8-bit, width x
    // height) where it differs from the best template in gray (non-zero).
    // A crop that is empty or not of the model's size scores 0.
    float Match(const cv::Mat& image, cv::Mat& out) const;

private:
    struct Template {
        cv::Mat smoothed;
        matchsupport::ShiftFinder shift;
        matchsupport::Lighting lighting;
        cv::Mat low;  // gray band shown as the difference
        cv::Mat high;
    };

    // The score against one template, and the crop as compared with it.
    float Score(const Template& t, const cv::Mat& image, const cv::Mat& half, cv::Mat* lit, cv::Rect* valid) const;

    bool created_ = false;
    bool valid_ = false;
    cv::Size size_;
    cv::Mat counted_;
    cv::Mat halfCounted_;
    bool everyPixel_ = false;
    std::vector<Template> templates_;
};
