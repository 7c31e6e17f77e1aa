#pragma once

// What an operator sees of a screen, taken from the real widgets: every
// visible control with its caption and every text a widget paints, in
// screen coordinates, and the checks a screen must pass on each panel size.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

struct ScreenPiece {
    // For the messages: kind, object name and caption.
    QString name;
    // The control itself, or the widget that paints the text.
    const QWidget* owner = nullptr;
    // A touch control (its geometry takes the touches); otherwise something
    // a widget paints: a text or a picture.
    bool control = true;
    // Screen coordinates: the control's geometry, or the painted box.
    QRect rect;
    // What the control draws, for texts under it: a check box's indicator
    // and caption; the whole control otherwise.
    QRect drawn;
    // The caption or painted text, empty when none.
    QString text;
    QFont font;
    // Where the caption must fit, screen coordinates; empty: the rect (a
    // painted text with no room of its own has none). A painted text must
    // fit only its width.
    QRect room;
    // What the piece must stay inside to be seen: the screen, or the part
    // of the painting widget that is on the screen.
    QRect within;
};

// The visible controls below `root` (and `root` itself when it is one):
// buttons, selectors, edits, labels, sliders, lists.
std::vector<ScreenPiece> ControlsOf(const QWidget* root);

// A text `owner` paints with `font` in `box` (owner's coordinates); the box
// is where the font's lines of `text` lie.
ScreenPiece PaintedText(const QWidget* owner, const QString& text, const QFont& font, const QRect& box);
// A picture `owner` paints in `box`.
ScreenPiece PaintedPicture(const QWidget* owner, const QString& name, const QRect& box);
// Where the ink of `text` lies, drawn with drawText(origin, text) (origin
// on the baseline), or with drawText(rect, flags, text).
QRect InkAt(const QPoint& origin, const QString& text, const QFont& font);
QRect InkIn(const QRect& rect, int flags, const QString& text, const QFont& font);

// Everything wrong with the pieces on a screen of that rectangle: a piece
// off the screen or outside its widget, two controls over each other, a
// text under a control or another text, a caption that does not fit its
// control or is drawn smaller than `smallestPx`.
QStringList GeometryFaults(const std::vector<ScreenPiece>& pieces, const QRect& screen, int smallestPx);

// The screen as the panel shows it: the window `main` and the visible
// windows it holds (dialogs) drawn over it at their places.
QImage ScreenPicture(QWidget* main);
