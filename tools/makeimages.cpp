// Draws the monitor's own button, slider, IO-state, background and
// navigation pictures into a folder: makeimages <folder>.
// makeimages --compiled-in <folder> draws the pictures the touch kit's style
// sheets compile in (combo arrows, radio indicators).
// makeimages --demo <working folder> draws the demo views' pictures of an open
// mould into its cammer15/ and cammer25/.
#include "demopictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <functional>
#include <initializer_list>

namespace {

// Palette shared by the drawing functions below, so a change here alters several pictures at once.
// Line and WaitRing also repeat some of these RGB values as literals with an alpha added, and
// those must be changed along with them.
const QColor kDeep(12, 28, 52);
const QColor kPanel(24, 58, 98);
const QColor kAccent(64, 170, 230);

QImage Canvas(int w, int h)
{
    // A QImage made from a size alone has undefined pixels, so the fill is what makes everything
    // outside the drawn shape transparent. The premultiplied format keeps the alpha of soft edges
    // and suits QPainter.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The pen is centred on the edge of r, so half its width falls outside. Callers inset r by at
// least pen / 2 to keep the border whole. The painter keeps this pen, brush and antialiasing after
// the call, so later drawing must set its own.
void Rounded(QPainter& p, const QRectF& r, qreal radius, const QBrush& fill, const QColor& border, qreal pen)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, pen));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

QImage Background()
{
    QImage image = Canvas(1280, 800);
    QPainter p(&image);
    // Gradient points are in image pixels, so they have to follow the canvas height if that
    // changes.
    QLinearGradient g(0, 0, 0, 800);
    g.setColorAt(0, QColor(20, 44, 78));
    g.setColorAt(1, kDeep);
    p.fillRect(image.rect(), g);
    return image;
}

QImage Title()
{
    QImage image = Canvas(1280, 60);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 60);
    g.setColorAt(0, QColor(48, 104, 160));
    g.setColorAt(1, kPanel);
    p.fillRect(image.rect(), g);
    // The accent stripe covers rows 57 to 59, the last three of the 60.
    p.fillRect(0, 57, 1280, 3, kAccent);
    return image;
}

QImage Line()
{
    QImage image = Canvas(1280, 5);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1280, 0);
    // Both ends use the RGB of kAccent with alpha 40, so the line fades in opacity towards its
    // ends without changing hue.
    g.setColorAt(0, QColor(64, 170, 230, 40));
    g.setColorAt(0.5, kAccent);
    g.setColorAt(1, QColor(64, 170, 230, 40));
    p.fillRect(image.rect(), g);
    return image;
}

QImage Button(bool down)
{
    QImage image = Canvas(200, 64);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 64);
    // Up runs from light to dark and down from dark to light, which makes the pressed key look
    // sunk in. Size and outline rectangle are the same for both, so swapping the pictures does not
    // shift the button.
    g.setColorAt(0, down ? QColor(24, 74, 120) : QColor(70, 140, 205));
    g.setColorAt(1, down ? QColor(40, 110, 170) : QColor(30, 80, 135));
    Rounded(p, QRectF(2, 2, 196, 60), 10, g, down ? kAccent : QColor(150, 200, 240), 3);
    return image;
}

QImage ValueField()
{
    QImage image = Canvas(120, 48);
    QPainter p(&image);
    // With a pen of 3, an inset of 1.5 puts the outer border edge exactly on the canvas: 1.5 + 117
    // + 1.5 = 120 across and 1.5 + 45 + 1.5 = 48 down.
    Rounded(p, QRectF(1.5, 1.5, 117, 45), 6, QColor(8, 20, 36), kAccent, 3);
    return image;
}

// Both states share one 600 x 40 canvas. The filled one runs right to the canvas edges, while the
// empty one is inset by half its wider border.
QImage Groove(bool filled)
{
    QImage image = Canvas(600, 40);
    QPainter p(&image);
    if (filled) {
        QLinearGradient g(0, 0, 0, 40);
        g.setColorAt(0, QColor(120, 220, 120));
        g.setColorAt(1, QColor(40, 150, 60));
        Rounded(p, QRectF(0, 0, 600, 40), 8, g, QColor(40, 150, 60), 1);
    } else {
        Rounded(p, QRectF(1.5, 1.5, 597, 37), 10, QColor(10, 24, 40), QColor(110, 140, 170), 3);
    }
    return image;
}

QImage Handle()
{
    QImage image = Canvas(20, 60);
    QPainter p(&image);
    QLinearGradient g(0, 0, 20, 0);
    g.setColorAt(0, QColor(240, 240, 240));
    g.setColorAt(1, QColor(160, 170, 180));
    Rounded(p, QRectF(1, 1, 18, 58), 4, g, QColor(70, 80, 90), 2);
    return image;
}

