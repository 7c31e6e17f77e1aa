#pragma once

#include <QRgb>
#include <QString>
#include <QVector>

// The BMP files of templates and ignore masks: frames of exactly width x
// height pixels held in memory with rows of width x bytesPerPixel bytes and
// no padding (1 byte gray or index, 4 bytes B, G, R and an unused fourth).
// On disk BMP rows are padded to four bytes, so rows are copied one by one.

// The folder of a camera's step ("./cammer<camera + 1><step + 1>"), the
// template in one of its slots, and its ignore mask.
QString TemplateDir(int camera, int step);
QString TemplatePath(int camera, int step, int slot);
QString IgnoreMaskPath(int camera, int step);

// Reads the file into pixels when it loads, has that size and a depth of
// 8 x bytesPerPixel bits; false (pixels untouched) otherwise.
bool ReadFrameFile(const QString& path, int width, int height, int bytesPerPixel, unsigned char* pixels);

// Writes the frame: one byte per pixel as an 8-bit indexed picture with the
// colour table, four as 32-bit RGB. False when the file could not be written.
bool WriteFrameFile(const QString& path, const unsigned char* pixels, int width, int height, int bytesPerPixel,
                    const QVector<QRgb>& colorTable);
