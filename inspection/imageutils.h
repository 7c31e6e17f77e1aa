#pragma once

// Pixel-format conversions, frame shift and rotation, touch proximity tests
// and the clamping of ROI coordinates into the display.
//
// 32-bit pixels are four bytes, the fourth unused; byte 0 is the first in
// memory. Gray images are one byte per pixel with rows of exactly width
// bytes. Null buffers and sizes below 1 convert nothing.

#include <QPoint>
#include <QRect>

#include <opencv2/core.hpp>

#include <array>

// gaRGB2Gray[k * 256 + v] = floor(w_k * 1024 * v) with w = 0.299 for byte 0,
// 0.587 for byte 1 and 0.114 for byte 2. Byte 0 carries the 0.299 weight on
// purpose: stored gray limits were set against this conversion.
extern const std::array<int, 768> gaRGB2Gray;

// gray = (t[byte 0] + t[256 + byte 1] + t[512 + byte 2]) / 1024.
void RGB2Gray(unsigned char* gray, const unsigned char* rgb32, int width, int height);
void RGBA2Gray(unsigned char* gray, const unsigned char* rgb32, int width, int height);

// Each pixel gets the gray value in bytes 0..2 and 0 in byte 3.
void Gray2RGB(const unsigned char* gray, unsigned char* rgb32, int width, int height);
void Gray2RGBA(const unsigned char* gray, unsigned char* rgb32, int width, int height);

// One hue byte per pixel from bytes 0, 1 and 2.
void RGBA2Hue(unsigned char* hue, const unsigned char* rgb32, int width, int height);
// Hue 0..254 of three bytes (42.5 per sixth of the circle); 0 for gray.
unsigned char RGB2HueByte(unsigned char a, unsigned char b, unsigned char c);

// 24-bit pixels to 32-bit ones: output bytes 0..3 = input bytes 2, 1, 0 and 0.
void RGB2RGBA(unsigned char* rgb32, const unsigned char* rgb24, int width, int height);

// destination(x, y) = source(x - dx, y - dy), 0 where that lies outside.
// Both 8-bit single-channel of the same size (the destination keeps its
// buffer); false and nothing written otherwise.
bool MoveImage(const cv::Mat& source, cv::Mat& destination, int dx, int dy);

// Shifts an 8-bit frame by (dx, dy), then rotates it by angle degrees
// (counter-clockwise positive) about (cx, cy), on a zero-padded canvas large
// enough to keep its corners. The destination is the source's size: an
// empty one is made, one of another size or type is refused (false).
bool TransformImage(const cv::Mat& source, cv::Mat& destination, int dx, int dy, int cx, int cy, double angle);

// Proximity of touch points; tolerances are clamped to 3..50 first.
bool PointAround(const QPoint& a, const QPoint& b, int tolerance);
bool LineAround(int a, int b, int tolerance);
// Near a line at a (within the tolerance of b) and within its span lower..upper (c).
bool LineAround(int a, int b, int c, int lower, int upper, int tolerance);

// Keeps a coordinate 3 pixels inside the display (gShowW when horizontal,
// else gShowH): <= 2 becomes 3, >= size - 2 becomes size - 3.
int CheckInRange(int coordinate, bool horizontal);
// Orders the corners, then either shifts the rectangle inside the display
// keeping its size, or clamps each coordinate on its own.
void CheckInRange(QRect& rect, bool keepSize);
