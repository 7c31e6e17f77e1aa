/*
 * Turns camera, step and slot numbers into bitmap paths and moves frames between such files and
 * unpadded memory through QImage. Template and mask paths both build on TemplateDir, so they share
 * one folder per step. Nothing here creates that folder, and saving into a missing one returns
 * false.
 */
#include "framefiles.h"

#include <QImage>

#include <cstring>

QString TemplateDir(int camera, int step)
{
    // Camera 0 and step 1 give "./cammer12".
    return QStringLiteral("./cammer%1%2").arg(camera + 1).arg(step + 1);
}

QString TemplatePath(int camera, int step, int slot)
{
    return QStringLiteral("%1/template%2.bmp").arg(TemplateDir(camera, step)).arg(slot);
}

QString IgnoreMaskPath(int camera, int step)
{
    return QStringLiteral("%1/ignorepoint.bmp").arg(TemplateDir(camera, step));
}

bool ReadFrameFile(const QString& path, int width, int height, int bytesPerPixel, unsigned char* pixels)
{
    if (!pixels || width < 1 || height < 1)
        return false;
    const QImage image(path);
    // The depth compared is that of the loaded image: a 24-bit BMP loads as 32-bit and so matches
    // 4 bytes per pixel.
    if (image.isNull() || image.width() != width || image.height() != height || image.depth() != 8 * bytesPerPixel)
        return false;
    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + size_t(y) * rowBytes, image.constScanLine(y), rowBytes);
    return true;
}

bool WriteFrameFile(const QString& path, const unsigned char* pixels, int width, int height, int bytesPerPixel,
                    const QVector<QRgb>& colorTable)
{
    if (!pixels || width < 1 || height < 1 || (bytesPerPixel != 1 && bytesPerPixel != 4))
        return false;
    // The frame's own row length, not QImage's default four-byte alignment.
    const int rowBytes = width * bytesPerPixel;
    // The image borrows pixels, so the buffer must stay valid until save returns.
    QImage image(pixels, width, height, rowBytes, bytesPerPixel == 1 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (bytesPerPixel == 1)
        image.setColorTable(colorTable);
    return image.save(path, "BMP");
}
