#include "demopictures.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace DemoPictures {

namespace {

// Cavity centres, left to right and top to bottom, and their size.
const QPointF kCavities[4] = {{660, 350}, {1260, 350}, {660, 730}, {1260, 730}};
const QSizeF kCavitySize(440, 300);
const QPointF kSprue(960, 540);

QColor Gray(int v)
{
    return QColor(v, v, v);
}

QRectF Around(const QPointF& centre, const QSizeF& size)
{
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

void Disc(QPainter& p, const QPointF& centre, qreal radius, int gray)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Gray(gray));
    p.drawEllipse(centre, radius, radius);
}

// A tie bar of the machine: a cylinder shaded in a few flat bands.
void TieBar(QPainter& p, qreal left, qreal width)
{
    const int bands[] = {34, 52, 70, 82, 70, 52, 34};
    const int n = int(sizeof bands / sizeof bands[0]);
    for (int i = 0; i < n; ++i)
        p.fillRect(QRectF(left + i * width / n, 0, width / n + 1, kHeight), Gray(bands[i]));
}

// A guide pillar standing in its bushing, lit from the upper left.
void GuidePillar(QPainter& p, const QPointF& c)
{
    Disc(p, c, 64, 46);
    Disc(p, c, 50, 150);
    Disc(p, c + QPointF(-6, -6), 40, 172);
    Disc(p, c + QPointF(-16, -16), 16, 205);
}

// A socket-head cap screw sunk into the plate.
void Screw(QPainter& p, const QPointF& c)
{
    Disc(p, c, 22, 44);
    Disc(p, c, 17, 96);
    QPolygonF hexagon;
    for (int k = 0; k < 6; ++k)
        hexagon << c + QPointF(9 * std::cos(k * M_PI / 3), 9 * std::sin(k * M_PI / 3));
    p.setBrush(Gray(30));
    p.drawPolygon(hexagon);
}

// One cavity of a box lid: a recess with its shaded walls, stiffening ribs
// and four ejector pins.
void Cavity(QPainter& p, const QPointF& c)
{
    const QRectF outer = Around(c, kCavitySize);
    p.setPen(Qt::NoPen);
    p.setBrush(Gray(54));
    p.drawRoundedRect(outer, 36, 36);
    p.setBrush(Gray(156));  // the lit lower wall
    p.drawRoundedRect(outer.adjusted(8, 16, -8, -4), 30, 30);
    p.setBrush(Gray(84));  // the floor
    p.drawRoundedRect(outer.adjusted(14, 16, -14, -12), 26, 26);

    p.setBrush(Gray(70));
    p.drawRect(Around(c, QSizeF(kCavitySize.width() - 80, 12)));
    p.drawRect(Around(c, QSizeF(12, kCavitySize.height() - 70)));
    p.setBrush(Gray(108));
    p.drawRect(Around(c + QPointF(0, -3), QSizeF(kCavitySize.width() - 80, 4)));

    for (const QPointF& d : {QPointF(-120, -80), QPointF(120, -80), QPointF(-120, 80), QPointF(120, 80)}) {
        Disc(p, c + d, 14, 40);
        Disc(p, c + d, 10, 150);
        Disc(p, c + d + QPointF(-3, -3), 4, 190);
    }
}

// The runner from the sprue to the gate of each cavity.
void Runners(QPainter& p)
{
    for (const QPointF& c : kCavities) {
        const QPointF gate(c.x() + (c.x() < kSprue.x() ? kCavitySize.width() / 2 - 6 : -kCavitySize.width() / 2 + 6),
                           c.y());
        const QPointF corner(kSprue.x(), c.y());
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Gray(58), 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({kSprue, corner, gate}));
        p.setPen(QPen(Gray(92), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({kSprue + QPointF(0, -2), corner + QPointF(0, -2), gate + QPointF(0, -2)}));
    }
    Disc(p, kSprue, 30, 46);
    Disc(p, kSprue, 16, 138);
}

