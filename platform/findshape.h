#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Target-positioning model of one detection step: finds the reference
// target again in a search region of the current frame under shift and
// rotation.
//
// The model is the target's edges: points of strong gradient inside the
// mask with their gradient directions, on a pyramid of coarser copies. A
// pose is scored by how well the frame's gradient directions agree with the
// model's at its points (the mean cosine, 0..100), which a change of
// brightness or contrast leaves alone and clutter does not reach. The
// search runs over every position and angle on the coarsest level and
// follows the best candidates down to full resolution, where the pose is
// interpolated below a pixel and a step of angle.
class FindShape {
public:
    FindShape() = default;

    // True once a model exists.
    bool IsValid() const { return !levels_.empty(); }

    // Builds the model from image (the reference cropped to the positioning
    // region, 8-bit). angleRange: degrees searched either side of
    // angleStart (0 shift only, at most 180). centerX, centerY: the region's
    // centre in frame pixels, which is the crop's point (cols / 2, rows / 2)
    // and the centre of rotation. mask: image-sized, pixels equal to
    // maskValue may carry model points; empty for all. leastScore 1..100.
    // pyramidLevels 0 chooses the depth; ignorePolarity lets an edge match
    // its inverse; options is 0. Replaces any earlier model; false (and no
    // model) when the image is empty or shows too few edges.
    bool CreateShape(const cv::Mat& image, double angleStart, int pyramidLevels, int angleRange, int centerX,
                     int centerY, bool ignorePolarity, int maskValue, const cv::Mat& mask, int leastScore, int options);

    // Searches image (a copy of the frame's search region). True when found;
    // then (*x - region left, *y - region top) is the shift in whole pixels
    // that moves the frame onto the reference, and *angle the rotation in
    // degrees (OpenCV sense, counter-clockwise positive) about the centre
    // that follows that shift. *score is the agreement 0..100. leastScore 0
    // keeps the model's. A missing target, an empty or unfit image and a
    // missing model answer false.
    //
    // A least score of L accepts an agreement of 50 + L / 2: clutter and
    // other parts stay below 50, so even the lowest setting does not take
    // them for the target.
    bool Find(const cv::Mat& image, int leastScore, int* x, int* y, double* score, double* angle) const;

private:
    struct Feature {
        float x, y;    // offset from the model's reference point
        float dx, dy;  // unit gradient direction
    };
    struct Level {
        std::vector<Feature> features;
        double angleStep = 0.0;  // degrees that move the farthest point by about a pixel
    };
    struct Pose {
        int x = 0, y = 0;
        double angle = 0.0;
        float score = 0.0f;
    };
    struct Field;

    bool Build(const cv::Mat& image, const cv::Mat& counted, int maxLevels);
    std::vector<double> TopAngles() const;
    std::vector<Pose> CoarseCandidates(const Field& field, float threshold) const;
    Pose Refine(const std::vector<Field>& fields, const Pose& coarse) const;
    float ScoreAt(const Field& field, const std::vector<Feature>& rotated, int x, int y) const;
    // Sum of the raw frame gradient along the model's directions at a pose
    // given below a pixel (level 0).
    double EdgeStrength(const Field& field, double x, double y, double angle) const;
    bool InRange(double angle) const;

    std::vector<Level> levels_;
    double angleStart_ = 0.0;
    double angleRange_ = 0.0;
    bool ignorePolarity_ = false;
    int leastScore_ = 0;
    int centerX_ = 0;
    int centerY_ = 0;
};
