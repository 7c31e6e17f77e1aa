#pragma once

#include <QImage>
#include <QString>

// The pictures the demo views show on manual triggers: the moving half of
// an open four-cavity mould seen by a camera above it, at the demo view's
// frame size, in slightly changing light; a few show a part left in the
// mould (a lid in a cavity, a stuck runner, a lid half ejected, a broken
// piece).
namespace DemoPictures {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kCount = 15;

// Picture `index` (0 .. kCount-1) as an 8-bit gray image.
QImage Picture(int index);

// Writes an 8-bit gray image as a run-length coded BMP, which keeps the
// fifteen full-size pictures small in the working folder.
bool SaveRle8Bmp(const QImage& gray, const QString& path);

// Writes "template0.bmp" .. "template14.bmp" into `dir`.
bool SaveAll(const QString& dir);

}  // namespace DemoPictures
