#pragma once

#include <opencv2/core.hpp>
#include <opencv2/stitching/detail/matchers.hpp>

#include <vector>

// Registration reference of one detection step: the reference's SIFT
// features and mask, on images scaled to about 500,000 pixels. Aligns a
// frame onto the reference by feature matching and one homography.
// Best-of-two-nearest pairs between two descriptor sets (one descriptor a
// row), found both ways on exact neighbours: each query row whose nearest
// train row is nearer than (1 - confidence) times its second nearest gives
// (query, train, distance); then each train row that passes the same test
// towards the query rows gives its pair, unless the forward pass already
// holds that pair. Fewer than two rows on either side or differing widths
// give no pairs.
std::vector<cv::DMatch> MatchNearestPairs(const cv::Mat& query, const cv::Mat& train, float confidence);

// What a homography found by registration does to a frame, and whether it
// is a plausible shake of the camera or the mould.
struct ShakeCheck {
    int pairs = 0;             // point pairs the homography was fitted to
    int inliers = 0;           // pairs it maps within the reprojection threshold
    double centreShift = 0.0;  // pixels the frame's centre moves
    double cornerShift = 0.0;  // pixels the farthest-moving corner moves
    double scale = 1.0;        // the linear part's stretch farthest from 1
    double perspective = 0.0;  // change of scale across the frame from the perspective terms
    bool plausible = false;
};

// Measures the homography (frame onto reference) for a frame of the size.
// Plausible: enough inliers (at least kLeastShakeInliers and a fair share of
// the pairs), the centre moved by at most 1/32 and every corner by at most
// 1/16 of the frame's diagonal (both at least a few pixels on small
// frames), no stretch beyond 3 % and hardly any perspective. A homography
// that fails any of these moves the frame by something else than a shake,
// such as one cavity onto its neighbour, and is not applied.
ShakeCheck CheckShake(const cv::Mat& homography, cv::Size frame, int inliers, int pairs);

// Which model last brought a frame into line: the homography of the feature
// pairs; a rigid fit (shift, turn and a common scale) on the same pairs
// when the homography was refused; an intensity-based refinement of a turn
// and shift on the reference's region when the pairs were too few to trust;
// or none (the frame passed on unchanged).
enum class AlignModel { None, Homography, Rigid, Intensity };

class RegisterRef {
public:
    RegisterRef();

    // Takes the reference (8-bit) and its mask (8-bit of the image's size,
    // 255 where features may be taken; empty for everywhere). False for an
    // empty image or an unfit mask (the earlier reference then stays), or
    // when fewer than leastKeypoints features were found.
    bool SetReference(const cv::Mat& image, const cv::Mat& mask, int leastKeypoints);

    // SIFT features of the image scaled by `scale` into the feature set,
    // with the reference mask where it fits. An image without data leaves
    // the set alone.
    void ComputeFeatures(const cv::Mat& image, cv::detail::ImageFeatures& features, int index);

    // Warps image onto the reference into out (the image's size). The
    // homography of the feature pairs serves when it is a plausible shake
    // (CheckShake). When it is not, a rigid fit on the same pairs serves
    // under the same bounds; when neither rests on enough pairs (and no
    // model that does has found a motion beyond a shake), an intensity-based
    // refinement of a turn and shift on the reference's region serves when
    // it correlates well and stays within the same bounds of a shake. Why
    // it fell back is logged. False, with out untouched, when no model
    // serves.
    bool Align(const cv::Mat& image, cv::Mat& out, float confidence);

    // What the last Align measured of its homography (pairs 0 when it got
    // no further than the matching), of the rigid fit when it was tried,
    // and which model it applied.
    ShakeCheck lastCheck;
    ShakeCheck lastRigid;
    AlignModel lastModel = AlignModel::None;

    cv::Mat mask;
    std::vector<cv::detail::ImageFeatures> features;  // [0] current frame, [1] reference
    float scale = 1.0f;

private:
    // The intensity refinement: the shake (frame onto reference, 3 x 3) it
    // finds from the starting guess, or empty when it does not converge on
    // a good correlation.
    cv::Mat RefineByIntensity(const cv::Mat& image, const cv::Mat& guess) const;

    // The reference's region (the mask's bounding box) at a quarter and at
    // half of its size, where they lie in the scaled reference, and the mask
    // at both sizes, for the intensity refinement.
    cv::Mat quarter_, half_, quarterMask_, halfMask_;
    cv::Point quarterAt_, halfAt_;
    cv::Size referenceSize_;
};
