#pragma once

#include <QImage>
#include <QString>

// The pictures the demo views show on manual triggers: the moving half of
// an open four-cavity mould seen by a camera above it, at the demo view's
// frame size, in slightly changing light; a few show a part left in the
// mould (a lid in a cavity, a stuck runner, a lid half ejected, a broken
// piece). The second demo camera sees the mould from the other side.
namespace DemoPictures {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kCount = 15;

// Picture `index` (0 .. kCount-1) of demo camera `camera` (0 or 1) as an
// 8-bit gray image.
QImage Picture(int camera, int index);

// Writes an 8-bit gray image as a run-length coded BMP, which keeps the
// fifteen full-size pictures small in the working folder.
bool SaveRle8Bmp(const QImage& gray, const QString& path);

// Writes "template0.bmp" .. "template14.bmp" of the first demo camera into
// "cammer15" and of the second into "cammer25" below `workDir`, where the
// main window reads them.
bool SaveAll(const QString& workDir);

}  // namespace DemoPictures