// A moulded lid lying over `where`: its dark shadow on the mould, the lid
// and its lighter top face.
void Lid(QPainter& p, const QPointF& where, qreal degrees)
{
    p.save();
    p.translate(where);
    p.rotate(degrees);
    const QRectF lid = Around(QPointF(0, 0), kCavitySize - QSizeF(24, 24));
    p.setPen(Qt::NoPen);
    p.setBrush(Gray(34));
    p.drawRoundedRect(lid.translated(12, 14), 30, 30);
    p.setBrush(Gray(206));
    p.drawRoundedRect(lid, 30, 30);
    p.setBrush(Gray(228));
    p.drawRoundedRect(lid.adjusted(20, 16, -20, -22), 20, 20);
    p.setBrush(Gray(214));
    p.drawRect(Around(QPointF(0, 0), QSizeF(lid.width() - 80, 10)));
    p.restore();
}

// The sprue and runners torn off the parts and left on the plate.
void StuckRunner(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    for (int i : {0, 2}) {
        const QPointF c = kCavities[i];
        const QPointF gate(c.x() + kCavitySize.width() / 2 - 6, c.y());
        const QPointF corner(kSprue.x(), c.y());
        p.setPen(QPen(Gray(36), 26, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({kSprue + QPointF(8, 10), corner + QPointF(8, 10), gate + QPointF(8, 10)}));
        p.setPen(QPen(Gray(222), 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({kSprue, corner, gate}));
    }
    Disc(p, kSprue + QPointF(8, 10), 34, 36);
    Disc(p, kSprue, 34, 226);
    Disc(p, kSprue + QPointF(-6, -6), 18, 240);
}

// A piece broken off a lid, lying in the last cavity.
void BrokenPiece(QPainter& p)
{
    const QPointF c = kCavities[3] + QPointF(70, 40);
    const QPolygonF piece({c + QPointF(-60, -30), c + QPointF(20, -44), c + QPointF(58, -6), c + QPointF(40, 34),
                           c + QPointF(-18, 26), c + QPointF(-52, 12)});
    p.setPen(Qt::NoPen);
    p.setBrush(Gray(34));
    p.drawPolygon(piece.translated(9, 11));
    p.setBrush(Gray(218));
    p.drawPolygon(piece);
    p.setBrush(Gray(236));
    p.drawPolygon(QPolygonF({c + QPointF(-40, -22), c + QPointF(16, -32), c + QPointF(36, -8), c + QPointF(-20, 4)}));
}

// The empty open mould.
void Mould(QPainter& p)
{
    QLinearGradient machine(0, 0, 0, kHeight);
    machine.setColorAt(0, Gray(30));
    machine.setColorAt(1, Gray(16));
    p.fillRect(QRectF(0, 0, kWidth, kHeight), machine);
    TieBar(p, 60, 140);
    TieBar(p, kWidth - 200, 140);

    p.fillRect(QRectF(232, 40, 1456, 1000), Gray(66));  // clamping plate
    const QRectF plate(262, 68, 1396, 944);
    p.fillRect(plate, Gray(88));                                  // its shadowed lower and right edges
    p.fillRect(plate.adjusted(0, 0, -14, -14), Gray(150));        // the lit upper and left edges
    QLinearGradient face(0, plate.top(), 0, plate.bottom());
    face.setColorAt(0, Gray(128));
    face.setColorAt(1, Gray(112));
    p.fillRect(plate.adjusted(12, 12, -14, -14), face);

    for (const QPointF& c : {QPointF(345, 150), QPointF(1575, 150), QPointF(345, 930), QPointF(1575, 930)})
        GuidePillar(p, c);
    for (qreal x : {560.0, 960.0, 1360.0}) {
        Screw(p, QPointF(x, 112));
        Screw(p, QPointF(x, 968));
    }
    Screw(p, QPointF(312, 540));
    Screw(p, QPointF(1608, 540));
    Runners(p);
    for (const QPointF& c : kCavities)
        Cavity(p, c);
}

// Light changes a little from shot to shot.
double Gain(int index)
{
    static const double gains[kCount] = {1.00, 1.03, 0.98, 1.01, 0.96, 1.04, 0.99, 1.02,
                                         0.97, 1.00, 1.03, 0.98, 1.01, 0.99, 1.02};
    return gains[index];
}

}  // namespace

QImage Picture(int camera, int index)
{
    QImage canvas(kWidth, kHeight, QImage::Format_RGB32);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        Mould(p);
        // Pictures 3, 7, 10 and 13 show a part left in the mould.
        switch (index) {
        case 3:
            Lid(p, kCavities[1] + QPointF(6, 4), 0);
            break;
        case 7:
            StuckRunner(p);
            break;
        case 10:
            Lid(p, kCavities[2] + QPointF(-40, 60), 11);
            break;
        case 13:
            BrokenPiece(p);
            break;
        default:
            break;
        }
    }
    QImage gray = canvas.convertToFormat(QImage::Format_Grayscale8);
    if (camera == 1)
        gray = gray.mirrored(true, false);
    uchar table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<uchar>(std::clamp(int(std::lround(v * Gain(index))), 0, 255));
    for (int y = 0; y < gray.height(); ++y) {
        uchar* row = gray.scanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            row[x] = table[row[x]];
    }
    return gray;
}