QImage IoState(bool on)
{
    QImage image = Canvas(40, 40);
    QPainter p(&image);
    // The gradient centre lies up and left of the disc centre (20, 20), which gives a lamp-like
    // highlight. Parts of the disc more than 22 pixels from it take the end colour.
    QRadialGradient g(QPointF(16, 14), 22);
    g.setColorAt(0, on ? QColor(170, 255, 170) : QColor(150, 150, 150));
    g.setColorAt(1, on ? QColor(20, 170, 40) : QColor(60, 60, 60));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 20), 2));
    p.setBrush(g);
    p.drawEllipse(QRectF(2, 2, 36, 36));
    return image;
}

// Round navigation button with a symbol drawn by `symbol` in a 70 x 70 box.
QImage NavButton(const std::function<void(QPainter&)>& symbol)
{
    QImage image = Canvas(70, 70);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 200, 240), 3));
    p.setBrush(QColor(30, 80, 135, 220));
    p.drawEllipse(QRectF(3, 3, 64, 64));
    // This white pen and brush are the state each symbol starts from. A symbol may change them or
    // the transform freely, because nothing is drawn after it and the painter ends here.
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    symbol(p);
    return image;
}

QImage Arrow(qreal angleDegrees)
{
    return NavButton([angleDegrees](QPainter& p) {
        // Moving the origin to the button centre first makes the rotation turn the arrow about
        // that centre. The polygon points up at 0 and Qt turns clockwise, so at 90 the tip (0,
        // -20) goes to (20, 0), pointing right.
        p.translate(35, 35);
        p.rotate(angleDegrees);
        // Without this, the 6-wide white pen from NavButton would fatten the arrow.
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(0, -20), QPointF(16, 2), QPointF(6, 2), QPointF(6, 18),
                                 QPointF(-6, 18), QPointF(-6, 2), QPointF(-16, 2)}));
    });
}

QImage Magnifier(bool enlarge)
{
    return NavButton([enlarge](QPainter& p) {
        // The lens must stay hollow, since a white fill would swallow the white bars drawn inside
        // it.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(31, 31), 14, 14);
        // The handle starts on the rim: (41, 41) is 10 right and 10 down from the lens centre,
        // about 14.1 away against a radius of 14.
        p.drawLine(QPointF(41, 41), QPointF(53, 53));
        // The horizontal bar alone reads as a minus; the vertical one of equal length turns it
        // into a plus.
        p.drawLine(QPointF(24, 31), QPointF(38, 31));
        if (enlarge)
            p.drawLine(QPointF(31, 24), QPointF(31, 38));
    });
}

QImage Origin()
{
    return NavButton([](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(20, 20, 30, 30));
        p.setBrush(Qt::white);
        // The 6-wide pen is still active and adds 3 to the radius of 4, so the dot comes out 14
        // pixels across.
        p.drawEllipse(QPointF(35, 35), 4, 4);
    });
}

// Round counterpart of Rounded: the border again straddles the edge of r, and the pen and brush
// stay set on the painter.
void Disc(QPainter& p, const QRectF& r, const QBrush& fill, const QColor& border, qreal pen)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, pen));
    p.setBrush(fill);
    p.drawEllipse(r);
}

// A tick from the lower left over the middle to the upper right of a box.
void Tick(QPainter& p, const QRectF& box, const QColor& colour, qreal width)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const qreal w = box.width();
    const qreal h = box.height();
    // The corners are fractions of the box, so the tick scales with it. For the box (2, 2, 28, 28)
    // they fall at about (8.2, 16.6), (13.8, 22.2) and (23.8, 10.4).
    p.drawPolyline(QPolygonF({box.topLeft() + QPointF(0.22 * w, 0.52 * h), box.topLeft() + QPointF(0.42 * w, 0.72 * h),
                              box.topLeft() + QPointF(0.78 * w, 0.30 * h)}));
}

// Indicator box of the dialog check boxes, 32 x 32.
QImage DialogCheckBox(bool checked)
{
    QImage image = Canvas(32, 32);
    QPainter p(&image);
    Rounded(p, QRectF(2, 2, 28, 28), 4, checked ? kAccent : QColor(70, 70, 70), QColor(230, 230, 230), 2);
    if (checked)
        Tick(p, QRectF(2, 2, 28, 28), Qt::white, 4);
    return image;
}

