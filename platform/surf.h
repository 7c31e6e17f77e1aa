#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Similarity matcher of one ROI: a score from 0 to 100 of how much a crop of
// the current frame looks like the ROI's crop of its templates.
//
// Textured content is compared by local features (SIFT keypoints and
// descriptors): each keypoint of the template is described again at the same
// place in the crop, and each keypoint of the crop at the same place in the
// template (after making up for a residual shift of up to 4 pixels), so that
// something missing and something added both lower the score and no
// keypoint has to be found twice. Plain content is compared by its gray
// levels: one point off for each gray level of mean difference. The two
// scores are weighed by the number of keypoints, so a plain surface counts by
// its gray and a textured one by its features. The best template gives the
// score.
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
        cv::Mat image;
        cv::Mat smoothed;
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        cv::Mat low;   // gray band shown as the difference
        cv::Mat high;
        int median = -1;
    };

    float Score(const Template& t, const cv::Mat& crop, const cv::Mat& smoothedCrop,
                const std::vector<cv::KeyPoint>& cropKeypoints, const cv::Mat& cropDescriptors) const;

    bool created_ = false;
    bool valid_ = false;
    cv::Size size_;
    cv::Mat counted_;
    std::vector<Template> templates_;
};
