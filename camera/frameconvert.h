#pragma once

// YV12 pictures (Y plane, then V, then U, each chroma plane width / 2 bytes
// per row) into 8-bit gray or B, G, R, 0 pixels. Both return false and write
// nothing when a buffer is missing or the size is unusable (width below 2).
bool YV12ToGray(const unsigned char* source, unsigned char* target, int width, int height);
bool YV12ToRGBA(const unsigned char* source, unsigned char* target, int width, int height);

// The camera layer's own copies of two pixel expanders of the image
// utilities: acquisition sits below the inspection library.
namespace CameraPixels {
// 24-bit pixels into 32-bit ones, the three bytes reversed and a fourth 0.
void RGB2RGBA(unsigned char* rgb32, const unsigned char* rgb24, int width, int height);
// Each gray byte into a 32-bit pixel: the gray value three times and 0.
void Gray2RGBA(const unsigned char* gray, unsigned char* rgb32, int width, int height);
}  // namespace CameraPixels
