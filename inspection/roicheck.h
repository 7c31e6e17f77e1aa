#pragma once

// Pixel stages of the per-ROI checks, shared by detection and the
// parameter panel's preview.

#include <opencv2/core.hpp>

#include <vector>

class RoiStore;
struct DetectSettings;

// out = 255 where low < gray <= high, else 0.
void GrayRangeMask(const cv::Mat& image, cv::Mat& out, int low, int high);

// The image box of ROI r of step s (its shape's image rectangle as x, y,
// width, height); empty for a shape type that holds no geometry.
cv::Rect RoiImageBox(const RoiStore& store, int step, int roi);

// Gray range (low < g <= high) of the threshold kinds: spot, black area,
// white area and white count. False for the other kinds.
bool RoiGrayRange(int code, int minWH, int sensitivity, int* low, int* high);

// Size of the opening (and the white count's closing) kernel, at least 1.
int RoiKernelSize(int code, int minWH, const DetectSettings& settings);

// The difference of the threshold kinds: the gray range of the code inside
// the effective mask, closed with the kernel for the white count. False (and
// nothing done) for the other kinds.
bool GrayRangeDifference(int code, int minWH, int sensitivity, int kernel, const cv::Mat& crop,
                         const cv::Mat& effective, cv::Mat& difference);

// Opening of the difference with a k x k ellipse into work (made of the
// difference's size); returns the part of work that may hold blobs, all of
// the rest being 0.
cv::Rect OpenBlobs(const cv::Mat& difference, int k, cv::Mat& work);
// Closing in place with a k x k ellipse.
void CloseBlobs(cv::Mat& difference, int k);

// Outer contours of the blob image, found within the part that
// OpenBlobs gave (the rest being 0), in the image's coordinates.
std::vector<std::vector<cv::Point>> BlobContours(const cv::Mat& work, cv::Rect part);
// Sum of the contour areas, cut to an integer after each addition.
int BlobArea(const std::vector<std::vector<cv::Point>>& contours);

// Copies a box-sized ROI mask into an image-sized canvas within the box;
// what lies outside the canvas is left out. False when the mask is not of
// the box's size.
bool PasteMask(const cv::Mat& mask, cv::Rect box, cv::Mat& canvas);

// Whether the box lies wholly inside an image of the size.
bool InsideImage(cv::Rect box, cv::Size image);

// The temperature compensation byte as signed value: 0..100 as they are,
// 101..255 as value - 256.
int SignedCompensation(int byte);