// Checked indicator of the kit's check box; it stands where the style
// draws the white unchecked box, so it keeps that look and adds the tick.
QImage KitCheck()
{
    QImage image = Canvas(32, 32);
    QPainter p(&image);
    Rounded(p, QRectF(1.5, 1.5, 29, 29), 3, QColor(255, 255, 255), QColor(120, 120, 120), 2);
    Tick(p, QRectF(1, 1, 30, 30), QColor(20, 150, 60), 5);
    return image;
}

QImage RadioBox(bool checked)
{
    QImage image = Canvas(32, 32);
    QPainter p(&image);
    Disc(p, QRectF(2, 2, 28, 28), QColor(70, 70, 70), QColor(230, 230, 230), 2);
    if (checked) {
        // Disc leaves its light border pen set, which would otherwise outline the inner dot.
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QRectF(8, 8, 16, 16));
    }
    return image;
}

// A filled triangle pointing right (angle 0) or down (90), side x side.
QImage Triangle(int side, qreal angleDegrees, const QColor& colour)
{
    QImage image = Canvas(side, side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(side / 2.0, side / 2.0);
    p.rotate(angleDegrees);
    // The tip lies r from the centre and the base 0.6 r behind it. For side 30, r is 9.6 and the
    // base sits at -5.76, so the shape stays inside the canvas at any angle.
    const qreal r = side * 0.32;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(r, 0), QPointF(-r * 0.6, -r), QPointF(-r * 0.6, r)}));
    return image;
}

// Step arrow of the date and time editors: a light key with a dark arrow.
QImage StepArrow(qreal angleDegrees)
{
    QImage image = Canvas(60, 60);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 60);
    g.setColorAt(0, QColor(235, 240, 246));
    g.setColorAt(1, QColor(196, 208, 222));
    Rounded(p, QRectF(3, 3, 54, 54), 8, g, QColor(130, 150, 175), 2);
    // The triangle image is as large as this canvas and transparent around the shape, so drawing
    // it at (0, 0) centres it on the key.
    p.drawImage(0, 0, Triangle(60, angleDegrees, kPanel));
    return image;
}

// Close button of the text viewer: a red disc with a white cross.
QImage CloseCross()
{
    QImage image = Canvas(60, 60);
    QPainter p(&image);
    Disc(p, QRectF(3, 3, 54, 54), QColor(215, 50, 45), QColor(120, 20, 20), 2);
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(40, 40));
    p.drawLine(QPointF(40, 20), QPointF(20, 40));
    return image;
}

// Wait picture: a ring of twelve dots fading round, on a dark disc so it
// reads on light and dark screens alike.
QImage WaitRing()
{
    QImage image = Canvas(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(12, 28, 52, 200));
    p.drawEllipse(QRectF(1, 1, 62, 62));
    p.translate(32, 32);
    for (int i = 0; i < 12; ++i) {
        // A copy is needed because kAccent is const and the alpha differs for each dot.
        QColor dot = kAccent;
        // Alpha climbs from 60 at i = 0 to 255 at i = 11. Multiplying before the integer division
        // keeps the steps even: i = 5 gives 60 + 975 / 11 = 148.
        dot.setAlpha(60 + i * 195 / 11);
        p.setBrush(dot);
        p.drawEllipse(QPointF(0, -21), 4.5, 4.5);
        // Twelve turns of 30 degrees close the circle. The faintest dot is at the top and they
        // brighten clockwise.
        p.rotate(30);
    }
    return image;
}

