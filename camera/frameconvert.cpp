/*
 * Converts camera pictures into the pixel layouts the display uses: YV12 into gray or 32-bit
 * colour, and packed 24-bit or gray pixels into 32-bit ones. Both YV12 functions run through one
 * template that walks the picture and computes clamped red, green and blue, while a small lambda
 * decides what is stored per pixel. No state is kept between calls, and the caller supplies every
 * buffer.
 */
#include "frameconvert.h"

namespace {

// ITU-R BT.601 with luma and chroma on one scale, chroma offset 128.
constexpr double kRedCr = 1.370705;
constexpr double kBlueCb = 1.732446;
constexpr double kGreenCr = 0.698001;
// BT.601's green weight of Cb, 2 x 0.886 x 0.114 / 0.587, at the chroma
// scale that the red and blue weights imply (1.370705 / 1.402).
constexpr double kGreenCb = 2 * 0.886 * 0.114 / 0.587 * (kRedCr / 1.402);

int ToByte(double value)
{
    // The cast drops the fraction before the clamp. With y = 200 and a V byte of 228, red is 200 +
    // 137.07, cut to 337 and clamped to 255.
    const int v = static_cast<int>(value);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

template <typename Write>
bool ConvertYV12(const unsigned char* source, unsigned char* target, int width, int height, Write write)
{
    if (!source || !target || width <= 0 || height <= 0 || width / 2 <= 0)
        return false;
    const int pixels = width * height;
    const unsigned char* yPlane = source;
    const unsigned char* crPlane = source + pixels;
    const unsigned char* cbPlane = source + pixels + pixels / 4;
    const int chromaRow = width / 2;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const int at = r * width + c;
            // One chroma sample serves a 2 x 2 block. In a 640 wide picture, row 3, column 5 reads
            // sample 1 * 320 + 2 = 322.
            const int chroma = (r / 2) * chromaRow + c / 2;
            const double y = yPlane[at];
            const double cr = crPlane[chroma] - 128.0;
            const double cb = cbPlane[chroma] - 128.0;
            write(target, at, ToByte(y + kRedCr * cr), ToByte(y - kGreenCr * cr - kGreenCb * cb),
                  ToByte(y + kBlueCb * cb));
        }
    }
    return true;
}

}  // namespace

bool YV12ToGray(const unsigned char* source, unsigned char* target, int width, int height)
{
    return ConvertYV12(source, target, width, height, [](unsigned char* out, int at, int red, int green, int blue) {
        // Gray is weighted from the clamped colours and not copied from the Y plane, so saturated
        // pixels differ: Y 200 with V 228 and U 128 gives 255, 130, 200 and gray 175.
        out[at] = static_cast<unsigned char>((0.299 * red + 0.587 * green) + 0.114 * blue);
    });
}

bool YV12ToRGBA(const unsigned char* source, unsigned char* target, int width, int height)
{
    return ConvertYV12(source, target, width, height, [](unsigned char* out, int at, int red, int green, int blue) {
        unsigned char* pixel = out + 4 * at;
        pixel[0] = static_cast<unsigned char>(blue);
        pixel[1] = static_cast<unsigned char>(green);
        pixel[2] = static_cast<unsigned char>(red);
        pixel[3] = 0;
    });
}

namespace CameraPixels {

void RGB2RGBA(unsigned char* rgb32, const unsigned char* rgb24, int width, int height)
{
    // The target grows faster than the source is read, so the two buffers must not overlap: pixel
    // 0 already writes byte 3, where source pixel 1 begins.
    const int pixels = width * height;
    for (int i = 0; i < pixels; ++i) {
        rgb32[4 * i] = rgb24[3 * i + 2];
        rgb32[4 * i + 1] = rgb24[3 * i + 1];
        rgb32[4 * i + 2] = rgb24[3 * i];
        rgb32[4 * i + 3] = 0;
    }
}

void Gray2RGBA(const unsigned char* gray, unsigned char* rgb32, int width, int height)
{
    const int pixels = width * height;
    for (int i = 0; i < pixels; ++i) {
        rgb32[4 * i] = rgb32[4 * i + 1] = rgb32[4 * i + 2] = gray[i];
        rgb32[4 * i + 3] = 0;
    }
}

}  // namespace CameraPixels