namespace {

void Put16(QByteArray& out, quint16 v)
{
    const quint16 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void Put32(QByteArray& out, quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

// One row in the BMP's 8-bit run-length code: runs of equal pixels as
// (count, value); stretches without runs as absolute blocks.
void EncodeRow(const uchar* row, int width, QByteArray& out)
{
    auto runAt = [&](int x) {
        int n = 1;
        while (x + n < width && n < 255 && row[x + n] == row[x])
            ++n;
        return n;
    };
    int x = 0;
    while (x < width) {
        const int run = runAt(x);
        if (run >= 2) {
            out.append(char(run));
            out.append(char(row[x]));
            x += run;
            continue;
        }
        int literal = 1;
        while (x + literal < width && literal < 255 && runAt(x + literal) < 2)
            ++literal;
        if (literal < 3) {
            for (int i = 0; i < literal; ++i) {
                out.append(char(1));
                out.append(char(row[x + i]));
            }
        } else {
            out.append(char(0));
            out.append(char(literal));
            out.append(reinterpret_cast<const char*>(row + x), literal);
            if (literal & 1)
                out.append(char(0));  // blocks end on a 16-bit boundary
        }
        x += literal;
    }
    out.append(char(0));
    out.append(char(0));  // end of line
}

}  // namespace

bool SaveRle8Bmp(const QImage& gray, const QString& path)
{
    if (gray.format() != QImage::Format_Grayscale8)
        return false;
    QByteArray pixels;
    for (int y = gray.height() - 1; y >= 0; --y)  // bottom row first
        EncodeRow(gray.constScanLine(y), gray.width(), pixels);
    pixels.append(char(0));
    pixels.append(char(1));  // end of picture

    const quint32 paletteBytes = 256 * 4;
    const quint32 offset = 14 + 40 + paletteBytes;
    QByteArray file;
    file.append("BM", 2);
    Put32(file, offset + quint32(pixels.size()));
    Put32(file, 0);
    Put32(file, offset);
    Put32(file, 40);
    Put32(file, quint32(gray.width()));
    Put32(file, quint32(gray.height()));
    Put16(file, 1);
    Put16(file, 8);
    Put32(file, 1);  // BI_RLE8
    Put32(file, quint32(pixels.size()));
    Put32(file, 2835);
    Put32(file, 2835);
    Put32(file, 256);
    Put32(file, 0);
    for (int v = 0; v < 256; ++v) {
        const char entry[4] = {char(v), char(v), char(v), 0};
        file.append(entry, 4);
    }
    file.append(pixels);

    // Written whole under another name, then put in place.
    const QString partial = path + QStringLiteral(".part");
    QFile out(partial);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size() || !out.flush()) {
        out.remove();
        return false;
    }
    out.close();
    return std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) == 0;
}

bool SaveAll(const QString& workDir)
{
    for (int camera = 0; camera < 2; ++camera) {
        // The folder the main window reads camera c's demo pictures from.
        const QString dir = QStringLiteral("%1/cammer%2").arg(workDir).arg(10 * camera + 15);
        QDir().mkpath(dir);
        for (int i = 0; i < kCount; ++i) {
            const QString path = QStringLiteral("%1/template%2.bmp").arg(dir).arg(i);
            if (!SaveRle8Bmp(Picture(camera, i), path)) {
                std::fprintf(stderr, "makeimages: cannot write %s\n", qPrintable(path));
                return false;
            }
        }
    }
    return true;
}

}  // namespace DemoPictures
