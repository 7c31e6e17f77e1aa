#pragma once

#include "colorbutton.h"
#include "fontnames.h"

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <utility>

class CheckBox;
class EditBox;
class QColor;
class QPainter;

// The settings screen's geometry. Positions are written as the small
// (700 x 500) or the large (1800 x 950) design gives them, relative to the
// frame, and Place() turns them into pixels:
// - the large design shrinks in proportion on a screen too small to hold it
//   (1280 x 800 gets 71 %);
// - the small frame grows in height as far as the screen allows (720 on a
//   768-pixel screen), so that the long pages keep their 35-pixel rows
//   above the navigation row, which stays at the bottom, and it stretches
//   across a screen wider than itself (1000 pixels on a 1024-pixel one):
//   wider buttons for a gloved finger and room for the long captions.
class SettingsLayout {
public:
    // Chosen from gShowW and gShowH: small up to 1024 pixels wide.
    SettingsLayout();

    bool small = true;
    // Pixels per design pixel: across (xScale) and down (scale).
    double scale = 1.0;
    double xScale = 1.0;
    // In design units.
    int frameWidth = 700;
    int frameHeight = 500;
    int navigationY = 455;
    // A control ends above this line, clear of the navigation row.
    int contentBottom = 450;

    // The frame on the screen, pixels.
    QRect Frame() const;
    // A design length down the frame (and a font size), or across it.
    int Px(int designLength) const;
    int X(int designLength) const;
    // A pixel x back in design units.
    int DesignX(int pixels) const { return qRound(pixels / xScale); }
    QRect Place(int x, int y, int w, int h) const;
    QRect Place(const QRect& design) const { return Place(design.x(), design.y(), design.width(), design.height()); }
    // "wqy-microhei" at a design pixel size.
    QFont Font(int designPx) const;
    // Rows of `height` stacked from y0 every `pitch`, squeezed so that
    // `rows` of them end above contentBottom on a screen too low for the
    // pitch: the pitch row i gets.
    int RowPitch(int y0, int rows, int pitch) const;
};

// Text broken into two lines of about equal length that fit `width` in
// that font (the break at a blank where there is one); empty when two
// lines do not do.
QString TwoLines(const QFont& font, const QString& text, int width);

// The size at which text fits `box`: one line while it stays near the
// font's size, else one or two lines (wrap set; broken as TwoLines breaks
// it), whichever allows the larger font, else minPx in one line.
QFont CaptionFont(const QFont& font, const QString& text, const QSize& box, int minPx, bool& wrap);

// A button of the settings screen: the kit's button pictures with a
// caption that takes two lines rather than becoming too small to read
// (the long Japanese page names on the small layout).
class CaptionButton : public ColorButton {
public:
    CaptionButton(const QString& text, QWidget* parent, const SettingsLayout& layout);

    // What the kit's button paints: the caption as it fits, in its font.
    QString CaptionPaintText() const override;
    QFont CaptionPaintFont() const override;

private:
    // The caption's lines and font for the button's present size.
    std::pair<QString, QFont> FittedCaption() const;

    QFont base;
    int minPx;
};

// Lays an EditBox out over `rect` (pixels): step buttons and value field of
// the design's sizes, the caption taking the rest, its font shrunk (or the
// caption broken into two lines) until it fits. The caption as given is
// kept as the caption label's accessible name.
void FitEditBox(EditBox* box, const QRect& rect, const SettingsLayout& layout);

// Places a check box over `rect` with its caption in one line, shrinking
// the font, or in two lines where one would be too small. The caption as
// given stays the box's accessible name.
void FitCheckBox(CheckBox* box, const QString& caption, const QRect& rect, const SettingsLayout& layout);

// Draws text left-aligned and vertically centred in rect, shrinking the
// font until it fits the rect's width; returns the x where the text ends.
int DrawFitted(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color);