// Refresh button of the network settings: a white arrow turning round.
QImage RotateArrow()
{
    QImage image = Canvas(60, 60);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // drawArc takes sixteenths of a degree and runs counter-clockwise from three o'clock. The arc
    // goes from 100 to 380 degrees, leaving a gap of 80 at the upper right.
    p.drawArc(QRectF(12, 12, 36, 36), 100 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The head sits on the starting end of the arc, near (27, 12), and points right into the gap,
    // so the arrow reads as turning clockwise.
    p.drawPolygon(QPolygonF({QPointF(26, 2), QPointF(40, 12), QPointF(26, 22)}));
    return image;
}

// Mark of a wireless card: three arcs over a dot.
QImage WifiMark()
{
    QImage image = Canvas(40, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kAccent, 4, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const qreal r = 8 + i * 8;
        // The arcs share the centre (20, 34) with radii 8, 16 and 24, and each spans the upper
        // quarter from 45 to 135 degrees. The widest reaches about x = 3 to 37, which leaves room
        // for half the pen on the 40-pixel canvas.
        p.drawArc(QRectF(20 - r, 34 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(20, 33), 3.5, 3.5);
    return image;
}

// Edit button of a card row: a pencil.
QImage Pencil()
{
    QImage image = Canvas(40, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(20, 20);
    // The pencil is drawn upright with its tip down at (0, 17); the turn of 45 degrees swings the
    // tip to the lower left, about (8, 32).
    p.rotate(45);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(250, 200, 60));
    p.drawRect(QRectF(-5, -17, 10, 24));
    p.setBrush(QColor(240, 220, 190));
    p.drawPolygon(QPolygonF({QPointF(-5, 7), QPointF(5, 7), QPointF(0, 17)}));
    return image;
}

// A file name paired with its finished image. The images are built while the list is being written
// out, so a whole set is drawn before SaveAll stores the first file.
struct Picture {
    const char* name;
    QImage image;
};

// Writes the pictures in list order and stops at the first failure, leaving those already written
// in place. Existing files of the same name are overwritten.
bool SaveAll(const QString& dir, std::initializer_list<Picture> pictures)
{
    // Creates missing parent folders too and accepts a folder that already exists.
    QDir().mkpath(dir);
    for (const Picture& picture : pictures) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(picture.name);
        // No format is passed, so Qt picks it from the suffix of the name; each name needs a known
        // one such as .png.
        if (!picture.image.save(path)) {
            std::fprintf(stderr, "makeimages: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

}  // namespace

// The side menu's logo, 240 x 110: a lens looking at a mould half.
QImage Logo()
{
    QImage image = Canvas(240, 110);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kAccent, 4));
    p.setBrush(QColor(30, 80, 135));
    p.drawRoundedRect(QRectF(14, 25, 60, 60), 8, 8);
    p.setBrush(QColor(8, 20, 36));
    p.drawEllipse(QPointF(44, 55), 19, 19);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(44, 55), 7, 7);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // A pixel size keeps the text fitted to its boxes whatever the screen resolution. If the named
    // family is not installed, Qt substitutes another and the lettering will look different.
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The two text boxes centre on y = 39 and y = 71, equally far from y = 55, the middle of the
    // lens.
    p.drawText(QRectF(84, 22, 150, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MOULD"));
    p.setPen(kAccent);
    p.drawText(QRectF(84, 54, 150, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MONITOR"));
    return image;
}

int main(int argc, char** argv)
{
    // Must come before the application object, which loads the platform plugin as it is
    // constructed. With the offscreen plugin the tool runs without a display, for instance in a
    // build.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Needed before any text is drawn, because Logo uses fonts. Qt also removes the options it
    // recognises from argc and argv, so the checks below count what is left.
    QGuiApplication app(argc, argv);
    // The exit code is 0 on success, 1 when pictures could not be written and 2 for a wrong
    // argument count.
    if (argc == 3 && QByteArray(argv[1]) == "--compiled-in") {
        const bool ok = SaveAll(QString::fromLocal8Bit(argv[2]), {
            {"RightTriangle.png", Triangle(30, 0, Qt::white)},
            {"DownTriangle.png", Triangle(30, 90, Qt::white)},
            {"RadioBox1.png", RadioBox(false)},
            {"RadioBox2.png", RadioBox(true)},
        });
        return ok ? 0 : 1;
    }
    if (argc == 3 && QByteArray(argv[1]) == "--demo")
        return DemoPictures::SaveAll(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeimages <folder> | makeimages --compiled-in <folder> | makeimages --demo <working folder>\n");
        return 2;
    }
    // Paired states come from one function with a flag or an angle, so both pictures of a pair
    // keep the same size.
    const bool ok = SaveAll(QString::fromLocal8Bit(argv[1]), {
        {"background.png", Background()},
        {"title.png", Title()},
        {"line.png", Line()},
        {"edit.png", ValueField()},
        {"slideru.png", Groove(true)},
        {"sliderd.png", Groove(false)},
        {"slidert.png", Handle()},
        {"buttonu.png", Button(false)},
        {"buttond.png", Button(true)},
        {"OUT1.png", IoState(true)},
        {"OUT0.png", IoState(false)},
        {"Origin.png", Origin()},
        {"MoveUp.png", Arrow(0)},
        {"MoveDown.png", Arrow(180)},
        {"MoveLeft.png", Arrow(270)},
        {"MoveRight.png", Arrow(90)},
        {"EnlargeScale.png", Magnifier(true)},
        {"ReductionScale.png", Magnifier(false)},
        {"wait.png", WaitRing()},
        {"error.png", CloseCross()},
        {"CheckBox1.png", DialogCheckBox(false)},
        {"CheckBox2.png", DialogCheckBox(true)},
        {"check.png", KitCheck()},
        {"right.png", StepArrow(0)},
        {"left.png", StepArrow(180)},
        {"logo2.png", Logo()},
        {"Rotate.png", RotateArrow()},
        {"wifi.png", WifiMark()},
        {"modify.png", Pencil()},
    });
    return ok ? 0 : 1;
}
