#pragma once

#include <opencv2/core.hpp>

// Defect matcher of one ROI: learns from the ROI's crop of each template
// the gray levels every pixel may take, and marks where a crop of the
// current frame leaves them.
//
// A pixel is allowed anything between the darkest and the brightest value
// the templates show around it (3 x 3, which absorbs a residual shift of a
// pixel), widened by the sensitivity in gray levels plus amplify times the
// spread the templates show at that pixel. The crop is lightly smoothed and
// scaled onto the templates' brightness first (by at most +/-25 %), so that
// sensor noise and a drift of the lighting do not count.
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

    // Builds the band. sensitivity: gray levels of tolerance (0..255);
    // amplify: multiple (0..4) of the templates' own spread added to it.
    // The last two values (the engine passes 100 and 150) are not used.
    // False when no template was added.
    bool Train(int sensitivity, int amplify, int reserved1, int reserved2);

    // Writes into out (8-bit, width x height) how many gray levels each
    // counted pixel lies outside its band: 0 where the crop is as the
    // templates allow. A crop that is empty or not of the model's size gives
    // an all-zero out and false.
    bool Match(const cv::Mat& image, cv::Mat& out) const;

private:
    bool created_ = false;
    bool valid_ = false;
    cv::Size size_;
    cv::Mat counted_;
    int templateCount_ = 0;
    cv::Mat minimum_;
    cv::Mat maximum_;
    cv::Mat sum_;  // CV_32F, for the templates' typical brightness
    cv::Mat low_;
    cv::Mat high_;
    int referenceMedian_ = -1;
};
