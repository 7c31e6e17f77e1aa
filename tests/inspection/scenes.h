#pragma once

// Synthetic pictures with known content for the matcher tests.

#include <opencv2/core.hpp>

// A mould-like picture: a smooth background with faint structure and, when
// asked, a target made of an L-shaped block, a disc and a bar (no symmetry
// that would make its angle ambiguous) centred at targetCentre.
cv::Mat MouldScene(cv::Size size, cv::Point targetCentre, bool withTarget, unsigned seed);

// MouldScene with its target and a machined insert over the box: the scene
// there blended with a Texture (of textureSeed) weighing textureWeight.
cv::Mat MouldWithInsert(cv::Size size, cv::Point targetCentre, unsigned seed, cv::Rect insert, unsigned textureSeed,
                        double textureWeight);

// A textured patch: blurred blocks and discs of many grays (80..240).
cv::Mat Texture(cv::Size size, unsigned seed);

// A plain patch of one gray.
cv::Mat Plain(cv::Size size, int gray);

// Sensor noise of the given standard deviation, as a new picture.
cv::Mat WithNoise(const cv::Mat& image, double sigma, unsigned seed);

// gray * gain + offset, saturated.
cv::Mat WithLighting(const cv::Mat& image, double gain, double offset);

// The frame seen after the camera or the part moved: rotated by angle
// degrees (OpenCV sense) about pivot, then shifted by shift; linear
// interpolation, 0 where nothing was seen. *movedPoint receives where the
// point `follow` of the original lands.
cv::Mat Moved(const cv::Mat& image, double angle, cv::Point2f pivot, cv::Point2f shift, cv::Point2f follow,
              cv::Point2f* movedPoint);

// Moved by whole pixels, the edge repeated into what comes in.
cv::Mat Shifted(const cv::Mat& image, int dx, int dy);

// Paints a filled square of the gray at (x, y).
cv::Mat WithSpot(const cv::Mat& image, cv::Rect spot, int gray);
